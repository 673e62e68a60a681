// The block records of an ".imgc" file read both ways the copy engine reads them:
// in two steps as a restore with codec workers does (ImageRecordSource: the stored
// record on the job's thread, then its restoring, then the digest the header stores
// checked at the end), and in one step (ReadBlockRecord). Both must restore the same
// blocks and stop at the same record for the same reason; no block may be longer
// than what the header leaves of the image.
//
// The input: the image size the header announces (8 bytes, little-endian, taken
// modulo kMostImage + 1 so the fuzzer does not spend its time filling large zero
// blocks), the header's digest area (48 bytes), then the records.
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "base/byte_access.h"
#include "copy/copy_texts.h"
#include "copy/image_record_events.h"
#include "copy/image_source.h"
#include "image/block_slot.h"
#include "image/copy_buffers.h"
#include "image/image_digest.h"
#include "image/image_format.h"
#include "fuzz_log.h"
#include "support/memory_backend.h"

namespace {

constexpr std::int64_t kMostImage = 4 << 20;
constexpr std::size_t kPrefix = 8 + platix::kDigestAreaSize;

class NoBreaks final : public platix::ReadBreaks {
public:
    bool TakeBreak() override { return false; }
};

struct Pass {
    std::vector<std::int64_t> lengths;
    platix::ImageDigest data;  // of the restored blocks, in order
    platix::fuzz::KeptLog log;
};

void CheckLength(std::int64_t length, std::int64_t position, std::int64_t imageBytes) {
    if (length < 1 || length > platix::kMaxBlockSize || length > imageBytes - position) std::abort();
}

// As the copy loop drives a compressed source with codec workers.
void TwoSteps(platix::Handle h, std::int64_t imageBytes, platix::CopyBuffers& buffers, Pass& pass) {
    platix::CopyLogTexts events(pass.log);
    NoBreaks breaks;
    platix::ImageDigester digester;
    platix::ImageRecordSource source(h, imageBytes, false);
    if (!source.Begin(events, buffers)) std::abort();  // the header is always there
    platix::BlockSlot slot;
    slot.Data = buffers.DataBuffer.get();
    slot.Pack = buffers.PackBuffer.get();
    std::int64_t position = 0;
    while (position < imageBytes) {
        std::int64_t length = 0;
        if (!source.ReadStored(events, breaks, position, slot, length)) break;
        CheckLength(length, position, imageBytes);
        source.Unpack(slot, length);
        if (!source.Unpacked(events, slot, length)) break;
        digester.Add(slot.Data, length);
        pass.lengths.push_back(length);
        position += length;
    }
    if (position == imageBytes) source.End(events);
    pass.data = digester.Result();
}

// As a block-by-block copy reads it. `readEnd` follows the handle's reads: where the
// last record ends, as the two-step reading knows it.
void OneStep(platix::Handle h, std::int64_t imageBytes, platix::CopyBuffers& buffers, Pass& pass,
             const std::int64_t& readEnd) {
    platix::CopyLogTexts events(pass.log);
    platix::ImageDigester digester;
    if (platix::SeekTo(h, platix::kImageHeaderSize) != platix::kImageHeaderSize) std::abort();
    std::int64_t position = 0;
    while (position < imageBytes) {
        std::int64_t length = 0;
        if (!platix::NotifyRecordOutcome(events,
                                         platix::ReadBlockRecord(h, buffers, length, imageBytes - position)))
            break;
        CheckLength(length, position, imageBytes);
        digester.Add(buffers.DataBuffer.get(), length);
        pass.lengths.push_back(length);
        position += length;
    }
    if (position == imageBytes) platix::NotifyImageEnd(events, h, readEnd);
    pass.data = digester.Result();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < kPrefix) return 0;
    static platix::CopyBuffers buffers;
    const std::int64_t imageBytes =
        static_cast<std::int64_t>(platix::bytes::Load64(data) % static_cast<std::uint64_t>(kMostImage + 1));
    std::vector<std::uint8_t> file(platix::kImageHeaderSize, 0);
    std::memcpy(file.data() + platix::kDigestAt, data + 8, platix::kDigestAreaSize);
    file.insert(file.end(), data + kPrefix, data + size);
    platix::testing::MemoryBackend backend;
    platix::ScopedDeviceBackend guard(backend);
    backend.AddFile("/fuzz.imgc", std::move(file));
    const platix::Handle h = platix::OpenDevice("/fuzz.imgc", platix::kGenericRead, platix::kShareRead,
                                                platix::kOpenExisting, platix::kFileAttributeNormal);
    if (h == platix::kInvalidHandle) std::abort();

    Pass two;
    TwoSteps(h, imageBytes, buffers, two);
    Pass one;
    std::int64_t readEnd = platix::kImageHeaderSize;
    backend.onCall = [&readEnd](const platix::testing::Call& call) {
        if (call.op == platix::testing::Op::Read && call.c > 0) readEnd = call.a + call.c;
    };
    OneStep(h, imageBytes, buffers, one, readEnd);
    backend.onCall = nullptr;
    platix::CloseDevice(h);

    if (two.lengths != one.lengths || !(two.data == one.data)) std::abort();
    // The same lines, the two-step reading adding at most the digest's verdict.
    if (one.log.Lines.size() > 1 || two.log.Lines.size() < one.log.Lines.size() ||
        two.log.Lines.size() > one.log.Lines.size() + 1 ||
        !std::equal(one.log.Lines.begin(), one.log.Lines.end(), two.log.Lines.begin()))
        std::abort();
    return 0;
}
