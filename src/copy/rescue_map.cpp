/*
 * Keeps a job's map, turns it into mapfile text and reads such text back. MappingEvents fills a
 * RescueMap from the events passing through it; Settled then gives a final status to what no event
 * marked, using the offset at which the job ended. FormatRescueMap prints the settled areas, and
 * WriteRescueMap puts that text into a file. ParseRescueMap goes the other way and accepts only
 * ranges that adjoin from offset 0, so its result has no gaps or overlaps.
 */
#include "copy/rescue_map.h"

#include <algorithm>
#include <cstdio>

#include "base/product.h"
#include "copy/copy_texts.h"

namespace platix {
namespace {

// "0x" and at least eight upper-case hexadecimal digits, as ddrescue writes them.
std::string Hex(std::int64_t value) {
    char text[32];
    // Eight digits are a minimum, not a limit: 4096 becomes 0x00001000, and larger values simply
    // get longer.
    std::snprintf(text, sizeof text, "0x%08llX", static_cast<unsigned long long>(value));
    return text;
}

void AddRange(std::string& out, std::int64_t position, std::int64_t bytes, char status) {
    if (bytes <= 0) return;
    out += Hex(position);
    out += "  ";
    out += Hex(bytes);
    out += "  ";
    out += status;
    out += '\n';
}

}  // namespace

std::int64_t RescueMap::UnreadableBytes() const {
    std::int64_t total = 0;
    for (const RescueRange& r : Unreadable) total += r.Bytes;
    return total;
}

RescueAreas RescueMap::Settled() const {
    const std::int64_t total = std::max<std::int64_t>(SourceBytes, 0);
    // Without JobEnded nothing counts as copied, so untouched bytes all become not tried.
    const std::int64_t done = std::clamp<std::int64_t>(Ended ? Done : 0, 0, total);
    RescueAreas areas = Areas;
    if (areas.Size() != total) {
        // Nothing marked: what was copied ends where the job ended; a block past it
        // was never written, whatever its read found.
        areas.Reset(total, AreaStatus::Untouched);
        // For 1000 source bytes, Done 600 and an unreadable range of 40 at 580, only [580, 600) is
        // marked bad; [0, 580) then settles as finished and [600, 1000) as not tried. A range
        // starting past `done` gets a negative length, which Mark ignores.
        for (const RescueRange& r : Unreadable)
            areas.Mark(r.Position, std::min(r.Bytes, done - r.Position), AreaStatus::BadSector);
    }
    areas.SettleUntouched(done, AreaStatus::Finished, AreaStatus::NonTried);
    return areas;
}

bool RescueMap::AllCopied() const { return Settled().Bytes(AreaStatus::Finished) == std::max<std::int64_t>(SourceBytes, 0); }

std::string FormatRescueMap(const RescueMap& map) {
    const std::int64_t total = std::max<std::int64_t>(map.SourceBytes, 0);
    const std::int64_t done = std::clamp<std::int64_t>(map.Ended ? map.Done : 0, 0, total);
    // Reaching the end is not enough: the outcome must be Done too, otherwise the header shows '?'
    // and the offset reached.
    const bool finished = map.Ended && map.Outcome == CopyOutcome::Done && done == total;

    std::string out = "# Mapfile. Created by " + ProductTitle() + "\n";
    out += "# current_pos  current_status  current_pass\n";
    out += Hex(finished ? 0 : done) + "     " + (finished ? '+' : '?') + "               1\n";
    out += "#      pos        size  status\n";
    // Held in a local because Areas() returns a reference into it, which must live through the
    // loop. Settling leaves no Untouched area, whose value 0 would be no printable status.
    const RescueAreas settled = map.Settled();
    for (const RescueArea& a : settled.Areas()) AddRange(out, a.Position, a.Bytes, static_cast<char>(a.Status));
    return out;
}

namespace {

// A number as ddrescue writes and reads it: "0x" and hexadecimal digits, or decimal.
bool ParseNumber(std::string_view word, std::int64_t& value) {
    int base = 10;
    // A bare "0x" fails this test and is then rejected as a decimal number at its 'x'.
    if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
        base = 16;
        word.remove_prefix(2);
    }
    // Sixteen digits at most keep the 64-bit sum below from wrapping, even in hexadecimal.
    if (word.empty() || word.size() > 16) return false;
    std::uint64_t v = 0;
    for (char c : word) {
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit < 0) return false;
        v = v * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
        // Half the range is the limit so that a position and a size, each within it, can be added
        // without overflow.
        if (v > static_cast<std::uint64_t>(INT64_MAX / 2)) return false;
    }
    value = static_cast<std::int64_t>(v);
    return true;
}

// The words are views into `line`, valid only as long as its text. '\r' counts as a blank, so
// files with CRLF line ends parse too.
std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

bool IsStatus(std::string_view word) {
    return word.size() == 1 && std::string_view("?*/-+").find(word[0]) != std::string_view::npos;
}

}  // namespace

std::optional<RescueAreas> ParseRescueMap(std::string_view text, RescueMapFault& error) {
    using F = RescueMapFaultKind;
    std::vector<RescueArea> ranges;
    bool sawPosition = false;
    std::int64_t end = 0;
    int number = 0;
    while (!text.empty()) {
        const std::size_t newline = text.find('\n');
        const std::string_view line = text.substr(0, newline);
        // A last line without a newline is still read; the empty rest then ends the loop.
        text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
        ++number;
        const std::vector<std::string_view> words = Words(line);
        if (words.empty() || words[0][0] == '#') continue;
        if (!sawPosition) {
            // current_pos, current_status and an optional current_pass
            std::int64_t position = 0;
            // The position and status are checked for form only; their values are not kept, as the
            // ranges alone make up the result.
            if (words.size() < 2 || words.size() > 3 || !ParseNumber(words[0], position) || words[1].size() != 1) {
                error = {F::NotPositionLine, number};
                return std::nullopt;
            }
            sawPosition = true;
            continue;
        }
        std::int64_t position = 0;
        std::int64_t size = 0;
        if (words.size() != 3 || !ParseNumber(words[0], position) || !ParseNumber(words[1], size) ||
            !IsStatus(words[2])) {
            error = {F::NotRangeLine, number};
            return std::nullopt;
        }
        // `end` starts at 0, so the first range must begin there. After a range 0 to 4096 the next
        // must begin at exactly 4096, and a size of 0 is refused.
        if (position != end || size <= 0) {
            error = {F::RangeNotAdjoining, number};
            return std::nullopt;
        }
        ranges.push_back(RescueArea{position, size, static_cast<AreaStatus>(words[2][0]), 0});
        end = position + size;
        if (ranges.size() > 10000000) {
            error = {F::TooManyRanges, number};
            return std::nullopt;
        }
    }
    if (ranges.empty()) {
        error = {F::NoRanges, 0};
        return std::nullopt;
    }
    RescueAreas areas;
    // The whole span starts as not tried, so only the other statuses need marking; equal
    // neighbours from the file are joined on the way.
    areas.Reset(end, AreaStatus::NonTried);
    for (const RescueArea& r : ranges)
        if (r.Status != AreaStatus::NonTried) areas.Mark(r.Position, r.Bytes, r.Status);
    return areas;
}

bool WriteRescueMap(Handle file, const RescueMap& map) {
    const std::string text = FormatRescueMap(map);
    const auto length = static_cast<std::int64_t>(text.size());
    // The chain stops at the first step that fails, so no later step can replace its error code. A
    // short write counts as failure.
    return SeekTo(file, 0) == 0 && TruncateDevice(file) && WriteDevice(file, text.data(), length) == length &&
           FlushDevice(file);
}

void MappingEvents::Notify(const CopyEvent& event) {
    if (const auto* marked = std::get_if<copy_event::AreaMarked>(&event)) {
        // The areas are laid out only at the first mark. Unreadable ranges reported before it are
        // replayed first, so they are not lost and the new mark can still override them.
        if (map_.Areas.Size() != map_.SourceBytes) {
            map_.Areas.Reset(map_.SourceBytes, AreaStatus::Untouched);
            for (const RescueRange& r : map_.Unreadable) map_.Areas.Mark(r.Position, r.Bytes, AreaStatus::BadSector);
        }
        map_.Areas.Mark(marked->Position, marked->Bytes, marked->Status, marked->Code);
    } else if (const auto* zeroed = std::get_if<copy_event::SectorsZeroed>(&event)) {
        map_.Unreadable.push_back(RescueRange{zeroed->Position, zeroed->Bytes});
        // Before the first mark the range stays in the list alone; Settled or the replay above
        // brings it into the areas.
        if (map_.Areas.Size() == map_.SourceBytes) map_.Areas.Mark(zeroed->Position, zeroed->Bytes, AreaStatus::BadSector);
    } else if (const auto* ended = std::get_if<copy_event::JobEnded>(&event)) {
        map_.Done = ended->Position;
        map_.Outcome = ended->Outcome;
        map_.Ended = true;
    }
    // Passed on last, so `inner_` sees an event after the map has taken it in.
    inner_.Notify(event);
}

std::optional<RescueAreas> ParseRescueMap(std::string_view text, std::string& error) {
    RescueMapFault fault;
    std::optional<RescueAreas> areas = ParseRescueMap(text, fault);
    // Set on success too, from a fault of kind None, so callers must judge by the returned
    // optional.
    error = RescueMapFaultText(fault);
    return areas;
}

}  // namespace platix
