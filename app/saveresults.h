#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/interruption.h"
#include "app/saveresults_format.h"

template <class real>
class pelvaroProgramT;
using pelvaroProgram = pelvaroProgramT<double>;

// The result-file writers of one run. Each Action...Execute opens its file,
// hands the stream to the function that writes the rows and closes it; the
// analysis object is only read, through its accessors. Per-run files and
// overall_indices.txt appear under their names only when whole; the summary
// files get each run's lines in one append. A file that cannot be written is
// reported on the standard output and marks the invocation as failed; the run
// goes on with the next writer. Every writer
// takes the analysis object of either precision (float and double forms).
class saveresults {
  public:
    // ---- importance files ----
    template <class real>
    static void ActionWriteTXTExecute(pelvaroProgramT<real>* p, std::string name);
    template <class real>
    static void ActionSaveTXTResConExecute(pelvaroProgramT<real>* p, std::string name);
    template <class real>
    static void ActionSaveTXTResConSureExecute(pelvaroProgramT<real>* p, std::string name);
    template <class real>
    static void ActionSaveTXTResConDiffExecute(pelvaroProgramT<real>* p, std::string name);

    // ---- overall and accumulating files ----
    template <class real>
    static void ActionSaveGlobResExecute(pelvaroProgramT<real>* p, std::string name);
    // Appends only when prefix is not empty.
    template <class real>
    static void ActionSaveAllGlobResExecute(pelvaroProgramT<real>* p, std::string name, std::string prefix,
                                            threshold confAdj, threshold confProbDist, float confProbProb);
    // Same, reading prefix, confAdj, confProbDist and confProbProb from a copy
    // of the run-options record, the two thresholds with its digits.
    template <class real, class Record>
    static void ActionSaveAllGlobResExecute(pelvaroProgramT<real>* p, std::string name, Record d) {
        ActionSaveAllGlobResExecute(p, name, d.prefix, threshold(d.confAdj, d.thresholdDigits),
                                    threshold(d.confProbDist, d.thresholdDigits), d.confProbProb);
    }

    // PC layout: distance and probability are confProbDist and confProbProb.
    template <class real>
    static void ActionWriteTXT_PC_Sum_Execute(pelvaroProgramT<real>* p, std::string name,
                                              std::string prefix, threshold distance, float probability,
                                              bool isDistance);
    template <class real>
    static void ActionWriteTXT_ResCon_PC_Sum_Execute(pelvaroProgramT<real>* p, std::string name,
                                                     std::string prefix, threshold distance,
                                                     float probability, bool isDistance);
    template <class real>
    static void ActionWriteTXT_ResConSure_PC_Sum_Execute(pelvaroProgramT<real>* p, std::string name,
                                                         std::string prefix, threshold distance,
                                                         float probability, bool isDistance);
    template <class real>
    static void ActionWriteTXT_ResConDiff_PC_Sum_Execute(pelvaroProgramT<real>* p, std::string name,
                                                         std::string prefix, threshold distance,
                                                         float probability, bool isDistance);
    template <class real>
    static void ActionWriteTXT_EC_PC_Execute(pelvaroProgramT<real>* p, std::string name,
                                             std::string prefix, threshold distance, float probability,
                                             bool isDistance);

    // IIC layout.
    template <class real>
    static void ActionWriteTXT_IIC_Sum_Execute(pelvaroProgramT<real>* p, std::string name,
                                               std::string prefix, threshold confAdj, bool isDistance);
    template <class real>
    static void ActionWriteTXT_ResCon_IIC_Sum_Execute(pelvaroProgramT<real>* p, std::string name,
                                                      std::string prefix, threshold confAdj,
                                                      bool isDistance);
    template <class real>
    static void ActionWriteTXT_ResConSure_IIC_Sum_Execute(pelvaroProgramT<real>* p, std::string name,
                                                          std::string prefix, threshold confAdj,
                                                          bool isDistance);
    template <class real>
    static void ActionWriteTXT_ResConDiff_IIC_Sum_Execute(pelvaroProgramT<real>* p, std::string name,
                                                          std::string prefix, threshold confAdj,
                                                          bool isDistance);
    template <class real>
    static void ActionWriteTXT_EC_IIC_Execute(pelvaroProgramT<real>* p, std::string name,
                                              std::string prefix, threshold confAdj, bool isDistance);

    // ---- graph files ----
    template <class real>
    static void ActionSaveCompTXTExecute(pelvaroProgramT<real>* p, std::string name);
    template <class real>
    static void ActionSaveAdjacenciesExecute(pelvaroProgramT<real>* p, std::string name);
    template <class real>
    static void ActionSaveProbabilitiesExecute(pelvaroProgramT<real>* p, std::string name);
    template <class real>
    static void ActionSaveProbMaxExecute(pelvaroProgramT<real>* p, std::string name);
    template <class real>
    static void ActionSaveUsedLinksPCExecute(pelvaroProgramT<real>* p, std::string name);
};

// ---- row writers: the whole content of one file, into any stream ----

// Which link-importance file: the pairs it lists and the operations it asks.
enum class linkFile { removal, improvement, change };

// False when a value could not be formed (memory, in practice): the rows
// stop there, and the file is not to be put in place.
template <class real>
bool write_node_importances(const pelvaroProgramT<real>& p, std::ostream& out);
template <class real>
void write_link_importances(const pelvaroProgramT<real>& p, linkFile file, std::ostream& out);
template <class real>
void write_overall_indices(const pelvaroProgramT<real>& p, std::ostream& out);
// The lines of write_overall_indices, each led by the prefix and thresholds.
template <class real>
void write_all_overall_indices(const pelvaroProgramT<real>& p, std::ostream& out,
                               const std::string& prefix, threshold confAdj,
                               threshold confProbDist, float confProbProb);
template <class real>
void write_components(const pelvaroProgramT<real>& p, std::ostream& out);
template <class real>
void write_links(const pelvaroProgramT<real>& p, std::ostream& out);
template <class real>
void write_direct_probabilities(const pelvaroProgramT<real>& p, std::ostream& out);
template <class real>
void write_max_product_probabilities(const pelvaroProgramT<real>& p, std::ostream& out);
template <class real>
void write_used_links_pc(const pelvaroProgramT<real>& p, std::ostream& out);

// ---- how result files reach the disk ----

// A result file that replaces a file of its name only once it is whole. The
// text goes to a hidden temporary file beside it (".velmora-tmp-PID-N", of
// the same length whatever NAME's), which commit() hands to the kernel,
// closes and renames over NAME. Until then a file already under NAME stays
// as it was; when anything fails, or the object dies uncommitted (an
// exception in a writer, SIGTERM, SIGINT or SIGHUP), the temporary file is
// removed. A run killed otherwise (SIGKILL) leaves at most that hidden file,
// never a partial NAME, and a later run in the directory removes it
// (remove_stale_files); the file is flocked while open, which tells that
// later run whether its writer still lives. There is no fsync: the
// rename guards against a failed or killed run, not against a crash of the
// machine, and a sweep may write thousands of files. A name that is a device
// or a pipe is written into as it is; a FIFO that no process reads is
// refused instead of waited for.
class replacedFile {
  public:
    explicit replacedFile(std::string name);
    ~replacedFile();
    replacedFile(const replacedFile&) = delete;
    replacedFile& operator=(const replacedFile&) = delete;

    // False when the temporary file could not be made: writing is pointless,
    // and commit() reports why.
    bool ok() const;
    std::ostream& out();
    // Some values could not be formed (memory ran out): commit() puts
    // nothing in place and says that this run's values for the file are lost.
    void values_lost();
    // Puts the file in place. On failure prints one line on the standard
    // output ("Error: Cannot write result file NAME (cause): ..."), marks the
    // invocation as failed and returns false.
    bool commit();

  private:
    struct state;
    std::unique_ptr<state> state_;
    std::ostream out_;
};

// maximum_product_probabilities.txt, written while the global solve finds
// the p* rows: row(i, pmax) takes row i, i = 0, 1, ... in turn, and writes
// its lines into the file's temporary file at once; finish() writes the rows
// that did not come from the rows the run kept, then puts the file in place
// as ActionSaveProbMaxExecute does (and is that writer where no row came).
// Only the stream's buffer holds text. Memory running out while a row's
// lines are formed loses the file's values, not the run.
template <class real>
class maxProductFile {
  public:
    maxProductFile(pelvaroProgramT<real>& p, std::string name);
    void row(int i, const float* pmax);
    void finish();

  private:
    pelvaroProgramT<real>& p_;
    std::string name_;
    std::unique_ptr<replacedFile> file_;  // made by the first row
    int rows_ = 0;                        // rows 0..rows_-1 came
    bool lost_ = false;
};

// Writes the result file name whole through fill, which writes every line
// into the stream and returns false when values are missing; a
// std::bad_alloc from fill counts the same. A file with missing values is
// not put in place (replacedFile::values_lost).
void write_result_file(const std::string& name, const std::function<bool(std::ostream&)>& fill);

// Appends text to the accumulating file name with one write(2) on an O_APPEND
// descriptor, holding a lock on the file's directory meanwhile, so that runs
// sharing the directory append whole rows one at a time and exactly one of
// them writes the header. header goes first when the file does not exist (or
// cannot be read); an existing file, even an empty one, gets none. A file
// whose last line lacks its line break gets one first. A failed write takes
// back what it wrote; it is reported like replacedFile and returns false.
// A name that is not a regular file (a FIFO, a device) is refused the same
// way, without opening it.
bool append_result_file(const std::string& name, const std::string& header,
                        const std::string& text);
// The same with the header and the text that fill writes into the two
// streams. Where memory runs out while they are formed, nothing is appended
// and the line says so.
bool append_result_file(const std::string& name,
                        const std::function<void(std::ostream& header, std::ostream& text)>& fill);

// The lock of one run on the result names of its prefix: an flock on a
// hidden file beside them (".velmora.lock", ".PREFIX_velmora.lock"), removed
// again when the run ends, or by the signal handler when the run is
// interrupted. Runs with other prefixes may work in the same directory at the
// same time. Where the lock cannot be taken, held() is false and the caller
// says that the run goes on unlocked.
class resultNamesLock {
  public:
    explicit resultNamesLock(const std::string& prefix);
    ~resultNamesLock();
    resultNamesLock(const resultNamesLock&) = delete;
    resultNamesLock& operator=(const resultNamesLock&) = delete;

    // The name of the lock of the runs with this prefix.
    static std::string name_for(const std::string& prefix);
    // True when another process holds the lock: this run must not write.
    bool refused() const { return refused_; }
    bool held() const { return fd_ >= 0; }
    // Why the lock was not taken (an errno), when it was not.
    int error() const { return error_; }
    const std::string& name() const { return name_; }

  private:
    std::string name_;
    int fd_ = -1;
    bool refused_ = false;
    int error_ = 0;
    interruption::removedIfInterrupted removed_if_interrupted_;
};

// The events file of a run. Its text goes in as it comes, so that the
// progress can be followed while the run goes on: it is not replaced whole.
// Opened without waiting for a FIFO's reader (a FIFO that nobody reads is
// refused, as a result file is). The first write that fails (a file-size
// limit, a full disk, a reader gone) is reported at once on the standard
// output with its cause, and the rest of the text is dropped; the run goes
// on. While open, the signal handler writes its line into it.
class eventsFile {
  public:
    explicit eventsFile(std::string name);
    ~eventsFile();
    eventsFile(const eventsFile&) = delete;
    eventsFile& operator=(const eventsFile&) = delete;

    bool is_open() const;
    // Why it could not be opened, as the messages show a cause.
    std::string failure() const;
    std::streambuf* rdbuf();
    void close();

  private:
    struct state;
    std::unique_ptr<state> state_;
};

// Removes, in directory, the temporary files (".velmora-tmp-PID-N") whose
// process no longer exists and the locks that no run holds: what a killed
// run leaves. Nothing else, and no file that a live run holds, here or on
// another machine sharing the disk. Once per directory and invocation.
void remove_stale_files(const std::string& directory);

// The cause of a failure (an errno) on the file name, as the messages show it
// in parentheses: the errno's text, or what the name turned out to be (a FIFO
// that no process reads, a symbolic link that leads nowhere), or the limit
// that was reached.
std::string cause_of(const std::string& name, int error);

// Opens name for writing without waiting for a FIFO's reader (one that
// nobody reads fails with ENXIO), then lets writes wait as usual. -1 with
// errno on failure.
int open_for_writing(const std::string& name, int flags);

// The longest of names that is too long to be made: its last part over the
// longest file name of its directory, or the whole over the longest path.
// bytes and limit count the part that is over. An empty name when all fit.
struct overlongName {
    std::string name;
    std::size_t bytes = 0;
    long limit = 0;
    bool whole_path = false;
};
overlongName longest_overlong_name(const std::vector<std::string>& names);

// The directory part of a file name: "." for a bare name.
std::string directory_of(const std::string& name);

// 0 when a file can be made in directory (a hidden temporary file, made and
// removed at once); otherwise the errno that refused it.
int directory_refusal(const std::string& directory);

// Test-only hooks on the write path of result files. After
// fail_result_writes(room, error) each file takes room more bytes, then its
// writes fail with errno error, as on a full disk; error 0 clears it.
// after_result_write runs after every write(2) that stored bytes in a result
// file (an empty function clears it).
void fail_result_writes(std::size_t room, int error);
void after_result_write(std::function<void()> hook);
