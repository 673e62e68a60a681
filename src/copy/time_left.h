// The time a copy still needs, estimated from the pace so far; shown by every
// front end next to the speed.
#pragma once

#include <cstdint>
#include <string>

namespace platix {

// Seconds left when `position` of `total` bytes took `elapsedMs`; -1 while nothing
// is known (nothing done yet, no time passed, a position past the total).
std::int64_t SecondsLeft(std::int64_t elapsedMs, std::int64_t position, std::int64_t total);

// "12:05" or "1:02:03" for a number of seconds; "--:--" when unknown.
std::string FormatRemaining(std::int64_t seconds);

// The time-left label of a desktop front end: the job's start and its latest
// position, set by the front end's copy callbacks.
struct TimeLeftEstimate {
    std::int64_t StartMs = 0;
    std::int64_t Position = 0;
    std::int64_t Total = 0;
};
// A job starts at `nowMs` with nothing done.
void StartTimeLeft(TimeLeftEstimate& estimate, std::int64_t nowMs);
// The time-left label (copy_texts' TimeLeftLabel) of the time FormatRemaining gives:
// "--:--" while nothing is known.
std::string TimeLeftText(const TimeLeftEstimate& estimate, std::int64_t nowMs);

}  // namespace platix
