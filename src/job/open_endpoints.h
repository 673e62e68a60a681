// Opening a run's source and target once, and closing them when the run ends.
#pragma once

#include <cstdint>
#include <string>

#include "copy/copy_events.h"
#include "copy/copy_session.h"

namespace platix {

// The result of opening the source or the target: on failure the error box's text
// and caption (OpenSourceFailedText, OpenTargetFailedText, kOpenFailedCaption).
// The front end shows it and ends the program.
struct CopyOpenResult {
    bool Opened = true;
    std::string Text;
    std::string Caption;
    std::uint32_t Code = 0;  // the system's code of the failed open
};

// Opens the session's source endpoint. Fails when the open fails or leaves a
// non-zero error code.
CopyOpenResult OpenCopySource(CopySession& session);
// Opens the session's target endpoint (a file target under its temporary name: its
// own name is untouched until a job ends done). Reports the warning for a disk,
// then the names of both. Fails when the open fails or leaves a non-zero error
// code (183: a read test's file existed already).
CopyOpenResult OpenCopyTarget(CopyObserver& events, CopySession& session);
// Both, source first; the target is not opened when the source fails.
CopyOpenResult OpenCopyHandles(CopyObserver& events, CopySession& session);

// Closes the source, then the target (which removes a file no job finished).
void CloseCopyHandles(CopySession& session);

}  // namespace platix
