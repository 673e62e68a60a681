// Large work buffers from the system: zero-filled, writable in full, any size.
#include <gtest/gtest.h>

#include <cstring>

#include "device/large_buffer.h"

namespace platix {
namespace {

TEST(LargeBuffer, IsZeroFilledAndWritableWithAndWithoutTouching) {
    for (const bool touch : {true, false}) {
        // One byte, where all three checks look at the same one; one byte more than 4096; and a
        // few MiB with an odd rest.
        for (const std::int64_t size : {std::int64_t{1}, std::int64_t{4097}, std::int64_t{3 * 1024 * 1024 + 5}}) {
            LargeBuffer buffer = AllocateLargeBuffer(size, touch);
            ASSERT_NE(buffer.get(), nullptr);
            EXPECT_EQ(buffer[0], 0);
            EXPECT_EQ(buffer[size / 2], 0);
            EXPECT_EQ(buffer[size - 1], 0);
            // Writes the whole length, so a buffer shorter than asked for would show here.
            std::memset(buffer.get(), 0xA5, static_cast<std::size_t>(size));
            EXPECT_EQ(buffer[size - 1], 0xA5);
        }
    }
}

// A null pointer is the expected answer to a size of 0, so callers must not take it for failed
// memory.
TEST(LargeBuffer, OfNoBytesIsEmpty) { EXPECT_EQ(AllocateLargeBuffer(0, true).get(), nullptr); }

}  // namespace
}  // namespace platix
