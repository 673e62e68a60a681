/*
 * Digests the data read back in chunks and compares each finished digest with the one kept from
 * writing. Blocks must arrive in order without gaps, since their positions are ignored.
 */
#include "copy/verify_pass.h"

#include <vector>

namespace platix {

bool CompareSink::Begin(CopyObserver&, CopyBuffers&) {
    actual_.Reset(totalBytes_);
    return true;
}

bool CompareSink::WriteBlock(CopyObserver& events, std::int64_t, const std::uint8_t* data, std::int64_t length) {
    actual_.Add(data, length);
    return Compare(events);
}

bool CompareSink::WritePacked(CopyObserver& events, std::int64_t position, const BlockSlot& slot,
                              std::int64_t length) {
    if (!slot.Free) return WriteBlock(events, position, slot.Data, length);
    if (skipFree_)
        actual_.Skip(length);
    else
        actual_.AddZeros(length);
    return Compare(events);
}

bool CompareSink::Finish(CopyObserver& events, std::int64_t) {
    // Closed before the last comparison, so a digest completed by closing is still checked.
    actual_.Close();
    return Compare(events);
}

bool CompareSink::Compare(CopyObserver& events) {
    const std::vector<std::uint64_t>& actual = actual_.Digests();
    const std::vector<std::uint64_t>& expected = expected_.Digests();
    // compared_ keeps its place between calls, so each matching chunk is compared once. A chunk
    // without an expected digest counts as different; the reported offset is the chunk's start.
    for (; compared_ < actual.size(); ++compared_) {
        if (compared_ < expected.size() && actual[compared_] == expected[compared_]) continue;
        events.Notify(copy_event::VerifyEnded{static_cast<std::int64_t>(compared_) * kVerifyChunk});
        return false;
    }
    return true;
}

}  // namespace platix
