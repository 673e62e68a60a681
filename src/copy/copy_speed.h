// The average speed of a job as numbers: the source bytes moved and the
// milliseconds they took. Front ends and the log format it (FormatSpeed).
#pragma once

#include <cstdint>

namespace platix {

struct CopySpeed {
    std::int64_t Bytes = 0;
    std::int64_t ElapsedMs = 0;  // 0: not measured

    bool Measured() const { return ElapsedMs > 0; }
    // Decimal megabytes (1,000,000 bytes) per second.
    double MegabytesPerSecond() const {
        return static_cast<double>(Bytes) / static_cast<double>(ElapsedMs) / 1000.0;
    }
    double BytesPerSecond() const { return MegabytesPerSecond() * 1000000.0; }
};

}  // namespace platix
