/*
 * Checks a run's settings and then its two input files, and returns how many errors it reported.
 * It first works out whether binary or probabilistic indices are selected. It then checks the
 * thresholds against the connection type, then the node file, then the connection file. Each stage
 * returns early on an error, so a later check only sees input that passed the earlier ones. The
 * member is built for both float and double.
 */
#include "analysis/pelvaroProgram.h"

#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>

#include "base/indexTerms.h"
#include "base/reports.h"

namespace {

// A setting as the messages show it: six significant digits.
std::string shown(float value) {
    // The stream's default precision prints, for instance, 1234567 as 1.23457e+06.
    std::ostringstream text;
    text << value;
    return text.str();
}

}  // namespace

// Comparisons are ordered on purpose: a NaN setting passes every check.
template <class real>
int pelvaroProgramT<real>::initial_check() {
    // These flags are only ever set here, never cleared, so a value that is already true stays
    // true.
    if (selCCP || selLCP || selIIC || selNC || selNL || selH || selBC || selBCIIC)
        binaryIndices = true;
    if (selF || selAWF || selPC || selBCPC) probabilisticIndices = true;
    if (selBC) bcCopy = true;

    // Sums what each reported message adds, so the caller gets a count rather than a yes or no.
    int errors = 0;
    const std::string confProbGiven =
        "-confProb " + shown(confProbDist) + " " + shown(confProbProb) + " is not valid: ";
    const char* const confProbForm =
        " (-confProb DISTANCE PROBABILITY, for instance -confProb 1000 0.5).";
    // A threshold of exactly 0 passes this check; only a negative distance is refused.
    if (distType && binaryIndices && confAdj < 0) {
        errors += pvr::error_line("Error: -confAdj " + shown(confAdj) +
                                  " is not valid: the distance threshold of the binary indices "
                                  "cannot be negative. Give a distance above 0 (for instance "
                                  "-confAdj 1000).");
    }
    if (distType && probabilisticIndices) {
        // The probability must lie in (0, 1]: 1 passes, 0 and 1.5 fail.
        if (confProbProb <= 0 || confProbProb > 1) {
            errors +=
                pvr::error_line("Error: " + confProbGiven +
                                "its probability must be above 0 and at most 1" + confProbForm);
        }
        if (confProbDist <= 0) {
            errors += pvr::error_line("Error: " + confProbGiven + "its distance must be above 0" +
                                      confProbForm);
        }
        // Both ends pass here, 0 and 1 included.
        if (pcHeur < 0 || pcHeur > 1) {
            errors += pvr::error_line("Error: -pcHeur " + shown(pcHeur) +
                                      " is not valid: the minimum probability of the PC paths "
                                      "must range from 0 to 1 (or give -pcHeur all).");
        }
        // p = p0^(d/d0) is computed as exp(d * k) with k = ln(p0)/d0 narrowed
        // to float, as the landscapes do: a k that does not fit turns a
        // distance of 0 into NaN.
        if (confProbProb > 0 && confProbProb <= 1 && confProbDist > 0) {
            // The guard above keeps ln(p0) defined and d0 nonzero. For example, p0 = 0.5 and d0 =
            // 1e-45 give k of about -0.693 / 1e-45, or -6.9e44, which is beyond the float maximum
            // of about 3.4e38, so k is not finite.
            if (!std::isfinite(distance_constant(confProbProb, confProbDist))) {
                errors += pvr::error_line(
                    "Error: " + confProbGiven +
                    "its distance is too small for its probability: the decay of the "
                    "probability with distance, ln(probability)/distance, is beyond the "
                    "single-precision range. Give a larger distance, in the unit of the "
                    "connection file.");
            }
        }
    }
    // With probabilities as input, the binary threshold is itself a probability, so 0 is refused
    // here, unlike with distances.
    if (probType && binaryIndices && (confAdj <= 0 || confAdj > 1)) {
        errors += pvr::error_line("Error: -confAdj " + shown(confAdj) +
                                  " is not valid with -t prob: the probability threshold of the "
                                  "binary indices must be above 0 and at most 1 (for instance "
                                  "-confAdj 0.5).");
    }
    // Binary links carry no distance or probability from which a probabilistic index could be
    // formed.
    if (adjType && probabilisticIndices) {
        errors += pvr::error_line(
            "Error: Probabilistic indices (F, AWF, PC) cannot be computed when binary links is "
            "the type of connection file");
    }
    // The files are looked at only once every setting has passed.
    if (errors != 0) return errors;

    errors += check_file_start(nodeFile, true);
    if (errors != 0) return errors;
    int columns = 0, lines = 0;
    // Fills columns and lines for the node file.
    errors += verifyFile(nodeFile, columns, lines, true);
    if (errors != 0) return errors;
    // Kept for later stages; the connection-file checks below also use it as N.
    numLines = lines;
    // The expected width depends on nodeTypes: 3 columns when it is set, 2 otherwise.
    if (nodeTypes && columns != 3) {
        errors += pvr::error_line(
            "Error: Node file must have 3 columns (when there are nodes to add, as selected)." +
            first_line_columns(nodeFile, true, columns));
    } else if (!nodeTypes && columns != 2) {
        errors += pvr::error_line(
            "Error: Node file must have 2 columns (unless there are nodes to add, which was not "
            "selected)." +
            first_line_columns(nodeFile, true, columns));
    }
    if (errors != 0) return errors;

    errors += check_file_start(conFile, false);
    if (errors != 0) return errors;
    int records = 0;
    errors += verifyFile(conFile, columns, records, false);
    // Stored before the error return, so the member holds records even when the check failed.
    conRecords = records;
    if (errors != 0) return errors;
    // Kept in 64 bits so that N * (N - 1) cannot overflow an int: N = 100000 gives 4,999,950,000
    // pairs.
    const std::int64_t N = numLines;
    // The number of unordered pairs; for example, N = 4 gives 6.
    const std::int64_t P = N * (N - 1) / 2;
    const std::int64_t L = records;
    if (!linkChange && columns != 3) {
        errors += pvr::error_line(
            "Error: Error in the format of the connection file. The file may not have three "
            "columns." +
            first_line_columns(conFile, false, columns));
    }
    // The link change option needs a fourth column beyond the pair and its value.
    if (linkChange && columns != 4) {
        errors += pvr::error_line(
            "Error: Error in the format of the connection file. The file may not have four "
            "columns as required by the link change option." +
            first_line_columns(conFile, false, columns));
    }
    // Without a column the file is empty or blank: the message above says
    // so, and its line count would only contradict it.
    if (columns == 0) return errors;
    // Under allPairs the count must be exact: with N = 4, exactly 6 lines.
    if (allPairs && L != P) {
        errors += pvr::error_line(
            "Error: Error in the format of the connection file. Some of the pairs of nodes may "
            "not be listed (as required by the full option) or too many pairs may be listed. The "
            "connection file has " +
            std::to_string(L) + " lines (pairs of nodes), instead of the full " +
            std::to_string(P) + " lines expected from the number of nodes in the node file.");
    }
    // P + 1, not P: one line more than there are pairs still passes.
    if (L > P + 1) {
        // With N = 4 and P = 6, 7 lines pass and 8 fail. With N = 1, P is 0 and a single line is
        // still accepted, which is why the message has singular forms.
        errors += pvr::error_line(
            "Error: Error in the format of the connection file. Too many lines. The connection "
            "file " +
            conFile + " has " + std::to_string(L) + " lines (pairs of nodes), but the " +
            (N == 1 ? std::string("1 node of the node file makes only ")
                    : std::to_string(N) + " nodes of the node file make only ") +
            std::to_string(P) + (P == 1 ? " pair" : " pairs") + " (at most " +
            std::to_string(P + 1) + (P + 1 == 1 ? " line is" : " lines are") +
            " accepted). Is each pair listed in both directions? List each pair once.");
    }
    // The result is 0 only when every check passed.
    return errors;
}

// Both instantiations are emitted here because the member template is defined only in this file.
template class pelvaroProgramT<float>;
template class pelvaroProgramT<double>;
