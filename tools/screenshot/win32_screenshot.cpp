// A developer tool of the Windows build: runs platix.exe's windows as a first-time
// user meets them and saves a picture of each (terms, source dialog with a sample
// image opened, target dialog with a compressed image named, main window after that
// copy, about box) as a PNG file (GDI+). tools/windows-screenshot.sh runs it under
// Wine and a virtual X server.
// Usage: platix-win32-screenshot OUTPUT_FOLDER SAMPLE_IMAGE TARGET_IMAGE
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include <commctrl.h>

#include "frontends/win32/drive_dialog.h"
#include "shell/app_copy.h"
#include "frontends/win32/main_window_job.h"
#include "shell/app_state.h"
#include "frontends/win32/about_box.h"
#include "frontends/win32/main_window.h"
#include "frontends/win32/program.h"
#include "frontends/win32/prompts.h"
#include "frontends/win32/win_text.h"
#include "frontends/win32/window_base.h"

using namespace platix;
using namespace platix::win32;

// The few functions of GDI+'s flat interface the tool needs.
extern "C" {
struct GdiplusStartupInput {
    UINT32 GdiplusVersion = 1;
    void* DebugEventCallback = nullptr;
    BOOL SuppressBackgroundThread = FALSE;
    BOOL SuppressExternalCodecs = FALSE;
};
int WINAPI GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, void* output);
int WINAPI GdipCreateBitmapFromHBITMAP(HBITMAP bitmap, HPALETTE palette, void** image);
int WINAPI GdipSaveImageToFile(void* image, const WCHAR* file, const CLSID* encoder, const void* parameters);
int WINAPI GdipDisposeImage(void* image);
}

namespace {

std::string outFolder;
// GDI+'s PNG encoder.
const CLSID kPngEncoder = {0x557cf406, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};

// Lets the window paint, then copies its screen area into OUT/name.bmp.
void Capture(HWND window, const std::string& name) {
    SetForegroundWindow(window);
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
    for (int i = 0; i < 20; ++i) {
        PumpPendingMessages();
        Sleep(25);
    }
    RECT r{};
    GetWindowRect(window, &r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
    SelectObject(memory, old);
    void* image = nullptr;
    if (GdipCreateBitmapFromHBITMAP(bitmap, nullptr, &image) == 0) {
        const std::wstring path = Wide(outFolder + "\\" + name + ".png");
        if (GdipSaveImageToFile(image, path.c_str(), &kPngEncoder, nullptr) != 0)
            std::fprintf(stderr, "cannot save %s\n", Utf8(path).c_str());
        GdipDisposeImage(image);
    }
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
}

void ClickRow(DriveDialog& dialog, int row, UINT code) {
    dialog.SelectRow(row);
    NMITEMACTIVATE item{};
    item.hdr.hwndFrom = dialog.DriveList;
    item.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(dialog.DriveList));
    item.hdr.code = code;
    item.iItem = row;
    SendMessageW(dialog.Handle(), WM_NOTIFY, item.hdr.idFrom, reinterpret_cast<LPARAM>(&item));
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: platix-win32-screenshot OUTPUT_FOLDER SAMPLE_IMAGE TARGET_IMAGE\n");
        return 64;
    }
    outFolder = Utf8(argv[1]);
    ULONG_PTR gdiplus = 0;
    GdiplusStartupInput gdiplusInput;
    GdiplusStartup(&gdiplus, &gdiplusInput, nullptr);
    const std::string sample = Utf8(argv[2]), target = Utf8(argv[3]);
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES | ICC_TAB_CLASSES};
    InitCommonControlsEx(&controls);

    std::vector<std::string> answers = {sample, target};
    RunFileDialog = [&answers](HWND, FileDialogRequest& request) {
        if (answers.empty()) return false;
        request.Path = answers.front();
        answers.erase(answers.begin());
        return true;
    };

    AppState app;
    UseErrorBoxes(app);
    Program program(app, {});
    int step = 0;
    ModalShown = [&](HWND window) {
        switch (step++) {
            case 0:  // the terms
                Capture(window, "terms");
                PostMessageW(window, WM_COMMAND, 101, 0);
                break;
            case 1: {  // the source dialog: the sample image opened on the file row
                DriveDialog& d = *program.FmChoose;
                const int file = d.RowCount() - 1;
                ClickRow(d, file, NM_CLICK);
                ClickRow(d, file, NM_DBLCLK);
                Capture(window, "source-dialog");
                PostMessageW(d.btContinue, BM_CLICK, 0, 0);
                break;
            }
            case 2: {  // the target dialog: a compressed image named
                DriveDialog& d = *program.fmSelectTarget;
                const int file = d.RowCount() - 1;
                ClickRow(d, file, NM_CLICK);
                ClickRow(d, file, NM_DBLCLK);
                Capture(window, "target-dialog");
                PostMessageW(d.btContinue, BM_CLICK, 0, 0);
                break;
            }
            default:  // the about box
                Capture(window, "about");
                PostMessageW(window, WM_CLOSE, 0, 0);
                break;
        }
    };
    CreateWindows(program);
    if (program.EndRequested) return 1;
    ConnectCopyJob(program);
    program.FmMain->Show();
    if (program.EndRequested) return 1;
    SendMessageW(program.FmMain->btRunBenchmarks, BM_CLICK, 0, 0);
    Capture(program.FmMain->Handle(), "main-window");
    program.FmMain->lbAboutClick();
    CloseCopyHandles(app);
    return 0;
}
