// How every front end words a copy's progress: the percent and sector labels and
// the speed. The engine reports numbers; the desktop programs and the command line
// show them through these.
#pragma once

#include <cstdint>
#include <string>

#include "copy/copy_speed.h"

namespace platix {

// "37% 完成", the percent limited to 100; written into `out`, whose memory is reused.
void FormatPercentText(int percent, std::string& out);
// "当前扇区: 1,234,567".
void FormatSectorText(std::int64_t sector, std::string& out);
// "123.4 MB/s" with the user's decimal separator; empty while no job measured one.
std::string SpeedText(const CopySpeed& speed);

inline std::string PercentText(int percent) {
    std::string out;
    FormatPercentText(percent, out);
    return out;
}
inline std::string SectorText(std::int64_t sector) {
    std::string out;
    FormatSectorText(sector, out);
    return out;
}

}  // namespace platix
