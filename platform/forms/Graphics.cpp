/*
 * Turns colours into RGB values, caches the screen's pixels per inch and keeps a font description
 * with a GDI font made on demand. Each TFont setter changes its field only when the value differs,
 * then calls Changed. Changed drops the cached handle, runs OnChange and deletes the old handle
 * last. GetHandle then builds a new font from LogFont on the next request, and TextWidth measures
 * text with it on a screen DC.
 */
#include <windows.h>

#include "Graphics.h"

#include "WideText.h"

#include <cwchar>

COLORREF ColorToRGB(TColor color) {
    // A set top bit marks a system colour, and its low byte is the COLOR_ index, so clBtnFace
    // gives GetSysColor(COLOR_BTNFACE).
    if (color < 0)
        return GetSysColor(color & 0xFF);
    return static_cast<COLORREF>(color) & 0xFFFFFF;
}

int ScreenPixelsPerInch() {
    static int ppi = 0;
    // Zero means not read yet, so the device context is queried only once; a non-positive answer
    // falls back to 96.
    if (ppi == 0) {
        HDC dc = GetDC(nullptr);
        ppi = GetDeviceCaps(dc, LOGPIXELSY);
        ReleaseDC(nullptr, dc);
        if (ppi <= 0)
            ppi = 96;
    }
    return ppi;
}

TFont::TFont() = default;

// Only the description is copied: the new font starts with no handle and no OnChange, so it makes
// and deletes its own GDI font.
TFont::TFont(const TFont& other) : TFont() {
    FName = other.FName;
    FHeight = other.FHeight;
    FStyle = other.FStyle;
    FColor = other.FColor;
    FCharset = other.FCharset;
}

TFont& TFont::operator=(const TFont& other) {
    Assign(other);
    return *this;
}

TFont::~TFont() {
    if (FHandle)
        DeleteObject(FHandle);
}

void TFont::Assign(const TFont& other) {
    // Assigning a font to itself skips Changed; any other Assign always runs Changed, even when
    // every field is equal.
    if (&other == this)
        return;
    FName = other.FName;
    FHeight = other.FHeight;
    FStyle = other.FStyle;
    FColor = other.FColor;
    FCharset = other.FCharset;
    Changed();
}

void TFont::AssignLogFont(const LOGFONTW& font) {
    FName = FromWide(font.lfFaceName);
    FHeight = font.lfHeight;
    TFontStyles style;
    // Only weights from FW_BOLD (700) up count as bold; FW_SEMIBOLD (600) becomes normal.
    if (font.lfWeight >= FW_BOLD)
        style << fsBold;
    if (font.lfItalic)
        style << fsItalic;
    if (font.lfUnderline)
        style << fsUnderline;
    if (font.lfStrikeOut)
        style << fsStrikeOut;
    FStyle = style;
    FCharset = font.lfCharSet;
    Changed();
}

LOGFONTW TFont::LogFont() const {
    LOGFONTW lf{};
    lf.lfHeight = FHeight;
    lf.lfWeight = FStyle.Contains(fsBold) ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = FStyle.Contains(fsItalic);
    lf.lfUnderline = FStyle.Contains(fsUnderline);
    lf.lfStrikeOut = FStyle.Contains(fsStrikeOut);
    lf.lfCharSet = FCharset;
    lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
    lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    lf.lfQuality = DEFAULT_QUALITY;
    lf.lfPitchAndFamily = DEFAULT_PITCH;
    const std::wstring face = ToWide(FName);
    // The name is cut to LF_FACESIZE - 1 characters; the zeroed struct keeps the last slot as the
    // terminator.
    wcsncpy(lf.lfFaceName, face.c_str(), LF_FACESIZE - 1);
    return lf;
}

void TFont::SetName(const std::string& name) {
    if (name != FName) {
        FName = name;
        Changed();
    }
}

void TFont::SetHeight(int height) {
    if (height != FHeight) {
        FHeight = height;
        Changed();
    }
}

int TFont::GetSize() const {
    // At 96 pixels per inch, height -11 gives -MulDiv(-11, 72, 96) = 8 points, and SetSize(8)
    // gives back -MulDiv(8, 96, 72) = -11.
    return -MulDiv(FHeight, 72, ScreenPixelsPerInch());
}

void TFont::SetSize(int points) {
    SetHeight(-MulDiv(points, ScreenPixelsPerInch(), 72));
}

void TFont::SetStyle(const TFontStyles& style) {
    if (!(style == FStyle)) {
        FStyle = style;
        Changed();
    }
}

void TFont::SetColor(const TColor& color) {
    if (color != FColor) {
        FColor = color;
        Changed();
    }
}

void TFont::SetCharset(const BYTE& charset) {
    if (charset != FCharset) {
        FCharset = charset;
        Changed();
    }
}

HFONT TFont::GetHandle() const {
    if (!FHandle) {
        const LOGFONTW lf = LogFont();
        FHandle = CreateFontIndirectW(&lf);
    }
    return FHandle;
}

void TFont::Changed() {
    // The old GDI font lives until the users have been given the new one.
    HFONT old = FHandle;
    FHandle = nullptr;
    if (OnChange)
        OnChange();
    if (old)
        DeleteObject(old);
}

int TextWidth(const TFont& font, const std::string& text) {
    const std::wstring wide = ToWide(text);
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font.GetHandle());
    SIZE size{0, 0};
    GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
    // The previous font is selected back before the DC is released, so the TFont's handle stays
    // unselected and can later be deleted.
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return size.cx;
}
