#include "frontends/win32/window_look.h"

#include <uxtheme.h>

#include <map>
#include <vector>

namespace platix::win32 {
namespace {

// Characters of the main window, the dialogs and the progress labels.
constexpr wchar_t kChineseSample[] = L"源目标复制开始停止完成扇区剩余请选择继续文件许可协议关于";

int CALLBACK CollectFace(const LOGFONTW* font, const TEXTMETRICW*, DWORD, LPARAM list) {
    if (font->lfFaceName[0] != L'@') reinterpret_cast<std::vector<std::wstring>*>(list)->push_back(font->lfFaceName);
    return 1;
}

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

bool SameFace(const std::wstring& a, const std::wstring& b) { return lstrcmpiW(a.c_str(), b.c_str()) == 0; }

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
    constexpr int n = static_cast<int>(sizeof kChineseSample / sizeof kChineseSample[0]) - 1;
    WORD glyphs[n] = {};
    bool all = GetGlyphIndicesW(screen, kChineseSample, n, glyphs, GGI_MARK_NONEXISTING_GLYPHS) == n;
    for (int i = 0; all && i < n; ++i) all = glyphs[i] != 0xffff;
    SelectObject(screen, old);
    ReleaseDC(nullptr, screen);
    DeleteObject(font);
    // A face the system does not have is replaced by another one; only the named
    // face itself counts.
    return all && SameFace(given, face);
}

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

}  // namespace

bool IsVistaOrLater() {
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    if (!GetVersionExW(&info)) return false;
#pragma GCC diagnostic pop
    return info.dwMajorVersion >= 6;
}

int PointsToHeight(int points) {
    HDC screen = GetDC(nullptr);
    const int height = -MulDiv(points, GetDeviceCaps(screen, LOGPIXELSY), 72);
    ReleaseDC(nullptr, screen);
    return height;
}

FontChoice IconTitleFont() {
    LOGFONTW font{};
    if (!SystemParametersInfoW(SPI_GETICONTITLELOGFONT, sizeof font, &font, 0))
        GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof font, &font);
    return {font.lfFaceName, font.lfHeight, static_cast<int>(font.lfWeight), font.lfUnderline != 0};
}

void UseVistaFont(FontChoice& font) {
    if (!IsVistaOrLater()) return;
    if (SameFace(font.Face, L"Calibri") || !FontInstalled(L"Calibri")) return;
    // Two points more, in the height's own sign convention.
    const int twoPoints = -PointsToHeight(2);
    font.Height += font.Height < 0 ? -twoPoints : twoPoints;
    font.Face = L"Calibri";
}

FontChoice FormFont() {
    FontChoice font = IconTitleFont();
    UseVistaFont(font);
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
    if (const auto found = known.find(face); found != known.end()) return found->second;
    return known[face] = TestChineseGlyphs(face);
}

std::wstring FaceForChinese(const std::wstring& face) {
    if (FaceHasChineseGlyphs(face)) return face;
    static const std::wstring chinese = FindChineseFace();
    return chinese.empty() ? face : chinese;
}

HFONT CreateFontFor(const FontChoice& choice) {
    LOGFONTW font{};
    font.lfHeight = choice.Height;
    font.lfWeight = choice.Weight;
    font.lfUnderline = choice.Underline ? TRUE : FALSE;
    font.lfCharSet = DEFAULT_CHARSET;
    font.lfQuality = CLEARTYPE_QUALITY;
    lstrcpynW(font.lfFaceName, FaceForChinese(choice.Face).c_str(), LF_FACESIZE);
    return CreateFontIndirectW(&font);
}

void UseExplorerTheme(HWND window) {
    if (IsVistaOrLater()) SetWindowTheme(window, L"explorer", nullptr);
}

}  // namespace platix::win32
