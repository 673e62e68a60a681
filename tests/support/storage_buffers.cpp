#include "support/storage_buffers.h"

#include <cstring>
#include <utility>

namespace platix::testing {

namespace {

void Put32(std::vector<std::uint8_t>& buffer, std::size_t at, std::uint32_t value) {
    std::memcpy(buffer.data() + at, &value, 4);
}

}  // namespace

std::vector<std::uint8_t> AdapterDescriptor(std::uint8_t busType, std::uint32_t maximumTransferLength) {
    std::vector<std::uint8_t> d(32, 0);
    Put32(d, 0, 32);
    Put32(d, 4, 32);
    Put32(d, 8, maximumTransferLength);
    Put32(d, 12, 33);
    d[24] = busType;
    return d;
}

std::vector<std::uint8_t> DeviceDescriptor(const DeviceTexts& texts) {
    std::vector<std::uint8_t> d(40, 0);
    d[10] = texts.removable ? 1 : 0;
    const std::pair<std::size_t, const std::optional<std::string>*> fields[] = {
        {12, &texts.vendor}, {16, &texts.product}, {20, &texts.revision}, {24, &texts.serial}};
    for (const auto& [at, text] : fields) {
        if (!*text) continue;
        Put32(d, at, static_cast<std::uint32_t>(d.size()));
        d.insert(d.end(), (*text)->begin(), (*text)->end());
        d.push_back(0);
    }
    Put32(d, 0, 1);
    Put32(d, 4, texts.size ? *texts.size : static_cast<std::uint32_t>(d.size()));
    return d;
}

std::vector<std::uint8_t> DeviceNumberAnswer(std::uint32_t type, std::uint32_t number, std::uint32_t partition) {
    std::vector<std::uint8_t> d(12, 0);
    Put32(d, 0, type);
    Put32(d, 4, number);
    Put32(d, 8, partition);
    return d;
}

std::string SwappedSerial(std::string serial) {
    if (serial.size() % 2) serial += ' ';
    for (std::size_t i = 0; i + 1 < serial.size(); i += 2) std::swap(serial[i], serial[i + 1]);
    return serial;
}

MemoryObject& AddIdentifiedDisk(MemoryBackend& backend, std::uint32_t n, std::int64_t size, std::int64_t sectorSize,
                                std::uint8_t busType, const DeviceTexts& texts) {
    MemoryObject& disk = backend.AddDisk(n, size, sectorSize);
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
