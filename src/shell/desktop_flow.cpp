/*
 * Takes a desktop program from its command line to a copy job shown in the main window.
 * ShellStartup can end the run before any dialog opens; ChooseSourceAndTarget then scans and runs
 * the two dialogs in a loop. ShowCopyJob reads kinds, sizes and names from app.Source and
 * app.Target, so both must be filled in before it is called. Later changes of the boxes go into
 * AppState, and most are also written to the settings files from which the next run restores them.
 */
#include "shell/desktop_flow.h"

#include <chrono>
#include <thread>

#include "base/product.h"
#include "device/device_io.h"
#include "shell/app_scan.h"
#include "shell/command_line.h"
#include "shell/settings_store.h"
#include "shell/shell_text_table.h"
#include "shell/shell_texts.h"

namespace platix {

FlowEnd ShellStartup(AppState& app, const std::vector<std::string>& arguments, LibraryBinding& deviceLibrary,
                     MainWindowView& main, DriveDialogView* source, DriveDialogView* target) {
    if (DebugSwitchGiven(arguments)) app.DebugMode = true;

    if (!SystemInterfacesPresent())
        return FatalError(app, Text(ShellText::WindowsTooOld), Text(ShellText::ErrorTitle));

    std::this_thread::sleep_for(std::chrono::milliseconds(50));

    const std::string title = ProductTitle();
    const std::string programName = AsciiUpper(title);
    const std::string copyright = CopyrightLine();
    if (source != nullptr) source->SetTitles(Text(ShellText::SourceDialogTitle, {title}), programName, copyright);
    if (target != nullptr) target->SetTitles(Text(ShellText::TargetDialogTitle, {title}), programName, copyright);
    main.SetTitle(title);
    main.SetCopyright(copyright);

    // A library that is already bound is kept. The outcome of binding is read from the binding
    // itself, hence the same test again after BindSetupApi.
    if (!SetupApiBound(deviceLibrary)) {
        BindSetupApi(deviceLibrary);
        if (!SetupApiBound(deviceLibrary)) return FatalError(app, Text(ShellText::SetupApiMissing), Text(ShellText::ErrorTitle));
    }

    main.ApplyStartupLook();
    return FlowEnd::GoOn;
}

FlowEnd ChooseSourceAndTarget(AppState& app, DriveDialogView& source, DriveDialogView& target) {
    const ScanResult sources = ScanSourceTable(app);
    if (sources.Fatal) return FlowEnd::Fatal;
    source.ShowScanResult(sources.StatusText);
    for (;;) {
        if (!source.Choose()) return FlowEnd::Quit;

        // The target scan depends on the source selection, so it is repeated on every pass instead
        // of once before the loop.
        const ScanResult targets = ScanTargetTable(app, app.Catalogue.SourceSelection);
        if (targets.Fatal) return FlowEnd::Fatal;
        target.ShowScanResult(targets.StatusText);
        if (target.Choose()) return FlowEnd::GoOn;
        // A target dialog left without a choice quits the flow unless it was left by going back,
        // which starts another pass at the source dialog.
        if (!target.WentBack()) return FlowEnd::Quit;
        // Back in the source dialog, the row chosen is preselected again (remembered).
        app.Catalogue.SourceSelection = -1;
    }
}

void ShowCopyJob(AppState& app, MainWindowView& main) {
    main.ShowNames(app.Source.Name, app.Target.Name);
    // The level remembered from the last run; it matters only for a compressed image.
    const bool compressed = app.Target.Records;
    // Only a stored "1" counts as ticked; any other content reads as off.
    const bool exact = ReadSetting(kExactLevelFile) == "1";
    main.SetExactLevelBox(exact, compressed);
    // The box shows the remembered tick even when it is disabled, but the level follows it only
    // for a compressed target. With "1" stored and an uncompressed target, the box is ticked and
    // the level is still Fast.
    app.Level = compressed && exact ? CompressionLevel::Exact : CompressionLevel::Fast;
    // A table is read from the source only for a disk target of another size.
    const bool growable = app.Target.Kind == EndpointKind::Disk && app.Target.Bytes > app.Source.Bytes &&
                          app.Source.Table != TableKind::None;
    const bool grow = ReadSetting(kGrowLastFile) == "1";
    main.SetGrowLastBox(grow, growable);
    // The size test is strict: a target of exactly the source's size leaves GrowLast false,
    // whatever was remembered.
    app.GrowLast = growable && grow;
    // Going past damage is decided for each image, never remembered: off until ticked.
    app.IgnoreDamage = false;
    main.ShowImageSourceControls(app.Source.Kind == EndpointKind::ImageFile);
}

void SkipDamageChosen(AppState& app, bool on) { app.IgnoreDamage = on; }

void ShowRememberedVerify(AppState& app, MainWindowView& main) {
    app.VerifyAfterWrite = ReadSetting(kVerifyAfterWriteFile) == "1";
    main.SetVerifyBox(app.VerifyAfterWrite);
}

void ShowRememberedAllSectors(AppState& app, MainWindowView& main) {
    app.AllSectors = ReadSetting(kAllSectorsFile) == "1";
    main.SetAllSectorsBox(app.AllSectors);
}

void AllSectorsChosen(AppState& app, bool on) {
    app.AllSectors = on;
    WriteSetting(kAllSectorsFile, on ? "1" : "0");
}

void VerifyChosen(AppState& app, bool on) {
    app.VerifyAfterWrite = on;
    WriteSetting(kVerifyAfterWriteFile, on ? "1" : "0");
}

void ExactLevelChosen(AppState& app, bool ticked, bool usable) {
    // A box that is not usable leaves the stored value alone, so the user's last real choice
    // survives a job it does not apply to.
    if (usable) WriteSetting(kExactLevelFile, ticked ? "1" : "0");
    app.Level = ticked && usable ? CompressionLevel::Exact : CompressionLevel::Fast;
}

void GrowLastChosen(AppState& app, bool ticked, bool usable) {
    if (usable) WriteSetting(kGrowLastFile, ticked ? "1" : "0");
    app.GrowLast = ticked && usable;
}

}  // namespace platix
