// The copy engine's front end on a terminal: the event log on standard output, a
// progress line on standard error, the stop keys (Ctrl-C) as Stop, and the overwrite
// question asked on the terminal.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "copy/copy_front_end.h"
#include "frontends/cli/cli_options.h"
#include "shell/app_state.h"

namespace platix::cli {

// SIGINT and SIGTERM only raise a flag; the copy sees it between blocks.
void InstallStopSignals();
// SIGINT and SIGTERM end the program again, as they do at any other prompt.
void RestoreDefaultSignals();
bool StopSignalled();

class CliFrontEnd final : public CopyFrontEnd {
public:
    CliFrontEnd(AppState& app, std::istream& in, std::ostream& err, bool assumeYes,
                ProgressStyle style = ProgressStyle::Auto, std::int64_t linesIntervalMs = kProgressLinesIntervalMs);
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
    // `now`: whatever the time since the last drawing.
    void Redraw(bool now);
    static constexpr std::int64_t kRedrawIntervalMs = 250;
    void ClearLine();

    AppState& app_;
    std::istream& in_;
    std::ostream& err_;
    bool assumeYes_;
    bool progressShown_;  // a line redrawn in place: stderr is a terminal
    bool escapes_;        // ... that acts on ANSI escapes
    bool progressLines_;  // a new line each linesIntervalMs_ instead
    std::int64_t linesIntervalMs_;
    bool lineDrawn_ = false;
    std::size_t drawnWidth_ = 0;  // columns of the line shown, where it is cleared with blanks
    std::int64_t startMs_ = 0;
    std::int64_t drawnMs_ = 0;
    int shownPercent_ = -1;
    std::int64_t position_ = 0;
    std::int64_t total_ = 0;
    // Reused for every block.
    std::string percentText_;
    std::string positionText_;
};

}  // namespace platix::cli
