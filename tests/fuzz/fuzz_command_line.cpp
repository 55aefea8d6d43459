// The command-line parser and its checks on any words: the input is the words
// after the command name, one per line.

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "app/dataArg.h"
#include "app/run_driver.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quiet_start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> words = {"velmora"};
    std::string word;
    for (std::size_t k = 0; k < size; ++k) {
        if (data[k] == '\n') {
            words.push_back(word);
            word.clear();
        } else {
            word += static_cast<char>(data[k]);
        }
    }
    if (size > 0) words.push_back(word);

    dataArg d;
    const int errors = parse_command_line(words, d);
    fuzz::require(errors >= 0, "the error count is not negative");
    if (errors != 0 || d.help != 0) return 0;

    // A record that passed holds finite values only.
    for (float v : {d.confAdj, d.confProbDist, d.confProbProb, d.pcHeur, d.maxValue, d.landArea,
                    d.multiMin, d.multiMax, d.multiStep}) {
        fuzz::require(std::isfinite(v), "accepted option values are finite");
    }
    // A sweep that passed is counted as the driver steps it: the plain float
    // loop, which the limit keeps short, agrees with the counted steps.
    if (d.multipleValues) {
        std::uint64_t loop = 1;
        for (float v = d.multiMin; d.multiMax > v && loop <= sweep_run_limit; v = v + d.multiStep) {
            ++loop;
        }
        fuzz::require(
            loop <= sweep_run_limit && loop == sweep_run_count(d.multiMin, d.multiMax, d.multiStep),
            "an accepted sweep makes the runs it counted, at most the limit");
    }
    // A sweep that passed ends. Rounding can shorten a float step to two
    // thirds of itself at worst (a step of 1.49 units in the last place adds
    // one), so its runs stay below 1.5 times the steps, plus the last run.
    // A sweep whose runs would share file names runs nothing.
    if (d.multipleValues && d.multiMax > d.multiMin &&
        (d.multiMax - d.multiMin) / d.multiStep < 1000.0f) {
        long runs = 0;
        const bool ran = run_each_threshold(d, [&runs](dataArg) { ++runs; });
        fuzz::require(ran ? runs >= 1 && runs <= 1502 : runs == 0,
                      "a sweep makes its runs and ends");
    }
    return 0;
}
