/*
 * Builds the progress labels by joining numbers to fixed pieces of the text table; the speed stays
 * empty until one is measured.
 */
#include "shell/progress_texts.h"

#include <algorithm>

#include "base/text_format.h"
#include "device/device_io.h"
#include "shell/shell_text_table.h"

namespace platix {

void FormatPercentText(int percent, std::string& out) {
    out.clear();
    // Only the top is limited: 104 shows as 100, a negative number as it is.
    out += std::to_string(std::min(percent, 100));
    out += Text(ShellText::PercentDoneSuffix);
}

void FormatSectorText(std::int64_t sector, std::string& out) {
    out.clear();
    out += Text(ShellText::CurrentSectorPrefix);
    out += FormatThousands(sector);
}

std::string SpeedText(const CopySpeed& speed) {
    if (!speed.Measured()) return {};
    return FormatSpeed(speed.MegabytesPerSecond(), DecimalSeparator());
}

}  // namespace platix
