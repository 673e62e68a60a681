/*
 * Drives the main window through its real widgets on the in-memory backend and checks its layout,
 * its button states, closing, the log and start-up. Most tests begin with StartUp, while the
 * start-up tests call ShellStartup themselves or set a hook before the first show. Window and test
 * share the state in t.app: a test plays a running copy by setting CopyRunning and the buttons,
 * then reads back Stop and CloseRequested. A modal box blocks the call that opens it, so its
 * answer has to be registered with WhenModalNamed before that call.
 */
#include <QAbstractButton>
#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QtTest/QTest>

#include "frontends/qt/source_dialog.h"
#include "frontends/qt/target_dialog.h"
#include "frontends/qt/main_window_job.h"
#include "gui_fixture.h"
#include "modal_driver.h"
#include "shell/desktop_copy_job.h"
#include "shell/event_log.h"
#include "frontends/qt/click_label.h"
#include "frontends/qt/shell_startup.h"
#include "shell/shell_texts.h"

namespace platix::testing {
namespace {

class MainWindowTest : public GuiTest {
protected:
    // The first show runs start-up, so the accepted terms have to be in the backend before the
    // window is shown.
    gui::TFmMain& StartUp(std::vector<std::string> arguments = {}) {
        AcceptTermsBefore();
        CreateProgram(std::move(arguments));
        Main().show();
        return Main();
    }

    // Searches the whole widget tree. A missing name and a widget of another type both give null.
    // The check is an EXPECT because gtest's ASSERT macros cannot be used in a function that
    // returns a value.
    template <typename T>
    T* Find(const char* name) {
        T* widget = Main().findChild<T*>(QLatin1String(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
};

TEST_F(MainWindowTest, WindowTreeAndTextsAfterStartUp) {
    gui::TFmMain& main = StartUp();
    EXPECT_EQ(main.objectName(), "FmMain");
    EXPECT_EQ(main.windowTitle(), "Platix 1.20");
    EXPECT_EQ(main.size(), QSize(768, 487));
    EXPECT_EQ(main.minimumSize(), QSize(750, 450));

    QWidget* header = Find<QWidget>("Panel2");
    EXPECT_EQ(header->height(), 72);
    EXPECT_EQ(Find<QWidget>("Panel3")->height(), 1);
    struct Text {
        const char* name;
        const char* text;
    };
    // StartUp chooses no source or target, so both name labels still hold the asterisk.
    for (const Text& label : {Text{"Label1", "源:"}, Text{"lbSourceDiskName", "*"}, Text{"Label2", "目标:"},
                              Text{"lbTargetdiskname", "*"}, Text{"lbAbout", "关于"}}) {
        auto* widget = Find<QLabel>(label.name);
        EXPECT_EQ(widget->text(), QString::fromUtf8(label.text)) << label.name;
        EXPECT_EQ(widget->parentWidget(), header) << label.name;
    }
    EXPECT_EQ(Find<QLabel>("lbCopyright")->text(), QString::fromStdString(CopyrightLine()));
    EXPECT_EQ(Find<QLabel>("lbCopyright")->parentWidget(), header);
    EXPECT_TRUE(Find<QLabel>("lbSourceDiskName")->font().bold());
    EXPECT_TRUE(Find<QLabel>("lbTargetdiskname")->font().bold());
    EXPECT_TRUE(Find<QLabel>("lbCopyright")->font().bold());
    EXPECT_EQ(Find<QLabel>("lbCopyright")->palette().color(QPalette::WindowText), QColor(Qt::gray));
    EXPECT_TRUE(main.lbAbout->font().underline());
    EXPECT_EQ(main.lbAbout->font().family(), "Tahoma");
    // Qt reports -1 here for a font sized in pixels, so this also checks that the label is sized
    // in points.
    EXPECT_EQ(main.lbAbout->font().pointSize(), 9);
    EXPECT_EQ(main.lbAbout->palette().color(QPalette::WindowText), QColor(Qt::blue));
    EXPECT_EQ(main.lbAbout->cursor().shape(), Qt::PointingHandCursor);
    // The name labels keep the form font's face.
    EXPECT_EQ(main.lbSourceDiskName->font().family(), main.font().family());

    auto* pages = Find<QTabWidget>("pages");
    // Ends the test on a wrong count, because the lines below read page 0.
    ASSERT_EQ(pages->count(), 1);
    EXPECT_EQ(pages->currentIndex(), 0);
    EXPECT_EQ(pages->tabText(0), "复制");
    QWidget* sheet = Find<QWidget>("TabSheet1");
    EXPECT_EQ(pages->widget(0), sheet);

    auto* log = Find<QPlainTextEdit>("Log_BenchMark");
    EXPECT_EQ(log->parentWidget(), sheet);
    EXPECT_TRUE(log->isReadOnly());
    EXPECT_EQ(log->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_EQ(log->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(log->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // Only a lower bound, since the log's height depends on what the layout leaves for it.
    EXPECT_GE(log->height(), 150);
    EXPECT_TRUE(log->toPlainText().isEmpty());

    EXPECT_EQ(Find<QGroupBox>("GroupBox2")->title(), "当前任务进度");
    auto* progress = Find<QProgressBar>("pbCurrentTask");
    EXPECT_EQ(progress->parentWidget(), Find<QGroupBox>("GroupBox2"));
    EXPECT_EQ(progress->minimum(), 0);
    EXPECT_EQ(progress->maximum(), 100);
    EXPECT_EQ(progress->value(), 0);
    for (const char* name : {"lbCurrentPercent", "lbSpeed", "lbTimeLeft", "lbCurrentPosition"}) {
        auto* label = Find<QLabel>(name);
        EXPECT_TRUE(label->text().isEmpty()) << name;
        // These labels are sized in pixels; with a size set in points Qt would return -1.
        EXPECT_EQ(label->font().pixelSize(), 21) << name;
        EXPECT_EQ(label->font().family(), "Tahoma") << name;
    }

    auto* stop = Find<QPushButton>("btStop");
    auto* start = Find<QPushButton>("btRunBenchmarks");
    EXPECT_EQ(stop->text(), "停止");
    EXPECT_EQ(stop->size(), QSize(94, 26));
    EXPECT_EQ(start->text(), "开始");
    EXPECT_EQ(start->size(), QSize(169, 26));
    EXPECT_LT(stop->x(), start->x());

    auto* status = Find<QStatusBar>("StatusBar");
    EXPECT_TRUE(status->font().bold());
    const int widths[3] = {366, 50, 50};
    for (int i = 0; i < 3; ++i) {
        // Only the first two panels have an exact width. The third entry of widths is a lower
        // bound, checked after the loop.
        if (i < 2) {
            EXPECT_EQ(main.StatusPanels[i]->width(), widths[i]) << i;
        }
        EXPECT_EQ(main.StatusPanels[i]->parentWidget(), status) << i;
    }
    // The last panel takes the rest of the bar.
    EXPECT_GE(main.StatusPanels[2]->width(), widths[2]);
    EXPECT_GT(main.StatusPanels[2]->geometry().right(), status->width() - 30);
    EXPECT_EQ(main.StatusPanels[1]->text(), ">>>");
    EXPECT_TRUE(main.StatusPanels[0]->text().isEmpty());
    EXPECT_TRUE(main.StatusPanels[2]->text().isEmpty());
}

TEST_F(MainWindowTest, ResizingKeepsTheMinimumAndTheBottomRow) {
    gui::TFmMain& main = StartUp();
    // Qt bounds a resize by the minimum size, so asking for 600 x 300 gives 750 x 450.
    main.resize(600, 300);
    EXPECT_EQ(main.size(), QSize(750, 450));
    main.resize(1000, 700);
    // Lets the layout move the children to their new places before their positions are read.
    QApplication::processEvents();
    // mapTo turns the button's own corner into window coordinates, whatever parents lie between.
    // At 1000 x 700 the corner has to lie beyond x 960 and y 620.
    const QPoint startCorner = main.btRunBenchmarks->mapTo(&main, main.btRunBenchmarks->rect().bottomRight());
    EXPECT_GT(startCorner.x(), 1000 - 40);
    EXPECT_GT(startCorner.y(), 700 - 80);
    const QPoint aboutCorner = main.lbAbout->mapTo(&main, main.lbAbout->rect().topRight());
    EXPECT_GT(aboutCorner.x(), 1000 - 40);
    // 72 is the header's height, so the label has stayed in the header while following the right
    // edge.
    EXPECT_LT(aboutCorner.y(), 72);
}

// Our own widgets (Qt's parts of a widget are named "qt_..."), shown in `window`.
std::vector<QWidget*> ShownWidgets(QWidget& window) {
    std::vector<QWidget*> shown;
    for (QWidget* w : window.findChildren<QWidget*>()) {
        const QString name = w->objectName();
        // isVisibleTo asks whether the widget would show if the window did, so the result does not
        // depend on the window itself being visible. Unnamed widgets are left out too.
        if (!name.isEmpty() && !name.startsWith(QLatin1String("qt_")) && w->isVisibleTo(&window)) shown.push_back(w);
    }
    return shown;
}

// No two shown widgets of one parent overlap, each lies inside its parent, and a
// button, check box or figure label is as wide as its text asks.
void ExpectNothingOverlaps(QWidget& window, const char* when) {
    const std::vector<QWidget*> shown = ShownWidgets(window);
    for (QWidget* w : shown) {
        const QRect area = w->geometry();
        // A widget's geometry is given in its parent's coordinates, the same ones the parent's
        // rect() uses, so no mapping is needed.
        EXPECT_TRUE(w->parentWidget()->rect().contains(area))
            << when << ": " << w->objectName().toStdString() << " leaves its parent";
        // A label with the Ignored policy has given up its claim to a width and may be narrower
        // than its text, so it is exempt from the check.
        const bool hasText = qobject_cast<QAbstractButton*>(w) != nullptr ||
                             (qobject_cast<QLabel*>(w) != nullptr && w->sizePolicy().horizontalPolicy() != QSizePolicy::Ignored);
        if (hasText) {
            EXPECT_GE(w->width(), w->minimumSizeHint().width()) << when << ": " << w->objectName().toStdString() << " is cut";
        }
        for (QWidget* other : shown) {
            // Geometries can only be compared between children of one parent. Ordering the
            // pointers takes each pair once, so an overlap is not reported twice.
            if (other != w && other->parentWidget() == w->parentWidget() && w < other) {
                EXPECT_FALSE(area.intersects(other->geometry()))
                    << when << ": " << w->objectName().toStdString() << " overlaps " << other->objectName().toStdString();
            }
        }
    }
}

// With a compressed image as target both option boxes are in use; nothing of the
// window hides another part of it, at its smallest size or larger.
TEST_F(MainWindowTest, NoTwoWidgetsOverlap) {
    gui::TFmMain& main = StartUp();
    // Long names and figures go in before measuring, because an empty label asks for hardly any
    // width and would pass the check without proving anything.
    main.ShowNames("[0]  Disk 0    1.0    [1.00 GB]", "[文件] /images/disk.imgc");
    main.SetExactLevelBox(true, true);
    main.SetVerifyBox(true);
    main.SetPercentText("100%");
    main.SetSpeedText("1,234.5 MB/s");
    main.SetTimeLeftText("剩余 12:00:00");
    main.SetSectorText("扇区: 1,953,525,168");
    // The minimum size, the size after start-up and a large one. The layout has to settle after
    // each resize before geometries are read.
    for (const QSize size : {QSize(750, 450), QSize(768, 487), QSize(1400, 900)}) {
        main.resize(size);
        QApplication::processEvents();
        ExpectNothingOverlaps(main, size.width() == 750 ? "smallest" : "larger");
    }
    // The two option boxes sit side by side, both readable.
    EXPECT_EQ(main.cbVerify->y(), main.cbExactLevel->y());
    EXPECT_LT(main.cbVerify->geometry().right(), main.cbExactLevel->x());
}

// The log takes the height the window grows by.
TEST_F(MainWindowTest, TheLogGrowsWithTheWindow) {
    gui::TFmMain& main = StartUp();
    main.resize(750, 450);
    QApplication::processEvents();
    const int small = main.Log_BenchMark->height();
    main.resize(750, 850);
    QApplication::processEvents();
    // 850 - 450 = 400: the log has to take all of the added height. If another row stretched as
    // well, the log would grow by less and this would fail.
    EXPECT_EQ(main.Log_BenchMark->height(), small + 400);
}

TEST_F(MainWindowTest, StartAndStopStates) {
    gui::TFmMain& main = StartUp();
    int starts = 0;
    // Takes the place of the real job, so a click on Start is only counted and no copy runs.
    main.StartCopy = [&] { ++starts; };

    // Idle after start-up.
    EXPECT_TRUE(main.btRunBenchmarks->isEnabled());
    EXPECT_TRUE(main.btRunBenchmarks->isDefault());
    EXPECT_FALSE(main.btStop->isEnabled());

    main.btRunBenchmarks->click();
    EXPECT_EQ(starts, 1);
    // Start must not leave a stop request behind, or the check after the click on Stop would prove
    // nothing.
    EXPECT_FALSE(t.app.Stop.Raised());

    main.SetStartEnabled(false);
    EXPECT_FALSE(main.btRunBenchmarks->isEnabled());
    main.SetStartEnabled(true);
    EXPECT_TRUE(main.btRunBenchmarks->isEnabled());

    // Stop only raises the request.
    main.btStop->setEnabled(true);
    // click() does nothing on a disabled button, which is why Stop is enabled by hand first.
    main.btStop->click();
    EXPECT_TRUE(t.app.Stop.Raised());
    EXPECT_EQ(starts, 1);
}

TEST_F(MainWindowTest, EnterPressesStartUnlessAButtonHasTheFocus) {
    gui::TFmMain& main = StartUp();
    int starts = 0;
    main.StartCopy = [&] { ++starts; };
    // The key goes to the log, not to Start. The log does not use it, and the default button is
    // pressed instead.
    QTest::keyClick(main.Log_BenchMark, Qt::Key_Return);
    EXPECT_EQ(starts, 1);

    // While a copy runs Start is disabled and Stop holds the focus: Enter and
    // Space on it stop the copy.
    main.SetStartEnabled(false);
    main.btStop->setEnabled(true);
    QTest::keyClick(main.btStop, Qt::Key_Return);
    EXPECT_TRUE(t.app.Stop.Raised());
    // Cleared so that the next check can only be met by the Space key.
    t.app.Stop.Clear();
    QTest::keyClick(main.btStop, Qt::Key_Space);
    EXPECT_TRUE(t.app.Stop.Raised());
    // Start is disabled now, so Enter in the log must not start a second copy and the count stays
    // at 1.
    QTest::keyClick(main.Log_BenchMark, Qt::Key_Return);
    EXPECT_EQ(starts, 1);
}

TEST_F(MainWindowTest, ClosingClosesSourceAndTargetHandles) {
    gui::TFmMain& main = StartUp();
    t.backend.AddFile("/in.img", std::vector<std::uint8_t>(512));
    t.app.Source.Device = OpenDevice("/in.img", kGenericRead, kShareNone, kOpenExisting, kNoFlags);
    t.app.Target.Device = OpenDevice("/out.img", kGenericWrite, kShareNone, kCreateAlways, kFileAttributeNormal);
    // Proves that both files really opened; otherwise the count of 0 after closing would mean
    // nothing.
    ASSERT_EQ(t.backend.OpenHandles(), 2u);
    EXPECT_TRUE(main.close());
    EXPECT_EQ(t.backend.OpenHandles(), 0u);
    // The fields are reset as well as closed, so no stale handle stays in the shared state.
    EXPECT_EQ(t.app.Source.Device, kInvalidHandle);
    EXPECT_EQ(t.app.Target.Device, kInvalidHandle);
}

TEST_F(MainWindowTest, ClosingDuringACopyStopsItFirst) {
    gui::TFmMain& main = StartUp();
    // One open handle is enough to show when the clean-up happens. kCreateAlways makes the file,
    // so none has to be added first.
    t.app.Source.Device = OpenDevice("/in.img", kGenericWrite, kShareNone, kCreateAlways, kFileAttributeNormal);
    // A copy runs: Start disabled, Stop enabled.
    main.SetStartEnabled(false);
    main.btStop->setEnabled(true);
    t.app.CopyRunning = true;
    WhenModalNamed(QStringLiteral("CloseQuestion"), [](QWidget* box) { PressButton(box, "停止并退出"); });
    // The close is refused for now and only remembered in CloseRequested. The window stays visible
    // and the handle stays open until the copy has ended.
    EXPECT_FALSE(main.close());
    EXPECT_TRUE(t.app.CloseRequested);
    EXPECT_TRUE(t.app.Stop.Raised());
    EXPECT_TRUE(main.isVisible());
    EXPECT_EQ(t.backend.OpenHandles(), 1u);

    // The loop ends, the job cleans up and enables Start: the window closes then.
    t.app.CopyRunning = false;
    main.btStop->setEnabled(false);
    // Enabling Start is what completes the pending close, so it comes last, after CopyRunning has
    // been cleared.
    main.SetStartEnabled(true);
    // Waits with the event loop running, so the window need not be closed by the time
    // SetStartEnabled returns.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !main.isVisible(); }));
    EXPECT_EQ(t.backend.OpenHandles(), 0u);
}

// Closing while a copy runs asks first; only "停止并退出" stops the copy.
TEST_F(MainWindowTest, ClosingDuringACopyAsksFirst) {
    gui::TFmMain& main = StartUp();
    main.SetStartEnabled(false);
    t.app.CopyRunning = true;
    const struct {
        const char* answer;
        std::function<void(QWidget*)> give;
        bool stops;
    } cases[] = {
        {"Enter", [](QWidget* box) { QTest::keyClick(box, Qt::Key_Return); }, false},
        {"Escape", [](QWidget* box) { QTest::keyClick(box, Qt::Key_Escape); }, false},
        {"close box", [](QWidget* box) { box->close(); }, false},
        {"继续复制", [](QWidget* box) { PressButton(box, "继续复制"); }, false},
        {"停止并退出", [](QWidget* box) { PressButton(box, "停止并退出"); }, true},
    };
    // All cases share one window and one state, and nothing clears Stop or CloseRequested between
    // them. The case that stops the copy therefore has to stay last.
    for (const auto& c : cases) {
        // Fresh for each case, so a question that never appeared leaves them empty and fails the
        // checks below.
        QString title, text, defaultText;
        WhenModalNamed(QStringLiteral("CloseQuestion"), [&](QWidget* modal) {
            auto* box = static_cast<QMessageBox*>(modal);
            title = box->windowTitle();
            text = box->text();
            // Read before the answer is given, while the box is still open.
            defaultText = box->defaultButton() != nullptr ? box->defaultButton()->text() : QString();
            c.give(box);
        });
        EXPECT_FALSE(main.close()) << c.answer;
        EXPECT_EQ(title, "警告") << c.answer;
        EXPECT_EQ(text, "正在复制: 要停止复制并退出吗?") << c.answer;
        EXPECT_EQ(defaultText, "继续复制") << c.answer;
        EXPECT_EQ(t.app.Stop.Raised(), c.stops) << c.answer;
        EXPECT_EQ(t.app.CloseRequested, c.stops) << c.answer;
        EXPECT_TRUE(main.isVisible()) << c.answer;
    }
    // The last case left a close request pending, so ending the copy now closes the window.
    t.app.CopyRunning = false;
    main.SetStartEnabled(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !main.isVisible(); }));
}

TEST_F(MainWindowTest, TimeLeftIsShownNextToTheSpeed) {
    gui::TFmMain& main = StartUp();
    struct ClockedFrontEnd : DesktopCopyJob {
        using DesktopCopyJob::DesktopCopyJob;
        // A clock set by hand, so hours can pass in the test without waiting.
        std::int64_t now = 1000000;
        std::int64_t NowMs() override { return now; }
    } front(t.app, main);
    EXPECT_EQ(main.lbTimeLeft->y(), main.lbSpeed->y());
    EXPECT_GT(main.lbTimeLeft->x(), main.lbSpeed->x());

    // Enabling Stop marks the start of a job, and the time left is reckoned from the clock's value
    // at this moment.
    front.SetStopEnabled(true);
    const std::int64_t start = front.now;
    // The expected time is elapsed * (total - position) / position: 10 s at 25 of 100 gives 10 *
    // 75 / 25 = 30 s, and one hour at 1 of 3 gives two hours. At position 0 there is no rate yet,
    // so dashes are shown.
    const struct {
        std::int64_t elapsedMs, position, total;
        const char* shown;
    } cases[] = {
        {0, 0, 100, "剩余 --:--"},
        {10000, 25, 100, "剩余 00:30"},
        {20000, 50, 100, "剩余 00:20"},
        {3600000, 1, 3, "剩余 2:00:00"},
        {40000, 100, 100, "剩余 00:00"},
    };
    for (const auto& c : cases) {
        // Set from the start each time, not added up, so the cases do not depend on each other.
        // The last one even lies earlier than the one before it.
        front.now = start + c.elapsedMs;
        front.ShowPosition(c.position, c.total);
        front.ShowSpeed(CopySpeed{12500000, 1000});  // 12.5 MB/s
        EXPECT_EQ(main.lbSpeed->text(), "12.5 MB/s");
        EXPECT_EQ(main.lbTimeLeft->text(), c.shown) << c.elapsedMs;
    }
    // The next job starts its own clock.
    front.SetStopEnabled(true);
    EXPECT_TRUE(main.lbTimeLeft->text().isEmpty());
}

TEST_F(MainWindowTest, LogLinesGoToTheMemo) {
    StartUp();
    LogLine(t.app, "源: [文件] /in.img");
    LogLine(t.app, "");
    LogRawLine(t.app, "no timestamp");
    // An empty line still gets the time and the three spaces after it, while a raw line gets
    // neither. No line break follows the last line.
    EXPECT_EQ(Main().Log_BenchMark->toPlainText(),
              "2026/12/17 10:00:00   源: [文件] /in.img\n2026/12/17 10:00:00   \nno timestamp");
}

TEST_F(MainWindowTest, StartupRunsBeforeTheFlowThatFollowsIt) {
    AcceptTermsBefore();
    CreateProgram();
    QString titleSeen;
    int runs = 0;
    // Has to be set before the first show, which runs start-up and then this hook. Reading the
    // title inside it proves that start-up had already set it.
    Main().AfterStartup = [&] {
        titleSeen = Main().windowTitle();
        ++runs;
    };
    Main().show();
    Main().hide();
    // Start-up belongs to the first show only, so showing the window again must leave runs at 1.
    Main().show();
    EXPECT_EQ(titleSeen, "Platix 1.20");
    EXPECT_EQ(runs, 1);
}

// Which arguments count as the switch is tested with the command line parser;
// here only that start-up turns debug mode on from it.
TEST_F(MainWindowTest, StartupTurnsOnDebugModeFromTheSwitch) {
    struct Case {
        std::vector<std::string> arguments;
        bool debug;
    };
    // The switch counts in capitals too, but only as the first argument: after "x" it is ignored.
    const Case cases[] = {
        {{}, false},
        {{"--DEBUG", "more"}, true},
        {{"x", "--debug"}, false},
    };
    for (const Case& c : cases) {
        // A new state for each case, so debug mode turned on by one cannot carry over to the next.
        // It borrows the fixture's handler so that a fatal error still arrives as an exception.
        AppState fresh;
        fresh.FatalHandler = t.app.FatalHandler;
        gui::Program run(fresh, c.arguments);
        run.FmMain = std::make_unique<gui::TFmMain>(run);
        gui::ShellStartup(run);
        // front() must not be called on an empty list, hence the test for it.
        EXPECT_EQ(fresh.DebugMode, c.debug) << (c.arguments.empty() ? "" : c.arguments.front());
    }
}

TEST_F(MainWindowTest, StartupTitlesTheSelectionDialogs) {
    AcceptTermsBefore();
    gui::Program& run = CreateProgram();
    // Called directly, without showing the window, because only the texts it sets are of interest.
    gui::ShellStartup(run);
    EXPECT_EQ(run.FmChoose->windowTitle(), "源设备选择 - Platix 1.20");
    EXPECT_EQ(run.fmSelectTarget->windowTitle(), "目标设备选择 - Platix 1.20");
    // The dialogs are of two different classes, so the list names their common base. Both use the
    // same object names for these labels.
    for (QDialog* dialog : std::initializer_list<QDialog*>{run.FmChoose.get(), run.fmSelectTarget.get()}) {
        EXPECT_EQ(dialog->findChild<QLabel*>("lbProgramName")->text(), "PLATIX 1.20");
        EXPECT_EQ(dialog->findChild<QLabel*>("lbCopyright")->text(), QString::fromStdString(CopyrightLine()));
    }
}

TEST_F(MainWindowTest, StartupEndsWithoutTheSystemInterfaces) {
    AcceptTermsBefore();
    gui::Program& run = CreateProgram();
    // Changed after the windows exist, so that start-up itself is what meets the missing
    // interfaces.
    t.backend.systemInterfacesPresent = false;
    try {
        gui::ShellStartup(run);
        // Reached only if start-up returned. The fatal handler throws, so a refused start-up
        // leaves through the catch below.
        FAIL() << "start-up went on";
    } catch (const FatalErrorRaised& e) {
        EXPECT_EQ(e.text, "仅支持以下版本的 Windows: 2003, 2008, XP, Vista, 7");
        EXPECT_EQ(e.caption, "错误");
    }
}

TEST_F(MainWindowTest, StartupEndsWithoutTheDeviceLibrary) {
    AcceptTermsBefore();
    gui::Program& run = CreateProgram();
    t.backend.missingLibraries.insert("libudev.so.1");
    try {
        gui::ShellStartup(run);
        FAIL() << "start-up went on";
    } catch (const FatalErrorRaised& e) {
        EXPECT_EQ(e.text, "错误 #01704");
        EXPECT_EQ(e.caption, "错误");
    }
    // A failed start-up must not leave the library marked as bound.
    EXPECT_FALSE(SetupApiBound(run.DeviceLibrary));
}

TEST_F(MainWindowTest, TheApplicationIconHasEverySize) {
    gui::SetUpApplication();
    // Lists the sizes the icon really holds. Qt can scale a pixmap for other sizes, so just asking
    // for one would not show that it is missing.
    const QList<QSize> sizes = QApplication::windowIcon().availableSizes();
    for (int size : {16, 32, 48, 64, 72, 96, 128, 256}) EXPECT_TRUE(sizes.contains(QSize(size, size))) << size;
}

}  // namespace
}  // namespace platix::testing
