// The block codec: exact payloads for known blocks, agreement with a plain
// byte-at-a-time transcription of the algorithm, round trips over many shapes, and
// rejection of every malformed payload.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "copy/block_codec.h"

namespace platix {
namespace {

using Bytes = std::vector<std::uint8_t>;

// ---------------------------------------------------------------------------------
// Reference encoder and decoder: direct, unoptimised transcriptions of the codec's
// rules. The fast implementation must agree with them byte for byte.

void RefPutExtension(Bytes& out, std::uint32_t y) {
    while (y > 255) {
        out.push_back(0);
        y -= 255;
    }
    out.push_back(static_cast<std::uint8_t>(y));
}

void RefPutLiterals(Bytes& out, const Bytes& src, std::size_t from, std::uint32_t count) {
    if (count <= 3) {
        out[out.size() - 2] = static_cast<std::uint8_t>(out[out.size() - 2] + count);
    } else if (count <= 18) {
        out.push_back(static_cast<std::uint8_t>(count - 3));
    } else {
        out.push_back(0);
        RefPutExtension(out, count - 18);
    }
    out.insert(out.end(), src.begin() + static_cast<std::ptrdiff_t>(from),
               src.begin() + static_cast<std::ptrdiff_t>(from + count));
}

void RefPutWord(Bytes& out, std::uint32_t w) {
    out.push_back(static_cast<std::uint8_t>(w & 0xFF));
    out.push_back(static_cast<std::uint8_t>((w >> 8) & 0xFF));
}

Bytes RefCompress(const Bytes& s) {
    const auto L = static_cast<std::uint32_t>(s.size());
    Bytes out;
    if (L < 32768) {
        RefPutWord(out, L);
    } else {
        RefPutWord(out, (L & 0x7FFF) | 0x8000);
        RefPutWord(out, L >> 15);
    }
    if (L == 0) return out;
    if (L <= 13) {
        out.push_back(static_cast<std::uint8_t>(L + 17));
        out.insert(out.end(), s.begin(), s.end());
        return out;
    }
    std::vector<std::int64_t> table(16384, -1);
    const std::uint32_t limit = L - 9;
    std::uint32_t ii = 0;
    std::uint32_t p = 4;
    while (p < limit) {
        const std::uint32_t dv = ((((((std::uint32_t{s[p + 3]} << 6) ^ s[p + 2]) << 5) ^ s[p + 1]) << 5) ^ s[p]);
        std::uint32_t index = ((dv * 33) >> 5) & 0x3FFF;
        std::int64_t c = table[index];
        bool candidate = false;
        if (c >= 0 && p - c <= 49151) {
            if (p - c <= 2048 || s[p + 3] == s[c + 3]) {
                candidate = true;
            } else {
                index = (index & 0x7FF) ^ 0x201F;
                c = table[index];
                if (c >= 0 && p - c <= 49151 && (p - c <= 2048 || s[p + 3] == s[c + 3])) candidate = true;
            }
        }
        if (!(candidate && s[c] == s[p] && s[c + 1] == s[p + 1] && s[c + 2] == s[p + 2])) {
            table[index] = p;
            ++p;
            continue;
        }
        table[index] = p;
        if (p > ii) RefPutLiterals(out, s, ii, p - ii);
        std::uint32_t m = 3;
        while (m <= 8 && s[c + m] == s[p + m]) ++m;
        if (m == 9) {
            while (p + m < L && s[c + m] == s[p + m]) ++m;
        }
        const auto off = static_cast<std::uint32_t>(p - c);
        if (m <= 8 && off <= 2048) {
            out.push_back(static_cast<std::uint8_t>(((m - 1) << 5) | (((off - 1) & 7) << 2)));
            out.push_back(static_cast<std::uint8_t>((off - 1) >> 3));
        } else if (off <= 16384) {
            if (m <= 33) {
                out.push_back(static_cast<std::uint8_t>(0x20 | (m - 2)));
            } else {
                out.push_back(0x20);
                RefPutExtension(out, m - 33);
            }
            RefPutWord(out, (off - 1) << 2);
        } else {
            const std::uint32_t o = off - 16384;
            const std::uint32_t high = (o & 0x4000) >> 11;
            if (m <= 8) {
                out.push_back(static_cast<std::uint8_t>(0x10 | high | (m - 2)));
            } else if (m == 9) {
                out.push_back(static_cast<std::uint8_t>(0x10 | high | 7));
            } else {
                out.push_back(static_cast<std::uint8_t>(0x10 | high));
                RefPutExtension(out, m - 9);
            }
            RefPutWord(out, (o << 2) & 0xFFFF);
        }
        p += m;
        ii = p;
    }
    if (L > ii) RefPutLiterals(out, s, ii, L - ii);
    return out;
}

// Returns the decoded length or 0, writing into `out` (sized to the capacity).
std::int64_t RefDecompress(const Bytes& in, Bytes& out) {
    const std::size_t n = in.size();
    if (n < 2) return 0;
    const std::uint32_t w = in[0] | (in[1] << 8);
    if (w == 0) return 0;
    std::uint64_t L = w;
    std::size_t ip = 2;
    if (w & 0x8000) {
        if (n < 4) return 0;
        L = (w & 0x7FFF) | (std::uint64_t{static_cast<std::uint32_t>(in[2] | (in[3] << 8))} << 15);
        ip = 4;
    }
    if (L == 0 || L > out.size()) return 0;
    std::size_t op = 0;
    enum { Start, AfterLiterals } state = Start;
    auto extension = [&](std::size_t& x) {
        x = 0;
        while (ip < n && in[ip] == 0) {
            x += 255;
            ++ip;
        }
        if (ip >= n) return false;
        x += in[ip++];
        return true;
    };
    auto literals = [&](std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            if (ip >= n || op >= L) return false;
            out[op++] = in[ip++];
        }
        return true;
    };
    if (ip < n && in[ip] >= 18) {
        if (!literals(in[ip++] - 17u)) return 0;
        state = AfterLiterals;
    }
    while (ip < n) {
        const std::uint32_t t = in[ip++];
        if (t < 16) {
            if (state != Start) return 0;
            std::size_t count = t + 3;
            if (t == 0) {
                std::size_t x;
                if (!extension(x)) return 0;
                count = 18 + x;
            }
            if (!literals(count)) return 0;
            state = AfterLiterals;
            continue;
        }
        std::size_t length, distance, tail;
        if (t >= 64) {
            if (ip >= n) return 0;
            length = (t >> 5) + 1;
            distance = ((t >> 2) & 7) + 8 * std::size_t{in[ip++]} + 1;
            tail = t & 3;
        } else {
            const bool middle = t >= 32;
            std::size_t count = middle ? (t & 31) : (t & 7);
            if (count == 0) {
                std::size_t x;
                if (!extension(x)) return 0;
                count = (middle ? 31 : 7) + x;
            }
            if (ip + 2 > n) return 0;
            const std::size_t word = in[ip] | (in[ip + 1] << 8);
            ip += 2;
            length = count + 2;
            distance = middle ? (word >> 2) + 1 : 16384 + ((t & 8) << 11) + (word >> 2);
            tail = word & 3;
        }
        if (distance > op) return 0;
        for (std::size_t i = 0; i < length; ++i) {
            if (op >= L) return 0;
            out[op] = out[op - distance];
            ++op;
        }
        if (tail == 0) {
            state = Start;
        } else {
            if (!literals(tail)) return 0;
            state = AfterLiterals;
        }
    }
    return op == L ? static_cast<std::int64_t>(L) : 0;
}

// ---------------------------------------------------------------------------------
// Helpers.

Bytes Compress(const Bytes& block) {
    Bytes out(static_cast<std::size_t>(CompressBound(static_cast<std::int64_t>(block.size()))));
    const std::int64_t n = CompressBlock(block.data(), static_cast<std::int64_t>(block.size()), out.data());
    out.resize(static_cast<std::size_t>(n));
    return out;
}

std::int64_t Decompress(const Bytes& payload, Bytes& out, std::int64_t capacity) {
    out.assign(static_cast<std::size_t>(capacity), 0xEE);
    return DecompressBlock(payload.data(), static_cast<std::int64_t>(payload.size()), out.data(), capacity);
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

Bytes RandomBytes(std::size_t n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& v : b) v = static_cast<std::uint8_t>(rng());
    return b;
}

Bytes TextBytes(std::size_t n, std::uint32_t seed) {
    static const char* const kWords[] = {"the ",   "block ", "codec ", "image ", "disk ",  "sector ", "of ",
                                         "copy\n", "and ",   "a ",     "zero ",  "record ", "header ", "to "};
    std::mt19937 rng(seed);
    Bytes b;
    while (b.size() < n) {
        const std::string w = kWords[rng() % std::size(kWords)];
        b.insert(b.end(), w.begin(), w.end());
    }
    b.resize(n);
    return b;
}

// Runs of random bytes with random lengths, some long.
Bytes RunBytes(std::size_t n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b;
    while (b.size() < n) {
        const std::size_t len = (rng() % 4 == 0) ? rng() % 3000 : rng() % 20;
        b.insert(b.end(), len + 1, static_cast<std::uint8_t>(rng() % 4 == 0 ? 0 : rng()));
    }
    b.resize(n);
    return b;
}

// A random period repeated, with a few changed bytes so matches end early now and then.
Bytes PatternBytes(std::size_t period, std::size_t n, std::uint32_t seed) {
    Bytes unit = RandomBytes(period, seed);
    Bytes b;
    while (b.size() < n) b.insert(b.end(), unit.begin(), unit.end());
    b.resize(n);
    std::mt19937 rng(seed + 1);
    for (int i = 0; i < 8; ++i) b[rng() % n] ^= 0x5A;
    return b;
}

// Text, binary-like tables, short zero runs and random stretches, interleaved.
Bytes MixedBytes(std::size_t n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b;
    while (b.size() < n) {
        const std::size_t len = 16 + rng() % 2000;
        Bytes part;
        switch (rng() % 4) {
            case 0: part = TextBytes(len, rng()); break;
            case 1: part = RandomBytes(len, rng()); break;
            case 2: part.assign(len % 300, 0); break;
            default:
                for (std::size_t i = 0; i < len; ++i) part.push_back(static_cast<std::uint8_t>((i * 7) ^ (i >> 3)));
        }
        b.insert(b.end(), part.begin(), part.end());
    }
    b.resize(n);
    return b;
}

void ExpectRoundTrip(const Bytes& block, const std::string& what) {
    const Bytes payload = Compress(block);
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
    EXPECT_EQ(Decompress(payload, out, 16), 0);
}

TEST(BlockCodec, OneByteIsLeadingLiteral) {
    const Bytes payload = Compress({0xAB});
    EXPECT_EQ(payload, (Bytes{0x01, 0x00, 0x12, 0xAB}));
    Bytes out;
    ASSERT_EQ(Decompress(payload, out, 1), 1);
    EXPECT_EQ(out[0], 0xAB);
}

TEST(BlockCodec, ThirteenBytesAreLeadingLiteralsFourteenGoThroughTheMatchingPass) {
    const Bytes thirteen(13, 0x41);
    EXPECT_EQ(Compress(thirteen), Concat({{0x0D, 0x00, 30}, thirteen}));
    // Even fourteen equal bytes give one literal run: a single position is examined
    // against an empty table.
    for (const Bytes& fourteen : {Bytes(14, 0x41), RandomBytes(14, 7)}) {
        EXPECT_EQ(Compress(fourteen), Concat({{0x0E, 0x00, 11}, fourteen}));
        EXPECT_EQ(CompressCore(fourteen.data(), 14, Bytes(200).data()).pending, 14);
        ExpectRoundTrip(fourteen, "14 bytes");
    }
}

TEST(BlockCodec, PrefixSwitchesFromTwoToFourBytes) {
    struct Case {
        std::size_t length;
        Bytes prefix;
    };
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
    for (std::size_t n = 15; n <= 40; ++n) {
        shapes.push_back({"equal bytes " + std::to_string(n), Bytes(n, 0x33)});
        shapes.push_back({"text " + std::to_string(n), TextBytes(n, static_cast<std::uint32_t>(n))});
    }
    for (const Shape& shape : shapes) ExpectRoundTrip(shape.block, shape.name);
}

TEST(BlockCodec, ManySmallBlocksMatchTheReference) {
    std::mt19937 rng(2024);
    for (int i = 0; i < 3000; ++i) {
        const std::size_t n = rng() % 600;
        Bytes block;
        switch (i % 4) {
            case 0: block = RandomBytes(n, rng()); break;
            case 1: block = TextBytes(n, rng()); break;
            case 2: block = RunBytes(n, rng()); break;
            default: block = MixedBytes(n, rng()); break;
        }
        // A small alphabet makes near misses on the fourth byte common.
        if (i % 8 == 7)
            for (auto& b : block) b &= 3;
        ExpectRoundTrip(block, "small block " + std::to_string(i));
        if (HasFailure()) return;
    }
}

TEST(BlockCodec, ThirtyTwoMiBBlocksMatchTheReference) {
    const Bytes block = MixedBytes(33554432, 99);
    const Bytes payload = Compress(block);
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
    for (const Bytes& block : {Bytes{1}, RandomBytes(13, 1), RandomBytes(14, 2), TextBytes(3000, 3),
                               RunBytes(5000, 4), MixedBytes(4000, 5), Bytes(65536, 9)}) {
        const Bytes payload = Compress(block);
        Bytes out;
        for (std::size_t cut = 0; cut < payload.size(); ++cut) {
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
        EXPECT_EQ(RefDecompress(c.payload, out), 0) << c.what << " (reference)";
    }
}

TEST(BlockCodec, HandMadeStreamsDecode) {
    struct Case {
        const char* what;
        Bytes payload;
        std::string expected;
    };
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
        ASSERT_EQ(Decompress(c.payload, out, 100), static_cast<std::int64_t>(c.expected.size())) << c.what;
        EXPECT_EQ(std::string(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(c.expected.size())), c.expected)
            << c.what;
    }

    // A far match at distance 16,384, which the encoder never writes, is still read:
    // a run of 16,384 literals, then a far match of 3 at that distance.
    const Bytes block = RandomBytes(16384, 77);
    Bytes payload;
    RefPutWord(payload, 16387);
    payload.push_back(0x00);
    RefPutExtension(payload, 16384 - 18);
    payload.insert(payload.end(), block.begin(), block.end());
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
                const Bytes head = RandomBytes(std::max(distance, 4u), distance * 1000 + length);
                const Bytes tail = RandomBytes(after, after + 5);
                const auto total = static_cast<std::uint32_t>(head.size() + length + after);
                Bytes payload;
                RefPutWord(payload, total);
                payload.push_back(static_cast<std::uint8_t>(17 + head.size()));
                payload.insert(payload.end(), head.begin(), head.end());
                if (length <= 33) {
                    payload.push_back(static_cast<std::uint8_t>(0x20 | (length - 2)));
                } else {
                    payload.push_back(0x20);
                    RefPutExtension(payload, length - 33);
                }
                RefPutWord(payload, (distance - 1) << 2);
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
    const Bytes sources[] = {TextBytes(3000, 1), RunBytes(3000, 2), MixedBytes(6000, 3), PatternBytes(3, 500, 4),
                             Bytes(40, 0)};
    for (const Bytes& block : sources) {
        const Bytes payload = Compress(block);
        for (int i = 0; i < 4000; ++i) {
            Bytes damaged = payload;
            const int edits = 1 + static_cast<int>(rng() % 3);
            for (int e = 0; e < edits; ++e) {
                const std::size_t at = 2 + rng() % (damaged.size() - 2);
                switch (rng() % 3) {
                    case 0: damaged[at] = static_cast<std::uint8_t>(rng()); break;
                    case 1: damaged.insert(damaged.begin() + static_cast<std::ptrdiff_t>(at), static_cast<std::uint8_t>(rng())); break;
                    default: damaged.erase(damaged.begin() + static_cast<std::ptrdiff_t>(at)); break;
                }
            }
            const std::int64_t capacity = static_cast<std::int64_t>(block.size()) + static_cast<std::int64_t>(rng() % 64);
            Bytes plain(static_cast<std::size_t>(capacity));
            Bytes fast;
            const std::int64_t expected = RefDecompress(damaged, plain);
            ASSERT_EQ(Decompress(damaged, fast, capacity), expected) << "edit " << i;
            if (expected > 0) {
                ASSERT_TRUE(std::equal(plain.begin(), plain.begin() + expected, fast.begin())) << "edit " << i;
            }
        }
    }
}

}  // namespace
}  // namespace platix
