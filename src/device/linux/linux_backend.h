// The device layer on Linux: handles are small numbers (from 1) naming open file
// descriptors; errors are kept as Win32 codes together with the errno behind them.
// One thread uses a backend at a time, as the program has one.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "device/device_io.h"
#include "device/linux/linux_disks.h"
#include "device/linux/linux_volume_locks.h"

namespace platix {

// Largest single read() or write(): bigger transfers go in pieces of this size,
// which the page cache handles much faster than one huge call.
inline constexpr std::int64_t kMaxSystemTransfer = 1 << 20;

class LinuxBackend final : public DeviceBackend {
public:
    // A new backend starts its thread with last error 0.
    LinuxBackend() { lastError_ = kErrorSuccess; }
    ~LinuxBackend() override;
    LinuxBackend(const LinuxBackend&) = delete;
    LinuxBackend& operator=(const LinuxBackend&) = delete;

    Handle Open(const std::string& path, std::uint32_t access, std::uint32_t share, std::uint32_t disposition,
                std::uint32_t flags) override;
    void Close(Handle h) override;
    std::int64_t Read(Handle h, void* buffer, std::int64_t count) override;
    std::int64_t Write(Handle h, const void* buffer, std::int64_t count) override;
    std::int64_t Seek(Handle h, std::int64_t offset) override;
    bool FileSize(Handle h, std::int64_t& size) override;
    bool Truncate(Handle h) override;
    bool Flush(Handle h) override;
    bool StartWriteBack(Handle h, std::int64_t offset, std::int64_t length) override;
    bool Control(Handle h, std::uint32_t code, const void* in, std::uint32_t inSize, void* out,
                 std::uint32_t outSize, std::uint32_t& returned) override;
    bool DeleteFile(const std::string& path) override;
    bool RenameFile(const std::string& from, const std::string& to) override;
    bool ReplaceFile(const std::string& from, const std::string& to) override;
    bool DropCache(Handle h) override;
    std::vector<std::string> LogicalDrives() override;
    std::string PhysicalDrivePath(std::uint32_t n) override;
    std::uint32_t LastError() override;
    void SetLastError(std::uint32_t code) override;
    std::string SystemMessage(std::uint32_t code) override;
    std::string ToSystemText(std::string_view text) override;
    std::string FromSystemText(std::string_view text) override;
    std::string SettingsFolder() override;
    std::string DecimalSeparator() override;
    std::string LocalTimestamp() override;
    bool IsTerminal(int stream) override;
    bool MakeFolder(const std::string& path) override;
    std::string TemporaryFolder() override;
    bool FreeBytes(const std::string& path, std::int64_t& free) override;
    std::string CanonicalPath(const std::string& path) override;
    bool SameFile(const std::string& a, const std::string& b) override;
    bool HasAdministratorRights() override;
    void LeaveVolumeUnmounted(Handle h) override;
    bool ReadDiskLayout(Handle h, std::uint32_t sectorSize, DiskLayout& layout) override;
    bool ReadDiskLayoutOf(const DiskBytesReader& read, std::int64_t size, std::uint32_t sectorSize,
                          DiskLayout& layout) override;
    bool MatchPartitionNodes(const std::string& disk, const std::vector<DiskPartition>& table,
                             PartitionNodes& nodes) override;
    bool DropPartitionNodes(const std::string& disk) override;
    bool StartProgram(const ProgramStart& start, StartedProgram& started) override;
    bool WaitProgram(ProcessHandle process, int timeoutMs, int& exitStatus) override;
    bool StopProgram(ProcessHandle process, bool force) override;
    Handle StandardStream(int stream) override;

private:
    struct OpenFile {
        int fd = -1;
        std::string path;
        std::uint32_t access = 0;
        // A block device's length when it was opened; -1 for anything else.
        std::int64_t diskBytesAtOpen = -1;
        dev_t device = 0;        // a block device's number; 0 for anything else
        bool heldAlone = false;  // holds the exclusive sharing lock
        std::vector<std::function<void()>> atClose;
    };

    // The open file of a handle, or null (last error 6) for an unknown handle.
    OpenFile* Find(Handle h);
    // Same, and null (last error 5) when the handle was not opened with `right`.
    OpenFile* FindWithAccess(Handle h, std::uint32_t right);
    // Takes descriptor `fd` into the handle table as handle of `path` with `access`.
    Handle Adopt(int fd, const std::string& path, std::uint32_t access);
    // Records a failure with errno `err`.
    void Fail(int err);
    void Fail(std::uint32_t code, int err);
    void Succeed() { lastError_ = kErrorSuccess; }
    // True when one of this backend's handles holds block device `device` without sharing.
    bool HoldsDiskAlone(dev_t device) const;
    // A block device that is now shorter than when it was opened: a disk the
    // kernel has given up on (unplugged) reports a length of 0. Its failed seeks
    // and short transfers are then failures of a device that is gone.
    bool DeviceShrank(const OpenFile& file) const;
    // Read and Write: checks the handle's access and the arguments, then moves `count`
    // bytes by `call(fd, done, piece)` (one read() or write()) in pieces of at most
    // kMaxSystemTransfer, again after EINTR and short counts. A zero count ends the
    // transfer with errno `zeroCountError` (0: no error). A transfer that ends short
    // on a device that has shrunk fails with ENODEV, whatever it moved.
    template <class SystemCall>
    std::int64_t Transfer(Handle h, std::uint32_t right, bool noBuffer, std::int64_t count, int zeroCountError,
                          SystemCall call);

    // Declared before the files: the handles' close work releases their locks.
    DiskNumbering disks_;
    VolumeLockRegistry volumeLocks_;
    std::vector<OpenFile> files_;  // handle h is files_[h - 1]
    std::map<ProcessHandle, pid_t> programs_;  // started and not yet waited for
    ProcessHandle nextProgram_ = 1;
    // Each thread reads the code of its own last call, as with the system's own
    // last error; the errno each code came from last, for its message text, is the
    // thread's too.
    static thread_local std::uint32_t lastError_;
    static thread_local std::map<std::uint32_t, int> errnoOfCode_;
};

}  // namespace platix
