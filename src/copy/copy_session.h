// What a run keeps for its copy jobs: the open source and target with their names
// and the way blocks are read from and written to them, the Stop and close
// requests, and the last average speed.
#pragma once

#include <optional>
#include <string>

#include "copy/block_codec.h"
#include "copy/block_kinds.h"
#include "copy/copy_speed.h"
#include "copy/rescue_areas.h"
#include "copy/rescue_limits.h"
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
    // How the blocks of a compressed target are compressed; the front end chooses.
    CompressionLevel Level = CompressionLevel::Exact;
    // The target is a file this run created, empty, that no job has written yet:
    // its zero blocks can be left as holes. Cleared when a job has written to it.
    bool TargetIsFresh = false;

    // The image file OpenCopyTarget created, as long as no job has written to it:
    // CloseCopyHandles removes it, so a run that writes nothing leaves nothing.
    std::string UnwrittenTargetFile;

    // A file target: the name the user chose, and the temporary name in the same
    // folder it is written under until a job ends done (empty when no temporary
    // file exists). Both empty for a disk.
    std::string TargetPath;
    std::string TargetTempPath;
    // Read the target back after a job and compare it with what was written.
    bool VerifyAfterWrite = false;

    // What the retries of a failing source may spend.
    RescueLimits Rescue;
    // The areas of an earlier job's map of the same source and target: the next job
    // reads only what is not finished there (a raw or no target only).
    std::optional<RescueAreas> ResumeAreas;

    // Threads that compress or restore blocks during a job; 0: one per processor.
    int CodecThreads = 0;

    // A copy job runs (StartCopy has not returned yet).
    bool CopyRunning = false;
    // The main window was closed during a copy job: the job stops, closes the
    // handles when it ends, and the front end then finishes closing.
    bool CloseRequested = false;

    // The average speed of the last job that measured one. A job too short to
    // measure reports the one before it.
    CopySpeed LastSpeed;
};

}  // namespace platix
