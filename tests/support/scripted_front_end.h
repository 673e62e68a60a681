// A copy front end for tests: a clock that advances by a fixed step per reading, a
// hook that runs in each pass of the event processing (to press Stop at a chosen
// block), a scripted answer to the overwrite question, and a record of what was shown.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "copy/copy_front_end.h"
#include "shell/app_state.h"
#include "shell/progress_texts.h"

namespace platix::testing {

struct ScriptedFrontEnd : CopyFrontEnd {
    explicit ScriptedFrontEnd(AppState& app) : app(app) {}

    // Worded as every front end words them.
    void ShowProgress(const CopyProgress& progress) override {
        bars.push_back(progress.Percent);
        percentTexts.push_back(PercentText(progress.Percent));
        positionTexts.push_back(SectorText(progress.Sector));
    }
    void SetProgressBar(int percent) override { bars.push_back(percent); }
    void ShowPosition(std::int64_t position, std::int64_t total) override { positions.push_back({position, total}); }
    void ShowSpeed(const CopySpeed& speed) override { speeds.push_back(SpeedText(speed)); }
    // Pass 0 is the one before the first block; pass k runs during block k.
    void ProcessEvents() override {
        if (onProcess) onProcess(passes);
        ++passes;
    }
    bool ConfirmOverwrite(const std::string& title, const std::string& instruction,
                          const std::string& content) override {
        events.push_back("confirm");
        questions.push_back({title, instruction, content});
        if (onConfirm) onConfirm();
        return confirmAnswer;
    }
    void SetStartEnabled(bool enabled) override { events.push_back(enabled ? "start on" : "start off"); }
    void SetStopEnabled(bool enabled) override { events.push_back(enabled ? "stop on" : "stop off"); }
    std::int64_t NowMs() override {
        const std::int64_t now = clock;
        clock += tick;
        ++readings;
        return now;
    }

    // Presses Stop while block `block` (counted from 1) is under way.
    void StopDuringBlock(int block) {
        onProcess = [this, block](int pass) {
            if (pass == block) app.Stop.Raise();
        };
    }

    AppState& app;
    std::int64_t clock = 1000000;
    std::int64_t tick = 1;
    int readings = 0;
    int passes = 0;
    std::function<void(int pass)> onProcess;
    std::function<void()> onConfirm;
    bool confirmAnswer = true;
    struct Question {
        std::string title, instruction, content;
    };
    std::vector<Question> questions;
    std::vector<std::string> events;
    std::vector<int> bars;
    std::vector<std::string> percentTexts;
    std::vector<std::string> positionTexts;
    std::vector<std::string> speeds;
    std::vector<std::pair<std::int64_t, std::int64_t>> positions;
};

}  // namespace platix::testing
