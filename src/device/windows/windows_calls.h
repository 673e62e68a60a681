// What every Windows backend call needs around a system call: the system's handle
// for a program handle, and the thread's last error set from a failure.
#pragma once

#include <cstdint>

#include "device/device_io.h"
#include "device/windows/windows_errors.h"
#include "device/windows/windows_system.h"

namespace platix {

inline HANDLE ToSystem(Handle h) { return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(h)); }

inline void Fail(std::uint32_t code) { ThreadLastError() = code; }

inline void FailWithSystemError(FailedCall call = FailedCall::Other) {
    ThreadLastError() = ProgramErrorCode(GetLastError(), call);
}

}  // namespace platix
