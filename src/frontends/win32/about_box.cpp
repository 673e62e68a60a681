/*
 * Shows a modal box with a read-only text field and one Close button. The constructor builds the
 * window, its font and both controls. ShowModal then runs until the shared done flag is set, which
 * the button, Enter, Escape and the title bar's close box all do through the same click handler.
 * Layout places the controls again whenever the size changes.
 */
#include "frontends/win32/about_box.h"

#include <algorithm>

#include "shell/shell_texts.h"
#include "shell/shell_text_table.h"
#include "frontends/win32/window_look.h"

namespace platix::win32 {
namespace {

constexpr int kCloseId = 1;  // IDOK: Enter and the default button

// A multi-line edit control breaks lines at CR LF, so "a\nb" has to become "a\r\nb". The input
// must use bare line feeds.
std::string WindowsLines(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

}  // namespace

TfmAbout::TfmAbout(HWND owner) : owner_(owner) {
    CreateTopLevel(L"PlatixAbout", Text(ShellText::AboutCaption), WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
                   450, 243, owner);
    font_ = CreateFontFor({L"Tahoma", PointsToHeight(8, Dpi())});
    SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    Memo1 = MakeControl(hwnd_, L"EDIT", "", ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL | WS_TABSTOP, 0, 0, 0, 0, 10, font_,
                        WS_EX_CLIENTEDGE);
    btClose = MakeControl(hwnd_, L"BUTTON", Text(ShellText::CloseButton), BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 0, 0, 0,
                          kCloseId, font_);
    Layout();
    // Creation handler.
    SetWindowText(Memo1, WindowsLines(AboutText()));
}

TfmAbout::~TfmAbout() {
    if (hwnd_ != nullptr) DestroyWindow(hwnd_);
    hwnd_ = nullptr;
    DeleteObject(font_);
}

void TfmAbout::Layout() {
    // WM_SIZE can arrive while the constructor is still creating the controls.
    if (btClose == nullptr) return;
    RECT client{};
    GetClientRect(hwnd_, &client);
    const int buttonHeight = std::max(Px(25), LineHeight(font_) + Px(8));
    // With the figures as plain pixels, a client height of 243 and a 25-high button give 243 - 8 -
    // 25 = 210; the memo then runs from 8 to 202.
    const int buttonTop = client.bottom - Px(8) - buttonHeight;
    MoveWindow(btClose, client.right - Px(8) - Px(75), buttonTop, Px(75), buttonHeight, TRUE);
    MoveWindow(Memo1, Px(8), Px(8), client.right - Px(16), buttonTop - Px(8) - Px(8), TRUE);
}

void TfmAbout::DpiChanged() {
    HFONT old = font_;
    font_ = CreateFontFor({L"Tahoma", PointsToHeight(8, Dpi())});
    SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    SetControlFont(Memo1, font_);
    SetControlFont(btClose, font_);
    // WM_SETFONT does not copy the font, so the old one may go only after both controls have the
    // new one.
    DeleteObject(old);
}

void TfmAbout::ShowModal() {
    done_ = false;
    CentreWindow(hwnd_, owner_);
    SetFocus(btClose);
    RunModal(hwnd_, owner_, done_);
}

void TfmAbout::btCloseClick() { done_ = true; }

LRESULT TfmAbout::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
            if (LOWORD(wParam) == kCloseId || LOWORD(wParam) == IDCANCEL) btCloseClick();
            return 0;
        // Returning here keeps the default handling from destroying the window, so it can be shown
        // again.
        case WM_CLOSE: btCloseClick(); return 0;
        case WM_SIZE: Layout(); return 0;
        case WM_CTLCOLORSTATIC:
            // The read-only memo on white.
            if (reinterpret_cast<HWND>(lParam) == Memo1) return reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH));
            break;
        default: break;
    }
    return Default(message, wParam, lParam);
}

}  // namespace platix::win32
