#include "catalogue/gui/disk_utility.h"

#include <QProcess>
#include <QStandardPaths>

namespace platix::gui {

QString DiskUtilityProgram() {
    for (const char* name : {"gnome-disks", "partitionmanager"}) {
        const QString program = QStandardPaths::findExecutable(QLatin1String(name));
        if (!program.isEmpty()) return program;
    }
    return {};
}

void OpenDiskUtility() {
    const QString program = DiskUtilityProgram();
    if (!program.isEmpty()) QProcess::startDetached(program, {});
}

}  // namespace platix::gui
