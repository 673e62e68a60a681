// platix.exe's windows at 96, 144 and 192 DPI: every visible control inside its
// parent, no two controls overlapping (but for what a group box or the tab control
// holds), each text within its control in the control's own font, and the fonts
// made for the window's DPI. Wine reads the screen's DPI (LogPixels under
// HKCU\Control Panel\Desktop) when a program starts, so each other DPI is checked
// in a child process of this test started with that value set; the value is put
// back afterwards. A WM_DPICHANGED, as a move to another monitor sends it, is
// checked in this process.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "frontends/win32/about_box.h"
#include "frontends/win32/drive_dialog.h"
#include "frontends/win32/main_window.h"
#include "frontends/win32/program.h"
#include "frontends/win32/terms_dialog.h"
#include "frontends/win32/win_text.h"
#include "frontends/win32/window_look.h"
#include "gui_driver.h"
#include "shell/settings_store.h"
#include "shell/shell_texts.h"
#include "support/test_app.h"

namespace platix::testing {
namespace {

constexpr wchar_t kDpiVariable[] = L"PLATIX_TEST_DPI";

std::wstring ClassOf(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

std::wstring TextOf(HWND window) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

LONG StyleOf(HWND window) { return static_cast<LONG>(GetWindowLongPtrW(window, GWL_STYLE)); }

// Shown by its own style: the dialogs are checked while hidden.
bool Shown(HWND window) { return (StyleOf(window) & WS_VISIBLE) != 0; }

RECT ScreenRect(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return r;
}

RECT ClientOnScreen(HWND window) {
    RECT r{};
    GetClientRect(window, &r);
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

bool Inside(const RECT& inner, const RECT& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

std::string Describe(HWND window) {
    return win32::Utf8(ClassOf(window)) + " \"" + win32::Utf8(TextOf(window)) + "\"";
}

bool IsGroupBox(HWND window) {
    return ClassOf(window) == L"Button" && (StyleOf(window) & BS_TYPEMASK) == BS_GROUPBOX;
}

// What a control may hold of its siblings: a group box what lies inside it, the
// tab control the page over its body.
bool MayHold(HWND holder, HWND other) {
    if (!Inside(ScreenRect(other), ScreenRect(holder))) return false;
    return IsGroupBox(holder) || ClassOf(holder) == WC_TABCONTROLW;
}

// The controls of our own windows: those of the common controls' insides (a list
// view's header) are theirs to lay out.
std::vector<HWND> VisibleChildren(HWND parent) {
    std::vector<HWND> children;
    for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
        if (Shown(child)) children.push_back(child);
    return children;
}

void CheckText(HWND control) {
    const std::wstring text = TextOf(control);
    const std::wstring cls = ClassOf(control);
    if (text.empty() || (cls != L"Static" && cls != L"Button")) return;
    const HFONT font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
    ASSERT_NE(font, nullptr) << Describe(control);
    const SIZE size = win32::TextSize(font, text);
    RECT client{};
    GetClientRect(control, &client);
    const LONG style = StyleOf(control);
    int needWidth = size.cx, needHeight = size.cy;
    if (cls == L"Button") {
        switch (style & BS_TYPEMASK) {
            case BS_GROUPBOX: needWidth += 2 * GetSystemMetrics(SM_CXEDGE) + 8; break;
            case BS_AUTOCHECKBOX:
            case BS_CHECKBOX: needWidth += GetSystemMetrics(SM_CXMENUCHECK) + 4; break;
            default:  // a push button: its edges and the focus rectangle
                needWidth += 8;
                needHeight += 6;
                break;
        }
    }
    // A label cut short on purpose ends in "...": only its height must fit.
    if (cls == L"Static" && (style & SS_ENDELLIPSIS) != 0) needWidth = 0;
    EXPECT_LE(needWidth, client.right) << Describe(control) << " is too narrow for its text";
    EXPECT_LE(needHeight, client.bottom) << Describe(control) << " is too low for its text";
}

// Checks the controls of `parent` and, below them, those of our own child windows.
void CheckControls(HWND parent) {
    const std::vector<HWND> children = VisibleChildren(parent);
    const RECT area = ClientOnScreen(parent);
    for (std::size_t i = 0; i < children.size(); ++i) {
        HWND child = children[i];
        const RECT r = ScreenRect(child);
        EXPECT_TRUE(Inside(r, area)) << Describe(child) << " is cut by its parent " << Describe(parent);
        EXPECT_GT(r.right - r.left, 0) << Describe(child);
        EXPECT_GT(r.bottom - r.top, 0) << Describe(child);
        CheckText(child);
        for (std::size_t j = i + 1; j < children.size(); ++j) {
            HWND other = children[j];
            RECT common{};
            const RECT o = ScreenRect(other);
            if (!IntersectRect(&common, &r, &o) || MayHold(child, other) || MayHold(other, child)) continue;
            ADD_FAILURE() << Describe(child) << " and " << Describe(other) << " overlap";
        }
        if (IsGroupBox(child)) {
            // What the box holds starts below its caption.
            const HFONT font = reinterpret_cast<HFONT>(SendMessageW(child, WM_GETFONT, 0, 0));
            for (HWND other : children) {
                if (other != child && Inside(ScreenRect(other), r)) {
                    EXPECT_GE(ScreenRect(other).top, r.top + win32::LineHeight(font)) << Describe(other);
                }
            }
        }
        if (ClassOf(child) == L"PlatixSheet") CheckControls(child);
        if (ClassOf(child) == STATUSCLASSNAMEW) {
            const HFONT font = reinterpret_cast<HFONT>(SendMessageW(child, WM_GETFONT, 0, 0));
            EXPECT_GE(r.bottom - r.top, win32::LineHeight(font)) << "the status bar is lower than its text";
        }
    }
}

void CheckWindow(HWND window, UINT dpi) {
    SCOPED_TRACE(win32::Utf8(TextOf(window)) + " at " + std::to_string(dpi) + " DPI");
    EXPECT_EQ(win32::WindowDpi(window), dpi);
    CheckControls(window);
}

HFONT FontOf(HWND control) { return reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)); }

// The font of the first child control that has one.
HFONT FirstControlFont(HWND window) {
    for (HWND child = GetWindow(window, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
        if (FontOf(child) != nullptr) return FontOf(child);
    return nullptr;
}

class WindowsDpiTest : public ::testing::Test {
protected:
    void TearDown() override { program.reset(); }

    // The windows with the texts of a job: the start-up look, long names, the
    // figures of a copy of a large disk.
    void CreateWindows() {
        program = std::make_unique<win32::Program>(t.app, std::vector<std::string>{});
        win32::CreateWindows(*program);
        ASSERT_FALSE(program->EndRequested);
        win32::TFmMain& main = *program->FmMain;
        main.SetCopyright(CopyrightLine());
        main.ApplyStartupLook();
        main.ShowNames("[0]  WDC WD40EFRX-68N32N0 (ATA)     [3.64 TB]", "[文件] C:\\Users\\用户\\Documents\\备份\\disk.imgc");
        win32::SetWindowText(main.lbCurrentPercent, "100% 完成");
        win32::SetWindowText(main.lbSpeed, "1234.5 MB/s");
        win32::SetWindowText(main.lbTimeLeft, "剩余 23:59:59");
        win32::SetWindowText(main.lbCurrentPosition, "当前扇区: 7,814,037,168");
        for (win32::DriveDialog* dialog : {program->FmChoose.get(), program->fmSelectTarget.get()}) {
            dialog->SetTitles("源设备选择 - Platix 1.20", "PLATIX 1.20", CopyrightLine());
            dialog->ShowScanResult("找到磁盘:  2");
            win32::SetWindowText(dialog->lbAdminHint,
                                 "未找到任何磁盘: 读取磁盘需要管理员权限, 请以管理员身份运行本程序.");
            ShowWindow(dialog->lbAdminHint, SW_SHOW);
        }
    }

    void CheckAll(UINT dpi) {
        CheckWindow(program->FmMain->Handle(), dpi);
        CheckWindow(program->FmChoose->Handle(), dpi);
        CheckWindow(program->fmSelectTarget->Handle(), dpi);
        CheckWindow(program->fmAbout->Handle(), dpi);
        CheckWindow(program->fmLicenseAgreement->Handle(), dpi);
        // The progress figures are larger than the body text at every DPI.
        win32::TFmMain& main = *program->FmMain;
        EXPECT_GT(win32::LineHeight(FontOf(main.lbCurrentPercent)), win32::LineHeight(FontOf(main.Log_BenchMark)));
    }

    TestApp t;
    ModalSteps steps;
    std::unique_ptr<win32::Program> program;
};

// The layout at the DPI this process was started with: 96 unless a parent test
// set another (kDpiVariable names the one it set).
TEST_F(WindowsDpiTest, ControlsFitAtTheScreensDpi) {
    const char* asked = std::getenv("PLATIX_TEST_DPI");
    const UINT dpi = asked != nullptr ? static_cast<UINT>(std::atoi(asked)) : win32::SystemDpi();
    ASSERT_EQ(win32::SystemDpi(), dpi) << "the screen's DPI was not taken up";
    // The terms come up first: checked as shown.
    steps.Then([dpi](HWND window) {
        CheckWindow(window, dpi);
        PostClick(FindButton(window, "同意"));
    });
    CreateWindows();
    EXPECT_EQ(program->FmMain->Dpi(), dpi);
    CheckAll(dpi);
}

TEST_F(WindowsDpiTest, DpiChangedMakesFontsAndLayoutForTheNewDpi) {
    if (std::getenv("PLATIX_TEST_DPI") != nullptr) GTEST_SKIP() << "run by the parent test";
    WriteSetting(AgreementFileName(), "1");
    CreateWindows();
    // Half as much again: the windows still fit the test's virtual screen.
    const UINT from = win32::SystemDpi(), to = from * 3 / 2;
    for (HWND window : {program->FmMain->Handle(), program->FmChoose->Handle(), program->fmAbout->Handle(),
                        program->fmLicenseAgreement->Handle()}) {
        // The size the system suggests: the window's scaled by the DPI's ratio.
        RECT r{};
        GetWindowRect(window, &r);
        RECT suggested{r.left, r.top, r.left + MulDiv(r.right - r.left, static_cast<int>(to), static_cast<int>(from)),
                       r.top + MulDiv(r.bottom - r.top, static_cast<int>(to), static_cast<int>(from))};
        const HFONT before = FirstControlFont(window);
        const int lineBefore = win32::LineHeight(before);
        SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(to, to), reinterpret_cast<LPARAM>(&suggested));
        RECT now{};
        GetWindowRect(window, &now);
        EXPECT_EQ(now.right - now.left, suggested.right - suggested.left);
        EXPECT_EQ(now.bottom - now.top, suggested.bottom - suggested.top);
        EXPECT_GE(win32::LineHeight(FirstControlFont(window)), lineBefore * 4 / 3) << win32::Utf8(TextOf(window));
        // The controls are checked at the new DPI; the window reports the screen's.
        SCOPED_TRACE(win32::Utf8(TextOf(window)) + " after WM_DPICHANGED to " + std::to_string(to));
        CheckControls(window);
    }
    EXPECT_EQ(program->FmMain->Dpi(), to);
}

// Sets LogPixels for programs started from now on; puts the old value back at the end.
class ScreenDpi {
public:
    explicit ScreenDpi(DWORD dpi) {
        RegCreateKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr,
                        &key_, nullptr);
        DWORD size = sizeof old_;
        had_ = RegQueryValueExW(key_, L"LogPixels", nullptr, nullptr, reinterpret_cast<BYTE*>(&old_), &size) ==
               ERROR_SUCCESS;
        RegSetValueExW(key_, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi), sizeof dpi);
    }
    ~ScreenDpi() {
        if (had_)
            RegSetValueExW(key_, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&old_), sizeof old_);
        else
            RegDeleteValueW(key_, L"LogPixels");
        RegCloseKey(key_);
    }
    ScreenDpi(const ScreenDpi&) = delete;
    ScreenDpi& operator=(const ScreenDpi&) = delete;

private:
    HKEY key_ = nullptr;
    DWORD old_ = 0;
    bool had_ = false;
};

TEST(WindowsDpi, ControlsFitAt144And192Dpi) {
    if (std::getenv("PLATIX_TEST_DPI") != nullptr) GTEST_SKIP() << "run by the parent test";
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    for (DWORD dpi : {144u, 192u}) {
        SCOPED_TRACE(std::to_string(dpi) + " DPI");
        std::wstring command =
            L"\"" + std::wstring(self) + L"\" --gtest_filter=WindowsDpiTest.ControlsFitAtTheScreensDpi";
        SetEnvironmentVariableW(kDpiVariable, std::to_wstring(dpi).c_str());
        DWORD exitCode = 1;
        {
            ScreenDpi screen(dpi);
            STARTUPINFOW startup{};
            startup.cb = sizeof startup;
            PROCESS_INFORMATION process{};
            ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                                       &process));
            EXPECT_EQ(WaitForSingleObject(process.hProcess, 240000), WAIT_OBJECT_0);
            GetExitCodeProcess(process.hProcess, &exitCode);
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
        }
        SetEnvironmentVariableW(kDpiVariable, nullptr);
        EXPECT_EQ(exitCode, 0u) << "the layout at " << dpi << " DPI failed (see the child's output above)";
    }
}

}  // namespace
}  // namespace platix::testing
