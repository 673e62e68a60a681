// What a job did with each byte of its source: copied, unreadable (zeros on the
// target), not tried, or tried and left for trimming or scraping, kept from the
// job's events and written as a map file in GNU ddrescue's mapfile format, so
// ddrescue and ddrescuelog can read it; and such a file read back, for a job that
// goes on from it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "copy/copy_events.h"
#include "copy/rescue_areas.h"
#include "device/device_io.h"

namespace platix {

struct RescueRange {
    std::int64_t Position = 0;
    std::int64_t Bytes = 0;
};

struct RescueMap {
    std::int64_t SourceBytes = 0;              // the bytes the map covers
    std::vector<RescueRange> Unreadable;       // in ascending order, as reported
    // What the events marked ('+', '*', '/', '-', '?'), over what a resumed job
    // started from; empty until something is marked.
    RescueAreas Areas;
    std::int64_t Done = 0;                     // the job went this far (its outcome's offset)
    CopyOutcome Outcome = CopyOutcome::Terminated;
    bool Ended = false;                        // JobEnded came

    std::int64_t UnreadableBytes() const;
    // Every byte of the source with its final status: what was not marked is
    // copied before the offset the job ended at and not tried after it.
    RescueAreas Settled() const;
    // Every byte was copied.
    bool AllCopied() const;
};

// The map file's text: a comment header, the current-position line, then one
// "pos size status" line per range in hexadecimal: '+' copied, '-' unreadable, '?'
// not tried (also everything after the offset a cancelled or terminated job ended
// at), '*' a failed read not yet trimmed, '/' trimmed, not yet scraped.
std::string FormatRescueMap(const RescueMap& map);
// Writes the text into an open file from its start. False: the system's error code
// is in LastError().
bool WriteRescueMap(Handle file, const RescueMap& map);

// What is wrong with a map file's text, and on which line (from 1).
enum class RescueMapFaultKind {
    None,
    NotPositionLine,    // the first line not a comment is not the current-position line
    NotRangeLine,       // not "position size status"
    RangeNotAdjoining,  // does not start where the one before ended, or is empty
    TooManyRanges,
    NoRanges,           // Line 0
};
struct RescueMapFault {
    RescueMapFaultKind Kind = RescueMapFaultKind::None;
    int Line = 0;
};

// Reads a map file's text (ours or ddrescue's): comment lines, the current-position
// line, then ranges that follow each other from 0. Nothing: `fault` says what is
// wrong and on which line.
std::optional<RescueAreas> ParseRescueMap(std::string_view text, RescueMapFault& fault);
// The same with the fault in words (copy_texts' RescueMapFaultText).
std::optional<RescueAreas> ParseRescueMap(std::string_view text, std::string& error);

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
