/*
 * Supplies DPI values, frame sizes and fonts across Windows versions. Newer user32 functions are
 * looked up at run time, once each, with older calls as the fallback when they are missing or
 * fail. Fonts are first described as a FontChoice with a height in pixels for a given DPI;
 * CreateFontFor then makes the GDI font, exchanging the face for one that has the sample Chinese
 * characters where possible. The outcome of that search is kept for the whole run.
 */
#include "frontends/win32/window_look.h"

#include <uxtheme.h>

#include <map>
#include <vector>

namespace platix::win32 {
namespace {

// Characters of the main window, the dialogs and the progress labels.
constexpr wchar_t kChineseSample[] = L"源目标复制开始停止完成扇区剩余请选择继续文件许可协议关于";

int CALLBACK CollectFace(const LOGFONTW* font, const TEXTMETRICW*, DWORD, LPARAM list) {
    // Faces beginning with '@' are the rotated variants for vertical writing.
    if (font->lfFaceName[0] != L'@') reinterpret_cast<std::vector<std::wstring>*>(list)->push_back(font->lfFaceName);
    return 1;
}

// With an empty `face` every family of the charset is listed; with a name, only that face is,
// possibly several times.
std::vector<std::wstring> FacesOfCharset(BYTE charset, const std::wstring& face = {}) {
    std::vector<std::wstring> faces;
    LOGFONTW query{};
    query.lfCharSet = charset;
    lstrcpynW(query.lfFaceName, face.c_str(), LF_FACESIZE);
    HDC screen = GetDC(nullptr);
    EnumFontFamiliesExW(screen, &query, CollectFace, reinterpret_cast<LPARAM>(&faces), 0);
    ReleaseDC(nullptr, screen);
    return faces;
}

// Face names are compared without regard to case.
bool SameFace(const std::wstring& a, const std::wstring& b) { return lstrcmpiW(a.c_str(), b.c_str()) == 0; }

// Selects the face into a screen context, then checks that every sample character has a glyph and
// that the system really used this face.
bool TestChineseGlyphs(const std::wstring& face) {
    LOGFONTW description{};
    description.lfHeight = -12;
    description.lfCharSet = DEFAULT_CHARSET;
    lstrcpynW(description.lfFaceName, face.c_str(), LF_FACESIZE);
    HFONT font = CreateFontIndirectW(&description);
    if (font == nullptr) return false;
    HDC screen = GetDC(nullptr);
    HGDIOBJ old = SelectObject(screen, font);
    wchar_t given[LF_FACESIZE] = {};
    GetTextFaceW(screen, LF_FACESIZE, given);
    // The array's terminator is not a character to test.
    constexpr int n = static_cast<int>(sizeof kChineseSample / sizeof kChineseSample[0]) - 1;
    WORD glyphs[n] = {};
    bool all = GetGlyphIndicesW(screen, kChineseSample, n, glyphs, GGI_MARK_NONEXISTING_GLYPHS) == n;
    // 0xffff is the index GGI_MARK_NONEXISTING_GLYPHS gives a character without a glyph.
    for (int i = 0; all && i < n; ++i) all = glyphs[i] != 0xffff;
    // A font must not be deleted while it is selected into a device context.
    SelectObject(screen, old);
    ReleaseDC(nullptr, screen);
    DeleteObject(font);
    // A face the system does not have is replaced by another one; only the named
    // face itself counts.
    return all && SameFace(given, face);
}

// Tries the preferred faces in order, then whatever is installed for the GB2312 charset; empty
// when none has all the characters.
std::wstring FindChineseFace() {
    static const wchar_t* const kPreferred[] = {L"Microsoft YaHei UI", L"Microsoft YaHei", L"SimSun", L"NSimSun",
                                                L"Noto Sans CJK SC",   L"Noto Sans SC",    L"Source Han Sans SC",
                                                L"WenQuanYi Micro Hei", L"AR PL UMing CN"};
    for (const wchar_t* face : kPreferred)
        if (FaceHasChineseGlyphs(face)) return face;
    for (const std::wstring& face : FacesOfCharset(GB2312_CHARSET))
        if (FaceHasChineseGlyphs(face)) return face;
    return {};
}

// A function of user32.dll that older Windows lacks, or nullptr.
void* UserFunction(const char* name) {
    HMODULE user = GetModuleHandleW(L"user32.dll");
    return user != nullptr ? reinterpret_cast<void*>(GetProcAddress(user, name)) : nullptr;
}

}  // namespace

bool IsVistaOrLater() {
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    if (!GetVersionExW(&info)) return false;
#pragma GCC diagnostic pop
    // Vista is version 6.0; XP and Server 2003 are 5.x.
    return info.dwMajorVersion >= 6;
}

UINT SystemDpi() {
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : kBaseDpi;
}

UINT WindowDpi(HWND window) {
    using DpiForWindow = UINT(WINAPI*)(HWND);
    static const auto dpiForWindow =
        reinterpret_cast<DpiForWindow>(UserFunction("GetDpiForWindow"));
    // A null window, a missing function or a result of 0 all lead to the system DPI.
    const UINT dpi = dpiForWindow != nullptr && window != nullptr ? dpiForWindow(window) : 0;
    return dpi != 0 ? dpi : SystemDpi();
}

// MulDiv rounds to the nearest: 25 pixels at 144 DPI are 37.5 and become 38.
int Scaled(int pixels, UINT dpi) { return MulDiv(pixels, static_cast<int>(dpi), kBaseDpi); }

// Turns a client size into the outer size the window needs, for a window without a menu bar.
SIZE FrameSize(int width, int height, DWORD style, DWORD exStyle, UINT dpi) {
    using AdjustForDpi = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
    static const auto adjustForDpi = reinterpret_cast<AdjustForDpi>(UserFunction("AdjustWindowRectExForDpi"));
    RECT frame{0, 0, width, height};
    if (adjustForDpi == nullptr || !adjustForDpi(&frame, style, FALSE, exStyle, dpi))
        AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    return {frame.right - frame.left, frame.bottom - frame.top};
}

// A point is 1/72 inch: 8 points at 96 DPI give -11. The minus sign asks for a character height,
// without the internal leading.
int PointsToHeight(int points, UINT dpi) { return -MulDiv(points, static_cast<int>(dpi), 72); }

int LineHeight(HFONT font) {
    HDC screen = GetDC(nullptr);
    HGDIOBJ old = SelectObject(screen, font);
    TEXTMETRICW metrics{};
    GetTextMetricsW(screen, &metrics);
    SelectObject(screen, old);
    ReleaseDC(nullptr, screen);
    return metrics.tmHeight;
}

SIZE TextSize(HFONT font, const std::wstring& text) {
    HDC screen = GetDC(nullptr);
    HGDIOBJ old = SelectObject(screen, font);
    SIZE size{};
    GetTextExtentPoint32W(screen, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(screen, old);
    ReleaseDC(nullptr, screen);
    return size;
}

FontChoice IconTitleFont(UINT dpi) {
    using ParametersForDpi = BOOL(WINAPI*)(UINT, UINT, void*, UINT, UINT);
    static const auto parametersForDpi =
        reinterpret_cast<ParametersForDpi>(UserFunction("SystemParametersInfoForDpi"));
    LOGFONTW font{};
    // The DPI-aware call already answers for `dpi`, so only the fallback is scaled.
    if (parametersForDpi == nullptr || !parametersForDpi(SPI_GETICONTITLELOGFONT, sizeof font, &font, 0, dpi)) {
        // The system's answer is at the system DPI.
        if (!SystemParametersInfoW(SPI_GETICONTITLELOGFONT, sizeof font, &font, 0))
            GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof font, &font);
        // From a system DPI of 96 to a window at 144, a height of -12 becomes -18.
        font.lfHeight = MulDiv(font.lfHeight, static_cast<int>(dpi), static_cast<int>(SystemDpi()));
    }
    return {font.lfFaceName, font.lfHeight, static_cast<int>(font.lfWeight), font.lfUnderline != 0};
}

void UseVistaFont(FontChoice& font, UINT dpi) {
    if (!IsVistaOrLater()) return;
    // A font that is already Calibri is left alone, so a second call does not enlarge it again.
    if (SameFace(font.Face, L"Calibri") || !FontInstalled(L"Calibri")) return;
    // Two points more, in the height's own sign convention.
    const int twoPoints = -PointsToHeight(2, dpi);
    // At 96 DPI two points are 3 pixels, so -12 becomes -15 and 12 becomes 15.
    font.Height += font.Height < 0 ? -twoPoints : twoPoints;
    font.Face = L"Calibri";
}

FontChoice FormFont(UINT dpi) {
    FontChoice font = IconTitleFont(dpi);
    UseVistaFont(font, dpi);
    return font;
}

bool FontInstalled(const std::wstring& face) {
    for (const std::wstring& found : FacesOfCharset(DEFAULT_CHARSET, face))
        if (SameFace(found, face)) return true;
    return false;
}

bool FaceHasChineseGlyphs(const std::wstring& face) {
    // Asked for the same few faces by every window; loading a CJK font is slow.
    static std::map<std::wstring, bool> known;
    // Failures are remembered too, so a font installed while the program runs is not noticed once
    // its face has been tested.
    if (const auto found = known.find(face); found != known.end()) return found->second;
    return known[face] = TestChineseGlyphs(face);
}

std::wstring FaceForChinese(const std::wstring& face) {
    if (FaceHasChineseGlyphs(face)) return face;
    // The search runs once, on the first face that lacks the characters. If it finds nothing, the
    // requested face is used after all.
    static const std::wstring chinese = FindChineseFace();
    return chinese.empty() ? face : chinese;
}

// The caller owns the font and must delete it after its controls have let go of it.
HFONT CreateFontFor(const FontChoice& choice) {
    LOGFONTW font{};
    font.lfHeight = choice.Height;
    font.lfWeight = choice.Weight;
    font.lfUnderline = choice.Underline ? TRUE : FALSE;
    font.lfCharSet = DEFAULT_CHARSET;
    font.lfQuality = CLEARTYPE_QUALITY;
    // The face name is cut to the 31 characters and terminator that LOGFONTW holds.
    lstrcpynW(font.lfFaceName, FaceForChinese(choice.Face).c_str(), LF_FACESIZE);
    return CreateFontIndirectW(&font);
}

void UseExplorerTheme(HWND window) {
    // The Explorer look for lists and trees came with Vista; older systems keep their normal
    // theme.
    if (IsVistaOrLater()) SetWindowTheme(window, L"explorer", nullptr);
}

}  // namespace platix::win32
