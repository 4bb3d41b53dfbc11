// Colours and fonts of the controls.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

#include "Property.h"
#include "Sets.h"

// 0x00BBGGRR, or a system colour: 0x80000000 | COLOR_xxx.
using TColor = int32_t;

constexpr TColor SystemColor(int index) {
    return static_cast<TColor>(0x80000000u | static_cast<uint32_t>(index));
}

constexpr TColor clBlack = 0x000000, clMaroon = 0x000080, clGreen = 0x008000, clOlive = 0x008080,
                 clNavy = 0x800000, clPurple = 0x800080, clTeal = 0x808000, clGray = 0x808080,
                 clSilver = 0xC0C0C0, clRed = 0x0000FF, clLime = 0x00FF00, clYellow = 0x00FFFF,
                 clBlue = 0xFF0000, clFuchsia = 0xFF00FF, clAqua = 0xFFFF00, clWhite = 0xFFFFFF,
                 clNone = 0x1FFFFFFF, clDefault = 0x20000000;

constexpr TColor clScrollBar = SystemColor(COLOR_SCROLLBAR),
                 clBackground = SystemColor(COLOR_BACKGROUND),
                 clActiveCaption = SystemColor(COLOR_ACTIVECAPTION),
                 clInactiveCaption = SystemColor(COLOR_INACTIVECAPTION),
                 clMenu = SystemColor(COLOR_MENU), clWindow = SystemColor(COLOR_WINDOW),
                 clWindowFrame = SystemColor(COLOR_WINDOWFRAME),
                 clMenuText = SystemColor(COLOR_MENUTEXT),
                 clWindowText = SystemColor(COLOR_WINDOWTEXT),
                 clCaptionText = SystemColor(COLOR_CAPTIONTEXT),
                 clActiveBorder = SystemColor(COLOR_ACTIVEBORDER),
                 clInactiveBorder = SystemColor(COLOR_INACTIVEBORDER),
                 clAppWorkSpace = SystemColor(COLOR_APPWORKSPACE),
                 clHighlight = SystemColor(COLOR_HIGHLIGHT),
                 clHighlightText = SystemColor(COLOR_HIGHLIGHTTEXT),
                 clBtnFace = SystemColor(COLOR_BTNFACE), clBtnShadow = SystemColor(COLOR_BTNSHADOW),
                 clGrayText = SystemColor(COLOR_GRAYTEXT), clBtnText = SystemColor(COLOR_BTNTEXT),
                 clInactiveCaptionText = SystemColor(COLOR_INACTIVECAPTIONTEXT),
                 clBtnHighlight = SystemColor(COLOR_BTNHIGHLIGHT),
                 cl3DDkShadow = SystemColor(COLOR_3DDKSHADOW),
                 cl3DLight = SystemColor(COLOR_3DLIGHT), clInfoText = SystemColor(COLOR_INFOTEXT),
                 clInfoBk = SystemColor(COLOR_INFOBK);

// The RGB value of a colour, system colours looked up now.
COLORREF ColorToRGB(TColor color);

enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = TSet<TFontStyle>;

// Pixels per logical inch of the screen.
int ScreenPixelsPerInch();

// A font description and its GDI font, made when first asked for and again after a change.
// Height in the class library's sense: negative = character height in pixels, positive = cell
// height. Size is in points. OnChange runs after every change.
class TFont {
public:
    TFont(); // "MS Sans Serif", height -11, no style, clWindowText
    TFont(const TFont& other);
    TFont& operator=(const TFont& other);
    ~TFont();

    void Assign(const TFont& other);
    void AssignLogFont(const LOGFONTW& font);
    LOGFONTW LogFont() const;

    std::string GetName() const { return FName; }
    void SetName(const std::string& name);
    int GetHeight() const { return FHeight; }
    void SetHeight(int height);
    int GetSize() const;
    void SetSize(int points);
    TFontStyles GetStyle() const { return FStyle; }
    void SetStyle(const TFontStyles& style);
    TColor GetColor() const { return FColor; }
    void SetColor(const TColor& color);
    BYTE GetCharset() const { return FCharset; }
    void SetCharset(const BYTE& charset);
    HFONT GetHandle() const;

    Property<&TFont::GetName, &TFont::SetName> Name{this};
    Property<&TFont::GetHeight, &TFont::SetHeight> Height{this};
    Property<&TFont::GetSize, &TFont::SetSize> Size{this};
    Property<&TFont::GetStyle, &TFont::SetStyle> Style{this};
    Property<&TFont::GetColor, &TFont::SetColor> Color{this};
    Property<&TFont::GetCharset, &TFont::SetCharset> Charset{this};
    ReadOnlyProperty<&TFont::GetHandle> Handle{this};

    std::function<void()> OnChange;

private:
    void Changed();

    std::string FName = "MS Sans Serif";
    int FHeight = -11;
    TFontStyles FStyle;
    TColor FColor = clWindowText;
    BYTE FCharset = DEFAULT_CHARSET;
    mutable HFONT FHandle = nullptr;
};

// The width in pixels of a one-line text (1251) in the font, as the screen shows it.
int TextWidth(const TFont& font, const std::string& text);
