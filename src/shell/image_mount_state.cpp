/*
 * Turns the record of a mount into a small text file and back, so that a later run can take the
 * mount down. Encoding writes a tag line and then one key and value per line; decoding accepts
 * only that form and refuses the whole text at the first line it can't read. Saving encodes into a
 * neighbouring file and then puts it in place of the state file, while loading reads the state
 * file and decodes it. The state folder's name is a hash of the mounted folder's path, and the
 * folder must exist before the first save.
 */
#include "shell/image_mount_state.h"

#include <cstdio>
#include <sstream>

#include "device/device_io.h"

namespace platix {
namespace {

// Compared as a whole line, so a file that starts with any other tag is refused.
constexpr const char* kTag = "platix-mount 1";

// Values go one to a line; a path may hold any byte but the end of a line and the
// escape itself must be written out.
std::string Escape(const std::string& value) {
    std::string out;
    for (char c : value) {
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else out += c;
    }
    return out;
}

// False for a backslash at the end or before anything but a backslash or n, the two escapes that
// Escape writes.
bool Unescape(const std::string& value, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\') {
            out += value[i];
            continue;
        }
        if (++i == value.size()) return false;
        if (value[i] == '\\') out += '\\';
        else if (value[i] == 'n') out += '\n';
        else return false;
    }
    return true;
}

std::string StateFile(const std::string& stateFolder) { return stateFolder + "/state"; }

}  // namespace

std::string EncodeMountState(const ImageMountState& state) {
    std::string text = std::string(kTag) + "\n";
    const auto line = [&text](const char* key, const std::string& value) {
        text += key;
        text += ' ';
        text += Escape(value);
        text += '\n';
    };
    line("folder", state.Folder);
    line("image", state.Image);
    // Steps not taken get no line; decoding resets the state first, so a missing line reads back
    // as the default.
    if (!state.FuseFolder.empty()) line("fuse", state.FuseFolder);
    if (!state.DiskFile.empty()) line("disk", state.DiskFile);
    if (state.ServerProcess != 0) line("server", std::to_string(state.ServerProcess));
    if (!state.Loop.empty()) line("loop", state.Loop);
    if (state.PartitionsAdded) line("partitions", "added");
    // List order is kept because TakeDown works from the back of each list.
    for (const std::string& f : state.Folders) line("made", f);
    for (const std::string& m : state.Mounts) line("mounted", m);
    return text;
}

bool DecodeMountState(const std::string& text, ImageMountState& state) {
    state = {};
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line != kTag) return false;
    while (std::getline(in, line)) {
        const std::size_t blank = line.find(' ');
        // Only the first blank separates, so "made /mnt/my disk/1" gives the key "made" and the
        // value "/mnt/my disk/1".
        if (blank == std::string::npos) return false;
        const std::string key = line.substr(0, blank);
        std::string value;
        if (!Unescape(line.substr(blank + 1), value)) return false;
        if (key == "folder") state.Folder = value;
        else if (key == "image") state.Image = value;
        else if (key == "fuse") state.FuseFolder = value;
        else if (key == "disk") state.DiskFile = value;
        else if (key == "server") {
            // Eighteen digits always fit in 64 signed bits, so std::stoll below can't throw.
            if (value.empty() || value.size() > 18 || value.find_first_not_of("0123456789") != std::string::npos)
                return false;
            state.ServerProcess = std::stoll(value);
        } else if (key == "loop") state.Loop = value;
        else if (key == "partitions") state.PartitionsAdded = value == "added";
        else if (key == "made") state.Folders.push_back(value);
        else if (key == "mounted") state.Mounts.push_back(value);
        else return false;
    }
    return !state.Folder.empty();
}

std::string MountStateFolder(const std::string& root, const std::string& folder) {
    // FNV-1a: stable across builds and runs, unlike std::hash.
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    // Unsigned, so that a byte above 127 isn't sign-extended before the XOR.
    for (unsigned char c : folder) {
        hash ^= c;
        hash *= 0x100000001b3ULL;
    }
    // Sixteen hex digits and the closing null.
    char name[17];
    std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(hash));
    return root + "/" + name;
}

bool LoadMountState(const std::string& stateFolder, ImageMountState& state) {
    const Handle h = OpenDevice(StateFile(stateFolder), kGenericRead, kShareRead, kOpenExisting, kNoFlags);
    if (h == kInvalidHandle) return false;
    std::string text;
    char piece[4096];
    for (std::int64_t n; (n = ReadDevice(h, piece, sizeof piece)) > 0 && text.size() < (1u << 20);)
        text.append(piece, static_cast<std::size_t>(n));
    CloseDevice(h);
    return DecodeMountState(text, state);
}

bool SaveMountState(const std::string& stateFolder, const ImageMountState& state) {
    const std::string text = EncodeMountState(state);
    const std::string next = StateFile(stateFolder) + ".new";
    const Handle h = OpenDevice(next, kGenericWrite, kShareNone, kCreateAlways, kFileAttributeNormal);
    if (h == kInvalidHandle) return false;
    // The old state file stays untouched unless every byte was written, truncated and flushed; a
    // leftover ".new" is overwritten by the next save.
    const bool written = WriteDevice(h, text.data(), static_cast<std::int64_t>(text.size())) ==
                             static_cast<std::int64_t>(text.size()) &&
                         TruncateDevice(h) && FlushDevice(h);
    CloseDevice(h);
    return written && ReplaceDeviceFile(next, StateFile(stateFolder));
}

std::string MountServerPidFile(const std::string& stateFolder) { return stateFolder + "/nbdfuse.pid"; }

bool RemoveMountState(const std::string& stateFolder) {
    // The files go first because rmdir removes only an empty folder.
    DeleteDeviceFile(StateFile(stateFolder) + ".new");
    DeleteDeviceFile(MountServerPidFile(stateFolder));
    // A state file that is already gone counts as removed.
    const bool removed = DeleteDeviceFile(StateFile(stateFolder)) || LastError() == kErrorFileNotFound;
    std::string said;
    int status = -1;
    return RunProgram({"rmdir", "--", stateFolder}, said, status) && status == 0 && removed;
}

}  // namespace platix
