#pragma once

#include <cstdint>
#include <ctime>

// Processor-time clocks in microseconds, the unit of the timing report.

// The whole process: every thread's time adds up.
inline std::int64_t process_ticks() {
    return static_cast<std::int64_t>(std::clock()) * 1000000 /
           static_cast<std::int64_t>(CLOCKS_PER_SEC);
}

// The calling thread alone.
inline std::int64_t thread_ticks() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

// Adds the processor time of one scope, by the clock Now, to a total.
template <std::int64_t (*Now)()>
class addsTicks {
  public:
    explicit addsTicks(std::int64_t& total) : total_(total), start_(Now()) {}
    ~addsTicks() { total_ += Now() - start_; }
    addsTicks(const addsTicks&) = delete;
    addsTicks& operator=(const addsTicks&) = delete;

  private:
    std::int64_t& total_;
    std::int64_t start_;
};
