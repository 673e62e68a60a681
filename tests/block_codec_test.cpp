// The block codec: exact payloads for known blocks, agreement with a plain
// byte-at-a-time transcription of the algorithm, round trips over many shapes, and
// rejection of every malformed payload.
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
using testing::RefCompress;
using testing::RefDecompress;
using testing::RefPutExtension;
using testing::RefPutLiterals;
using testing::RefPutWord;
using testing::Concat;
using testing::MixedBytes;
using testing::PatternBytes;
using testing::RandomBytes;
using testing::RunBytes;
using testing::SmallBlockSample;
using testing::TextBytes;

// ---------------------------------------------------------------------------------
// Helpers.

Bytes Compress(const Bytes& block) {
    // This overload takes no level; the LevelPicksTheEncoder test of the fast level holds its
    // output equal to that of CompressionLevel::Exact.
    Bytes out(static_cast<std::size_t>(CompressBound(static_cast<std::int64_t>(block.size()))));
    const std::int64_t n = CompressBlock(block.data(), static_cast<std::int64_t>(block.size()), out.data());
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// Refilling with 0xEE on each call keeps bytes of an earlier decode from passing as fresh ones.
// The vector keeps the full capacity as its size even when less is decoded or the payload is
// refused, so callers compare only as many bytes as the result says.
std::int64_t Decompress(const Bytes& payload, Bytes& out, std::int64_t capacity) {
    out.assign(static_cast<std::size_t>(capacity), 0xEE);
    return DecompressBlock(payload.data(), static_cast<std::int64_t>(payload.size()), out.data(), capacity);
}

void ExpectRoundTrip(const Bytes& block, const std::string& what) {
    const Bytes payload = Compress(block);
    // Equality with the reference encoder is stricter than a round trip: a different choice of
    // match would still decode to the block, but it changes the payload and fails here.
    EXPECT_EQ(payload, RefCompress(block)) << what << ": payload differs from the reference";
    EXPECT_LE(static_cast<std::int64_t>(payload.size()), CompressBound(static_cast<std::int64_t>(block.size())))
        << what;
    Bytes out;
    ASSERT_EQ(Decompress(payload, out, static_cast<std::int64_t>(block.size())),
              static_cast<std::int64_t>(block.size()))
        << what;
    EXPECT_TRUE(std::equal(block.begin(), block.end(), out.begin())) << what << ": restored block differs";
}

// ---------------------------------------------------------------------------------
// Worked examples.

TEST(BlockCodec, EmptyBlockIsTwoZeroBytesAndDecodesToZero) {
    const Bytes payload = Compress({});
    EXPECT_EQ(payload, (Bytes{0x00, 0x00}));
    Bytes out;
    // The result is 0 for an empty block and for a refused payload alike, so the return value
    // alone does not tell them apart.
    EXPECT_EQ(Decompress(payload, out, 16), 0);
}

TEST(BlockCodec, OneByteIsLeadingLiteral) {
    const Bytes payload = Compress({0xAB});
    // The prefix holds length 1, and 0x12 is 18, that is 17 plus one leading literal.
    EXPECT_EQ(payload, (Bytes{0x01, 0x00, 0x12, 0xAB}));
    Bytes out;
    ASSERT_EQ(Decompress(payload, out, 1), 1);
    EXPECT_EQ(out[0], 0xAB);
}

TEST(BlockCodec, ThirteenBytesAreLeadingLiteralsFourteenGoThroughTheMatchingPass) {
    const Bytes thirteen(13, 0x41);
    // Here the opening byte is 17 + 13 = 30, the largest that the encoder's leading-literal form
    // needs.
    EXPECT_EQ(Compress(thirteen), Concat({{0x0D, 0x00, 30}, thirteen}));
    // Even fourteen equal bytes give one literal run: a single position is examined
    // against an empty table.
    for (const Bytes& fourteen : {Bytes(14, 0x41), RandomBytes(14, 7)}) {
        // From 14 bytes on the block opens with a literal run, whose byte is the count less 3, so
        // 14 literals give 11.
        EXPECT_EQ(Compress(fourteen), Concat({{0x0E, 0x00, 11}, fourteen}));
        // A pending count of 14 shows that the matching pass covered no byte with a match and left
        // the whole block as literals. The temporary output buffer lives until the end of the full
        // expression, so pending is read before it goes away.
        EXPECT_EQ(CompressCore(fourteen.data(), 14, Bytes(200).data()).pending, 14);
        ExpectRoundTrip(fourteen, "14 bytes");
    }
}

TEST(BlockCodec, PrefixSwitchesFromTwoToFourBytes) {
    struct Case {
        std::size_t length;
        Bytes prefix;
    };
    // 32767 is 0x7FFF, the largest length that leaves the top bit of the second byte clear. From
    // 32768 on, that bit marks a 4-byte prefix: the low 15 bits come first and length / 32768
    // follows in the next two bytes, 1 for 32768 and 2 for 65536.
    for (const Case& c : {Case{32767, {0xFF, 0x7F}}, Case{32768, {0x00, 0x80, 0x01, 0x00}},
                          Case{65536, {0x00, 0x80, 0x02, 0x00}}}) {
        const Bytes block = RandomBytes(c.length, 3);
        const Bytes payload = Compress(block);
        EXPECT_TRUE(std::equal(c.prefix.begin(), c.prefix.end(), payload.begin())) << c.length;
        ExpectRoundTrip(block, "prefix " + std::to_string(c.length));
    }
}

TEST(BlockCodec, SixtyFourKiBOfEqualBytesGiveA270BytePayload) {
    const Bytes block(65536, 0x77);
    // After the 4-byte prefix, 2 starts a run of 2 + 3 = 5 literals and 0x20 a middle match with
    // an extension. Its 256 zeros and 218 make the length 31 + 256 * 255 + 218 + 2 = 65531, which
    // with the 5 literals fills 65536 bytes. The final zero word means distance 1 and no tail.
    Bytes expected = {0x00, 0x80, 0x02, 0x00, 2, 0x77, 0x77, 0x77, 0x77, 0x77, 0x20};
    expected.insert(expected.end(), 256, 0x00);
    expected.insert(expected.end(), {218, 0x00, 0x00});
    ASSERT_EQ(expected.size(), 270u);
    EXPECT_EQ(Compress(block), expected);
    Bytes out;
    ASSERT_EQ(Decompress(expected, out, 65536), 65536);
    EXPECT_TRUE(std::equal(block.begin(), block.end(), out.begin()));
}

TEST(BlockCodec, RandomDataStaysWithinItsStatedCost) {
    // Without repeats a block costs L + 2 + (L - 19) / 255 stream bytes, plus the prefix.
    for (std::size_t n : {19u, 100u, 5000u, 32767u}) {
        const Bytes block = RandomBytes(n, 11);
        EXPECT_EQ(Compress(block).size(), 2 + n + 2 + (n - 19) / 255) << n;
    }
}

// ---------------------------------------------------------------------------------
// Shapes.

TEST(BlockCodec, ShapesMatchTheReferenceAndRoundTrip) {
    struct Shape {
        std::string name;
        Bytes block;
    };
    std::vector<Shape> shapes = {
        {"empty", {}},
        {"one byte", {0}},
        {"13 bytes", RandomBytes(13, 1)},
        {"14 bytes", RandomBytes(14, 2)},
        {"15 to 40 equal bytes", {}},
        {"runs", RunBytes(70000, 3)},
        {"text", TextBytes(65536, 4)},
        {"random", RandomBytes(65536, 5)},
        {"mixed", MixedBytes(200000, 6)},
        {"zeros 64 KiB", Bytes(65536, 0)},
        {"distance 1", PatternBytes(1, 65536, 7)},
        {"distance 2048", PatternBytes(2048, 65536, 8)},
        {"distance 2049", PatternBytes(2049, 65536, 9)},
        {"distance 16384", PatternBytes(16384, 65536, 10)},
        {"distance 16385", PatternBytes(16385, 70000, 11)},
        {"distance 49151", PatternBytes(49151, 150000, 12)},
        {"distance 49152", PatternBytes(49152, 150000, 13)},
        {"short periods", Concat({PatternBytes(2, 300, 14), PatternBytes(3, 300, 15), PatternBytes(5, 300, 16),
                                  PatternBytes(7, 300, 17), PatternBytes(12, 300, 18)})},
    };
    // These lengths start just above the 14-byte case, in which only one position is examined, so
    // they cover the shortest blocks where a match can be found, and matches that end at or close
    // to the block end.
    for (std::size_t n = 15; n <= 40; ++n) {
        shapes.push_back({"equal bytes " + std::to_string(n), Bytes(n, 0x33)});
        shapes.push_back({"text " + std::to_string(n), TextBytes(n, static_cast<std::uint32_t>(n))});
    }
    for (const Shape& shape : shapes) ExpectRoundTrip(shape.block, shape.name);
}

TEST(BlockCodec, ManySmallBlocksMatchTheReference) {
    std::mt19937 rng(2024);
    for (int i = 0; i < 3000; ++i) {
        ExpectRoundTrip(SmallBlockSample(rng, i), "small block " + std::to_string(i));
        // One failing block is enough to look into, and its index in the message finds it again,
        // because the generator has a fixed seed.
        if (HasFailure()) return;
    }
}

TEST(BlockCodec, ThirtyTwoMiBBlocksMatchTheReference) {
    const Bytes block = MixedBytes(33554432, 99);
    const Bytes payload = Compress(block);
    // The fast level's test expects the same four bytes, as the prefix depends on the block length
    // and not on the encoder.
    EXPECT_EQ(payload[0], 0x00);
    EXPECT_EQ(payload[1], 0x80);
    EXPECT_EQ(payload[2], 0x00);
    EXPECT_EQ(payload[3], 0x04);
    ExpectRoundTrip(block, "32 MiB mixed");
    ExpectRoundTrip(Bytes(33554432, 0), "32 MiB zeros");
}

// ---------------------------------------------------------------------------------
// Truncations and malformed payloads.

TEST(BlockCodec, EveryTruncationOfAValidPayloadDecodesToZero) {
    // Mind the brackets: Bytes{1} is one byte of value 1, while Bytes(65536, 9) is 65536 bytes of
    // value 9. An empty block is absent because even its whole payload decodes to 0.
    for (const Bytes& block : {Bytes{1}, RandomBytes(13, 1), RandomBytes(14, 2), TextBytes(3000, 3),
                               RunBytes(5000, 4), MixedBytes(4000, 5), Bytes(65536, 9)}) {
        const Bytes payload = Compress(block);
        Bytes out;
        for (std::size_t cut = 0; cut < payload.size(); ++cut) {
            // The cut payload is copied into a vector of its own, so its data really ends at the
            // cut. The fast level's test instead passes a shorter length over the whole payload.
            const Bytes head(payload.begin(), payload.begin() + static_cast<std::ptrdiff_t>(cut));
            ASSERT_EQ(Decompress(head, out, static_cast<std::int64_t>(block.size())), 0)
                << "block " << block.size() << " cut at " << cut;
        }
    }
}

TEST(BlockCodec, MalformedPayloadsDecodeToZero) {
    struct Case {
        const char* what;
        Bytes payload;
        std::int64_t capacity;
    };
    // Most rows break one rule while the rest of the stream stays plausible. In "match before the
    // start", 0x60, 0x01 asks for distance 9 when only 4 bytes are written. In "match beyond the
    // length", 4 literals and a match of 3 make 7 where the prefix says 6. In "literal run after
    // literals", 4 + 6 does equal the stated 10, so only the order is wrong: a run may not
    // directly follow leading literals.
    const Case cases[] = {
        {"nothing", {}, 100},
        {"one byte", {0x05}, 100},
        {"prefix only, zero", {0x00, 0x00}, 100},
        {"prefix only, non-zero", {0x05, 0x00}, 100},
        {"long prefix cut", {0x00, 0x80, 0x01}, 100000},
        {"long prefix of zero", {0x00, 0x80, 0x00, 0x00}, 100},
        {"length above capacity", {0x02, 0x00, 0x13, 'a', 'b'}, 1},
        {"leading literals run past the payload", {0x03, 0x00, 0x14, 'a', 'b'}, 100},
        {"leading literals beyond the length", {0x02, 0x00, 0x14, 'a', 'b', 'c'}, 100},
        {"literal run past the payload", {0x05, 0x00, 0x02, 'a', 'b', 'c', 'd'}, 100},
        {"literal run beyond the length", {0x04, 0x00, 0x02, 'a', 'b', 'c', 'd', 'e'}, 100},
        {"literal extension never ends", {0x40, 0x00, 0x00, 0x00, 0x00}, 100},
        {"literal run after literals", {0x0A, 0x00, 0x15, 'a', 'b', 'c', 'd', 0x03, 'e', 'f', 'g', 'h', 'i', 'j'}, 100},
        {"literal byte after a match tail", {0x09, 0x00, 0x15, 'a', 'b', 'c', 'd', 0x41, 0x00, 'x', 0x01, 'y', 'z', 'w'}, 100},
        {"near match missing its second byte", {0x07, 0x00, 0x15, 'a', 'b', 'c', 'd', 0x40}, 100},
        {"middle match missing its word", {0x07, 0x00, 0x15, 'a', 'b', 'c', 'd', 0x21, 0x00}, 100},
        {"middle extension never ends", {0x40, 0x00, 0x15, 'a', 'b', 'c', 'd', 0x20, 0x00, 0x00}, 100},
        {"far match missing its word", {0x07, 0x00, 0x15, 'a', 'b', 'c', 'd', 0x11}, 100},
        {"match before the start", {0x08, 0x00, 0x15, 'a', 'b', 'c', 'd', 0x60, 0x01}, 100},
        {"match beyond the length", {0x06, 0x00, 0x15, 'a', 'b', 'c', 'd', 0x40, 0x00}, 100},
        {"match at the very start", {0x04, 0x00, 0x40, 0x00}, 100},
        {"far match at the very start", {0x04, 0x00, 0x11, 0x00, 0x00}, 100},
        {"tail literals past the payload", {0x0A, 0x00, 0x15, 'a', 'b', 'c', 'd', 0x43, 0x00, 'x', 'y'}, 100},
        {"tail literals beyond the length", {0x08, 0x00, 0x15, 'a', 'b', 'c', 'd', 0x42, 0x00, 'x', 'y'}, 100},
        {"ends short of the length", {0x06, 0x00, 0x15, 'a', 'b', 'c', 'd'}, 100},
        {"byte after a complete stream", {0x04, 0x00, 0x15, 'a', 'b', 'c', 'd', 0x00}, 100},
        {"match byte after a complete stream", {0x04, 0x00, 0x15, 'a', 'b', 'c', 'd', 0x40}, 100},
    };
    for (const Case& c : cases) {
        Bytes out;
        EXPECT_EQ(Decompress(c.payload, out, c.capacity), 0) << c.what;
        // Decompress has just sized out to the capacity, and the reference decoder reuses that
        // buffer, so this call has to come second.
        EXPECT_EQ(RefDecompress(c.payload, out), 0) << c.what << " (reference)";
    }
}

TEST(BlockCodec, HandMadeStreamsDecode) {
    struct Case {
        const char* what;
        Bytes payload;
        std::string expected;
    };
    // The byte 0x4D splits into length 2 + 1, distance 3 + 1 and tail 1; 0x4C is the same match
    // without a tail, which is what allows a literal run after it. 0xE0 is the longest near match,
    // 8 bytes, here at distance 1.
    const Case cases[] = {
        // Leading literals, then a near match of 3 at distance 4 with one tail literal.
        {"near match with tail", {0x08, 0x00, 0x15, 'a', 'b', 'c', 'd', 0x4D, 0x00, 'x'}, "abcdabcx"},
        // Literal run in START after a match without tail.
        {"run after a match", {0x0B, 0x00, 0x15, 'a', 'b', 'c', 'd', 0x4C, 0x00, 0x01, 'w', 'x', 'y', 'z'},
         "abcdabcwxyz"},
        // Distance 1 repeats one byte, an overlapping copy.
        {"distance one", {0x0C, 0x00, 0x15, 'a', 'b', 'c', 'd', 0xE0, 0x00}, "abcddddddddd"},
    };
    for (const Case& c : cases) {
        Bytes out;
        // The capacity of 100 is larger than any of these blocks, so the result has to come from
        // the stored length, not from the room available.
        ASSERT_EQ(Decompress(c.payload, out, 100), static_cast<std::int64_t>(c.expected.size())) << c.what;
        EXPECT_EQ(std::string(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(c.expected.size())), c.expected)
            << c.what;
    }

    // A far match at distance 16,384, which the encoder never writes, is still read:
    // a run of 16,384 literals, then a far match of 3 at that distance.
    const Bytes block = RandomBytes(16384, 77);
    Bytes payload;
    // The total is 16384 literals plus a match of 3. It is below 32768, so a single word serves as
    // the whole prefix.
    RefPutWord(payload, 16387);
    payload.push_back(0x00);
    // A run byte of 0 already stands for 18 literals, so the extension carries the rest.
    RefPutExtension(payload, 16384 - 18);
    payload.insert(payload.end(), block.begin(), block.end());
    // In 0x11 the count is 1, giving length 3, and bit 3 is clear; with a zero word the distance
    // is exactly 16384, so the match copies the first three bytes of the block.
    payload.insert(payload.end(), {0x11, 0x00, 0x00});
    Bytes out;
    ASSERT_EQ(Decompress(payload, out, 20000), 16387);
    EXPECT_TRUE(std::equal(block.begin(), block.begin() + 3, out.begin() + 16384));
}

TEST(BlockCodec, OverlappingMatchesRepeatByteByByte) {
    // Every distance 1 to 40 with lengths up to 300, ending right at the block end or
    // followed by more literals, decoded by the fast path and compared with the plain one.
    for (std::uint32_t distance = 1; distance <= 40; ++distance) {
        for (std::uint32_t length : {3u, 5u, 8u, 9u, 15u, 16u, 17u, 33u, 34u, 100u, 300u}) {
            for (std::uint32_t after : {0u, 2u, 20u}) {
                // The head is at least as long as the distance; a shorter one would make the match
                // reach before the start of the block and be refused.
                const Bytes head = RandomBytes(std::max(distance, 4u), distance * 1000 + length);
                const Bytes tail = RandomBytes(after, after + 5);
                const auto total = static_cast<std::uint32_t>(head.size() + length + after);
                Bytes payload;
                RefPutWord(payload, total);
                payload.push_back(static_cast<std::uint8_t>(17 + head.size()));
                payload.insert(payload.end(), head.begin(), head.end());
                // The count field has five bits, so length 33 gives 0x3F, the last one-byte form.
                // For 34 the value 32 would spill into the form bit, so the field stays 0 and an
                // extension of 1 follows; for 300 it is 267, written as 0, 12.
                if (length <= 33) {
                    payload.push_back(static_cast<std::uint8_t>(0x20 | (length - 2)));
                } else {
                    payload.push_back(0x20);
                    RefPutExtension(payload, length - 33);
                }
                // The distance is stored less one above the two tail bits, which start at zero:
                // distance 40 gives 156.
                RefPutWord(payload, (distance - 1) << 2);
                // A run instruction holds at least 4 literals, so 2 fit only as the tail of the
                // match, while 20 need a run with an extension. The two values thus take different
                // ways out of the match.
                if (after > 0) RefPutLiterals(payload, tail, 0, after);

                Bytes plain(total);
                Bytes fast;
                const std::string what = std::to_string(distance) + "/" + std::to_string(length) + "/" +
                                         std::to_string(after);
                ASSERT_EQ(RefDecompress(payload, plain), total) << what;
                ASSERT_EQ(Decompress(payload, fast, total), total) << what;
                ASSERT_TRUE(std::equal(plain.begin(), plain.end(), fast.begin())) << what;
            }
        }
    }
}

TEST(BlockCodec, DamagedPayloadsDecodeLikeTheReference) {
    // Changed, inserted and removed bytes in valid payloads: the fast decoder must
    // reach the same verdict and, when it succeeds, the same block.
    std::mt19937 rng(4321);
    // The sources are at most 6000 bytes long, so each payload has a 2-byte prefix and the edits
    // below, which start at offset 2, fall on instructions and literals while the stored length
    // stays intact.
    const Bytes sources[] = {TextBytes(3000, 1), RunBytes(3000, 2), MixedBytes(6000, 3), PatternBytes(3, 500, 4),
                             Bytes(40, 0)};
    for (const Bytes& block : sources) {
        const Bytes payload = Compress(block);
        for (int i = 0; i < 4000; ++i) {
            Bytes damaged = payload;
            const int edits = 1 + static_cast<int>(rng() % 3);
            for (int e = 0; e < edits; ++e) {
                // More than two bytes must remain, or the modulus would be zero. At most three can
                // be removed, and even the 40 zeros need more than five, as their payload opens
                // with a prefix and a run of at least 4 literals.
                const std::size_t at = 2 + rng() % (damaged.size() - 2);
                switch (rng() % 3) {
                    case 0: damaged[at] = static_cast<std::uint8_t>(rng()); break;
                    case 1: damaged.insert(damaged.begin() + static_cast<std::ptrdiff_t>(at), static_cast<std::uint8_t>(rng())); break;
                    default: damaged.erase(damaged.begin() + static_cast<std::ptrdiff_t>(at)); break;
                }
            }
            // The capacity is never below the stored length, so it cannot be the cause of a
            // refusal, and up to 63 spare bytes check that decoding ends at the stored length and
            // not at the end of the buffer.
            const std::int64_t capacity = static_cast<std::int64_t>(block.size()) + static_cast<std::int64_t>(rng() % 64);
            Bytes plain(static_cast<std::size_t>(capacity));
            Bytes fast;
            const std::int64_t expected = RefDecompress(damaged, plain);
            // An edit may hit a literal or write back the same value and leave a valid stream, so
            // the expected result is taken from the reference and not assumed to be 0.
            ASSERT_EQ(Decompress(damaged, fast, capacity), expected) << "edit " << i;
            // After a refusal the buffers may hold different partial output, so only successful
            // decodes are compared.
            if (expected > 0) {
                ASSERT_TRUE(std::equal(plain.begin(), plain.begin() + expected, fast.begin())) << "edit " << i;
            }
        }
    }
}

}  // namespace
}  // namespace platix
