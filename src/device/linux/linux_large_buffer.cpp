// Large buffers on anonymous mappings aligned to 2 MiB and marked for transparent
// huge pages; prefaulted in one call where the kernel can (5.14 and later).
#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <new>

#include "device/large_buffer.h"

namespace platix {
namespace {

constexpr std::int64_t kLargePage = 2 * 1024 * 1024;

}  // namespace

void LargeBufferRelease::operator()(std::uint8_t* buffer) const {
    if (buffer != nullptr) ::munmap(buffer, static_cast<std::size_t>(length));
}

LargeBuffer AllocateLargeBuffer(std::int64_t size, bool touch) {
    if (size <= 0) return LargeBuffer(nullptr, LargeBufferRelease{0});
    const std::int64_t length = (size + kLargePage - 1) / kLargePage * kLargePage;
    const auto span = static_cast<std::size_t>(length + kLargePage);
    void* mapped = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    // Keep the 2 MiB aligned part; give the rest back.
    const auto base = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t start = (base + kLargePage - 1) & ~static_cast<std::uintptr_t>(kLargePage - 1);
    const std::size_t head = start - base;
    const std::size_t tail = span - head - static_cast<std::size_t>(length);
    if (head != 0) ::munmap(mapped, head);
    if (tail != 0) ::munmap(reinterpret_cast<void*>(start + static_cast<std::uintptr_t>(length)), tail);
    auto* buffer = reinterpret_cast<std::uint8_t*>(start);
    // Both are hints: without huge pages or prefaulting the memory works the same.
    ::madvise(buffer, static_cast<std::size_t>(length), MADV_HUGEPAGE);
    if (touch && ::madvise(buffer, static_cast<std::size_t>(length), MADV_POPULATE_WRITE) != 0)
        std::memset(buffer, 0, static_cast<std::size_t>(length));
    return LargeBuffer(buffer, LargeBufferRelease{length});
}

}  // namespace platix
