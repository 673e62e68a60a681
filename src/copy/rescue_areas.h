// What a rescue knows of each byte of its source, as ddrescue's map statuses: a
// partition of [0, size) into areas, each with one status, neighbours of the same
// status joined.
#pragma once

#include <cstdint>
#include <vector>

namespace platix {

enum class AreaStatus : char {
    Untouched = 0,     // nothing said yet (the copy pass has not reached it)
    NonTried = '?',    // skipped or given up before it was read
    NonTrimmed = '*',  // a read of it failed; its edges are not yet read sector by sector
    NonScraped = '/',  // trimmed; its inside is not yet read sector by sector
    BadSector = '-',   // read sector by sector and failed
    Finished = '+',    // copied
};

struct RescueArea {
    std::int64_t Position = 0;
    std::int64_t Bytes = 0;
    AreaStatus Status = AreaStatus::Untouched;
    std::uint32_t Code = 0;  // a bad sector's error code (of its first sector)

    std::int64_t End() const { return Position + Bytes; }
};

class RescueAreas {
public:
    // All of [0, size) gets `status`.
    void Reset(std::int64_t size, AreaStatus status);
    // [position, position + bytes) gets `status`; what lies outside [0, size) is cut.
    void Mark(std::int64_t position, std::int64_t bytes, AreaStatus status, std::uint32_t code = 0);
    // Every untouched byte before `end` becomes `before`, every one after it `after`.
    void SettleUntouched(std::int64_t end, AreaStatus before, AreaStatus after);

    const std::vector<RescueArea>& Areas() const { return areas_; }
    std::int64_t Size() const { return size_; }
    std::int64_t Bytes(AreaStatus status) const;
    // The first area of `status` that ends after `from`, cut to start there; none:
    // Bytes 0.
    RescueArea Next(AreaStatus status, std::int64_t from) const;
    // Every byte finished or bad: nothing is left to read.
    bool Complete() const;

private:
    std::int64_t size_ = 0;
    std::vector<RescueArea> areas_;
};

}  // namespace platix
