// What `platix-cli mount` set up for one folder, step by step, so that `umount`
// (another run of the program) or a failed mount takes down exactly that, last
// step first. Kept as a small text file in a folder of its own under the system's
// run-time folder, which the system empties at each start.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platix {

struct ImageMountState {
    std::string Folder;      // the folder the partitions are mounted under (DIR)
    std::string Image;       // the image file
    std::string FuseFolder;  // where nbdfuse shows the image's disk as a file; "" not mounted
    std::string DiskFile;    // the file the loop device reads (in FuseFolder, or a raw image itself)
    std::int64_t ServerProcess = 0;  // nbdfuse's process id; 0 none
    std::string Loop;        // the loop device attached; "" none
    bool PartitionsAdded = false;
    std::vector<std::string> Folders;  // mount points this program made, removed again
    std::vector<std::string> Mounts;   // partitions mounted, unmounted last first
};

std::string EncodeMountState(const ImageMountState& state);
bool DecodeMountState(const std::string& text, ImageMountState& state);

// The folder that holds the state of the mount at `folder` (a canonical path),
// under `root`: one name per folder, the same in every run.
std::string MountStateFolder(const std::string& root, const std::string& folder);

// The state file of a state folder, read and written through the device layer.
// Writing replaces the file in one step, so a reader never sees half of it.
bool LoadMountState(const std::string& stateFolder, ImageMountState& state);
bool SaveMountState(const std::string& stateFolder, const ImageMountState& state);
// Removes the state folder with what it holds.
bool RemoveMountState(const std::string& stateFolder);
// Where nbdfuse writes its process id once it serves.
std::string MountServerPidFile(const std::string& stateFolder);

}  // namespace platix
