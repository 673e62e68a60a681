// The one seam between the program and the operating system.
//
// Every system call the core makes goes through the operations below. They keep
// the Windows handle semantics on every platform so the logic above stays the same:
// a handle of -1 is a failed open, transfers return a byte count or -1, SeekTo
// returns the new position or -1, and right after a failing call LastError()
// holds a Win32 error code (2 file not found, 5 access denied, 32 sharing
// violation, 55 device gone, 112 disk full, 1117 I/O device error, ...).
//
// The operations dispatch to the installed DeviceBackend. The default is the
// platform backend; tests install an in-memory one with InstallDeviceBackend.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/byte_ranges.h"

namespace platix {

using Handle = std::int64_t;
inline constexpr Handle kInvalidHandle = -1;
// A loaded shared library of the system; 0 = none.
using LibraryHandle = std::uintptr_t;
inline constexpr LibraryHandle kNoLibrary = 0;

// Access rights.
inline constexpr std::uint32_t kGenericRead = 0x80000000u;
inline constexpr std::uint32_t kGenericWrite = 0x40000000u;
// Sharing allowed to other openers; 0 means exclusive.
inline constexpr std::uint32_t kShareNone = 0;
inline constexpr std::uint32_t kShareRead = 0x1u;
inline constexpr std::uint32_t kShareWrite = 0x2u;
// Dispositions.
inline constexpr std::uint32_t kCreateAlways = 2;
inline constexpr std::uint32_t kOpenExisting = 3;
// Flags and attributes.
inline constexpr std::uint32_t kNoFlags = 0;
inline constexpr std::uint32_t kFileAttributeNormal = 0x80u;
// Transfers bypass the system's cache and reach the device itself, so a read sees
// exactly the sectors it names and a read-back sees what the device holds.
// Positions, counts and buffer addresses must be multiples of the device's sector
// size (a page-aligned buffer always is); otherwise the transfer fails with 87.
inline constexpr std::uint32_t kFileFlagNoBuffering = 0x20000000u;

// Control codes, by their Windows values.
inline constexpr std::uint32_t kIoctlDiskGetDriveGeometry = 0x00070000u;
inline constexpr std::uint32_t kIoctlDiskGetLengthInfo = 0x0007405Cu;
inline constexpr std::uint32_t kIoctlStorageQueryProperty = 0x002D1400u;
inline constexpr std::uint32_t kSmartGetVersion = 0x00074080u;
inline constexpr std::uint32_t kIoctlScsiGetInquiryData = 0x0004100Cu;
inline constexpr std::uint32_t kIoctlStorageGetDeviceNumber = 0x002D1080u;
inline constexpr std::uint32_t kFsctlLockVolume = 0x00090018u;
inline constexpr std::uint32_t kFsctlDismountVolume = 0x00090020u;
inline constexpr std::uint32_t kFsctlAllowExtendedDasdIo = 0x00090083u;
inline constexpr std::uint32_t kIoctlDiskUpdateProperties = 0x00070140u;
// The program's own request, in the disk type's vendor range: the device makes a
// byte range read as zeros without a data transfer. Input: offset and length,
// unsigned 64-bit each. A device or system without such a request fails it (1);
// the caller then writes the zeros itself.
inline constexpr std::uint32_t kControlZeroRange = 0x0007A800u;
inline constexpr std::uint32_t kZeroRangeInputSize = 16;

// Win32 error codes the program acts on or produces.
inline constexpr std::uint32_t kErrorSuccess = 0;
inline constexpr std::uint32_t kErrorInvalidFunction = 1;
inline constexpr std::uint32_t kErrorFileNotFound = 2;
inline constexpr std::uint32_t kErrorAccessDenied = 5;
inline constexpr std::uint32_t kErrorInvalidHandle = 6;
inline constexpr std::uint32_t kErrorWriteProtect = 19;
inline constexpr std::uint32_t kErrorGenFailure = 31;
inline constexpr std::uint32_t kErrorSharingViolation = 32;
inline constexpr std::uint32_t kErrorNotSupported = 50;
inline constexpr std::uint32_t kErrorDevNotExist = 55;
inline constexpr std::uint32_t kErrorFileExists = 80;
inline constexpr std::uint32_t kErrorInvalidParameter = 87;
inline constexpr std::uint32_t kErrorDiskFull = 112;
inline constexpr std::uint32_t kErrorAlreadyExists = 183;
inline constexpr std::uint32_t kErrorFilenameExcedRange = 206;
inline constexpr std::uint32_t kErrorIoDevice = 1117;

// One partition of a disk's partition table.
struct DiskPartition {
    int Number = 0;  // as the table numbers it, from 1
    std::int64_t Start = 0, Length = 0;  // bytes
    std::string FileSystem;  // the system's name of what the partition holds ("ext4", "ntfs", "vfat", "swap"); "" unknown
    std::string Label;
    // A file system on it is mounted writable now: what it uses may change at any time.
    bool MountedReadWrite = false;
};
// What a disk's partition table says. Containers (an MBR's extended partition) are
// not listed; the logical partitions inside them are.
struct DiskLayout {
    std::string Table;  // "gpt" or "dos"
    std::vector<DiskPartition> Partitions;  // by start
};
// A partition as the system knows it: its device node and where it lies (bytes).
struct PartitionNode {
    int Number = 0;
    std::string Path;
    std::int64_t Start = 0, Length = 0;
};
// What MatchPartitionNodes found and did.
struct PartitionNodes {
    // The node of each partition of the table the system has now, by number.
    std::vector<PartitionNode> Nodes;
    // Partitions the system had that the table does not hold at their places,
    // deleted, where they were.
    std::vector<PartitionNode> Dropped;
    // Why a partition of the table has no node: the system's error code; 0 when each has one.
    std::uint32_t Error = 0;
    // The node of partition `number`; "" when the system has none for it.
    std::string PathOf(int number) const {
        for (const PartitionNode& node : Nodes)
            if (node.Number == number) return node.Path;
        return {};
    }
};
// Puts the `count` bytes at `offset` of a disk into `data`; false when they
// cannot be read (then `data` holds zeros).
using DiskBytesReader = std::function<bool(std::int64_t offset, void* data, std::int64_t count)>;

// Another program of the system (a file system's own check or resize tool, a
// network sender, a server), always started from an argument list, never through
// a shell, so no argument is ever read as a command.
using ProcessHandle = std::int64_t;
inline constexpr ProcessHandle kNoProcess = -1;
// Where one standard stream of a started program goes.
enum class ProgramStream {
    Inherit,   // this program's own stream
    Null,      // the null device
    Pipe,      // a pipe whose other end this program gets as a handle
    ToOutput,  // (standard error only) wherever standard output goes
};
struct ProgramStart {
    std::vector<std::string> Arguments;  // [0] names the program, found on the search path
    ProgramStream Input = ProgramStream::Null;
    ProgramStream Output = ProgramStream::Pipe;
    ProgramStream Error = ProgramStream::ToOutput;
    // In a session of its own, so a terminal's Ctrl+C reaches this program alone;
    // for a server that this program stops itself.
    bool OwnSession = false;
};
struct StartedProgram {
    ProcessHandle Process = kNoProcess;
    // This program's ends of the pipes asked for (writable for Input, readable
    // for the others); kInvalidHandle where no pipe was asked for. Close them.
    Handle Input = kInvalidHandle, Output = kInvalidHandle, Error = kInvalidHandle;
};
// How a waited-for program ended: its exit status, or 128 + the signal that ended it.
inline constexpr std::uint32_t kErrorWaitTimeout = 258;

// The platform operations. One implementation per operating system, plus the
// in-memory one of the tests.
class DeviceBackend {
public:
    virtual ~DeviceBackend() = default;

    virtual Handle Open(const std::string& path, std::uint32_t access, std::uint32_t share,
                        std::uint32_t disposition, std::uint32_t flags) = 0;
    virtual void Close(Handle h) = 0;
    virtual std::int64_t Read(Handle h, void* buffer, std::int64_t count) = 0;
    virtual std::int64_t Write(Handle h, const void* buffer, std::int64_t count) = 0;
    virtual std::int64_t Seek(Handle h, std::int64_t offset) = 0;
    virtual bool FileSize(Handle h, std::int64_t& size) = 0;
    // Cuts the file at the handle's current position.
    virtual bool Truncate(Handle h) = 0;
    virtual bool Flush(Handle h) = 0;
    // Starts writing the given byte range of the handle's written data back to the
    // device without waiting for it, so a later Flush has little left to do. A hint:
    // backends without such a call do nothing.
    virtual bool StartWriteBack(Handle, std::int64_t /*offset*/, std::int64_t /*length*/) { return true; }
    virtual bool Control(Handle h, std::uint32_t code, const void* in, std::uint32_t inSize,
                         void* out, std::uint32_t outSize, std::uint32_t& returned) = 0;
    virtual bool DeleteFile(const std::string& path) = 0;
    // Gives a file another name in the same folder or file system. Never replaces:
    // fails with 183 when the new name exists already.
    virtual bool RenameFile(const std::string& from, const std::string& to) = 0;
    // The same, replacing a file that holds the new name (in one step: the name
    // always names either the old or the new file).
    virtual bool ReplaceFile(const std::string& from, const std::string& to) = 0;
    // Drops what the system keeps cached of the handle's data, so that the next
    // reads come from the device itself. Call after a flush.
    virtual bool DropCache(Handle h) = 0;
    // Roots of the mounted volumes, in the system's order.
    virtual std::vector<std::string> LogicalDrives() = 0;
    virtual std::string PhysicalDrivePath(std::uint32_t n) = 0;
    virtual std::uint32_t LastError() = 0;
    virtual void SetLastError(std::uint32_t code) = 0;
    virtual std::string SystemMessage(std::uint32_t code) = 0;
    virtual std::string ToSystemText(std::string_view text) = 0;
    virtual std::string FromSystemText(std::string_view text) = 0;
    // The per-user folder of the settings files, without a trailing separator;
    // empty when the system cannot name one.
    virtual std::string SettingsFolder() = 0;
    // Creates a folder with the parents it lacks, for the user alone; true when it
    // exists afterwards. A first run may find the settings folder missing.
    virtual bool MakeFolder(const std::string& path) { return !path.empty(); }
    // The folder for the user's temporary files, without a trailing separator.
    virtual std::string TemporaryFolder() { return "."; }
    // The bytes free for this user on the file system that holds `path`; false
    // when the system cannot tell.
    virtual bool FreeBytes(const std::string& /*path*/, std::int64_t& /*free*/) {
        SetLastError(kErrorInvalidFunction);
        return false;
    }
    // The user's regional settings: the decimal separator, and the current local
    // date and time as short date, one blank, long time.
    virtual std::string DecimalSeparator() = 0;
    virtual std::string LocalTimestamp() = 0;
    // Whether standard input (0), output (1) or error (2) is a terminal.
    virtual bool IsTerminal(int stream) { return stream < 0; }
    // The absolute path with links and "." / ".." resolved, so two names of one file
    // compare equal; the path unchanged when it does not exist.
    virtual std::string CanonicalPath(const std::string& path) { return path; }
    // Whether two paths name one file, also where the names differ after
    // CanonicalPath (a bind mount, a hard link, a case-insensitive file system).
    virtual bool SameFile(const std::string& a, const std::string& b) { return CanonicalPath(a) == CanonicalPath(b); }
    // Whether the program runs with the rights raw disks need (root on Linux).
    virtual bool HasAdministratorRights() { return false; }
    // The device under the volume of lock handle `h` was overwritten: the file
    // systems its lock took away are not mounted again when the handle closes.
    // Windows finds what a dismounted volume holds afresh by itself.
    virtual void LeaveVolumeUnmounted(Handle) {}
    // Reads the partition table of the disk (or disk image file) behind `h` and the
    // kind of each partition's file system; `sectorSize` is the disk's logical
    // sector size. Leaves the handle's position alone. False when the disk holds no
    // partition table this backend reads (last error 1 where it reads none at all).
    virtual bool ReadDiskLayout(Handle, std::uint32_t /*sectorSize*/, DiskLayout& /*layout*/) {
        SetLastError(kErrorInvalidFunction);
        return false;
    }
    // The same for a disk of `size` bytes that only `read` gives (an image's disk,
    // decoded by the caller): the backend asks for the few areas a table and its
    // file systems are found in. A range `read` fails on counts as zeros; the
    // caller knows which ranges those were. Last error 50 where the backend has no
    // reader of partition tables for such a disk.
    virtual bool ReadDiskLayoutOf(const DiskBytesReader&, std::int64_t /*size*/, std::uint32_t /*sectorSize*/,
                                  DiskLayout& /*layout*/) {
        SetLastError(kErrorNotSupported);
        return false;
    }
    // The bytes of the disk behind `disk` that the mounted file system of the
    // partition at [partitionStart, + partitionLength) uses, as the system keeps
    // them (Windows: an NTFS volume's cluster bitmap, read when this program locked
    // the volume, before its dismount; a volume not locked by this program may
    // change, so it has none); every byte of the partition outside its clusters
    // counts as used. False, last error 1, where there is no such map: the caller
    // reads the file system itself or copies it whole.
    virtual bool ReadVolumeBitmap(Handle /*disk*/, std::int64_t /*partitionStart*/, std::int64_t /*partitionLength*/,
                                  ByteRanges& /*used*/) {
        SetLastError(kErrorInvalidFunction);
        return false;
    }
    // Makes the system's partitions of the disk at `disk` the ones of `table` (the
    // partition table the program has just written to it or attached it with), so a
    // node never shows another disk's partition: partitions the table does not hold
    // at their places are deleted first (a loop device keeps those of an earlier
    // disk), then each partition of the table is resized or added. A disk the
    // system scans itself is asked to read its table again first. True when every
    // partition of the table has its node; `nodes` tells what was done either way.
    virtual bool MatchPartitionNodes(const std::string& /*disk*/, const std::vector<DiskPartition>& /*table*/,
                                     PartitionNodes& nodes) {
        nodes = PartitionNodes{};
        SetLastError(kErrorInvalidFunction);
        return false;
    }
    // Deletes every partition the system knows of the disk at `disk`: a loop disk
    // keeps them after it is detached. False, last error 32, while one is in use.
    virtual bool DropPartitionNodes(const std::string& /*disk*/) { return true; }

    // Starts a program (last error 2 when it is not found). Pipes are closed on
    // exec in this program's later children.
    virtual bool StartProgram(const ProgramStart&, StartedProgram&) {
        SetLastError(kErrorInvalidFunction);
        return false;
    }
    // Waits up to `timeoutMs` (< 0: for ever) for the program to end and then
    // forgets it. False with last error 258 when it still runs.
    virtual bool WaitProgram(ProcessHandle, int /*timeoutMs*/, int& /*exitStatus*/) {
        SetLastError(kErrorInvalidHandle);
        return false;
    }
    // Asks the program to end (SIGTERM), or ends it at once when `force`.
    virtual bool StopProgram(ProcessHandle, bool /*force*/) {
        SetLastError(kErrorInvalidHandle);
        return false;
    }
    // A handle on this program's standard input (0) or output (1), for data
    // through pipes. Reads and writes only: it cannot seek or tell its size.
    // Closing it closes only the handle's own copy of the stream.
    virtual Handle StandardStream(int /*stream*/) {
        SetLastError(kErrorInvalidFunction);
        return kInvalidHandle;
    }

    // Start-up checks of the desktop program. The defaults are the platform's own
    // (defined with the platform backend), so test backends need not repeat them.
    // True when the system offers the interfaces the disk scan reads.
    virtual bool SystemInterfacesPresent();
    // Loads a shared library by name with the system's normal search; kNoLibrary on failure.
    virtual LibraryHandle OpenSystemLibrary(const std::string& name);
    // The address of an exported name, or null when the library lacks it.
    virtual const void* SystemLibrarySymbol(LibraryHandle library, const std::string& name);
    virtual void CloseSystemLibrary(LibraryHandle library);
};

// The backend every operation uses now. Never null: the platform backend unless
// another one is installed.
DeviceBackend& CurrentDeviceBackend();
// Installs a backend (nullptr restores the platform backend). The caller keeps
// ownership and must keep it alive while installed.
void InstallDeviceBackend(DeviceBackend* backend);
// The backend installed now, or nullptr while the platform backend is in use.
DeviceBackend* InstalledDeviceBackend();
// The platform backend of this build.
DeviceBackend& PlatformDeviceBackend();

// Installs a backend for the lifetime of the guard.
class ScopedDeviceBackend {
public:
    explicit ScopedDeviceBackend(DeviceBackend& backend) : previous_(InstalledDeviceBackend()) {
        InstallDeviceBackend(&backend);
    }
    ~ScopedDeviceBackend() { InstallDeviceBackend(previous_); }
    ScopedDeviceBackend(const ScopedDeviceBackend&) = delete;
    ScopedDeviceBackend& operator=(const ScopedDeviceBackend&) = delete;

private:
    DeviceBackend* previous_;
};

inline Handle OpenDevice(const std::string& path, std::uint32_t access, std::uint32_t share,
                         std::uint32_t disposition, std::uint32_t flags) {
    return CurrentDeviceBackend().Open(path, access, share, disposition, flags);
}
inline void CloseDevice(Handle h) { CurrentDeviceBackend().Close(h); }
inline std::int64_t ReadDevice(Handle h, void* buffer, std::int64_t count) {
    return CurrentDeviceBackend().Read(h, buffer, count);
}
inline std::int64_t WriteDevice(Handle h, const void* buffer, std::int64_t count) {
    return CurrentDeviceBackend().Write(h, buffer, count);
}
// Absolute positioning. Returns the new position or -1; callers compare the result
// with what they asked for.
inline std::int64_t SeekTo(Handle h, std::int64_t offset) { return CurrentDeviceBackend().Seek(h, offset); }
inline bool GetDeviceFileSize(Handle h, std::int64_t& size) { return CurrentDeviceBackend().FileSize(h, size); }
inline bool TruncateDevice(Handle h) { return CurrentDeviceBackend().Truncate(h); }
inline bool FlushDevice(Handle h) { return CurrentDeviceBackend().Flush(h); }
inline bool StartWriteBack(Handle h, std::int64_t offset, std::int64_t length) {
    return CurrentDeviceBackend().StartWriteBack(h, offset, length);
}
inline bool ControlDevice(Handle h, std::uint32_t code, const void* in, std::uint32_t inSize, void* out,
                          std::uint32_t outSize, std::uint32_t& returned) {
    return CurrentDeviceBackend().Control(h, code, in, inSize, out, outSize, returned);
}
// Asks the device to zero [offset, offset + length) itself (kControlZeroRange).
inline bool ZeroDeviceRange(Handle h, std::int64_t offset, std::int64_t length) {
    std::uint8_t in[kZeroRangeInputSize];
    for (int i = 0; i < 8; ++i) {
        in[i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(offset) >> (8 * i));
        in[8 + i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(length) >> (8 * i));
    }
    std::uint32_t returned = 0;
    return ControlDevice(h, kControlZeroRange, in, kZeroRangeInputSize, nullptr, 0, returned);
}
inline bool DeleteDeviceFile(const std::string& path) { return CurrentDeviceBackend().DeleteFile(path); }
inline bool RenameDeviceFile(const std::string& from, const std::string& to) {
    return CurrentDeviceBackend().RenameFile(from, to);
}
inline bool ReplaceDeviceFile(const std::string& from, const std::string& to) {
    return CurrentDeviceBackend().ReplaceFile(from, to);
}
inline bool DropDeviceCache(Handle h) { return CurrentDeviceBackend().DropCache(h); }
inline std::vector<std::string> LogicalDriveRoots() { return CurrentDeviceBackend().LogicalDrives(); }
// Path of physical disk N ("\\.\PhysicalDriveN" on Windows, the /dev node on Linux).
inline std::string PhysicalDrivePath(std::uint32_t n) { return CurrentDeviceBackend().PhysicalDrivePath(n); }
inline std::uint32_t LastError() { return CurrentDeviceBackend().LastError(); }
inline void SetLastError(std::uint32_t code) { CurrentDeviceBackend().SetLastError(code); }
// The system's own message text for an error code, in the user's language.
inline std::string SystemMessage(std::uint32_t code) { return CurrentDeviceBackend().SystemMessage(code); }
// Program text (UTF-8) to and from the system's 8-bit text.
inline std::string ToSystemText(std::string_view text) { return CurrentDeviceBackend().ToSystemText(text); }
inline std::string FromSystemText(std::string_view text) { return CurrentDeviceBackend().FromSystemText(text); }
inline std::string SettingsFolder() { return CurrentDeviceBackend().SettingsFolder(); }
inline std::string DecimalSeparator() { return CurrentDeviceBackend().DecimalSeparator(); }
inline std::string LocalTimestamp() { return CurrentDeviceBackend().LocalTimestamp(); }
inline bool IsTerminal(int stream) { return CurrentDeviceBackend().IsTerminal(stream); }
inline bool MakeFolder(const std::string& path) { return CurrentDeviceBackend().MakeFolder(path); }
inline std::string TemporaryFolder() { return CurrentDeviceBackend().TemporaryFolder(); }
inline bool FreeBytes(const std::string& path, std::int64_t& free) { return CurrentDeviceBackend().FreeBytes(path, free); }
inline std::string CanonicalPath(const std::string& path) { return CurrentDeviceBackend().CanonicalPath(path); }
inline bool SameFile(const std::string& a, const std::string& b) { return CurrentDeviceBackend().SameFile(a, b); }
inline bool HasAdministratorRights() { return CurrentDeviceBackend().HasAdministratorRights(); }
inline void LeaveVolumeUnmounted(Handle h) { CurrentDeviceBackend().LeaveVolumeUnmounted(h); }
inline bool ReadDiskLayout(Handle h, std::uint32_t sectorSize, DiskLayout& layout) {
    return CurrentDeviceBackend().ReadDiskLayout(h, sectorSize, layout);
}
inline bool ReadVolumeBitmap(Handle disk, std::int64_t partitionStart, std::int64_t partitionLength, ByteRanges& used) {
    return CurrentDeviceBackend().ReadVolumeBitmap(disk, partitionStart, partitionLength, used);
}
inline bool ReadDiskLayoutOf(const DiskBytesReader& read, std::int64_t size, std::uint32_t sectorSize,
                             DiskLayout& layout) {
    return CurrentDeviceBackend().ReadDiskLayoutOf(read, size, sectorSize, layout);
}
inline bool MatchPartitionNodes(const std::string& disk, const std::vector<DiskPartition>& table,
                                PartitionNodes& nodes) {
    return CurrentDeviceBackend().MatchPartitionNodes(disk, table, nodes);
}
inline bool DropPartitionNodes(const std::string& disk) { return CurrentDeviceBackend().DropPartitionNodes(disk); }
inline bool StartProgram(const ProgramStart& start, StartedProgram& started) {
    return CurrentDeviceBackend().StartProgram(start, started);
}
inline bool WaitProgram(ProcessHandle process, int timeoutMs, int& exitStatus) {
    return CurrentDeviceBackend().WaitProgram(process, timeoutMs, exitStatus);
}
inline bool StopProgram(ProcessHandle process, bool force) { return CurrentDeviceBackend().StopProgram(process, force); }
inline Handle StandardStream(int stream) { return CurrentDeviceBackend().StandardStream(stream); }
// Runs a program to its end with standard input from the null device, and
// collects what it writes to standard output and error together. False when it
// could not be started; otherwise `exitStatus` says how it ended.
bool RunProgram(const std::vector<std::string>& arguments, std::string& output, int& exitStatus);
inline bool SystemInterfacesPresent() { return CurrentDeviceBackend().SystemInterfacesPresent(); }
inline LibraryHandle OpenSystemLibrary(const std::string& name) {
    return CurrentDeviceBackend().OpenSystemLibrary(name);
}
inline const void* SystemLibrarySymbol(LibraryHandle library, const std::string& name) {
    return CurrentDeviceBackend().SystemLibrarySymbol(library, name);
}
inline void CloseSystemLibrary(LibraryHandle library) { CurrentDeviceBackend().CloseSystemLibrary(library); }

}  // namespace platix
