/*
 * Builds the raw answers a storage device gives to descriptor and device number requests, and
 * installs them on the disks and volumes of a MemoryBackend. The builders fill zeroed buffers at
 * the offsets of the win32 layouts; the two Add functions create the object and register the
 * buffers as control answers. These are fixed at that moment, so later changes to the texts do not
 * reach them.
 */
#include "support/storage_buffers.h"

#include <utility>

#include "base/byte_access.h"
#include "device/win32_layouts.h"

namespace platix::testing {

namespace {

namespace adapter = win32::adapter_descriptor;
namespace descriptor = win32::device_descriptor;
namespace device_number = win32::device_number;

// The buffer must already hold at + 4 bytes; nothing here grows it.
void Put32(std::vector<std::uint8_t>& buffer, std::size_t at, std::uint32_t value) {
    bytes::Store32(buffer.data() + at, value);
}

}  // namespace

std::vector<std::uint8_t> AdapterDescriptor(std::uint8_t busType, std::uint32_t maximumTransferLength) {
    std::vector<std::uint8_t> d(adapter::kSize, 0);
    Put32(d, adapter::kVersion, adapter::kSize);
    Put32(d, adapter::kSizeField, adapter::kSize);
    Put32(d, adapter::kMaximumTransferLength, maximumTransferLength);
    Put32(d, adapter::kMaximumPhysicalPages, 33);
    d[adapter::kBusType] = busType;
    return d;
}

std::vector<std::uint8_t> DeviceDescriptor(const DeviceTexts& texts) {
    std::vector<std::uint8_t> d(descriptor::kHeaderSize, 0);
    d[descriptor::kRemovableMedia] = texts.removable ? 1 : 0;
    const std::pair<std::size_t, const std::optional<std::string>*> fields[] = {
        {descriptor::kVendorIdOffset, &texts.vendor},
        {descriptor::kProductIdOffset, &texts.product},
        {descriptor::kProductRevisionOffset, &texts.revision},
        {descriptor::kSerialNumberOffset, &texts.serial}};
    for (const auto& [at, text] : fields) {
        if (!*text) continue;
        // The offset is the buffer's length before the text is appended, so this must precede the
        // insert. An absent text keeps offset 0, while an empty one gets an offset to a lone
        // terminator.
        Put32(d, at, static_cast<std::uint32_t>(d.size()));
        d.insert(d.end(), (*text)->begin(), (*text)->end());
        d.push_back(0);
    }
    Put32(d, descriptor::kVersion, 1);
    // A given size replaces the real length, so the stated size can differ from the bytes present.
    Put32(d, descriptor::kSizeField, texts.size ? *texts.size : static_cast<std::uint32_t>(d.size()));
    return d;
}

std::vector<std::uint8_t> DeviceNumberAnswer(std::uint32_t type, std::uint32_t number, std::uint32_t partition) {
    std::vector<std::uint8_t> d(device_number::kSize, 0);
    Put32(d, device_number::kDeviceType, type);
    Put32(d, device_number::kDeviceNumber, number);
    Put32(d, device_number::kPartitionNumber, partition);
    return d;
}

std::string SwappedSerial(std::string serial) {
    // Padding gives the last character a partner: "ABC" becomes "BA C".
    if (serial.size() % 2) serial += ' ';
    for (std::size_t i = 0; i + 1 < serial.size(); i += 2) std::swap(serial[i], serial[i + 1]);
    return serial;
}

MemoryObject& AddIdentifiedDisk(MemoryBackend& backend, std::uint32_t n, std::int64_t size, std::int64_t sectorSize,
                                std::uint8_t busType, const DeviceTexts& texts) {
    MemoryObject& disk = backend.AddDisk(n, size, sectorSize);
    // Both answers share one control code; the first input word, 1 or 0, keeps them apart.
    disk.Answer(kIoctlStorageQueryProperty, ControlAnswer{true, AdapterDescriptor(busType, 131072)}, 1);
    disk.Answer(kIoctlStorageQueryProperty, ControlAnswer{true, DeviceDescriptor(texts)}, 0);
    return disk;
}

MemoryObject& AddVolumeOn(MemoryBackend& backend, const std::string& root, std::uint32_t number,
                          std::uint32_t partition, std::uint32_t type) {
    MemoryObject& volume = backend.AddVolume(root);
    volume.Answer(kIoctlStorageGetDeviceNumber, ControlAnswer{true, DeviceNumberAnswer(type, number, partition)});
    return volume;
}

}  // namespace platix::testing
