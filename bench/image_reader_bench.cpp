// Random 4 KiB reads of a compressed image's disk through ImageReader, the way the
// nbdkit plugin serves them: first a cold pass over the image, then reads at random
// sector-aligned offsets within the first SPAN bytes (default: what the cache holds,
// so the cache is warm), from 1 and from 4 threads.
//   image_reader_bench IMAGE.imgc [READS] [SPAN]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

#include "image/image_reader.h"
#include "image/image_texts.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: image_reader_bench IMAGE.imgc [READS] [SPAN]\n");
        return 64;
    }
    const long reads = argc > 2 ? std::atol(argv[2]) : 200000;
    platix::ImageReader::OpenFailure failure = platix::ImageReader::OpenFailure::None;
    auto reader = platix::ImageReader::Open(argv[1], failure);
    if (!reader) {
        std::fprintf(stderr, "%s\n", platix::ImageOpenText(failure, argv[1]).c_str());
        return 66;
    }
    using Clock = std::chrono::steady_clock;
    const std::int64_t size = reader->Size();
    const std::int64_t sectors = size / 4096;
    const std::int64_t span = argc > 3 ? std::atoll(argv[3]) : platix::ImageReader::kDefaultCacheBytes * 3 / 4;
    const std::int64_t spanSectors = std::max<std::int64_t>(1, std::min(size, span) / 4096);
    const auto seconds = [](Clock::time_point from) {
        return std::chrono::duration<double>(Clock::now() - from).count();
    };

    // Cold: every block once, in 4 KiB reads.
    std::vector<std::uint8_t> piece(4096);
    auto start = Clock::now();
    for (std::int64_t s = 0; s < sectors; ++s) reader->Read(piece.data(), 4096, s * 4096);
    std::printf("sequential 4 KiB, cold: %.0f reads/s (%.1f MB/s), %lld blocks decoded\n", sectors / seconds(start),
                sectors * 4096.0 / seconds(start) / 1e6, static_cast<long long>(reader->Decodes()));

    for (const int threads : {1, 4}) {
        std::vector<std::thread> pool;
        start = Clock::now();
        for (int t = 0; t < threads; ++t)
            pool.emplace_back([&, t] {
                std::mt19937_64 random(static_cast<unsigned>(t));
                std::vector<std::uint8_t> buffer(4096);
                for (long i = 0; i < reads / threads; ++i)
                    reader->Read(buffer.data(), 4096, static_cast<std::int64_t>(random() % spanSectors) * 4096);
            });
        for (std::thread& t : pool) t.join();
        std::printf("random 4 KiB in the first %lld bytes, %d thread(s): %.0f reads/s, %lld blocks decoded so far\n",
                    static_cast<long long>(spanSectors * 4096), threads, reads / seconds(start),
                    static_cast<long long>(reader->Decodes()));
    }
    return 0;
}
