// What a user allows a rescue of a failing source to spend.
#pragma once

#include <cstdint>

namespace platix {

// Enough for a disk with many scattered bad sectors; a disk that dies over a large
// area reaches it after its good areas are copied and its bad area's edges found,
// instead of being read sector by sector to its end.
inline constexpr std::int64_t kDefaultMaxReadErrors = 2000;

struct RescueLimits {
    std::int64_t MaxReadErrors = kDefaultMaxReadErrors;  // failed reads in all; 0: no limit
    std::int64_t MaxTimeMs = 0;                          // from the job's start; 0: no limit
    bool Scrape = true;                                  // false: no sector-by-sector pass
};

}  // namespace platix
