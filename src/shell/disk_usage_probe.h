// The used-space map a copy job asks for before it copies a disk: what the disk's
// file systems use, with what each partition uses.
#pragma once

#include <cstdint>
#include <string>

#include "copy/copy_endpoint.h"
#include "device/device_io.h"

namespace platix {

bool ProbeDiskUsage(Handle disk, std::int64_t length, std::uint32_t sectorSize, SourceUsage& usage,
                    UsageUnknownWhy& why);

}  // namespace platix
