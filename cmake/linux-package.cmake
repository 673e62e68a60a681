# The Debian package: `cpack -G DEB` in a build folder configured with
# -DCMAKE_INSTALL_PREFIX=/usr (the desktop entry, the polkit action and the launcher
# name the installed programs by their paths) makes platix_<version>_<arch>.deb
# from the install rules. CPack rather than a debian/ folder: the package is made
# from the same build and install rules as every other build, with no second build
# system to keep in step, and dpkg-shlibdeps still names the libraries.
# tools/deb-check.sh builds, checks, installs and removes it.
if(WIN32)
  return()
endif()

set(PLATIX_PACKAGE_MAINTAINER "Platix developers <platix@users.noreply.github.com>"
    CACHE STRING "The package's maintainer, name and address")

# What Debian asks of every package: the copyright file (the licence by reference to
# the system's copy) and the changelog, both in the package's documentation folder.
set(PLATIX_PACKAGE_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/platix)
string(TIMESTAMP PLATIX_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${PROJECT_SOURCE_DIR}/data/debian/changelog.in ${PROJECT_BINARY_DIR}/package/changelog @ONLY)
install(FILES ${PROJECT_SOURCE_DIR}/data/debian/copyright ${PROJECT_BINARY_DIR}/package/changelog
        DESTINATION ${PLATIX_PACKAGE_DOC_DIR})

# Directories as Debian wants them whatever the umask of the build: rwxr-xr-x.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME platix)
set(CPACK_PACKAGE_VENDOR Platix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "disk cloning and disk imaging, desktop and command line")
# The extended description; CPack puts the summary above it as the synopsis.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Platix lists the disks of the machine with their identity (bus, model,
firmware, serial number, sectors, capacity), clones one disk onto another,
saves a disk into a raw or a compressed image (.imgc) and writes an image back.
A copy of a disk takes what its file systems use (ext2/3/4, NTFS, FAT, swap);
a forensic copy takes every sector.
.
The package holds the Qt desktop program platix, started from the desktop
entry through pkexec, the command line platix-cli for scripts and rescue
systems (copy, check, info, mount of an image's partitions, multicast
deployment with udpcast) and an nbdkit plugin that serves a compressed
image's disk read-only. The texts of the programs are Chinese.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${PLATIX_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries it links, from dpkg-shlibdeps, and the programs it runs: ntfs-3g
# and e2fsprogs adjust file systems after a copy, nbdkit and nbdfuse (with fuse3's
# fusermount3) serve an image for `mount`, mount mounts its partitions (losetup
# and partx come with util-linux, which every system has), udpcast sends and receives over multicast, pkexec gives the desktop program
# the rights raw disks need.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "ntfs-3g, e2fsprogs, nbdkit, libnbd-bin, fuse3, mount, udpcast, pkexec")
# Man pages and the changelog compressed as Debian's policy asks.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/linux-package-compress.cmake)

include(CPack)
