/*
 * Lets a front end run a job silently: the display and input hooks return at once, the overwrite
 * question is refused, and only the clock does real work.
 */
#include "copy/copy_front_end.h"

#include <chrono>

namespace platix {

void CopyFrontEnd::ShowProgress(const CopyProgress&) {}
void CopyFrontEnd::SetProgressBar(int) {}
void CopyFrontEnd::ShowPosition(std::int64_t, std::int64_t) {}
void CopyFrontEnd::ShowSpeed(const CopySpeed&) {}
void CopyFrontEnd::ProcessEvents() {}
bool CopyFrontEnd::ConfirmOverwrite(const std::string&, const std::string&, const std::string&) { return false; }
void CopyFrontEnd::SetStartEnabled(bool) {}
void CopyFrontEnd::SetStopEnabled(bool) {}

std::int64_t CopyFrontEnd::NowMs() {
    using namespace std::chrono;
    // BlockSizeGrowth takes a reading of 0 as none taken yet; counting from the epoch keeps
    // ordinary readings far from it.
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace platix
