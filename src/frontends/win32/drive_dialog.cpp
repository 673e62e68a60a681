/*
 * Builds and runs the window in which a drive or an image file is picked from a list. The class is
 * only the view: clicks, keys and buttons go to handlers that a derived class or the selection
 * flow supplies, and the flow calls back through the view methods to fill rows, select one, enable
 * Continue or close. RunModal clears the done flag, lets FormShow prepare the dialog and then
 * loops until some method sets the flag. Layout computes the positions from the fonts and the
 * client area and leaves the top band's height for Paint.
 */
#include "frontends/win32/drive_dialog.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>

#include "catalogue/entry_display.h"
#include "frontends/win32/program.h"
#include "frontends/win32/prompts.h"
#include "frontends/win32/win_text.h"
#include "frontends/win32/window_look.h"
#include "shell/drive_dialog_flow.h"
#include "shell/selection_flow.h"
#include "shell/shell_text_table.h"

namespace platix::win32 {
namespace {

constexpr int kWidth = kDriveDialogSize.Width, kHeight = kDriveDialogSize.Height;
constexpr int kColumns = 7;  // the six of the list and the device path
// Smallest heights of the painted and laid out bands; Layout lets the top and bottom bands grow
// when the fonts need more.
constexpr int kTopBand = 44, kRule = 2, kBottomBand = 69;

enum ControlId {
    kContinueId = 1,  // IDOK: Enter presses Continue
    kListId = 300,
    kDiskManagementId,
    kStatusId,
    kBackId,
};

}  // namespace

DriveDialog::DriveDialog(Program& program, const char* name, const std::string& prompt)
    : program_(program), app_(program.App) {
    // A frame the user can drag: the dialog's size is remembered.
    CreateTopLevel(L"PlatixDriveDialog", name, WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, kWidth, kHeight,
                   nullptr);
    // Creation handler.
    CreateFonts();
    // The labels that send no commands share the id -1; only controls that HandleMessage has to
    // tell apart get one of their own.
    lbProgramName = MakeControl(hwnd_, L"STATIC", "", SS_LEFT | SS_NOPREFIX, 0, 0, 0, 0, -1, nameFont_);
    DriveList = MakeControl(hwnd_, WC_LISTVIEWW, "",
                            LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER | WS_TABSTOP, 0, 0, 0, 0,
                            kListId, formFont_, WS_EX_CLIENTEDGE);
    ListView_SetExtendedListViewStyle(DriveList, LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
    UseExplorerTheme(DriveList);
    const char* const captions[kColumns] = {Text(ShellText::ColumnBus),
                                            Text(ShellText::ColumnModel),
                                            Text(ShellText::ColumnFirmware),
                                            Text(ShellText::ColumnSerial),
                                            Text(ShellText::ColumnLba),
                                            Text(ShellText::ColumnCapacity),
                                            kDevicePathCaption};
    for (int c = 0; c < kColumns; ++c) {
        // The column structure takes a pointer to writable text, so each caption needs a local
        // string that lives until the insert returns.
        std::wstring caption = Wide(captions[c]);
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_SUBITEM;
        column.pszText = caption.data();
        column.iSubItem = c;
        ListView_InsertColumn(DriveList, c, &column);
    }

    lbAdminHint = MakeControl(hwnd_, L"STATIC", "", SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS, 0, 0, 0, 0, -1, formFont_);
    ShowWindow(lbAdminHint, SW_HIDE);
    lbDiskManagement = MakeControl(hwnd_, L"STATIC", Text(ShellText::DiskManagementLink),
                                   SS_RIGHT | SS_NOTIFY | SS_NOPREFIX, 0, 0, 0, 0, kDiskManagementId, linkFont_);
    // Starts greyed; the flow turns it on through SetContinueEnabled.
    btContinue = MakeControl(hwnd_, L"BUTTON", Text(ShellText::ContinueButton),
                             BS_DEFPUSHBUTTON | WS_TABSTOP | WS_DISABLED, 0, 0, 0, 0, kContinueId, formFont_);
    btBack = MakeControl(hwnd_, L"BUTTON", Text(ShellText::BackButton), BS_PUSHBUTTON | WS_TABSTOP, 0, 0, 0, 0, kBackId,
                         formFont_);
    ShowWindow(btBack, SW_HIDE);
    // On a narrow dialog at a high scale the copyright line gives way to the prompt and ends in "...".
    lbCopyright = MakeControl(hwnd_, L"STATIC", "", SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS, 0, 0, 0, 0, -1, formFont_);
    Label2 = MakeControl(hwnd_, L"STATIC", prompt, SS_RIGHT | SS_NOPREFIX, 0, 0, 0, 0, -1, formFont_);
    // Created last on purpose: Layout does nothing while this handle is null, so a WM_SIZE during
    // construction cannot place a half-built dialog.
    StatusBar = MakeControl(hwnd_, STATUSCLASSNAMEW, "", SBARS_SIZEGRIP, 0, 0, 0, 0, kStatusId, formFont_);
    SetColumnWidths();
    Layout();
    CentreWindow(hwnd_);
}

DriveDialog::~DriveDialog() {
    if (hwnd_ != nullptr) DestroyWindow(hwnd_);
    // Cleared so that nothing later uses the dead handle. The fonts go after the window, since its
    // controls hold them until they are destroyed.
    hwnd_ = nullptr;
    DeleteFonts();
}

// Overwrites the three handles without freeing them. A caller that already has fonts must save the
// old handles first, as DpiChanged does.
void DriveDialog::CreateFonts() {
    const FontChoice form = FormFont(Dpi());
    formFont_ = CreateFontFor(form);
    FontChoice programName = form;
    programName.Height = PointsToHeight(14, Dpi());
    programName.Weight = FW_BOLD;
    nameFont_ = CreateFontFor(programName);
    FontChoice link = form;
    link.Underline = true;
    linkFont_ = CreateFontFor(link);
    SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(formFont_), FALSE);
}

void DriveDialog::DeleteFonts() {
    for (HFONT font : {formFont_, nameFont_, linkFont_}) DeleteObject(font);
}

// The old fonts stay alive until every control has been given its new one, because a control keeps
// using the handle it was handed and does not own it.
void DriveDialog::DpiChanged() {
    const HFONT oldFonts[] = {formFont_, nameFont_, linkFont_};
    CreateFonts();
    SetControlFont(lbProgramName, nameFont_);
    SetControlFont(lbDiskManagement, linkFont_);
    for (HWND control : {DriveList, lbAdminHint, btContinue, btBack, lbCopyright, Label2, StatusBar})
        SetControlFont(control, formFont_);
    for (HFONT font : oldFonts) DeleteObject(font);
    SetColumnWidths();
}

void DriveDialog::SetColumnWidths() {
    // The model column takes the width the others leave.
    const int widths[kColumns] = {78, 0, 90, 160, 117, 100, kDevicePathWidth};
    // The model column is entered as 0, so the sum holds only the fixed columns: 78 + 90 + 160 +
    // 117 + 100 = 545 plus the device path's width, before scaling.
    int others = 0;
    for (int width : widths) others += Px(width);
    RECT client{};
    GetClientRect(hwnd_, &client);
    // Works from the client area, not from the list, so it can run before Layout. The 20 is the
    // list's left and right margin in Layout, and the two edges are its sunken border. A client
    // narrower than the default width still gets the default's columns.
    const int listWidth = std::max(Px(kWidth), static_cast<int>(client.right)) - Px(20) -
                          2 * GetSystemMetrics(SM_CXEDGE);
    for (int c = 0; c < kColumns; ++c)
        ListView_SetColumnWidth(DriveList, c, c == 1 ? std::max(Px(60), listWidth - others) : Px(widths[c]));
}

void DriveDialog::Layout() {
    if (StatusBar == nullptr) return;
    RECT client{};
    GetClientRect(hwnd_, &client);
    const int w = client.right, h = client.bottom;
    // A status bar places itself at the bottom of its parent when it gets WM_SIZE; the numbers
    // sent are ignored. Its height can be measured only after that.
    SendMessageW(StatusBar, WM_SIZE, 0, 0);
    RECT status{};
    GetWindowRect(StatusBar, &status);
    const int statusHeight = status.bottom - status.top;

    // The top band holds the program name; the bottom band a row of links over a
    // row with the copyright line, the prompt and Continue. Rows are at least as
    // high as their text.
    const int nameHeight = std::max(Px(26), LineHeight(nameFont_));
    // Paint reads this to draw the white band and the rule under it. Taking the figures as plain
    // pixels, a 26-high name needs 26 + 8 = 34, so the minimum of 44 wins and the label starts at
    // (44 - 26) / 2 = 9.
    topBand_ = std::max(Px(kTopBand), nameHeight + Px(8));
    MoveWindow(lbProgramName, Px(12), (topBand_ - nameHeight) / 2, w - Px(24), nameHeight, TRUE);
    const int line = std::max({Px(18), LineHeight(formFont_), LineHeight(linkFont_)});
    const int buttonHeight = std::max(Px(32), LineHeight(formFont_) + Px(12));
    // With an 18-high line and a 32-high button the two rows need 6 + 18 + 4 + 32 + 6 = 66, so the
    // minimum of 69 applies. Larger fonts push the band up, and the list gives way.
    const int band = std::max(Px(kBottomBand), Px(6) + line + Px(4) + buttonHeight + Px(6));
    const int bandTop = h - statusHeight - band;
    // The rule counts for at least one pixel here and in Paint; the two must agree or the list
    // would not start clear of it. Plain figures give 44 + 2 + 10 = 56.
    const int listTop = topBand_ + std::max(1, Px(kRule)) + Px(10);
    MoveWindow(DriveList, Px(10), listTop, w - Px(20), bandTop - listTop, TRUE);

    const int linkWidth =
        std::max(Px(300), static_cast<int>(TextSize(linkFont_, Wide(Text(ShellText::DiskManagementLink))).cx) + Px(4));
    MoveWindow(lbDiskManagement, w - Px(10) - linkWidth, bandTop + Px(6), linkWidth, line, TRUE);
    MoveWindow(lbAdminHint, Px(10), bandTop + Px(6), w - Px(30) - linkWidth, line, TRUE);
    const int buttonTop = bandTop + band - Px(6) - buttonHeight;
    const int buttonLeft = w - Px(10) - Px(135);
    MoveWindow(btContinue, buttonLeft, buttonTop, Px(135), buttonHeight, TRUE);
    const int backLeft = buttonLeft - Px(8) - Px(100);
    MoveWindow(btBack, backLeft, buttonTop, Px(100), buttonHeight, TRUE);
    // Reads the button's own style bit. IsWindowVisible would also ask for a visible parent, and
    // the first layout runs while the dialog is still hidden.
    const bool backShown = (GetWindowLongPtrW(btBack, GWL_STYLE) & WS_VISIBLE) != 0;
    const int promptRight = backShown ? backLeft : buttonLeft;
    // The prompt and the copyright line sit on the button's base line.
    const int textTop = buttonTop + buttonHeight - line;
    const int promptLeft = promptRight - Px(10) - Px(260);
    MoveWindow(Label2, promptLeft, textTop, Px(260), line, TRUE);
    MoveWindow(lbCopyright, Px(10), textTop, promptLeft - Px(20), line, TRUE);
    // The bands are painted by the dialog itself, so moving the controls is not enough to refresh
    // them.
    InvalidateRect(hwnd_, nullptr, TRUE);
}

void DriveDialog::SetTitles(const std::string& caption, const std::string& programName, const std::string& copyright) {
    SetWindowText(hwnd_, caption);
    SetWindowText(lbProgramName, programName);
    SetWindowText(lbCopyright, copyright);
}

void DriveDialog::ShowScanResult(const std::string& text) {
    // One panel the width of the bar.
    int whole = -1;
    SendMessageW(StatusBar, SB_SETPARTS, 1, reinterpret_cast<LPARAM>(&whole));
    const std::wstring shown = Wide(text);
    SendMessageW(StatusBar, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(shown.c_str()));
}

// Returns an empty string when the text would not fit in the buffer with its terminator, that is
// from 512 characters up.
std::string DriveDialog::StatusText() const {
    wchar_t text[512] = {};
    // SB_GETTEXTW takes no buffer size, so the length has to be checked beforehand. It is in the
    // low word of the answer; the high word tells how the text is drawn.
    if (LOWORD(SendMessageW(StatusBar, SB_GETTEXTLENGTHW, 0, 0)) >= 512) return {};
    SendMessageW(StatusBar, SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(text));
    return Utf8(text);
}

int DriveDialog::RowCount() const { return ListView_GetItemCount(DriveList); }

// The search starts before the first row, and the result is -1 when nothing is selected.
int DriveDialog::SelectedRow() const { return ListView_GetNextItem(DriveList, -1, LVNI_SELECTED); }

void DriveDialog::SelectRow(int row) {
    if (row < 0 || row >= RowCount()) return;
    // The index -1 addresses all rows, which clears the old selection and focus before the new row
    // gets both.
    ListView_SetItemState(DriveList, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_SetItemState(DriveList, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_EnsureVisible(DriveList, row, FALSE);
}

// Reads the six columns of a DriveRow and leaves out the device path in column 6. A cell's text is
// cut at 1023 characters.
std::array<std::string, 6> DriveDialog::RowTexts(int row) const {
    std::array<std::string, 6> texts;
    for (int c = 0; c < 6; ++c) {
        wchar_t text[1024] = {};
        ListView_GetItemText(DriveList, row, c, text, 1024);
        texts[c] = Utf8(text);
    }
    return texts;
}

void DriveDialog::FillList(const DriveTable& table, std::int64_t count, const DriveRow& fileRow) {
    ListView_DeleteAllItems(DriveList);
    // The table counts from 1 and the list from 0, so entries 1 to 3 become rows 0 to 2. A count
    // of 0 just leaves the list empty.
    for (std::int64_t k = 1; k <= count; ++k) {
        const TDeviceTable& entry = table[k];
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = static_cast<int>(k - 1);
        // A row must exist before its other columns can be set, so it is inserted with its first
        // text; SetRowTexts then writes all six columns. An image file has no drive data to format
        // and takes the caller's ready-made row.
        std::wstring first = Wide(entry.IsFile ? fileRow[0] : DriveListRow(entry)[0]);
        item.pszText = first.data();
        ListView_InsertItem(DriveList, &item);
        SetRowTexts(static_cast<int>(k - 1), entry.IsFile ? fileRow : DriveListRow(entry));
        // Column 6 lies outside DriveRow, so SetRowTexts never touches it and a later change of a
        // row's texts keeps the path.
        std::wstring path = Wide(DevicePathText(entry));
        ListView_SetItemText(DriveList, static_cast<int>(k - 1), 6, path.data());
    }
}

void DriveDialog::SetRowTexts(int row, const DriveRow& texts) {
    for (int c = 0; c < 6; ++c) {
        std::wstring text = Wide(texts[c]);
        ListView_SetItemText(DriveList, row, c, text.data());
    }
}

void DriveDialog::RunModal() {
    // Must come before FormShow: if the flow closes the dialog or ends the program in there, the
    // flag it sets has to survive until the loop starts.
    done_ = false;
    FormShow();
    win32::RunModal(hwnd_, nullptr, done_);
}

void DriveDialog::Accept() { done_ = true; }

// Ends the loop just as Accept does. The flag does not tell the two apart, so whatever was chosen
// has to be recorded elsewhere.
void DriveDialog::CloseWithoutChoice() { done_ = true; }

void DriveDialog::DriveListClick() { DriveListClicked(*this); }

void DriveDialog::FocusList() { SetFocus(DriveList); }

void DriveDialog::SetContinueEnabled(bool enabled) { EnableWindow(btContinue, enabled ? TRUE : FALSE); }

void DriveDialog::ShowAdministratorHint(bool shown) { ShowWindow(lbAdminHint, shown ? SW_SHOW : SW_HIDE); }

// An empty result means that no file was picked. Otherwise the filter index comes back from the
// request, since the user may have changed it in the file dialog.
std::optional<PickedFile> DriveDialog::AskForFile(bool save, const FileDialogStart& start) {
    FileDialogRequest request{save, static_cast<int>(start.FilterIndex), start.Folder, {}};
    if (!RunFileDialog(hwnd_, request)) return std::nullopt;
    return PickedFile{request.Path, request.FilterIndex};
}

void DriveDialog::ShowFileError(const std::string& instruction, const std::string& content) {
    ShowTaskDialog(hwnd_, Text(ShellText::ErrorTitle), instruction, content, kTaskIconWarning, kTaskButtonOk);
}

void DriveDialog::DriveListKeyDown(int key) {
    if (key == VK_ESCAPE) EscapePressed();
}

void DriveDialog::EndProgram() {
    program_.RequestEnd();
    done_ = true;
}

DialogSize DriveDialog::ClientSize() const {
    RECT client{};
    GetClientRect(hwnd_, &client);
    const int dpi = static_cast<int>(Dpi());
    // Undoes the scaling so that a stored size fits any screen: 1200 by 750 pixels at 144 DPI
    // become 800 by 500. SetClientSize is the way back.
    return {MulDiv(client.right, 96, dpi), MulDiv(client.bottom, 96, dpi)};
}

void DriveDialog::SetClientSize(const DialogSize& size) {
    // SetWindowPos wants the outer size, so the frame is added for the style the window really
    // has.
    const SIZE frame = FrameSize(Px(size.Width), Px(size.Height), static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_STYLE)),
                                 0, Dpi());
    SetWindowPos(hwnd_, nullptr, 0, 0, frame.cx, frame.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    CentreWindow(hwnd_);
}

void DriveDialog::lbDiskManagementClick() {
    ShellExecuteW(nullptr, L"open", L"diskmgmt.msc", nullptr, nullptr, SW_SHOWNORMAL);
}

void DriveDialog::ShowRefusal(const std::string& text, const std::string& caption, const char*) {
    // A box of its own, owned by no window.
    ShowMessageBox(nullptr, text, caption, MB_OK | MB_ICONINFORMATION | MB_TASKMODAL);
}

// Draws only the top band and its rule, using the height that Layout stored; the labels draw
// themselves through WM_CTLCOLORSTATIC.
void DriveDialog::Paint() {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(hwnd_, &paint);
    RECT client{};
    GetClientRect(hwnd_, &client);
    RECT band{0, 0, client.right, topBand_};
    FillRect(dc, &band, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    RECT rule{0, topBand_, client.right, topBand_ + std::max(1, Px(kRule))};
    FillRect(dc, &rule, GetSysColorBrush(COLOR_BTNSHADOW));
    EndPaint(hwnd_, &paint);
}

LRESULT DriveDialog::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case kContinueId:
                    // The command can come from the keyboard as well as from a click, so the
                    // button's state is checked here.
                    if (IsWindowEnabled(btContinue)) btContinueClick();
                    return 0;
                // Dialog keyboard handling turns Escape into IDCANCEL. It takes the same path as
                // an Escape reported by the list.
                case IDCANCEL: DriveListKeyDown(VK_ESCAPE); return 0;
                case kBackId: btBackClick(); return 0;
                case kDiskManagementId:
                    // A static control with SS_NOTIFY reports other events under the same id, so
                    // the high word picks out the click.
                    if (HIWORD(wParam) == STN_CLICKED) lbDiskManagementClick();
                    return 0;
                default: return 0;
            }
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            if (header->hwndFrom != DriveList) break;
            switch (header->code) {
                case NM_CLICK: DriveListClick(); return 0;
                case NM_DBLCLK: DriveListDblClick(); return 0;
                case LVN_KEYDOWN:
                    // The key structure begins with the NMHDR read above, which makes this second
                    // cast of the same pointer valid.
                    DriveListKeyDown(reinterpret_cast<const NMLVKEYDOWN*>(lParam)->wVKey);
                    return 0;
                default: break;
            }
            break;
        }
        // Dialog keyboard handling asks the window for its default button; this answer is what
        // makes Enter press Continue.
        case DM_GETDEFID: return MAKELRESULT(kContinueId, DC_HASDEFID);
        case WM_SETCURSOR:
            if (reinterpret_cast<HWND>(wParam) == lbDiskManagement) {
                SetCursor(LoadCursorW(nullptr, IDC_HAND));
                // TRUE stops further processing, which would set the arrow again.
                return TRUE;
            }
            break;
        case WM_CTLCOLORSTATIC: {
            HDC dc = reinterpret_cast<HDC>(wParam);
            HWND control = reinterpret_cast<HWND>(lParam);
            if (control == lbProgramName) {
                SetBkColor(dc, RGB(255, 255, 255));
                return reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH));
            }
            if (control == lbCopyright) SetTextColor(dc, RGB(128, 128, 128));
            if (control == lbDiskManagement) SetTextColor(dc, RGB(0, 0, 255));
            if (control == lbAdminHint) SetTextColor(dc, RGB(176, 0, 0));
            // The text background must match the returned brush, or each label would show a box of
            // another colour behind its letters.
            SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
            return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
        }
        case WM_PAINT: Paint(); return 0;
        case WM_SIZE:
            Layout();
            // This message can come before the list exists. The model column has to be worked out
            // again for the new width.
            if (DriveList != nullptr) SetColumnWidths();
            return 0;
        case WM_GETMINMAXINFO: {
            // The smallest size the user can drag to is the initial one, converted to an outer
            // size for the current scale.
            const SIZE frame = FrameSize(Px(kWidth), Px(kHeight), static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_STYLE)),
                                         0, Dpi());
            reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = {frame.cx, frame.cy};
            return 0;
        }
        // Only sets the flag, so the window outlives the loop and its owner can still read it; the
        // destructor destroys it.
        case WM_CLOSE: done_ = true; return 0;
        default: break;
    }
    return Default(message, wParam, lParam);
}

}  // namespace platix::win32
