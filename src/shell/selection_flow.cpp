/*
 * Decides what the source and target dialogs show, accept and remember, leaving the widgets to the
 * caller. Rows come in 0-based, while the catalogue's tables and selections are 1-based, so row 0
 * is entry 1 and a selection of 0 means nothing is chosen. The source is meant to be taken first:
 * the target checks compare against it and are skipped without one. A refusal leaves the catalogue
 * as it was. Remembered values pass through the settings store as text.
 */
#include "shell/selection_flow.h"

#include "shell/event_log.h"
#include "catalogue/selection_rules.h"
#include "image/image_format.h"
#include "job/target_table.h"
#include "shell/settings_store.h"
#include "shell/shell_text_table.h"

namespace platix {
namespace {

FileDialogStart DialogStart(const char* filterFile, const char* folderFile, long long defaultFilter) {
    FileDialogStart start;
    start.FilterIndex = defaultFilter;
    long long stored = 0;
    // Parsed into a separate variable because a failed parse can still write to it: "3x" leaves 3
    // there but returns false, and the default filter must then stay.
    if (ParseSettingInteger(ReadSetting(filterFile), stored)) start.FilterIndex = stored;
    start.Folder = ReadSetting(folderFile);
    return start;
}

}  // namespace

std::string DevicePathText(const TDeviceTable& entry) { return entry.IsFile ? std::string() : entry.DevicePath; }

DriveRow EmptyFileRow() { return {Text(ShellText::FileRowName), Text(ShellText::FileRowHint), "", "", "", ""}; }

DriveRow SourceImageRow(const TDeviceTable& entry) {
    const TIdentifyDeviceData& id = entry.IdentifyData;
    return {Text(ShellText::FileRowName), id.Model, id.FW, id.SN, FormatThousands(id.LBA), FormatSize(entry.FileSize)};
}

DriveRow NamedTargetFileRow(const DriveRow& current, const std::string& path) {
    return {current[0], path, current[2], current[3], "", " "};
}

std::optional<TDeviceTable> RememberedSourceImage() {
    return ProbeSourceImage(ReadSetting(kSourceDiskFilePathFile), ProbeImageFile);
}

// The stored number is 1-based. With 4 rows the default is row 2, the one before the file row; a
// stored "2" gives row 1, and a stored "5" is out of range and leaves the default. The range test
// also keeps the cast to int from overflowing.
int SourcePreselectedRow(int rows) {
    if (rows <= 0) return -1;
    int row = rows >= 2 ? rows - 2 : rows - 1;
    long long remembered = 0;
    if (ParseSettingInteger(ReadSetting(kSourceDiskIndexFile), remembered) && remembered >= 1 && remembered <= rows)
        row = static_cast<int>(remembered - 1);
    return row;
}

int TargetPreselectedRow(int rows) { return rows > 0 ? rows - 1 : -1; }

// SourcePreselectedRow subtracts one from this number, so it must be the 1-based selection, not
// the row.
void RememberSourceSelection(std::int64_t selection) { WriteSetting(kSourceDiskIndexFile, std::to_string(selection)); }

void RememberSourceFilePath(const TDeviceTable& fileEntry) { WriteSetting(kSourceDiskFilePathFile, fileEntry.FilePath); }

ContinueChoice ContinueWithSource(DriveCatalogue& catalogue, int row) {
    const TDeviceTable& entry = catalogue.SourceTable[row + 1];
    // Stored before the sector test, so a file entry without an opened image also replaces the
    // path remembered earlier.
    if (entry.IsFile) RememberSourceFilePath(entry);
    if (!HasSectors(entry)) return ContinueChoice::EmptyDevice;
    catalogue.SourceSelection = row + 1;
    return ContinueChoice::Taken;
}

ContinueChoice ContinueWithTarget(DriveCatalogue& catalogue, int row) {
    // The row is not checked here; the caller must pass one that exists.
    const TDeviceTable& entry = catalogue.TargetTable[row + 1];
    if (!HasSectors(entry)) return ContinueChoice::EmptyDevice;
    // Refused only when both tests find the target too small. A disk smaller than the whole source
    // still passes if the source's partitioned part fits, and that size is worked out only after
    // the first test has failed the target.
    if (catalogue.SourceSelection > 0 && TargetTooSmall(catalogue.Source(), entry) &&
        TargetTooSmall(catalogue.Source(), entry, PartitionedBytes(catalogue.Source())))
        return ContinueChoice::TooSmall;
    if (catalogue.SourceSelection > 0 && !OtherSectorSizeText(catalogue.Source(), entry).empty())
        return ContinueChoice::OtherSectors;
    catalogue.TargetSelection = row + 1;
    return ContinueChoice::Taken;
}

FileDialogStart OpenDialogStart() { return DialogStart(kOpenDialogFilterIndexFile, kOpenDialogDirFile, 3); }
FileDialogStart SaveDialogStart() { return DialogStart(kSaveDialogFilterIndexFile, kSaveDialogDirFile, 2); }

void RememberOpenDialog(int filterIndex, const std::string& path) {
    WriteSetting(kOpenDialogFilterIndexFile, std::to_string(filterIndex));
    WriteSetting(kOpenDialogDirFile, FolderOfPath(path));
}

void RememberSaveDialog(int filterIndex, const std::string& path) {
    WriteSetting(kSaveDialogFilterIndexFile, std::to_string(filterIndex));
    WriteSetting(kSaveDialogDirFile, FolderOfPath(path));
}

// "C:\img\a.img" gives "C:\img", and a bare "a.img" gives an empty folder. The colon test
// separates "C:\a", which keeps its separator, from "/a/b", whose last separator is also at index
// 2 but which gives "/a".
std::string FolderOfPath(const std::string& path) {
    const std::size_t last = path.find_last_of("/\\");
    if (last == std::string::npos) return "";
    // "/name" and "C:\name" keep the root's separator.
    if (last == 0 || (last == 2 && path[1] == ':')) return path.substr(0, last + 1);
    return path.substr(0, last);
}

TargetFileNaming NameTargetFile(DriveCatalogue& catalogue, std::int64_t k, const std::string& path) {
    TargetFileNaming naming;
    // Filled in before the outcome is known, so an accepted result carries it too; callers must go
    // by Accepted.
    naming.Instruction = Text(ShellText::CannotCreateFile);
    // The trial creation would empty the file it names, so the source image itself
    // (under any of its names) is refused before it.
    if (catalogue.SourceSelection > 0 && TargetIsSourceFile(catalogue.Source(), path)) {
        naming.Content = Text(ShellText::TargetIsSourceFile);
        return naming;
    }
    const TrialCreation trial = TrialCreateImageFile(path);
    if (!trial.Created) {
        naming.Content = Text(ShellText::CannotCreateFileCode, {std::to_string(trial.Code)});
        return naming;
    }
    // k indexes the table directly, without the + 1 that the row functions add.
    TDeviceTable& entry = catalogue.TargetTable[k];
    entry.FilePath = path;
    // A file yet to be written has no size, and ContinueWithTarget refuses entries of less than
    // one sector.
    entry.IdentifyData.LBA = 1;
    naming.Accepted = true;
    return naming;
}

}  // namespace platix
