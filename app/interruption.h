#pragma once

#include <string>

// SIGTERM, SIGINT and SIGHUP end a run cleanly: the handler writes one line
// naming the signal on the screen and into the events file, removes the
// run's temporary files and its lock, then lets the signal end the process
// with its usual status (130 for Ctrl-C in a shell). Everything the handler
// reads lives in storage set aside before, so it neither allocates nor
// locks: it only writes, unlinks and raises.
namespace interruption {

// Sets the handler of the three signals. Call once, at start-up.
void install();

// Where the handler writes its line besides the screen: the events file's
// descriptor while it is open, -1 otherwise.
void set_events_descriptor(int fd);
// The screen's descriptor (standard output unless the earlier revision sent
// it into the events file); -1 for standard output.
void set_screen_descriptor(int fd);

// A file that an interrupted run must not leave behind (a temporary file,
// the lock) for as long as this object holds it. A path too long for the
// set-aside storage, or one more than it has room for, is not held: a later
// run sweeps it (remove_stale_files).
class removedIfInterrupted {
  public:
    removedIfInterrupted() = default;
    explicit removedIfInterrupted(const std::string& path) { hold(path); }
    ~removedIfInterrupted() { release(); }
    removedIfInterrupted(const removedIfInterrupted&) = delete;
    removedIfInterrupted& operator=(const removedIfInterrupted&) = delete;

    void hold(const std::string& path);
    // The file stays; a signal from now on leaves it alone.
    void release();

  private:
    int slot_ = -1;
};

}  // namespace interruption
