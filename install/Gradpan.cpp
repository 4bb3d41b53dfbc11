/*
 * Draws the installer's gradient panel. TGradBitmap wraps a top-down 32-bit DIB section and keeps
 * one memory device context for it, created on first use. Its pixel methods read and write the
 * bits directly after GdiFlush, and every change calls OnChange. TGradPan owns one such picture,
 * and that picture's OnChange repaints the panel only while the background shows it. Paint draws
 * everything into an off-screen bitmap in a fixed order: base panel, background chosen by the
 * effect (gradients built into ColorTable, then filled as bands), caption, bevels. It then copies
 * the result in one go.
 */
#include <windows.h>
#include <windowsx.h>

#include "Gradpan.h"

#include "WideText.h"

#include <algorithm>
#include <cstring>

// ---- TGradBitmap ----

TGradBitmap::TGradBitmap(int width, int height) {
    // SetSize both allocates and calls Changed; OnChange is still empty here, so nothing is
    // notified.
    SetSize(width, height);
}

// Starts from the empty defaults; Assign brings the other's size and pixels but not its OnChange,
// so the copy has no handler.
TGradBitmap::TGradBitmap(const TGradBitmap& other) {
    Assign(other);
}

// Keeps this object's own OnChange, which Assign fires once at the end; self-assignment changes
// nothing.
TGradBitmap& TGradBitmap::operator=(const TGradBitmap& other) {
    Assign(other);
    return *this;
}

TGradBitmap::~TGradBitmap() {
    Drop();
}

// The bitmap is selected back out and the memory DC deleted before the bitmap object is deleted.
// Afterwards FBits is null, so Pixel, SetPixel and Fill do nothing until the next SetSize.
void TGradBitmap::Drop() {
    if (FDC) {
        SelectObject(FDC, FOldBitmap);
        DeleteDC(FDC);
        FDC = nullptr;
        FOldBitmap = nullptr;
    }
    if (FHandle)
        DeleteObject(FHandle);
    FHandle = nullptr;
    FBits = nullptr;
    FWidth = 0;
    FHeight = 0;
}

void TGradBitmap::SetSize(int width, int height) {
    Drop();
    if (width < 0)
        width = 0;
    if (height < 0)
        height = 0;
    FWidth = width;
    FHeight = height;
    if (width > 0 && height > 0) {
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = width;
        // A negative height makes the DIB top-down: row 0 is the top, so pixel (x, y) is FBits[y *
        // width + x].
        bi.bmiHeader.biHeight = -height;
        bi.bmiHeader.biPlanes = 1;
        // One uint32_t per pixel, laid out 0x00RRGGBB with blue in the low byte, which is the
        // reverse of a COLORREF.
        bi.bmiHeader.biBitCount = 32;
        bi.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        FHandle = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        // When the section cannot be made, the size falls back to 0 so Empty() is true and FBits
        // stays null.
        if (!FHandle) {
            FWidth = 0;
            FHeight = 0;
        } else {
            FBits = static_cast<uint32_t*>(bits);
            // Filled with white in the DIB layout; the count is multiplied as size_t so a large
            // picture cannot overflow int.
            std::fill(FBits, FBits + static_cast<size_t>(width) * static_cast<size_t>(height),
                      0x00FFFFFFu);
        }
    }
    // Notifies even when the new size is 0 or the allocation failed.
    Changed();
}

void TGradBitmap::Assign(const TGradBitmap& other) {
    if (&other == this)
        return;
    // The handler is set aside so SetSize does not report the white intermediate picture. It is
    // cleared explicitly because a moved-from std::function has no guaranteed state, and it fires
    // once after the copy.
    const auto onChange = std::move(OnChange);
    OnChange = nullptr;
    SetSize(other.FWidth, other.FHeight);
    // Both sizes are now equal, so width * height * 4 bytes fit in both buffers. If the allocation
    // failed, the copy is skipped.
    if (FBits && other.FBits) {
        // Finishes any GDI drawing still queued into either DIB (for example through DC()) before
        // the memory is touched directly.
        GdiFlush();
        std::memcpy(FBits, other.FBits,
                    static_cast<size_t>(FWidth) * static_cast<size_t>(FHeight) * 4);
    }
    OnChange = onChange;
    Changed();
}

bool TGradBitmap::LoadFromFile(const std::string& fileName) {
    HBITMAP loaded =
        static_cast<HBITMAP>(LoadImageW(nullptr, ToWide(fileName).c_str(), IMAGE_BITMAP, 0, 0,
                                        LR_LOADFROMFILE | LR_CREATEDIBSECTION));
    if (!loaded)
        return false;
    BITMAP info{};
    // bmHeight is negative for a top-down file, hence its absolute value below.
    GetObjectW(loaded, sizeof info, &info);
    const auto onChange = std::move(OnChange);
    OnChange = nullptr;
    SetSize(info.bmWidth, info.bmHeight < 0 ? -info.bmHeight : info.bmHeight);
    // The loaded pixels reach the new 32-bit DIB through BitBlt, which converts from whatever
    // colour depth the file uses.
    if (HDC target = DC()) {
        HDC source = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(source, loaded);
        BitBlt(target, 0, 0, FWidth, FHeight, source, 0, 0, SRCCOPY);
        SelectObject(source, old);
        DeleteDC(source);
    }
    DeleteObject(loaded);
    OnChange = onChange;
    Changed();
    return true;
}

// Turns the stored 0x00RRGGBB into a COLORREF: a stored 0x00FF8000 gives r 0xFF, g 0x80, b 0, and
// so RGB yields 0x000080FF.
TColor TGradBitmap::Pixel(int x, int y) const {
    if (!FBits || x < 0 || y < 0 || x >= FWidth || y >= FHeight)
        return clNone;
    GdiFlush();
    const uint32_t v =
        FBits[static_cast<size_t>(y) * static_cast<size_t>(FWidth) + static_cast<size_t>(x)];
    return static_cast<TColor>(RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF));
}

// Each call notifies, so while the panel shows the picture, every pixel set repaints it.
void TGradBitmap::SetPixel(int x, int y, TColor color) {
    if (!FBits || x < 0 || y < 0 || x >= FWidth || y >= FHeight)
        return;
    GdiFlush();
    const COLORREF c = ColorToRGB(color);
    FBits[static_cast<size_t>(y) * static_cast<size_t>(FWidth) + static_cast<size_t>(x)] =
        (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
    Changed();
}

void TGradBitmap::Fill(TColor color) {
    if (!FBits)
        return;
    GdiFlush();
    const COLORREF c = ColorToRGB(color);
    std::fill(FBits, FBits + static_cast<size_t>(FWidth) * static_cast<size_t>(FHeight),
              static_cast<uint32_t>((GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c)));
    Changed();
}

// The DC is made once and kept until Drop, which is why FDC and FOldBitmap are mutable. The bitmap
// stays selected into it, and Draw, StretchDraw and LoadFromFile all use it.
HDC TGradBitmap::DC() const {
    if (!FHandle)
        return nullptr;
    if (!FDC) {
        FDC = CreateCompatibleDC(nullptr);
        FOldBitmap = SelectObject(FDC, FHandle);
    }
    return FDC;
}

void TGradBitmap::Changed() {
    if (OnChange)
        OnChange();
}

void TGradBitmap::Draw(HDC dc, int x, int y) const {
    if (HDC source = DC())
        BitBlt(dc, x, y, FWidth, FHeight, source, 0, 0, SRCCOPY);
}

void TGradBitmap::StretchDraw(HDC dc, const RECT& r) const {
    if (HDC source = DC()) {
        // COLORONCOLOR drops rows and columns instead of blending them; the target's previous mode
        // is restored afterwards.
        const int oldMode = SetStretchBltMode(dc, COLORONCOLOR);
        StretchBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, source, 0, 0, FWidth,
                   FHeight, SRCCOPY);
        SetStretchBltMode(dc, oldMode);
    }
}

// ---- TGradPan ----

namespace {

// The stock DC_BRUSH takes its colour from SetDCBrushColor, so no brush is created per band. The
// mask drops the high byte of the value, and FillRect leaves out the right and bottom edges.
void FillBand(HDC dc, int left, int top, int right, int bottom, int32_t color) {
    SetDCBrushColor(dc, static_cast<COLORREF>(color) & 0xFFFFFF);
    const RECT r{left, top, right, bottom};
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
}

void Line(HDC dc, int x1, int y1, int x2, int y2) {
    MoveToEx(dc, x1, y1, nullptr);
    LineTo(dc, x2, y2);
}

} // namespace

// The table starts at the default count of 128 colours.
TGradPan::TGradPan(TComponent* owner) : TPanel(owner) {
    ColorTable.resize(static_cast<size_t>(FColorCount));
    FBitmap = new TGradBitmap;
    FBitmap->SetSize(50, 50);
    if (HDC dc = FBitmap->DC()) {
        HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
        HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(WHITE_BRUSH));
        // A 50×50 white placeholder with a black frame. Rectangle stops short of its right and
        // bottom coordinates, so the frame covers pixels 0..48.
        Rectangle(dc, 0, 0, 49, 49);
        SelectObject(dc, oldBrush);
        SelectObject(dc, oldPen);
        GdiFlush();
    }
    // Attached last, so drawing the placeholder does not repaint. The panel deletes this picture
    // in its destructor.
    FBitmap->OnChange = [this] { BitmapChanged(); };
}

TGradPan::~TGradPan() {
    delete FBitmap;
}

// Copies the pixels into the panel's own picture, whose OnChange survives Assign and repaints when
// the picture is shown; null empties it.
void TGradPan::SetBitmap(TGradBitmap* const& value) {
    if (value)
        FBitmap->Assign(*value);
    else
        FBitmap->SetSize(0, 0);
}

// No other background effect draws the picture, so a change to it needs no repaint.
void TGradPan::BitmapChanged() {
    if (FBackGroundEffect == bdStretchImage || FBackGroundEffect == bdTileImage)
        Repaint();
}

void TGradPan::Changed() {
    Repaint();
}

void TGradPan::SetBackGroundEffect(const TDirection& value) {
    FBackGroundEffect = value;
    Changed();
}

void TGradPan::SetColorCount(const int& value) {
    // For example 8 or 300 both become 128. The next Paint picks the new count up, because
    // BuildColorTable sizes the table again anyway.
    const int count = value >= 16 && value <= 256 ? value : 128;
    if (count != FColorCount) {
        FColorCount = count;
        ColorTable.resize(static_cast<size_t>(count));
    }
}

void TGradPan::SetColorEnd(const TColor& value) {
    FColorEnd = value;
    Changed();
}

void TGradPan::SetColorShadow(const TColor& value) {
    FColorShadow = value;
    Changed();
}

void TGradPan::SetColorStart(const TColor& value) {
    FColorStart = value;
    Changed();
}

void TGradPan::SetCtl3D(const bool& value) {
    FCtl3D = value;
    Changed();
}

void TGradPan::SetTextEffect(const TTextEffect& value) {
    FTextEffect = value;
    Changed();
}

void TGradPan::SetTextRotation(const TTextRotation& value) {
    FTextRotation = value;
    Changed();
}

void TGradPan::SetVertAlign(const TVertAlign& value) {
    FVertAlign = value;
    Changed();
}

int TGradPan::ClientW() const {
    // With a window the client rectangle starts at 0, so its right edge is the width; without one
    // the stored width is used.
    if (FHandle) {
        RECT r;
        GetClientRect(FHandle, &r);
        return r.right;
    }
    return FWidth;
}

int TGradPan::ClientH() const {
    if (FHandle) {
        RECT r;
        GetClientRect(FHandle, &r);
        return r.bottom;
    }
    return FHeight;
}

// The channels are the three low bytes of the values as they are: a system colour is not looked
// up first.
void TGradPan::BuildColorTable(TColor a, TColor b, int n) {
    // A count of 0 or less leaves the table as it was.
    if (n <= 0)
        return;
    ColorTable.resize(static_cast<size_t>(n));
    const auto channel = [](TColor c, int shift) {
        return static_cast<int>((static_cast<uint32_t>(c) >> shift) & 0xFF);
    };
    double start[3], step[3];
    for (int k = 0; k < 3; ++k) {
        // k 0, 1 and 2 are red, green and blue, the low to high bytes.
        start[k] = channel(a, 8 * k);
        // The step is the span divided by n, so entry 0 is exactly a and entry n - 1 stops one
        // step short of b. Red 0 to 255 over 128 entries steps by 1.99, and entry 127 is 253.
        step[k] = (channel(b, 8 * k) - channel(a, 8 * k)) / static_cast<double>(n);
    }
    for (int i = 0; i < n; ++i) {
        int c[3];
        for (int k = 0; k < 3; ++k)
            c[k] = static_cast<int>(start[k] + i * step[k]);
        ColorTable[static_cast<size_t>(i)] = static_cast<int32_t>(RGB(c[0], c[1], c[2]));
    }
}

void TGradPan::FillSolid(HDC dc) {
    FillBand(dc, 0, 0, ClientW(), ClientH(), static_cast<int32_t>(ColorToRGB(FColorStart)));
}

void TGradPan::DrawHorzBands(HDC dc) {
    const int n = FColorCount, w = ClientW(), h = ClientH();
    // Band i covers rows MulDiv(i, h, n) up to MulDiv(i + 1, h, n). Neighbours share an edge, so
    // there are no gaps, and entry 0 is at the top. With h 300 and n 128, band 0 is rows 0..2 and
    // band 1 rows 2..5; a client shorter than n leaves some bands empty.
    for (int i = 0; i < n; ++i)
        FillBand(dc, 0, MulDiv(i, h, n), w, MulDiv(i + 1, h, n),
                 ColorTable[static_cast<size_t>(i)]);
}

void TGradPan::DrawVertBands(HDC dc) {
    const int n = FColorCount, w = ClientW(), h = ClientH();
    for (int i = 0; i < n; ++i)
        FillBand(dc, MulDiv(i, w, n), 0, MulDiv(i + 1, w, n), h,
                 ColorTable[static_cast<size_t>(i)]);
}

namespace {

// The table entry of band i of n symmetric bands: up by two to the middle, then down by two. With
// an odd count the last band would take the entry before the first; it takes the first, so both
// outer bands show the start colour, as they do for an even count.
size_t SymmetricEntry(int i, int n) {
    // With n 128 and half 64: i 0 gives 0, i 63 gives 126, i 64 gives 126, and i 127 gives 0. The
    // middle reaches entry 126, never 127. The clamp also keeps the index inside the table of n
    // entries.
    const int half = n / 2;
    const int entry = i < half ? 2 * i : n - 2 * (i - half + 1);
    return static_cast<size_t>(std::clamp(entry, 0, n - 1));
}

} // namespace

void TGradPan::DrawHorzBandsSymmetric(HDC dc) {
    const int n = FColorCount, w = ClientW(), h = ClientH();
    for (int i = 0; i < n; ++i)
        FillBand(dc, 0, MulDiv(i, h, n), w, MulDiv(i + 1, h, n), ColorTable[SymmetricEntry(i, n)]);
}

void TGradPan::DrawVertBandsSymmetric(HDC dc) {
    const int n = FColorCount, w = ClientW(), h = ClientH();
    for (int i = 0; i < n; ++i)
        FillBand(dc, MulDiv(i, w, n), 0, MulDiv(i + 1, w, n), h, ColorTable[SymmetricEntry(i, n)]);
}

void TGradPan::DrawLinear(HDC dc, int kind) {
    // Kind 0 runs start to end from top to bottom and kind 1 the reverse. Kinds 2 and 3 do the
    // same as vertical bands from left to right. The table is rebuilt from the current colours on
    // every paint.
    const bool reverse = kind == 1 || kind == 3;
    BuildColorTable(reverse ? FColorEnd : FColorStart, reverse ? FColorStart : FColorEnd,
                    FColorCount);
    if (kind <= 1)
        DrawHorzBands(dc);
    else
        DrawVertBands(dc);
}

void TGradPan::DrawSymmetric(HDC dc, bool reverse, bool vertical) {
    // With reverse the outer bands show the end colour and the middle the start colour.
    BuildColorTable(reverse ? FColorEnd : FColorStart, reverse ? FColorStart : FColorEnd,
                    FColorCount);
    if (vertical)
        DrawVertBandsSymmetric(dc);
    else
        DrawHorzBandsSymmetric(dc);
}

// A picture of no width or no height counts as none: the tiles could not be counted.
void TGradPan::DrawBitmap(HDC dc) {
    if (!FBitmap || FBitmap->Empty()) {
        FillSolid(dc);
        return;
    }
    // With Ctl3D the picture keeps clear of the bevels and border: bevel 2 and border 1 give an
    // inset of 5.
    const int inset = FCtl3D ? 2 * GetBevelWidth() + GetBorderWidth() : 0;
    const int w = ClientW(), h = ClientH();
    if (FBackGroundEffect == bdStretchImage) {
        FBitmap->StretchDraw(dc, RECT{inset, inset, w - inset - 1, h - inset - 1});
        return;
    }
    const int pw = FBitmap->Width(), ph = FBitmap->Height();
    // One extra column and row cover the leftover part: w 200, inset 0 and tiles 50 wide give 5
    // columns. Tiles past the far side are clipped by the off-screen bitmap, and the bevels are
    // drawn over them later.
    const int columns = (w - 2 * inset) / pw + 1;
    const int rows = (h - 2 * inset) / ph + 1;
    for (int c = 1; c <= columns; ++c)
        for (int r = 1; r <= rows; ++r)
            FBitmap->Draw(dc, inset + (c - 1) * pw, inset + (r - 1) * ph);
}

void TGradPan::DrawBevels(HDC dc) {
    const int w = ClientW(), h = ClientH();
    const int bevel = GetBevelWidth(), border = GetBorderWidth();
    HPEN white = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
    HPEN gray = CreatePen(PS_SOLID, 1, RGB(128, 128, 128));
    HGDIOBJ oldPen = SelectObject(dc, white);
    // Raised cuts light the top and left in white and darken the bottom and right in gray; lowered
    // cuts swap the two pens.
    const auto pens = [&](TBevelCut cut, HPEN& light, HPEN& dark) {
        light = cut == bvRaised ? white : gray;
        dark = cut == bvRaised ? gray : white;
    };
    HPEN light, dark;
    if (GetBevelOuter() != bvNone) {
        pens(GetBevelOuter(), light, dark);
        // Each pass draws one ring, one pixel further in, so the outer bevel is bevel pixels wide
        // at the edge.
        for (int i = 0; i < bevel; ++i) {
            SelectObject(dc, light);
            Line(dc, i, i, w, i);
            Line(dc, i, i, i, h);
            SelectObject(dc, dark);
            Line(dc, i, h - 1 - i, w - i, h - 1 - i);
            Line(dc, w - 1 - i, h - 1 - i, w - 1 - i, i);
        }
    }
    // The inner bevel starts past the outer bevel (or 1 pixel when there is none) plus the border.
    const int d = (GetBevelOuter() != bvNone ? bevel : 1) + border;
    if (GetBevelInner() != bvNone) {
        pens(GetBevelInner(), light, dark);
        for (int i = 0; i < bevel; ++i) {
            SelectObject(dc, light);
            Line(dc, d + i, d + i, w - d - i, d + i);
            Line(dc, d + i, d + i, d + i, h - d - i);
            SelectObject(dc, dark);
            Line(dc, d + i, h - d - i - 1, w - d - i, h - d - i - 1);
            Line(dc, w - d - i - 1, h - d - 1, w - d - i - 1, d + i);
        }
    }
    // The pens are selected out before they are deleted.
    SelectObject(dc, oldPen);
    DeleteObject(white);
    DeleteObject(gray);
    // Only with Ctl3D and an inner bevel: border rings in the panel's brush fill the space between
    // the bevels. With bevel 2, border 3 and both bevels, f is 1, the rings sit at 2, 3 and 4, and
    // the inner bevel starts at 5.
    if (FCtl3D && GetBevelInner() != bvNone) {
        const int f = GetBevelOuter() != bvNone ? bevel - 1 : 0;
        for (int k = 1; k <= border; ++k) {
            const RECT r{k + f, k + f, w - k - f, h - k - f};
            FrameRect(dc, &r, Brush());
        }
    }
}

TGradPan::TCaptionPlace TGradPan::CaptionPlace(int t) const {
    // The anchor keeps 2 pixels clear of the border and bevel; centring puts the top at h / 2 - t
    // / 2, so h 100 and t 16 give 42.
    const int b = GetBorderWidth() + GetBevelWidth();
    const int w = ClientW(), h = ClientH();
    TCaptionPlace p;
    const TAlignment alignment = GetAlignment();
    switch (FTextRotation) {
    case trNone:
        p.X = alignment == taLeftJustify ? b + 2 : alignment == taRightJustify ? w - b - 2 : w / 2;
        p.Y = FVertAlign == vlTop ? b + 2 : FVertAlign == vlCenter ? h / 2 - t / 2 : h - b - t - 1;
        p.Align = alignment == taLeftJustify    ? TA_LEFT
                  : alignment == taRightJustify ? TA_RIGHT
                                                : TA_CENTER;
        break;
    // Turned by 90 degrees, the text reads upward and its top faces left, so t is a horizontal
    // extent. Top alignment anchors the text's end (TA_RIGHT) near the top, and bottom alignment
    // anchors its start near the bottom.
    case TrUp:
        p.X = alignment == taLeftJustify    ? b + 2
              : alignment == taRightJustify ? w - b - t - 1
                                            : w / 2 - t / 2;
        p.Y = FVertAlign == vlTop ? b + 2 : FVertAlign == vlCenter ? h / 2 - t / 2 : h - b - 1;
        p.Align = FVertAlign == vlTop ? TA_RIGHT : FVertAlign == vlCenter ? TA_CENTER : TA_LEFT;
        break;
    // Turned by 270 degrees, the text reads downward and its top faces right, so a left-aligned
    // anchor sits t + b + 1 in and the glyphs extend back to b + 1.
    case TrDown:
        p.X = alignment == taLeftJustify    ? t + b + 1
              : alignment == taRightJustify ? w - b - 2
                                            : t / 2 + w / 2;
        p.Y = FVertAlign == vlTop ? b + 1 : FVertAlign == vlCenter ? h / 2 - t / 2 : h - b - 2;
        p.Align = FVertAlign == vlTop ? TA_LEFT : FVertAlign == vlCenter ? TA_CENTER : TA_RIGHT;
        break;
    }
    p.Align |= TA_TOP;
    return p;
}

// The whole caption in one output, however long it is.
void TGradPan::DrawRotatedText(HDC dc, int x, int y, const std::wstring& text, int angle) {
    LOGFONTW lf = Font.LogFont();
    // lfEscapement and lfOrientation are in tenths of a degree counterclockwise; the font is made
    // for this output and deleted right after.
    lf.lfEscapement = angle * 10;
    lf.lfOrientation = angle * 10;
    // A raster font cannot be turned: ask for an outline font of the same description.
    lf.lfOutPrecision = OUT_TT_PRECIS;
    HFONT font = CreateFontIndirectW(&lf);
    HGDIOBJ old = SelectObject(dc, font);
    ExtTextOutW(dc, x, y, 0, nullptr, text.c_str(), static_cast<UINT>(text.size()), nullptr);
    SelectObject(dc, old);
    DeleteObject(font);
}

void TGradPan::DrawCaption(HDC dc) {
    // An effect or rotation outside its enum draws no caption at all.
    if (FTextEffect < tenone || FTextEffect > teEmbossed || FTextRotation < trNone ||
        FTextRotation > TrDown)
        return;
    const std::wstring text = ToWide(FText);
    SIZE extent{0, 0};
    // Paint has selected the panel's font, so cy is that font's line height.
    GetTextExtentPoint32W(dc, L"^_", 2, &extent);
    const TCaptionPlace place = CaptionPlace(extent.cy);
    SetTextAlign(dc, place.Align);
    const COLORREF face = ColorToRGB(Font.GetColor());
    const COLORREF shadow = ColorToRGB(FColorShadow);
    const COLORREF black = RGB(0, 0, 0);
    // Up is 90 degrees and down is 270; the alignment set above applies to turned text too.
    const int angle = FTextRotation == TrUp ? 90 : FTextRotation == TrDown ? 270 : 0;
    const auto out = [&](int dx, int dy, COLORREF color) {
        SetTextColor(dc, color);
        if (angle == 0)
            ExtTextOutW(dc, place.X + dx, place.Y + dy, 0, nullptr, text.c_str(),
                        static_cast<UINT>(text.size()), nullptr);
        else
            DrawRotatedText(dc, place.X + dx, place.Y + dy, text, angle);
    };
    // The offset copies go first and the face last, so the face lies on top. Raised puts the
    // shadow colour above and left and black below and right; lowered swaps them.
    switch (FTextEffect) {
    case tenone:
        break;
    case teShadow:
        out(1, 1, shadow);
        break;
    case teRaised:
        out(-1, 0, shadow);
        out(0, -1, shadow);
        out(1, 0, black);
        out(0, 1, black);
        break;
    case teLowered:
        out(1, 0, shadow);
        out(0, 1, shadow);
        out(-1, 0, black);
        out(0, -1, black);
        break;
    case teEmbossed:
        out(-1, 0, shadow);
        out(1, 0, shadow);
        out(0, -1, shadow);
        out(0, 1, shadow);
        break;
    }
    out(0, 0, face);
}

void TGradPan::Paint(HDC target) {
    const int w = ClientW(), h = ClientH();
    // An empty client area paints nothing, so no zero-sized buffer is made.
    if (w <= 0 || h <= 0)
        return;
    // Drawn off the screen, then copied in one go: the bands never flicker.
    HDC dc = CreateCompatibleDC(target);
    HBITMAP buffer = CreateCompatibleBitmap(target, w, h);
    HGDIOBJ oldBitmap = SelectObject(dc, buffer);

    // The base panel paints first. Every background effect then covers the whole client, apart
    // from the inset left around a picture.
    PaintBackground(dc);
    TPanel::Paint(dc);
    HGDIOBJ oldFont = SelectObject(dc, Font.GetHandle());
    // Lines and bands replace the pixels beneath them.
    SetROP2(dc, R2_COPYPEN);
    switch (FBackGroundEffect) {
    case bdFlat:
        FillSolid(dc);
        break;
    case bdStretchImage:
    case bdTileImage:
        DrawBitmap(dc);
        break;
    case bdUp:
        DrawLinear(dc, 0);
        break;
    case bdDown:
        DrawLinear(dc, 1);
        break;
    case bdLeft:
        DrawLinear(dc, 2);
        break;
    case bdRight:
        DrawLinear(dc, 3);
        break;
    case bdHorzIn:
        DrawSymmetric(dc, false, false);
        break;
    case bdHorzOut:
        DrawSymmetric(dc, true, false);
        break;
    case bdVertIn:
        DrawSymmetric(dc, false, true);
        break;
    case bdVertOut:
        DrawSymmetric(dc, true, true);
        break;
    }
    SetBkMode(dc, TRANSPARENT);
    DrawCaption(dc);
    // Bevels come last so that neither the picture nor the caption covers them.
    DrawBevels(dc);
    SelectObject(dc, oldFont);

    BitBlt(target, 0, 0, w, h, dc, 0, 0, SRCCOPY);
    SelectObject(dc, oldBitmap);
    DeleteObject(buffer);
    DeleteDC(dc);
}

LRESULT TGradPan::WMNCHitTest(LPARAM lParam) {
    // Without Moveable the hit test answers HTNOWHERE instead of passing to TPanel.
    if (!Moveable)
        return HTNOWHERE;
    POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ScreenToClient(FHandle, &p);
    const int x = p.x, y = p.y, w = GetWidth(), h = GetHeight(), m = Marge;
    // Corners are tested before edges, so a point within m of two edges resizes diagonally. With m
    // 6 and w 200, x 197 is on the right edge.
    if (x < m && y < m)
        return HTTOPLEFT;
    if (x < m && h - y < m)
        return HTBOTTOMLEFT;
    if (x < m)
        return HTLEFT;
    if (w - x < m && y < m)
        return HTTOPRIGHT;
    if (w - x < m && h - y < m)
        return HTBOTTOMRIGHT;
    if (w - x < m)
        return HTRIGHT;
    if (y < m)
        return HTTOP;
    if (h - y < m)
        return HTBOTTOM;
    // Anywhere else counts as the caption, so dragging inside the panel moves its window.
    return HTCAPTION;
}

LRESULT TGradPan::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_ERASEBKGND:
        // Paint covers the whole client area.
        return 1;
    case WM_NCHITTEST:
        return WMNCHitTest(lParam);
    case WM_MOVE:
        // The handler is copied before the call, so it still completes if it resets OnPanelMove.
        // TPanel then receives the message as well.
        if (OnPanelMove) {
            TNotifyEvent handler = OnPanelMove;
            handler(this);
        }
        break;
    }
    return TPanel::WndProc(message, wParam, lParam);
}
