// Any byte string as a map file given to `copy --map` to go on from: either it is
// refused with a message, or it describes every byte from 0 to its end exactly
// once, with a known status, and the map written from it reads back the same.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "copy/rescue_map.h"

namespace {

bool Same(const platix::RescueAreas& a, const platix::RescueAreas& b) {
    if (a.Size() != b.Size() || a.Areas().size() != b.Areas().size()) return false;
    for (std::size_t i = 0; i < a.Areas().size(); ++i) {
        const platix::RescueArea& x = a.Areas()[i];
        const platix::RescueArea& y = b.Areas()[i];
        if (x.Position != y.Position || x.Bytes != y.Bytes || x.Status != y.Status) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const std::optional<platix::RescueAreas> areas = platix::ParseRescueMap(text, error);
    if (!areas) {
        if (error.empty()) std::abort();
        return 0;
    }
    std::int64_t at = 0;
    for (const platix::RescueArea& a : areas->Areas()) {
        if (a.Position != at || a.Bytes <= 0) std::abort();
        if (std::string_view("?*/-+").find(static_cast<char>(a.Status)) == std::string_view::npos) std::abort();
        at = a.End();
    }
    if (at != areas->Size() || at <= 0) std::abort();

    platix::RescueMap map;
    map.SourceBytes = areas->Size();
    map.Areas = *areas;
    map.Done = areas->Size();
    map.Outcome = platix::CopyOutcome::Done;
    map.Ended = true;
    std::string again;
    const std::optional<platix::RescueAreas> reread = platix::ParseRescueMap(platix::FormatRescueMap(map), again);
    if (!reread || !Same(*reread, *areas)) std::abort();
    return 0;
}
