// The fast compression level: every payload is read back by DecompressBlock and by the
// reference decoder to the original block, stays within the bound, keeps to the
// instruction rules of the exact level, and costs little more than the exact level.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "image/block_codec.h"
#include "support/block_samples.h"
#include "support/reference_codec.h"

namespace platix {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::Concat;
using testing::MixedBytes;
using testing::PatternBytes;
using testing::RandomBytes;
using testing::RefDecompress;
using testing::RunBytes;
using testing::SmallBlockSample;
using testing::TextBytes;

// The encoder writes through a bare pointer, so the buffer starts at the bound for this length and
// is then cut to the returned count; payload.size() is therefore the encoder's own figure.
Bytes Compress(CompressionLevel level, const Bytes& block) {
    Bytes out(static_cast<std::size_t>(CompressBound(static_cast<std::int64_t>(block.size()))));
    const std::int64_t n = CompressBlock(level, block.data(), static_cast<std::int64_t>(block.size()), out.data());
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// What a walk over a valid stream finds that the decoder would accept but the encoder
// never writes. Empty when the stream keeps to the rules.
std::string RuleBreaches(const Bytes& payload) {
    // The length prefix takes 4 bytes when the top bit of its second byte is set, else 2. Reading
    // payload[1] needs at least 2 bytes, which ExpectFastRoundTrip asserts before it calls.
    std::size_t ip = (payload[1] & 0x80) != 0 ? 4 : 2;
    const std::size_t n = payload.size();
    // Each zero byte adds 255 and the first non-zero byte ends the count, so 0, 0, 12 gives 522
    // and an extension is at least 1. It leaves ip on the byte after itself.
    auto extension = [&] {
        std::size_t x = 0;
        while (payload[ip] == 0) x += 255, ++ip;
        return x + payload[ip++];
    };
    bool first = true;
    while (ip < n) {
        const std::uint32_t t = payload[ip++];
        // An opening byte of 18 or more stands for t - 17 leading literals, the form used up to 13
        // bytes. Longer blocks have to open with a literal run, where t is below 16.
        if (first && t >= 18) return "leading literals in a block of 14 bytes or more";
        if (t < 16) {
            // A run holds t + 3 literals, 4 to 18, and t of 0 extends that: 20 literals are 0, 2.
            // The right side of += is evaluated first, so ip has already passed the extension when
            // the count is added.
            ip += t == 0 ? 18 + extension() : t + 3;
            first = false;
            continue;
        }
        first = false;
        std::size_t length, distance, tail;
        if (t >= 64) {
            // Near match in two bytes: 0xFF, 0xFF gives the largest values, length 8, distance 7 +
            // 8 * 255 + 1 = 2048 and 3 tail literals.
            length = (t >> 5) + 1;
            distance = ((t >> 2) & 7) + 8 * std::size_t{payload[ip++]} + 1;
            tail = t & 3;
        } else {
            const bool middle = t >= 32;
            std::size_t count = middle ? (t & 31) : (t & 7);
            // A zero count field means an extension follows. Without one the longest match is 33
            // bytes in the middle form and 9 in the far form.
            if (count == 0) count = (middle ? 31 : 7) + extension();
            const std::size_t word = payload[ip] | (payload[ip + 1] << 8);
            ip += 2;
            length = count + 2;
            // Middle distances run from 1 to 16384. Far ones start at 16384, and bit 3 of t adds
            // another 16384, so the furthest is 16384 + 16384 + 16383 = 49151.
            distance = middle ? (word >> 2) + 1 : 16384 + ((t & 8) << 11) + (word >> 2);
            tail = word & 3;
            // The middle form already reaches 16384, so the far form is not needed there.
            if (!middle && distance == 16384) return "far match at distance 16384";
        }
        // Past 2048 a match takes at least three bytes, so one of length 3 would save nothing.
        if (distance > 2048 && length < 4) return "3-byte match beyond the near range";
        ip += tail;
    }
    return {};
}

void ExpectFastRoundTrip(const Bytes& block, const std::string& what) {
    const Bytes payload = Compress(CompressionLevel::Fast, block);
    const auto length = static_cast<std::int64_t>(block.size());
    ASSERT_GE(payload.size(), 2u) << what;
    EXPECT_LE(static_cast<std::int64_t>(payload.size()), CompressBound(length)) << what;
    // Up to 13 bytes both levels store plain leading literals, so the payloads must be equal;
    // RuleBreaches would report that opening and is kept for longer blocks.
    if (length <= 13) {
        EXPECT_EQ(payload, Compress(CompressionLevel::Exact, block)) << what;
    } else {
        EXPECT_EQ(RuleBreaches(payload), "") << what;
    }

    // The 0xEE fill keeps bytes the decoder failed to write from passing as the zeros of an
    // all-zero block.
    Bytes out(block.size() + 64, 0xEE);
    ASSERT_EQ(DecompressBlock(payload.data(), static_cast<std::int64_t>(payload.size()), out.data(), length),
              length)
        << what;
    EXPECT_TRUE(std::equal(block.begin(), block.end(), out.begin())) << what << ": restored block differs";
    // Zero is also the result for a refused payload, so for an empty block the reference decoder's
    // answer would prove nothing.
    if (length == 0) return;
    Bytes refOut(block.size());
    ASSERT_EQ(RefDecompress(payload, refOut), length) << what << ": the reference decoder refuses it";
    EXPECT_EQ(refOut, block) << what << ": the reference decoder restores other bytes";
}

TEST(BlockCodecFast, ShapesRoundTripThroughBothDecoders) {
    struct Shape {
        std::string name;
        Bytes block;
    };
    // The distance shapes sit on both sides of each form's reach: 2048 for near, 16384 for middle,
    // 49151 for far.
    std::vector<Shape> shapes = {
        {"empty", {}},
        {"one byte", {0x5C}},
        {"13 bytes", RandomBytes(13, 1)},
        {"14 bytes", RandomBytes(14, 2)},
        {"14 equal bytes", Bytes(14, 0x41)},
        {"zeros 64 KiB", Bytes(65536, 0)},
        {"runs", RunBytes(70000, 3)},
        {"text", TextBytes(65536, 4)},
        {"random", RandomBytes(65536, 5)},
        {"mixed", MixedBytes(200000, 6)},
        {"distance 1", PatternBytes(1, 65536, 7)},
        {"distance 2048", PatternBytes(2048, 65536, 8)},
        {"distance 2049", PatternBytes(2049, 65536, 9)},
        {"distance 16384", PatternBytes(16384, 65536, 10)},
        {"distance 16385", PatternBytes(16385, 70000, 11)},
        {"distance 49151", PatternBytes(49151, 150000, 12)},
        {"distance 49152", PatternBytes(49152, 150000, 13)},
        {"short periods", Concat({PatternBytes(2, 300, 14), PatternBytes(3, 300, 15), PatternBytes(5, 300, 16),
                                  PatternBytes(7, 300, 17), PatternBytes(12, 300, 18)})},
        // A repeat that begins inside a stretch being strided over.
        {"random then its own copy", Concat({RandomBytes(5000, 19), RandomBytes(5000, 19)})},
        {"text after random", Concat({RandomBytes(300000, 20), TextBytes(100000, 21)})},
    };
    for (std::size_t n = 15; n <= 40; ++n) {
        shapes.push_back({"equal bytes " + std::to_string(n), Bytes(n, 0x33)});
        shapes.push_back({"text " + std::to_string(n), TextBytes(n, static_cast<std::uint32_t>(n))});
    }
    // Lengths at the prefix switch and at the copy engine's block sizes, each one less
    // and one more, in three kinds of content.
    for (std::size_t edge : {32768u, 65536u, 1048576u}) {
        for (std::size_t n : {edge - 1, edge, edge + 1}) {
            const std::string at = " " + std::to_string(n);
            shapes.push_back({"mixed" + at, MixedBytes(n, static_cast<std::uint32_t>(n))});
            shapes.push_back({"random" + at, RandomBytes(n, static_cast<std::uint32_t>(n))});
            shapes.push_back({"zeros" + at, Bytes(n, 0)});
        }
    }
    for (const Shape& shape : shapes) ExpectFastRoundTrip(shape.block, shape.name);
}

TEST(BlockCodecFast, ManySmallBlocksRoundTrip) {
    std::mt19937 rng(4242);
    for (int i = 0; i < 3000; ++i) {
        ExpectFastRoundTrip(SmallBlockSample(rng, i), "small block " + std::to_string(i));
        // A failed ASSERT leaves only the helper, so the loop has to stop itself; otherwise one
        // defect could be reported thousands of times.
        if (HasFailure()) return;
    }
}

TEST(BlockCodecFast, ThirtyTwoMiBBlocksRoundTrip) {
    const Bytes mixed = MixedBytes(33554432, 99);
    const Bytes payload = Compress(CompressionLevel::Fast, mixed);
    // 33554432 is 1024 * 32768: the low 15 bits are zero, 0x80 flags the long prefix, and 1024
    // follows as 0x00, 0x04.
    EXPECT_EQ(Bytes(payload.begin(), payload.begin() + 4), (Bytes{0x00, 0x80, 0x00, 0x04}));
    ExpectFastRoundTrip(mixed, "32 MiB mixed");
    ExpectFastRoundTrip(Bytes(33554432, 0), "32 MiB zeros");
    ExpectFastRoundTrip(RandomBytes(33554432, 98), "32 MiB random");
}

TEST(BlockCodecFast, CostsLittleMoreThanTheExactLevel) {
    struct Case {
        std::string name;
        Bytes block;
    };
    const Case cases[] = {
        {"text", TextBytes(1048576, 31)},
        {"mixed", MixedBytes(1048576, 32)},
        {"runs", RunBytes(1048576, 33)},
        // A long stretch without repeats must not make the level stride past the
        // compressible data after it.
        {"text after 1 MiB random", Concat({RandomBytes(1048576, 34), TextBytes(1048576, 35)})},
    };
    for (const Case& c : cases) {
        const auto exact = static_cast<double>(Compress(CompressionLevel::Exact, c.block).size());
        const auto fast = static_cast<double>(Compress(CompressionLevel::Fast, c.block).size());
        EXPECT_LE(fast, exact * 1.05) << c.name;
    }
    // Random data costs no more than one literal run: L + 2 + (L - 19) / 255 stream bytes.
    for (std::size_t n : {19u, 100u, 5000u, 65536u, 1048576u}) {
        const std::size_t prefix = n < 32768 ? 2 : 4;
        EXPECT_LE(Compress(CompressionLevel::Fast, RandomBytes(n, 36)).size(), prefix + n + 2 + (n - 19) / 255) << n;
    }
}

TEST(BlockCodecFast, EveryTruncationDecodesToZero) {
    for (const Bytes& block : {TextBytes(3000, 3), RunBytes(5000, 4), MixedBytes(4000, 5), Bytes(65536, 9)}) {
        const Bytes payload = Compress(CompressionLevel::Fast, block);
        Bytes out(block.size());
        for (std::size_t cut = 0; cut < payload.size(); ++cut)
            ASSERT_EQ(DecompressBlock(payload.data(), static_cast<std::int64_t>(cut), out.data(),
                                      static_cast<std::int64_t>(block.size())),
                      0)
                << "block " << block.size() << " cut at " << cut;
    }
}

TEST(BlockCodecFast, LevelPicksTheEncoder) {
    const Bytes block = MixedBytes(100000, 41);
    Bytes exact(static_cast<std::size_t>(CompressBound(100000)));
    const std::int64_t n = CompressBlock(block.data(), 100000, exact.data());
    exact.resize(static_cast<std::size_t>(n));
    EXPECT_EQ(Compress(CompressionLevel::Exact, block), exact);
    Bytes fast(static_cast<std::size_t>(CompressBound(100000)));
    fast.resize(static_cast<std::size_t>(CompressBlockFast(block.data(), 100000, fast.data())));
    EXPECT_EQ(Compress(CompressionLevel::Fast, block), fast);
    // Without this the two equalities above would also hold if both levels ran the same encoder.
    EXPECT_NE(fast, exact);
}

}  // namespace
}  // namespace platix
