/*
 * Estimates the time left from the average pace since the job's start and formats it as a label.
 */
#include "copy/time_left.h"

#include "copy/copy_texts.h"

namespace platix {

std::int64_t SecondsLeft(std::int64_t elapsedMs, std::int64_t position, std::int64_t total) {
    if (position <= 0 || total < position || elapsedMs <= 0) return -1;
    // 25 of 100 bytes in 30000 ms give 30 * 75 / 25 = 90 seconds. Doubles keep the product from
    // overflowing on large disks.
    return static_cast<std::int64_t>(static_cast<double>(elapsedMs) / 1000.0 * static_cast<double>(total - position) /
                                     static_cast<double>(position));
}

std::string FormatRemaining(std::int64_t seconds) {
    if (seconds < 0) return "--:--";
    // 3723 seconds give 1, 2 and 3: "1:02:03".
    const std::int64_t h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
    auto two = [](std::int64_t v) { return (v < 10 ? "0" : "") + std::to_string(v); };
    return h > 0 ? std::to_string(h) + ":" + two(m) + ":" + two(s) : two(m) + ":" + two(s);
}

// Position 0 makes the label "--:--" until progress arrives.
void StartTimeLeft(TimeLeftEstimate& estimate, std::int64_t nowMs) { estimate = {nowMs, 0, 0}; }

std::string TimeLeftText(const TimeLeftEstimate& estimate, std::int64_t nowMs) {
    return TimeLeftLabel(FormatRemaining(SecondsLeft(nowMs - estimate.StartMs, estimate.Position, estimate.Total)));
}

}  // namespace platix
