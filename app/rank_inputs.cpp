/*
 * Builds the digest each rank compares with rank 0's from the words after the program name, the
 * environment entries and the input files the run will read.
 */
#include "app/rank_inputs.h"

#include <algorithm>

#include "app/run_driver.h"
#include "ranks/inputDigest.h"

bool ranks_start_alike(rankJob& job, const std::vector<std::string>& words, const dataArg& d,
                       bool runs) {
    if (job.ranks() == 1) return true;
    std::vector<std::string> files;
    if (runs && d.multiPair) {
        std::vector<std::string> nodes, cons;
        comprovaFitxers(nodes, cons, d);
        // Sorted so the digest does not depend on the order the directory listing gave the names.
        std::sort(nodes.begin(), nodes.end());
        std::sort(cons.begin(), cons.end());
        files = nodes;
        files.insert(files.end(), cons.begin(), cons.end());
    } else if (runs) {
        files = {d.nodeFile, d.conFile};
    }
    const std::vector<std::string> after_name(words.begin() + (words.empty() ? 0 : 1), words.end());
    return job.same_inputs(input_digest(after_name, environment_entries(), files));
}
