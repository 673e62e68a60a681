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

// DRIVE_LAYOUT_INFORMATION_EX (IOCTL_DISK_GET_DRIVE_LAYOUT_EX): a header, then
// PartitionCount entries of PARTITION_INFORMATION_EX. An MBR disk lists its four
// slots, then four per extended boot record, empty ones and containers included.
struct Guid {
    std::uint32_t Data1;
    std::uint16_t Data2, Data3;
    std::uint8_t Data4[8];
};
struct DriveLayoutInformationGpt {
    Guid DiskId;
    std::int64_t StartingUsableOffset;
    std::int64_t UsableLength;
    std::uint32_t MaxPartitionCount;
};
struct PartitionInformationMbr {
    std::uint8_t PartitionType;
    std::uint8_t BootIndicator;
    std::uint8_t RecognizedPartition;
    std::uint32_t HiddenSectors;
    Guid PartitionId;
};
struct PartitionInformationGpt {
    Guid PartitionType;
    Guid PartitionId;
    std::uint64_t Attributes;
    char16_t Name[36];
};
struct PartitionInformationEx {
    std::uint32_t PartitionStyle;
    std::int64_t StartingOffset;
    std::int64_t PartitionLength;
    std::uint32_t PartitionNumber;
    std::uint8_t RewritePartition;
    std::uint8_t IsServicePartition;
    union {
        PartitionInformationMbr Mbr;
        PartitionInformationGpt Gpt;
    };
};
struct DriveLayoutInformationEx {
    std::uint32_t PartitionStyle;
    std::uint32_t PartitionCount;
    union {
        std::uint32_t MbrSignature;
        DriveLayoutInformationGpt Gpt;
    };
    PartitionInformationEx PartitionEntry[1];
};
namespace drive_layout {
inline constexpr std::size_t kPartitionStyle = offsetof(DriveLayoutInformationEx, PartitionStyle);
inline constexpr std::size_t kPartitionCount = offsetof(DriveLayoutInformationEx, PartitionCount);
inline constexpr std::size_t kEntries = offsetof(DriveLayoutInformationEx, PartitionEntry);
inline constexpr std::size_t kEntrySize = sizeof(PartitionInformationEx);
inline constexpr std::size_t kStartingOffset = offsetof(PartitionInformationEx, StartingOffset);
inline constexpr std::size_t kPartitionLength = offsetof(PartitionInformationEx, PartitionLength);
inline constexpr std::size_t kPartitionNumber = offsetof(PartitionInformationEx, PartitionNumber);
inline constexpr std::size_t kMbrType = offsetof(PartitionInformationEx, Mbr.PartitionType);
inline constexpr std::size_t kGptType = offsetof(PartitionInformationEx, Gpt.PartitionType);
inline constexpr std::size_t kGptName = offsetof(PartitionInformationEx, Gpt.Name);
inline constexpr std::uint32_t kStyleMbr = 0, kStyleGpt = 1, kStyleRaw = 2;
// Room for 128 entries, as many as a GPT has.
inline constexpr std::uint32_t kBufferSize = kEntries + 128 * kEntrySize;
}  // namespace drive_layout
static_assert(drive_layout::kEntries == 48 && drive_layout::kEntrySize == 144 && drive_layout::kStartingOffset == 8 &&
              drive_layout::kPartitionLength == 16 && drive_layout::kPartitionNumber == 24 &&
              drive_layout::kMbrType == 32 && drive_layout::kGptType == 32 && drive_layout::kGptName == 72);

// VOLUME_BITMAP_BUFFER (FSCTL_GET_VOLUME_BITMAP; its input is the starting
// cluster, STARTING_LCN_INPUT_BUFFER, 8 bytes): from StartingLcn (rounded down to a
// multiple of 8), BitmapSize clusters, one bit each, bit k%8 of byte k/8, set when
// in use. A buffer too small for the rest ends the call with ERROR_MORE_DATA.
struct VolumeBitmapBuffer {
    std::int64_t StartingLcn;
    std::int64_t BitmapSize;
    std::uint8_t Buffer[1];
};
namespace volume_bitmap {
inline constexpr std::size_t kStartingLcn = offsetof(VolumeBitmapBuffer, StartingLcn);
inline constexpr std::size_t kBitmapSize = offsetof(VolumeBitmapBuffer, BitmapSize);
inline constexpr std::size_t kBuffer = offsetof(VolumeBitmapBuffer, Buffer);
inline constexpr std::uint32_t kInputSize = 8;
}  // namespace volume_bitmap
static_assert(volume_bitmap::kBitmapSize == 8 && volume_bitmap::kBuffer == 16);

// VOLUME_DISK_EXTENTS (IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS), with room for one extent.
struct DiskExtent {
    std::uint32_t DiskNumber;
    std::int64_t StartingOffset;
    std::int64_t ExtentLength;
};
struct VolumeDiskExtents {
    std::uint32_t NumberOfDiskExtents;
    DiskExtent Extents[1];
};
namespace disk_extents {
inline constexpr std::size_t kCount = offsetof(VolumeDiskExtents, NumberOfDiskExtents);
inline constexpr std::size_t kDiskNumber = offsetof(VolumeDiskExtents, Extents[0].DiskNumber);
inline constexpr std::size_t kStartingOffset = offsetof(VolumeDiskExtents, Extents[0].StartingOffset);
inline constexpr std::size_t kExtentLength = offsetof(VolumeDiskExtents, Extents[0].ExtentLength);
inline constexpr std::uint32_t kSize = sizeof(VolumeDiskExtents);
}  // namespace disk_extents
static_assert(disk_extents::kDiskNumber == 8 && disk_extents::kStartingOffset == 16 && disk_extents::kSize == 32);

// NTFS_VOLUME_DATA_BUFFER (FSCTL_GET_NTFS_VOLUME_DATA): the fields the program reads.
namespace ntfs_volume_data {
inline constexpr std::size_t kTotalClusters = 16;
inline constexpr std::size_t kBytesPerCluster = 44;
inline constexpr std::uint32_t kSize = 96;
}  // namespace ntfs_volume_data

}  // namespace platix::win32
