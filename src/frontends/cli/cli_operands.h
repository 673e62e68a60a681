// What a source or target named on the command line is: standard input or output
// ("-"), one of the machine's disks (by its number in `list`, its device path or a
// link to it such as /dev/disk/by-id/...), a device that is no disk of the list, or
// a file.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "catalogue/drive_table.h"
#include "shell/app_state.h"

namespace platix::cli {

enum class OperandKind { Stream, Disk, OtherDevice, File };

struct Operand {
    OperandKind Kind = OperandKind::File;
    const TDeviceTable* Disk = nullptr;  // Disk: the disk of the list it names
};

Operand ResolveOperand(const std::string& name, std::span<const TDeviceTable> disks);

// A number of at most three digits: a disk number of `list`.
bool IsDiskNumber(const std::string& name);
// Disk numbers, Linux device nodes and Windows device names ("\\.\PhysicalDrive1").
bool LooksLikeDevice(const std::string& name);
// Whether `name` can only mean a disk: a number, a device name or an existing device node.
bool NamesADisk(const std::string& name);

// The machine's disks as `list` shows them. A disk whose descriptor cannot be read
// ends the scan as a fatal error of `app`. The scan's debug lines (a search for
// volumes on every disk) stay out of the run's log, which is about the job.
std::vector<TDeviceTable> ScanDisks(AppState& app);

}  // namespace platix::cli
