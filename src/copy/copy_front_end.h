// What the copy engine needs of a front end (window, command line, test): showing
// progress and speed as numbers (each front end words them), handling pending user
// input between blocks, asking before a disk is overwritten, the Start and Stop
// buttons, and the clock.
//
// Every member has a do-nothing default, so a front end overrides only what it
// shows. The engine calls everything on the caller's thread.
#pragma once

#include <cstdint>
#include <string>

#include "copy/copy_speed.h"

namespace platix {

// Where a job is, shown before each block.
struct CopyProgress {
    int Percent = 0;              // the end of the block under way, rounded; can pass 100
    std::int64_t Position = 0;    // the source offset at the end of that block
    std::int64_t Total = 0;       // the job's source bytes
    std::int64_t Sector = 0;      // Position in source sectors, rounded
};

class CopyFrontEnd {
public:
    virtual ~CopyFrontEnd() = default;

    // Before each block.
    virtual void ShowProgress(const CopyProgress& progress);
    // Sets only the bar (100 when a job is done).
    virtual void SetProgressBar(int percent);
    // After each block: the source bytes done and the job's total, in bytes (for a
    // front end that estimates the time left).
    virtual void ShowPosition(std::int64_t position, std::int64_t total);
    // After each block, once time has passed: the average speed of the job so far.
    virtual void ShowSpeed(const CopySpeed& speed);
    // Handles pending user input once; this is where Stop or a close request can
    // arrive during a copy.
    virtual void ProcessEvents();
    // Yes/Cancel question with a warning icon before a disk is overwritten; true
    // only for Yes. `content` separates its lines with "\r\n". Default: declined.
    virtual bool ConfirmOverwrite(const std::string& title, const std::string& instruction,
                                  const std::string& content);
    virtual void SetStartEnabled(bool enabled);
    // Enabling Stop also gives it the keyboard focus.
    virtual void SetStopEnabled(bool enabled);
    // Wall-clock time in whole milliseconds; differences may be negative when the
    // system time is set back.
    virtual std::int64_t NowMs();
};

}  // namespace platix
