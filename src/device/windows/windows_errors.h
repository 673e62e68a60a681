// The system's error codes as the program acts on them, and their message texts.
#pragma once

#include <cstdint>
#include <string>

namespace platix {

// What a failed call is doing; the same code means different things to them.
enum class FailedCall { Other, Read, Write, Rename };

// The code the program sees for a system code. A device that is gone is 55 however
// the system says it (1167 for an unplugged disk). Past the end of a disk (27, 38)
// a read has simply reached the end and a write finds no more room (112). A rename
// onto an existing name is 183.
std::uint32_t ProgramErrorCode(std::uint32_t systemCode, FailedCall call);

// True for the codes that mean a read has met the end of a disk.
bool IsEndOfDisk(std::uint32_t systemCode);

// The program's own Chinese text for the common codes of disk and file work; for
// the others the system message table's text, in the user's language, without the
// line end; "错误 " + code when the table has none.
std::string SystemMessageText(std::uint32_t code);

// The per-thread last error of the backend.
std::uint32_t& ThreadLastError();

}  // namespace platix
