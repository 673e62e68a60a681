// Answers of the storage queries in the byte layouts the system delivers them, for
// scripting disks and volumes of the in-memory backend.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/memory_backend.h"

namespace platix::testing {

// STORAGE_ADAPTER_DESCRIPTOR: maximum transfer length at 8, bus type at 24.
std::vector<std::uint8_t> AdapterDescriptor(std::uint8_t busType, std::uint32_t maximumTransferLength);

// STORAGE_DEVICE_DESCRIPTOR with its texts after the 40-byte header, each ended by
// a zero byte; a text given as nullopt gets offset 0. `serial` holds the bytes as
// the device delivers them (pairs swapped). `size` overrides the Size field
// (default: the length of the whole descriptor).
struct DeviceTexts {
    std::optional<std::string> vendor = std::nullopt;
    std::optional<std::string> product = std::nullopt;
    std::optional<std::string> revision = std::nullopt;
    std::optional<std::string> serial = std::nullopt;
    bool removable = false;
    std::optional<std::uint32_t> size = std::nullopt;
};
std::vector<std::uint8_t> DeviceDescriptor(const DeviceTexts& texts);

// STORAGE_DEVICE_NUMBER.
std::vector<std::uint8_t> DeviceNumberAnswer(std::uint32_t type, std::uint32_t number, std::uint32_t partition);

// The bytes a device delivers for a serial text: every pair swapped (an odd last
// character is padded with a blank).
std::string SwappedSerial(std::string serial);

// Disk N with the answers identification needs.
MemoryObject& AddIdentifiedDisk(MemoryBackend& backend, std::uint32_t n, std::int64_t size,
                                std::int64_t sectorSize = 512, std::uint8_t busType = 11,
                                const DeviceTexts& texts = {"ATA", "Disk", "1.0", std::string("1234"), false, {}});

// Volume `root` that lives on disk `number`, partition `partition`.
MemoryObject& AddVolumeOn(MemoryBackend& backend, const std::string& root, std::uint32_t number,
                          std::uint32_t partition, std::uint32_t type = 7);

}  // namespace platix::testing
