/*
 * Builds the copy window and acts as the screen the copy job reports to. The constructor lays out
 * the header, the tab page with log, progress and options, and the status bar, then ties the log
 * sink and the job to the window. The first show event runs the startup flow and, if that lets the
 * program go on, the AfterStartup callback. Button clicks go out through optional callbacks or the
 * stop signal in the shared application state, while the setters put texts and enabled states back
 * into the widgets. Closing passes through the job, which can refuse it, and the copy handles are
 * released only once it agrees.
 */
#include "frontends/qt/main_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "frontends/qt/shell_words.h"
#include "shell/app_copy.h"
#include "shell/desktop_copy_job.h"
#include "frontends/qt/about_box.h"
#include "frontends/qt/click_label.h"
#include "frontends/qt/close_question.h"
#include "frontends/qt/program.h"
#include "frontends/qt/task_dialog.h"
#include "frontends/qt/shell_startup.h"
#include "frontends/qt/window_look.h"

namespace platix::gui {
namespace {

// The label belongs to `parent`, which deletes it. `name` is read as Latin-1, so it has to stay
// within that character set.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

// Only the given attribute is set; the rest follows the parent's font.
QFont BoldOnly() {
    QFont font;
    font.setBold(true);
    return font;
}

// Changes a copy of the widget's own palette, so its other colours stay as they were. WindowText
// is the role a label draws its text with.
void SetTextColor(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

// The three large progress labels: Tahoma, 21 pixels high.
QLabel* MakeProgressLabel(QWidget* parent, const char* name) {
    QLabel* label = MakeLabel(parent, name, QString());
    QFont font;
    font.setFamily(QStringLiteral("Tahoma"));
    font.setPixelSize(21);
    label->setFont(font);
    // Keep the row's height while the label is empty.
    label->setMinimumHeight(label->fontMetrics().height());
    return label;
}

}  // namespace

// The order matters where a later step uses an earlier one's widgets: BuildHeader creates Panel2
// before it joins the column, and `pages` exists before BuildCopyPage adds its tab. The job comes
// last, when the widgets it reports to are all there.
TFmMain::TFmMain(Program& program) : program_(program) {
    setObjectName(QStringLiteral("FmMain"));
    setWindowTitle(QStringLiteral("FmMain"));

    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("ClientArea"));
    auto* column = new QVBoxLayout(central);
    // No margins here, so the line and the white header run from edge to edge; only the tab area
    // below gets a margin of 10.
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    Panel3 = new QFrame(central);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setFixedHeight(1);
    // A plain child widget does not paint its palette's Window colour by itself; without this the
    // grey line would not show.
    Panel3->setAutoFillBackground(true);
    QPalette line = Panel3->palette();
    line.setColor(QPalette::Window, QColor(160, 160, 160));
    Panel3->setPalette(line);
    column->addWidget(Panel3);

    BuildHeader(central);
    column->addWidget(Panel2);

    auto* pageArea = new QVBoxLayout;
    pageArea->setContentsMargins(10, 10, 10, 10);
    pages = new QTabWidget(central);
    pages->setObjectName(QStringLiteral("pages"));
    pageArea->addWidget(pages);
    // The stretch of 1 hands all spare height to the tabs, since the line (1 pixel) and the header
    // (72) are fixed.
    column->addLayout(pageArea, 1);
    BuildCopyPage();
    setCentralWidget(central);

    BuildStatusBar();

    // Creation handler.
    pages->setCurrentIndex(0);
    QFont formFont;
    UseIconTitleFont(formFont);
    UseVistaFont(formFont);
    // Children without a font of their own inherit this one. The two name labels set just the
    // weight, so they keep its family and size.
    setFont(formFont);
    lbSourceDiskName->setFont(BoldOnly());
    lbTargetdiskname->setFont(BoldOnly());

    resize(768, 487);
    // The starting size of 768 by 487 lies above this minimum, so it stays as set and is the size
    // used for centring.
    setMinimumSize(750, 450);
    // The window is centred in the part of the screen free of task bars and docks. With 1920
    // pixels available, the left edge lands at 960 - 384 = 576. Without a screen the position is
    // left to the system.
    if (const QScreen* screen = this->screen())
        setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), screen->availableGeometry()));

    AppState& app = program_.App;
    // The sink writes straight into a widget, so it has to be called on the window's thread. It
    // also holds `this`, which is why the destructor clears it.
    app.LogSink = [this](const std::string& text) { AppendLogLine(QString::fromStdString(text)); };
    // The job's reports reach this thread as queued calls; a call still queued when
    // the window goes is dropped with it.
    Job = std::make_unique<DesktopCopyJob>(app, *this, [this] {
        // Queued even when the caller is already on this thread, so Deliver never runs inside the
        // job's own call. It runs when this thread next handles events, which includes a call to
        // ProcessEvents.
        QMetaObject::invokeMethod(this, [this] { Job->Deliver(); }, Qt::QueuedConnection);
    });
}

// The job holds a reference to this window and goes first, while the widgets still exist and the
// log sink still works. The sink is cleared next, because the application state outlives the
// window and would otherwise keep a dangling pointer.
TFmMain::~TFmMain() {
    Job.reset();
    program_.App.LogSink = nullptr;
}

void TFmMain::BuildHeader(QWidget* parent) {
    Panel2 = new QWidget(parent);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFixedHeight(72);
    Panel2->setAutoFillBackground(true);
    QPalette white = Panel2->palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    Panel2->setPalette(white);

    auto* grid = new QGridLayout(Panel2);
    grid->setContentsMargins(12, 12, 12, 12);
    grid->setHorizontalSpacing(6);
    Label1 = MakeLabel(Panel2, "Label1", Words(ShellText::SourceLabel));
    // The asterisk stands in the label until ShowNames supplies the real name.
    lbSourceDiskName = MakeLabel(Panel2, "lbSourceDiskName", QStringLiteral("*"));
    Label2 = MakeLabel(Panel2, "Label2", Words(ShellText::TargetLabel));
    lbTargetdiskname = MakeLabel(Panel2, "lbTargetdiskname", QStringLiteral("*"));
    // Long names are cut off rather than widening the window.
    for (QLabel* name : {lbSourceDiskName, lbTargetdiskname})
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    lbAbout = new ClickLabel(Words(ShellText::AboutCaption), Panel2);
    lbAbout->setObjectName(QStringLiteral("lbAbout"));
    QFont link(QStringLiteral("Tahoma"), 9);
    link.setUnderline(true);
    lbAbout->setFont(link);
    lbAbout->setCursor(Qt::PointingHandCursor);
    lbAbout->OnClick = [this] { lbAboutClick(); };
    lbCopyright = MakeLabel(Panel2, "lbCopyright", QString());
    lbAbout->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lbCopyright->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    grid->addWidget(Label1, 0, 0);
    grid->addWidget(lbSourceDiskName, 0, 1);
    grid->addWidget(lbAbout, 0, 2, Qt::AlignRight);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(lbTargetdiskname, 1, 1);
    grid->addWidget(lbCopyright, 1, 2, Qt::AlignRight);
    // Only the name column stretches. With the names' Ignored width it takes whatever the captions
    // and the right column leave over.
    grid->setColumnStretch(1, 1);
}

// Creates the widgets first and arranges them afterwards; the rows run from the log at the top
// through progress bar, options and figures to the buttons. Exact level, grow last and Stop start
// disabled, and the skip-damage box and the image check start hidden, until the setters below
// change that.
void TFmMain::BuildCopyPage() {
    TabSheet1 = new QWidget(pages);
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    pages->addTab(TabSheet1, Words(ShellText::CopyTab));
    auto* column = new QVBoxLayout(TabSheet1);

    Log_BenchMark = new QPlainTextEdit(TabSheet1);
    Log_BenchMark->setObjectName(QStringLiteral("Log_BenchMark"));
    // The log takes the height the window gives beyond the other rows.
    Log_BenchMark->setMinimumHeight(60);
    Log_BenchMark->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    Log_BenchMark->setReadOnly(true);
    // With wrapping off each log entry stays on one line, and long ones are reached with the
    // horizontal scroll bar.
    Log_BenchMark->setLineWrapMode(QPlainTextEdit::NoWrap);
    Log_BenchMark->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Log_BenchMark->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QPalette white = Log_BenchMark->palette();
    white.setColor(QPalette::Base, Qt::white);
    white.setColor(QPalette::Text, Qt::black);
    Log_BenchMark->setPalette(white);
    column->addWidget(Log_BenchMark, 1);

    GroupBox2 = new QGroupBox(Words(ShellText::ProgressGroup), TabSheet1);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    auto* box = new QVBoxLayout(GroupBox2);
    pbCurrentTask = new QProgressBar(GroupBox2);
    pbCurrentTask->setObjectName(QStringLiteral("pbCurrentTask"));
    pbCurrentTask->setRange(0, 100);
    pbCurrentTask->setValue(0);
    pbCurrentTask->setTextVisible(false);
    box->addWidget(pbCurrentTask);
    column->addWidget(GroupBox2);

    lbCurrentPercent = MakeProgressLabel(TabSheet1, "lbCurrentPercent");
    lbCurrentPercent->setMinimumWidth(120);
    lbSpeed = MakeProgressLabel(TabSheet1, "lbSpeed");
    // The time left keeps its place while the speed's text changes.
    lbSpeed->setMinimumWidth(170);
    lbTimeLeft = MakeProgressLabel(TabSheet1, "lbTimeLeft");
    lbCurrentPosition = MakeProgressLabel(TabSheet1, "lbCurrentPosition");

    cbExactLevel = new QCheckBox(Words(ShellText::ExactLevelBox), TabSheet1);
    cbExactLevel->setObjectName(QStringLiteral("cbExactLevel"));
    cbExactLevel->setEnabled(false);

    btStop = new QPushButton(Words(ShellText::StopButton), TabSheet1);
    btStop->setObjectName(QStringLiteral("btStop"));
    btStop->setFixedSize(94, 26);
    btStop->setEnabled(false);
    btRunBenchmarks = new QPushButton(Words(ShellText::StartButton), TabSheet1);
    btRunBenchmarks->setObjectName(QStringLiteral("btRunBenchmarks"));
    btRunBenchmarks->setFixedSize(169, 26);
    // Qt handles Enter for a default button only inside a QDialog. In this main window
    // keyPressEvent does that work.
    btRunBenchmarks->setDefault(true);
    // Enter on a focused button presses that button.
    btStop->setAutoDefault(true);
    btRunBenchmarks->setAutoDefault(true);
    btChooseAgain = new QPushButton(QString::fromUtf8(kChooseAgainText), TabSheet1);
    btChooseAgain->setObjectName(QStringLiteral("btChooseAgain"));
    btChooseAgain->setFixedHeight(26);
    btChooseAgain->setAutoDefault(true);
    connect(btChooseAgain, &QPushButton::clicked, this, [this] { btChooseAgainClick(); });
    btCheckImage = new QPushButton(QString::fromUtf8(kCheckImageText), TabSheet1);
    btCheckImage->setObjectName(QStringLiteral("btCheckImage"));
    btCheckImage->setFixedHeight(26);
    btCheckImage->setAutoDefault(true);
    btCheckImage->setVisible(false);
    connect(btCheckImage, &QPushButton::clicked, this, [this] {
        // The callback is looked up at the time of the click, so it may be set after the window is
        // built; while unset, the click does nothing.
        if (CheckImage) CheckImage();
    });
    connect(btStop, &QPushButton::clicked, this, [this] { btStopClick(); });
    connect(btRunBenchmarks, &QPushButton::clicked, this, [this] { btRunBenchmarksClick(); });

    cbVerify = new QCheckBox(Words(ShellText::VerifyBox), TabSheet1);
    cbVerify->setObjectName(QStringLiteral("cbVerify"));
    cbAllSectors = new QCheckBox(Words(ShellText::AllSectorsBox), TabSheet1);
    cbAllSectors->setObjectName(QStringLiteral("cbAllSectors"));
    cbGrowLast = new QCheckBox(Words(ShellText::GrowLastBox), TabSheet1);
    cbGrowLast->setObjectName(QStringLiteral("cbGrowLast"));
    cbGrowLast->setEnabled(false);
    cbSkipDamage = new QCheckBox(Words(ShellText::SkipDamageBox), TabSheet1);
    cbSkipDamage->setObjectName(QStringLiteral("cbSkipDamage"));
    cbSkipDamage->setToolTip(Words(ShellText::SkipDamageTip));
    cbSkipDamage->setVisible(false);

    // The copy options side by side in a row of their own, each as wide as its text.
    Options = new QWidget(TabSheet1);
    Options->setObjectName(QStringLiteral("Options"));
    OptionsRow = new QHBoxLayout(Options);
    OptionsRow->setContentsMargins(0, 0, 0, 0);
    OptionsRow->setSpacing(16);
    // The order in this list is the order on screen, from left to right. Having Options as the
    // common parent lets SetOptionsEnabled lock all five with one call.
    for (QCheckBox* option : {cbVerify, cbExactLevel, cbAllSectors, cbGrowLast, cbSkipDamage}) {
        option->setParent(Options);
        OptionsRow->addWidget(option);
    }
    // Takes up the rest of the row, so the boxes stay together at the left.
    OptionsRow->addStretch(1);
    column->addWidget(Options);

    auto* figures = new QHBoxLayout;
    figures->addWidget(lbCurrentPercent);
    figures->addWidget(lbSpeed);
    figures->addWidget(lbTimeLeft, 1);
    column->addLayout(figures);

    auto* bottom = new QHBoxLayout;
    // The position text takes the spare width and so pushes the buttons to the right edge.
    bottom->addWidget(lbCurrentPosition, 1);
    bottom->addWidget(btCheckImage, 0, Qt::AlignBottom);
    bottom->addWidget(btChooseAgain, 0, Qt::AlignBottom);
    bottom->addSpacing(12);
    bottom->addWidget(btStop, 0, Qt::AlignBottom);
    bottom->addWidget(btRunBenchmarks, 0, Qt::AlignBottom);
    column->addLayout(bottom);
}

// Panels are named from 1 but indexed from 0: StatusPanels[2] is StatusBarPanel3. The first shows
// the source and the last the target, with a fixed arrow between them.
void TFmMain::BuildStatusBar() {
    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    const int widths[3] = {366, 50, 50};
    for (int i = 0; i < 3; ++i) {
        auto* panel = new QLabel(StatusBar);
        panel->setObjectName(QStringLiteral("StatusBarPanel%1").arg(i + 1));
        StatusPanels[i] = panel;
        // As in the system's status bars, the last panel reaches the right edge, so
        // the target's name is not cut off after 50 pixels.
        if (i == 2) {
            panel->setMinimumWidth(widths[i]);
            // Ignoring the text's own width keeps a long target name from widening the window; the
            // minimum of 50 still holds.
            panel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            StatusBar->addWidget(panel, 1);
        } else {
            panel->setFixedWidth(widths[i]);
            StatusBar->addWidget(panel);
        }
    }
    StatusPanels[1]->setText(QStringLiteral(">>>"));
    StatusPanels[1]->setAlignment(Qt::AlignCenter);
    setStatusBar(StatusBar);
}

// Besides switching the button, this is where a waiting close is carried out. The zero timer lets
// the caller finish before close() runs, and with `this` as its context the timer lapses if the
// window is destroyed first.
void TFmMain::SetStartEnabled(bool enabled) {
    btRunBenchmarks->setEnabled(enabled);
    if (CloseWaitsForStart(program_.App, enabled)) QTimer::singleShot(0, this, [this] { close(); });
}

bool TFmMain::StartEnabled() const { return btRunBenchmarks->isEnabled(); }

void TFmMain::SetStopEnabled(bool enabled) {
    btStop->setEnabled(enabled);
    // Moves the keyboard to Stop as soon as it can be used, so Enter then presses Stop. Disabling
    // leaves the focus to Qt.
    if (enabled) btStop->setFocus();
}

void TFmMain::SetOptionsEnabled(bool enabled) {
    // Disabling the row leaves each box's own setting alone. A box that SetExactLevelBox or
    // SetGrowLastBox has disabled stays so when the row is enabled again.
    Options->setEnabled(enabled);
    btChooseAgain->setEnabled(enabled);
    btCheckImage->setEnabled(enabled);
}

void TFmMain::ShowMessage(const std::string& title, const std::string& instruction, const std::string& content,
                          int icon, const char* kind) {
    ShowTaskDialog(this, QString::fromStdString(title), QString::fromStdString(instruction),
                   QString::fromStdString(content), icon, kTaskButtonOk, QString::fromLatin1(kind));
}

// The bar's range is 0 to 100; Qt ignores a value outside it and the bar keeps its last position.
void TFmMain::SetProgressBar(int percent) { pbCurrentTask->setValue(percent); }

void TFmMain::SetPercentText(const std::string& text) { lbCurrentPercent->setText(QString::fromStdString(text)); }

void TFmMain::SetSectorText(const std::string& text) { lbCurrentPosition->setText(QString::fromStdString(text)); }

void TFmMain::SetSpeedText(const std::string& text) { lbSpeed->setText(QString::fromStdString(text)); }

void TFmMain::SetTimeLeftText(const std::string& text) { lbTimeLeft->setText(QString::fromStdString(text)); }

// Clicks, key presses and queued job reports can run inside this call, so a caller must expect
// buttons and state to have changed when it returns.
void TFmMain::ProcessEvents() { QCoreApplication::processEvents(); }

// Only an explicit Yes counts as consent; Cancel or any other result gives false.
bool TFmMain::ConfirmOverwrite(const std::string& title, const std::string& instruction,
                               const std::string& content) {
    return ShowTaskDialog(this, QString::fromStdString(title), QString::fromStdString(instruction),
                          QString::fromStdString(content), kTaskIconWarning,
                          kTaskButtonYes + kTaskButtonCancel) == kTaskResultYes;
}

// The `gui::` prefix is needed: inside the class the bare name finds this member, not the free
// function that takes a parent.
bool TFmMain::AskStopCopyAndQuit() { return gui::AskStopCopyAndQuit(this); }

void TFmMain::AppendLogLine(const QString& line) { Log_BenchMark->appendPlainText(line); }

void TFmMain::SetTitle(const std::string& title) { setWindowTitle(QString::fromStdString(title)); }

void TFmMain::SetCopyright(const std::string& copyright) { lbCopyright->setText(QString::fromStdString(copyright)); }

// Sets colours and weights on widgets that already exist, so it can run at any time after
// construction. The link font starts from the label's current one, which keeps its Tahoma at 9
// points.
void TFmMain::ApplyStartupLook() {
    SetTextColor(lbCopyright, Qt::gray);
    lbCopyright->setFont(BoldOnly());
    SetTextColor(lbAbout, Qt::blue);
    QFont link = lbAbout->font();
    link.setUnderline(true);
    lbAbout->setFont(link);
    StatusBar->setFont(BoldOnly());
}

// Each name appears twice, in the header and in the status bar, and both places are set here so
// that they cannot differ.
void TFmMain::ShowNames(const std::string& source, const std::string& target) {
    lbSourceDiskName->setText(QString::fromStdString(source));
    lbTargetdiskname->setText(QString::fromStdString(target));
    StatusPanels[0]->setText(QString::fromStdString(source));
    StatusPanels[2]->setText(QString::fromStdString(target));
}

// The two values are independent: a box can be shown checked and locked, since setChecked also
// works on a disabled box.
void TFmMain::SetExactLevelBox(bool checked, bool enabled) {
    cbExactLevel->setChecked(checked);
    cbExactLevel->setEnabled(enabled);
}

void TFmMain::SetVerifyBox(bool checked) { cbVerify->setChecked(checked); }

void TFmMain::SetAllSectorsBox(bool checked) { cbAllSectors->setChecked(checked); }

// The skip-damage box is cleared on every call, whether shown or hidden, so a tick neither carries
// over to the next source nor stays set in a box the user cannot see.
void TFmMain::ShowImageSourceControls(bool shown) {
    cbSkipDamage->setChecked(false);
    cbSkipDamage->setVisible(shown);
    btCheckImage->setVisible(shown);
}

void TFmMain::SetGrowLastBox(bool checked, bool enabled) {
    cbGrowLast->setChecked(checked);
    cbGrowLast->setEnabled(enabled);
}

// Two things stop the sequence before AfterStartup: a startup result other than GoOn, and an end
// requested in the meantime even though startup returned GoOn.
void TFmMain::FormShow() {
    if (ShellStartup(program_) != FlowEnd::GoOn || program_.EndRequested) return;
    if (AfterStartup) AfterStartup();
}

void TFmMain::FormClose() { CloseCopyHandles(program_.App); }

void TFmMain::btRunBenchmarksClick() {
    if (StartCopy) StartCopy();
}

// Only raises the signal and returns; it neither waits for the copy to end nor changes the
// buttons, which is left to SetStopEnabled and SetStartEnabled.
void TFmMain::btStopClick() { program_.App.Stop.Raise(); }

void TFmMain::btChooseAgainClick() {
    if (ChooseAgain) ChooseAgain();
}

void TFmMain::lbAboutClick() {
    // exec() blocks here until the about box is closed, while events go on being handled.
    if (program_.fmAbout) program_.fmAbout->exec();
}

void TFmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Runs before the window appears on the screen, once.
    if (shown_) return;
    // Set before FormShow, so a further show event that arrives while startup is still running
    // cannot start it a second time. Qt also sends show events when a minimised window is
    // restored.
    shown_ = true;
    FormShow();
}

// A refused close leaves the window open and the copy handles untouched. The close() that
// SetStartEnabled queues comes through here again and asks the job anew.
void TFmMain::closeEvent(QCloseEvent* event) {
    if (!Job->WindowCloses()) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

// Sees only keys the focused widget did not use, so a focused button still gets its own Enter.
// Key_Return is the main key and Key_Enter the one on the number pad. While Start is disabled,
// both go to the base class.
void TFmMain::keyPressEvent(QKeyEvent* event) {
    // Start is the default button: Enter anywhere else in the window presses it.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && btRunBenchmarks->isEnabled()) {
        // click() emits the same signal as the mouse, so both ways of starting go through
        // btRunBenchmarksClick.
        btRunBenchmarks->click();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

}  // namespace platix::gui
