#include "app/run_driver.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <new>
#include <sstream>
#include <system_error>
#include <utility>

#include "analysis/pelvaroProgram.h"
#include "app/exit_status.h"
#include "app/interruption.h"
#include "app/saveresults.h"
#include "app/terminal_progress.h"
#include "base/reports.h"
#include "base/revision.h"
#include "ranks/rankJob.h"

namespace {

// The step of the run under way, for a reservation that fails where no guard
// names its array ("Not enough memory in the computation of the indices.").
const char* run_step = "the run";

// The fixed 24-character layout and its line break ("Mon Dec 14 14:35:58 2026\n").
// The program never leaves the "C" locale, so the names stay English.
std::string time_text(std::time_t t) {
    char text[64];
    std::strftime(text, sizeof text, "%a %b %e %H:%M:%S %Y\n", std::localtime(&t));
    return text;
}

// Points the console stream (std::cout) somewhere else and puts the screen
// back when it goes out of scope, on every path out of a run, exceptions
// included. Declare it after the streams it points at, so it restores first.
class consoleRedirect {
  public:
    explicit consoleRedirect(std::streambuf* to) : screen_(std::cout.rdbuf(to)) {}
    ~consoleRedirect() { std::cout.rdbuf(screen_); }
    consoleRedirect(const consoleRedirect&) = delete;
    consoleRedirect& operator=(const consoleRedirect&) = delete;
    void point_at(std::streambuf* to) { std::cout.rdbuf(to); }
    void to_screen() { std::cout.rdbuf(screen_); }

  private:
    std::streambuf* screen_;
};

template <class real>
std::unique_ptr<pelvaroProgramT<real>> make_program(const dataArg& d) {
    auto p = std::make_unique<pelvaroProgramT<real>>(
        d.distType, d.probType, d.adjType, d.selA, d.selCCP, d.selLCP, d.selIIC, d.selNC, d.selNL,
        d.selH, d.selF, d.selAWF, d.selPC, d.selBC, d.selBCPC, d.selBCIIC, d.nodeFile, d.conFile,
        d.confAdj, d.confProbDist, d.confProbProb, d.pcHeur, d.pcHeurAll, d.onlyOverall, d.allPairs,
        d.nodeTypes, d.linkRemoval, d.linkImprovement, d.maxValue, d.linkChange, d.landArea,
        d.linkCentralityPC);
    // The maximum product probabilities file takes the p* rows as they are
    // found (stream_max_product_rows): nothing after the run reads them.
    p->keepMaxProductRows = false;
    return p;
}

// With -wprobmax, the file that the engine's global solve streams its p*
// rows into; null without.
template <class real>
std::unique_ptr<maxProductFile<real>> stream_max_product_rows(pelvaroProgramT<real>& p,
                                                              const dataArg& d) {
    if (!d.writeMaxProductProbabilities) return nullptr;
    auto file = std::make_unique<maxProductFile<real>>(p, d.fileMaxProductProbabilities);
    p.maxProductRows = [to = file.get()](int i, const float* pmax) { to->row(i, pmax); };
    return file;
}

// The order is fixed and shows in the accumulating files: the improvement
// files come before the removal files.
template <class real>
void write_results(pelvaroProgramT<real>* p, const dataArg& d, maxProductFile<real>* pmax) {
    saveresults s;
    // A sweep's thresholds keep the digits of its file names in the summary rows.
    const threshold confAdj{d.confAdj, d.thresholdDigits};
    const threshold distance{d.confProbDist, d.thresholdDigits};
    s.ActionSaveGlobResExecute(p, d.fileOverall);
    s.ActionSaveAllGlobResExecute(p, d.fileAllOverall, d);
    if (d.selPC) {
        s.ActionWriteTXT_EC_PC_Execute(p, d.fileECPC, d.prefix, distance, d.confProbProb,
                                       d.distType);
    }
    if (d.selIIC) s.ActionWriteTXT_EC_IIC_Execute(p, d.fileECIIC, d.prefix, confAdj, d.distType);
    if (d.writeNodeImportances) {
        s.ActionWriteTXTExecute(p, d.fileNodeImportances);
        if (d.selPC) {
            s.ActionWriteTXT_PC_Sum_Execute(p, d.fileNodeImportancesSumPC, d.prefix, distance,
                                            d.confProbProb, d.distType);
        }
        if (d.selIIC) {
            s.ActionWriteTXT_IIC_Sum_Execute(p, d.fileNodeImportancesSumIIC, d.prefix, confAdj,
                                             d.distType);
        }
    }
    if (d.writeLinkImprovement) {
        s.ActionSaveTXTResConSureExecute(p, d.fileLinkImprovement);
        if (d.selPC) {
            s.ActionWriteTXT_ResConSure_PC_Sum_Execute(p, d.fileLinkImprovementSumPC, d.prefix,
                                                       distance, d.confProbProb, d.distType);
        }
        if (d.selIIC) {
            s.ActionWriteTXT_ResConSure_IIC_Sum_Execute(p, d.fileLinkImprovementSumIIC, d.prefix,
                                                        confAdj, d.distType);
        }
    }
    if (d.writeLinkRemoval) {
        s.ActionSaveTXTResConExecute(p, d.fileLinkRemoval);
        if (d.selPC) {
            s.ActionWriteTXT_ResCon_PC_Sum_Execute(p, d.fileLinkRemovalSumPC, d.prefix, distance,
                                                   d.confProbProb, d.distType);
        }
        if (d.selIIC) {
            s.ActionWriteTXT_ResCon_IIC_Sum_Execute(p, d.fileLinkRemovalSumIIC, d.prefix, confAdj,
                                                    d.distType);
        }
    }
    if (d.writeLinkChange) {
        s.ActionSaveTXTResConDiffExecute(p, d.fileLinkChange);
        if (d.selPC) {
            s.ActionWriteTXT_ResConDiff_PC_Sum_Execute(p, d.fileLinkChangeSumPC, d.prefix, distance,
                                                       d.confProbProb, d.distType);
        }
        if (d.selIIC) {
            s.ActionWriteTXT_ResConDiff_IIC_Sum_Execute(p, d.fileLinkChangeSumIIC, d.prefix,
                                                        confAdj, d.distType);
        }
    }
    if (d.writeComponents) s.ActionSaveCompTXTExecute(p, d.fileComponents);
    if (d.writeLinks) s.ActionSaveAdjacenciesExecute(p, d.fileLinks);
    if (d.writeDirectProbabilities) s.ActionSaveProbabilitiesExecute(p, d.fileDirectProbabilities);
    if (pmax) pmax->finish();
    if (d.linkCentralityPC) s.ActionSaveUsedLinksPCExecute(p, d.fileUsedLinksPC);
}

// Each rank's busy time, one line per rank, for a run of several ranks; a
// run of one rank prints none.
std::string rank_time_lines(const std::vector<double>& seconds) {
    if (seconds.size() < 2) return "";
    std::string lines;
    for (std::size_t r = 0; r < seconds.size(); ++r)
        lines += "Processing time of rank " + std::to_string(r) + ":" +
                 duration_parts(seconds[r]) + " seconds\n";
    return lines;
}

// The indices and scenarios of a run, shared among the job's ranks when it
// has several: rank 0's program ends up with every record.
template <class real>
std::vector<double> generate_shared(pelvaroProgramT<real>* program) {
    rankJob& job = rankJob::current();
    if (job.ranks() > 1) program->share = &job;
    const auto start = std::chrono::steady_clock::now();
    program->generacio_indexos();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return job.busy_seconds(elapsed.count());
}

// Takes the lock on the run's result names before its first write, or ends
// the invocation when another run holds them: two runs writing the same names
// at once would leave each other's files and events mixed.
std::unique_ptr<resultNamesLock> lock_result_names(const dataArg& d) {
    auto lock = std::make_unique<resultNamesLock>(d.prefix);
    if (lock->refused()) {
        pvr::message_line("Error: Another run holds the lock " + lock->name() +
                          " on these result files; this invocation stops. Wait for that run to "
                          "end or give another -prefix.");
        stop_invocation();
    }
    if (!lock->held()) {
        pvr::message_line("Warning: The lock " + lock->name() + " cannot be taken (" +
                          cause_of(lock->name(), lock->error()) +
                          "): this run goes on unlocked, so another run started meanwhile with "
                          "the same result names could mix its files with this one's.");
    }
    return lock;
}

// The directories the run writes into: the shared names' and, when the run
// writes a file named from the prefix, the prefix's.
std::vector<std::string> result_directories(const dataArg& d) {
    std::vector<std::string> directories = {directory_of(d.fileOverall)};
    const bool prefixed = d.writeEvents || d.writeNodeImportances || d.writeLinkRemoval ||
                          d.writeLinkImprovement || d.writeLinkChange || d.writeComponents ||
                          d.writeLinks || d.writeDirectProbabilities ||
                          d.writeMaxProductProbabilities || d.linkCentralityPC;
    const std::string own = directory_of(d.fileEvents);
    if (prefixed && own != directories[0]) directories.push_back(own);
    return directories;
}

// Where the result files went: the working directory, which their names are
// relative to, and the prefix's directory when it holds one. Nothing when the
// working directory is gone (removed while the run went on).
void write_results_directory(std::ostream& out, const dataArg& d) {
    std::error_code failure;
    const std::filesystem::path here = std::filesystem::current_path(failure);
    if (failure) return;
    out << "Result files written to: " << here.string();
    const std::vector<std::string> directories = result_directories(d);
    if (directories.size() > 1) {
        const std::filesystem::path own = here / directories[1];  // an absolute one stays
        out << ", the per-run files to " << own.lexically_normal().string();
    }
    out << "\n";
}

// Ends the invocation before anything is computed when a directory of the
// run's results takes no file (read-only, no permission, missing): every
// file would fail at the end, and so would the next runs of a sweep or of the
// file pairs.
void check_result_directories(const dataArg& d) {
    for (const std::string& directory : result_directories(d)) {
        const int error = directory_refusal(directory);
        if (error == 0) {
            remove_stale_files(directory);
            continue;
        }
        std::string shown = directory;
        if (directory == ".") {
            std::error_code unknown;
            const std::filesystem::path here = std::filesystem::current_path(unknown);
            if (!unknown) shown = here.string();
        }
        pvr::message_line("Error: Cannot create files in the directory " + shown + " (" +
                          std::strerror(error) +
                          "): no result file could be written there, so this invocation stops.");
        stop_invocation();
    }
}

// One run without the catch-all. Everything the console stream receives goes
// to the capture until the summary is ready, then to the screen or the events
// file.
void run_once(const dataArg& d) {
    // Declared first, so that it is let go after the events file is closed.
    // A run stopped by its settings check writes nothing and takes no lock.
    std::unique_ptr<resultNamesLock> lock;
    std::unique_ptr<eventsFile> events;
    std::ostringstream capture;
    std::ostringstream times;
    consoleRedirect console(capture.rdbuf());
    // The end-time lines are shown on the screen again only when the console
    // stream was away from it (capture or events file) when they were written.
    bool reprint_end_lines = d.writeEvents;

    const std::time_t start = std::time(nullptr);
    std::cout << "Executing the following command: " << d.command << std::endl;
    std::cout << "Execution started at: " << time_text(start) << "\n";

    // Ranks other than 0 compute only: no lock, no file, no line.
    rankJob& job = rankJob::current();
    std::unique_ptr<pelvaroProgram> program = make_program<double>(d);
    // Only rank 0 writes: the other ranks' rows go nowhere.
    const auto pmax = job.leads() ? stream_max_product_rows(*program, d) : nullptr;
    run_step = "the loading of the input files";
    int errors = program->initial_check();
    if (errors == 0) {
        if (job.leads()) {
            check_result_directories(d);
            lock = lock_result_names(d);
        }
        errors = program->load_data();
        std::cout << program->information_execution() << "\n";
        console.to_screen();
        std::cout << capture.str();
        if (d.writeEvents && job.leads()) {
            events = std::make_unique<eventsFile>(d.fileEvents);
            if (events->is_open()) {
                std::cout << "Progress of the calculations is being written to file "
                          << d.fileEvents << "\n";
                console.point_at(events->rdbuf());
                std::cout << capture.str();
            } else {
                std::cout << "The events file " << d.fileEvents << " cannot be created ("
                          << events->failure()
                          << "): the progress of the calculations is shown on the screen\n";
                reprint_end_lines = false;
            }
        }
    }

    if (!job.all_ready(errors == 0) && errors == 0) errors = 1;

    if (errors != 0) {
        program.reset();
        const std::time_t end = std::time(nullptr);
        times << "Execution ended at: " << time_text(end) << "\n"
              << "Total processing time: " << static_cast<float>(std::difftime(end, start))
              << " seconds\n";
        std::cout << times.str();
        note_invocation_failure();
    } else {
        // The console stream reaches the screen here unless the events file took it.
        terminalProgress meter(!reprint_end_lines, job.leads());
        run_step = "the computation of the indices";
        const std::vector<double> busy = generate_shared(program.get());
        run_step = "the writing of the result files";
        // Test hook: a reservation that no guard names fails here.
        if (pvr::reservation_must_fail("run_unguarded")) throw std::bad_alloc();
        std::cout << program->show_time_proces() << rank_time_lines(busy) << "\n";
        progress::stage("writing result files", 0);
        if (job.leads()) write_results(program.get(), d, pmax.get());
        meter.close();
        std::cout << "\n";
        const std::time_t end = std::time(nullptr);
        times << "Execution ended at: " << time_text(end) << "\n"
              << "Total processing time: " << duration_parts(std::difftime(end, start))
              << " seconds\n";
        write_results_directory(times, d);
        std::cout << times.str();
        try {
            program.reset();
        } catch (...) {
            std::cout << "\n\n\nProblema eliminant programa\n\n\n";
            pvr::message_line("\n\n\nProblema eliminant programa\n\n\n");
        }
    }

    console.to_screen();
    if (reprint_end_lines) {
        if (events) events->close();
        std::cout << times.str();
    }
}

// Points the process's standard output at the events file for one run and
// puts the screen back when it goes out of scope. When the file cannot be
// opened the output stays on the screen.
class stdoutToFile {
  public:
    explicit stdoutToFile(const std::string& name) {
        std::fflush(stdout);
        const int file = open_for_writing(name, O_CREAT | O_TRUNC);
        if (file < 0) {
            const int error = errno;
            pvr::message_line("The events file " + name + " cannot be created (" +
                              cause_of(name, error) +
                              "): the progress of the calculations is shown on the screen");
            return;
        }
        screen_ = dup(fileno(stdout));
        if (screen_ >= 0) {
            dup2(file, fileno(stdout));
            interruption::set_screen_descriptor(screen_);
            interruption::set_events_descriptor(fileno(stdout));
        }
        close(file);
    }
    ~stdoutToFile() {
        std::cout.flush();
        std::fflush(stdout);
        if (screen_ >= 0) {
            interruption::set_events_descriptor(-1);
            dup2(screen_, fileno(stdout));
            interruption::set_screen_descriptor(-1);
            close(screen_);
        }
    }
    stdoutToFile(const stdoutToFile&) = delete;
    stdoutToFile& operator=(const stdoutToFile&) = delete;

  private:
    int screen_ = -1;
};

// The earlier revision's run: no capture and no command echo; everything,
// progress included, goes to the standard output in order, and "-noout"
// sends that whole output into the events file.
template <class real>
void run_once_direct(const dataArg& d) {
    // Before anything is printed: "-noout" makes the events file at once.
    rankJob& job = rankJob::current();
    std::unique_ptr<resultNamesLock> lock;
    std::unique_ptr<stdoutToFile> to_events;
    if (job.leads()) {
        check_result_directories(d);
        lock = lock_result_names(d);
        if (d.writeEvents) to_events = std::make_unique<stdoutToFile>(d.fileEvents);
    }

    const std::time_t start = std::time(nullptr);
    std::cout << "Execution started at: " << time_text(start) << "\n";

    std::unique_ptr<pelvaroProgramT<real>> program = make_program<real>(d);
    // Only rank 0 writes: the other ranks' rows go nowhere.
    const auto pmax = job.leads() ? stream_max_product_rows(*program, d) : nullptr;
    int errors = program->initial_check();
    if (errors == 0) {
        errors = program->load_data();
        std::cout << program->information_execution() << "\n";
    }
    if (!job.all_ready(errors == 0) && errors == 0) errors = 1;
    if (errors != 0) {
        program.reset();
        const std::time_t end = std::time(nullptr);
        std::cout << "Execution ended at: " << time_text(end) << "\n"
                  << "Total processing time: " << static_cast<float>(std::difftime(end, start))
                  << " seconds\n";
        note_invocation_failure();
        return;
    }
    terminalProgress meter(true, job.leads());
    const std::vector<double> busy = generate_shared(program.get());
    std::cout << program->show_time_proces() << rank_time_lines(busy) << "\n";
    progress::stage("writing result files", 0);
    if (job.leads()) write_results(program.get(), d, pmax.get());
    meter.close();
    std::cout << "\n";
    const std::time_t end = std::time(nullptr);
    std::cout << "Execution ended at: " << time_text(end) << "\n"
              << "Total processing time: " << duration_parts(std::difftime(end, start))
              << " seconds\n";
    write_results_directory(std::cout, d);
    program.reset();
}

}  // namespace

std::string duration_parts(double elapsed_seconds) {
    return duration_parts(static_cast<int>(static_cast<float>(elapsed_seconds)));
}

namespace {

// Before the word that ends a run: a reservation that failed where no guard
// stands, and so printed no report, is reported with the step of the run.
void report_unguarded_failure(const std::exception_ptr& failure) {
    if constexpr (revision::reservation_texts_only) return;
    try {
        std::rethrow_exception(failure);
    } catch (const pvr::reportedFailure&) {
    } catch (const std::bad_alloc&) {
        mostra_exception(1001, run_step);
    } catch (...) {
    }
}

}  // namespace

void execution(dataArg d) {
    run_step = "the run";
    try {
        if constexpr (revision::direct_output) {
            // "-simple" runs the whole analysis in single precision.
            if (revision::earlier_options && d.simple)
                run_once_direct<float>(d);
            else
                run_once_direct<double>(d);
        } else {
            run_once(d);
        }
    } catch (...) {
        report_unguarded_failure(std::current_exception());
        // The other ranks would wait for this one for ever.
        rankJob& job = rankJob::current();
        if (job.ranks() > 1) {
            if (job.leads()) pvr::message_line("error23");
            job.fail("Error: rank " + std::to_string(job.rank()) + " (" + job.host() +
                     ") failed (error23); the whole run stops and writes no result file.");
        }
        if constexpr (revision::direct_output) {
            std::cout << "error23\n";
            note_invocation_failure();
            return;
        }
        // By now the run's streams are gone and the console is the screen
        // again, so the word shows twice. The exception's text is not shown.
        pvr::message_line("error23");
        std::cout << "error23\n";
        note_invocation_failure();
    }
}

bool run_each_threshold(const dataArg& d, const std::function<void(dataArg)>& run) {
    if (!d.multipleValues) {
        run(d);
        return true;
    }
    const std::vector<sweepRun> plan = plan_sweep(d);
    const std::string clash = sweep_name_clash(d, plan);
    if (!clash.empty()) {
        pvr::message_line(clash);
        note_invocation_failure();
        return false;
    }
    for (const sweepRun& r : plan) run(sweep_run_record(d, r));
    return true;
}

namespace {

// Every name one run of d makes: its result and events files, the summary
// files (fixed and short, listed all the same) and its lock.
std::vector<std::string> names_made(const dataArg& d) {
    std::vector<std::string> names = per_run_files(d);
    for (const std::string* shared :
         {&d.fileNodeImportancesSumPC, &d.fileNodeImportancesSumIIC, &d.fileLinkRemovalSumPC,
          &d.fileLinkRemovalSumIIC, &d.fileLinkImprovementSumPC, &d.fileLinkImprovementSumIIC,
          &d.fileLinkChangeSumPC, &d.fileLinkChangeSumIIC, &d.fileECPC, &d.fileECIIC,
          &d.fileOverall, &d.fileAllOverall})
        names.push_back(*shared);
    names.push_back(resultNamesLock::name_for(d.prefix));
    return names;
}

// The longest name too long to be made among those of every run of d (each
// run of a sweep), or an empty one.
overlongName longest_name_of_runs(const dataArg& d) {
    if (!d.multipleValues) return longest_overlong_name(names_made(d));
    overlongName worst;
    for (const sweepRun& r : plan_sweep(d)) {
        overlongName run = longest_overlong_name(names_made(sweep_run_record(d, r)));
        if (run.name.size() > worst.name.size()) worst = std::move(run);
    }
    return worst;
}

// Ends the invocation before anything is computed or written when a name
// that some run would make is too long for the file system: found at the
// end, it would leave overall_indices.txt and the summary rows of a run whose
// other files were never written, and the run could not take its lock.
void refuse_overlong_name(const overlongName& worst, const std::string& remedy) {
    if (worst.name.empty()) return;
    const bool last_part = !worst.whole_path && worst.name.find('/') != std::string::npos;
    pvr::message_line("Error: The file name " + worst.name + " is too long: " +
                      (last_part ? "its last part holds " : "it holds ") +
                      std::to_string(worst.bytes) + " bytes, over the limit of " +
                      std::to_string(worst.limit) + " bytes for a " +
                      (worst.whole_path ? "path" : "file name") +
                      ", so this invocation stops before computing anything. " + remedy);
    stop_invocation();
}

}  // namespace

void executa(dataArg d) {
    // Only the first rank writes files.
    if (rankJob::current().leads())
        refuse_overlong_name(longest_name_of_runs(d), "Give a shorter -prefix.");
    run_each_threshold(d, execution);
}

namespace {

bool ends_with(const std::string& name, const std::string& tail) {
    return name.size() >= tail.size() &&
           name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
}

// A name that velmora writes: one of the names without prefix, any name
// ending in "_" and one of them, as a prefix makes them, or a hidden
// temporary or lock file of a run. A second "-*" run in the same directory
// must not take the first one's results for inputs.
bool own_output_name(const std::string& name) {
    if (name.rfind('.', 0) == 0 && (name.find(".velmora-tmp-") != std::string::npos ||
                                    ends_with(name, "velmora.lock")))
        return true;
    static const std::vector<std::string> names = [] {
        const dataArg d;
        return std::vector<std::string>{d.fileNodeImportances,
                                        d.fileNodeImportancesSumPC,
                                        d.fileNodeImportancesSumIIC,
                                        d.fileLinkRemoval,
                                        d.fileLinkRemovalSumPC,
                                        d.fileLinkRemovalSumIIC,
                                        d.fileLinkImprovement,
                                        d.fileLinkImprovementSumPC,
                                        d.fileLinkImprovementSumIIC,
                                        d.fileLinkChange,
                                        d.fileLinkChangeSumPC,
                                        d.fileLinkChangeSumIIC,
                                        d.fileECPC,
                                        d.fileECIIC,
                                        d.fileOverall,
                                        d.fileAllOverall,
                                        d.fileComponents,
                                        d.fileLinks,
                                        d.fileDirectProbabilities,
                                        d.fileMaxProductProbabilities,
                                        d.fileEvents,
                                        d.fileUsedLinksPC};
    }();
    for (const std::string& own : names) {
        if (name == own) return true;
        const std::string tail = "_" + own;
        if (name.size() > tail.size() && ends_with(name, tail)) return true;
    }
    return false;
}

}  // namespace

int comprovaFitxers(std::vector<std::string>& nodes, std::vector<std::string>& cons, dataArg d) {
    namespace fs = std::filesystem;
    std::error_code failure;
    fs::directory_iterator entry(".", failure);
    if (failure) {
        std::cout << "Error(" << -1 << ") opening "
                  << "." << std::endl;
        return -1;
    }
    // Regular files only (a link to one counts): a directory or a device
    // is no input file.
    for (; entry != fs::directory_iterator(); entry.increment(failure)) {
        std::error_code kind;
        if (!entry->is_regular_file(kind)) continue;
        const std::string name = entry->path().filename().string();
        if (own_output_name(name)) continue;
        if (name.compare(0, d.nodeFile.size(), d.nodeFile) == 0) nodes.push_back(name);
        if (name.compare(0, d.conFile.size(), d.conFile) == 0) cons.push_back(name);
    }
    return 0;
}

namespace {

// "3 node files begin with nodes (nodes_a.txt, nodes_b.txt, nodes_c.txt)":
// the count and, up to a few, the names.
std::string files_found(const std::vector<std::string>& names, const char* kind,
                        const std::string& pattern) {
    const std::size_t shown = 5;
    std::string text = std::to_string(names.size()) + " " + kind +
                       (names.size() == 1 ? " file begins" : " files begin") + " with '" + pattern +
                       "'";
    if (names.empty()) return text;
    text += " (";
    for (std::size_t k = 0; k < names.size() && k < shown; ++k)
        text += (k > 0 ? ", " : "") + names[k];
    if (names.size() > shown) text += ", ...";
    return text + ")";
}

// The record of the run of one file pair: its files, and its ending after
// the user's prefix.
dataArg pair_record(const dataArg& d, const std::string& node, const std::string& con,
                    const std::string& ending, const std::string& user_prefix,
                    const std::string& user_given) {
    dataArg run = d;
    run.nodeFile = node;
    run.conFile = con;
    run.setPrefix(user_prefix + ending);
    run.prefixAsGiven = user_given + ending;
    return run;
}

// Checks every pair that will run before the first one does: an ending that
// would break the summary rows, a name too long for the file system. False
// after the line that says why nothing runs.
bool pairs_can_run(const dataArg& d, const std::vector<std::string>& nodes,
                   const std::vector<std::string>& cons, std::size_t node_pattern,
                   std::size_t con_pattern) {
    overlongName worst;
    for (std::size_t j = 0; j < nodes.size(); ++j) {
        const std::string ending = cons[j].substr(con_pattern);
        if (nodes[j].substr(node_pattern) != ending) continue;
        std::string shown, shown_node, shown_con;
        if (const char* held = row_breaking_character(ending, shown)) {
            row_breaking_character(nodes[j], shown_node);
            row_breaking_character(cons[j], shown_con);
            pvr::message_line("Error: The file pair " + shown_node + " and " + shown_con +
                              " cannot run: their ending " + shown +
                              " goes into the prefix of the result files and holds " + held +
                              " the rows of the tab-separated summary files that it leads. "
                              "Rename the two files; no file pair was run.");
            return false;
        }
        overlongName run = longest_name_of_runs(
            pair_record(d, nodes[j], cons[j], ending, d.prefix, d.prefixAsGiven));
        if (run.name.size() > worst.name.size()) worst = std::move(run);
    }
    if (rankJob::current().leads())
        refuse_overlong_name(worst,
                             d.prefixAsGiven.empty()
                                 ? "Give the file pairs shorter names."
                                 : "Give a shorter -prefix or the file pairs shorter names.");
    return true;
}

}  // namespace

void run_multi_pair(dataArg& d) {
    const std::string node_pattern = d.nodeFile;
    const std::string con_pattern = d.conFile;
    std::vector<std::string> nodes, cons;
    if (comprovaFitxers(nodes, cons, d) != 0) note_invocation_failure();
    std::sort(nodes.begin(), nodes.end());
    std::sort(cons.begin(), cons.end());
    if (nodes.size() != cons.size()) {
        pvr::message_line("\nError -* parameter: " + files_found(nodes, "node", node_pattern) +
                          ", but " + files_found(cons, "connection", con_pattern) +
                          ": each node file needs a connection file whose name ends alike. "
                          "Nothing was run.");
        note_invocation_failure();
        return;
    }
    pvr::print_stdout("\nNumber of file pairs: " + std::to_string(nodes.size()) + "\n");
    if (!pairs_can_run(d, nodes, cons, node_pattern.size(), con_pattern.size())) {
        note_invocation_failure();
        return;
    }

    const std::string user_prefix = d.prefix;
    const std::string user_given = d.prefixAsGiven;
    for (std::size_t j = 0; j < nodes.size(); ++j) {
        const std::string node_suffix = nodes[j].substr(node_pattern.size());
        const std::string con_suffix = cons[j].substr(con_pattern.size());
        if (node_suffix == con_suffix) {
            d = pair_record(d, nodes[j], cons[j], con_suffix, user_prefix, user_given);
            executa(d);
        } else {
            pvr::message_line("\nError -* parameter: files not similar: the node file " + nodes[j] +
                              " and the connection file " + cons[j] +
                              ", paired in name order, end differently (" + node_suffix + " and " +
                              con_suffix +
                              "); this pair is skipped. Name each pair's files with the same "
                              "ending.");
            note_invocation_failure();
        }
    }
}
