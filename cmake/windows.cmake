# The Windows build: no Qt desktop program (Debian has no Qt for MinGW), GoogleTest
# built from its sources for the target, tests listed when they run (a Windows test
# program cannot run at build time without Wine), and the packages.
if(NOT WIN32)
  return()
endif()

set(PLATIX_GUI OFF CACHE BOOL "Build the Qt 6 desktop program" FORCE)
# The tests of the Linux backend and of loop devices stay with the Linux build, and
# so do the selection rules' tests, which make hard links, symbolic links and pipes
# with POSIX calls, and the partition-table tests, which make and check their disks
# with sgdisk and sfdisk.
set(PLATIX_TEST_EXCLUDE "/((linux|loop)_[^/]*|selection_rules_test\\.cpp|disk_table_test\\.cpp)$")

if(PLATIX_TESTS AND CMAKE_CROSSCOMPILING)
  set(PLATIX_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources to build for the target")
  if(NOT EXISTS ${PLATIX_GOOGLETEST_SOURCE}/CMakeLists.txt)
    message(FATAL_ERROR "GoogleTest sources not found in ${PLATIX_GOOGLETEST_SOURCE} (Debian package googletest)")
  endif()
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${PLATIX_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
endif()

# The application manifest, linked into platix-cli.exe.
set(PLATIX_WINDOWS_RESOURCES ${CMAKE_SOURCE_DIR}/src/frontends/cli/windows/platix-cli.rc)

include(${CMAKE_CURRENT_LIST_DIR}/windows-package.cmake)
