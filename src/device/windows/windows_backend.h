// The device layer on Windows: the seam's operations are the Win32 calls they are
// named after. Handles are the system's own; paths are UTF-8 inside the program and
// UTF-16 at the system. The last error is kept per thread, translated where the
// program expects another code than the system gives.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "device/device_io.h"

namespace platix {

// Largest single ReadFile or WriteFile: bigger transfers go in pieces of this size.
inline constexpr std::int64_t kMaxSystemTransfer = 1 << 20;

class WindowsBackend final : public DeviceBackend {
public:
    Handle Open(const std::string& path, std::uint32_t access, std::uint32_t share, std::uint32_t disposition,
                std::uint32_t flags) override;
    void Close(Handle h) override;
    std::int64_t Read(Handle h, void* buffer, std::int64_t count) override;
    std::int64_t Write(Handle h, const void* buffer, std::int64_t count) override;
    std::int64_t Seek(Handle h, std::int64_t offset) override;
    bool FileSize(Handle h, std::int64_t& size) override;
    bool Truncate(Handle h) override;
    bool Flush(Handle h) override;
    Handle StandardStream(int stream) override;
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
    bool MakeFolder(const std::string& path) override;
    std::string TemporaryFolder() override;
    bool FreeBytes(const std::string& path, std::int64_t& free) override;
    std::string DecimalSeparator() override;
    std::string LocalTimestamp() override;
    bool IsTerminal(int stream) override;
    std::string CanonicalPath(const std::string& path) override;
    bool SameFile(const std::string& a, const std::string& b) override;
    bool HasAdministratorRights() override;
    bool ReadDiskLayout(Handle h, std::uint32_t sectorSize, DiskLayout& layout) override;
    bool ReadVolumeBitmap(Handle disk, std::int64_t partitionStart, std::int64_t partitionLength,
                          ByteRanges& used) override;

private:
    // A file's cached pages cannot be dropped through its handle: DropCache opens a
    // second handle on it that bypasses the cache, and the file's reads and seeks go
    // through that one, in whole sectors through an aligned buffer, until the
    // handle writes again or closes.
    struct ReadBack {
        void* twin = nullptr;            // the unbuffered handle
        std::int64_t position = 0;       // where the next read starts
        std::uint8_t* bounce = nullptr;  // aligned, kMaxSystemTransfer bytes
    };
    // The read-back of `h`, or null; the map's lock is held by the caller.
    ReadBack* FindReadBack(Handle h);
    void EndReadBack(Handle h);
    std::int64_t ReadThrough(ReadBack& back, void* buffer, std::int64_t count);

    std::mutex readBackLock_;
    std::map<Handle, ReadBack> readBacks_;

    // A volume this program locks holds still from its lock on, and is mounted
    // until its dismount: its cluster bitmap is read then and kept until its lock
    // handle closes, so the copy's used-block map can be made while it is locked.
    struct KeptBitmap {
        std::uint32_t Disk = 0;
        std::int64_t Start = 0;  // of the volume on its disk
        ByteRanges Used;
    };
    void KeepVolumeBitmap(Handle volume);
    void ForgetVolumeBitmap(Handle volume);
    std::mutex bitmapLock_;
    std::map<Handle, KeptBitmap> keptBitmaps_;
};

}  // namespace platix
