// The one translation from errno values to the Win32 error codes the program
// acts on, and the message texts of those codes.
#pragma once

#include <cstdint>
#include <string>

namespace platix {

// ENOENT -> 2, EACCES -> 5, ... ; anything without a mapping -> 31 (general failure).
std::uint32_t Win32FromErrno(int err);

// The errno a Win32 code usually stands for, 0 when there is none.
int TypicalErrnoFor(std::uint32_t code);

// The text for a code that came from `err` (0: unknown origin, the typical errno
// of the code is used): the program's own Chinese text for the failures it meets,
// else the system's text converted to program text (UTF-8). 1117 is always
// "无法纠正的错误"; every code Win32FromErrno gives has a Chinese text even when
// its errno is not known; any other code reads "错误 " + code.
std::string MessageForCode(std::uint32_t code, int err);

}  // namespace platix
