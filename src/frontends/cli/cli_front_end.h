// The copy engine's front end on a terminal: the event log on standard output, a
// progress line on standard error, the stop keys (Ctrl-C) as Stop, and the overwrite
// question asked on the terminal.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "copy/copy_front_end.h"
#include "shell/app_state.h"

namespace platix::cli {

// SIGINT and SIGTERM only raise a flag; the copy sees it between blocks.
void InstallStopSignals();
// SIGINT and SIGTERM end the program again, as they do at any other prompt.
void RestoreDefaultSignals();
bool StopSignalled();

class CliFrontEnd final : public CopyFrontEnd {
public:
    CliFrontEnd(AppState& app, std::istream& in, std::ostream& err, bool assumeYes);
    ~CliFrontEnd() override;

    void ShowProgress(const CopyProgress& progress) override;
    void ShowPosition(std::int64_t position, std::int64_t total) override;
    void ShowSpeed(const CopySpeed& speed) override;
    void ProcessEvents() override;
    bool ConfirmOverwrite(const std::string& title, const std::string& instruction,
                          const std::string& content) override;
    void SetStopEnabled(bool enabled) override;

    // Writes an event-log line to `out` without tearing the progress line.
    void PrintLogLine(std::ostream& out, const std::string& line);

private:
    void Redraw();
    void ClearLine();

    AppState& app_;
    std::istream& in_;
    std::ostream& err_;
    bool assumeYes_;
    bool progressShown_;  // stderr is a terminal
    bool escapes_;        // ... that acts on ANSI escapes
    bool lineDrawn_ = false;
    std::size_t drawnWidth_ = 0;  // columns of the line shown, where it is cleared with blanks
    std::int64_t startMs_ = 0;
    std::int64_t position_ = 0;
    std::int64_t total_ = 0;
    // Reused for every block.
    std::string percentText_;
    std::string positionText_;
};

}  // namespace platix::cli
