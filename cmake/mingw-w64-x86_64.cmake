# Cross-build for 64-bit Windows with Debian's MinGW-w64 (the posix thread model,
# which std::thread needs). Programs are linked statically, so they run without the
# compiler's DLLs, and the tests run through Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(PLATIX_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${PLATIX_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PLATIX_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${PLATIX_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${PLATIX_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Test programs run through Wine: Debian's wine64 (no 32-bit Wine needed), started
# by a wrapper that starts again a Wine process that died silently while starting.
find_program(PLATIX_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(PLATIX_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tools/wine-run.sh ${PLATIX_WINE})
endif()
