// What the copy engine needs of a front end (window, command line, test): showing
// progress and speed, handling pending user input between blocks, asking before a
// disk is overwritten, the Start and Stop buttons, and the clock.
//
// Every member has a do-nothing default, so a front end overrides only what it
// shows. The engine calls everything on the caller's thread.
#pragma once

#include <cstdint>
#include <string>

namespace platix {

class CopyFrontEnd {
public:
    virtual ~CopyFrontEnd() = default;

    // Before each block: the bar's value (0 to 100), the percent text ("37% 完成")
    // and the position text ("当前扇区: 1,234,567").
    virtual void ShowProgress(int percent, const std::string& percentText, const std::string& positionText);
    // Sets only the bar (100 when a job is done).
    virtual void SetProgressBar(int percent);
    // After each block: the source bytes done and the job's total, in bytes (for a
    // front end that estimates the time left).
    virtual void ShowPosition(std::int64_t position, std::int64_t total);
    // After each block, once time has passed: the average speed ("123.4 MB/s").
    virtual void ShowSpeed(const std::string& speedText);
    // Handles pending user input once; this is where Stop (CopySession::StopRequested)
    // or a close request (RequestClose) can arrive during a copy.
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
