// The desktop's disk utility, opened from the selection dialogs' link.
#pragma once

#include <QString>

namespace platix::gui {

// The first of GNOME Disks and KDE Partition Manager found on the search path,
// or an empty text when neither is installed.
QString DiskUtilityProgram();
// Starts it without waiting for it; false when none is installed.
bool OpenDiskUtility();
// What the link says when none is installed: the tools it looks for, by name.
QString NoDiskUtilityText();

}  // namespace platix::gui
