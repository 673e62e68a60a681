/*
 * Runs the main window, with the names of source and target in a white header, one tab page with
 * log, progress and options, and a status bar. The constructor builds the controls, then connects
 * the log sink and the copy job. Show runs the startup flow before anything becomes visible.
 * Commands go to small handlers that call hooks set from outside, raise the stop signal or ask the
 * job whether the window may close. The job's thread does not touch the controls through its
 * wake-up callback: it posts a message, and the window's thread then delivers the waiting notes.
 */
#include "frontends/win32/main_window.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>

#include "shell/app_copy.h"
#include "shell/desktop_copy_job.h"
#include "shell/shell_text_table.h"
#include "frontends/win32/about_box.h"
#include "frontends/win32/program.h"
#include "frontends/win32/prompts.h"
#include "frontends/win32/shell_startup.h"
#include "frontends/win32/win_text.h"
#include "frontends/win32/window_look.h"

namespace platix::win32 {
namespace {

constexpr int kWidth = 768, kHeight = 487;
// The user can drag the window a little below its initial size, but not below this.
constexpr int kMinWidth = 750, kMinHeight = 450;
constexpr int kHeaderTop = 1, kHeaderHeight = 72;

enum ControlId {
    kStartId = 1,  // IDOK: Enter presses Start
    // The value 2 is IDCANCEL and is left free, so Escape ends in the default branch of the
    // command switch and does nothing.
    kStopId = 3,
    kAboutId = 200,
    kLogId,
    kTabsId,
    kStatusId,
    kVerifyId,
    kExactLevelId,
    kAllSectorsId,
    kGrowLastId,
    kChooseAgainId,
};

// Posted by the copy job's thread: its mailbox has something to show.
constexpr UINT kJobNotesMessage = WM_APP + 1;

const COLORREF kGrey = RGB(128, 128, 128);
const COLORREF kBlue = RGB(0, 0, 255);

// The page's controls live in a window of their own over the tab control's body,
// which passes their notifications on to the main window.
LRESULT CALLBACK SheetProcedure(HWND sheet, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
        case WM_NOTIFY:
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLOREDIT:
            // The result has to be handed back, because for the colour messages it is the brush
            // the control will paint with. The root is used so that the sheet needs no pointer to
            // the main window.
            return SendMessageW(GetAncestor(sheet, GA_ROOT), message, wParam, lParam);
        default: return DefWindowProcW(sheet, message, wParam, lParam);
    }
}

// Registers the sheet's class on first use and then creates the sheet with a token size that
// Layout replaces. WS_EX_CONTROLPARENT lets the Tab key move on into the sheet's own controls.
HWND MakeSheet(HWND parent) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW cls{};
    cls.cbSize = sizeof cls;
    if (!GetClassInfoExW(instance, L"PlatixSheet", &cls)) {
        // The failed lookup may have written to the structure, so it is filled from scratch.
        cls = {};
        cls.cbSize = sizeof cls;
        cls.lpfnWndProc = SheetProcedure;
        cls.hInstance = instance;
        cls.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        // A system colour passed as a class brush must be given as its index plus one.
        cls.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        cls.lpszClassName = L"PlatixSheet";
        RegisterClassExW(&cls);
    }
    // Without WS_CLIPCHILDREN, as a dialog: the group box paints only its frame and
    // caption, and its inside is the sheet's own background.
    return CreateWindowExW(WS_EX_CONTROLPARENT, L"PlatixSheet", L"TabSheet1", WS_CHILD | WS_VISIBLE,
                           0, 0, 10, 10, parent, nullptr, instance, nullptr);
}

}  // namespace

TFmMain::TFmMain(Program& program) : program_(program) {
    CreateTopLevel(L"PlatixMain", "FmMain", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, kWidth, kHeight, nullptr);
    // Creation handler: the form font, the bold name labels, the Tahoma link and
    // progress labels.
    CreateFonts();

    BuildHeader();
    BuildCopyPage();
    // Created after the header and the page, so a handle here tells Layout that the other controls
    // exist.
    StatusBar = MakeControl(hwnd_, STATUSCLASSNAMEW, "", SBARS_SIZEGRIP, 0, 0, 0, 0, kStatusId, formFont_);
    SetStatusParts();
    SetStatusPanel(1, ">>>");
    TabCtrl_SetCurSel(pages, 0);

    CentreWindow(hwnd_);
    Layout();
    // The sink holds a pointer to this window, so the destructor has to take it out again.
    program_.App.LogSink = [this](const std::string& line) { AppendLogLine(line); };
    // The callback posts and does not send, so the job's thread never waits for the window. The
    // job also gets the window as its view, which is why it comes after the controls.
    Job = std::make_unique<DesktopCopyJob>(program_.App, *this, [this] { PostMessageW(hwnd_, kJobNotesMessage, 0, 0); });
}

TFmMain::~TFmMain() {
    // The job goes first, while the window it reports to still exists. Then the sink is cut off,
    // the window destroyed, and last the fonts that its controls were using.
    Job.reset();
    program_.App.LogSink = nullptr;
    if (hwnd_ != nullptr) DestroyWindow(hwnd_);
    hwnd_ = nullptr;
    for (HFONT font : {formFont_, boldFont_, linkFont_, largeFont_}) DeleteObject(font);
}

// Replaces all four handles without freeing the old ones; DpiChanged keeps those and deletes them
// itself.
void TFmMain::CreateFonts() {
    const FontChoice form = FormFont(Dpi());
    formFont_ = CreateFontFor(form);
    FontChoice bold = form;
    bold.Weight = FW_BOLD;
    boldFont_ = CreateFontFor(bold);
    linkFont_ = CreateFontFor({L"Tahoma", PointsToHeight(9, Dpi()), FW_NORMAL, true});
    // The progress figures: 21 pixels at 96 DPI, about twice the form font.
    largeFont_ = CreateFontFor({L"Tahoma", -Px(21), FW_NORMAL, false});
    SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(formFont_), FALSE);
}

void TFmMain::DpiChanged() {
    const HFONT oldFonts[] = {formFont_, boldFont_, linkFont_, largeFont_};
    CreateFonts();
    for (HWND control : {Label1, Label2, pages, Log_BenchMark, GroupBox2, btStop, btRunBenchmarks, btChooseAgain,
                         cbVerify, cbExactLevel, cbAllSectors, cbGrowLast})
        SetControlFont(control, formFont_);
    for (HWND control : {lbSourceDiskName, lbTargetdiskname}) SetControlFont(control, boldFont_);
    // These two are bold once the startup look has been applied, so a change of scale must not set
    // them back to the plain font.
    for (HWND control : {lbCopyright, StatusBar}) SetControlFont(control, startupLook_ ? boldFont_ : formFont_);
    SetControlFont(lbAbout, linkFont_);
    for (HWND control : {lbCurrentPercent, lbSpeed, lbTimeLeft, lbCurrentPosition}) SetControlFont(control, largeFont_);
    for (HFONT font : oldFonts) DeleteObject(font);
    // The panel edges are in pixels and have to follow the new scale.
    SetStatusParts();
}

void TFmMain::SetStatusParts() {
    // These are right edges, not widths: in plain pixels the middle panel is 416 - 366 = 50 wide,
    // and -1 stretches the last one to the end of the bar.
    int parts[3] = {Px(366), Px(416), -1};
    SendMessageW(StatusBar, SB_SETPARTS, 3, reinterpret_cast<LPARAM>(parts));
}

// These controls are direct children of the main window. ColourStatic relies on that to give them
// the header's white background. The names show "*" until ShowNames fills them in.
void TFmMain::BuildHeader() {
    Label1 =
        MakeControl(hwnd_, L"STATIC", Text(ShellText::SourceLabel), SS_LEFT | SS_NOPREFIX, 0, 0, 0, 0, -1, formFont_);
    lbSourceDiskName = MakeControl(hwnd_, L"STATIC", "*", SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS, 0, 0, 0, 0, -1, boldFont_);
    Label2 =
        MakeControl(hwnd_, L"STATIC", Text(ShellText::TargetLabel), SS_LEFT | SS_NOPREFIX, 0, 0, 0, 0, -1, formFont_);
    lbTargetdiskname =
        MakeControl(hwnd_, L"STATIC", "*", SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS, 0, 0, 0, 0, -1, boldFont_);
    lbAbout = MakeControl(hwnd_, L"STATIC", Text(ShellText::AboutCaption), SS_RIGHT | SS_NOTIFY | SS_NOPREFIX, 0, 0, 0,
                          0, kAboutId, linkFont_);
    lbCopyright = MakeControl(hwnd_, L"STATIC", "", SS_RIGHT | SS_NOPREFIX, 0, 0, 0, 0, -1, formFont_);
}

void TFmMain::BuildCopyPage() {
    // The sheet is a sibling of the tab control and lies on top of it; WS_CLIPSIBLINGS keeps the
    // tab control from painting over it.
    pages = MakeControl(hwnd_, WC_TABCONTROLW, "", WS_CLIPSIBLINGS, 0, 0, 0, 0, kTabsId, formFont_);
    TCITEMW tab{};
    tab.mask = TCIF_TEXT;
    std::wstring caption = Wide(Text(ShellText::CopyTab));
    tab.pszText = caption.data();
    TabCtrl_InsertItem(pages, 0, &tab);
    TabSheet1 = MakeSheet(hwnd_);

    Log_BenchMark = MakeControl(TabSheet1, L"EDIT", "",
                                ES_MULTILINE | ES_READONLY | ES_AUTOHSCROLL | ES_AUTOVSCROLL | WS_HSCROLL | WS_VSCROLL |
                                    WS_TABSTOP,
                                0, 0, 0, 0, kLogId, formFont_, WS_EX_CLIENTEDGE);
    // Zero stands for the largest limit the control has, in place of its default of about 32,000
    // characters.
    SendMessageW(Log_BenchMark, EM_SETLIMITTEXT, 0, 0);
    GroupBox2 =
        MakeControl(TabSheet1, L"BUTTON", Text(ShellText::ProgressGroup), BS_GROUPBOX, 0, 0, 0, 0, -1, formFont_);
    pbCurrentTask = MakeControl(TabSheet1, PROGRESS_CLASSW, "", 0, 0, 0, 0, 0, -1, nullptr);
    // The range is 0 to 100, so SetProgressBar can pass a percentage straight on.
    SendMessageW(pbCurrentTask, PBM_SETRANGE32, 0, 100);
    SendMessageW(pbCurrentTask, PBM_SETSTEP, 1, 0);
    lbCurrentPercent = MakeControl(TabSheet1, L"STATIC", "", SS_LEFT | SS_NOPREFIX, 0, 0, 0, 0, -1, largeFont_);
    lbSpeed = MakeControl(TabSheet1, L"STATIC", "", SS_LEFT | SS_NOPREFIX, 0, 0, 0, 0, -1, largeFont_);
    lbTimeLeft = MakeControl(TabSheet1, L"STATIC", "", SS_LEFT | SS_NOPREFIX, 0, 0, 0, 0, -1, largeFont_);
    lbCurrentPosition = MakeControl(TabSheet1, L"STATIC", "", SS_LEFT | SS_NOPREFIX, 0, 0, 0, 0, -1, largeFont_);
    btStop = MakeControl(TabSheet1, L"BUTTON", Text(ShellText::StopButton), BS_PUSHBUTTON | WS_TABSTOP | WS_DISABLED, 0,
                         0, 94, 26, kStopId, formFont_);
    btRunBenchmarks = MakeControl(TabSheet1, L"BUTTON", Text(ShellText::StartButton), BS_DEFPUSHBUTTON | WS_TABSTOP, 0,
                                  0, 169, 26, kStartId, formFont_);
    btChooseAgain = MakeControl(TabSheet1, L"BUTTON", kChooseAgainText, BS_PUSHBUTTON | WS_TABSTOP, 0, 0, 0, 0,
                                kChooseAgainId, formFont_);
    cbVerify = MakeControl(TabSheet1, L"BUTTON", Text(ShellText::VerifyBox), BS_AUTOCHECKBOX | WS_TABSTOP, 0, 0, 0, 0,
                           kVerifyId, formFont_);
    cbExactLevel = MakeControl(TabSheet1, L"BUTTON", Text(ShellText::ExactLevelBox),
                               BS_AUTOCHECKBOX | WS_TABSTOP | WS_DISABLED, 0, 0, 0, 0, kExactLevelId, formFont_);
    cbAllSectors = MakeControl(TabSheet1, L"BUTTON", Text(ShellText::AllSectorsBox), BS_AUTOCHECKBOX | WS_TABSTOP, 0, 0,
                               0, 0, kAllSectorsId, formFont_);
    cbGrowLast = MakeControl(TabSheet1, L"BUTTON", Text(ShellText::GrowLastBox),
                             BS_AUTOCHECKBOX | WS_TABSTOP | WS_DISABLED, 0, 0, 0, 0, kGrowLastId, formFont_);
    // Layout places the boxes from left to right in this order.
    OptionBoxes = {cbVerify, cbExactLevel, cbAllSectors, cbGrowLast};
}

void TFmMain::Layout() {
    // A WM_SIZE can arrive before the constructor has made all the controls.
    if (StatusBar == nullptr || cbExactLevel == nullptr) return;
    RECT client{};
    GetClientRect(hwnd_, &client);
    const int w = client.right, h = client.bottom;
    // The bar moves itself to the bottom edge on this message, and only then is its height worth
    // measuring.
    SendMessageW(StatusBar, WM_SIZE, 0, 0);
    RECT status{};
    GetWindowRect(StatusBar, &status);
    const int statusHeight = status.bottom - status.top;
    // Every row is at least as high as its text.
    const int formLine = LineHeight(formFont_);
    const int line = std::max({Px(18), formLine, LineHeight(boldFont_), LineHeight(linkFont_)});

    // Header: the names at the left, the about link and the copyright line at the
    // top right.
    const int right = w - Px(12);
    const int firstRow = Px(kHeaderTop + 13), secondRow = firstRow + line + Px(8);
    // Paint fills the header to this height. In plain pixels with 18-high lines the rows start at
    // 14 and 40, the content needs 40 + 18 + 12 - 1 = 69, and the minimum of 72 applies.
    headerHeight_ = std::max(Px(kHeaderHeight), secondRow + line + Px(12) - Px(kHeaderTop));
    // The names start to the right of the wider label. If both labels fit in 44 pixels this is 12
    // + 44 + 4 = 60, and the labels end 4 pixels before it.
    const int nameLeft = Px(12) +
                         std::max({Px(44), static_cast<int>(TextSize(formFont_, Wide(Text(ShellText::SourceLabel))).cx),
                                   static_cast<int>(TextSize(formFont_, Wide(Text(ShellText::TargetLabel))).cx)}) +
                         Px(4);
    MoveWindow(lbAbout, right - Px(200), firstRow, Px(200), line, TRUE);
    MoveWindow(lbCopyright, right - Px(300), secondRow, Px(300), line, TRUE);
    MoveWindow(Label1, Px(12), firstRow, nameLeft - Px(16), line, TRUE);
    MoveWindow(lbSourceDiskName, nameLeft, firstRow, right - Px(310) - nameLeft, line, TRUE);
    MoveWindow(Label2, Px(12), secondRow, nameLeft - Px(16), line, TRUE);
    MoveWindow(lbTargetdiskname, nameLeft, secondRow, right - Px(310) - nameLeft, line, TRUE);

    // The page control with a 10-pixel border.
    const int top = Px(kHeaderTop) + headerHeight_ + Px(10);
    const int bottom = h - statusHeight - Px(10);
    MoveWindow(pages, Px(10), top, w - Px(20), bottom - top, TRUE);
    RECT body{Px(10), top, w - Px(10), bottom};
    // Shrinks the tab control's outer rectangle to the area inside its border and below its tabs.
    // Tab control and sheet share one parent, so the result can be used for the sheet as it is.
    TabCtrl_AdjustRect(pages, FALSE, &body);
    MoveWindow(TabSheet1, body.left, body.top, body.right - body.left, body.bottom - body.top, TRUE);
    // Keeps the sheet above the tab control, which would otherwise cover it.
    SetWindowPos(TabSheet1, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);

    // The page from the bottom up: Stop, Start and the position; the percentage,
    // speed and time left; the copy options; the progress box; the event log takes
    // the height that is left.
    const int sw = body.right - body.left, sh = body.bottom - body.top;
    const int margin = Px(8);
    const int figures = std::max(Px(26), LineHeight(largeFont_));
    const int buttonHeight = std::max(Px(26), formLine + Px(10));
    // Figures and buttons share this row, so the taller one sets its height and the buttons stand
    // on its bottom edge. With 34-high figures, 26-high buttons start 8 pixels lower.
    const int lastRow = std::max(figures, buttonHeight);
    const int lastTop = sh - margin - lastRow;
    // For a sheet 740 wide in plain pixels, Start begins at 740 - 8 - 169 = 563 and Stop at 563 -
    // 6 - 94 = 463, which leaves 6 between them.
    const int startLeft = sw - margin - Px(169), stopLeft = startLeft - Px(6) - Px(94);
    MoveWindow(btRunBenchmarks, startLeft, lastTop + lastRow - buttonHeight, Px(169), buttonHeight, TRUE);
    MoveWindow(btStop, stopLeft, lastTop + lastRow - buttonHeight, Px(94), buttonHeight, TRUE);
    const int againWidth = static_cast<int>(TextSize(formFont_, Wide(kChooseAgainText)).cx) + Px(24);
    const int againLeft = stopLeft - Px(12) - againWidth;
    MoveWindow(btChooseAgain, againLeft, lastTop + lastRow - buttonHeight, againWidth, buttonHeight, TRUE);
    // The position text gets whatever width the three buttons leave, less a gap of 16.
    MoveWindow(lbCurrentPosition, margin, lastTop, againLeft - Px(16) - margin, figures, TRUE);
    const int figuresTop = lastTop - Px(4) - figures;
    MoveWindow(lbCurrentPercent, margin, figuresTop, Px(150), figures, TRUE);
    MoveWindow(lbSpeed, Px(166), figuresTop, Px(200), figures, TRUE);
    MoveWindow(lbTimeLeft, Px(374), figuresTop, sw - Px(374) - margin, figures, TRUE);
    // The copy options side by side, each as wide as its text and its check mark.
    const int box = std::max(Px(20), formLine + Px(4));
    const int optionsTop = figuresTop - margin - box;
    int optionLeft = margin;
    for (HWND option : OptionBoxes) {
        // Measured from the text the box shows, so no option needs a fixed width. The menu check
        // mark's width serves as the size of the tick box.
        const int width = static_cast<int>(TextSize(formFont_, Wide(WindowText(option))).cx) +
                          GetSystemMetrics(SM_CXMENUCHECK) + Px(12);
        MoveWindow(option, optionLeft, optionsTop, width, box, TRUE);
        optionLeft += width + Px(16);
    }
    // The box's caption sits on its top edge; the bar below it.
    const int barTop = std::max(Px(22), formLine + Px(6));
    // In plain pixels with a small font this is 22 + 20 + 10 = 52: caption, bar and the space
    // beneath it.
    const int groupHeight = barTop + Px(20) + Px(10);
    const int groupTop = optionsTop - margin - groupHeight;
    MoveWindow(GroupBox2, margin, groupTop, sw - 2 * margin, groupHeight, TRUE);
    MoveWindow(pbCurrentTask, Px(20), groupTop + barTop, sw - Px(40), Px(20), TRUE);
    // With the group box at 200 the log runs from 8 to 192. It keeps a height of at least 40
    // however little is left.
    MoveWindow(Log_BenchMark, margin, margin, sw - 2 * margin, std::max(Px(40), groupTop - 2 * margin), TRUE);
    InvalidateRect(hwnd_, nullptr, TRUE);
}

// Startup runs while the window is still hidden. If it asks for the program to end, the window is
// never shown.
void TFmMain::Show() {
    FormShow();
    if (program_.EndRequested) return;
    ShowWindow(hwnd_, SW_SHOW);
    UpdateWindow(hwnd_);
    SetForegroundWindow(hwnd_);
    SetFocus(btRunBenchmarks);
}

void TFmMain::SetStartEnabled(bool enabled) {
    EnableWindow(btRunBenchmarks, enabled ? TRUE : FALSE);
    // Enabling or disabling Start is the moment at which a waiting close may go ahead. The message
    // is posted, so the caller finishes its own work before CloseRequested runs.
    if (CloseWaitsForStart(program_.App, enabled)) PostMessageW(hwnd_, WM_CLOSE, 0, 0);
}

bool TFmMain::StartEnabled() const { return IsWindowEnabled(btRunBenchmarks) != FALSE; }

void TFmMain::SetStopEnabled(bool enabled) {
    EnableWindow(btStop, enabled ? TRUE : FALSE);
    // Moves the keyboard focus to Stop, which lets Enter stop the copy; HandleMessage checks for
    // that focus.
    if (enabled) SetFocus(btStop);
}

void TFmMain::SetOptionsEnabled(bool enabled) {
    // The exact encoder and the last partition's growth keep their own states: usable
    // only for a compressed image, a larger disk target.
    EnableWindow(cbVerify, enabled ? TRUE : FALSE);
    EnableWindow(cbAllSectors, enabled ? TRUE : FALSE);
    EnableWindow(btChooseAgain, enabled ? TRUE : FALSE);
    // Remembers what the two conditional boxes were before greying them, so that enabling restores
    // the same state. Calls have to come in pairs: a second call with false would read boxes that
    // are already grey and store that.
    if (!enabled) {
        exactLevelUsable_ = IsWindowEnabled(cbExactLevel) != FALSE;
        growLastUsable_ = IsWindowEnabled(cbGrowLast) != FALSE;
        EnableWindow(cbExactLevel, FALSE);
        EnableWindow(cbGrowLast, FALSE);
    } else {
        EnableWindow(cbExactLevel, exactLevelUsable_ ? TRUE : FALSE);
        EnableWindow(cbGrowLast, growLastUsable_ ? TRUE : FALSE);
    }
}

void TFmMain::ShowMessage(const std::string& title, const std::string& instruction, const std::string& content,
                          int icon, const char*) {
    ShowTaskDialog(hwnd_, title, instruction, content, icon, kTaskButtonOk);
}

void TFmMain::SetProgressBar(int percent) { SendMessageW(pbCurrentTask, PBM_SETPOS, static_cast<WPARAM>(percent), 0); }

void TFmMain::SetPercentText(const std::string& text) { SetWindowText(lbCurrentPercent, text); }

void TFmMain::SetSectorText(const std::string& text) { SetWindowText(lbCurrentPosition, text); }

void TFmMain::SetSpeedText(const std::string& text) { SetWindowText(lbSpeed, text); }

void TFmMain::SetTimeLeftText(const std::string& text) { SetWindowText(lbTimeLeft, text); }

void TFmMain::ProcessEvents() { PumpPendingMessages(); }

bool TFmMain::ConfirmOverwrite(const std::string& title, const std::string& instruction,
                               const std::string& content) {
    // Only an explicit Yes counts as consent; any other result, such as Cancel, returns false.
    return ShowTaskDialog(hwnd_, title, instruction, content, kTaskIconWarning, kTaskButtonYes + kTaskButtonCancel,
                          kTaskResultCancel) == kTaskResultYes;
}

// The namespace is needed because this method hides the free function of the same name.
bool TFmMain::AskStopCopyAndQuit() { return win32::AskStopCopyAndQuit(hwnd_); }

// Puts the caret at the end and replaces the empty selection there, which adds text without
// rewriting the whole log. The line break goes in front of each line but the first, so "a" and "b"
// give "a\r\nb" with no empty line at the end.
void TFmMain::AppendLogLine(const std::string& line) {
    const int length = GetWindowTextLengthW(Log_BenchMark);
    SendMessageW(Log_BenchMark, EM_SETSEL, length, length);
    const std::wstring text = Wide((length > 0 ? "\r\n" : "") + line);
    // This works on a read-only edit control as well; FALSE means that the insertion cannot be
    // undone.
    SendMessageW(Log_BenchMark, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
    SendMessageW(Log_BenchMark, EM_SCROLLCARET, 0, 0);
}

// A leading tab is the status bar's own mark for centred text. StatusPanelText takes it off again.
void TFmMain::SetStatusPanel(int panel, const std::string& text) {
    // The middle panel's text is centred.
    const std::wstring shown = (panel == 1 ? L"\t" : L"") + Wide(text);
    SendMessageW(StatusBar, SB_SETTEXTW, static_cast<WPARAM>(panel), reinterpret_cast<LPARAM>(shown.c_str()));
}

std::string TFmMain::StatusPanelText(int panel) const {
    const LRESULT length = SendMessageW(StatusBar, SB_GETTEXTLENGTHW, static_cast<WPARAM>(panel), 0);
    // One character more than the length, for the terminator the bar writes. For ">>>" in the
    // middle panel the stored text is four long with its tab, so the buffer has five; the resize
    // drops the terminator and the erase drops the tab.
    std::wstring text(static_cast<std::size_t>(LOWORD(length)) + 1, L'\0');
    SendMessageW(StatusBar, SB_GETTEXTW, static_cast<WPARAM>(panel), reinterpret_cast<LPARAM>(text.data()));
    text.resize(LOWORD(length));
    if (!text.empty() && text[0] == L'\t') text.erase(0, 1);
    return Utf8(text);
}

void TFmMain::ApplyStartupLook() {
    startupLook_ = true;
    SendMessageW(lbCopyright, WM_SETFONT, reinterpret_cast<WPARAM>(boldFont_), TRUE);
    SendMessageW(StatusBar, WM_SETFONT, reinterpret_cast<WPARAM>(boldFont_), TRUE);
    // The bold font may change the status bar's height, on which the page above it depends.
    Layout();
}

void TFmMain::SetTitle(const std::string& title) { SetWindowText(hwnd_, title); }

void TFmMain::SetCopyright(const std::string& copyright) { SetWindowText(lbCopyright, copyright); }

void TFmMain::ShowNames(const std::string& source, const std::string& target) {
    SetWindowText(lbSourceDiskName, source);
    SetWindowText(lbTargetdiskname, target);
    // The outer two panels repeat the names; panel 1 between them is left as it is.
    SetStatusPanel(0, source);
    SetStatusPanel(2, target);
}

void TFmMain::SetExactLevelBox(bool checked, bool enabled) {
    // Setting a check mark this way sends no BN_CLICKED, so OptionsChanged is not called for
    // changes made by the program. The same holds for the other three boxes.
    SendMessageW(cbExactLevel, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
    EnableWindow(cbExactLevel, enabled ? TRUE : FALSE);
}

void TFmMain::SetAllSectorsBox(bool checked) {
    SendMessageW(cbAllSectors, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void TFmMain::SetGrowLastBox(bool checked, bool enabled) {
    SendMessageW(cbGrowLast, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
    EnableWindow(cbGrowLast, enabled ? TRUE : FALSE);
}

void TFmMain::SetVerifyBox(bool checked) {
    SendMessageW(cbVerify, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void TFmMain::FormShow() {
    // Both tests are needed: the flow's result and a request to end that was made meanwhile. The
    // hook runs only if neither stops the program.
    if (ShellStartup(program_) != FlowEnd::GoOn || program_.EndRequested) return;
    if (AfterStartup) AfterStartup();
}

void TFmMain::FormClose() { CloseCopyHandles(program_.App); }

void TFmMain::btRunBenchmarksClick() {
    // The hook is set from outside and may be empty, in which case the button does nothing.
    if (StartCopy) StartCopy();
}

// Only raises the signal and returns at once; the buttons change later, through SetStartEnabled
// and SetStopEnabled.
void TFmMain::btStopClick() { program_.App.Stop.Raise(); }

void TFmMain::btChooseAgainClick() {
    if (ChooseAgain) ChooseAgain();
}

void TFmMain::lbAboutClick() {
    if (program_.fmAbout) program_.fmAbout->ShowModal();
}

void TFmMain::CloseRequested() {
    // The first test ignores a repeated WM_CLOSE, so the handles are closed and the quit message
    // posted just once. The second lets the job refuse, and then the window simply stays open.
    if (closed_ || !Job->WindowCloses()) return;
    closed_ = true;
    FormClose();
    // The window is hidden, not destroyed: the destructor does that, after it has ended the job.
    ShowWindow(hwnd_, SW_HIDE);
    program_.RequestEnd();
    PostQuitMessage(0);
}

LRESULT TFmMain::ColourStatic(HDC dc, HWND control) {
    // The status bar is also a direct child of the window, but it keeps the button face colour.
    const bool header = GetParent(control) == hwnd_ && control != StatusBar;
    if (control == lbAbout) SetTextColor(dc, kBlue);
    if (control == lbCopyright && startupLook_) SetTextColor(dc, kGrey);
    // The log is included because a read-only edit control asks for its colours as a static one
    // does.
    if (header || control == Log_BenchMark) {
        SetBkColor(dc, RGB(255, 255, 255));
        return reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH));
    }
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
}

void TFmMain::Paint() {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(hwnd_, &paint);
    RECT client{};
    GetClientRect(hwnd_, &client);
    // Panel3: a one-pixel line; Panel2: the white header.
    RECT line{0, 0, client.right, std::max(1, Px(kHeaderTop))};
    FillRect(dc, &line, GetSysColorBrush(COLOR_BTNSHADOW));
    // Starts where the line above ends, and its height comes from Layout, so the white area always
    // matches the rows placed on it.
    RECT header{0, line.bottom, client.right, line.bottom + headerHeight_};
    FillRect(dc, &header, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    EndPaint(hwnd_, &paint);
}

LRESULT TFmMain::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case kStartId:
                    // Enter on the focused Stop button stops, as a click would.
                    if (GetFocus() == btStop && IsWindowEnabled(btStop))
                        btStopClick();
                    else if (IsWindowEnabled(btRunBenchmarks))
                        btRunBenchmarksClick();
                    return 0;
                case kStopId:
                    // The state is checked for every button command, since a command can also come
                    // from the keyboard.
                    if (IsWindowEnabled(btStop)) btStopClick();
                    return 0;
                case kChooseAgainId:
                    if (IsWindowEnabled(btChooseAgain)) btChooseAgainClick();
                    return 0;
                case kVerifyId:
                case kExactLevelId:
                case kAllSectorsId:
                case kGrowLastId:
                    // Further notifications can arrive under the same ids; only a click means that
                    // a box has changed.
                    if (HIWORD(wParam) == BN_CLICKED && OptionsChanged) OptionsChanged();
                    return 0;
                case kAboutId:
                    if (HIWORD(wParam) == STN_CLICKED) lbAboutClick();
                    return 0;
                default: return 0;
            }
        // Tells the dialog keyboard handling which button Enter stands for, and so Enter arrives
        // as kStartId.
        case DM_GETDEFID: return MAKELRESULT(kStartId, DC_HASDEFID);
        case WM_SETCURSOR:
            if (reinterpret_cast<HWND>(wParam) == lbAbout) {
                SetCursor(LoadCursorW(nullptr, IDC_HAND));
                return TRUE;
            }
            break;
        // Serves the header's labels directly and the page's controls through the sheet, which
        // forwards this message.
        case WM_CTLCOLORSTATIC: return ColourStatic(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
        case WM_PAINT: Paint(); return 0;
        case WM_SIZE: Layout(); return 0;
        case WM_GETMINMAXINFO: {
            // The limits are for the whole window, so the frame is added to the smallest client
            // area at the current scale.
            const SIZE frame = FrameSize(Px(kMinWidth), Px(kMinHeight),
                                         static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_STYLE)), 0, Dpi());
            auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
            limits->ptMinTrackSize = {frame.cx, frame.cy};
            return 0;
        }
        // Does not go on to the default handling, which would destroy the window even when the job
        // refuses to close.
        case WM_CLOSE: CloseRequested(); return 0;
        // Runs on the window's thread, where the job's notes can be shown in the controls.
        case kJobNotesMessage: Job->Deliver(); return 0;
        default: break;
    }
    return Default(message, wParam, lParam);
}

}  // namespace platix::win32
