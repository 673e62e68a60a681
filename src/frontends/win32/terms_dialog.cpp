/*
 * Shows the terms in a read-only edit box with two answer buttons and waits in a modal loop. done_
 * ends that loop: FormCreate clears it, and the buttons, Escape and the close box all end in
 * FormClose, which sets it. Acceptance is stored as a setting, so a later FormCreate returns at
 * once; any other way out asks the program to end.
 */
#include "frontends/win32/terms_dialog.h"

#include <algorithm>

#include "shell/settings_store.h"
#include "shell/shell_text_table.h"
#include "shell/shell_texts.h"
#include "frontends/win32/program.h"
#include "frontends/win32/window_look.h"

namespace platix::win32 {
namespace {

constexpr int kAcceptId = 101;
constexpr int kDeclineId = 102;

}  // namespace

TfmLicenseAgreement::TfmLicenseAgreement(Program& program) : program_(program) {
    CreateTopLevel(L"PlatixTerms", Text(ShellText::TermsCaption), WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
                   618, 388, nullptr);
    font_ = CreateFontFor({L"Tahoma", PointsToHeight(8, Dpi())});
    SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    Memo1 = MakeControl(hwnd_, L"EDIT", "", ES_MULTILINE | ES_READONLY | WS_VSCROLL | WS_TABSTOP, 0, 0, 0, 0, 10,
                        font_, WS_EX_CLIENTEDGE);
    // Neither answer is given by Enter alone: no default button.
    Button1 = MakeControl(hwnd_, L"BUTTON", Text(ShellText::AcceptButton), BS_PUSHBUTTON | WS_TABSTOP, 0, 0, 0, 0,
                          kAcceptId, font_);
    Button2 = MakeControl(hwnd_, L"BUTTON", Text(ShellText::DeclineButton), BS_PUSHBUTTON | WS_TABSTOP, 0, 0, 0, 0,
                          kDeclineId, font_);
    Layout();
    std::string text;
    // A multiline edit control breaks lines only at "\r\n".
    for (const std::string& line : TermsTextLines()) text += line + "\r\n";
    SetWindowText(Memo1, text);
}

TfmLicenseAgreement::~TfmLicenseAgreement() {
    // The window goes before the font its controls still use, and the cleared handle keeps the
    // base destructor from destroying it again.
    if (hwnd_ != nullptr) DestroyWindow(hwnd_);
    hwnd_ = nullptr;
    DeleteObject(font_);
}

void TfmLicenseAgreement::Layout() {
    // WM_SIZE can arrive during creation, before there are controls. Button2 is made last, so once
    // it is set all three exist.
    if (Button2 == nullptr) return;
    RECT client{};
    GetClientRect(hwnd_, &client);
    // At 96 DPI, with a client area of 618 x 388 and a line height of 13, the buttons are 25 high
    // at top 351, with lefts 454 and 535, and the memo is 331 high.
    const int buttonHeight = std::max(Px(25), LineHeight(font_) + Px(8));
    const int buttonTop = client.bottom - Px(12) - buttonHeight;
    MoveWindow(Button2, client.right - Px(8) - Px(75), buttonTop, Px(75), buttonHeight, TRUE);
    MoveWindow(Button1, client.right - Px(8) - Px(75) - Px(6) - Px(75), buttonTop, Px(75), buttonHeight, TRUE);
    MoveWindow(Memo1, Px(8), Px(8), client.right - Px(16), buttonTop - Px(12) - Px(8), TRUE);
}

void TfmLicenseAgreement::DpiChanged() {
    // The old font is deleted only after every control has the new one. The WM_SIZE that the base
    // class sends next lays the controls out.
    HFONT old = font_;
    font_ = CreateFontFor({L"Tahoma", PointsToHeight(8, Dpi())});
    SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    for (HWND control : {Memo1, Button1, Button2}) SetControlFont(control, font_);
    DeleteObject(old);
}

void TfmLicenseAgreement::FormCreate() {
    if (ReadSetting(AgreementFileName()) == "1") return;
    done_ = false;
    CentreWindow(hwnd_);
    SetFocus(Memo1);
    RunModal(hwnd_, nullptr, done_);
}

void TfmLicenseAgreement::Button1Click() {
    WriteSetting(AgreementFileName(), "1");
    // Must be set before FormClose, which otherwise asks the program to end.
    TermsAccepted = true;
    FormClose();
}

void TfmLicenseAgreement::Button2Click() { FormClose(); }

void TfmLicenseAgreement::FormClose() {
    // done_ is true until the dialog is shown, so closing it earlier or twice does nothing.
    if (done_) return;
    done_ = true;
    if (!TermsAccepted) program_.RequestEnd();
}

LRESULT TfmLicenseAgreement::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case kAcceptId: Button1Click(); return 0;
                case kDeclineId: Button2Click(); return 0;
                // IsDialogMessageW turns Escape into this command.
                case IDCANCEL: FormClose(); return 0;
                default: return 0;
            }
        case WM_CLOSE: FormClose(); return 0;
        case WM_SIZE: Layout(); return 0;
        case WM_CTLCOLORSTATIC:
            // A read-only edit control asks for its colours as a static one does; without this
            // brush it would have a grey background.
            if (reinterpret_cast<HWND>(lParam) == Memo1) return reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH));
            break;
        default: break;
    }
    return Default(message, wParam, lParam);
}

}  // namespace platix::win32
