// Any byte string as an ".imgc" file: the probe, then every record until the reader
// stops, through the in-memory device backend. Nothing may read or write outside its
// buffers, a restored block must have a length the copy loop can take, and the
// reader must stop with one of its outcomes.
//
// The input is the used part of the header (its first 1,313 bytes; fewer when the
// input is shorter) followed by the records; the header is padded to 4,096 bytes with
// zeros as the writer pads it, so the fuzzer spends its bytes where they are read.
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "image/copy_buffers.h"
#include "image/image_format.h"
#include "support/memory_backend.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static platix::CopyBuffers buffers;
    platix::testing::MemoryBackend backend;
    platix::ScopedDeviceBackend guard(backend);
    constexpr std::size_t kHeaderUsed = 1313;
    const std::size_t headerPart = size < kHeaderUsed ? size : kHeaderUsed;
    std::vector<std::uint8_t> file(data, data + headerPart);
    file.resize(platix::kImageHeaderSize, 0);
    file.insert(file.end(), data + headerPart, data + size);
    backend.AddFile("/fuzz.imgc", std::move(file));

    platix::TDeviceTable entry;
    const bool usable = platix::ProbeImageFile("/fuzz.imgc", entry);
    if (usable && (entry.IdentifyData.LBA <= 0 || entry.FileSize < 0)) std::abort();

    const platix::Handle h = platix::OpenDevice("/fuzz.imgc", platix::kGenericRead, platix::kShareRead,
                                                platix::kOpenExisting, platix::kFileAttributeNormal);
    if (h == platix::kInvalidHandle || platix::SeekTo(h, platix::kImageHeaderSize) != platix::kImageHeaderSize) {
        platix::CloseDevice(h);
        return 0;
    }
    platix::RecordOutcome outcome = platix::RecordOutcome::Restored;
    while (outcome == platix::RecordOutcome::Restored) {
        std::int64_t blockSize = 0;
        outcome = platix::ReadBlockRecord(h, buffers, blockSize);
        if (outcome == platix::RecordOutcome::Restored && (blockSize < 1 || blockSize > platix::kMaxBlockSize))
            std::abort();
    }
    // The end or the damage, named by one of the reader's outcomes.
    switch (outcome) {
        case platix::RecordOutcome::EndOfImage:
        case platix::RecordOutcome::BadHeader:
        case platix::RecordOutcome::PayloadCut:
        case platix::RecordOutcome::BadPayload: break;
        default: std::abort();
    }
    platix::CloseDevice(h);
    return 0;
}
