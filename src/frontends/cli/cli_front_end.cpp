#include "frontends/cli/cli_front_end.h"

#include <istream>
#include <ostream>

#include "frontends/cli/cli_console.h"
#include "frontends/cli/cli_texts.h"
#include "copy/time_left.h"
#include "device/console.h"
#include "device/device_io.h"
#include "shell/progress_texts.h"

namespace platix::cli {
namespace {

// The warning the desktop program shows in its dialog, as lines on the terminal.
std::string TerminalText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != '\r') out += c;
    return out;
}

}  // namespace

void InstallStopSignals() { CatchStopKeys(); }

void RestoreDefaultSignals() { ReleaseStopKeys(); }

bool StopSignalled() { return StopKeyPressed(); }

CliFrontEnd::CliFrontEnd(AppState& app, std::istream& in, std::ostream& err, bool assumeYes, ProgressStyle style,
                         std::int64_t linesIntervalMs)
    : app_(app),
      in_(in),
      err_(err),
      assumeYes_(assumeYes),
      progressShown_(style == ProgressStyle::Auto && IsTerminal(2)),
      escapes_(progressShown_ && ConsoleTakesEscapes(2)),
      progressLines_(style == ProgressStyle::Lines || (style == ProgressStyle::Auto && !progressShown_)),
      linesIntervalMs_(linesIntervalMs) {}

CliFrontEnd::~CliFrontEnd() { ClearLine(); }

void CliFrontEnd::ShowProgress(const CopyProgress& progress) {
    FormatPercentText(progress.Percent, percentText_);
    FormatSectorText(progress.Sector, positionText_);
    // A new percentage is always shown; the sector alone a few times a second, as a
    // slow console would otherwise hold the copy up.
    const bool percentChanged = progress.Percent != shownPercent_;
    shownPercent_ = progress.Percent;
    Redraw(percentChanged);
}

void CliFrontEnd::ShowPosition(std::int64_t position, std::int64_t total) {
    position_ = position;
    total_ = total;
}

// The line shows the run's last speed (the copy's again once a verify has ended).
void CliFrontEnd::ShowSpeed(const CopySpeed&) { Redraw(false); }

void CliFrontEnd::ProcessEvents() {
    if (StopKeyPressed()) app_.Stop.Raise();
}

bool CliFrontEnd::ConfirmOverwrite(const std::string& title, const std::string& instruction,
                                   const std::string& content) {
    ClearLine();
    err_ << title << ": " << instruction << '\n' << TerminalText(content) << '\n';
    if (assumeYes_) return true;
    if (!IsTerminal(0)) {
        err_ << Text(CliText::NoTerminalToConfirm);
        return false;
    }
    // Nothing is locked or written yet: Ctrl-C at the question simply ends the
    // program. From the answer on it is Stop again, so locked volumes are given back.
    RestoreDefaultSignals();
    const bool yes = AskYesNo(in_, err_, Text(CliText::Continue));
    InstallStopSignals();
    return yes;
}

void CliFrontEnd::SetStopEnabled(bool enabled) {
    if (enabled) {
        startMs_ = drawnMs_ = NowMs();
        position_ = total_ = 0;
    } else {
        ClearLine();
    }
}

void CliFrontEnd::PrintLogLine(std::ostream& out, const std::string& line) {
    const bool redraw = lineDrawn_;
    ClearLine();
    out << line << '\n' << std::flush;
    if (redraw) Redraw(true);
}

void CliFrontEnd::Redraw(bool now) {
    if (progressLines_) {
        const std::int64_t ms = NowMs();
        if (ms >= drawnMs_ && ms - drawnMs_ < linesIntervalMs_) return;
        drawnMs_ = ms;
        const std::int64_t remaining = SecondsLeft(ms - startMs_, position_, total_);
        err_ << ProgressLine(percentText_, positionText_, SpeedText(app_.LastSpeed), FormatRemaining(remaining)) << '\n'
             << std::flush;
        return;
    }
    if (!progressShown_) return;
    const std::int64_t ms = NowMs();
    // A clock set back counts as time passed.
    if (!now && lineDrawn_ && ms >= drawnMs_ && ms - drawnMs_ < kRedrawIntervalMs) return;
    drawnMs_ = ms;
    const std::int64_t remaining = SecondsLeft(NowMs() - startMs_, position_, total_);
    const std::string line = ProgressLine(percentText_, positionText_, SpeedText(app_.LastSpeed), FormatRemaining(remaining));
    if (escapes_) {
        err_ << "\r\x1b[K" << line << std::flush;
    } else {
        // Blanks over what is left of the longer line before.
        const std::size_t width = DisplayWidth(line);
        err_ << '\r' << line << std::string(drawnWidth_ > width ? drawnWidth_ - width : 0, ' ') << std::flush;
        drawnWidth_ = width;
    }
    lineDrawn_ = true;
}

void CliFrontEnd::ClearLine() {
    if (!lineDrawn_) return;
    if (escapes_)
        err_ << "\r\x1b[K" << std::flush;
    else
        err_ << '\r' << std::string(drawnWidth_, ' ') << '\r' << std::flush;
    lineDrawn_ = false;
    drawnWidth_ = 0;
}

}  // namespace platix::cli
