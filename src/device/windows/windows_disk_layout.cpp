// The partition table of a disk and the file system of each partition, and the
// cluster bitmaps of mounted NTFS volumes, from the system's own answers. What
// the answers say is read by the pure functions of win32_disk_answers.h; this
// file only makes the calls.
#include <cstring>
#include <vector>

#include "device/win32_disk_answers.h"
#include "device/win32_layouts.h"
#include "device/windows/windows_backend.h"
#include "device/windows/windows_calls.h"
#include "device/windows/windows_system.h"
#include "device/windows/windows_text.h"

#include <winioctl.h>

namespace platix {

namespace {

template <typename Out>
bool Ask(HANDLE h, DWORD code, const void* in, DWORD inSize, Out* out, DWORD outSize, DWORD& returned) {
    return DeviceIoControl(h, code, const_cast<void*>(in), inSize, out, outSize, &returned, nullptr) != 0;
}

bool DiskNumberOf(HANDLE disk, std::uint32_t& number) {
    std::uint8_t answer[win32::device_number::kSize] = {};
    DWORD returned = 0;
    if (!Ask(disk, IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, answer, sizeof answer, returned) ||
        returned < sizeof answer)
        return false;
    std::memcpy(&number, answer + win32::device_number::kDeviceNumber, 4);
    return true;
}

// Where a volume lies: its disk and its one extent (a volume over several disks is none of a partition's).
bool ExtentOf(HANDLE volume, std::uint32_t& disk, std::int64_t& start, std::int64_t& length) {
    std::uint8_t answer[win32::disk_extents::kSize] = {};
    DWORD returned = 0;
    if (!Ask(volume, IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, nullptr, 0, answer, sizeof answer, returned)) return false;
    std::uint32_t count = 0;
    std::memcpy(&count, answer + win32::disk_extents::kCount, 4);
    if (count != 1) return false;
    std::memcpy(&disk, answer + win32::disk_extents::kDiskNumber, 4);
    std::memcpy(&start, answer + win32::disk_extents::kStartingOffset, 8);
    std::memcpy(&length, answer + win32::disk_extents::kExtentLength, 8);
    return true;
}

// The volume name ("\\?\Volume{...}\") of the mounted volume on disk `disk` at `start`; empty when none.
std::wstring VolumeAt(std::uint32_t disk, std::int64_t start) {
    wchar_t name[MAX_PATH + 1];
    const HANDLE search = FindFirstVolumeW(name, MAX_PATH);
    if (search == INVALID_HANDLE_VALUE) return {};
    std::wstring found;
    do {
        std::wstring path = name;
        if (path.empty() || path.back() != L'\\') continue;
        path.pop_back();  // the volume itself, not its root folder
        const HANDLE volume = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                          0, nullptr);
        if (volume == INVALID_HANDLE_VALUE) continue;
        std::uint32_t onDisk = 0;
        std::int64_t at = 0, length = 0;
        const bool here = ExtentOf(volume, onDisk, at, length) && onDisk == disk && at == start;
        CloseHandle(volume);
        if (here) found = name;
    } while (found.empty() && FindNextVolumeW(search, name, MAX_PATH));
    FindVolumeClose(search);
    return found;
}

// The file-system name and label of a mounted volume ("\\?\Volume{...}\").
bool DescribeVolume(const std::wstring& root, DiskPartition& partition) {
    wchar_t label[MAX_PATH + 1] = {}, system[MAX_PATH + 1] = {};
    if (!GetVolumeInformationW(root.c_str(), label, MAX_PATH, nullptr, nullptr, nullptr, system, MAX_PATH))
        return false;
    partition.FileSystem = win32::FileSystemOfVolumeName(FromWide(system));
    partition.Label = FromWide(label);
    return true;
}

// The partition's first sector, read without moving the handle's position
// (aligned, in whole sectors, as a handle that bypasses the cache needs).
std::string FileSystemFromBootSector(HANDLE disk, std::uint32_t sectorSize, std::int64_t start) {
    const DWORD length = sectorSize >= 512 && sectorSize <= 4096 ? sectorSize : 4096;
    void* buffer = VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (buffer == nullptr) return {};
    std::string name;
    LARGE_INTEGER here{}, zero{}, at{};
    at.QuadPart = start;
    DWORD got = 0;
    if (SetFilePointerEx(disk, zero, &here, FILE_CURRENT) && SetFilePointerEx(disk, at, nullptr, FILE_BEGIN)) {
        if (ReadFile(disk, buffer, length, &got, nullptr) && got == length)
            name = win32::FileSystemOfBootSector(static_cast<const std::uint8_t*>(buffer), got);
        SetFilePointerEx(disk, here, nullptr, FILE_BEGIN);
    }
    VirtualFree(buffer, 0, MEM_RELEASE);
    return name;
}

// The clusters an NTFS volume uses, as disk byte ranges, with everything of the
// volume after its last whole cluster (the backup boot sector) counted as used.
// Other file systems number their clusters from their data area, not from the
// volume's start: they are left to the program's own readers.
bool ReadBitmap(HANDLE volume, std::uint32_t& disk, std::int64_t& start, ByteRanges& used) {
    std::int64_t length = 0;
    if (!ExtentOf(volume, disk, start, length)) return false;
    std::uint8_t data[win32::ntfs_volume_data::kSize] = {};
    DWORD returned = 0;
    if (!Ask(volume, FSCTL_GET_NTFS_VOLUME_DATA, nullptr, 0, data, sizeof data, returned) ||
        returned < sizeof data)
        return false;
    std::uint32_t clusterBytes = 0;
    std::memcpy(&clusterBytes, data + win32::ntfs_volume_data::kBytesPerCluster, 4);
    std::vector<std::uint8_t> answer(win32::volume_bitmap::kBuffer + (1 << 20));
    ByteRanges found;
    std::int64_t next = 0, clusters = 1;
    while (next < clusters) {
        std::int64_t from = next;
        const BOOL ok = DeviceIoControl(volume, FSCTL_GET_VOLUME_BITMAP, &from, win32::volume_bitmap::kInputSize,
                                        answer.data(), static_cast<DWORD>(answer.size()), &returned, nullptr);
        if (!ok && GetLastError() != ERROR_MORE_DATA) return false;
        if (!win32::AddVolumeBitmapAnswer(answer.data(), returned, clusterBytes, start, found, next, clusters) ||
            next <= from)
            return false;
    }
    const std::int64_t end = clusters * clusterBytes;
    if (end > length) return false;
    found.Add(start + end, length - end);
    used = std::move(found);
    return true;
}

}  // namespace

bool WindowsBackend::ReadDiskLayout(Handle h, std::uint32_t sectorSize, DiskLayout& layout) {
    layout = DiskLayout{};
    std::vector<std::uint8_t> answer(win32::drive_layout::kBufferSize);
    DWORD returned = 0;
    if (!Ask(ToSystem(h), IOCTL_DISK_GET_DRIVE_LAYOUT_EX, nullptr, 0, answer.data(),
             static_cast<DWORD>(answer.size()), returned)) {
        // A file (an image) is no disk: it has no table the system reads.
        const DWORD error = GetLastError();
        if (error == ERROR_INVALID_FUNCTION || error == ERROR_INVALID_PARAMETER || error == ERROR_NOT_SUPPORTED)
            Fail(kErrorInvalidFunction);
        else
            FailWithSystemError();
        return false;
    }
    if (!win32::ReadDriveLayoutAnswer(answer.data(), returned, layout)) {
        Fail(kErrorInvalidFunction);
        return false;
    }
    std::uint32_t disk = 0;
    const bool numbered = DiskNumberOf(ToSystem(h), disk);
    for (DiskPartition& p : layout.Partitions) {
        if (const std::wstring volume = numbered ? VolumeAt(disk, p.Start) : std::wstring();
            !volume.empty() && DescribeVolume(volume, p))
            continue;
        p.FileSystem = FileSystemFromBootSector(ToSystem(h), sectorSize, p.Start);
    }
    Fail(kErrorSuccess);
    return true;
}

bool WindowsBackend::ReadVolumeBitmap(Handle disk, std::int64_t partitionStart, std::int64_t, ByteRanges& used) {
    std::uint32_t number = 0;
    if (!DiskNumberOf(ToSystem(disk), number)) {
        Fail(kErrorInvalidFunction);
        return false;
    }
    {
        const std::lock_guard<std::mutex> lock(bitmapLock_);
        for (const auto& [handle, kept] : keptBitmaps_)
            if (kept.Disk == number && kept.Start == partitionStart) {
                used = kept.Used;
                Fail(kErrorSuccess);
                return true;
            }
    }
    // A volume this program has not locked may change under the copy: no map.
    Fail(kErrorInvalidFunction);
    return false;
}

void WindowsBackend::KeepVolumeBitmap(Handle volume) {
    KeptBitmap kept;
    if (!ReadBitmap(ToSystem(volume), kept.Disk, kept.Start, kept.Used)) return;
    const std::lock_guard<std::mutex> lock(bitmapLock_);
    keptBitmaps_[volume] = std::move(kept);
}

void WindowsBackend::ForgetVolumeBitmap(Handle volume) {
    const std::lock_guard<std::mutex> lock(bitmapLock_);
    keptBitmaps_.erase(volume);
}

}  // namespace platix
