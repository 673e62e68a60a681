// Why a name given for a source or a target cannot be used, worded once for every
// front end: each kind of failure has its own words (and, on the command line,
// its own exit code), the same whether the name is the source or the target.
#pragma once

#include <cstdint>
#include <string>

namespace platix {

enum class NameFailure {
    NeedsRights,  // raw disks need administrator rights the program lacks
    Partition,    // a partition or volume where a whole disk is wanted
    Missing,      // no such disk, device or file (or folder of a new file)
    CannotOpen,   // it exists but cannot be opened or used; the text says why
};

struct NameProblem {
    NameFailure Kind = NameFailure::CannotOpen;
    std::string Text;
};

// `name` (a disk number or a device path, also a link to one) is no disk the scan
// found. `isNumber`: a number from the disk list.
NameProblem WhyNoDisk(const std::string& name, bool isNumber);
// The file at `path` cannot be read as an image.
NameProblem WhyNoImage(const std::string& path);
// The system's `code` after opening or creating `path` failed: Missing for a
// file or folder that is not there, CannotOpen otherwise.
NameFailure FailureOfCode(std::uint32_t code);

}  // namespace platix
