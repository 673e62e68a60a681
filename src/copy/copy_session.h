// What a run keeps for its copy jobs: the open source and target with their names
// and the way blocks are read from and written to them, the Stop and close
// requests, and the last average speed.
#pragma once

#include <string>

#include "copy/block_kinds.h"
#include "device/device_io.h"

namespace platix {

struct CopySession {
    Handle SourceHandle = kInvalidHandle;
    Handle TargetHandle = kInvalidHandle;
    std::string SourceName;
    std::string TargetName;
    // Chosen when source and target are opened.
    BlockSourceKind SourceKind = BlockSourceKind::Raw;
    BlockSinkKind TargetKind = BlockSinkKind::Raw;

    // Threads that compress or restore blocks during a job; 0: one per processor.
    int CodecThreads = 0;

    bool StopRequested = false;
    // A copy job runs (StartCopy has not returned yet).
    bool CopyRunning = false;
    // The main window was closed during a copy job: the job stops, closes the
    // handles when it ends, and the front end then finishes closing.
    bool CloseRequested = false;

    // The average speed of the last job that measured one ("123.4 MB/s"). A job too
    // short to measure reports the one before it.
    std::string SpeedText;
};

}  // namespace platix
