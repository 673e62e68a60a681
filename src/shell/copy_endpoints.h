// Where a user's choice becomes a copy endpoint, the same for the desktop programs'
// dialogs and the command line: a drive-table entry turns into a disk, a raw or
// compressed image file, or a read test's target.
#pragma once

#include <string>
#include <string_view>

#include "catalogue/drive_table.h"
#include "copy/copy_endpoint.h"

namespace platix {

// True when the file-name part of `path`, lower-cased, is "null.img" or
// "null.imgc": such a target receives no blocks (a read test).
bool IsNullTargetName(std::string_view path);
// True for "-": standard input as a source, standard output as a target.
bool IsStandardStreamName(std::string_view path);

// The source an entry stands for: a disk, a compressed image (read record by
// record) or a raw image file; shown as `name`.
SourceEndpoint SourceEndpointOf(const TDeviceTable& entry, std::string name = {});
// The target an entry stands for: a disk; a file named "null.img" or "null.imgc"
// (a read test, the second building compressed records); a compressed image (a
// name ending in ".imgc") or a raw image file; "-": standard output, a compressed
// image when the entry IsCompressed, raw data otherwise.
TargetEndpoint TargetEndpointOf(const TDeviceTable& entry, std::string name = {});

}  // namespace platix
