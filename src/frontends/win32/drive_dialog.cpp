#include "frontends/win32/drive_dialog.h"

#include <commctrl.h>
#include <shellapi.h>

#include "catalogue/entry_display.h"
#include "frontends/win32/program.h"
#include "frontends/win32/prompts.h"
#include "frontends/win32/win_text.h"
#include "frontends/win32/window_look.h"

namespace platix::win32 {
namespace {

constexpr int kWidth = 784, kHeight = 356;
constexpr int kTopBand = 44, kRule = 2, kBottomBand = 69, kStatusHeight = 20;

enum ControlId {
    kContinueId = 1,  // IDOK: Enter presses Continue
    kListId = 300,
    kDiskManagementId,
    kStatusId,
};

}  // namespace

DriveDialog::DriveDialog(Program& program, const char* name, const std::string& prompt)
    : program_(program), app_(program.App) {
    CreateTopLevel(L"PlatixDriveDialog", name, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, kWidth, kHeight,
                   nullptr);
    // Creation handler.
    const FontChoice form = FormFont();
    formFont_ = CreateFontFor(form);
    FontChoice programName = form;
    programName.Height = PointsToHeight(14);
    programName.Weight = FW_BOLD;
    nameFont_ = CreateFontFor(programName);
    FontChoice link = form;
    link.Underline = true;
    linkFont_ = CreateFontFor(link);
    SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(formFont_), FALSE);

    lbProgramName = MakeControl(hwnd_, L"STATIC", "", SS_LEFT | SS_NOPREFIX, 12, 10, 500, 26, -1, nameFont_);
    const int listTop = kTopBand + kRule + 10;
    const int bandTop = kHeight - kStatusHeight - kBottomBand;
    DriveList = MakeControl(hwnd_, WC_LISTVIEWW, "",
                            LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER | WS_TABSTOP, 10, listTop,
                            kWidth - 20, bandTop - listTop, kListId, formFont_, WS_EX_CLIENTEDGE);
    ListView_SetExtendedListViewStyle(DriveList, LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
    UseExplorerTheme(DriveList);
    const char* const captions[6] = {"总线", "型号", "固件", "序号", "LBA", "容量"};
    const int widths[6] = {78, 0, 90, 160, 117, 100};
    RECT listClient{};
    GetClientRect(DriveList, &listClient);
    int others = 0;
    for (int c = 0; c < 6; ++c) others += widths[c];
    for (int c = 0; c < 6; ++c) {
        std::wstring caption = Wide(captions[c]);
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        column.pszText = caption.data();
        // The model column takes the width the others leave.
        column.cx = c == 1 ? std::max(60, static_cast<int>(listClient.right) - others) : widths[c];
        column.iSubItem = c;
        ListView_InsertColumn(DriveList, c, &column);
    }

    lbAdminHint = MakeControl(hwnd_, L"STATIC", "", SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS, 10, bandTop + 6, 560, 18,
                              -1, formFont_);
    ShowWindow(lbAdminHint, SW_HIDE);
    lbDiskManagement = MakeControl(hwnd_, L"STATIC", "打开磁盘管理控制台", SS_RIGHT | SS_NOTIFY | SS_NOPREFIX,
                                   kWidth - 10 - 300, bandTop + 6, 300, 18, kDiskManagementId, linkFont_);
    btContinue = MakeControl(hwnd_, L"BUTTON", "继续 >>>", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_DISABLED,
                             kWidth - 10 - 135, bandTop + kBottomBand - 6 - 32, 135, 32, kContinueId, formFont_);
    lbCopyright = MakeControl(hwnd_, L"STATIC", "", SS_LEFT | SS_NOPREFIX, 10, bandTop + kBottomBand - 6 - 18, 300,
                              18, -1, formFont_);
    Label2 = MakeControl(hwnd_, L"STATIC", prompt, SS_RIGHT | SS_NOPREFIX, kWidth - 10 - 135 - 10 - 260,
                         bandTop + kBottomBand - 6 - 18, 260, 18, -1, formFont_);
    StatusBar = MakeControl(hwnd_, STATUSCLASSNAMEW, "", 0, 0, 0, 0, 0, kStatusId, formFont_);
    CentreWindow(hwnd_);
}

DriveDialog::~DriveDialog() {
    if (hwnd_ != nullptr) DestroyWindow(hwnd_);
    hwnd_ = nullptr;
    for (HFONT font : {formFont_, nameFont_, linkFont_}) DeleteObject(font);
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

std::string DriveDialog::StatusText() const {
    wchar_t text[512] = {};
    if (LOWORD(SendMessageW(StatusBar, SB_GETTEXTLENGTHW, 0, 0)) >= 512) return {};
    SendMessageW(StatusBar, SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(text));
    return Utf8(text);
}

int DriveDialog::RowCount() const { return ListView_GetItemCount(DriveList); }

int DriveDialog::SelectedRow() const { return ListView_GetNextItem(DriveList, -1, LVNI_SELECTED); }

void DriveDialog::SelectRow(int row) {
    if (row < 0 || row >= RowCount()) return;
    ListView_SetItemState(DriveList, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_SetItemState(DriveList, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_EnsureVisible(DriveList, row, FALSE);
}

std::array<std::string, 6> DriveDialog::RowTexts(int row) const {
    std::array<std::string, 6> texts;
    for (int c = 0; c < 6; ++c) {
        wchar_t text[1024] = {};
        ListView_GetItemText(DriveList, row, c, text, 1024);
        texts[c] = Utf8(text);
    }
    return texts;
}

void DriveDialog::FillList(const DriveTable& table, std::int64_t count, const std::array<std::string, 6>& fileRow) {
    ListView_DeleteAllItems(DriveList);
    for (std::int64_t k = 1; k <= count; ++k) {
        const TDeviceTable& entry = table[k];
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = static_cast<int>(k - 1);
        std::wstring first = Wide(entry.IsFile ? fileRow[0] : DriveListRow(entry)[0]);
        item.pszText = first.data();
        ListView_InsertItem(DriveList, &item);
        SetRowTexts(static_cast<int>(k - 1), entry.IsFile ? fileRow : DriveListRow(entry));
    }
}

void DriveDialog::SetRowTexts(int row, const std::array<std::string, 6>& texts) {
    for (int c = 0; c < 6; ++c) {
        std::wstring text = Wide(texts[c]);
        ListView_SetItemText(DriveList, row, c, text.data());
    }
}

void DriveDialog::RunDialog() {
    done_ = false;
    FormShow();
    RunModal(hwnd_, nullptr, done_);
}

void DriveDialog::Accept() { done_ = true; }

void DriveDialog::DriveListClick() {
    EnableWindow(btContinue, FALSE);
    const int row = SelectedRow();
    if (row >= 0 && !RowTexts(row)[5].empty()) EnableWindow(btContinue, TRUE);
}

void DriveDialog::DriveListKeyDown(int key) {
    if (key != VK_ESCAPE) return;
    program_.RequestEnd();
    done_ = true;
}

void DriveDialog::lbDiskManagementClick() {
    ShellExecuteW(nullptr, L"open", L"diskmgmt.msc", nullptr, nullptr, SW_SHOWNORMAL);
}

void DriveDialog::RefuseEmptyDevice() {
    // A box of its own, owned by no window.
    ShowMessageBox(nullptr, "无法访问此设备, 因为它小于 1 个扇区 (512 字节).", "无法访问此设备",
                   MB_OK | MB_ICONINFORMATION | MB_TASKMODAL);
}

void DriveDialog::Paint() {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(hwnd_, &paint);
    RECT band{0, 0, kWidth, kTopBand};
    FillRect(dc, &band, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    RECT rule{0, kTopBand, kWidth, kTopBand + kRule};
    FillRect(dc, &rule, GetSysColorBrush(COLOR_BTNSHADOW));
    EndPaint(hwnd_, &paint);
}

LRESULT DriveDialog::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case kContinueId:
                    if (IsWindowEnabled(btContinue)) btContinueClick();
                    return 0;
                case IDCANCEL: DriveListKeyDown(VK_ESCAPE); return 0;
                case kDiskManagementId:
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
                    DriveListKeyDown(reinterpret_cast<const NMLVKEYDOWN*>(lParam)->wVKey);
                    return 0;
                default: break;
            }
            break;
        }
        case DM_GETDEFID: return MAKELRESULT(kContinueId, DC_HASDEFID);
        case WM_SETCURSOR:
            if (reinterpret_cast<HWND>(wParam) == lbDiskManagement) {
                SetCursor(LoadCursorW(nullptr, IDC_HAND));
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
            SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
            return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
        }
        case WM_PAINT: Paint(); return 0;
        case WM_CLOSE: done_ = true; return 0;
        default: break;
    }
    return Default(message, wParam, lParam);
}

}  // namespace platix::win32
