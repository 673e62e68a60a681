/*
 * Keeps a sorted, gapless list of areas over [0, size), in which neighbours differ in status.
 * Reset lays down one area, and Mark is the way later changes get in: it cuts the areas it
 * overlaps, puts the new one between the remainders and joins equal neighbours. Because the list
 * stays sorted, Mark and Next can find their first area by binary search on the end offsets.
 */
#include "copy/rescue_areas.h"

#include <algorithm>

namespace platix {
namespace {

// Codes are not compared, so a joined area keeps the code of its first part.
bool Joinable(const RescueArea& a, const RescueArea& b) {
    return a.Status == b.Status && a.End() == b.Position;
}

}  // namespace

void RescueAreas::Reset(std::int64_t size, AreaStatus status) {
    size_ = std::max<std::int64_t>(size, 0);
    areas_.clear();
    if (size_ > 0) areas_.push_back(RescueArea{0, size_, status, 0});
}

void RescueAreas::Mark(std::int64_t position, std::int64_t bytes, AreaStatus status, std::uint32_t code) {
    const std::int64_t from = std::max<std::int64_t>(position, 0);
    const std::int64_t to = std::min(position + bytes, size_);
    // An empty or wholly outside range changes nothing; past this point at least one area overlaps
    // the range.
    if (to <= from) return;
    // The first area that ends after `from`.
    auto first = std::upper_bound(areas_.begin(), areas_.end(), from,
                                  [](std::int64_t at, const RescueArea& a) { return at < a.End(); });
    auto last = first;
    while (last != areas_.end() && last->Position < to) ++last;
    // What is left of the first and last area outside [from, to).
    std::vector<RescueArea> pieces;
    // Marking [40, 60) in one area [0, 100) gives three pieces: [0, 40) and [60, 100) with the old
    // status and code, and [40, 60) with the new.
    pieces.reserve(3);
    if (first != areas_.end() && first->Position < from)
        pieces.push_back(RescueArea{first->Position, from - first->Position, first->Status, first->Code});
    pieces.push_back(RescueArea{from, to - from, status, code});
    if (last != first) {
        const RescueArea& tail = *(last - 1);
        if (tail.End() > to) pieces.push_back(RescueArea{to, tail.End() - to, tail.Status, tail.Code});
    }
    const auto at = areas_.erase(first, last) - areas_.begin();
    areas_.insert(areas_.begin() + at, pieces.begin(), pieces.end());
    // Join the new pieces with their neighbours.
    const std::size_t begin = at > 0 ? static_cast<std::size_t>(at - 1) : 0;
    // One neighbour on each side is enough, since areas further out were already joined.
    const std::size_t end = std::min(areas_.size(), static_cast<std::size_t>(at) + pieces.size() + 1);
    std::size_t out = begin;
    for (std::size_t i = begin + 1; i < end; ++i) {
        if (Joinable(areas_[out], areas_[i])) {
            areas_[out].Bytes += areas_[i].Bytes;
        } else {
            areas_[++out] = areas_[i];
        }
    }
    areas_.erase(areas_.begin() + static_cast<std::ptrdiff_t>(out + 1), areas_.begin() + static_cast<std::ptrdiff_t>(end));
}

void RescueAreas::SettleUntouched(std::int64_t end, AreaStatus before, AreaStatus after) {
    // Collected first, because Mark rebuilds the list that would be walked.
    std::vector<RescueArea> untouched;
    for (const RescueArea& a : areas_)
        if (a.Status == AreaStatus::Untouched) untouched.push_back(a);
    for (const RescueArea& a : untouched) {
        // With `end` at 50, [0, 100) splits at 50; an area wholly on one side gives the other Mark
        // zero bytes, which it ignores.
        const std::int64_t split = std::clamp(end, a.Position, a.End());
        Mark(a.Position, split - a.Position, before);
        Mark(split, a.End() - split, after);
    }
}

std::int64_t RescueAreas::Bytes(AreaStatus status) const {
    std::int64_t total = 0;
    for (const RescueArea& a : areas_)
        if (a.Status == status) total += a.Bytes;
    return total;
}

RescueArea RescueAreas::Next(AreaStatus status, std::int64_t from) const {
    auto it = std::upper_bound(areas_.begin(), areas_.end(), from,
                               [](std::int64_t at, const RescueArea& a) { return at < a.End(); });
    for (; it != areas_.end(); ++it) {
        if (it->Status != status) continue;
        RescueArea a = *it;
        if (a.Position < from) {
            // The length must be cut before Position moves, as End() is computed from both.
            a.Bytes = a.End() - from;
            a.Position = from;
        }
        return a;
    }
    return RescueArea{size_, 0, status, 0};
}

bool RescueAreas::Complete() const {
    return std::all_of(areas_.begin(), areas_.end(), [](const RescueArea& a) {
        return a.Status == AreaStatus::Finished || a.Status == AreaStatus::BadSector;
    });
}

}  // namespace platix
