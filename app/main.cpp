#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "app/dataArg.h"
#include "app/exit_status.h"
#include "app/interruption.h"
#include "app/rank_inputs.h"
#include "app/run_driver.h"
#include "base/reports.h"
#include "base/workers.h"
#include "ranks/rankJob.h"
#ifdef VELMORA_REFERENCE_BUILD
#include "analysis/pelvaroProgram.h"
#include "indices/bcCommon.h"
#endif

int main(int argc, char** argv) {
#ifdef VELMORA_REFERENCE_BUILD
    // The benchmark's reference: every scenario copied and evaluated on its
    // own, betweenness by one search per pair of nodes.
    scenario_engine_default = false;
    bc_searches_default = bcSearches::one_per_pair;
#endif
    // Line by line even on a pipe or a file: progress of a long run must show
    // while it runs, not when a block fills.
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    // Over a file-size limit (ulimit -f) a write then fails with EFBIG and
    // the file is left as it was, where the signal would end the run in the
    // middle of a row.
    std::signal(SIGXFSZ, SIG_IGN);
    // A FIFO or pipe whose reader went away fails the write (EPIPE), which
    // the writers report, where the signal would end the run without a word
    // and leave its lock.
    std::signal(SIGPIPE, SIG_IGN);
    workers::fit_allocator_to_limit();
    // Before any work: ranks whose exp and log round otherwise would make
    // results that depend on where each scenario ran.
    rankJob& job = rankJob::start(argc, argv);
    interruption::install();
    if (!job.same_bits()) {
        job.finish();
        return 1;
    }
    dataArg d;
    const std::vector<std::string> words(argv, argv + argc);
    const int errors = parse_command_line(words, d);
    // Before any work: ranks started on other inputs would mix scenarios
    // computed from them into one result.
    if (!ranks_start_alike(job, words, d, d.help == 0 && errors == 0)) {
        job.finish();
        return 1;
    }
    // Help wins over counted errors and over "-*".
    if (d.help != 0) {
        print_usage();
    } else if (errors != 0) {
        pvr::message_line("\nError");
        note_invocation_failure();
    } else if (d.multiPair) {
        run_multi_pair(d);
    } else {
        executa(d);
    }
    job.finish();
    return invocation_failed() ? 1 : 0;
}
