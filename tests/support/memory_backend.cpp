/*
 * Simulates disks, volumes and files in memory, with planned failures and a log of the calls made.
 * Tests put objects into a table keyed by path; Open hands out a handle that holds only the path,
 * the access and a position. Later calls go from handle to path to object, so a handle whose
 * object is gone fails as invalid. Reads and writes share one frame, Transfer, and planned faults
 * are picked by Match. Operations that can fail leave their code in lastError_, which belongs to
 * the thread and not to one backend.
 */
#include "support/memory_backend.h"

#include <algorithm>
#include <cstring>

#include "base/byte_access.h"
#include "device/win32_layouts.h"

namespace platix::testing {

const char* OpName(Op op) {
    switch (op) {
        case Op::Open: return "Open";
        case Op::Close: return "Close";
        case Op::Read: return "Read";
        case Op::Write: return "Write";
        case Op::Seek: return "Seek";
        case Op::FileSize: return "FileSize";
        case Op::Truncate: return "Truncate";
        case Op::Flush: return "Flush";
        case Op::Control: return "Control";
        case Op::Delete: return "Delete";
        case Op::Rename: return "Rename";
        case Op::DropCache: return "DropCache";
    }
    // The switch has no default, so compilers that check enum switches can warn when a new Op
    // lacks a name; this line serves values outside the enum.
    return "?";
}

// Bytes past the stored data come back as zeros: with 4 bytes stored, Bytes(2, 5) gives the last
// two and three zeros. A negative count gives an empty vector; the offset must not be negative.
std::vector<std::uint8_t> MemoryObject::Bytes(std::int64_t offset, std::int64_t count) const {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(std::max<std::int64_t>(count, 0)), 0);
    const auto stored = static_cast<std::int64_t>(data.size());
    for (std::int64_t i = 0; i < count && offset + i < stored; ++i) out[i] = data[offset + i];
    return out;
}

// One value per thread, so calls on a worker thread do not overwrite the error another thread is
// about to look at.
thread_local std::uint32_t MemoryBackend::lastError_ = 0;

// A new backend starts its thread with last error 0.
MemoryBackend::MemoryBackend() { lastError_ = 0; }

MemoryObject& MemoryBackend::AddDisk(std::uint32_t n, std::int64_t size, std::int64_t sectorSize) {
    MemoryObject& disk = objects_[PhysicalDrivePath(n)];
    // Starting afresh drops the contents, faults and answers of an earlier disk with this number.
    disk = MemoryObject{};
    disk.isDevice = true;
    // Only the length is set and no data is stored, so a huge disk costs memory only up to the
    // highest byte written; the rest reads as zeros.
    disk.size = size;
    disk.sectorSize = sectorSize;
    return disk;
}

MemoryObject& MemoryBackend::AddVolume(const std::string& root) {
    std::string name = root;
    // A volume is opened without its trailing backslash, so the root "C:\" is stored under the
    // prefix followed by "C:".
    if (!name.empty() && name.back() == '\\') name.pop_back();
    MemoryObject& volume = objects_[std::string(win32::kVolumePrefix) + name];
    volume = MemoryObject{};
    volume.isDevice = true;
    volume.size = 0;
    return volume;
}

MemoryObject& MemoryBackend::AddFile(const std::string& path, std::vector<std::uint8_t> contents) {
    MemoryObject& file = objects_[path];
    file = MemoryObject{};
    file.data = std::move(contents);
    return file;
}

// at() throws for an unknown path, so a mistyped name fails the test and does not create an empty
// object.
MemoryObject& MemoryBackend::Object(const std::string& path) { return objects_.at(path); }

std::vector<Call> MemoryBackend::CallsOf(Op op) const {
    std::vector<Call> out;
    for (const Call& c : calls)
        if (c.op == op) out.push_back(c);
    return out;
}

// Calls keep the path they were made with, so those from before a rename are found under the old
// name.
std::vector<Call> MemoryBackend::CallsOn(const std::string& path) const {
    std::vector<Call> out;
    for (const Call& c : calls)
        if (c.path == path) out.push_back(c);
    return out;
}

std::string MemoryBackend::PathOf(Handle h) const {
    auto it = handles_.find(h);
    return it == handles_.end() ? std::string() : it->second.path;
}

MemoryBackend::OpenHandle* MemoryBackend::Find(Handle h) {
    auto it = handles_.find(h);
    return it == handles_.end() ? nullptr : &it->second;
}

// The call is logged before the hook runs, so the hook finds it at the end of the log. Truncate,
// Flush, DropCache, delete and rename record before they act, and a fault the hook adds then still
// counts for that same call. Open, Read, Write, Seek and Control record once their result is
// settled.
void MemoryBackend::Record(Call call) {
    calls.push_back(call);
    if (onCall) onCall(calls.back());
}

// Returns the first fault in list order that applies, and uses up one of its times. A count of 0
// is spent, a negative one never runs out.
const Fault* MemoryBackend::Match(MemoryObject& object, Op op, std::int64_t position, std::int64_t count) {
    for (Fault& f : object.faults) {
        if (f.op != op || f.times == 0) continue;
        // Flush, Truncate and DropCache have no range and match on the operation alone. A seek
        // matches when its target lies in [from, to). Transfers match on overlap: for a fault on
        // 512 to 1024, 512 bytes at 0 miss it and 513 bytes hit it. A transfer of no bytes counts
        // as one, so it can still hit.
        bool hit;
        if (op == Op::Flush || op == Op::Truncate || op == Op::DropCache)
            hit = true;
        else if (op == Op::Seek)
            hit = position >= f.from && position < f.to;
        else
            hit = position < f.to && position + std::max<std::int64_t>(count, 1) > f.from;
        if (!hit) continue;
        if (f.times > 0) --f.times;
        return &f;
    }
    return nullptr;
}

Handle MemoryBackend::Open(const std::string& path, std::uint32_t access, std::uint32_t share,
                           std::uint32_t disposition, std::uint32_t flags) {
    Call call{Op::Open, path, access, share, disposition, flags};
    Handle result = kInvalidHandle;
    std::uint32_t error = kErrorSuccess;
    // A planned failure comes before every other check, so it also applies to paths that do not
    // exist and to creation.
    if (auto f = openFailures_.find(path); f != openFailures_.end()) {
        error = f->second;
    } else if (disposition == kCreateAlways) {
        auto it = objects_.find(path);
        const bool existed = it != objects_.end();
        if (existed && (it->second.isDevice || it->second.readOnly)) {
            error = kErrorAccessDenied;
        } else {
            MemoryObject& file = objects_[path];
            // Only contents and length are reset; faults, capacity and other settings made on the
            // object beforehand stay in force.
            if (existed) {
                file.data.clear();
                file.size = -1;
            }
            // Handle numbers only go up, so a closed handle is never mistaken for a newer one.
            result = nextHandle_++;
            handles_[result] = OpenHandle{path, access, 0};
            // Recreating an existing file succeeds and still reports that it existed, as
            // CreateFile does on Windows; callers must judge success by the handle, not by the
            // error.
            error = existed ? kErrorAlreadyExists : kErrorSuccess;
        }
    } else {
        auto it = objects_.find(path);
        if (it == objects_.end()) {
            error = kErrorFileNotFound;
        } else if (it->second.Vanished()) {
            error = it->second.vanishCode;
        } else if (it->second.readOnly && (access & kGenericWrite)) {
            error = kErrorAccessDenied;
        } else {
            result = nextHandle_++;
            handles_[result] = OpenHandle{path, access, 0};
        }
    }
    // Set before Record so the hook can see it, and again afterwards because calls made by the
    // hook may change it.
    lastError_ = error;
    call.b = share;
    Record(call);
    lastError_ = error;
    return result;
}

void MemoryBackend::Close(Handle h) {
    // The path is looked up before the handle is erased, as it could not be found afterwards.
    Call call{Op::Close, PathOf(h), h};
    handles_.erase(h);
    Record(call);
}

// The common frame of Read and Write: it finds the object, refuses a vanished one or missing
// access, then lets `move` do the transfer and set the error. Refused calls do not count in
// `operations`. The log entry holds the position before the transfer and, in c, the bytes moved or
// -1.
template <class Move>
std::int64_t MemoryBackend::Transfer(Op op, Handle h, std::int64_t count, std::uint32_t access, Move move) {
    OpenHandle* oh = Find(h);
    Call call{op, oh ? oh->path : std::string(), oh ? oh->position : 0, count, -1};
    std::int64_t result = -1;
    std::uint32_t error = kErrorSuccess;
    auto it = oh ? objects_.find(oh->path) : objects_.end();
    if (!oh || it == objects_.end()) {
        error = kErrorInvalidHandle;
    } else {
        MemoryObject& object = it->second;
        if (object.Vanished()) {
            error = object.vanishCode;
        } else if (!(oh->access & access)) {
            error = kErrorAccessDenied;
        } else {
            ++object.operations;
            result = move(object, *oh, error);
        }
    }
    call.c = result;
    Record(call);
    lastError_ = error;
    return result;
}

std::int64_t MemoryBackend::Read(Handle h, void* buffer, std::int64_t count) {
    return Transfer(Op::Read, h, count, kGenericRead, [&](MemoryObject& object, OpenHandle& oh, std::uint32_t& error) {
        // At or past the end nothing is available, so the read returns 0 without an error, as at
        // the end of a file.
        const std::int64_t available = std::max<std::int64_t>(0, object.Size() - oh.position);
        std::int64_t moved = std::min(count, available);
        if (const Fault* f = Match(object, Op::Read, oh.position, moved)) {
            error = f->code;
            // A negative `deliver` fails the whole read; otherwise that many bytes at most arrive
            // along with the error. With `deliver` 512, a read of 4096 returns 512 and moves the
            // position by 512.
            moved = f->deliver < 0 ? -1 : std::min(f->deliver, moved);
        }
        if (moved >= 0) {
            // Stored bytes, then zeros past the stored data.
            const auto stored = static_cast<std::int64_t>(object.data.size());
            // With 100 bytes stored, a read of 80 at position 60 copies 40 and zeroes 40. Past the
            // stored data the difference is negative and clamps to 0.
            const std::int64_t copied = std::clamp<std::int64_t>(stored - oh.position, 0, moved);
            auto* out = static_cast<std::uint8_t*>(buffer);
            if (copied > 0) std::memcpy(out, object.data.data() + oh.position, static_cast<std::size_t>(copied));
            if (moved > copied) std::memset(out + copied, 0, static_cast<std::size_t>(moved - copied));
            // Bytes in the corrupt range are returned inverted unless a cached range covers them.
            // Written data therefore reads back correctly until DropCache, after which the damage
            // shows. The stored bytes are not changed.
            for (std::int64_t p = std::max(oh.position, object.corruptFrom);
                 p < std::min(oh.position + moved, object.corruptTo); ++p) {
                bool inCache = false;
                for (const auto& [from, to] : object.cached) inCache = inCache || (p >= from && p < to);
                if (!inCache) out[p - oh.position] ^= 0xFF;
            }
            oh.position += moved;
        }
        return moved;
    });
}

std::int64_t MemoryBackend::Write(Handle h, const void* buffer, std::int64_t count) {
    return Transfer(Op::Write, h, count, kGenericWrite, [&](MemoryObject& object, OpenHandle& oh, std::uint32_t& error) {
        // A device ends at its fixed size, while a file can grow up to its capacity.
        const std::int64_t limit = object.isDevice ? object.Size() : object.capacity;
        // Writing 200 bytes at 900 with a limit of 1000 moves 100 and reports a full disk, so a
        // short write carries both a count and an error.
        std::int64_t moved = std::clamp<std::int64_t>(limit - oh.position, 0, count);
        if (moved < count) error = kErrorDiskFull;
        // Matched against the full requested count, so a fault beyond the point where space runs
        // out still applies, and its code replaces the disk-full one.
        if (const Fault* f = Match(object, Op::Write, oh.position, count)) {
            error = f->code;
            moved = f->deliver < 0 ? -1 : std::min(f->deliver, moved);
        }
        if (moved > 0) {
            const std::int64_t end = oh.position + moved;
            // Growing with zeros also fills the gap left when a seek went past the stored data.
            if (static_cast<std::int64_t>(object.data.size()) < end) object.data.resize(end, 0);
            std::memcpy(object.data.data() + oh.position, buffer, static_cast<std::size_t>(moved));
            if (!object.isDevice && object.size >= 0 && object.size < end) object.size = end;
            // Remembers the written range as cached, which shields it from the corrupt range in
            // Read.
            if (object.cacheWrites) object.cached.emplace_back(oh.position, end);
        }
        if (moved >= 0) oh.position += moved;
        return moved;
    });
}

std::int64_t MemoryBackend::Seek(Handle h, std::int64_t offset) {
    OpenHandle* oh = Find(h);
    Call call{Op::Seek, oh ? oh->path : std::string(), offset, -1};
    std::int64_t result = -1;
    std::uint32_t error = kErrorSuccess;
    auto it = oh ? objects_.find(oh->path) : objects_.end();
    if (!oh || it == objects_.end()) {
        error = kErrorInvalidHandle;
    } else if (it->second.Vanished()) {
        error = it->second.vanishCode;
    } else if (offset < 0) {
        error = kErrorInvalidParameter;  // negative positions are refused, as on Windows
    } else {
        ++it->second.operations;
        // A failed seek leaves the position where it was. There is no upper limit: a position past
        // the end is accepted, and a read there returns 0.
        if (const Fault* f = Match(it->second, Op::Seek, offset, 0)) {
            error = f->code;
        } else {
            oh->position = offset;
            result = offset;
        }
    }
    call.b = result;
    Record(call);
    lastError_ = error;
    return result;
}

bool MemoryBackend::FileSize(Handle h, std::int64_t& size) {
    OpenHandle* oh = Find(h);
    Record(Call{Op::FileSize, oh ? oh->path : std::string()});
    auto it = oh ? objects_.find(oh->path) : objects_.end();
    if (!oh || it == objects_.end()) {
        lastError_ = kErrorInvalidHandle;
        return false;
    }
    // A device has no file size here; its length comes from the length query in Control. `size` is
    // left untouched on failure.
    if (it->second.isDevice) {
        lastError_ = kErrorInvalidFunction;
        return false;
    }
    size = it->second.Size();
    lastError_ = kErrorSuccess;
    return true;
}

bool MemoryBackend::Truncate(Handle h) {
    OpenHandle* oh = Find(h);
    Record(Call{Op::Truncate, oh ? oh->path : std::string(), oh ? oh->position : 0});
    auto it = oh ? objects_.find(oh->path) : objects_.end();
    if (!oh || it == objects_.end()) {
        lastError_ = kErrorInvalidHandle;
        return false;
    }
    MemoryObject& object = it->second;
    if (const Fault* f = Match(object, Op::Truncate, 0, 0)) {
        lastError_ = f->code;
        return false;
    }
    if (object.isDevice) {
        lastError_ = kErrorInvalidFunction;
        return false;
    }
    // Cuts or extends to the handle's position, so callers seek first: a 10-byte file becomes 4
    // bytes at position 4, or gains five zeros at 15.
    object.data.resize(static_cast<std::size_t>(oh->position), 0);
    object.size = -1;
    lastError_ = kErrorSuccess;
    return true;
}

bool MemoryBackend::Flush(Handle h) {
    OpenHandle* oh = Find(h);
    Record(Call{Op::Flush, oh ? oh->path : std::string()});
    auto it = oh ? objects_.find(oh->path) : objects_.end();
    if (!oh || it == objects_.end()) {
        lastError_ = kErrorInvalidHandle;
        return false;
    }
    // A vanished object is reported before faults are matched, so the failed flush does not use up
    // a fault's count.
    if (it->second.Vanished()) {
        lastError_ = it->second.vanishCode;
        return false;
    }
    if (const Fault* f = Match(it->second, Op::Flush, 0, 0)) {
        lastError_ = f->code;
        return false;
    }
    lastError_ = kErrorSuccess;
    return true;
}

bool MemoryBackend::DropCache(Handle h) {
    OpenHandle* oh = Find(h);
    Record(Call{Op::DropCache, oh ? oh->path : std::string()});
    auto it = oh ? objects_.find(oh->path) : objects_.end();
    if (!oh || it == objects_.end()) {
        lastError_ = kErrorInvalidHandle;
        return false;
    }
    if (const Fault* f = Match(it->second, Op::DropCache, 0, 0)) {
        lastError_ = f->code;
        return false;
    }
    // From here on reads in the corrupt range show the damage. A fault returns earlier and leaves
    // the ranges cached.
    it->second.cached.clear();
    lastError_ = kErrorSuccess;
    return true;
}

// Answers prepared by the test come first, then the built-in replies of devices; a code covered by
// neither fails as an invalid function. `returned` is 0 unless output was written.
bool MemoryBackend::Control(Handle h, std::uint32_t code, const void* in, std::uint32_t inSize, void* out,
                            std::uint32_t outSize, std::uint32_t& returned) {
    OpenHandle* oh = Find(h);
    Call call{Op::Control, oh ? oh->path : std::string(), code, inSize, outSize};
    returned = 0;
    auto finish = [&](bool ok, std::uint32_t error) {
        Record(call);
        lastError_ = error;
        return ok;
    };
    auto it = oh ? objects_.find(oh->path) : objects_.end();
    if (!oh || it == objects_.end()) return finish(false, kErrorInvalidHandle);
    MemoryObject& object = it->second;
    if (object.Vanished()) return finish(false, object.vanishCode);
    ++object.operations;

    // Storage queries are answered by their PropertyId, the request's first word.
    std::int64_t firstWord = -1;
    if (in && inSize >= 4)
        firstWord = bytes::Load32(static_cast<const std::uint8_t*>(in) + win32::property_query::kPropertyId);
    // An answer for this exact first word wins over the general one for the code, which is stored
    // under -1.
    auto answer = object.answers.find({code, firstWord});
    if (answer == object.answers.end()) answer = object.answers.find({code, -1});
    if (answer != object.answers.end()) {
        const ControlAnswer& a = answer->second;
        if (a.ok && out) {
            // A short buffer gets as much as fits and the call still succeeds: 40 bytes of answer
            // into a buffer of 8 return 8.
            const std::size_t n = std::min<std::size_t>(outSize, a.output.size());
            std::memcpy(out, a.output.data(), n);
            returned = static_cast<std::uint32_t>(n);
        }
        return finish(a.ok, a.ok ? kErrorSuccess : a.error);
    }
    // Devices answer geometry and length from their size unless told otherwise.
    namespace geometry = win32::geometry;
    if (object.isDevice && code == kIoctlDiskGetDriveGeometry && out && outSize >= geometry::kSize) {
        auto* g = static_cast<std::uint8_t*>(out);
        // Whole cylinders only: 1 GiB with 512-byte sectors gives 1073741824 / 8225280 = 130, so
        // the geometry multiplies out to less than the disk holds. A sector size of 0 would
        // otherwise divide by zero.
        const std::int64_t cylinders = object.sectorSize > 0 ? object.Size() / (255LL * 63 * object.sectorSize) : 0;
        bytes::Store64(g + geometry::kCylinders, static_cast<std::uint64_t>(cylinders));
        bytes::Store32(g + geometry::kMediaType, geometry::kFixedMedia);
        bytes::Store32(g + geometry::kTracksPerCylinder, 255);
        bytes::Store32(g + geometry::kSectorsPerTrack, 63);
        bytes::Store32(g + geometry::kBytesPerSector, static_cast<std::uint32_t>(object.sectorSize));
        returned = geometry::kSize;
        return finish(true, kErrorSuccess);
    }
    if (object.isDevice && code == kIoctlDiskGetLengthInfo && out && outSize >= win32::length_info::kSize) {
        bytes::Store64(static_cast<std::uint8_t*>(out) + win32::length_info::kLength,
                       static_cast<std::uint64_t>(object.Size()));
        returned = win32::length_info::kSize;
        return finish(true, kErrorSuccess);
    }
    // These commands succeed on devices without changing anything; on plain files they fail unless
    // an answer was prepared.
    if (object.isDevice && (code == kFsctlLockVolume || code == kFsctlDismountVolume ||
                            code == kFsctlAllowExtendedDasdIo || code == kIoctlDiskUpdateProperties))
        return finish(true, kErrorSuccess);
    return finish(false, kErrorInvalidFunction);
}

bool MemoryBackend::DeleteFile(const std::string& path) {
    Record(Call{Op::Delete, path});
    if (auto f = deleteFailures_.find(path); f != deleteFailures_.end()) {
        lastError_ = f->second;
        return false;
    }
    // Open handles are kept, but their next operation finds no object under the path and fails as
    // an invalid handle.
    if (objects_.erase(path) == 0) {
        lastError_ = kErrorFileNotFound;
        return false;
    }
    lastError_ = kErrorSuccess;
    return true;
}

bool MemoryBackend::RenameFile(const std::string& from, const std::string& to) {
    Record(Call{Op::Rename, from});
    auto it = objects_.find(from);
    if (it == objects_.end()) {
        lastError_ = kErrorFileNotFound;
        return false;
    }
    if (it->second.isDevice) {
        lastError_ = kErrorAccessDenied;
        return false;
    }
    // An existing target is never overwritten here, which is the difference from ReplaceFile;
    // renaming a file to its own name fails too.
    if (objects_.count(to) != 0) {
        lastError_ = kErrorAlreadyExists;
        return false;
    }
    MemoryObject moved = std::move(it->second);
    objects_.erase(it);
    objects_[to] = std::move(moved);
    // Open handles stay with the file, as on a real system.
    for (auto& [handle, open] : handles_)
        if (open.path == from) open.path = to;
    lastError_ = kErrorSuccess;
    return true;
}

bool MemoryBackend::ReplaceFile(const std::string& from, const std::string& to) {
    // Logged as a Rename under the source path, so CallsOf(Op::Rename) returns replacements as
    // well.
    Record(Call{Op::Rename, from});
    auto it = objects_.find(from);
    if (it == objects_.end()) {
        lastError_ = kErrorFileNotFound;
        return false;
    }
    auto old = objects_.find(to);
    if (it->second.isDevice || (old != objects_.end() && old->second.isDevice)) {
        lastError_ = kErrorAccessDenied;
        return false;
    }
    // Moved out before the erase, because erasing ends the life of the stored object; the target's
    // old contents are dropped by the assignment below.
    MemoryObject moved = std::move(it->second);
    objects_.erase(it);
    objects_[to] = std::move(moved);
    for (auto& [handle, open] : handles_)
        if (open.path == from) open.path = to;
    lastError_ = kErrorSuccess;
    return true;
}

std::string MemoryBackend::PhysicalDrivePath(std::uint32_t n) { return "\\\\.\\PhysicalDrive" + std::to_string(n); }

std::string MemoryBackend::SystemMessage(std::uint32_t code) {
    // A text the test set for the code wins over the generic one with the number.
    if (auto it = messages.find(code); it != messages.end()) return it->second;
    return "系统错误 " + std::to_string(code) + ".";
}

}  // namespace platix::testing
