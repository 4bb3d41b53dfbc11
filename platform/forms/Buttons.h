// Buttons with pictures: 16-colour glyphs drawn in code, and the bitmap button.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "StdCtrls.h"

// A picture of the standard 16 colours (palette indices 0..15: black, maroon, green, olive, navy,
// purple, teal, silver, grey, red, lime, yellow, blue, fuchsia, aqua, white), one byte a pixel,
// rows from the top; Transparent pixels show the button face.
class TGlyph {
public:
    static constexpr uint8_t Transparent = 0xFF;

    TGlyph() = default;
    TGlyph(int width, int height);

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    bool Empty() const { return FWidth == 0 || FHeight == 0; }
    uint8_t Pixel(int x, int y) const;
    void SetPixel(int x, int y, uint8_t color);
    bool operator==(const TGlyph&) const = default;

    // The picture with its grey, disabled look beside it (twice as wide: NumGlyphs 2).
    TGlyph WithDisabledImage() const;
    // Draws image number `image` of the `numGlyphs` images side by side, its top left at x, y.
    void Draw(HDC dc, int x, int y, int image, int numGlyphs) const;

    static COLORREF PaletteColor(uint8_t index);

private:
    int FWidth = 0, FHeight = 0;
    std::vector<uint8_t> FPixels;
};

// The pictures of the buttons, 18 by 18, the normal look only.
namespace Glyphs {
TGlyph Check();       // a green check mark
TGlyph DoubleCheck(); // two green check marks
TGlyph NoEntry();     // a red circle crossed by a slash
TGlyph Cross();       // a red cross
TGlyph ArrowRight();  // a blue arrow to the right ("next")
TGlyph ArrowLeft();   // a blue arrow to the left ("back")
TGlyph Question();    // a blue question mark
TGlyph Door();        // an open door ("close")
} // namespace Glyphs

enum TBitBtnKind {
    bkCustom,
    bkOK,
    bkCancel,
    bkHelp,
    bkYes,
    bkNo,
    bkClose,
    bkAbort,
    bkRetry,
    bkIgnore,
    bkAll
};
enum TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };

// A push button with a glyph beside its caption (window class "TBitBtn", an owner-drawn BUTTON
// whose window text is the caption). The glyph holds NumGlyphs images side by side: the normal
// look, then the disabled one. Kind gives a standard caption, glyph and modal result (bkOK: "OK",
// mrOk, Default; bkCancel: "Отменить", mrCancel, Cancel ...); bkClose closes the form.
class TBitBtn : public TButton {
public:
    explicit TBitBtn(TComponent* owner);

    TBitBtnKind GetKind() const { return FKind; }
    void SetKind(const TBitBtnKind& value);
    Property<&TBitBtn::GetKind, &TBitBtn::SetKind> Kind{this};
    TGlyph GetGlyph() const { return FGlyph; }
    void SetGlyph(const TGlyph& value);
    Property<&TBitBtn::GetGlyph, &TBitBtn::SetGlyph> Glyph{this};
    int GetNumGlyphs() const { return FNumGlyphs; }
    void SetNumGlyphs(const int& value);
    Property<&TBitBtn::GetNumGlyphs, &TBitBtn::SetNumGlyphs> NumGlyphs{this};
    TButtonLayout GetLayout() const { return FLayout; }
    void SetLayout(const TButtonLayout& value);
    Property<&TBitBtn::GetLayout, &TBitBtn::SetLayout> Layout{this};
    // Pixels between the edge and the glyph (-1: glyph and caption centred together), and
    // between glyph and caption.
    int Margin = -1;
    int Spacing = 4;

    void Click() override;

    // Where the glyph and the caption go in a button of the given client size.
    void ContentRects(int width, int height, RECT& glyph, RECT& text) const;

protected:
    void CreateParams(TCreateParams& params) override;
    bool CNDrawItem(DRAWITEMSTRUCT* item) override;
    void ApplyLook() override;

private:
    TBitBtnKind FKind = bkCustom;
    TGlyph FGlyph;
    int FNumGlyphs = 1;
    TButtonLayout FLayout = blGlyphLeft;
};
