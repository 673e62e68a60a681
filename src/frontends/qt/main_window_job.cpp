#include "frontends/qt/main_window_job.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>
#include <memory>
#include <new>

#include "shell/app_scan.h"
#include "frontends/qt/source_dialog.h"
#include "frontends/qt/target_dialog.h"
#include "copy/time_left.h"
#include "shell/app_copy.h"
#include "shell/app_state.h"
#include "shell/event_log.h"
#include "shell/progress_texts.h"
#include "shell/settings_store.h"
#include "frontends/qt/main_window.h"
#include "frontends/qt/program.h"
#include "frontends/qt/task_dialog.h"
#include "shell/settings_store.h"

namespace platix::gui {
namespace {

QString Text(const std::string& text) { return QString::fromStdString(text); }

// The level the box stands for: fast only when it is ticked and usable.
CompressionLevel LevelOf(const QCheckBox& box) {
    return box.isEnabled() && box.isChecked() ? CompressionLevel::Fast : CompressionLevel::Exact;
}

}  // namespace

void MainWindowFrontEnd::ShowProgress(const CopyProgress& progress) {
    window_.pbCurrentTask->setValue(std::clamp(progress.Percent, 0, 100));
    window_.lbCurrentPercent->setText(Text(PercentText(progress.Percent)));
    window_.lbCurrentPosition->setText(Text(SectorText(progress.Sector)));
}

void MainWindowFrontEnd::SetProgressBar(int percent) { window_.pbCurrentTask->setValue(std::clamp(percent, 0, 100)); }

void MainWindowFrontEnd::ShowPosition(std::int64_t position, std::int64_t total) {
    timeLeft_.Position = position;
    timeLeft_.Total = total;
}

void MainWindowFrontEnd::ShowSpeed(const CopySpeed& speed) {
    window_.lbSpeed->setText(Text(SpeedText(speed)));
    window_.lbTimeLeft->setText(Text(TimeLeftText(timeLeft_, NowMs())));
}

void MainWindowFrontEnd::ProcessEvents() { QCoreApplication::processEvents(); }

bool MainWindowFrontEnd::ConfirmOverwrite(const std::string& title, const std::string& instruction,
                                          const std::string& content) {
    return ShowTaskDialog(&window_, Text(title), Text(instruction), Text(content), kTaskIconWarning,
                          kTaskButtonYes + kTaskButtonCancel) == kTaskResultYes;
}

void MainWindowFrontEnd::SetStartEnabled(bool enabled) { window_.SetStartEnabled(enabled); }

void MainWindowFrontEnd::SetStopEnabled(bool enabled) {
    if (enabled) {
        StartTimeLeft(timeLeft_, NowMs());
        window_.lbTimeLeft->clear();
    }
    window_.btStop->setEnabled(enabled);
    if (enabled) window_.btStop->setFocus();
}

void PrepareCopyJob(Program& program) {
    AppState& app = program.App;
    TFmMain& main = *program.FmMain;
    TFmChoose& choose = *program.FmChoose;
    TfmSelectTarget& target = *program.fmSelectTarget;

    choose.ShowScanResult(ScanSourceTable(app));
    if (!choose.ChooseSource()) {
        program.RequestEnd();
        return;
    }
    target.ShowScanResult(ScanTargetTable(app, app.Catalogue.SourceSelection));
    if (!target.ChooseTarget()) {
        program.RequestEnd();
        return;
    }

    LogRunHeader(app);
    const CopyOpenResult opened = OpenCopyHandles(app);
    if (!opened.Opened) FatalError(app, opened.Text, opened.Caption);

    main.lbSourceDiskName->setText(Text(app.Source.Name));
    main.lbTargetdiskname->setText(Text(app.Target.Name));
    main.StatusPanels[0]->setText(Text(app.Source.Name));
    main.StatusPanels[2]->setText(Text(app.Target.Name));

    // The level remembered from the last run; it matters only for a compressed image.
    main.cbFastLevel->setChecked(ReadSetting(kFastLevelFile) == "1");
    main.cbFastLevel->setEnabled(app.Target.Records);
    app.Level = LevelOf(*main.cbFastLevel);
}

void ConnectCopyJob(Program& program) {
    TFmMain& main = *program.FmMain;
    AppState& app = program.App;
    main.AfterStartup = [&program] { PrepareCopyJob(program); };
    // Takes effect with the next Start and is remembered for the next run.
    QObject::connect(main.cbFastLevel, &QCheckBox::clicked, &main, [&main, &app](bool checked) {
        app.Level = LevelOf(*main.cbFastLevel);
        WriteSetting(kFastLevelFile, checked ? "1" : "0");
    });
    app.VerifyAfterWrite = ReadSetting(kVerifyAfterWriteFile) == "1";
    main.cbVerify->setChecked(app.VerifyAfterWrite);
    QObject::connect(main.cbVerify, &QCheckBox::toggled, main.cbVerify, [&app](bool on) {
        app.VerifyAfterWrite = on;
        WriteSetting(kVerifyAfterWriteFile, on ? "1" : "0");
    });
    auto front = std::make_shared<MainWindowFrontEnd>(main);
    main.StartCopy = [&app, front] {
        try {
            StartCopy(app, *front);
        } catch (const std::bad_alloc&) {
            // No memory for the work buffers: the job has logged its end and given
            // everything back; the window stays usable for another try.
        }
    };
}

}  // namespace platix::gui
