// The terms of use, accepted once per program version.
#pragma once

#include "frontends/win32/window_base.h"

namespace platix::win32 {

struct Program;

class TfmLicenseAgreement : public Window {
public:
    explicit TfmLicenseAgreement(Program& program);
    ~TfmLicenseAgreement() override;

    // Shows the dialog modally unless this version's terms were accepted before.
    void FormCreate();
    void Button1Click();  // accept
    void Button2Click();  // decline
    // Any way of closing; without acceptance the application ends.
    void FormClose();

    HWND Memo1 = nullptr;
    HWND Button1 = nullptr;
    HWND Button2 = nullptr;
    bool TermsAccepted = false;

protected:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void DpiChanged() override;

private:
    void Layout();
    Program& program_;
    HFONT font_ = nullptr;
    bool done_ = true;
};

}  // namespace platix::win32
