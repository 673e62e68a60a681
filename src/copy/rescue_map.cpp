#include "copy/rescue_map.h"

#include <algorithm>
#include <cstdio>

#include "base/product.h"

namespace platix {
namespace {

// "0x" and at least eight upper-case hexadecimal digits, as ddrescue writes them.
std::string Hex(std::int64_t value) {
    char text[32];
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

std::string FormatRescueMap(const RescueMap& map) {
    const std::int64_t total = std::max<std::int64_t>(map.SourceBytes, 0);
    const std::int64_t done = std::clamp<std::int64_t>(map.Ended ? map.Done : 0, 0, total);
    const bool finished = map.Ended && map.Outcome == CopyOutcome::Done && done == total;

    std::string out = "# Mapfile. Created by " + ProductTitle() + "\n";
    out += "# current_pos  current_status  current_pass\n";
    out += Hex(finished ? 0 : done) + "     " + (finished ? '+' : '?') + "               1\n";
    out += "#      pos        size  status\n";
    std::int64_t at = 0;
    for (const RescueRange& r : map.Unreadable) {
        const std::int64_t from = std::max(r.Position, at);
        const std::int64_t to = std::min(r.Position + r.Bytes, done);
        if (to <= from) continue;
        AddRange(out, at, from - at, '+');
        AddRange(out, from, to - from, '-');
        at = to;
    }
    AddRange(out, at, done - at, '+');
    AddRange(out, done, total - done, '?');
    return out;
}

bool WriteRescueMap(Handle file, const RescueMap& map) {
    const std::string text = FormatRescueMap(map);
    const auto length = static_cast<std::int64_t>(text.size());
    return SeekTo(file, 0) == 0 && TruncateDevice(file) && WriteDevice(file, text.data(), length) == length &&
           FlushDevice(file);
}

void MappingEvents::Notify(const CopyEvent& event) {
    if (const auto* zeroed = std::get_if<copy_event::SectorsZeroed>(&event)) {
        map_.Unreadable.push_back(RescueRange{zeroed->Position, zeroed->Bytes});
    } else if (const auto* ended = std::get_if<copy_event::JobEnded>(&event)) {
        map_.Done = ended->Position;
        map_.Outcome = ended->Outcome;
        map_.Ended = true;
    }
    inner_.Notify(event);
}

}  // namespace platix
