// An image's partitions mounted read-only under one folder, and taken down again.
//
// A compressed image's disk is served by nbdkit with the program's plugin and
// shown as a file by nbdfuse (the kernel needs no nbd module for it); a raw image
// is that file already. A read-only loop device over the file, the kernel's
// partitions of it made to match the image's table (dropping any an earlier disk
// left on the device), and each partition mounted read-only at FOLDER/N by its
// number (NTFS through ntfs-3g). Every tool runs through the device layer from an
// argument list. Every step is noted in a state file as soon as it is done (see
// image_mount_state.h), so a failed mount and a later unmount take down exactly
// what was set up, last step first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "device/device_io.h"

namespace platix {

inline constexpr const char* kMountStateRoot = "/run/platix/mounts";

struct ImageMountRequest {
    std::string Image;   // canonical path of the image
    bool Compressed = true;  // false: a raw image, read by the loop device itself
    std::uint32_t SectorSize = 512;
    std::string Folder;  // canonical path of an existing folder
    std::string Plugin;  // what nbdkit is told to load: the plugin's file, or its name
    std::string StateRoot = kMountStateRoot;
};

struct PartitionMount {
    int Number = 0;
    std::string FileSystem, Label;
    std::int64_t Start = 0, Length = 0;
    std::string MountPoint;  // "" when it is not mounted
    std::string Reason;      // why not
};

struct ImageMountResult {
    // At least one partition is mounted. Otherwise everything set up was taken
    // down again and `Error` says why.
    bool Mounted = false;
    std::string Error;
    std::vector<PartitionMount> Partitions;
    // Partitions the loop device still had of a disk it read before, deleted
    // before the image's own were made.
    std::vector<PartitionNode> Dropped;
};

ImageMountResult MountImage(const ImageMountRequest& request);

// True when `folder` (canonical) has a mount of this program under `stateRoot`.
bool ImageMountedAt(const std::string& folder, const std::string& stateRoot = kMountStateRoot);

// Unmounts what MountImage set up at `folder` and removes every trace of it. False
// with `error` when a step fails (a partition still in use): what is left stays
// noted, and a later call goes on from there.
bool UnmountImage(const std::string& folder, std::string& error, const std::string& stateRoot = kMountStateRoot);

}  // namespace platix
