// Identification of a physical disk: model, firmware, serial number, size, sector
// size, bus and transfer limit, read from the storage queries of the device layer.
#pragma once

#include <cstdint>
#include <string>

#include "device/device_io.h"
#include "device/identify_data.h"

namespace platix {

inline constexpr std::int64_t kIdentifyFailed = -1;
inline constexpr std::int64_t kIdentifyDescriptorUnreadable = -2;

// Fills `record` from the disk open on `handle` (read access). 0 on success, with
// the record replaced whole; kIdentifyFailed when the disk's geometry or length
// cannot be read, with the record untouched. kIdentifyDescriptorUnreadable when the
// device descriptor cannot be read, with the system's code in `errorCode`: the
// program cannot go on (DescriptorFailureMessage gives what to show).
std::int64_t IdentifyDevice(Handle handle, TIdentifyDeviceData& record, std::uint32_t& errorCode);

// Whether the disk sits in a slave position of an IDE channel.
bool QueryIdeSlave(Handle handle);

// The texts of a device descriptor, as identification reads them from its buffer.
// Bytes from `offset` up to the first zero byte, the byte at index `size` or the
// end of the buffer; empty when offset is 0 or beyond size.
std::string DescriptorText(const std::uint8_t* buffer, std::size_t bufferSize, std::uint32_t size,
                           std::uint32_t offset);
// Serial numbers are delivered with the bytes of every pair swapped; the raw
// descriptor bytes in, the serial text out (trimmed).
std::string SwapSerialPairs(const std::string& raw);
// A serial of exactly 40 characters that spells hexadecimal codes is decoded into
// the characters it stands for; any other serial comes back unchanged.
std::string DecodeHexadecimalSerial(const std::string& serial);
// Descriptor bytes as program text: UTF-8 stays as it is, any other byte is the
// character of the same code.
std::string DeviceBytesToText(const std::string& bytes);

}  // namespace platix
