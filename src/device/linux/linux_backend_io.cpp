// Transfers, positioning, sizes and control requests on open handles.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "device/linux/linux_backend.h"
#include "device/linux/linux_block.h"
#include "device/linux/linux_control.h"
#include "device/linux/linux_volumes.h"

namespace platix {

LinuxBackend::OpenFile* LinuxBackend::FindWithAccess(Handle h, std::uint32_t right) {
    OpenFile* file = Find(h);
    if (file != nullptr && (file->access & right) == 0) {
        Fail(kErrorAccessDenied, EACCES);
        return nullptr;
    }
    return file;
}

bool LinuxBackend::DeviceShrank(const OpenFile& file) const {
    if (file.diskBytesAtOpen < 0) return false;
    std::uint64_t now = 0;
    // A length that cannot be read says nothing: the failure stands as it is.
    return BlockDeviceLength(file.fd, now) == 0 && static_cast<std::int64_t>(now) < file.diskBytesAtOpen;
}

template <class SystemCall>
std::int64_t LinuxBackend::Transfer(Handle h, std::uint32_t right, bool noBuffer, std::int64_t count,
                                    int zeroCountError, SystemCall call) {
    OpenFile* file = FindWithAccess(h, right);
    if (file == nullptr) return -1;
    if (count < 0 || (noBuffer && count > 0)) {
        Fail(EINVAL);
        return -1;
    }
    std::int64_t done = 0;
    int err = 0;
    while (done < count) {
        const auto piece = static_cast<std::size_t>(std::min(count - done, kMaxSystemTransfer));
        const ssize_t n = call(file->fd, done, piece);
        if (n > 0) {
            done += n;
        } else if (n == 0) {
            err = zeroCountError;
            break;
        } else if (errno != EINTR) {
            err = errno;
            break;
        }
    }
    // Part of a block from a disk that is gone is no use to anyone.
    if (done < count && DeviceShrank(*file)) {
        Fail(ENODEV);
        return -1;
    }
    if (err != 0) {
        // Bytes already moved are reported with the error left set.
        Fail(err);
        return done > 0 ? done : -1;
    }
    Succeed();
    return done;
}

std::int64_t LinuxBackend::Read(Handle h, void* buffer, std::int64_t count) {
    auto* bytes = static_cast<char*>(buffer);
    // A zero count is the end of the file or device: the bytes that exist are the result.
    return Transfer(h, kGenericRead, buffer == nullptr, count, 0,
                    [bytes](int fd, std::int64_t done, std::size_t piece) { return ::read(fd, bytes + done, piece); });
}

std::int64_t LinuxBackend::Write(Handle h, const void* buffer, std::int64_t count) {
    const auto* bytes = static_cast<const char*>(buffer);
    // A zero count means the object takes no more.
    return Transfer(h, kGenericWrite, buffer == nullptr, count, ENOSPC,
                    [bytes](int fd, std::int64_t done, std::size_t piece) { return ::write(fd, bytes + done, piece); });
}

std::int64_t LinuxBackend::Seek(Handle h, std::int64_t offset) {
    OpenFile* file = Find(h);
    if (file == nullptr) return -1;
    const off_t position = ::lseek(file->fd, static_cast<off_t>(offset), SEEK_SET);
    if (position < 0) {
        // A shrunk disk refuses offsets past its new end with EINVAL; say why.
        const int err = errno;
        Fail(DeviceShrank(*file) ? ENODEV : err);
        return -1;
    }
    Succeed();
    return static_cast<std::int64_t>(position);
}

bool LinuxBackend::FileSize(Handle h, std::int64_t& size) {
    OpenFile* file = Find(h);
    if (file == nullptr) return false;
    struct stat st {};
    if (::fstat(file->fd, &st) != 0) {
        Fail(errno);
        return false;
    }
    if (S_ISREG(st.st_mode)) {
        size = static_cast<std::int64_t>(st.st_size);
    } else {
        std::uint64_t length = 0;
        if (const int err = BlockDeviceLength(file->fd, length)) {
            Fail(err);
            return false;
        }
        size = static_cast<std::int64_t>(length);
    }
    Succeed();
    return true;
}

bool LinuxBackend::Truncate(Handle h) {
    OpenFile* file = FindWithAccess(h, kGenericWrite);
    if (file == nullptr) return false;
    const off_t position = ::lseek(file->fd, 0, SEEK_CUR);
    if (position < 0 || ::ftruncate(file->fd, position) != 0) {
        Fail(errno);
        return false;
    }
    Succeed();
    return true;
}

bool LinuxBackend::Flush(Handle h) {
    OpenFile* file = Find(h);
    if (file == nullptr) return false;
    int rc;
    do {
        rc = ::fsync(file->fd);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        Fail(errno);
        return false;
    }
    Succeed();
    return true;
}

bool LinuxBackend::DropCache(Handle h) {
    OpenFile* file = Find(h);
    if (file == nullptr) return false;
    // A block device's buffers go with BLKFLSBUF (which also writes back what is
    // dirty); a file's clean pages with the advice that they are not needed.
    const int err = file->device != 0 ? DropBlockDeviceBuffers(file->fd)
                                      : ::posix_fadvise(file->fd, 0, 0, POSIX_FADV_DONTNEED);
    if (err != 0) {
        Fail(err);
        return false;
    }
    Succeed();
    return true;
}

bool LinuxBackend::StartWriteBack(Handle h, std::int64_t offset, std::int64_t length) {
    OpenFile* file = Find(h);
    if (file == nullptr) return false;
    // Only starts the write-back; the last error stays what the write before left.
    return ::sync_file_range(file->fd, offset, length, SYNC_FILE_RANGE_WRITE) == 0;
}

bool LinuxBackend::Control(Handle h, std::uint32_t code, const void* in, std::uint32_t inSize, void* out,
                           std::uint32_t outSize, std::uint32_t& returned) {
    returned = 0;
    OpenFile* file = Find(h);
    if (file == nullptr) return false;
    ControlCall call{file->fd, file->path, file->access, in, inSize, out, outSize, 0, file->atClose, volumeLocks_, disks_};
    if (const int err = DispatchControl(code, call)) {
        Fail(err);
        return false;
    }
    returned = call.returned;
    Succeed();
    return true;
}

void LinuxBackend::LeaveVolumeUnmounted(Handle h) {
    if (const OpenFile* file = Find(h)) volumeLocks_.Forget(file->fd);
}

}  // namespace platix
