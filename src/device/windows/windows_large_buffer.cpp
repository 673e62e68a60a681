// Large buffers straight from the system with VirtualAlloc: zero-filled, page
// aligned, and given back whole when released.
#include "device/windows/windows_system.h"

#include <cstdint>
#include <new>

#include "device/large_buffer.h"

namespace platix {

void LargeBufferRelease::operator()(std::uint8_t* buffer) const {
    if (buffer != nullptr) VirtualFree(buffer, 0, MEM_RELEASE);
}

LargeBuffer AllocateLargeBuffer(std::int64_t size, bool touch) {
    if (size <= 0) return LargeBuffer(nullptr, LargeBufferRelease{0});
    auto* buffer = static_cast<std::uint8_t*>(
        VirtualAlloc(nullptr, static_cast<SIZE_T>(size), MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    if (buffer == nullptr) throw std::bad_alloc();
    if (touch) {
        // One write per page maps it now rather than in the middle of a transfer.
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        const std::int64_t page = info.dwPageSize > 0 ? info.dwPageSize : 4096;
        for (std::int64_t at = 0; at < size; at += page) buffer[at] = 0;
    }
    return LargeBuffer(buffer, LargeBufferRelease{size});
}

}  // namespace platix
