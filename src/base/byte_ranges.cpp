/*
 * Keeps the set as a sorted list in which neighbouring ranges never touch, and answers queries by
 * binary search over the range ends. The two Add methods keep that form by merging. Covers,
 * Overlaps and Clip start from the range FirstEndingAfter finds, while Complement walks the whole
 * list.
 */
#include "base/byte_ranges.h"

#include <algorithm>

namespace platix {

void ByteRanges::Add(std::int64_t start, std::int64_t length) {
    if (length <= 0) return;
    std::int64_t end = start + length;
    // Ranges that touch [start, end) from either side merge with it.
    auto first = std::lower_bound(ranges_.begin(), ranges_.end(), start,
                                  [](const ByteRange& r, std::int64_t s) { return r.End() < s; });
    // From here, last moves past each range that starts at or before the growing end. With
    // {[0,10), [20,30)} in the set, adding 10 bytes at 10 absorbs both neighbours and leaves
    // [0,30).
    auto last = first;
    while (last != ranges_.end() && last->Start <= end) {
        start = std::min(start, last->Start);
        end = std::max(end, last->End());
        ++last;
    }
    first = ranges_.erase(first, last);
    ranges_.insert(first, ByteRange{start, end - start});
}

void ByteRanges::Add(const ByteRanges& other) {
    for (const ByteRange& r : other.ranges_) Add(r.Start, r.Length);
}

std::int64_t ByteRanges::TotalBytes() const {
    std::int64_t total = 0;
    for (const ByteRange& r : ranges_) total += r.Length;
    return total;
}

std::size_t ByteRanges::FirstEndingAfter(std::int64_t offset) const {
    // The search is on End(), which rises along the list because the ranges are sorted and
    // disjoint.
    auto it = std::upper_bound(ranges_.begin(), ranges_.end(), offset,
                               [](std::int64_t o, const ByteRange& r) { return o < r.End(); });
    return static_cast<std::size_t>(it - ranges_.begin());
}

bool ByteRanges::Covers(std::int64_t start, std::int64_t length) const {
    if (length <= 0) return true;
    std::size_t i = FirstEndingAfter(start);
    // Checking one range is enough: touching ranges are merged, so a span reaching past this
    // range's end meets a gap.
    return i < ranges_.size() && ranges_[i].Start <= start && ranges_[i].End() >= start + length;
}

bool ByteRanges::Overlaps(std::int64_t start, std::int64_t length) const {
    if (length <= 0) return false;
    std::size_t i = FirstEndingAfter(start);
    return i < ranges_.size() && ranges_[i].Start < start + length;
}

ByteRanges ByteRanges::Complement(std::int64_t length) const {
    ByteRanges gaps;
    std::int64_t at = 0;
    for (const ByteRange& r : ranges_) {
        if (r.Start >= length) break;
        // Gaps come out in order with a range between them, so they can be appended without Add.
        // The set {[10,20)} with length 30 gives [0,10) and [20,30).
        if (r.Start > at) gaps.ranges_.push_back({at, r.Start - at});
        at = std::max(at, r.End());
    }
    if (at < length) gaps.ranges_.push_back({at, length - at});
    return gaps;
}

ByteRanges ByteRanges::Clip(std::int64_t start, std::int64_t length) const {
    ByteRanges inside;
    const std::int64_t end = start + length;
    for (std::size_t i = FirstEndingAfter(start); i < ranges_.size() && ranges_[i].Start < end; ++i) {
        const std::int64_t s = std::max(start, ranges_[i].Start);
        const std::int64_t e = std::min(end, ranges_[i].End());
        inside.ranges_.push_back({s, e - s});
    }
    return inside;
}

}  // namespace platix
