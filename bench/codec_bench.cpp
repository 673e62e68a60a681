// Throughput of the block codec next to liblzo2's LZO1X-1 on the same blocks.
//
//   codec_bench FOLDER [PASSES [DATA-SET]]
//
// FOLDER holds the data sets made by bench/make-corpus.sh (ext4.img, mixed.bin,
// random.bin). Each data set is cut into blocks of 64 KiB, 1 MiB and 32 MiB; every
// operation runs over all blocks PASSES times (default 7) and the median pass counts.
// DATA-SET (ext4, ext4-skip0, mixed or random) limits the run to one data set.
// MB/s are input (uncompressed) bytes per second of this thread's processor time
// (10^6 bytes), which keeps other work on a shared machine out of the figures.
// "ratio" is ours / lzo; "ours%" and "lzo%" are the compressed sizes. The fast
// columns are the fast compression level: its speed against lzo and against the
// exact level, and its size ("fast%") and size against the exact level's.
// The "ext4, zero blocks skipped" rows treat all-zero blocks as the image format
// does: detected and filled, never passed to either codec.
#include <lzo/lzo1x.h>

#include <algorithm>
#include <ctime>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "image/block_codec.h"

namespace {

// Counts only the calling thread's processor time, so work a codec handed to another thread would
// not show up. The value means something only as a difference between two calls.
double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// A file that cannot be opened and an empty file both give an empty vector; main treats either as
// unreadable.
std::vector<std::uint8_t> ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A view into the vector given to CutBlocks, not a copy: that vector must outlive the blocks and
// must not be resized.
struct Block {
    const std::uint8_t* data;
    std::size_t size;
    bool zero;
};

// The last block is short when the size is no multiple of blockSize: 150000 bytes at 65536 give
// 65536, 65536 and 18928. Empty data gives no blocks.
std::vector<Block> CutBlocks(const std::vector<std::uint8_t>& data, std::size_t blockSize) {
    std::vector<Block> blocks;
    for (std::size_t at = 0; at < data.size(); at += blockSize) {
        const std::size_t n = std::min(blockSize, data.size() - at);
        const bool zero = std::all_of(data.begin() + at, data.begin() + at + n, [](std::uint8_t b) { return b == 0; });
        blocks.push_back({data.data() + at, n, zero});
    }
    return blocks;
}

// Needs at least one pass, since an empty list has no element to return; main clamps the count to
// 1. With an even count the upper of the two middle times is taken: 4 passes give index 2, the
// third smallest.
template <typename Pass>
double MedianSeconds(int passes, Pass pass) {
    std::vector<double> times;
    for (int i = 0; i < passes; ++i) {
        const double start = ThreadSeconds();
        pass();
        times.push_back(ThreadSeconds() - start);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The zeros buffer must hold at least n bytes; Measure makes it blockSize long, which no block
// exceeds.
bool IsZero(const std::uint8_t* p, std::size_t n, const std::uint8_t* zeros) { return std::memcmp(p, zeros, n) == 0; }

// The first six fields are speeds in MB/s. Measure fills the struct by position, so reordering the
// fields means reordering its return statement too.
struct Row {
    double oursCompress, lzoCompress, oursDecompress, lzoDecompress, fastCompress, fastDecompress;
    double oursSize, lzoSize, fastSize;  // compressed size as a share of the input
};

// Passes the whole output buffer as capacity, so a short last block passes only if the returned
// length equals its own size. Here "block" is the block's index, for the message; a mismatch ends
// the program.
void CheckRoundTrip(const char* who, std::size_t block, const std::uint8_t* payload, std::int64_t n,
                    const Block& b, std::vector<std::uint8_t>& output) {
    if (platix::DecompressBlock(payload, n, output.data(), static_cast<std::int64_t>(output.size())) !=
            static_cast<std::int64_t>(b.size) ||
        std::memcmp(output.data(), b.data, b.size) != 0) {
        std::fprintf(stderr, "round trip failed (%s), block %zu\n", who, block);
        std::exit(1);
    }
}

// Works in two stages: an untimed run compresses each block with the three compressors, adds up
// the sizes and proves the round trips, then the timed passes repeat the work. The payloads kept
// from the first stage are the input of the decompression passes.
Row Measure(const std::vector<std::uint8_t>& data, std::size_t blockSize, bool skipZeroBlocks, int passes) {
    const std::vector<Block> blocks = CutBlocks(data, blockSize);
    const std::size_t bound = static_cast<std::size_t>(platix::CompressBound(static_cast<std::int64_t>(blockSize)));
    // Shared by the three compressors, so it must fit the worst case of each. LZO can expand data
    // it cannot compress, hence the extra sixteenth and 128 bytes: 4224 more than the bound for 64
    // KiB blocks.
    std::vector<std::uint8_t> scratch(bound + blockSize / 16 + 128);
    std::vector<std::uint8_t> zeros(blockSize, 0);
    std::vector<std::uint8_t> output(blockSize);
    std::vector<std::uint8_t> workMemory(LZO1X_1_MEM_COMPRESS);

    // Indexed like blocks. A skipped zero block leaves its entry empty, which keeps the indexes in
    // step.
    std::vector<std::vector<std::uint8_t>> ours(blocks.size());
    std::vector<std::vector<std::uint8_t>> lzo(blocks.size());
    std::vector<std::vector<std::uint8_t>> fast(blocks.size());
    double oursBytes = 0;
    double lzoBytes = 0;
    double fastBytes = 0;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const Block& b = blocks[i];
        // A skipped block is charged the same 16 bytes in the three totals, so 100 of them add
        // 1600 bytes to each.
        if (skipZeroBlocks && b.zero) {
            oursBytes += 16;
            lzoBytes += 16;
            fastBytes += 16;
            continue;
        }
        const std::int64_t n = platix::CompressBlock(b.data, static_cast<std::int64_t>(b.size), scratch.data());
        // Copied out at once because the next compressor overwrites scratch.
        ours[i].assign(scratch.begin(), scratch.begin() + n);
        lzo_uint lzoLength = 0;
        lzo1x_1_compress(b.data, b.size, scratch.data(), &lzoLength, workMemory.data());
        lzo[i].assign(scratch.begin(), scratch.begin() + static_cast<std::ptrdiff_t>(lzoLength));
        oursBytes += static_cast<double>(n);
        lzoBytes += static_cast<double>(lzoLength);

        const std::int64_t f = platix::CompressBlockFast(b.data, static_cast<std::int64_t>(b.size), scratch.data());
        fast[i].assign(scratch.begin(), scratch.begin() + f);
        fastBytes += static_cast<double>(f);

        // All must restore the block before their speed means anything.
        CheckRoundTrip("ours", i, ours[i].data(), n, b, output);
        CheckRoundTrip("fast", i, fast[i].data(), f, b, output);
        // Goes in as the room in output and comes back as the restored length, so it has to be set
        // anew before each call.
        lzo_uint restored = blockSize;
        if (lzo1x_decompress_safe(lzo[i].data(), lzo[i].size(), output.data(), &restored, nullptr) != LZO_E_OK ||
            restored != b.size || std::memcmp(output.data(), b.data, b.size) != 0) {
            std::fprintf(stderr, "round trip failed (lzo), block %zu\n", i);
            std::exit(1);
        }
    }

    // Collects the returned lengths so that the timed calls have a used result and cannot be
    // optimised away; the test after the last pass reads it.
    std::uint64_t sink = 0;
    const double oursCompress = MedianSeconds(passes, [&] {
        for (const Block& b : blocks) {
            // Scans the block again instead of using b.zero, so the cost of finding zero blocks is
            // part of the measured time.
            if (skipZeroBlocks && IsZero(b.data, b.size, zeros.data())) continue;
            sink += static_cast<std::uint64_t>(
                platix::CompressBlock(b.data, static_cast<std::int64_t>(b.size), scratch.data()));
        }
    });
    const double lzoCompress = MedianSeconds(passes, [&] {
        for (const Block& b : blocks) {
            if (skipZeroBlocks && IsZero(b.data, b.size, zeros.data())) continue;
            lzo_uint n = 0;
            lzo1x_1_compress(b.data, b.size, scratch.data(), &n, workMemory.data());
            sink += n;
        }
    });
    const double fastCompress = MedianSeconds(passes, [&] {
        for (const Block& b : blocks) {
            if (skipZeroBlocks && IsZero(b.data, b.size, zeros.data())) continue;
            sink += static_cast<std::uint64_t>(
                platix::CompressBlockFast(b.data, static_cast<std::int64_t>(b.size), scratch.data()));
        }
    });
    // Serves both levels, since DecompressBlock reads either payload. Filling a zero block is
    // timed as well, as it is in the LZO loop below.
    const auto decompress = [&](const std::vector<std::vector<std::uint8_t>>& payloads) {
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            if (skipZeroBlocks && blocks[i].zero) {
                std::memset(output.data(), 0, blocks[i].size);
                continue;
            }
            sink += static_cast<std::uint64_t>(platix::DecompressBlock(
                payloads[i].data(), static_cast<std::int64_t>(payloads[i].size()), output.data(),
                static_cast<std::int64_t>(blockSize)));
        }
    };
    const double fastDecompress = MedianSeconds(passes, [&] { decompress(fast); });
    const double oursDecompress = MedianSeconds(passes, [&] { decompress(ours); });
    const double lzoDecompress = MedianSeconds(passes, [&] {
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            if (skipZeroBlocks && blocks[i].zero) {
                std::memset(output.data(), 0, blocks[i].size);
                continue;
            }
            lzo_uint n = blockSize;
            lzo1x_decompress_safe(lzo[i].data(), lzo[i].size(), output.data(), &n, nullptr);
            sink += n;
        }
    });
    if (sink == 42) std::puts("");

    // Speeds and shares are taken over the whole data set, skipped zero blocks included. 100 MB in
    // 0.25 s is 400 MB/s.
    const double mb = static_cast<double>(data.size()) / 1e6;
    const double size = static_cast<double>(data.size());
    return {mb / oursCompress,   mb / lzoCompress,     mb / oursDecompress, mb / lzoDecompress,
            mb / fastCompress,   mb / fastDecompress, oursBytes / size,    lzoBytes / size,
            fastBytes / size};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER [PASSES]\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    // Text that is not a number reads as 0 and is raised to 1, which MedianSeconds relies on.
    const int passes = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    const std::string only = argc > 3 ? argv[3] : "";
    // LZO requires this to succeed before its other functions are used.
    if (lzo_init() != LZO_E_OK) return 1;

    struct DataSet {
        const char* name;
        const char* file;
        bool skipZeroBlocks;
    };
    // The two ext4 rows read the same file and differ only in how zero blocks are treated.
    const DataSet sets[] = {{"ext4", "ext4.img", false},
                            {"ext4-skip0", "ext4.img", true},
                            {"mixed", "mixed.bin", false},
                            {"random", "random.bin", false}};
    const std::size_t blockSizes[] = {65536, 1048576, 33554432};

    std::printf("%-11s %6s | %9s %9s %6s | %9s %9s %6s | %6s %6s | %9s %6s %6s %9s | %6s %6s\n", "data", "block",
                "ours c", "lzo c", "ratio", "ours d", "lzo d", "ratio", "ours%", "lzo%", "fast c", "/lzo", "/ours",
                "fast d", "fast%", "/ours");
    for (const DataSet& set : sets) {
        if (!only.empty() && only != set.name) continue;
        const std::vector<std::uint8_t> data = ReadWholeFile(folder + "/" + set.file);
        if (data.empty()) {
            std::fprintf(stderr, "cannot read %s/%s (run bench/make-corpus.sh %s)\n", folder.c_str(), set.file,
                         folder.c_str());
            return 1;
        }
        for (std::size_t blockSize : blockSizes) {
            const Row r = Measure(data, blockSize, set.skipZeroBlocks, passes);
            // Gives "64K" for 65536 and "32M" for 33554432.
            const std::string block = blockSize >= 1048576 ? std::to_string(blockSize >> 20) + "M"
                                                           : std::to_string(blockSize >> 10) + "K";
            // A speed ratio above 1 means the first-named side is faster; in the last column,
            // above 1 means the fast level's output is larger than the exact level's.
            std::printf(
                "%-11s %6s | %9.0f %9.0f %6.2f | %9.0f %9.0f %6.2f | %5.1f%% %5.1f%% | %9.0f %6.2f %6.2f %9.0f | %5.1f%% "
                "%6.3f\n",
                set.name, block.c_str(), r.oursCompress, r.lzoCompress, r.oursCompress / r.lzoCompress,
                r.oursDecompress, r.lzoDecompress, r.oursDecompress / r.lzoDecompress, 100 * r.oursSize,
                100 * r.lzoSize, r.fastCompress, r.fastCompress / r.lzoCompress, r.fastCompress / r.oursCompress,
                r.fastDecompress, 100 * r.fastSize, r.fastSize / r.oursSize);
            // Shows each row as soon as it is measured, even when the output goes to a pipe or a
            // file.
            std::fflush(stdout);
        }
    }
    return 0;
}
