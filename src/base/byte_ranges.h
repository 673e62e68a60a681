// A set of byte ranges of a disk or an image (what a file system uses, what an
// image holds), kept sorted by start and free of overlaps: adding a range that
// touches or overlaps others merges them into one.
#pragma once

#include <cstdint>
#include <vector>

namespace platix {

struct ByteRange {
    std::int64_t Start = 0;
    std::int64_t Length = 0;
    std::int64_t End() const { return Start + Length; }
    bool operator==(const ByteRange&) const = default;
};

class ByteRanges {
public:
    // Ranges of zero or negative length add nothing.
    void Add(std::int64_t start, std::int64_t length);
    void Add(const ByteRanges& other);

    const std::vector<ByteRange>& Ranges() const { return ranges_; }
    bool Empty() const { return ranges_.empty(); }
    std::int64_t TotalBytes() const;

    // True when every byte of [start, start + length) is in the set.
    bool Covers(std::int64_t start, std::int64_t length) const;
    // True when any byte of [start, start + length) is in the set.
    bool Overlaps(std::int64_t start, std::int64_t length) const;
    // The ranges of [0, length) that are not in the set.
    ByteRanges Complement(std::int64_t length) const;
    // The part of the set inside [start, start + length).
    ByteRanges Clip(std::int64_t start, std::int64_t length) const;

    bool operator==(const ByteRanges&) const = default;

private:
    // Index of the first range that ends after `offset`.
    std::size_t FirstEndingAfter(std::int64_t offset) const;

    std::vector<ByteRange> ranges_;
};

}  // namespace platix
