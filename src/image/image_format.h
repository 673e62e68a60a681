// Raw and compressed (".imgc") image files: the 4,096-byte header, the block
// records, and the probe that turns an image file into a drive-table entry.
#pragma once

#include <cstdint>
#include <string>

#include "device/device_io.h"
#include "device/drive_entry.h"
#include "image/block_codec.h"
#include "image/block_slot.h"
#include "image/copy_buffers.h"

namespace platix {

// True when the lower-cased extension of `path` is ".imgc".
bool IsCompressedImageName(const std::string& path);

// Writes the header describing the source device `id` at the handle's current
// position; returns the system error code after the write (0 = success). A
// `streamed` header notes that a trailer ends the image (stream_trailer.h).
std::uint32_t WriteImageHeader(Handle handle, const TIdentifyDeviceData& id, bool streamed = false);
inline std::uint32_t WriteImageHeader(Handle handle, const TDeviceTable& source) {
    return WriteImageHeader(handle, source.IdentifyData);
}
// Reads the header at the handle's current position into the header-derived fields
// of `entry`; returns the system error code after the read (0 = success).
std::uint32_t ReadImageHeader(Handle handle, TDeviceTable& entry);
// The same from the header's bytes (kImageHeaderSize of them).
void DecodeImageHeader(const std::uint8_t* header, TDeviceTable& entry);
// Whether the bytes that begin a stream are the header of a compressed image this
// program can read (a product name and a size that describes a device); `entry`
// then holds what it describes, its FileSize the size the header announces.
bool IsImageHeader(const std::uint8_t* header, std::int64_t length, TDeviceTable& entry);

// Builds one record for the first `blockSize` bytes of `block` at the start of
// `pack`, compressed at `level`. Returns its RecordLength.
std::uint32_t EncodeBlockRecord(const std::uint8_t* block, std::int64_t blockSize, std::uint8_t* pack,
                                CompressionLevel level = CompressionLevel::Exact);
// Builds the zero-run record of a block of `blockSize` zero bytes at the start of
// `pack`, without looking at the block. Returns its RecordLength.
std::uint32_t EncodeZeroRecord(std::int64_t blockSize, std::uint8_t* pack);
// The same with DataBuffer and PackBuffer.
std::uint32_t EncodeBlockRecord(CopyBuffers& buffers, std::int64_t blockSize,
                                CompressionLevel level = CompressionLevel::Exact);

// What reading the next record found: its block, the end of the image, or what is
// wrong with the record (its reader says so and stops).
enum class RecordOutcome {
    Restored,
    EndOfImage,  // fewer than a record header's 8 bytes are left
    BadHeader,   // an unknown marker, an impossible length, or a block longer than the image leaves
    PayloadCut,  // the file ends, or cannot be read, inside the record
    BadPayload,  // the compressed payload does not decode to 1 to MaxBlockSize bytes
};
// Reads the next record at the handle's current position, its payload into `pack`
// (kPackBufferSize bytes). Restored: the block is in `block` (kMaxBlockSize bytes)
// and `blockSize` holds its length. A block longer than `remaining` (what the
// header leaves of the image) is a bad header.
RecordOutcome ReadBlockRecord(Handle handle, std::uint8_t* pack, std::uint8_t* block, std::int64_t& blockSize,
                              std::int64_t remaining = kMaxBlockSize);
// The same in two steps. ReadStoredRecord reads the next record into slot.Pack and
// checks everything but the compressed payload's body; Restored: `blockSize` holds
// the block's length. RestoreStoredRecord then puts the block into slot.Data
// (touching nothing but the slot); false when the payload does not decode to it.
RecordOutcome ReadStoredRecord(Handle handle, BlockSlot& slot, std::int64_t& blockSize,
                               std::int64_t remaining = kMaxBlockSize);
bool RestoreStoredRecord(BlockSlot& slot, std::int64_t blockSize);
// The same with PackBuffer and DataBuffer.
RecordOutcome ReadBlockRecord(Handle handle, CopyBuffers& buffers, std::int64_t& blockSize,
                              std::int64_t remaining = kMaxBlockSize);
// After the last block the header announces: true when the file ends there, or when
// what follows is a section the header names as starting at `recordsEnd` (the file
// offset after the last record; -1: unknown). False: what follows is no record this
// program writes, a bad header (the header announces less than the records hold).
bool ImageEndsAfterLastBlock(Handle handle, std::int64_t recordsEnd = -1);

// How far the records of a compressed image reach, read from their headers alone
// (payloads are skipped over, so a large image is measured in moments).
struct ImageExtent {
    bool Cut = false;         // the file ends inside a record or its header
    std::int64_t Needed = 0;  // the length the records the file begins need
    std::int64_t Found = 0;   // the file's length
    std::int64_t Records = 0; // complete records
};
// False when a record header is none this program writes (damage, not a cut).
bool MeasureImageRecords(Handle handle, ImageExtent& extent);

// Fills `entry` as raw data of `bytes` bytes named `name` (a stream's), in
// sectors of 512 bytes as a raw image file.
void DescribeRawData(const std::string& name, std::int64_t bytes, TDeviceTable& entry);

// Fills `entry` from an image file; true when it can serve as a source.
bool ProbeImageFile(const std::string& path, TDeviceTable& entry);

}  // namespace platix
