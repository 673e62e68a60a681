// The desktop's disk utility, opened from the selection dialogs' link.
#pragma once

#include <QString>

namespace platix::gui {

// The first of GNOME Disks and KDE Partition Manager found on the search path,
// or an empty text when neither is installed.
QString DiskUtilityProgram();
// Starts it without waiting for it; nothing happens when none is installed.
void OpenDiskUtility();

}  // namespace platix::gui
