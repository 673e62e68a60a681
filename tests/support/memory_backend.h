// An in-memory device backend for tests: disks, volumes and files with contents,
// scripted faults and control answers, and a record of every call.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "device/device_io.h"

namespace platix::testing {

enum class Op { Open, Close, Read, Write, Seek, FileSize, Truncate, Flush, Control, Delete, Rename, DropCache };
const char* OpName(Op op);

// A scripted failure: an operation whose byte range [position, position + count)
// meets [from, to) fails with `code`. With `deliver` >= 0 a read or write moves that
// many bytes (a short transfer) before failing; with -1 it moves nothing and
// returns -1. For Seek the range is tested against the requested offset; for Flush
// and Truncate the range is ignored.
struct Fault {
    Op op = Op::Read;
    std::int64_t from = 0;
    std::int64_t to = INT64_MAX;
    std::uint32_t code = kErrorIoDevice;
    std::int64_t deliver = -1;
    int times = -1;  // how many times it fires; -1 = always
};

// The answer to one control request.
struct ControlAnswer {
    bool ok = true;
    std::vector<std::uint8_t> output;  // copied into the caller's buffer (cut to its size)
    std::uint32_t error = kErrorSuccess;
};

struct MemoryObject {
    std::vector<std::uint8_t> data;
    // Logical size; bytes between data.size() and size read as zeros. -1: data.size().
    std::int64_t size = -1;
    bool isDevice = false;     // disk or volume: fixed size, answers geometry and length
    bool readOnly = false;     // an open asking for write access fails with 5
    std::int64_t sectorSize = 512;
    // Files only: the most bytes the file may hold; a write beyond fails with 112.
    std::int64_t capacity = INT64_MAX;
    std::vector<Fault> faults;
    // Reads of bytes in [corruptFrom, corruptTo) return them inverted (xor 0xff), as a
    // device that does not hold what was written there.
    std::int64_t corruptFrom = 0;
    std::int64_t corruptTo = 0;
    // A system cache: bytes written since the last DropCache are read from memory,
    // correct, whatever the device behind holds.
    bool cacheWrites = false;
    std::vector<std::pair<std::int64_t, std::int64_t>> cached;  // written ranges [from, to)
    // After this many reads, writes, seeks or control requests every call fails
    // with `vanishCode` (the device was unplugged). -1 = never.
    std::int64_t vanishAfter = -1;
    std::uint32_t vanishCode = kErrorDevNotExist;
    std::int64_t operations = 0;
    // Answers by control code, optionally by the first 32-bit word of the input
    // (the property id of a storage query): key (code, word) or (code, -1).
    std::map<std::pair<std::uint32_t, std::int64_t>, ControlAnswer> answers;

    std::int64_t Size() const { return size < 0 ? static_cast<std::int64_t>(data.size()) : size; }
    bool Vanished() const { return vanishAfter >= 0 && operations >= vanishAfter; }
    void Answer(std::uint32_t code, ControlAnswer answer, std::int64_t firstWord = -1) {
        answers[{code, firstWord}] = std::move(answer);
    }
    // The bytes at [offset, offset + count), zeros past the stored data.
    std::vector<std::uint8_t> Bytes(std::int64_t offset, std::int64_t count) const;
};

struct Call {
    Op op;
    std::string path;
    std::int64_t a = 0;  // open: access; read/write: position; seek: offset; control: code
    std::int64_t b = 0;  // open: share; read/write: count; result of seek
    std::int64_t c = 0;  // open: disposition; read/write: result
    std::int64_t d = 0;  // open: flags
};

class MemoryBackend final : public DeviceBackend {
public:
    MemoryBackend();

    // "\\.\PhysicalDriveN" with `size` bytes (not stored until written).
    MemoryObject& AddDisk(std::uint32_t n, std::int64_t size, std::int64_t sectorSize = 512);
    // "\\.\" + root without a trailing backslash, e.g. root "C:\" gives "\\.\C:".
    MemoryObject& AddVolume(const std::string& root);
    MemoryObject& AddFile(const std::string& path, std::vector<std::uint8_t> contents = {});
    MemoryObject& Object(const std::string& path);
    bool Exists(const std::string& path) const { return objects_.count(path) != 0; }
    void Remove(const std::string& path) { objects_.erase(path); }
    // An open of this path fails with `code` (a folder without write access, ...).
    void FailOpen(const std::string& path, std::uint32_t code) { openFailures_[path] = code; }
    void FailDelete(const std::string& path, std::uint32_t code) { deleteFailures_[path] = code; }

    std::vector<std::string> logicalDrives;
    std::string settingsFolder = "/settings";
    std::string decimalSeparator = ".";
    std::string timestamp = "2026/12/17 10:00:00";
    bool terminals[3] = {false, false, false};
    bool administrator = true;
    std::map<std::uint32_t, std::string> messages;  // SystemMessage texts; default "系统错误 N."
    bool systemInterfacesPresent = true;
    std::set<std::string> missingLibraries;
    // The volumes whose lock handles were told to leave them unmounted.
    std::vector<std::string> leftUnmounted;

    std::vector<Call> calls;
    std::vector<Call> CallsOf(Op op) const;
    std::vector<Call> CallsOn(const std::string& path) const;
    // Handles not closed yet.
    std::size_t OpenHandles() const { return handles_.size(); }
    std::string PathOf(Handle h) const;

    Handle Open(const std::string& path, std::uint32_t access, std::uint32_t share, std::uint32_t disposition,
                std::uint32_t flags) override;
    void Close(Handle h) override;
    std::int64_t Read(Handle h, void* buffer, std::int64_t count) override;
    std::int64_t Write(Handle h, const void* buffer, std::int64_t count) override;
    std::int64_t Seek(Handle h, std::int64_t offset) override;
    bool FileSize(Handle h, std::int64_t& size) override;
    bool Truncate(Handle h) override;
    bool Flush(Handle h) override;
    bool Control(Handle h, std::uint32_t code, const void* in, std::uint32_t inSize, void* out,
                 std::uint32_t outSize, std::uint32_t& returned) override;
    bool DeleteFile(const std::string& path) override;
    // Recorded on the old name.
    bool RenameFile(const std::string& from, const std::string& to) override;
    // Recorded on the old name; replaces a file of the new name.
    bool ReplaceFile(const std::string& from, const std::string& to) override;
    // Empties the object's simulated cache; a Fault on Op::DropCache fails it.
    bool DropCache(Handle h) override;
    std::vector<std::string> LogicalDrives() override { return logicalDrives; }
    std::string PhysicalDrivePath(std::uint32_t n) override;
    std::uint32_t LastError() override { return lastError_; }
    void SetLastError(std::uint32_t code) override { lastError_ = code; }
    std::string SystemMessage(std::uint32_t code) override;
    std::string ToSystemText(std::string_view text) override { return std::string(text); }
    std::string FromSystemText(std::string_view text) override { return std::string(text); }
    std::string SettingsFolder() override { return settingsFolder; }
    std::string DecimalSeparator() override { return decimalSeparator; }
    std::string LocalTimestamp() override { return timestamp; }
    bool HasAdministratorRights() override { return administrator; }
    void LeaveVolumeUnmounted(Handle h) override { leftUnmounted.push_back(PathOf(h)); }
    bool IsTerminal(int stream) override { return stream >= 0 && stream <= 2 && terminals[stream]; }
    bool SystemInterfacesPresent() override { return systemInterfacesPresent; }
    // Libraries named in missingLibraries fail to load; others load from the system.
    LibraryHandle OpenSystemLibrary(const std::string& name) override {
        return missingLibraries.count(name) ? kNoLibrary : DeviceBackend::OpenSystemLibrary(name);
    }

    // Called after every recorded call, for tests that act at a chosen moment.
    std::function<void(const Call&)> onCall;

private:
    struct OpenHandle {
        std::string path;
        std::uint32_t access = 0;
        std::int64_t position = 0;
    };
    OpenHandle* Find(Handle h);
    const Fault* Match(MemoryObject& object, Op op, std::int64_t position, std::int64_t count);
    void Record(Call call);
    // What Read and Write share: checks the handle, its object and the access, counts
    // the operation, lets `move` transfer the bytes, then records the call and the error.
    template <class Move>
    std::int64_t Transfer(Op op, Handle h, std::int64_t count, std::uint32_t access, Move move);

    std::map<std::string, MemoryObject> objects_;
    std::map<Handle, OpenHandle> handles_;
    std::map<std::string, std::uint32_t> openFailures_;
    std::map<std::string, std::uint32_t> deleteFailures_;
    Handle nextHandle_ = 100;
    // Per thread, like the system's last error.
    static thread_local std::uint32_t lastError_;
};

}  // namespace platix::testing
