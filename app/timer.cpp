/*
 * Turns clock ticks into elapsed milliseconds: the constructor picks the clock and its rate once,
 * and start() sets the zero point.
 */
#include "app/timer.h"

#include <windows.h>

OstrelTimer::OstrelTimer() {
    LARGE_INTEGER ticks;
    if (QueryPerformanceFrequency(&ticks) && ticks.QuadPart >= 1000) {
        frequency = ticks.QuadPart;
    } else {
        useMillisecondClock_ = true;
        frequency = 1000;
    }
}

std::int64_t OstrelTimer::readCounter() const {
    if (useMillisecondClock_) return static_cast<std::int64_t>(GetTickCount64());
    LARGE_INTEGER ticks;
    QueryPerformanceCounter(&ticks);
    return ticks.QuadPart;
}

void OstrelTimer::start() {
    currentCount = 0;
    startCount = readCounter();
}

std::uint32_t OstrelTimer::elapsedMilliseconds() {
    currentCount = readCounter();
    // The constructor keeps frequency at 1000 or more, so the divisor is never zero; at 10,000,000
    // ticks a second, 25,000 ticks give 2.
    return static_cast<std::uint32_t>((currentCount - startCount) / (frequency / 1000));
}
