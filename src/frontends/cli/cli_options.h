// The command line of platix-cli.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platix::cli {

// Exit codes; scripts depend on them.
enum ExitCode : int {
    kExitDone = 0,
    kExitTerminated = 1,
    kExitCancelled = 2,
    kExitNotStarted = 3,
    kExitDoneWithZeros = 4,  // done, but unreadable sectors were replaced by zeros
    kExitStepNotDone = 5,    // done, but a step asked for on the target disk (--grow, --new-ids) was not
    kExitUsage = 64,
    kExitPartition = 65,    // a partition named where a whole disk is wanted
    kExitNotFound = 66,     // no such disk, device or file
    kExitCannotOpen = 74,   // it exists but cannot be opened or used; the message says why
    kExitNeedsRights = 77,  // raw disks need administrator rights
};

enum class Command { Help, Version, List, Info, Copy, Check, Mount, Umount, Deploy };

// How progress is shown on standard error: Auto is a line redrawn in place on a
// terminal and Lines otherwise (cron, a pipe, a service's journal); Lines writes a
// new line each interval.
enum class ProgressStyle { Auto, Lines, None };
inline constexpr long long kProgressLinesIntervalMs = 10000;

struct Options {
    Command command = Command::Help;
    bool debug = false;
    bool yes = false;
    std::string mapPath;  // copy --map: where the map of rescued and unreadable bytes goes
    // The compression level asked for (the last of --fast and --exact); neither: the
    // job's default, the fast level.
    bool fast = false;
    bool exact = false;  // the exact encoder: images bit for bit as it writes them
    bool verify = false;  // read the target back after a job that ended done
    // copy: the limits of the retries of a failing source; -1: the default
    long long maxReadErrors = -1;  // 0: none
    long long maxTimeMs = -1;      // 0: none
    bool noScrape = false;
    bool allSectors = false;  // copy every sector of a disk, free space included
    bool zeroFree = false;    // zero a target disk's free space instead of keeping it
    bool grow = false;        // extend a larger target disk's last partition and file system
    bool shrink = false;      // shrink the last partition's file system to fit a smaller target disk
    bool newIds = false;      // new disk, partition and file-system identities on a target disk
    bool ignoreDamage = false;  // copy: a compressed source's damaged records are salvaged, the job goes on
    bool raw = false;         // copy to "-": raw data instead of a compressed image
    long long size = -1;      // copy from "-": the bytes of raw data on standard input; -1: not given
    // deploy: how many receivers the sender waits for, the network interface, and
    // how long the sender waits for them (seconds; -1: the default)
    long long receivers = 1;
    std::string interface;
    long long maxWaitSeconds = -1;
    long long receiveTimeoutSeconds = -1;  // deploy receive: the sender's longest silence; -1: the default
    std::string maxBitrate;  // deploy send: udp-sender's limit ("100m", "1g"); empty: none
    ProgressStyle progress = ProgressStyle::Auto;
    long long progressIntervalMs = kProgressLinesIntervalMs;
    std::vector<std::string> operands;
};

// Parses argv[1..]; on a usage error returns false with a message in `error`.
bool ParseOptions(const std::vector<std::string>& args, Options& options, std::string& error);

// The help, made from the table of options and the commands' lines.
std::string UsageText();

}  // namespace platix::cli
