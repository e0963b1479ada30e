// Milliseconds since start-up from the high-resolution counter.
#pragma once

#include <cstdint>

class OstrelTimer {
public:
    OstrelTimer();
    void start();
    // Whole milliseconds since start(); wraps after 2^32 (about 49.7 days).
    std::uint32_t elapsedMilliseconds();

    std::int64_t currentCount = 0;
    std::int64_t startCount = 0;
    std::int64_t frequency = 0;  // counter ticks per second

private:
    std::int64_t readCounter() const;
    // Where the counter is missing or too coarse for whole milliseconds, the
    // platform's millisecond clock stands in, and the counts are milliseconds.
    bool useMillisecondClock_ = false;
};
