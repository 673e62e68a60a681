// Any byte string as the records and record index of an ".imgc" file: the index is
// loaded (read, or walked from the record headers when it is damaged) and every
// byte of the disk read through the random-access reader, through the in-memory
// device backend. The index must describe records that follow each other inside the
// announced size, and no read may touch memory outside its buffers.
//
// The input: the disk's size in 512-byte sectors (2 bytes), the index's file offset
// as the header stores it (8 bytes), then the file from offset 4,096 on.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/byte_access.h"
#include "image/copy_buffers.h"
#include "image/image_format.h"
#include "image/image_reader.h"
#include "image/record_index.h"
#include "support/memory_backend.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 10) return 0;
    platix::testing::MemoryBackend backend;
    platix::ScopedDeviceBackend guard(backend);
    const std::int64_t sectors = 1 + platix::bytes::Load16(data);
    std::vector<std::uint8_t> file(platix::kImageHeaderSize, 0);
    platix::bytes::Store64(file.data() + 1280, static_cast<std::uint64_t>(sectors));
    platix::bytes::Store64(file.data() + 1288, 512);
    std::memcpy(file.data() + platix::kIndexOffsetAt, data + 2, 8);
    file.insert(file.end(), data + 10, data + size);
    backend.AddFile("/fuzz.imgc", std::move(file));

    const std::int64_t imageBytes = sectors * 512;
    const platix::Handle h = platix::OpenDevice("/fuzz.imgc", platix::kGenericRead, platix::kShareRead,
                                                platix::kOpenExisting, platix::kFileAttributeNormal);
    if (h == platix::kInvalidHandle) return 0;
    const platix::RecordIndex index = platix::LoadRecordIndex(h, imageBytes);
    platix::CloseDevice(h);
    std::int64_t source = 0;
    for (const platix::IndexedRecord& r : index.Records) {
        if (r.SourceAt != source || r.BlockLength < 1 || r.BlockLength > platix::kMaxBlockSize) std::abort();
        if (r.RecordLength <= 8 || r.RecordLength > platix::kPackBufferSize) std::abort();
        source += r.BlockLength;
    }
    if (source != index.WalkEnd || index.WalkEnd > imageBytes) std::abort();

    platix::ImageReader::OpenFailure failure = platix::ImageReader::OpenFailure::None;
    auto reader = platix::ImageReader::Open("/fuzz.imgc", failure, 65536);
    if (!reader) return 0;
    std::vector<std::uint8_t> out(static_cast<std::size_t>(imageBytes));
    reader->Read(out.data(), imageBytes, 0);
    for (std::int64_t at = 0; at < imageBytes; at += 4096) reader->Read(out.data(), 512, at);
    return 0;
}
