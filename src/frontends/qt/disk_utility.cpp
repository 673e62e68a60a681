/*
 * Finds, starts or names the desktop's disk tool, with one table giving both the search order and
 * the names in the message.
 */
#include "frontends/qt/disk_utility.h"

#include <QProcess>
#include <QStandardPaths>
#include <utility>

namespace platix::gui {
namespace {

// In the order they are looked for: the program's file name, the tool's own name.
const std::pair<const char*, const char*> kDiskUtilities[] = {
    {"gnome-disks", "GNOME Disks"},
    {"partitionmanager", "KDE Partition Manager"},
};

}  // namespace

QString DiskUtilityProgram() {
    for (const auto& [name, title] : kDiskUtilities) {
        const QString program = QStandardPaths::findExecutable(QLatin1String(name));
        if (!program.isEmpty()) return program;
    }
    return {};
}

bool OpenDiskUtility() {
    const QString program = DiskUtilityProgram();
    // Also false when a program was found but could not be started.
    return !program.isEmpty() && QProcess::startDetached(program, {});
}

QString NoDiskUtilityText() {
    QStringList tools;
    // Gives "GNOME Disks (gnome-disks)" for the first row; the entries are then joined with "或".
    for (const auto& [name, title] : kDiskUtilities)
        tools << QStringLiteral("%1 (%2)").arg(QLatin1String(title), QLatin1String(name));
    return QStringLiteral("未找到磁盘管理工具. 请安装 %1.").arg(tools.join(QStringLiteral(" 或 ")));
}

}  // namespace platix::gui
