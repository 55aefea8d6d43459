#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <set>
#include <sstream>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

#include "app/exit_status.h"
#include "app/interruption.h"
#include "app/saveresults.h"
#include "base/reports.h"

namespace {

struct writeFault {
    std::size_t room = 0;
    int error = 0;  // 0: no fault
    std::function<void()> after;
};

writeFault& fault() {
    static writeFault f;
    return f;
}

// One write(2) into a result file that already holds `stored` bytes of ours.
ssize_t write_once(int fd, const char* data, std::size_t n, std::size_t stored) {
    const writeFault& f = fault();
    if (f.error != 0 && stored + n > f.room) {
        if (stored >= f.room) {
            errno = f.error;
            return -1;
        }
        n = f.room - stored;
    }
    ssize_t done;
    do {
        done = ::write(fd, data, n);
    } while (done < 0 && errno == EINTR);
    if (done > 0 && f.after) f.after();
    return done;
}

// Writes all n bytes; a short write (the disk filling up) is followed by
// another, which then tells the cause. Returns 0 or the errno of the failure.
int write_all(int fd, const char* data, std::size_t n, std::size_t& stored) {
    while (n > 0) {
        const ssize_t done = write_once(fd, data, n, stored);
        if (done < 0) return errno;
        if (done == 0) return EIO;
        stored += static_cast<std::size_t>(done);
        data += done;
        n -= static_cast<std::size_t>(done);
    }
    return 0;
}

// "DIR/.BASE": a hidden file beside name.
std::string hidden_beside(const std::string& name) {
    const std::size_t slash = name.rfind('/');
    const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
    return name.substr(0, base) + "." + name.substr(base);
}

// "DIR/.velmora-tmp-PID-N", a hidden name in name's directory whose length
// does not depend on name's: a result name near the file-name limit of 255
// bytes still gets its temporary file. N tells apart the files of one process.
std::string temporary_beside(const std::string& name) {
    static unsigned made = 0;
    const std::size_t slash = name.rfind('/');
    const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
    return name.substr(0, base) + ".velmora-tmp-" + std::to_string(::getpid()) + "-" +
           std::to_string(made++);
}

// Removes the regular file path when no process holds an flock on it: a
// temporary file or a lock whose run has ended. Where the file system keeps
// no flock, nothing is removed: a live run's file cannot be told apart.
bool remove_if_unheld(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat held, named;
    bool removed = false;
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino)
        removed = ::unlink(path.c_str()) == 0;
    ::close(fd);
    return removed;
}

// Makes a temporary file beside target for writing and sets `temporary` to
// its name; -1 with errno on failure. The file is flocked while it is open,
// which tells a later run that its writer still lives.
int create_temporary(const std::string& target, std::string& temporary) {
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = temporary_beside(target);
        fd = ::open(temporary.c_str(), flags, 0666);
        // Left by a killed process that had our process number (the lock is
        // gone with it), or another machine's on a shared disk (the lock
        // holds): the first is removed, the second left to its writer.
        if (fd < 0 && errno == EEXIST && remove_if_unheld(temporary))
            fd = ::open(temporary.c_str(), flags, 0666);
        if (fd < 0 && errno != EEXIST) return -1;
    }
    if (fd < 0) {
        errno = EEXIST;
        return -1;
    }
    ::flock(fd, LOCK_EX | LOCK_NB);
    return fd;
}

// What a file that is not a regular one is, for a message.
const char* kind_of(mode_t mode) {
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return "something else";
}

// The text of the symbolic link name, or empty when name is none.
std::string link_text(const std::string& name) {
    std::vector<char> text(PATH_MAX + 1);
    const ssize_t n = ::readlink(name.c_str(), text.data(), text.size() - 1);
    return n > 0 ? std::string(text.data(), static_cast<std::size_t>(n)) : std::string();
}

}  // namespace

std::string cause_of(const std::string& name, int error) {
    if (error == ENOMEM) return "not enough memory";
    struct stat st;
    // Opened without blocking, a FIFO that nobody reads refuses a writer.
    if (error == ENXIO && ::stat(name.c_str(), &st) == 0 && S_ISFIFO(st.st_mode))
        return "a FIFO that no process reads";
    // The name is there (ls shows it), but what it points at is not.
    if (::lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && ::stat(name.c_str(), &st) != 0) {
        const std::string to = link_text(name);
        if (!to.empty()) {
            if (error == ENOENT)
                return "it is a symbolic link to " + to + ", whose directory does not exist";
            return "it is a symbolic link to " + to + ": " + std::strerror(error);
        }
    }
    std::string cause = std::strerror(error);
    rlimit limit{};
    if (error == EFBIG && ::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        cause += ", over the file-size limit of " + std::to_string(limit.rlim_cur) +
                 " bytes set by ulimit -f";
    return cause;
}

int open_for_writing(const std::string& name, int flags) {
    const int fd = ::open(name.c_str(), flags | O_WRONLY | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    const int now = ::fcntl(fd, F_GETFL);
    if (now != -1) ::fcntl(fd, F_SETFL, now & ~O_NONBLOCK);
    return fd;
}

namespace {

// What the user finds under name after a failed write: the earlier file, or
// nothing. Something else there (a directory, a device) needs no word.
void report_unwritten(const std::string& name, int error, bool direct) {
    std::string found;
    struct stat st;
    if (direct) {
    } else if (::stat(name.c_str(), &st) != 0) {
        found = "no file was left under that name.";
    } else if (S_ISREG(st.st_mode)) {
        found = "the earlier file of that name is kept.";
    }
    std::string line =
        "Error: Cannot write result file " + name + " (" + cause_of(name, error) + ")";
    if (error == ENOMEM) {
        // Values could not be formed: no file goes in place without some of
        // them, but what went into a device cannot be taken back.
        if (direct)
            line += ": it holds only part of this run's values.";
        else
            line += ": this run's values for it are lost" + (found.empty() ? "." : "; " + found);
    } else {
        line += found.empty() ? "." : ": " + found;
    }
    // Straight to the standard output: the console stream may point at the
    // events file during a run.
    pvr::message_line(line);
    note_invocation_failure();
}

void report_unappended(const std::string& name, const std::string& cause, bool torn) {
    pvr::message_line("Error: Cannot append to result file " + name + " (" + cause + "): " +
                      (torn ? "its last line is incomplete." : "this run's lines were not added."));
    note_invocation_failure();
}

// Rows go into a regular file only: a FIFO would hold the run, and the
// directory with it, until some process reads it; a device cannot take a
// failed row back.
void report_not_regular(const std::string& name, mode_t mode) {
    report_unappended(name, std::string("it is ") + kind_of(mode) + ", not a regular file", false);
}

// An exclusive flock on a directory while the object lives. Where the file
// system refuses it, held() is false and the caller goes on unlocked.
class directoryLock {
  public:
    explicit directoryLock(const std::string& directory)
        : fd_(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (fd_ < 0) return;
        int r;
        do {
            r = ::flock(fd_, LOCK_EX);
        } while (r != 0 && errno == EINTR);
        if (r != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~directoryLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    directoryLock(const directoryLock&) = delete;
    directoryLock& operator=(const directoryLock&) = delete;
    bool held() const { return fd_ >= 0; }

  private:
    int fd_;
};

}  // namespace

// The buffer of the stream: 64 KiB at a time reach the file, or where that
// much cannot be had (the end of a run under a memory limit), 512 bytes.
struct replacedFile::state : std::streambuf {
    std::string name;
    std::string target;     // what the temporary file is renamed over
    std::string temporary;  // empty when writing straight into name
    int fd = -1;
    bool committed = false;
    int error = 0;  // the first failure
    std::size_t stored = 0;
    std::vector<char> buffer;
    char spare[512];
    interruption::removedIfInterrupted removed_if_interrupted;  // the temporary file

    void reserve_buffer() {
        try {
            if (pvr::reservation_must_fail("replacedFile_buffer")) throw std::bad_alloc();
            buffer.resize(1 << 16);
        } catch (const std::bad_alloc&) {
            buffer.clear();
        }
    }
    void start() {
        if (buffer.empty())
            setp(spare, spare + sizeof spare);
        else
            setp(buffer.data(), buffer.data() + buffer.size());
    }
    bool drain() {
        if (error == 0 && pptr() > pbase())
            error = write_all(fd, pbase(), static_cast<std::size_t>(pptr() - pbase()), stored);
        start();
        return error == 0;
    }
    int_type overflow(int_type c) override {
        if (!drain()) return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    int sync() override { return drain() ? 0 : -1; }

    // A name that is a device or a pipe, or a link to one (/dev/null, say),
    // is written into as it is: renaming over it would replace the device.
    // A link to a regular file has that file replaced and stays a link.
    void choose_target() {
        target = name;
        struct stat st;
        if (::lstat(name.c_str(), &st) != 0 || S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) return;
        if (S_ISLNK(st.st_mode)) {
            char* resolved = ::realpath(name.c_str(), nullptr);
            struct stat at;
            const bool regular =
                resolved != nullptr && ::stat(resolved, &at) == 0 && S_ISREG(at.st_mode);
            if (regular) target = resolved;
            std::free(resolved);
            if (regular) return;
        }
        target.clear();
    }

    void open() {
        choose_target();
        if (target.empty()) {
            fd = open_for_writing(name, O_CREAT | O_TRUNC);
            if (fd < 0) error = errno;
            return;
        }
        // A file the user made read-only is not replaced: renaming over it
        // would succeed where writing into it is refused.
        if (::access(target.c_str(), F_OK) == 0 && ::access(target.c_str(), W_OK) != 0) {
            error = errno;
            return;
        }
        fd = create_temporary(target, temporary);
        if (fd < 0) {
            error = errno;
            temporary.clear();
            return;
        }
        removed_if_interrupted.hold(temporary);
    }

    void remove_temporary() {
        removed_if_interrupted.release();
        if (!temporary.empty()) ::unlink(temporary.c_str());
        temporary.clear();
    }
};

replacedFile::replacedFile(std::string name) : state_(std::make_unique<state>()), out_(nullptr) {
    state_->name = std::move(name);
    state_->open();
    if (state_->fd < 0) {
        out_.setstate(std::ios::badbit);
        return;
    }
    state_->reserve_buffer();
    state_->start();
    out_.rdbuf(state_.get());
}

replacedFile::~replacedFile() {
    state& s = *state_;
    if (s.fd >= 0) ::close(s.fd);
    if (!s.committed) s.remove_temporary();
}

bool replacedFile::ok() const { return state_->error == 0; }

void replacedFile::values_lost() {
    if (state_->error == 0) state_->error = ENOMEM;
}

std::ostream& replacedFile::out() { return out_; }

bool replacedFile::commit() {
    state& s = *state_;
    if (s.committed) return true;
    const bool direct = s.target.empty();
    if (s.fd >= 0) {
        s.drain();
        if (::close(s.fd) != 0 && s.error == 0) s.error = errno;
        s.fd = -1;
    }
    if (s.error == 0 && !direct && ::rename(s.temporary.c_str(), s.target.c_str()) != 0)
        s.error = errno;
    if (s.error != 0) {
        s.remove_temporary();
        report_unwritten(s.name, s.error, direct);
        return false;
    }
    s.removed_if_interrupted.release();
    s.temporary.clear();
    s.committed = true;
    return true;
}

void write_result_file(const std::string& name, const std::function<bool(std::ostream&)>& fill) {
    // Memory running out for the file's own record, or while the values are
    // formed, leaves the file out and the run goes on with the next writer:
    // caught here, not in the run driver, so that the line names the file.
    std::unique_ptr<replacedFile> file;
    try {
        if (pvr::reservation_must_fail("replacedFile_state")) throw std::bad_alloc();
        file = std::make_unique<replacedFile>(name);
    } catch (const std::bad_alloc&) {
        report_unwritten(name, ENOMEM, false);
        return;
    }
    if (file->ok()) {
        bool whole = false;
        try {
            whole = fill(file->out());
        } catch (const std::bad_alloc&) {
            whole = false;
        }
        // A stream left bad without a failed write lost text in formatting.
        if (!whole || file->out().bad()) file->values_lost();
    }
    file->commit();
}

bool append_result_file(const std::string& name, const std::string& header,
                        const std::string& text) {
    // Held from the existence test to the end of the write: two runs must not
    // both find the file new, nor write into each other's lines.
    const directoryLock lock(directory_of(name));

    struct stat st;
    if (::stat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        report_not_regular(name, st.st_mode);
        return false;
    }

    // Existence alone decides: an existing file, even empty or holding other
    // text, gets no header; one that cannot be read counts as new.
    bool is_new = true;
    bool needs_break = false;
    const int reader = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (reader >= 0) {
        is_new = false;
        char last = '\n';
        if (::fstat(reader, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
            ::pread(reader, &last, 1, st.st_size - 1) == 1)
            needs_break = last != '\n';
        ::close(reader);
    }

    bool created = false;
    int fd = -1;
    if (is_new) {
        fd = open_for_writing(name, O_APPEND | O_CREAT | O_EXCL);
        created = fd >= 0;
    }
    if (fd < 0) fd = open_for_writing(name, O_APPEND | O_CREAT);
    if (fd < 0) {
        report_unappended(name, cause_of(name, errno), false);
        return false;
    }
    // Made something else since the test above.
    if (::fstat(fd, &st) == 0 && !S_ISREG(st.st_mode)) {
        ::close(fd);
        report_not_regular(name, st.st_mode);
        return false;
    }

    std::string whole;
    if (needs_break) whole += '\n';
    if (is_new) whole += header;
    whole += text;
    const off_t before = ::fstat(fd, &st) == 0 ? st.st_size : -1;
    std::size_t stored = 0;
    int error = write_all(fd, whole.data(), whole.size(), stored);

    bool torn = false;
    if (error != 0 && stored > 0) {
        // Take back the part that went in, so that the file ends as it did.
        // Unlocked, another run's lines may already follow it: leave it then.
        torn = !(lock.held() && before >= 0 && ::ftruncate(fd, before) == 0);
    }
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) {
        // A file this run made and could not fill must not stay empty: the
        // next run would find it and write no header.
        if (created && !torn && lock.held()) ::unlink(name.c_str());
        report_unappended(name, cause_of(name, error), torn);
        return false;
    }
    return true;
}

bool append_result_file(const std::string& name,
                        const std::function<void(std::ostream&, std::ostream&)>& fill) {
    std::string header, text;
    // A stream that runs out of memory would only stop taking text: made to
    // raise instead, so that no cut row is appended.
    try {
        std::ostringstream h, t;
        h.exceptions(std::ios::badbit);
        t.exceptions(std::ios::badbit);
        fill(h, t);
        header = h.str();
        text = t.str();
    } catch (const std::bad_alloc&) {
        report_unappended(name, cause_of(name, ENOMEM), false);
        return false;
    } catch (const std::ios_base::failure&) {
        report_unappended(name, cause_of(name, ENOMEM), false);
        return false;
    }
    return append_result_file(name, header, text);
}

std::string directory_of(const std::string& name) {
    const std::size_t slash = name.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return name.substr(0, slash);
}

int directory_refusal(const std::string& directory) {
    std::string probe;
    const int fd = create_temporary(directory + "/", probe);
    if (fd < 0) return errno;
    ::unlink(probe.c_str());
    ::close(fd);
    return 0;
}

// The buffer of the events file: the progress lines flush it one by one.
struct eventsFile::state : std::streambuf {
    std::string name;
    int fd = -1;
    int open_error = 0;
    int error = 0;  // the first failed write; nothing is written after it
    std::size_t stored = 0;
    std::vector<char> buffer = std::vector<char>(BUFSIZ);

    void start() { setp(buffer.data(), buffer.data() + buffer.size()); }
    bool drain() {
        if (fd >= 0 && error == 0 && pptr() > pbase()) {
            error = write_all(fd, pbase(), static_cast<std::size_t>(pptr() - pbase()), stored);
            if (error != 0) report();
        }
        start();
        return error == 0;
    }
    int_type overflow(int_type c) override {
        drain();
        // Text after a failed write is dropped, not refused: the run goes on.
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    int sync() override {
        drain();
        return 0;
    }
    // At once, on the screen: the user following the file learns why it stopped.
    void report() const {
        pvr::message_line("Warning: The events file " + name + " could not be written whole (" +
                          cause_of(name, error) + "): it stops after " + std::to_string(stored) +
                          (stored == 1 ? " byte" : " bytes") +
                          ", and the rest of the progress of the calculations is lost.");
    }
};

eventsFile::eventsFile(std::string name) : state_(std::make_unique<state>()) {
    state& s = *state_;
    s.name = std::move(name);
    s.fd = open_for_writing(s.name, O_CREAT | O_TRUNC);
    if (s.fd < 0) {
        s.open_error = errno;
        return;
    }
    s.start();
    interruption::set_events_descriptor(s.fd);
}

eventsFile::~eventsFile() { close(); }

bool eventsFile::is_open() const { return state_->fd >= 0; }

std::string eventsFile::failure() const { return cause_of(state_->name, state_->open_error); }

std::streambuf* eventsFile::rdbuf() { return state_.get(); }

void eventsFile::close() {
    state& s = *state_;
    if (s.fd < 0) return;
    s.drain();
    interruption::set_events_descriptor(-1);
    const int fd = s.fd;
    s.fd = -1;
    if (::close(fd) != 0 && s.error == 0) {
        s.error = errno;
        s.report();
    }
}

void fail_result_writes(std::size_t room, int error) {
    fault().room = room;
    fault().error = error;
}

void after_result_write(std::function<void()> hook) { fault().after = std::move(hook); }

std::string resultNamesLock::name_for(const std::string& prefix) {
    return hidden_beside(prefix.empty() ? "velmora.lock" : prefix + "_velmora.lock");
}

resultNamesLock::resultNamesLock(const std::string& prefix) : name_(name_for(prefix)) {
    // A holder that ends removes the file, maybe after we opened it: a lock
    // taken on a file no longer under the name locks nothing, so try again.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int fd = ::open(name_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0) {
            error_ = errno;
            return;
        }
        int r;
        do {
            r = ::flock(fd, LOCK_EX | LOCK_NB);
        } while (r != 0 && errno == EINTR);
        if (r != 0) {
            refused_ = errno == EWOULDBLOCK;
            error_ = errno;
            ::close(fd);
            return;
        }
        struct stat held, named;
        if (::fstat(fd, &held) == 0 && ::stat(name_.c_str(), &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
            fd_ = fd;
            removed_if_interrupted_.hold(name_);
            return;
        }
        ::close(fd);
    }
    error_ = EAGAIN;
}

resultNamesLock::~resultNamesLock() {
    if (fd_ < 0) return;
    removed_if_interrupted_.release();
    // Removed while still locked, so that a waiting run finds out (above).
    ::unlink(name_.c_str());
    ::close(fd_);
}

namespace {

// ".velmora-tmp-PID-N": the process number, or 0 for another name.
pid_t temporary_owner(const std::string& name) {
    const std::string lead = ".velmora-tmp-";
    if (name.compare(0, lead.size(), lead) != 0) return 0;
    std::size_t k = lead.size();
    unsigned long long pid = 0;
    const std::size_t pid_start = k;
    while (k < name.size() && name[k] >= '0' && name[k] <= '9' && pid < (1ull << 32))
        pid = pid * 10 + static_cast<unsigned>(name[k++] - '0');
    if (k == pid_start || k >= name.size() || name[k] != '-' || ++k == name.size()) return 0;
    for (; k < name.size(); ++k)
        if (name[k] < '0' || name[k] > '9') return 0;
    return pid > 0 && pid < (1ull << 31) ? static_cast<pid_t>(pid) : 0;
}

bool is_lock_name(const std::string& name) {
    const std::string tail = "velmora.lock";
    return name.size() >= tail.size() + 1 && name[0] == '.' &&
           name.compare(name.size() - tail.size(), tail.size(), tail) == 0 &&
           (name.size() == tail.size() + 1 || name[name.size() - tail.size() - 1] == '_');
}

}  // namespace

void remove_stale_files(const std::string& directory) {
    // Once per directory and invocation: a sweep's directory may hold
    // thousands of result files.
    static std::set<std::string> swept;
    if (!swept.insert(directory).second) return;
    DIR* listing = ::opendir(directory.c_str());
    if (listing == nullptr) return;
    const std::string lead = directory == "." ? "" : directory + "/";
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        const pid_t owner = temporary_owner(name);
        // A process of that number that lives here may be the writer.
        if (owner != 0 && owner != ::getpid() && ::kill(owner, 0) != 0 && errno == ESRCH)
            stale.push_back(name);
        else if (is_lock_name(name))
            stale.push_back(name);
    }
    ::closedir(listing);
    // A file still flocked belongs to a run that goes on, here or on another
    // machine sharing the disk.
    for (const std::string& name : stale) remove_if_unheld(lead + name);
}

overlongName longest_overlong_name(const std::vector<std::string>& names) {
    overlongName worst;
    std::string directory;
    long name_max = 0, path_max = 0;
    for (const std::string& name : names) {
        // The names of a run share one or two directories.
        if (name_max == 0 || directory_of(name) != directory) {
            directory = directory_of(name);
            // A directory that does not exist yet is refused later, by
            // directory_refusal; the usual limits stand in meanwhile.
            name_max = ::pathconf(directory.c_str(), _PC_NAME_MAX);
            if (name_max <= 0) name_max = NAME_MAX;
            path_max = ::pathconf(directory.c_str(), _PC_PATH_MAX);
            if (path_max <= 0) path_max = PATH_MAX;
        }
        const std::size_t slash = name.rfind('/');
        const std::size_t base = slash == std::string::npos ? name.size() : name.size() - slash - 1;
        // PATH_MAX counts the terminating null byte.
        const bool path_over = static_cast<long>(name.size()) >= path_max;
        const bool base_over = static_cast<long>(base) > name_max;
        if (!path_over && !base_over) continue;
        if (name.size() <= worst.name.size()) continue;
        worst.name = name;
        worst.whole_path = path_over;
        worst.limit = path_over ? path_max - 1 : name_max;
        worst.bytes = path_over ? name.size() : base;
    }
    return worst;
}
