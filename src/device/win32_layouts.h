// The byte layouts of the Windows control-code buffers the program sends and reads,
// and the names of the Windows volume paths. Identification and volume locking read
// them, the Linux control handlers and the tests' in-memory backend write them: every
// side takes the offsets from here. All fields are little-endian.
//
// Each layout is given as a record of the Windows field types (so the compiler lays
// it out as the Windows headers do) and as named byte offsets that are checked
// against it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platix::win32 {

// "\\.\" followed by a volume root (a drive letter and colon) names a volume.
inline constexpr std::string_view kVolumePrefix = "\\\\.\\";
// Device type of disk volumes in STORAGE_DEVICE_NUMBER.
inline constexpr std::uint32_t kFileDeviceDisk = 7;

// DISK_GEOMETRY (IOCTL_DISK_GET_DRIVE_GEOMETRY).
struct DiskGeometry {
    std::int64_t Cylinders;
    std::uint32_t MediaType;
    std::uint32_t TracksPerCylinder;
    std::uint32_t SectorsPerTrack;
    std::uint32_t BytesPerSector;
};
namespace geometry {
inline constexpr std::size_t kCylinders = offsetof(DiskGeometry, Cylinders);
inline constexpr std::size_t kMediaType = offsetof(DiskGeometry, MediaType);
inline constexpr std::size_t kTracksPerCylinder = offsetof(DiskGeometry, TracksPerCylinder);
inline constexpr std::size_t kSectorsPerTrack = offsetof(DiskGeometry, SectorsPerTrack);
inline constexpr std::size_t kBytesPerSector = offsetof(DiskGeometry, BytesPerSector);
inline constexpr std::uint32_t kSize = sizeof(DiskGeometry);
inline constexpr std::uint32_t kFixedMedia = 12;  // MEDIA_TYPE FixedMedia
}  // namespace geometry
static_assert(geometry::kSize == 24 && geometry::kMediaType == 8 && geometry::kBytesPerSector == 20);

// GET_LENGTH_INFORMATION (IOCTL_DISK_GET_LENGTH_INFO).
struct GetLengthInformation {
    std::int64_t Length;
};
namespace length_info {
inline constexpr std::size_t kLength = offsetof(GetLengthInformation, Length);
inline constexpr std::uint32_t kSize = sizeof(GetLengthInformation);
}  // namespace length_info
static_assert(length_info::kSize == 8 && length_info::kLength == 0);

// STORAGE_PROPERTY_QUERY (input of IOCTL_STORAGE_QUERY_PROPERTY).
struct StoragePropertyQuery {
    std::uint32_t PropertyId;
    std::uint32_t QueryType;
    std::uint8_t AdditionalParameters[1];
};
namespace property_query {
inline constexpr std::size_t kPropertyId = offsetof(StoragePropertyQuery, PropertyId);
inline constexpr std::size_t kQueryType = offsetof(StoragePropertyQuery, QueryType);
// The part a request must hold at least: the property and the query type.
inline constexpr std::uint32_t kMinimumSize = offsetof(StoragePropertyQuery, AdditionalParameters);
inline constexpr std::uint32_t kSize = sizeof(StoragePropertyQuery);
inline constexpr std::uint32_t kStorageDeviceProperty = 0;
inline constexpr std::uint32_t kStorageAdapterProperty = 1;
inline constexpr std::uint32_t kPropertyStandardQuery = 0;
}  // namespace property_query
static_assert(property_query::kSize == 12 && property_query::kQueryType == 4 && property_query::kMinimumSize == 8);

// STORAGE_ADAPTER_DESCRIPTOR (answer to StorageAdapterProperty).
struct StorageAdapterDescriptor {
    std::uint32_t Version;
    std::uint32_t Size;
    std::uint32_t MaximumTransferLength;
    std::uint32_t MaximumPhysicalPages;
    std::uint32_t AlignmentMask;
    std::uint8_t AdapterUsesPio;
    std::uint8_t AdapterScansDown;
    std::uint8_t CommandQueueing;
    std::uint8_t AcceleratedTransfer;
    std::uint8_t BusType;
    std::uint16_t BusMajorVersion;
    std::uint16_t BusMinorVersion;
    std::uint8_t SrbType;
    std::uint8_t AddressType;
};
namespace adapter_descriptor {
inline constexpr std::size_t kVersion = offsetof(StorageAdapterDescriptor, Version);
inline constexpr std::size_t kSizeField = offsetof(StorageAdapterDescriptor, Size);
inline constexpr std::size_t kMaximumTransferLength = offsetof(StorageAdapterDescriptor, MaximumTransferLength);
inline constexpr std::size_t kMaximumPhysicalPages = offsetof(StorageAdapterDescriptor, MaximumPhysicalPages);
inline constexpr std::size_t kAlignmentMask = offsetof(StorageAdapterDescriptor, AlignmentMask);
inline constexpr std::size_t kBusType = offsetof(StorageAdapterDescriptor, BusType);
inline constexpr std::uint32_t kSize = sizeof(StorageAdapterDescriptor);
}  // namespace adapter_descriptor
static_assert(adapter_descriptor::kSize == 32 && adapter_descriptor::kMaximumTransferLength == 8 &&
              adapter_descriptor::kAlignmentMask == 16 && adapter_descriptor::kBusType == 24);

// STORAGE_DEVICE_DESCRIPTOR (answer to StorageDeviceProperty): a fixed header, then
// the texts the offsets point at, each ended by a zero byte.
struct StorageDeviceDescriptor {
    std::uint32_t Version;
    std::uint32_t Size;
    std::uint8_t DeviceType;
    std::uint8_t DeviceTypeModifier;
    std::uint8_t RemovableMedia;
    std::uint8_t CommandQueueing;
    std::uint32_t VendorIdOffset;
    std::uint32_t ProductIdOffset;
    std::uint32_t ProductRevisionOffset;
    std::uint32_t SerialNumberOffset;
    std::uint32_t BusType;
    std::uint32_t RawPropertiesLength;
    std::uint8_t RawDeviceProperties[1];
};
namespace device_descriptor {
inline constexpr std::size_t kVersion = offsetof(StorageDeviceDescriptor, Version);
inline constexpr std::size_t kSizeField = offsetof(StorageDeviceDescriptor, Size);
inline constexpr std::size_t kRemovableMedia = offsetof(StorageDeviceDescriptor, RemovableMedia);
inline constexpr std::size_t kVendorIdOffset = offsetof(StorageDeviceDescriptor, VendorIdOffset);
inline constexpr std::size_t kProductIdOffset = offsetof(StorageDeviceDescriptor, ProductIdOffset);
inline constexpr std::size_t kProductRevisionOffset = offsetof(StorageDeviceDescriptor, ProductRevisionOffset);
inline constexpr std::size_t kSerialNumberOffset = offsetof(StorageDeviceDescriptor, SerialNumberOffset);
inline constexpr std::size_t kBusType = offsetof(StorageDeviceDescriptor, BusType);
// The header the texts follow.
inline constexpr std::uint32_t kHeaderSize = sizeof(StorageDeviceDescriptor);
}  // namespace device_descriptor
static_assert(device_descriptor::kHeaderSize == 40 && device_descriptor::kRemovableMedia == 10 &&
              device_descriptor::kVendorIdOffset == 12 && device_descriptor::kSerialNumberOffset == 24 &&
              device_descriptor::kBusType == 28);

// STORAGE_DEVICE_NUMBER (IOCTL_STORAGE_GET_DEVICE_NUMBER).
struct StorageDeviceNumber {
    std::uint32_t DeviceType;
    std::uint32_t DeviceNumber;
    std::uint32_t PartitionNumber;
};
namespace device_number {
inline constexpr std::size_t kDeviceType = offsetof(StorageDeviceNumber, DeviceType);
inline constexpr std::size_t kDeviceNumber = offsetof(StorageDeviceNumber, DeviceNumber);
inline constexpr std::size_t kPartitionNumber = offsetof(StorageDeviceNumber, PartitionNumber);
inline constexpr std::uint32_t kSize = sizeof(StorageDeviceNumber);
}  // namespace device_number
static_assert(device_number::kSize == 12 && device_number::kPartitionNumber == 8);

// GETVERSIONINPARAMS (SMART_GET_VERSION). The program asks with a larger buffer.
struct GetVersionInParams {
    std::uint8_t bVersion;
    std::uint8_t bRevision;
    std::uint8_t bReserved;
    std::uint8_t bIDEDeviceMap;
    std::uint32_t fCapabilities;
    std::uint32_t dwReserved[4];
};
namespace smart_version {
inline constexpr std::size_t kIdeDeviceMap = offsetof(GetVersionInParams, bIDEDeviceMap);
inline constexpr std::uint32_t kSize = sizeof(GetVersionInParams);
inline constexpr std::uint32_t kBufferSize = 28;
// Bits of bIDEDeviceMap that mark a slave device on one of the channels.
inline constexpr std::uint8_t kSlaveBits = 0xAA;
}  // namespace smart_version
static_assert(smart_version::kSize == 24 && smart_version::kIdeDeviceMap == 3 &&
              smart_version::kBufferSize >= smart_version::kSize);

// IOCTL_SCSI_GET_INQUIRY_DATA: the byte whose bit 0 marks a slave device.
namespace scsi_inquiry {
inline constexpr std::size_t kSlaveByte = 13;
inline constexpr std::uint8_t kSlaveBit = 0x01;
}  // namespace scsi_inquiry

}  // namespace platix::win32
