/*
 * Finds the partition table of a disk image and fills an ImageLayout with it, or with an error
 * code. A compressed image is read through an ImageReader wrapped in a callback, so that
 * ReadDiskLayoutOf sees plain disk bytes; otherwise the image is opened as a device and handed to
 * ReadDiskLayout. Unreadable ranges are collected on the compressed path only.
 */
#include "image/image_layout.h"

#include <algorithm>
#include <memory>

#include "image/image_format.h"
#include "image/image_reader.h"

namespace platix {
namespace {

void ReadCompressed(const std::string& path, std::uint32_t sectorSize, ImageLayout& result) {
    ImageReader::OpenFailure why = ImageReader::OpenFailure::None;
    const std::unique_ptr<ImageReader> reader = ImageReader::Open(path, why);
    if (!reader) {
        const std::uint32_t error = LastError();
        // Error must not read as success while Found stays false, so kErrorIoDevice replaces an
        // empty LastError.
        result.Error = error != kErrorSuccess ? error : kErrorIoDevice;
        return;
    }
    // A range that fails is read again record by record, so that only the
    // damaged records' parts are named.
    const RecordIndex& index = reader->Index();
    const DiskBytesReader read = [&](std::int64_t offset, void* data, std::int64_t count) {
        auto* out = static_cast<std::uint8_t*>(data);
        if (reader->Read(out, count, offset)) return true;
        // Each step runs to the end of the record that holds `at`, or to the end of the range when
        // Find gives -1. With records ending at 100 and 200, a read of 120 bytes at 50 is retried
        // as 50 to 100 and 100 to 170.
        for (std::int64_t at = offset; at < offset + count;) {
            const std::int64_t k = index.Find(at);
            const std::int64_t end =
                k < 0 ? offset + count : std::min(offset + count, index.Records[static_cast<std::size_t>(k)].SourceEnd());
            if (k < 0 || !reader->Read(out + (at - offset), end - at, at)) result.Unreadable.Add(at, end - at);
            at = end;
        }
        return false;
    };
    if (ReadDiskLayoutOf(read, reader->Size(), sectorSize, result.Layout))
        result.Found = true;
    else
        result.Error = LastError();
}

}  // namespace

ImageLayout ReadImageLayout(const std::string& path, const TDeviceTable& entry) {
    ImageLayout result;
    const std::uint32_t sectorSize =
        entry.IdentifyData.SectorSize > 0 ? static_cast<std::uint32_t>(entry.IdentifyData.SectorSize) : 512;
    if (entry.IsCompressed) {
        ReadCompressed(path, sectorSize, result);
        return result;
    }
    const Handle h = OpenDevice(path, kGenericRead, kShareRead, kOpenExisting, kNoFlags);
    if (h == kInvalidHandle) {
        result.Error = LastError();
        return result;
    }
    if (ReadDiskLayout(h, sectorSize, result.Layout))
        result.Found = true;
    else
        result.Error = LastError();
    CloseDevice(h);
    return result;
}

}  // namespace platix
