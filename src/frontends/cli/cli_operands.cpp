/*
 * Decides what a name on the command line refers to, by comparing it with a scanned list of disks.
 * ScanDisks makes that list and ResolveOperand searches it. A resulting Operand points into the
 * list, so the list must outlive it and must not be changed meanwhile.
 */
#include "frontends/cli/cli_operands.h"

#include "catalogue/disk_scan.h"
#include "catalogue/selection_rules.h"
#include "device/device_io.h"
#include "shell/copy_endpoints.h"
#include "shell/event_log.h"

namespace platix::cli {
namespace {

// The run's log without its debug switch.
class PlainLog final : public EventLog {
public:
    explicit PlainLog(EventLog& to) : to_(to) {}
    void WriteLine(std::string_view line) override { to_.WriteLine(line); }
    std::string Timestamp() override { return to_.Timestamp(); }

private:
    // Not owned: the wrapped log has to outlive this object.
    EventLog& to_;
};

}  // namespace

bool IsDiskNumber(const std::string& name) {
    if (name.empty() || name.size() > 3) return false;
    for (char c : name)
        if (c < '0' || c > '9') return false;
    return true;
}

bool LooksLikeDevice(const std::string& name) {
    return IsDiskNumber(name) || name.rfind("/dev/", 0) == 0 || name.rfind("\\\\.\\", 0) == 0;
}

bool NamesADisk(const std::string& name) { return LooksLikeDevice(name) || NamesADevice(name); }

Operand ResolveOperand(const std::string& name, std::span<const TDeviceTable> disks) {
    if (IsStandardStreamName(name)) return {OperandKind::Stream};
    // Numbers shift when a disk goes; /dev/disk/by-id names do not, so links count.
    const std::string resolved = CanonicalPath(name);
    // Numbers are compared as text, so "7" finds disk 7 but "007" finds none. A file whose name is
    // just a number has to be written as a path, such as ./7.
    for (const TDeviceTable& disk : disks)
        if ((IsDiskNumber(name) && std::to_string(disk.DeviceNumber) == name) || disk.DevicePath == name ||
            disk.DevicePath == resolved)
            return {OperandKind::Disk, &disk};
    // A number or device name without a match is kept apart from files, so a mistyped disk number
    // is not taken for a file name.
    if (NamesADisk(name)) return {OperandKind::OtherDevice};
    return {OperandKind::File};
}

std::vector<TDeviceTable> ScanDisks(AppState& app) {
    PlainLog log(app);
    DriveCatalogue found;
    const ScanResult result = ScanSourceTable(log, found);
    if (result.Fatal) FatalError(app, result.Fatal->Text, result.Fatal->Caption);
    std::vector<TDeviceTable> disks;
    // The scan's table: its disks from 1, then the file entry.
    for (std::int64_t k = 1; k < found.SourceTableCount; ++k) disks.push_back(found.SourceTable[k]);
    return disks;
}

}  // namespace platix::cli
