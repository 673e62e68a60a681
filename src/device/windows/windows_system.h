// <windows.h> as the backend uses it: without the A/W macro names that collide
// with the seam's own (DeleteFile, ReplaceFile), and without min/max macros.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#undef DeleteFile
#undef ReplaceFile
