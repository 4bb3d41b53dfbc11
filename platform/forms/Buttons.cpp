/*
 * Draws the button pictures in code and paints the bitmap buttons. TGlyph keeps one palette index
 * per pixel, and the Glyphs functions build 18 by 18 pictures from strokes and rings tested at
 * pixel centres. TBitBtn's Kind picks a caption, a modal result and a picture; WithDisabledImage
 * then places a disabled copy beside the picture. The button is created owner-drawn, so each paint
 * arrives at CNDrawItem. It draws the face and frame, asks ContentRects where the glyph and
 * caption go, and draws both there.
 */
#include <windows.h>

#include "Buttons.h"

#include "WideText.h"

#include <cmath>

// ---- TGlyph ----

TGlyph::TGlyph(int width, int height)
    : FWidth(width), FHeight(height),
      FPixels(static_cast<size_t>(width) * static_cast<size_t>(height), Transparent) {}

// Out-of-range coordinates read as Transparent, so neighbour tests at the picture's edge need no
// bounds check of their own.
uint8_t TGlyph::Pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= FWidth || y >= FHeight)
        return Transparent;
    // Rows are stored one after another: pixel (x, y) is at y * width + x, so (3, 2) of an 18-wide
    // glyph is at 39.
    return FPixels[static_cast<size_t>(y) * static_cast<size_t>(FWidth) + static_cast<size_t>(x)];
}

// Writes outside the picture are dropped, which lets the shape helpers clip anything that runs
// past the edge.
void TGlyph::SetPixel(int x, int y, uint8_t color) {
    if (x < 0 || y < 0 || x >= FWidth || y >= FHeight)
        return;
    FPixels[static_cast<size_t>(y) * static_cast<size_t>(FWidth) + static_cast<size_t>(x)] = color;
}

COLORREF TGlyph::PaletteColor(uint8_t index) {
    static const COLORREF palette[16] = {
        RGB(0, 0, 0),       RGB(128, 0, 0),   RGB(0, 128, 0),   RGB(128, 128, 0),
        RGB(0, 0, 128),     RGB(128, 0, 128), RGB(0, 128, 128), RGB(192, 192, 192),
        RGB(128, 128, 128), RGB(255, 0, 0),   RGB(0, 255, 0),   RGB(255, 255, 0),
        RGB(0, 0, 255),     RGB(255, 0, 255), RGB(0, 255, 255), RGB(255, 255, 255)};
    // The mask keeps any byte inside the table; Transparent (0xFF) would come out white, which is
    // why Draw skips it before asking.
    return palette[index & 15];
}

TGlyph TGlyph::WithDisabledImage() const {
    constexpr uint8_t grey = 8, white = 15;
    // Double width: the left half gets the copy, the right half gets the disabled look at the same
    // offsets plus FWidth.
    TGlyph both(FWidth * 2, FHeight);
    for (int y = 0; y < FHeight; ++y)
        for (int x = 0; x < FWidth; ++x)
            both.SetPixel(x, y, Pixel(x, y));
    // The disabled look: the shape in grey, embossed with white below and to the right.
    for (int y = 0; y < FHeight; ++y)
        for (int x = 0; x < FWidth; ++x)
            if (Pixel(x, y) != Transparent && Pixel(x + 1, y + 1) == Transparent &&
                x + 1 < FWidth && y + 1 < FHeight)
                both.SetPixel(FWidth + x + 1, y + 1, white);
    // Every opaque pixel turns grey; the white highlight went only to transparent pixels whose
    // upper-left neighbour is opaque, inside the picture, so this pass never covers it.
    for (int y = 0; y < FHeight; ++y)
        for (int x = 0; x < FWidth; ++x)
            if (Pixel(x, y) != Transparent)
                both.SetPixel(FWidth + x, y, grey);
    return both;
}

void TGlyph::Draw(HDC dc, int x, int y, int image, int numGlyphs) const {
    // Nothing is drawn for an empty glyph or for a count below 1, which would divide by zero
    // below.
    if (Empty() || numGlyphs < 1)
        return;
    // Each image is FWidth / numGlyphs wide: a 36-wide glyph with 2 images gives w 18, and image 1
    // reads columns 18..35.
    const int w = FWidth / numGlyphs;
    // An image number past the last falls back to the first, normal image.
    if (image >= numGlyphs)
        image = 0;
    for (int row = 0; row < FHeight; ++row)
        for (int col = 0; col < w; ++col) {
            const uint8_t c = Pixel(image * w + col, row);
            // Transparent pixels are skipped so the button face painted beforehand shows through;
            // the others are set one at a time.
            if (c != Transparent)
                SetPixelV(dc, x + col, y + row, PaletteColor(c));
        }
}

// ---- the pictures ----

namespace {

constexpr int GlyphSize = 18;
constexpr uint8_t cMaroon = 1, cGreen = 2, cNavy = 4, cRed = 9, cLime = 10, cBlue = 12, cBlack = 0,
                  cOlive = 3, cYellow = 11;

double SegmentDistance(double px, double py, double x0, double y0, double x1, double y1) {
    const double dx = x1 - x0, dy = y1 - y0;
    const double len2 = dx * dx + dy * dy;
    // Projects the point onto the segment as a fraction t of its length; a zero-length segment
    // uses t 0, which gives the distance to its start point.
    double t = len2 > 0 ? ((px - x0) * dx + (py - y0) * dy) / len2 : 0;
    // Clamping t to 0..1 measures beyond the ends to the nearer end point, which rounds the
    // stroke's ends.
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    const double ex = x0 + t * dx - px, ey = y0 + t * dy - py;
    return std::sqrt(ex * ex + ey * ey);
}

// A line of the given half thickness, pixel centres tested.
void Stroke(TGlyph& g, double x0, double y0, double x1, double y1, double radius, uint8_t color) {
    for (int y = 0; y < g.Height(); ++y)
        for (int x = 0; x < g.Width(); ++x)
            if (SegmentDistance(x + 0.5, y + 0.5, x0, y0, x1, y1) <= radius)
                g.SetPixel(x, y, color);
}

// Sets pixels whose centre lies between inner and outer distance from (cx, cy), both bounds
// included.
void Ring(TGlyph& g, double cx, double cy, double inner, double outer, uint8_t color) {
    for (int y = 0; y < g.Height(); ++y)
        for (int x = 0; x < g.Width(); ++x) {
            const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
            if (d >= inner && d <= outer)
                g.SetPixel(x, y, color);
        }
}

// A check through the points (2, 9), (6.5, 13.5) and (15, 3.5), scaled by scale and then moved by
// dx, dy.
void CheckMark(TGlyph& g, double dx, double dy, double scale) {
    const double ax = dx + 2 * scale, ay = dy + 9 * scale, bx = dx + 6.5 * scale,
                 by = dy + 13.5 * scale, cx = dx + 15 * scale, cy = dy + 3.5 * scale;
    Stroke(g, ax, ay, bx, by, 1.9 * scale, cGreen);
    Stroke(g, bx, by, cx, cy, 1.9 * scale, cGreen);
    // Thin lime strokes over the thick green ones leave a dark green edge around a light centre.
    Stroke(g, ax, ay, bx, by, 0.8 * scale, cLime);
    Stroke(g, bx, by, cx, cy, 0.8 * scale, cLime);
}

void Arrow(TGlyph& g, bool right) {
    // X mirrors an x coordinate across the glyph for a left arrow: X(2) is 16 when right is false.
    auto X = [right](double x) { return right ? x : GlyphSize - x; };
    for (int y = 0; y < GlyphSize; ++y)
        for (int x = 0; x < GlyphSize; ++x) {
            // The pixel centre is mirrored the same way, so one shape test serves both directions.
            const double px = right ? x + 0.5 : GlyphSize - (x + 0.5), py = y + 0.5;
            const bool shaft = px >= 2 && px <= 10 && py >= 6.5 && py <= 11.5;
            // The head's half height shrinks to 0 at px 16: at px 9.5 it is 6.175, covering py
            // from 2.825 to 15.175.
            const bool head = px >= 9 && px <= 16 && std::fabs(py - 9) <= (16 - px) * 0.95;
            if (shaft || head)
                g.SetPixel(x, y, cBlue);
        }
    // Navy outlines along the shaft's top and bottom and along the head's two sloping sides.
    Stroke(g, X(2), 6.5, X(10), 6.5, 0.5, cNavy);
    Stroke(g, X(2), 11.5, X(10), 11.5, 0.5, cNavy);
    Stroke(g, X(9.5), 2.5, X(16), 9, 0.6, cNavy);
    Stroke(g, X(9.5), 15.5, X(16), 9, 0.6, cNavy);
}

} // namespace

namespace Glyphs {

TGlyph Check() {
    TGlyph g(GlyphSize, GlyphSize);
    CheckMark(g, 0, 0, 1.0);
    return g;
}

TGlyph DoubleCheck() {
    TGlyph g(GlyphSize, GlyphSize);
    // Two marks at three quarters size; the second sits 5 pixels right of and below the first and
    // is drawn over it.
    CheckMark(g, -1, -1, 0.75);
    CheckMark(g, 4, 4, 0.75);
    return g;
}

TGlyph NoEntry() {
    TGlyph g(GlyphSize, GlyphSize);
    // A red ring, the slash across it, then a thin maroon band on the ring's outer edge.
    Ring(g, 9, 9, 5.6, 8.4, cRed);
    Stroke(g, 4, 4, 14, 14, 1.4, cRed);
    Ring(g, 9, 9, 8.0, 8.6, cMaroon);
    return g;
}

TGlyph Cross() {
    TGlyph g(GlyphSize, GlyphSize);
    // Thick maroon strokes go first and thinner red ones over them, so each bar keeps a dark edge.
    Stroke(g, 3, 3, 15, 15, 2.2, cMaroon);
    Stroke(g, 15, 3, 3, 15, 2.2, cMaroon);
    Stroke(g, 3, 3, 15, 15, 1.2, cRed);
    Stroke(g, 15, 3, 3, 15, 1.2, cRed);
    return g;
}

TGlyph ArrowRight() {
    TGlyph g(GlyphSize, GlyphSize);
    Arrow(g, true);
    return g;
}

TGlyph ArrowLeft() {
    TGlyph g(GlyphSize, GlyphSize);
    Arrow(g, false);
    return g;
}

TGlyph Question() {
    TGlyph g(GlyphSize, GlyphSize);
    for (int y = 0; y < GlyphSize; ++y)
        for (int x = 0; x < GlyphSize; ++x) {
            const double d = std::hypot(x + 0.5 - 9, y + 0.5 - 6.5);
            // The hook: a ring around (9, 6.5) with its lower-left quarter, below and left of the
            // centre, left out.
            if (d >= 2.2 && d <= 4.6 && !(y + 0.5 > 6.5 && x + 0.5 < 9))
                g.SetPixel(x, y, cBlue);
        }
    // The stem below the hook, then the dot: a stroke of almost no length with radius 1.3 is a
    // round blob.
    Stroke(g, 9, 10.5, 9, 12, 1.3, cBlue);
    Stroke(g, 9, 15, 9, 15.2, 1.3, cNavy);
    return g;
}

TGlyph Door() {
    TGlyph g(GlyphSize, GlyphSize);
    // The frame covers columns 4..14 and rows 2..16; it is black on the left, right and top and
    // yellow inside.
    for (int y = 2; y < 17; ++y)
        for (int x = 4; x < 15; ++x)
            g.SetPixel(x, y, (x == 4 || x == 14 || y == 2) ? cBlack : cYellow);
    // The leaf covers the frame's left part in olive with a black edge at column 10; the single
    // yellow pixel after it lies on the leaf.
    for (int y = 3; y < 17; ++y)
        for (int x = 5; x < 11; ++x)
            g.SetPixel(x, y, x == 10 ? cBlack : cOlive);
    g.SetPixel(9, 10, cYellow);
    return g;
}

} // namespace Glyphs

// ---- TBitBtn ----

namespace {

// The standard look of a kind; a null glyph means the kind has none.
struct KindLook {
    const char* caption;
    TModalResult result;
    TGlyph (*glyph)();
};

KindLook LookOf(TBitBtnKind kind) {
    switch (kind) {
    case bkOK:
        return {"OK", mrOk, Glyphs::Check};
    case bkCancel:
        return {"Отменить", mrCancel, Glyphs::Cross};
    // bkHelp and bkClose leave ModalResult at mrNone; bkClose does its work in Click instead.
    case bkHelp:
        return {"&Справка", mrNone, Glyphs::Question};
    case bkYes:
        return {"&Да", mrYes, Glyphs::Check};
    case bkNo:
        return {"&Нет", mrNo, Glyphs::NoEntry};
    case bkClose:
        return {"&Закрыть", mrNone, Glyphs::Door};
    case bkAbort:
        return {"Прервать", mrAbort, Glyphs::Cross};
    case bkRetry:
        return {"&Повторить", mrRetry, Glyphs::ArrowRight};
    case bkIgnore:
        return {"&Игнорировать", mrIgnore, Glyphs::ArrowRight};
    case bkAll:
        return {"&Все", mrAll, Glyphs::DoubleCheck};
    case bkCustom:
        break;
    }
    // bkCustom and any unlisted value get an empty look, which SetKind takes as a reason to leave
    // the button as it is.
    return {"", mrNone, nullptr};
}

} // namespace

TBitBtn::TBitBtn(TComponent* owner) : TButton(owner) {}

void TBitBtn::SetKind(const TBitBtnKind& value) {
    // The kind is stored even when it has no look, so after SetKind(bkCustom) the old caption and
    // glyph stay.
    FKind = value;
    const KindLook look = LookOf(value);
    if (!look.glyph)
        return;
    Caption = look.caption;
    ModalResult = look.result;
    // The picture goes in with its disabled copy beside it, hence two images; SetGlyph already
    // repaints.
    SetGlyph(look.glyph().WithDisabledImage());
    FNumGlyphs = 2;
    if (value == bkOK || value == bkYes)
        Default = true;
    if (value == bkCancel || value == bkNo)
        Cancel = true;
}

void TBitBtn::SetGlyph(const TGlyph& value) {
    FGlyph = value;
    Invalidate();
}

void TBitBtn::SetNumGlyphs(const int& value) {
    // Clamped to 1..4: 0 becomes 1 and 7 becomes 4, so ContentRects and Draw never divide by zero.
    FNumGlyphs = value < 1 ? 1 : (value > 4 ? 4 : value);
    Invalidate();
}

void TBitBtn::SetLayout(const TButtonLayout& value) {
    FLayout = value;
    Invalidate();
}

void TBitBtn::Click() {
    // On a form, a close button runs the plain control click, skipping TButton's own Click, and
    // then closes the form; without a parent form it acts as an ordinary button.
    if (FKind == bkClose) {
        if (TForm* form = GetParentForm(this)) {
            TWinControl::Click();
            form->Close();
            return;
        }
    }
    TButton::Click();
}

void TBitBtn::CreateParams(TCreateParams& params) {
    TButton::CreateParams(params);
    // A button's type is a number within BS_TYPEMASK, not a flag, so the old type is cleared
    // before BS_OWNERDRAW; the paint requests of an owner-drawn button reach CNDrawItem.
    params.Style = (params.Style & ~static_cast<DWORD>(BS_TYPEMASK)) | BS_OWNERDRAW;
}

void TBitBtn::ApplyLook() {
    // All drawing happens in CNDrawItem, so a change of look needs only a repaint.
    Invalidate();
}

void TBitBtn::ContentRects(int width, int height, RECT& glyph, RECT& text) const {
    // The glyph's size is that of one image: a 36-wide glyph with NumGlyphs 2 is 18 wide.
    const int gw = FGlyph.Empty() ? 0 : FGlyph.Width() / FNumGlyphs;
    const int gh = FGlyph.Empty() ? 0 : FGlyph.Height();
    const std::wstring caption = ToWide(FText);
    SIZE ts{0, 0};
    // The caption is only measured here, with the button's font selected into the screen DC; the
    // old font goes back before the DC is released.
    if (!caption.empty()) {
        HDC dc = GetDC(nullptr);
        HGDIOBJ old = SelectObject(dc, Font.GetHandle());
        RECT calc{0, 0, 0, 0};
        DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &calc,
                  DT_CALCRECT | DT_SINGLELINE);
        SelectObject(dc, old);
        ReleaseDC(nullptr, dc);
        ts.cx = calc.right;
        ts.cy = calc.bottom;
    }
    // The gap counts only when both a glyph and a caption take room.
    const int gap = (gw > 0 && ts.cx > 0) ? Spacing : 0;
    const bool across = FLayout == blGlyphLeft || FLayout == blGlyphRight;
    if (across) {
        const int total = gw + gap + ts.cx;
        // Margin -1 centres both parts together: width 75, glyph 18, gap 4 and caption 20 give
        // total 42 and start 16, so the glyph spans 16..34 and the caption 38..58.
        int start = Margin >= 0 ? Margin : (width - total) / 2;
        if (FLayout == blGlyphLeft) {
            glyph = {start, (height - gh) / 2, start + gw, (height - gh) / 2 + gh};
            const int tx = start + gw + gap;
            text = {tx, (height - ts.cy) / 2, tx + ts.cx, (height - ts.cy) / 2 + ts.cy};
        } else {
            // With the glyph on the right, a set Margin is measured from the right edge.
            if (Margin >= 0)
                start = width - Margin - total;
            text = {start, (height - ts.cy) / 2, start + ts.cx, (height - ts.cy) / 2 + ts.cy};
            const int gx = start + ts.cx + gap;
            glyph = {gx, (height - gh) / 2, gx + gw, (height - gh) / 2 + gh};
        }
    } else {
        // Stacked layouts do the same with heights and centre both parts across the width.
        const int total = gh + gap + ts.cy;
        int start = Margin >= 0 ? Margin : (height - total) / 2;
        if (FLayout == blGlyphBottom && Margin >= 0)
            start = height - Margin - total;
        // blGlyphTop puts the glyph first, blGlyphBottom the caption; the second part starts after
        // the first one's height plus the gap.
        const int first = start, second = start + (FLayout == blGlyphTop ? gh : ts.cy) + gap;
        const int gy = FLayout == blGlyphTop ? first : second;
        const int ty = FLayout == blGlyphTop ? second : first;
        glyph = {(width - gw) / 2, gy, (width - gw) / 2 + gw, gy + gh};
        text = {(width - ts.cx) / 2, ty, (width - ts.cx) / 2 + ts.cx, ty + ts.cy};
    }
}

bool TBitBtn::CNDrawItem(DRAWITEMSTRUCT* item) {
    HDC dc = item->hDC;
    RECT r = item->rcItem;
    const bool pressed = (item->itemState & ODS_SELECTED) != 0;
    // The button counts as disabled by the item state or by its window.
    const bool disabled = (item->itemState & ODS_DISABLED) != 0 || !IsWindowEnabled(FHandle);
    const bool focused = (item->itemState & ODS_FOCUS) != 0;

    FillRect(dc, &r, Brush());
    // A default or focused button gets a black outer line, and the face is drawn one pixel inside
    // it.
    if (FLookDefault || focused) {
        FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        InflateRect(&r, -1, -1);
    }
    DrawFrameControl(dc, &r, DFC_BUTTON, DFCS_BUTTONPUSH | (pressed ? DFCS_PUSHED : 0));

    RECT glyph, text;
    // Content is placed within the full item rectangle, not within the one shrunk for the black
    // line.
    ContentRects(item->rcItem.right - item->rcItem.left, item->rcItem.bottom - item->rcItem.top,
                 glyph, text);
    // A pressed button shows its content one pixel right and down.
    const int shift = pressed ? 1 : 0;
    OffsetRect(&glyph, shift, shift);
    OffsetRect(&text, shift, shift);
    // The disabled image is drawn only when the glyph holds more than one image; otherwise the
    // normal one is.
    FGlyph.Draw(dc, glyph.left, glyph.top, disabled && FNumGlyphs > 1 ? 1 : 0, FNumGlyphs);

    const std::wstring caption = ToWide(FText);
    HGDIOBJ old = SelectObject(dc, Font.GetHandle());
    SetBkMode(dc, TRANSPARENT);
    // Disabled text is drawn twice: first in the highlight colour one pixel down and right, then
    // in the shadow colour in place, for the same embossed look as the glyph.
    if (disabled) {
        RECT light = text;
        OffsetRect(&light, 1, 1);
        SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
        DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &light, DT_SINGLELINE);
        SetTextColor(dc, GetSysColor(COLOR_BTNSHADOW));
    } else {
        SetTextColor(dc, ColorToRGB(Font.GetColor()));
    }
    DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &text, DT_SINGLELINE);
    SelectObject(dc, old);

    if (focused) {
        RECT f = r;
        // The focus rectangle lies 3 pixels inside the face.
        InflateRect(&f, -3, -3);
        DrawFocusRect(dc, &f);
    }
    return true;
}
