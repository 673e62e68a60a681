// The about box: product line, copyright, the compression module's credit.
#pragma once

#include "frontends/win32/window_base.h"

namespace platix::win32 {

class TfmAbout : public Window {
public:
    explicit TfmAbout(HWND owner);
    ~TfmAbout() override;

    // Shows the box modally over its owner.
    void ShowModal();
    void btCloseClick();

    HWND Memo1 = nullptr;
    HWND btClose = nullptr;

protected:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void DpiChanged() override;

private:
    void Layout();
    HWND owner_;
    HFONT font_ = nullptr;
    bool done_ = true;
};

}  // namespace platix::win32
