// Handle table, open and close, deletion and the last-error state.
#include "device/linux/linux_backend.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

#include "device/linux/linux_block.h"
#include "device/linux/linux_errors.h"
#include "device/linux/linux_volumes.h"

namespace platix {

namespace {

// How long an open of a disk alone waits for another holder to let go, and how
// often it looks again.
constexpr std::chrono::milliseconds kBusyDiskWait{1500};
constexpr std::chrono::milliseconds kBusyDiskStep{50};

int OpenRetrying(const char* path, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::open(path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Opens `path`, creating it when it does not exist. O_EXCL is used only to
// create, so an existing object (a disk above all) is never opened exclusively.
// Something that exists there and is no regular file (a device node, a folder, a
// pipe) is refused: creating a file there would write to a disk behind the back of
// every check a disk target gets.
int OpenOrCreate(const char* path, int flags, bool& existed) {
    if (struct stat st {}; ::stat(path, &st) == 0 && !S_ISREG(st.st_mode)) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : EACCES;
        return -1;
    }
    for (int attempt = 0; attempt < 8; ++attempt) {
        int fd = OpenRetrying(path, flags);
        if (fd >= 0 || errno != ENOENT) {
            existed = true;
            return fd;
        }
        fd = OpenRetrying(path, flags | O_CREAT | O_EXCL, 0666);
        if (fd >= 0 || errno != EEXIST) {
            existed = false;
            return fd;
        }
        // Created by someone else in between: open it as an existing file.
    }
    errno = EEXIST;
    return -1;
}

// Sharing as advisory locks: exclusive for no sharing, shared otherwise. Only a
// conflicting lock is an error; a file system without locks opens unlocked.
int LockForSharing(int fd, std::uint32_t share) {
    const int operation = (share == kShareNone ? LOCK_EX : LOCK_SH) | LOCK_NB;
    int rc;
    do {
        rc = ::flock(fd, operation);
    } while (rc != 0 && errno == EINTR);
    return rc != 0 && errno == EWOULDBLOCK ? EWOULDBLOCK : 0;
}

}  // namespace

thread_local std::uint32_t LinuxBackend::lastError_ = kErrorSuccess;
thread_local std::map<std::uint32_t, int> LinuxBackend::errnoOfCode_;

LinuxBackend::~LinuxBackend() {
    for (std::size_t i = 0; i < files_.size(); ++i) {
        if (files_[i].fd >= 0) Close(static_cast<Handle>(i + 1));
    }
}

LinuxBackend::OpenFile* LinuxBackend::Find(Handle h) {
    if (h < 1 || h > static_cast<Handle>(files_.size()) || files_[h - 1].fd < 0) {
        Fail(EBADF);
        return nullptr;
    }
    return &files_[h - 1];
}

void LinuxBackend::Fail(int err) { Fail(Win32FromErrno(err), err); }

void LinuxBackend::Fail(std::uint32_t code, int err) {
    lastError_ = code;
    errnoOfCode_[code] = err;
}

Handle LinuxBackend::Open(const std::string& path, std::uint32_t access, std::uint32_t share,
                          std::uint32_t disposition, std::uint32_t openFlags) {
    const bool reading = (access & kGenericRead) != 0;
    const bool writing = (access & kGenericWrite) != 0;
    // Access 0 opens for queries only; read-only is the least Linux allows for ioctls.
    int flags = reading && writing ? O_RDWR : writing ? O_WRONLY : O_RDONLY;
    flags |= O_CLOEXEC | O_NOCTTY | O_LARGEFILE;
    if ((openFlags & kFileFlagNoBuffering) != 0) flags |= O_DIRECT;
    // Non-blocking for the open only: a pipe named as an image must not wait for a
    // writer. Disks open as they always do (an empty drive fails to open).
    if (struct stat named {}; ::stat(path.c_str(), &named) == 0 && !S_ISREG(named.st_mode) && !S_ISBLK(named.st_mode))
        flags |= O_NONBLOCK;

    int fd = -1;
    bool existed = true;
    if (disposition == kOpenExisting && IsVolumePath(path)) {
        // "\\.\" + mount point: the block device mounted there.
        const std::string node = VolumeDeviceNode(path);
        if (node.empty()) {
            Fail(ENOENT);
            return kInvalidHandle;
        }
        fd = OpenRetrying(node.c_str(), flags);
    } else if (disposition == kOpenExisting) {
        fd = OpenRetrying(path.c_str(), flags);
    } else if (disposition == kCreateAlways) {
        fd = OpenOrCreate(path.c_str(), flags, existed);
    } else {
        Fail(EINVAL);
        return kInvalidHandle;
    }
    if (fd < 0) {
        Fail(errno);
        return kInvalidHandle;
    }

    struct stat st {};
    int err = ::fstat(fd, &st) != 0 ? errno : 0;
    if (err == 0 && (flags & O_NONBLOCK) != 0) {
        const int status = ::fcntl(fd, F_GETFL);
        if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) err = errno;
    }
    if (err == 0 && S_ISDIR(st.st_mode)) err = EISDIR;
    // Data moves only to and from files and disks: a pipe or a character device
    // (a link to /dev/zero among them) could block or never end.
    if (err == 0 && access != 0 && !S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode)) err = EACCES;
    // Replaced in between by something that is no file: leave it alone.
    if (err == 0 && disposition == kCreateAlways && !S_ISREG(st.st_mode)) err = EACCES;
    // An open without data access neither takes nor meets a sharing lock. A volume
    // and its disk are two objects with their own sharing: a volume that is a whole
    // disk shares the disk's node, and this program's own hold on that disk (the
    // copy's target, say) does not keep its volume lock out. Any other holder does.
    const bool heldByUs = S_ISBLK(st.st_mode) && IsVolumePath(path) && HoldsDiskAlone(st.st_rdev);
    bool lockedAlone = false;
    // Others hold a disk for a moment: the system's device manager probes one that
    // has just changed (udev takes a shared lock while blkid reads a new partition
    // table or file system), a program listing the disks reads each one shared. A
    // disk opened alone is given that moment before it counts as in use.
    const bool mayWait = err == 0 && S_ISBLK(st.st_mode) && share == kShareNone && access != 0;
    const auto waitEnds = std::chrono::steady_clock::now() + kBusyDiskWait;
    for (bool busy = err == 0; busy;) {
        // Writing a whole disk alone: refused like a sharing conflict while part of
        // it serves the system in a way no volume lock can undo.
        busy = S_ISBLK(st.st_mode) && writing && share == kShareNone &&
               DiskInUseBeyondVolumes(st.st_rdev, volumeLocks_);
        if (!busy && access != 0) {
            if (LockForSharing(fd, share) == 0) {
                lockedAlone = share == kShareNone;
            } else {
                busy = !heldByUs;
            }
        }
        if (busy && (!mayWait || std::chrono::steady_clock::now() >= waitEnds)) {
            ::close(fd);
            Fail(kErrorSharingViolation, EBUSY);
            return kInvalidHandle;
        }
        if (busy) std::this_thread::sleep_for(kBusyDiskStep);
    }
    // Cut an existing file only once the open is known to succeed.
    if (err == 0 && disposition == kCreateAlways && existed && ::ftruncate(fd, 0) != 0) {
        err = errno;
    }
    if (err != 0) {
        ::close(fd);
        Fail(err);
        return kInvalidHandle;
    }

    const Handle h = Adopt(fd, path, access);
    OpenFile& file = files_[h - 1];
    file.device = S_ISBLK(st.st_mode) ? st.st_rdev : 0;
    file.heldAlone = lockedAlone;
    std::uint64_t diskBytes = 0;
    if (S_ISBLK(st.st_mode) && BlockDeviceLength(fd, diskBytes) == 0)
        file.diskBytesAtOpen = static_cast<std::int64_t>(diskBytes);

    if (disposition == kCreateAlways && existed) {
        Fail(kErrorAlreadyExists, EEXIST);
    } else {
        Succeed();
    }
    return h;
}

Handle LinuxBackend::Adopt(int fd, const std::string& path, std::uint32_t access) {
    std::size_t slot = 0;
    while (slot < files_.size() && files_[slot].fd >= 0) ++slot;
    if (slot == files_.size()) files_.emplace_back();
    OpenFile& file = files_[slot];
    file.fd = fd;
    file.path = path;
    file.access = access;
    file.diskBytesAtOpen = -1;
    file.device = 0;
    file.heldAlone = false;
    file.atClose.clear();
    return static_cast<Handle>(slot + 1);
}

void LinuxBackend::Close(Handle h) {
    OpenFile* file = Find(h);
    if (file == nullptr) return;
    const int fd = file->fd;
    std::vector<std::function<void()>> atClose = std::move(file->atClose);
    file->fd = -1;
    file->path.clear();
    file->atClose.clear();
    // close() releases the descriptor even when it reports an error.
    if (::close(fd) != 0 && errno != EINTR) {
        Fail(errno);
    } else {
        Succeed();
    }
    for (auto& action : atClose) action();
}

bool LinuxBackend::DeleteFile(const std::string& path) {
    // Files and links to them only; a device node or a pipe is never removed.
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
        Fail(S_ISDIR(st.st_mode) ? EISDIR : EACCES);
        return false;
    }
    if (::unlink(path.c_str()) != 0) {
        Fail(errno);
        return false;
    }
    Succeed();
    return true;
}

bool LinuxBackend::RenameFile(const std::string& from, const std::string& to) {
    // Files and links to them only, as for deletion.
    struct stat st {};
    if (::lstat(from.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
        Fail(S_ISDIR(st.st_mode) ? EISDIR : EACCES);
        return false;
    }
    int rc = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
        // A file system (or kernel) without the no-replace flag: look first, then
        // rename. Only a file appearing in between could still be replaced.
        if (::lstat(to.c_str(), &st) == 0) {
            errno = EEXIST;
        } else {
            rc = ::rename(from.c_str(), to.c_str());
        }
    }
    if (rc != 0) {
        // An existing name is "already exists", as a move on Windows reports it.
        if (errno == EEXIST)
            Fail(kErrorAlreadyExists, EEXIST);
        else
            Fail(errno);
        return false;
    }
    Succeed();
    return true;
}

bool LinuxBackend::ReplaceFile(const std::string& from, const std::string& to) {
    struct stat st {};
    if ((::lstat(from.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) ||
        (::lstat(to.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))) {
        Fail(S_ISDIR(st.st_mode) ? EISDIR : EACCES);
        return false;
    }
    if (::rename(from.c_str(), to.c_str()) != 0) {
        Fail(errno);
        return false;
    }
    Succeed();
    return true;
}

bool LinuxBackend::HoldsDiskAlone(dev_t device) const {
    for (const OpenFile& file : files_)
        if (file.fd >= 0 && file.heldAlone && file.device == device) return true;
    return false;
}

std::uint32_t LinuxBackend::LastError() { return lastError_; }

void LinuxBackend::SetLastError(std::uint32_t code) { lastError_ = code; }

std::string LinuxBackend::SystemMessage(std::uint32_t code) {
    const auto known = errnoOfCode_.find(code);
    return MessageForCode(code, known != errnoOfCode_.end() ? known->second : 0);
}

DeviceBackend& PlatformDeviceBackend() {
    static LinuxBackend backend;
    return backend;
}

}  // namespace platix
