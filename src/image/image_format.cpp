// Raw and compressed image files: header, block records and the probe.
#include "image/image_format.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "image/block_codec.h"
#include "image/image_used_map.h"
#include "image/stream_trailer.h"
#include "base/byte_access.h"
#include "base/product.h"
#include "base/text_format.h"
#include "device/error_text.h"

namespace platix {
namespace {

// Header layout.
constexpr std::size_t kProductNameAt = 0;
// Each text field takes 256 bytes, one for the length and up to 255 for the text, so the five
// fields fill 0 to 1279 and the numbers start right after them at 1280.
constexpr std::size_t kVersionAt = 256;
constexpr std::size_t kModelAt = 512;
constexpr std::size_t kFirmwareAt = 768;
constexpr std::size_t kSerialAt = 1024;
constexpr std::size_t kLbaAt = 1280;
constexpr std::size_t kSectorSizeAt = 1288;
constexpr std::size_t kBusTypeAt = 1296;
constexpr std::size_t kMaxTransferAt = 1304;
constexpr std::size_t kRemovableAt = 1312;
constexpr std::size_t kMaxTextBytes = 255;

// Record layout.
constexpr std::int64_t kRecordHeaderSize = 8;
// A record begins with one of these markers and a 4-byte length that counts the whole record, its
// own 8 header bytes included.
constexpr char kCompressedMarker[4] = {'l', 'o', 'l', '!'};
constexpr char kZeroMarker[4] = {'o', 'm', 'g', '!'};
constexpr std::uint32_t kZeroRecordLength = 16;

// Raw image entries.
constexpr std::int64_t kRawSectorSize = 512;
constexpr std::int64_t kImageBusType = 200;
constexpr std::int64_t kRawMaxTransfer = 65536;


std::int64_t LoadSigned64(const std::uint8_t* p) { return static_cast<std::int64_t>(bytes::Load64(p)); }
void StoreSigned64(std::uint8_t* p, std::int64_t v) { bytes::Store64(p, static_cast<std::uint64_t>(v)); }

// Drops the last character of UTF-8 text (at least one byte when the text is not
// well formed).
void DropLastCharacter(std::string& text) {
    // The text must not be empty, or size() - 1 wraps around. UTF-8 continuation bytes have the
    // form 10xxxxxx: for a text ending in C3 A9 the loop steps back from A9 to C3, and the cut
    // falls before C3.
    std::size_t end = text.size() - 1;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
}

// The system's 8-bit form of `text`, at most 255 bytes: whole characters are
// dropped from the end until it fits, so no character is cut in half whatever
// the system's character set.
std::string FieldText(const std::string& text) {
    std::string program = text;
    std::string system = ToSystemText(program);
    while (system.size() > kMaxTextBytes && !program.empty()) {
        DropLastCharacter(program);
        system = ToSystemText(program);
    }
    if (system.size() > kMaxTextBytes) system.resize(kMaxTextBytes);
    return system;
}

void PutText(std::uint8_t* header, std::size_t at, const std::string& systemText) {
    // The length must fit its single byte, and more text would run into the next field. Bytes
    // after the text stay as the caller left them: zero in WriteImageHeader, which IsImageHeader
    // relies on for the product name.
    const std::size_t n = std::min(systemText.size(), kMaxTextBytes);
    header[at] = static_cast<std::uint8_t>(n);
    std::memcpy(header + at + 1, systemText.data(), n);
}

std::string GetText(const std::uint8_t* header, std::size_t at) {
    const std::size_t n = header[at];
    return FromSystemText(std::string_view(reinterpret_cast<const char*>(header + at + 1), n));
}

std::string FileNameOf(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The logical size a header announces, or -1 when its values cannot describe a
// device: negative counts, no sector size, or a product beyond 64 bits.
std::int64_t HeaderImageSize(const TIdentifyDeviceData& id) {
    if (id.LBA < 0 || id.SectorSize <= 0) return -1;
    // Dividing first keeps the check itself from overflowing: with 512-byte sectors the largest
    // LBA accepted is 18014398509481983, and the product below then fits a signed 64-bit number.
    if (id.LBA > std::numeric_limits<std::int64_t>::max() / id.SectorSize) return -1;
    return id.LBA * id.SectorSize;
}

// The sections a finished image may carry after its records: true when the header
// names one starting at `at` (at 1,576 the record index's offset, at 1,608 that of
// the map of the used space).
bool HeaderNamesSectionAt(Handle handle, std::int64_t at) {
    constexpr std::int64_t kSectionOffsets[] = {1576, 1608};
    // The seeks and reads here move the handle's position, so a caller that goes on reading must
    // seek again. Fields left at zero match nothing, as both callers ask only about offsets of at
    // least kImageHeaderSize.
    for (const std::int64_t field : kSectionOffsets) {
        std::uint8_t value[8] = {};
        if (SeekTo(handle, field) == field && ReadDevice(handle, value, 8) == 8 && LoadSigned64(value) == at)
            return true;
    }
    // A streamed image saved into a file: the sections its trailer names, or the
    // trailer itself right after the records.
    StreamTrailer trailer;
    return ReadStreamTrailerOfFile(handle, trailer) &&
           (trailer.IndexOffset == at || (trailer.HasUsedNote && trailer.Used.MapOffset == at) ||
            trailer.TrailerAt == at);
}

}  // namespace

bool IsCompressedImageName(const std::string& path) {
    const std::string name = FileNameOf(path);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    std::string extension = name.substr(dot);
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return extension == ".imgc";
}

std::uint32_t WriteImageHeader(Handle handle, const TIdentifyDeviceData& id, bool streamed) {
    // Starts as zeros and is written whole, so a digest stored by WriteImageDigest has to come
    // after this write or it is overwritten.
    std::uint8_t header[kImageHeaderSize] = {};
    PutText(header, kProductNameAt, kProductName);
    PutText(header, kVersionAt, kProductVersion);
    PutText(header, kModelAt, FieldText(id.Model));
    PutText(header, kFirmwareAt, FieldText(id.FW));
    PutText(header, kSerialAt, FieldText(id.SN));
    StoreSigned64(header + kLbaAt, id.LBA);
    StoreSigned64(header + kSectorSizeAt, id.SectorSize);
    StoreSigned64(header + kBusTypeAt, id.BusType);
    StoreSigned64(header + kMaxTransferAt, id.MaximumSectorsTransfer);
    header[kRemovableAt] = id.RemovableMedia ? 1 : 0;
    if (streamed) MarkStreamedHeader(header);
    if (WriteDevice(handle, header, kImageHeaderSize) != kImageHeaderSize) {
        const std::uint32_t code = LastError();
        // A short write may leave no error code; kErrorGenFailure keeps it from being reported as
        // success.
        return code != kErrorSuccess ? code : kErrorGenFailure;
    }
    return kErrorSuccess;
}

std::uint32_t ReadImageHeader(Handle handle, TDeviceTable& entry) {
    std::uint8_t header[kImageHeaderSize] = {};
    ReadDevice(handle, header, kImageHeaderSize);
    const std::uint32_t code = LastError();
    DecodeImageHeader(header, entry);
    return code;
}

// Checks nothing: the numbers are taken as stored, and a caller that needs a usable size passes
// the result through HeaderImageSize, as IsImageHeader and ProbeImageFile do. FilePath and
// FileSize are left alone.
void DecodeImageHeader(const std::uint8_t* header, TDeviceTable& entry) {
    TIdentifyDeviceData& id = entry.IdentifyData;
    id.Model = "IMAGE of " + GetText(header, kModelAt);
    id.FW = GetText(header, kFirmwareAt);
    id.SN = GetText(header, kSerialAt);
    id.LBA = LoadSigned64(header + kLbaAt);
    id.SectorSize = LoadSigned64(header + kSectorSizeAt);
    id.BusType = LoadSigned64(header + kBusTypeAt);
    id.MaximumSectorsTransfer = LoadSigned64(header + kMaxTransferAt);
    id.RemovableMedia = header[kRemovableAt] != 0;
    entry.FileVersion = GetText(header, kVersionAt);
}

bool IsImageHeader(const std::uint8_t* header, std::int64_t length, TDeviceTable& entry) {
    // A product name of printable characters, zeros after it in its field, and a
    // sector size a disk has: no disk's first sectors look like this by chance.
    if (length < kImageHeaderSize) return false;
    const std::size_t name = header[kProductNameAt];
    if (name == 0 || name > 64) return false;
    for (std::size_t i = 1; i < 256; ++i) {
        const std::uint8_t c = header[kProductNameAt + i];
        // With a length byte of 5, bytes 1 to 5 must be printable ASCII and bytes 6 to 255 zero.
        if (i <= name ? (c < 0x20 || c > 0x7E) : c != 0) return false;
    }
    const std::int64_t sector = LoadSigned64(header + kSectorSizeAt);
    if (sector < 512 || sector > 65536 || (sector & (sector - 1)) != 0) return false;
    // entry is untouched when a check above fails, but an unusable size below returns false after
    // it has been overwritten.
    entry = TDeviceTable{};
    DecodeImageHeader(header, entry);
    const std::int64_t size = HeaderImageSize(entry.IdentifyData);
    if (size <= 0) return false;
    entry.IsFile = true;
    entry.IsCompressed = true;
    entry.FileSize = size;
    return true;
}

std::uint32_t EncodeBlockRecord(const std::uint8_t* block, std::int64_t blockSize, std::uint8_t* pack,
                                CompressionLevel level) {
    // 0 is no valid record length, so it tells the caller that nothing was put into pack.
    if (blockSize < 0 || blockSize > kMaxBlockSize) return 0;
    if (bytes::IsAllZero(block, static_cast<std::size_t>(blockSize))) return EncodeZeroRecord(blockSize, pack);
    std::memcpy(pack, kCompressedMarker, 4);
    // The payload goes behind the 8 header bytes and the length is filled in afterwards, as it is
    // known only then: 1,000 payload bytes give a record length of 1,008.
    const std::int64_t n = CompressBlock(level, block, blockSize, pack + kRecordHeaderSize);
    const auto recordLength = static_cast<std::uint32_t>(n + kRecordHeaderSize);
    bytes::Store32(pack + 4, recordLength);
    return recordLength;
}

std::uint32_t EncodeZeroRecord(std::int64_t blockSize, std::uint8_t* pack) {
    std::memcpy(pack, kZeroMarker, 4);
    bytes::Store32(pack + 4, kZeroRecordLength);
    StoreSigned64(pack + 8, blockSize);
    return kZeroRecordLength;
}

std::uint32_t EncodeBlockRecord(CopyBuffers& buffers, std::int64_t blockSize, CompressionLevel level) {
    return EncodeBlockRecord(buffers.DataBuffer.get(), blockSize, buffers.PackBuffer.get(), level);
}

RecordOutcome ReadStoredRecord(Handle handle, BlockSlot& slot, std::int64_t& blockSize, std::int64_t remaining) {
    // A block must fit both the buffer and what is left of the image: with 1 MiB remaining, a
    // record for a 2 MiB block is refused, so a restored block does not reach past the image's
    // end.
    const std::int64_t limit = std::min(remaining, kMaxBlockSize);
    std::uint8_t head[kRecordHeaderSize];
    if (ReadDevice(handle, head, kRecordHeaderSize) != kRecordHeaderSize) return RecordOutcome::EndOfImage;
    const std::uint32_t recordLength = bytes::Load32(head + 4);
    // A length that cannot hold its own 8 bytes, or a payload larger than the record
    // buffer, is no record this program writes: the header itself is damaged.
    if (recordLength < kRecordHeaderSize || recordLength > kPackBufferSize) return RecordOutcome::BadHeader;
    const std::int64_t payloadLength = static_cast<std::int64_t>(recordLength) - kRecordHeaderSize;
    if (ReadDevice(handle, slot.Pack, payloadLength) != payloadLength) return RecordOutcome::PayloadCut;
    slot.PackLength = payloadLength;

    if (std::memcmp(head, kZeroMarker, 4) == 0) {
        // The 8-byte block length must be there and lie between 1 and MaxBlockSize.
        const std::int64_t length = payloadLength >= 8 ? LoadSigned64(slot.Pack) : 0;
        if (length < 1 || length > limit) return RecordOutcome::BadHeader;
        slot.StoredAsZeros = true;
        blockSize = length;
        return RecordOutcome::Restored;
    }
    if (std::memcmp(head, kCompressedMarker, 4) == 0) {
        // The length is taken before the block is restored, so the caller knows where the next
        // block belongs while this one still waits to be decoded.
        const std::int64_t length = PayloadBlockLength(slot.Pack, payloadLength);
        if (length < 1 || length > limit) return RecordOutcome::BadPayload;
        slot.StoredAsZeros = false;
        blockSize = length;
        return RecordOutcome::Restored;
    }
    return RecordOutcome::BadHeader;
}

bool RestoreStoredRecord(BlockSlot& slot, std::int64_t blockSize) {
    if (slot.StoredAsZeros) {
        // Only the block's own bytes are zeroed: nothing reads the data past them.
        std::memset(slot.Data, 0, static_cast<std::size_t>(blockSize));
        return true;
    }
    // The capacity given is the full buffer, yet the result must equal the length ReadStoredRecord
    // reported, so a payload that yields fewer or more bytes is refused.
    return DecompressBlock(slot.Pack, slot.PackLength, slot.Data, kMaxBlockSize) == blockSize;
}

RecordOutcome ReadBlockRecord(Handle handle, std::uint8_t* pack, std::uint8_t* block, std::int64_t& blockSize,
                              std::int64_t remaining) {
    BlockSlot slot;
    slot.Pack = pack;
    slot.Data = block;
    // Kept apart from blockSize so that the caller's value changes only when the block has been
    // restored.
    std::int64_t length = 0;
    const RecordOutcome outcome = ReadStoredRecord(handle, slot, length, remaining);
    if (outcome != RecordOutcome::Restored) return outcome;
    if (!RestoreStoredRecord(slot, length)) return RecordOutcome::BadPayload;
    blockSize = length;
    return RecordOutcome::Restored;
}

RecordOutcome ReadBlockRecord(Handle handle, CopyBuffers& buffers, std::int64_t& blockSize, std::int64_t remaining) {
    return ReadBlockRecord(handle, buffers.PackBuffer.get(), buffers.DataBuffer.get(), blockSize, remaining);
}

bool ImageEndsAfterLastBlock(Handle handle, std::int64_t recordsEnd) {
    std::uint8_t next = 0;
    // Tries one byte at the current position, which must be right after the last record. A failed
    // read counts as the end too.
    if (ReadDevice(handle, &next, 1) != 1) return true;
    // An offset below the header's end, the default -1 included, can name no section, so a further
    // byte then makes the result false.
    return recordsEnd >= kImageHeaderSize && HeaderNamesSectionAt(handle, recordsEnd);
}

bool MeasureImageRecords(Handle handle, ImageExtent& extent) {
    extent = ImageExtent{};
    if (!GetDeviceFileSize(handle, extent.Found)) return false;
    std::int64_t at = kImageHeaderSize;
    extent.Needed = std::max(at, extent.Found);
    if (extent.Found < at) {
        extent.Cut = true;
        extent.Needed = at;
        return true;
    }
    while (at < extent.Found) {
        // The used map and the record index follow the records where the header says.
        if (HeaderNamesSectionAt(handle, at)) break;
        std::uint8_t head[kRecordHeaderSize];
        // A file of 4,100 bytes has 4 bytes after the header, too few for a record's 8, so Needed
        // becomes 4,104.
        if (extent.Found - at < kRecordHeaderSize) {
            extent.Cut = true;
            extent.Needed = at + kRecordHeaderSize;
            return true;
        }
        // The seek is needed on each round: HeaderNamesSectionAt has moved the position, and the
        // previous record's payload was not read.
        if (SeekTo(handle, at) != at || ReadDevice(handle, head, kRecordHeaderSize) != kRecordHeaderSize) return false;
        const std::uint32_t length = bytes::Load32(head + 4);
        if ((std::memcmp(head, kZeroMarker, 4) != 0 && std::memcmp(head, kCompressedMarker, 4) != 0) ||
            length < kRecordHeaderSize || length > kPackBufferSize)
            return false;
        // The length was checked to be at least 8, so the offset grows on each round and the loop
        // ends.
        at += length;
        // A record at 4,096 with length 1,000 ends at 5,096; in a file of 5,000 bytes it is cut,
        // Needed is 5,096 and the record is not counted.
        if (at > extent.Found) {
            extent.Cut = true;
            extent.Needed = at;
            return true;
        }
        ++extent.Records;
    }
    return true;
}

void DescribeRawData(const std::string& name, std::int64_t bytes, TDeviceTable& entry) {
    entry = TDeviceTable{};
    entry.IsFile = true;
    entry.FilePath = name;
    entry.FileSize = bytes;
    TIdentifyDeviceData& id = entry.IdentifyData;
    id.Model = "RAW " + name;
    // Rounds up without adding to the byte count first, which could overflow: 1,000 bytes give 1 +
    // 1 = 2 sectors, while FileSize keeps the exact 1,000.
    id.LBA = bytes / kRawSectorSize + (bytes % kRawSectorSize != 0 ? 1 : 0);
    id.SectorSize = kRawSectorSize;
    id.BusType = kImageBusType;
    id.MaximumSectorsTransfer = kRawMaxTransfer;
}

bool ProbeImageFile(const std::string& path, TDeviceTable& entry) {
    entry = TDeviceTable{};
    const Handle handle = OpenDevice(path, kGenericRead, kShareRead, kOpenExisting, kFileAttributeNormal);
    if (handle == kInvalidHandle) return false;
    std::int64_t size = 0;
    // Each return after the open calls CloseDevice itself; a new early exit must do the same or
    // the handle leaks.
    if (!GetDeviceFileSize(handle, size)) {
        CloseDevice(handle);
        return false;
    }
    entry.IsFile = true;
    entry.FilePath = path;
    entry.FileSize = size;
    TIdentifyDeviceData& id = entry.IdentifyData;
    if (IsCompressedImageName(path)) {
        entry.IsCompressed = true;
        if (ReadImageHeader(handle, entry) != kErrorSuccess) {
            CloseDevice(handle);
            return false;
        }
        const std::int64_t imageSize = HeaderImageSize(id);
        if (imageSize < 0) {
            CloseDevice(handle);
            return false;
        }
        // From here on FileSize is the size of the data described, not of the file: an LBA of
        // 1,000 with 512-byte sectors gives 512,000.
        entry.FileSize = imageSize;
    } else {
        entry.IsCompressed = false;
        id.Model = "RAW " + FileNameOf(path);
        id.LBA = size / kRawSectorSize + (size % kRawSectorSize != 0 ? 1 : 0);
        id.SectorSize = kRawSectorSize;
        id.BusType = kImageBusType;
        id.MaximumSectorsTransfer = kRawMaxTransfer;
    }
    CloseDevice(handle);
    // An empty raw file has no sectors, and a compressed image whose header announces none passes
    // the size check above with 0; neither can serve as a source.
    return id.LBA != 0;
}

}  // namespace platix
