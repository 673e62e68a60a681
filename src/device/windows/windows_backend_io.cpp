// Transfers, positioning, sizes and control requests on open handles.
#include "device/windows/windows_system.h"

#include <algorithm>
#include <cstring>

#include "device/windows/windows_backend.h"
#include "device/windows/windows_calls.h"
#include "device/windows/windows_errors.h"

namespace platix {

namespace {

// Unbuffered transfers move whole sectors at sector-aligned offsets; this is a
// multiple of every sector size disks use (512 and 4,096 bytes).
constexpr std::int64_t kReadBackAlignment = 4096;

}  // namespace

std::int64_t WindowsBackend::ReadThrough(ReadBack& back, void* buffer, std::int64_t count) {
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    std::int64_t done = 0;
    while (done < count) {
        const std::int64_t aligned = back.position - back.position % kReadBackAlignment;
        const std::int64_t skip = back.position - aligned;
        const std::int64_t wanted = (skip + (count - done) + kReadBackAlignment - 1) / kReadBackAlignment * kReadBackAlignment;
        const auto piece = static_cast<DWORD>(std::min(wanted, kMaxSystemTransfer));
        LARGE_INTEGER offset;
        offset.QuadPart = aligned;
        DWORD moved = 0;
        if (!SetFilePointerEx(static_cast<HANDLE>(back.twin), offset, nullptr, FILE_BEGIN) ||
            !ReadFile(static_cast<HANDLE>(back.twin), back.bounce, piece, &moved, nullptr)) {
            const DWORD code = GetLastError();
            if (IsEndOfDisk(code)) break;
            Fail(ProgramErrorCode(code, FailedCall::Read));
            return done > 0 ? done : -1;
        }
        if (moved <= skip) break;  // the end of the file
        const std::int64_t taken = std::min<std::int64_t>(moved - skip, count - done);
        std::memcpy(bytes + done, back.bounce + skip, static_cast<std::size_t>(taken));
        done += taken;
        back.position += taken;
        if (moved < piece) break;  // the file ends inside this piece
    }
    Fail(kErrorSuccess);
    return done;
}

std::int64_t WindowsBackend::Read(Handle h, void* buffer, std::int64_t count) {
    if (count < 0 || (buffer == nullptr && count > 0)) {
        Fail(kErrorInvalidParameter);
        return -1;
    }
    if (ReadBack* back = FindReadBack(h)) return ReadThrough(*back, buffer, count);
    auto* bytes = static_cast<char*>(buffer);
    std::int64_t done = 0;
    while (done < count) {
        const auto piece = static_cast<DWORD>(std::min(count - done, kMaxSystemTransfer));
        DWORD moved = 0;
        if (!ReadFile(ToSystem(h), bytes + done, piece, &moved, nullptr)) {
            const DWORD code = GetLastError();
            // The end of a disk, or a pipe whose writer has gone: the bytes before it
            // are the result.
            if (IsEndOfDisk(code) || code == ERROR_BROKEN_PIPE) break;
            Fail(ProgramErrorCode(code, FailedCall::Read));
            // Bytes already moved are reported with the error left set.
            return done > 0 ? done : -1;
        }
        if (moved == 0) break;  // end of the file
        done += moved;
    }
    Fail(kErrorSuccess);
    return done;
}

std::int64_t WindowsBackend::Write(Handle h, const void* buffer, std::int64_t count) {
    if (count < 0 || (buffer == nullptr && count > 0)) {
        Fail(kErrorInvalidParameter);
        return -1;
    }
    if (ReadBack* back = FindReadBack(h)) {
        // Reads come from the cache again, which now holds what is written; the
        // handle's own position takes over where the reads left off.
        LARGE_INTEGER at;
        at.QuadPart = back->position;
        SetFilePointerEx(ToSystem(h), at, nullptr, FILE_BEGIN);
        EndReadBack(h);
    }
    const auto* bytes = static_cast<const char*>(buffer);
    std::int64_t done = 0;
    while (done < count) {
        const auto piece = static_cast<DWORD>(std::min(count - done, kMaxSystemTransfer));
        DWORD moved = 0;
        if (!WriteFile(ToSystem(h), bytes + done, piece, &moved, nullptr)) {
            FailWithSystemError(FailedCall::Write);
            return done > 0 ? done : -1;
        }
        if (moved == 0) {
            // The object takes no more.
            Fail(kErrorDiskFull);
            return done > 0 ? done : -1;
        }
        done += moved;
    }
    Fail(kErrorSuccess);
    return done;
}

std::int64_t WindowsBackend::Seek(Handle h, std::int64_t offset) {
    LARGE_INTEGER distance;
    distance.QuadPart = offset;
    LARGE_INTEGER position;
    position.QuadPart = 0;
    if (!SetFilePointerEx(ToSystem(h), distance, &position, FILE_BEGIN)) {
        FailWithSystemError();
        return -1;
    }
    if (ReadBack* back = FindReadBack(h)) back->position = position.QuadPart;
    Fail(kErrorSuccess);
    return position.QuadPart;
}

bool WindowsBackend::FileSize(Handle h, std::int64_t& size) {
    LARGE_INTEGER length;
    if (GetFileSizeEx(ToSystem(h), &length)) {
        size = length.QuadPart;
        Fail(kErrorSuccess);
        return true;
    }
    // A disk or a volume has no file size; its length comes from the driver.
    LARGE_INTEGER diskLength;
    diskLength.QuadPart = 0;
    DWORD returned = 0;
    if (DeviceIoControl(ToSystem(h), kIoctlDiskGetLengthInfo, nullptr, 0, &diskLength, sizeof diskLength, &returned,
                        nullptr)) {
        size = diskLength.QuadPart;
        Fail(kErrorSuccess);
        return true;
    }
    FailWithSystemError();
    return false;
}

bool WindowsBackend::Truncate(Handle h) {
    if (!SetEndOfFile(ToSystem(h))) {
        FailWithSystemError();
        return false;
    }
    Fail(kErrorSuccess);
    return true;
}

bool WindowsBackend::Flush(Handle h) {
    if (!FlushFileBuffers(ToSystem(h))) {
        FailWithSystemError();
        return false;
    }
    Fail(kErrorSuccess);
    return true;
}

bool WindowsBackend::Control(Handle h, std::uint32_t code, const void* in, std::uint32_t inSize, void* out,
                             std::uint32_t outSize, std::uint32_t& returned) {
    // The program's own zeroing request has no Windows counterpart for disks: the
    // caller writes the zeros.
    if (code == kControlZeroRange) {
        returned = 0;
        Fail(kErrorInvalidFunction);
        return false;
    }
    if (code == kFsctlDismountVolume) KeepVolumeBitmap(h);
    DWORD moved = 0;
    const BOOL ok = DeviceIoControl(ToSystem(h), code, const_cast<void*>(in), inSize, out, outSize, &moved, nullptr);
    returned = moved;
    if (!ok) {
        FailWithSystemError();
        return false;
    }
    Fail(kErrorSuccess);
    return true;
}

Handle WindowsBackend::StandardStream(int stream) {
    if (stream != 0 && stream != 1) {
        Fail(kErrorInvalidParameter);
        return kInvalidHandle;
    }
    const HANDLE own = GetStdHandle(stream == 0 ? STD_INPUT_HANDLE : STD_OUTPUT_HANDLE);
    if (own == nullptr || own == INVALID_HANDLE_VALUE) {
        Fail(kErrorInvalidHandle);
        return kInvalidHandle;
    }
    // A copy of its own, so closing it leaves the process's standard handle alone.
    HANDLE copy = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
        FailWithSystemError();
        return kInvalidHandle;
    }
    Fail(kErrorSuccess);
    return static_cast<Handle>(reinterpret_cast<std::intptr_t>(copy));
}

}  // namespace platix
