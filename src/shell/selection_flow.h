// What both desktop front ends decide alike in the source and target dialogs: the
// row preselected when a dialog opens, the rows of the file entry, what Continue
// takes or refuses, the values the source dialog and the file dialogs remember, and
// the naming of a target file.
// Each front end only shows the outcome with its own widgets.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "catalogue/drive_table.h"

namespace platix {

using DriveRow = std::array<std::string, 6>;

// The file entry before an image is opened or named: "文件", "双击打开文件".
DriveRow EmptyFileRow();
// The file row of an opened source image: model, firmware, serial, LBA, size.
DriveRow SourceImageRow(const TDeviceTable& entry);
// The file row after a target file was named: the path as model, no LBA, a blank
// capacity (so a click enables Continue); bus, firmware and serial are kept.
DriveRow NamedTargetFileRow(const DriveRow& current, const std::string& path);

// The lists' seventh column: the disk's device path ("/dev/sdb", "\\.\PhysicalDrive1"),
// so that a disk can be told from its twin and found again in other tools; empty
// for the file row.
inline constexpr const char* kDevicePathCaption = "设备路径";
inline constexpr int kDevicePathWidth = 130;
std::string DevicePathText(const TDeviceTable& entry);

// The image opened in the last run, when it still probes as a source.
std::optional<TDeviceTable> RememberedSourceImage();

// The 0-based row selected when the source dialog opens with `rows` rows: the last
// disk (the file row when there is no disk), or the remembered row when it exists.
// -1 for an empty list.
int SourcePreselectedRow(int rows);
// The target dialog always preselects the file row; -1 for an empty list.
int TargetPreselectedRow(int rows);

// After the source dialog closed with a choice.
void RememberSourceSelection(std::int64_t selection);
// On Continue with the file row selected: its path, empty when no image was opened.
void RememberSourceFilePath(const TDeviceTable& fileEntry);

// What Continue in a drive dialog does with the 0-based row selected.
enum class ContinueChoice {
    Taken,        // the row is the selection now; the dialog closes
    EmptyDevice,  // less than one sector: refused, the dialog stays open
    TooSmall,     // a target that cannot hold the source: refused, the dialog stays open
    OtherSectors,  // a disk whose sector size the source's partition table does not fit: refused, stays open
};
// Source dialog: the file row's opened image is remembered, then a row with
// sectors becomes the source.
ContinueChoice ContinueWithSource(DriveCatalogue& catalogue, int row);
// Target dialog: a row with sectors that can hold the chosen source becomes the
// target.
ContinueChoice ContinueWithTarget(DriveCatalogue& catalogue, int row);

// What a file dialog starts with: its 1-based filter index (the dialog's default
// when nothing valid is stored) and the folder used last (as stored; the front end
// uses it when it exists).
struct FileDialogStart {
    long long FilterIndex = 1;
    std::string Folder;
};
FileDialogStart OpenDialogStart();  // default filter 3, "All Files"
FileDialogStart SaveDialogStart();  // default filter 2, "Compressed image"
// After the user picked a path: the filter index and the path's folder.
void RememberOpenDialog(int filterIndex, const std::string& path);
void RememberSaveDialog(int filterIndex, const std::string& path);
// The folder part of a path, without a trailing separator except for a root
// ("/", "C:\"); both separators count.
std::string FolderOfPath(const std::string& path);

// Naming target file `path` for the file entry `k` of the target table: refused
// when it is the source image, or when it cannot be created (the trial creation
// removes it again). On success the entry holds the path and one sector.
struct TargetFileNaming {
    bool Accepted = false;
    std::string Instruction;  // "无法创建文件"
    std::string Content;      // "目标不能是源文件." or "无法创建文件. 错误代码: 5"
};
TargetFileNaming NameTargetFile(DriveCatalogue& catalogue, std::int64_t k, const std::string& path);

}  // namespace platix
