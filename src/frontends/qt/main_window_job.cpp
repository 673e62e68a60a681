/*
 * Plugs the copy job and the selection flow into the main window by filling its callbacks and
 * connecting its option boxes. It must run before the main window is first shown, because that
 * showing calls AfterStartup. The lambdas capture references to the program, its state and the
 * window, so these must outlive the connections and callbacks.
 */
#include "frontends/qt/main_window_job.h"

#include <QCheckBox>

#include "frontends/qt/main_window.h"
#include "frontends/qt/program.h"
#include "frontends/qt/source_dialog.h"
#include "frontends/qt/target_dialog.h"
#include "shell/desktop_copy_job.h"
#include "shell/desktop_flow.h"

namespace platix::gui {

void ConnectCopyJob(Program& program) {
    TFmMain& main = *program.FmMain;
    AppState& app = program.App;
    main.AfterStartup = [&program] {
        program.EndFlow(PrepareCopyJob(program.App, *program.FmChoose, *program.fmSelectTarget, *program.FmMain));
    };
    // The clicked signal reports the user's clicks but not setChecked, so a state set by code does
    // not come back as a choice.
    QObject::connect(main.cbExactLevel, &QCheckBox::clicked, &main, [&main, &app](bool checked) {
        ExactLevelChosen(app, checked, main.cbExactLevel->isEnabled());
    });
    QObject::connect(main.cbGrowLast, &QCheckBox::clicked, &main, [&main, &app](bool checked) {
        GrowLastChosen(app, checked, main.cbGrowLast->isEnabled());
    });
    QObject::connect(main.cbSkipDamage, &QCheckBox::toggled, main.cbSkipDamage,
                     [&app](bool on) { SkipDamageChosen(app, on); });
    // The remembered state goes in before toggled is connected, so restoring it does not call
    // VerifyChosen.
    ShowRememberedVerify(app, main);
    QObject::connect(main.cbVerify, &QCheckBox::toggled, main.cbVerify, [&app](bool on) { VerifyChosen(app, on); });
    ShowRememberedAllSectors(app, main);
    QObject::connect(main.cbAllSectors, &QCheckBox::toggled, main.cbAllSectors,
                     [&app](bool on) { AllSectorsChosen(app, on); });
    main.StartCopy = [&main] { main.Job->Start(); };
    main.CheckImage = [&main] { main.Job->StartCheck(); };
    main.ChooseAgain = [&program] {
        program.EndFlow(program.FmMain->Job->ChooseAgain(*program.FmChoose, *program.fmSelectTarget, *program.FmMain));
    };
}

}  // namespace platix::gui
