// What a job did with each byte of its source: copied, unreadable (zeros on the
// target) or not tried, kept from the job's events and written as a map file in
// GNU ddrescue's mapfile format, so ddrescue and ddrescuelog can read it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "copy/copy_events.h"
#include "device/device_io.h"

namespace platix {

struct RescueRange {
    std::int64_t Position = 0;
    std::int64_t Bytes = 0;
};

struct RescueMap {
    std::int64_t SourceBytes = 0;              // the bytes the map covers
    std::vector<RescueRange> Unreadable;       // in ascending order, as reported
    std::int64_t Done = 0;                     // the job went this far (its outcome's offset)
    CopyOutcome Outcome = CopyOutcome::Terminated;
    bool Ended = false;                        // JobEnded came

    std::int64_t UnreadableBytes() const;
};

// The map file's text: a comment header, the current-position line, then one
// "pos size status" line per range in hexadecimal: '+' copied, '-' unreadable, '?'
// not tried (everything after the offset a cancelled or terminated job ended at).
std::string FormatRescueMap(const RescueMap& map);
// Writes the text into an open file from its start. False: the system's error code
// is in LastError().
bool WriteRescueMap(Handle file, const RescueMap& map);

// Passes every event on to `inner` and keeps account of the job in `map`.
class MappingEvents final : public CopyObserver {
public:
    MappingEvents(CopyObserver& inner, RescueMap& map) : inner_(inner), map_(map) {}

    void Notify(const CopyEvent& event) override;

private:
    CopyObserver& inner_;
    RescueMap& map_;
};

}  // namespace platix
