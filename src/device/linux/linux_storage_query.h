// IOCTL_STORAGE_QUERY_PROPERTY on Linux: the adapter and device descriptors of a
// disk, in the Windows layouts, filled from sysfs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platix {

// Windows storage bus types this backend reports.
inline constexpr std::uint8_t kBusUnknown = 0;
inline constexpr std::uint8_t kBusScsi = 1;
inline constexpr std::uint8_t kBusAta = 3;
inline constexpr std::uint8_t kBusUsb = 7;
inline constexpr std::uint8_t kBusSas = 10;
inline constexpr std::uint8_t kBusSata = 11;
inline constexpr std::uint8_t kBusSd = 12;
inline constexpr std::uint8_t kBusMmc = 13;
inline constexpr std::uint8_t kBusVirtual = 14;
inline constexpr std::uint8_t kBusFileBackedVirtual = 15;
inline constexpr std::uint8_t kBusNvme = 17;

// What decides the bus of a disk.
struct BusFacts {
    std::string DiskName;     // "sda", "nvme0n1", "loop2", ...
    std::string DevicePath;   // the disk's sysfs directory, links resolved
    std::string MmcType;      // "SD" or "MMC" for memory cards
    std::string SataSpeed;    // sata_spd of the disk's ATA link ("<unknown>" on parallel ATA)
};
std::uint8_t ClassifyBus(const BusFacts& facts);

// The identity texts of a disk.
struct DeviceIdentity {
    std::string Vendor;
    std::string Product;
    std::string Revision;
    std::string Serial;  // as the disk reports it
    bool Removable = false;
};

// STORAGE_ADAPTER_DESCRIPTOR (32 bytes).
std::vector<std::uint8_t> BuildAdapterDescriptor(std::uint8_t busType, std::uint32_t maximumTransferLength);
// STORAGE_DEVICE_DESCRIPTOR with its texts, at most `room` bytes. The serial is
// stored with the bytes of every pair swapped, as readers of this descriptor
// expect, so that they read back the serial the disk reports.
std::vector<std::uint8_t> BuildDeviceDescriptor(const DeviceIdentity& identity, std::uint8_t busType,
                                                std::size_t room = 512);
// The serial bytes as delivered: pairs swapped, an odd length padded with a blank.
std::string SwapSerialForDescriptor(std::string serial);

// The serial in a SCSI unit serial number page (VPD 0x80).
std::string SerialFromVpdPage80(const std::string& page);

// The bus and identity of the disk whose sysfs directory is `diskDir`.
BusFacts ReadBusFacts(const std::string& diskName, const std::string& diskDir);
DeviceIdentity ReadDeviceIdentity(const std::string& diskDir, std::uint8_t busType);
// The largest transfer of the disk's queue in bytes.
std::uint32_t ReadMaximumTransferLength(const std::string& diskDir);

}  // namespace platix
