// The rules a named source or target must pass, the same for the desktop dialogs
// and the command line: each front end only words and shows the outcome.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "catalogue/drive_table.h"

namespace platix {

// An entry can be copied from or onto only when it holds at least one sector.
bool HasSectors(const TDeviceTable& entry);

// The bytes a copy reads from `source`: a disk's sectors, a raw image's length, the
// device a compressed image was made of.
std::int64_t SourceBytes(const TDeviceTable& source);
// Whether the disk `target` is too small to take `source`. An image file grows as
// needed and is never too small. `needed`: the bytes the source's partition table
// and partitions reach (0: unknown); a disk that holds those takes the source,
// although it is smaller.
bool TargetTooSmall(const TDeviceTable& source, const TDeviceTable& target, std::int64_t needed = 0);
// The refusal both front ends show for such a target, naming the room needed.
std::string TargetTooSmallText(const TDeviceTable& source, const TDeviceTable& target, std::int64_t needed = 0);

// Whether `target` names the disk of a disk source, by its device path or by a
// link to it. False for an image-file source.
bool TargetIsSourceDisk(const TDeviceTable& source, const std::string& target);
// Whether `target` names the image file of a file source, under any of its names
// (a link, a hard link, a bind mount). Creating such a target would empty the
// source. False for a disk source.
bool TargetIsSourceFile(const TDeviceTable& source, const std::string& target);

// Whether an existing `path` is a disk (it answers the length query) rather than a
// file; false when it cannot be opened at all.
bool NamesADevice(const std::string& path);

// Whether an image file can be created at `path`: it is created and removed again
// (an existing file there is emptied and removed; the device layer never creates
// over or removes a device node, a folder or a pipe). Code is the system's error
// code right after the creation, which a refusal shows (after a success it may be
// 183, a file was replaced).
struct TrialCreation {
    bool Created = false;
    std::uint32_t Code = 0;
};
TrialCreation TrialCreateImageFile(const std::string& path);
// Whether the existing file at `path` can be written: it is opened for writing and
// closed again, unchanged. A folder, a read-only file system or missing rights
// fail here with the system's code.
TrialCreation TrialOpenForWriting(const std::string& path);

// Reads an image file into a source entry; true when it can serve as a source.
using ImageProbe = bool (*)(const std::string& path, TDeviceTable& entry);
// The source entry of the image file at `path` as `probe` reads it; nothing for an
// empty path or a file that cannot serve as a source.
std::optional<TDeviceTable> ProbeSourceImage(const std::string& path, ImageProbe probe);

}  // namespace platix
