/*
 * Tests of TGradPan: each test sets properties on a panel that fills a borderless form on the
 * screen, takes its picture and compares pixels with values the test works out itself. Entry gives
 * the reference gradient table, Pattern gives a picture with no two neighbouring pixels alike,
 * RenderPixels redraws the caption copies for comparison, and RotatedBox with Extent gives where a
 * turned caption must lie. Other tests check the defaults, the ColorCount range, repaint counts
 * through the CountingPan subclass, the hit test and OnPanelMove. Every picture is taken after the
 * property writes it depends on, and Make replaces the form, so it must run before any setting.
 */
#include <windows.h>

#include "FormsTesting.h"
#include "Gradpan.h"
#include "Pixels.h"
#include "WideText.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

namespace {

// k = 0, 1 and 2 give red, green and blue, because RGB() keeps red in the low byte; for RGB(200,
// 30, 90), k = 2 gives 90. Only the low three bytes are ever asked for, so the high byte of a
// system colour is ignored.
int Channel(COLORREF c, int k) {
    return static_cast<int>((c >> (8 * k)) & 0xFF);
}

// Entry i of n colours from a towards b: each channel moves by (b - a) / n a step, truncated.
COLORREF Entry(COLORREF a, COLORREF b, int n, int i) {
    // The step is a double and the sum is truncated toward zero, and i < n, so b itself is never
    // reached. Blue 255 towards 0 with n = 128: the step is -1.9921875, and entry 127 is 255 -
    // 253.0078125 = 1.99, truncated to 1.
    int c[3];
    for (int k = 0; k < 3; ++k)
        c[k] = static_cast<int>(Channel(a, k) + i * ((Channel(b, k) - Channel(a, k)) / double(n)));
    return RGB(c[0], c[1], c[2]);
}

bool Dark(COLORREF c) {
    // The channels must average under 110: black is dark, while gray 128 and the coloured
    // backgrounds are not.
    return GetRValue(c) + GetGValue(c) + GetBValue(c) < 3 * 110;
}

// A form on the screen with a gradient panel filling its client area.
class GradPanTest : public testing::Test {
protected:
    // The panel sits at (0, 0) with the form's size and no outer bevel, so panel pixels map one to
    // one onto the captured picture and no frame covers the edge bands. Show() puts the form on
    // the screen; a hidden window has nothing to capture.
    void Make(int width, int height) {
        form.reset(new TForm(nullptr));
        form->BorderStyle = bsNone;
        form->SetBounds(20, 20, width, height);
        pan = new TGradPan(form.get());
        pan->Parent = form.get();
        pan->SetBounds(0, 0, width, height);
        pan->BevelOuter = bvNone;
        form->Show();
    }
    // 256 pixels with the default 128 colours makes each band exactly two pixels wide, because
    // MulDiv(i, 256, 128) = 2 * i.
    void SetUp() override { Make(256, 256); }

    // The panel's own window is captured, not the form's, so (0, 0) is the panel's top left
    // corner.
    TPixels Capture() { return CaptureWindow(pan->Handle); }

    // The form is the panel's owner and parent, so tests never free pan themselves. After Make the
    // pointer refers to the new form's panel.
    Freed<TForm> form;
    TGradPan* pan = nullptr;
};

// ---- properties ----

TEST_F(GradPanTest, StartsWithTheDefaults) {
    // A panel with no owner and no parent gets no window, so only its property values and its
    // picture can be checked. Freed releases it when the test ends.
    Freed<TGradPan> fresh(new TGradPan(nullptr));
    EXPECT_EQ(fresh->BackGroundEffect, bdVertIn);
    EXPECT_EQ(fresh->TextEffect, teShadow);
    EXPECT_EQ(fresh->TextRotation, trNone);
    EXPECT_EQ(fresh->VertAlign, vlCenter);
    EXPECT_EQ(fresh->ColorStart, clTeal);
    EXPECT_EQ(fresh->ColorEnd, clWhite);
    EXPECT_EQ(fresh->ColorShadow, clGray);
    EXPECT_EQ(fresh->ColorCount, 128);
    EXPECT_FALSE(fresh->Ctl3D);
    EXPECT_EQ(fresh->Marge, 6);
    EXPECT_FALSE(fresh->Moveable);
    // Its picture: a white square of 50 by 50 inside a black frame drawn from (0, 0) to (49, 49).
    TGradBitmap* b = fresh->Bitmap;
    ASSERT_EQ(b->Width(), 50);
    ASSERT_EQ(b->Height(), 50);
    // Column 48 and row 48 are the frame's last. Column 49 stays white, so the frame ends one
    // pixel short of the picture's edge.
    EXPECT_EQ(b->Pixel(0, 0), clBlack);
    EXPECT_EQ(b->Pixel(48, 20), clBlack);
    EXPECT_EQ(b->Pixel(20, 48), clBlack);
    EXPECT_EQ(b->Pixel(25, 25), clWhite);
    EXPECT_EQ(b->Pixel(49, 20), clWhite);
}

TEST_F(GradPanTest, ColorCountKeepsSixteenToTwoHundredFiftySixElseOneHundredTwentyEight) {
    // 16 and 256 are the inclusive limits. 15 and 257, just outside, fall back to 128 just like 0,
    // -1, 10 and 300 do.
    const struct {
        int set, got;
    } cases[] = {{10, 128}, {300, 128}, {15, 128}, {257, 128}, {-1, 128}, {0, 128},
                 {16, 16},  {256, 256}, {17, 17},  {200, 200}, {128, 128}};
    for (const auto& c : cases) {
        // Setting 64 first makes a refused write show up. A setter that ignored the value would
        // leave 64, which is never an expected result, rather than 128.
        pan->ColorCount = 64;
        pan->ColorCount = c.set;
        EXPECT_EQ(pan->ColorCount, c.got) << c.set;
    }
}

// Counts the paints of the panel.
class CountingPan : public TGradPan {
public:
    using TGradPan::TGradPan;
    // Counts every call to Paint, whatever caused it.
    int Paints = 0;

protected:
    void Paint(HDC dc) override {
        ++Paints;
        // The counted panel still draws, so the pictures stay as they would be without the
        // counter.
        TGradPan::Paint(dc);
    }
};

TEST_F(GradPanTest, EveryWriteOfADrawnPropertyRepaintsAtOnceEvenWithTheSameValue) {
    // A second panel is laid over the fixture's one. PumpUntilPainted lets the first paint run, so
    // the counts that follow start from a settled state.
    auto* counting = new CountingPan(form.get());
    counting->Parent = form.get();
    counting->SetBounds(0, 0, 100, 100);
    ASSERT_TRUE(PumpUntilPainted(form->Handle));
    const std::vector<std::pair<const char*, std::function<void()>>> writes = {
        {"ColorStart", [&] { counting->ColorStart = counting->ColorStart(); }},
        {"ColorEnd", [&] { counting->ColorEnd = counting->ColorEnd(); }},
        {"ColorShadow", [&] { counting->ColorShadow = counting->ColorShadow(); }},
        {"BackGroundEffect", [&] { counting->BackGroundEffect = counting->BackGroundEffect(); }},
        {"TextEffect", [&] { counting->TextEffect = counting->TextEffect(); }},
        {"TextRotation", [&] { counting->TextRotation = counting->TextRotation(); }},
        {"VertAlign", [&] { counting->VertAlign = counting->VertAlign(); }},
        {"Ctl3D", [&] { counting->Ctl3D = counting->Ctl3D(); }},
    };
    // Each write stores the value the property already holds, and the count is read with no
    // messages pumped in between. The check passes only when the setter paints synchronously and
    // does not skip equal values.
    for (const auto& [name, write] : writes) {
        const int before = counting->Paints;
        write();
        EXPECT_EQ(counting->Paints, before + 1) << name;
    }
    const int before = counting->Paints;
    // ColorCount is the one drawn-looking property whose write leaves the paint count unchanged.
    counting->ColorCount = 64;
    EXPECT_EQ(counting->Paints, before) << "ColorCount does not repaint";
}

TEST_F(GradPanTest, APictureChangeRepaintsOnlyWhileAPictureIsShown) {
    auto* counting = new CountingPan(form.get());
    counting->Parent = form.get();
    counting->SetBounds(0, 0, 100, 100);
    TGradBitmap picture(4, 4);
    const struct {
        TDirection effect;
        bool repaints;
    } cases[] = {{bdStretchImage, true}, {bdTileImage, true}, {bdUp, false}, {bdFlat, false}};
    for (const auto& c : cases) {
        // The effect is set and the pending paints are pumped before the count is taken, so the
        // repaint caused by the effect change is not counted as the picture's.
        counting->BackGroundEffect = c.effect;
        ASSERT_TRUE(PumpUntilPainted(form->Handle));
        const int before = counting->Paints;
        // Each pass assigns the same picture. Only the two picture effects, stretch and tile, are
        // expected to repaint for it.
        counting->Bitmap = &picture;
        EXPECT_EQ(counting->Paints, before + (c.repaints ? 1 : 0)) << c.effect;
    }
}

// ---- backgrounds ----

struct BandCase {
    // The effect to test, and the ColorCount to give it.
    TDirection effect;
    int count;
    bool vertical;  // bands side by side (else stacked from the top)
    bool symmetric; // up by two entries to the middle, then down again
    bool reverse;   // the table runs from ColorEnd towards ColorStart
};

// The names are picked by the enum's value, so their order must follow TDirection. Each
// instantiation must get a unique name, such as "Up128" or "VertOut17".
std::string BandName(const testing::TestParamInfo<BandCase>& info) {
    const char* names[] = {"Flat",  "Stretch", "Tile",    "Up",     "Down",   "Left",
                           "Right", "HorzIn",  "HorzOut", "VertIn", "VertOut"};
    return std::string(names[info.param.effect]) + std::to_string(info.param.count);
}

class Bands : public GradPanTest, public testing::WithParamInterface<BandCase> {};

// Every pixel of every band has the band's colour; the bands lie at MulDiv(i, size, count).
TEST_P(Bands, EachBandIsFilledWithItsEntry) {
    const BandCase c = GetParam();
    // Every channel changes between the two colours, with steps going both ways, so a wrong
    // rounding or a swapped channel shows.
    const COLORREF start = RGB(200, 30, 90), end = RGB(10, 250, 161);
    pan->ColorCount = c.count;
    pan->ColorStart = static_cast<TColor>(start);
    pan->ColorEnd = static_cast<TColor>(end);
    pan->BackGroundEffect = c.effect;
    const TPixels p = Capture();
    ASSERT_EQ(p.Width, 256);
    ASSERT_EQ(p.Height, 256);
    // The reversed effects are checked against the same start and end, swapped, so one formula
    // covers both directions.
    const COLORREF from = c.reverse ? end : start, to = c.reverse ? start : end;
    const int n = c.count, size = c.vertical ? p.Width : p.Height;
    int wrong = 0;
    for (int i = 0; i < n; ++i) {
        int entry = i;
        if (c.symmetric) {
            const int half = n / 2;
            // With n = 128 and half = 64, bands 0, 63, 64 and 127 take entries 0, 126, 126 and 0.
            // With n = 17 and half = 8, band 8 takes 15, and band 16 would take 17 - 18 = -1,
            // which is clamped to 0.
            entry = i < half ? 2 * i : n - 2 * (i - half + 1);
            if (entry < 0)
                entry = 0;
        }
        const COLORREF want = Entry(from, to, n, entry);
        // MulDiv rounds to the nearest pixel, so bands can differ in width. With 100 bands over
        // 256 pixels, band 0 covers columns 0 to 2, because 2.56 rounds up to 3.
        for (int a = MulDiv(i, size, n); a < MulDiv(i + 1, size, n); ++a)
            for (int b = 0; b < (c.vertical ? p.Height : p.Width); ++b) {
                const COLORREF got = c.vertical ? p.At(a, b) : p.At(b, a);
                // Every mismatch is counted, but only the first five are reported, so one bad band
                // does not flood the output.
                if (got != want && wrong++ < 5)
                    ADD_FAILURE() << "band " << i << " at " << a << "," << b << ": " << std::hex
                                  << got << " not " << want;
            }
    }
    EXPECT_EQ(wrong, 0);
}

// Every band effect runs with the default 128. 16 and 256 sit at the ColorCount limits, 17 and 255
// are odd counts that reach the clamp at 0, and 100 gives bands of uneven width.
INSTANTIATE_TEST_SUITE_P(
    GradPan, Bands,
    testing::Values(
        BandCase{bdUp, 128, false, false, false}, BandCase{bdDown, 128, false, false, true},
        BandCase{bdLeft, 128, true, false, false}, BandCase{bdRight, 128, true, false, true},
        BandCase{bdHorzIn, 128, false, true, false}, BandCase{bdHorzOut, 128, false, true, true},
        BandCase{bdVertIn, 128, true, true, false}, BandCase{bdVertOut, 128, true, true, true},
        BandCase{bdUp, 16, false, false, false}, BandCase{bdRight, 100, true, false, true},
        BandCase{bdHorzIn, 17, false, true, false}, BandCase{bdVertOut, 17, true, true, true},
        BandCase{bdVertIn, 255, true, true, false}, BandCase{bdHorzOut, 256, false, true, true}),
    BandName);

TEST_F(GradPanTest, UpFromBlueToBlackEndsOneStepShortOfBlack) {
    pan->ColorCount = 128;
    pan->ColorStart = clBlue;
    pan->ColorEnd = clBlack;
    pan->BackGroundEffect = bdUp;
    const TPixels p = Capture();
    // The top row is entry 0, the start colour itself. The bottom row is entry 127, which Entry
    // puts at blue 1, not 0.
    EXPECT_EQ(p.At(128, 0), RGB(0, 0, 255));
    EXPECT_EQ(p.At(128, 255), RGB(0, 0, 1));
}

// The channels are the low three bytes of the value itself: a system colour is not looked up.
TEST_F(GradPanTest, TheBandsTakeTheBytesOfASystemColourAsTheyAre) {
    pan->ColorCount = 128;
    pan->ColorStart = clBtnFace; // 0x8000000F
    pan->ColorEnd = clBlack;
    pan->BackGroundEffect = bdUp;
    const TPixels p = Capture();
    // Only the low byte, 15, is nonzero, so the table runs in red from 15 to 15 + 127 * (-15 /
    // 128) = 0.12, truncated to 0.
    EXPECT_EQ(p.At(128, 0), RGB(15, 0, 0));
    EXPECT_EQ(p.At(128, 255), RGB(0, 0, 0));
}

TEST_F(GradPanTest, TheOuterSymmetricBandsAreTheStartColourInwardsAndTheEndColourOutwards) {
    // The odd counts 17 and 255 make the last band's entry -1 before it is clamped to 0, so this
    // checks both ends, including the clamped one.
    for (int count : {128, 17, 255}) {
        for (TDirection effect : {bdHorzIn, bdHorzOut, bdVertIn, bdVertOut}) {
            pan->ColorCount = count;
            pan->ColorStart = clRed;
            pan->ColorEnd = clAqua;
            pan->BackGroundEffect = effect;
            const TPixels p = Capture();
            // The In effects run their table from ColorStart and the Out effects from ColorEnd, so
            // entry 0 on the outer bands is red or aqua.
            const COLORREF outer =
                effect == bdHorzIn || effect == bdVertIn ? RGB(255, 0, 0) : RGB(0, 255, 255);
            const bool vertical = effect == bdVertIn || effect == bdVertOut;
            const COLORREF first = vertical ? p.At(0, 128) : p.At(128, 0);
            const COLORREF last = vertical ? p.At(255, 128) : p.At(128, 255);
            EXPECT_EQ(first, outer) << effect << " with " << count;
            EXPECT_EQ(last, outer) << effect << " with " << count;
        }
    }
}

TEST_F(GradPanTest, FlatFillsWithTheStartColourAndSystemColoursAreLookedUp) {
    pan->BackGroundEffect = bdFlat;
    for (TColor color : {clFuchsia, static_cast<TColor>(RGB(1, 2, 3)), clBtnFace}) {
        pan->ColorStart = color;
        const TPixels p = Capture();
        // Unlike the bands, Flat is compared with ColorToRGB, so clBtnFace must come out as its
        // looked-up colour rather than its raw bytes.
        EXPECT_EQ(p.Count([&](COLORREF c) { return c != ColorToRGB(color); }), 0) << color;
    }
}

// A picture of 7 by 5 whose every pixel differs from its neighbours.
TGradBitmap Pattern() {
    // Red rises by 30 per column and green by 45 per row, with blue fixed, so every pixel of the 7
    // by 5 picture differs. A tile shifted by one pixel fails.
    TGradBitmap b(7, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            b.SetPixel(x, y, static_cast<TColor>(RGB(30 * x + 10, 45 * y + 5, 200)));
    return b;
}

TEST_F(GradPanTest, TileRepeatsThePictureFromTheInsetOnwards) {
    TGradBitmap pattern = Pattern();
    pan->Color = clNavy;
    pan->BevelWidth = 2;
    pan->BorderWidth = 3;
    pan->Bitmap = &pattern;
    pan->BackGroundEffect = bdTileImage;
    for (bool ctl3D : {false, true}) {
        pan->Ctl3D = ctl3D;
        // With Ctl3D the inset is twice the bevel plus the border, 2 * 2 + 3 = 7. Without it the
        // tiles start at the panel's corner.
        const int inset = ctl3D ? 2 * 2 + 3 : 0;
        // With Ctl3D: (256 - 14) / 7 + 1 = 35 columns and (256 - 14) / 5 + 1 = 49 rows, which
        // reach 7 + 245 = 252, so columns and rows 252 to 255 keep the navy Color. Without it, 37
        // columns and 52 rows cover more than 256 pixels, so nothing stays uncovered.
        const int columns = (256 - 2 * inset) / 7 + 1, rows = (256 - 2 * inset) / 5 + 1;
        const TPixels p = Capture();
        int wrong = 0;
        for (int y = 0; y < p.Height; ++y)
            for (int x = 0; x < p.Width; ++x) {
                // The tiles are counted on the width less both insets but start at the inset:
                // the last columns and rows may stay uncovered.
                const bool covered =
                    x >= inset && y >= inset && x < inset + columns * 7 && y < inset + rows * 5;
                const COLORREF want =
                    !covered
                        ? RGB(0, 0, 128)
                        : static_cast<COLORREF>(pattern.Pixel((x - inset) % 7, (y - inset) % 5));
                if (p.At(x, y) != want && wrong++ < 5)
                    ADD_FAILURE() << "Ctl3D " << ctl3D << " at " << x << "," << y;
            }
        EXPECT_EQ(wrong, 0);
    }
}

// A .bmp file of 3 x 2 pixels, 24 bits, rows from the bottom as the format keeps them.
TEST_F(GradPanTest, APictureIsReadFromABitmapFile) {
    const COLORREF top[3] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)};
    const COLORREF bottom[3] = {RGB(10, 20, 30), RGB(200, 100, 50), RGB(255, 255, 255)};
    std::string data;
    // Writes v as the given number of bytes, low byte first, as the BMP format stores its fields.
    const auto put = [&](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            data += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    const int rowBytes = 12; // 9 bytes of pixels, padded to 4
    // A 14-byte file header and a 40-byte information header put the pixels at offset 54. The file
    // size is 54 + 2 * 12 = 78, the height of 2 is positive so rows run from the bottom up, and
    // the fields are one plane, 24 bits, uncompressed, an image size of 24 bytes, two resolution
    // fields and no palette.
    data += "BM";
    put(54 + 2 * rowBytes, 4);
    put(0, 4);
    put(54, 4);
    put(40, 4);
    put(3, 4);
    put(2, 4);
    put(1, 2);
    put(24, 2);
    put(BI_RGB, 4);
    put(2 * rowBytes, 4);
    put(2835, 4);
    put(2835, 4);
    put(0, 4);
    put(0, 4);
    // Each pixel is stored as blue, green, red, and three zero bytes bring each 9-byte row up to
    // 12.
    for (const COLORREF* row : {bottom, top}) {
        for (int x = 0; x < 3; ++x) {
            data += static_cast<char>(GetBValue(row[x]));
            data += static_cast<char>(GetGValue(row[x]));
            data += static_cast<char>(GetRValue(row[x]));
        }
        data += std::string(3, '\0');
    }
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    // The process id in the name keeps test runs that happen at the same time from sharing a file.
    const std::string file =
        std::string(temp) + "gradpan-" + std::to_string(GetCurrentProcessId()) + ".bmp";
    HANDLE h = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &written, nullptr);
    CloseHandle(h);

    TGradBitmap picture;
    int changes = 0;
    picture.OnChange = [&] { ++changes; };
    const bool loaded = picture.LoadFromFile(file);
    // The file is deleted before the ASSERT, because a failing ASSERT returns at once and would
    // otherwise leave the file behind.
    DeleteFileA(file.c_str());
    ASSERT_TRUE(loaded);
    // A successful load must raise OnChange exactly once.
    EXPECT_EQ(changes, 1);
    ASSERT_EQ(picture.Width(), 3);
    ASSERT_EQ(picture.Height(), 2);
    for (int x = 0; x < 3; ++x) {
        EXPECT_EQ(static_cast<COLORREF>(picture.Pixel(x, 0)), top[x]) << x;
        EXPECT_EQ(static_cast<COLORREF>(picture.Pixel(x, 1)), bottom[x]) << x;
    }
    // The second load fails because the file is gone, and the picture keeps its 3 by 2 size.
    EXPECT_FALSE(picture.LoadFromFile(file)) << "the file is gone";
    EXPECT_EQ(picture.Width(), 3) << "a failed read keeps the picture";
}

TEST_F(GradPanTest, TheDefaultPictureTilesAsFramedSquares) {
    pan->BackGroundEffect = bdTileImage;
    const TPixels p = Capture();
    // The default 50 by 50 picture is tiled from (0, 0). (48, 25) is the frame, (50, 25) is the
    // next tile's frame at its column 0, and (250, 250) falls on a tile's corner because 250 mod
    // 50 = 0.
    EXPECT_EQ(p.At(0, 0), RGB(0, 0, 0));
    EXPECT_EQ(p.At(25, 25), RGB(255, 255, 255));
    EXPECT_EQ(p.At(48, 25), RGB(0, 0, 0));
    EXPECT_EQ(p.At(50, 25), RGB(0, 0, 0));
    EXPECT_EQ(p.At(75, 75), RGB(255, 255, 255));
    EXPECT_EQ(p.At(250, 250), RGB(0, 0, 0));
}

TEST_F(GradPanTest, StretchFillsTheInsetRectangleLessItsLastColumnAndRow) {
    TGradBitmap four(2, 2);
    four.SetPixel(0, 0, clRed);
    four.SetPixel(1, 0, clLime);
    four.SetPixel(0, 1, clBlue);
    four.SetPixel(1, 1, clYellow);
    pan->Color = clNavy;
    pan->BevelWidth = 2;
    pan->BorderWidth = 3;
    pan->Bitmap = &four;
    pan->BackGroundEffect = bdStretchImage;
    for (bool ctl3D : {false, true}) {
        pan->Ctl3D = ctl3D;
        const int inset = ctl3D ? 7 : 0;
        // With inset 7, right = 248. That edge is exclusive, so columns 248 to 255 stay navy, and
        // without Ctl3D column 255 alone does. midX is (7 + 248) / 2 = 127 in the first case and
        // (0 + 255) / 2 = 127 in the second.
        const int right = 256 - inset - 1, bottom = 256 - inset - 1; // exclusive
        const int midX = (inset + right) / 2, midY = (inset + bottom) / 2;
        const TPixels p = Capture();
        const auto quadrant = [&](int x, int y) -> COLORREF {
            if (x < inset || y < inset || x >= right || y >= bottom)
                return RGB(0, 0, 128);
            // Each pixel of the 2 by 2 picture stretches over a quarter of the rectangle: red at
            // top left, lime at top right, blue at bottom left, yellow at bottom right.
            const bool r = x >= midX, b = y >= midY;
            return b ? (r ? RGB(255, 255, 0) : RGB(0, 0, 255))
                     : (r ? RGB(0, 255, 0) : RGB(255, 0, 0));
        };
        // Away from the middle lines, where the stretching decides which half a pixel takes.
        const int xs[] = {0, inset, inset + 10, midX - 3, midX + 3, right - 1, right, 255};
        for (int x : xs)
            for (int y : xs) {
                // Every sample lies within 0 to 255 for both insets, so this guard only matters if
                // the sample points change.
                if (x < 0 || y < 0 || x > 255 || y > 255)
                    continue;
                EXPECT_EQ(p.At(x, y), quadrant(x, y))
                    << "Ctl3D " << ctl3D << " at " << x << "," << y;
            }
    }
}

// A picture of no width or no height counts as none: the picture effects then paint the start
// colour, as without a picture.
TEST_F(GradPanTest, APictureWithoutWidthOrHeightPaintsTheStartColour) {
    const struct { int width, height; } sizes[] = {{0, 0}, {0, 50}, {50, 0}};
    // Ctl3D and a border are on, yet no pixel may differ from olive. The start colour is expected
    // to cover the inset frame too, where the picture cases leave navy.
    pan->ColorStart = clOlive;
    pan->Color = clNavy;
    pan->Ctl3D = true;
    pan->BorderWidth = 2;
    for (const auto& s : sizes)
        for (TDirection effect : {bdTileImage, bdStretchImage}) {
            TGradBitmap none(s.width, s.height);
            pan->Bitmap = &none;
            pan->BackGroundEffect = effect;
            const TPixels p = Capture();
            EXPECT_EQ(p.Count([](COLORREF c) { return c != RGB(128, 128, 0); }), 0)
                << s.width << "x" << s.height << " effect " << effect;
        }
}

// ---- bevels and frames ----

TEST_F(GradPanTest, BevelsAndBorderFramesAreDrawnOverTheBackground) {
    // The outer bevel is raised, 2 pixels, then a border of 3 in Color, then the inner bevel,
    // lowered, 2 pixels. The background starts 2 + 3 + 2 = 7 pixels in.
    pan->BackGroundEffect = bdFlat;
    pan->ColorStart = clGreen;
    pan->Color = clNavy;
    pan->BevelOuter = bvRaised;
    pan->BevelInner = bvLowered;
    pan->BevelWidth = 2;
    pan->BorderWidth = 3;
    pan->Ctl3D = true;
    const TPixels p = Capture();
    const COLORREF white = RGB(255, 255, 255), gray = RGB(128, 128, 128), navy = RGB(0, 0, 128),
                   green = RGB(0, 128, 0);
    // Across the middle of the top and bottom edges, and of the left and right edges.
    const COLORREF acrossTop[] = {white, white, navy, navy, navy, gray, gray, green};
    // Raised shows white on the top and left and gray on the bottom and right; lowered shows the
    // reverse, so the bottom and right rows mirror the top's.
    const COLORREF acrossBottom[] = {gray, gray, navy, navy, navy, white, white, green};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(p.At(128, i), acrossTop[i]) << "top " << i;
        EXPECT_EQ(p.At(i, 128), acrossTop[i]) << "left " << i;
        EXPECT_EQ(p.At(128, 255 - i), acrossBottom[i]) << "bottom " << i;
        EXPECT_EQ(p.At(255 - i, 128), acrossBottom[i]) << "right " << i;
    }
}

TEST_F(GradPanTest, WithoutCtl3DNoFramesAndASingleOuterOffset) {
    pan->BackGroundEffect = bdFlat;
    pan->ColorStart = clGreen;
    pan->Color = clNavy;
    pan->BevelOuter = bvNone;
    pan->BevelInner = bvRaised;
    pan->BevelWidth = 1;
    pan->BorderWidth = 2;
    const TPixels p = Capture();
    // Inner offset 1 + 2 without an outer bevel.
    const COLORREF green = RGB(0, 128, 0);
    // Without Ctl3D the border gap is not filled with navy; the green background shows there, and
    // the one-pixel inner raised bevel sits at offset 3.
    const COLORREF acrossTop[] = {green, green, green, RGB(255, 255, 255), green};
    const COLORREF acrossBottom[] = {green, green, green, RGB(128, 128, 128), green};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(p.At(128, i), acrossTop[i]) << "top " << i;
        EXPECT_EQ(p.At(128, 255 - i), acrossBottom[i]) << "bottom " << i;
    }
}

// ---- caption ----

// The caption's place for each alignment, for a panel of 300 x 200 with border 3 and bevel 2
// (B = 5) and a text height of 20.
TEST_F(GradPanTest, CaptionPlaceFollowsAlignmentVertAlignAndRotation) {
    pan->SetBounds(0, 0, 300, 200);
    pan->BorderWidth = 3;
    pan->BevelWidth = 2;
    struct Case {
        TTextRotation rotation;
        TAlignment alignment;
        TVertAlign vert;
        int x, y;
        UINT align;
    };
    // CaptionPlace is given the text height 20 directly, with no painting, so this checks the
    // arithmetic alone. Upright text lies 7 in from each side (7 and 300 - 7 = 293) and is centred
    // at 150, and vlCenter gives y = (200 - 20) / 2 = 90 for every rotation.
    const Case cases[] = {
        {trNone, taLeftJustify, vlTop, 7, 7, TA_LEFT},
        {trNone, taRightJustify, vlCenter, 293, 90, TA_RIGHT},
        {trNone, taCenter, VlBottom, 150, 174, TA_CENTER},
        {TrUp, taLeftJustify, vlTop, 7, 7, TA_RIGHT},
        {TrUp, taRightJustify, vlCenter, 274, 90, TA_CENTER},
        {TrUp, taCenter, VlBottom, 140, 194, TA_LEFT},
        {TrDown, taLeftJustify, vlTop, 26, 6, TA_LEFT},
        {TrDown, taRightJustify, vlCenter, 293, 90, TA_CENTER},
        {TrDown, taCenter, VlBottom, 160, 193, TA_RIGHT},
    };
    for (const Case& c : cases) {
        pan->TextRotation = c.rotation;
        pan->Alignment = c.alignment;
        pan->VertAlign = c.vert;
        const TGradPan::TCaptionPlace place = pan->CaptionPlace(20);
        EXPECT_EQ(place.X, c.x) << c.rotation << " " << c.alignment << " " << c.vert;
        EXPECT_EQ(place.Y, c.y) << c.rotation << " " << c.alignment << " " << c.vert;
        // TA_TOP is expected in every case, combined with the horizontal flag the table gives.
        EXPECT_EQ(place.Align, c.align | TA_TOP)
            << c.rotation << " " << c.alignment << " " << c.vert;
    }
}

struct Copy {
    // An offset from the face's place and the colour drawn there.
    int dx, dy;
    COLORREF color;
};

struct EffectCase {
    TTextEffect effect;
    std::vector<Copy> copies; // before the face, in order
};

// Red for the face and blue for the shadow colour, so each kind of copy can be told apart in a
// failure message.
const COLORREF Face = RGB(255, 0, 0), Shade = RGB(0, 0, 255), Black = RGB(0, 0, 0);

std::string EffectName(const testing::TestParamInfo<EffectCase>& info) {
    // The names are picked by the enum's value, so their order must follow TTextEffect.
    const char* names[] = {"None", "Shadow", "Raised", "Lowered", "Embossed"};
    return names[info.param.effect];
}

class TextEffects : public GradPanTest, public testing::WithParamInterface<EffectCase> {};

// The panel's picture equals the copies and the face drawn by the test itself at (3, 3), the top
// left place without bevels and border.
TEST_P(TextEffects, CopiesAndFaceLieWhereTheEffectPutsThem) {
    const EffectCase c = GetParam();
    // A white flat background lets the reference be drawn by plain GDI calls alone: a white fill,
    // then the text in the panel's own LOGFONT.
    pan->SetBounds(0, 0, 256, 80);
    pan->BackGroundEffect = bdFlat;
    pan->ColorStart = clWhite;
    pan->ColorShadow = static_cast<TColor>(Shade);
    pan->Font.Height = -24;
    pan->Font.Style = TFontStyles{fsBold};
    pan->Font.Color = static_cast<TColor>(Face);
    pan->Alignment = taLeftJustify;
    pan->VertAlign = vlTop;
    pan->TextEffect = c.effect;
    pan->Caption = "Текст";
    const TPixels got = Capture();
    const std::wstring text = ToWide("Текст");
    const TPixels want = RenderPixels(got.Width, got.Height, [&](HDC dc) {
        const RECT all{0, 0, got.Width, got.Height};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        const LOGFONTW lf = pan->Font.LogFont();
        HFONT font = CreateFontIndirectW(&lf);
        HGDIOBJ old = SelectObject(dc, font);
        SetBkMode(dc, TRANSPARENT);
        SetTextAlign(dc, TA_LEFT | TA_TOP);
        std::vector<Copy> copies = c.copies;
        // The face is drawn last, over the copies, as the effect is expected to draw it.
        copies.push_back({0, 0, Face});
        for (const Copy& copy : copies) {
            SetTextColor(dc, copy.color);
            TextOutW(dc, 3 + copy.dx, 3 + copy.dy, text.c_str(), static_cast<int>(text.size()));
        }
        SelectObject(dc, old);
        DeleteObject(font);
    });
    // Unless the reference really drew the face, an empty panel would match an empty reference and
    // the test would pass for nothing.
    ASSERT_GT(want.Count([](COLORREF v) { return v == Face; }), 20) << "the face is drawn";
    int wrong = 0;
    // Pixels are compared exactly, so any change in a copy's place, colour or drawing order shows.
    for (int y = 0; y < got.Height; ++y)
        for (int x = 0; x < got.Width; ++x)
            if (got.At(x, y) != want.At(x, y) && wrong++ < 5)
                ADD_FAILURE() << "at " << x << "," << y << std::hex << ": " << got.At(x, y)
                              << " not " << want.At(x, y);
    EXPECT_EQ(wrong, 0);
}

// Raised draws shade up and to the left with black down and to the right, Lowered does the
// opposite, and Embossed draws shade on all four sides.
INSTANTIATE_TEST_SUITE_P(
    GradPan, TextEffects,
    testing::Values(
        EffectCase{tenone, {}}, EffectCase{teShadow, {{1, 1, Shade}}},
        EffectCase{teRaised, {{-1, 0, Shade}, {0, -1, Shade}, {1, 0, Black}, {0, 1, Black}}},
        EffectCase{teLowered, {{1, 0, Shade}, {0, 1, Shade}, {-1, 0, Black}, {0, -1, Black}}},
        EffectCase{teEmbossed, {{-1, 0, Shade}, {1, 0, Shade}, {0, -1, Shade}, {0, 1, Shade}}}),
    EffectName);

TEST_F(GradPanTest, AnEffectOutsideItsRangeDrawsNoCaptionButTheBevels) {
    pan->BackGroundEffect = bdFlat;
    pan->ColorStart = clWhite;
    pan->BevelOuter = bvLowered;
    pan->Font.Color = clBlack;
    pan->Font.Height = -24;
    pan->Caption = "Текст";
    // 7 lies outside TTextEffect's values, and nothing may be drawn in the panel apart from its
    // 2-pixel edge. The lowered bevel's top edge must still show gray.
    pan->TextEffect = static_cast<TTextEffect>(7);
    TPixels p = Capture();
    EXPECT_EQ(p.Count(RECT{2, 2, 254, 254}, [](COLORREF c) { return c != RGB(255, 255, 255); }), 0);
    EXPECT_EQ(p.At(128, 0), RGB(128, 128, 128));
    pan->TextEffect = tenone;
    // An out-of-range rotation must likewise leave the inside white.
    pan->TextRotation = static_cast<TTextRotation>(5);
    p = Capture();
    EXPECT_EQ(p.Count(RECT{2, 2, 254, 254}, [](COLORREF c) { return c != RGB(255, 255, 255); }), 0);
    pan->TextRotation = trNone;
    p = Capture();
    // With the same settings and a valid rotation, the caption does draw. This shows that the
    // empty pictures came from the out-of-range values and not from the setup.
    EXPECT_GT(p.Count(Dark), 20);
}

// ---- rotated caption ----

struct RotationCase {
    TTextRotation rotation;
    TAlignment alignment;
    TVertAlign vert;
};

// Where a rotated text drawn at (x, y) with alignment align lies: its extent is length along the
// text and height across it.
RECT RotatedBox(TTextRotation rotation, int x, int y, UINT align, int length, int height) {
    // Only the horizontal flag matters here. For TrUp with TA_LEFT, y = 300 and length 100, the
    // box runs from y 200 to 300, and from x to x + height.
    const UINT h = align & (TA_LEFT | TA_RIGHT | TA_CENTER);
    int from, to; // along y
    if (rotation == TrUp) {
        // Runs upwards; the glyphs' tops face the left, so the text lies right of x.
        from = h == TA_LEFT ? y - length : h == TA_RIGHT ? y : y - length / 2;
        return RECT{x, from, x + height, from + length};
    }
    // Runs downwards; the glyphs' tops face the right, so the text lies left of x.
    from = h == TA_LEFT ? y : h == TA_RIGHT ? y - length : y - length / 2;
    to = from + length;
    return RECT{x - height, from, x, to};
}

RECT Grow(RECT r, int by) {
    // Works on a copy and widens it by the same amount on every side.
    InflateRect(&r, by, by);
    return r;
}

// The text's size in the font, or (outline) in the outline font of its description that a turned
// text needs.
SIZE Extent(const TFont& font, const std::string& text, bool outline = false) {
    // Measured on the screen's DC. OUT_TT_PRECIS asks for a TrueType face, which turned text
    // needs, so the turned caption's length is taken from that font rather than from the upright
    // one.
    LOGFONTW lf = font.LogFont();
    if (outline)
        lf.lfOutPrecision = OUT_TT_PRECIS;
    HFONT handle = CreateFontIndirectW(&lf);
    const std::wstring wide = ToWide(text);
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, handle);
    SIZE size{0, 0};
    GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    DeleteObject(handle);
    return size;
}

std::string RotationName(const testing::TestParamInfo<RotationCase>& info) {
    const char* alignments[] = {"Left", "Right", "Center"};
    const char* verts[] = {"Top", "Center", "Bottom"};
    // The names are picked by the enum's values, so the arrays must follow TAlignment and
    // TVertAlign.
    return std::string(info.param.rotation == TrUp ? "Up" : "Down") +
           alignments[info.param.alignment] + verts[info.param.vert];
}

class Rotation : public GradPanTest, public testing::WithParamInterface<RotationCase> {};

// Dark pixels fill the rotated text's box along its whole length, and none lie outside it.
TEST_P(Rotation, TheTurnedCaptionLiesInItsBox) {
    const RotationCase c = GetParam();
    // A tall, narrow panel gives the turned text its length along the height.
    Make(160, 400);
    pan->BackGroundEffect = bdFlat;
    pan->ColorStart = clWhite;
    pan->Font.Height = -16;
    pan->Font.Color = clBlack;
    pan->TextEffect = tenone;
    pan->Caption = "Поворот текста";
    pan->Alignment = c.alignment;
    pan->VertAlign = c.vert;
    pan->TextRotation = c.rotation;
    // The place from the upright font's height, the box from the turned one's size.
    const int t = Extent(pan->Font, "^_").cy;
    const SIZE text = Extent(pan->Font, "Поворот текста", true);
    const TGradPan::TCaptionPlace place = pan->CaptionPlace(t);
    const RECT box = RotatedBox(c.rotation, place.X, place.Y, place.Align, text.cx, text.cy);
    // Allows for glyphs that reach past the measured extent: at least 4 pixels, or a third of a
    // line for larger fonts.
    const int slack = std::max(4, t / 3);
    const TPixels p = Capture();
    const RECT ink = p.Bounds(Dark);
    // All dark pixels minus those inside the widened box must be zero, so no ink may fall outside
    // it.
    EXPECT_EQ(p.Count(Dark) - p.Count(Grow(box, slack), Dark), 0)
        << "ink outside the box (" << box.left << "," << box.top << ")-(" << box.right << ","
        << box.bottom << "), ink (" << ink.left << "," << ink.top << ")-(" << ink.right << ","
        << ink.bottom << ")";
    // Upright along the panel: as long as the text, as wide as a line at most.
    EXPECT_GE(ink.bottom - ink.top, text.cx * 8 / 10);
    EXPECT_LE(ink.right - ink.left, text.cy + slack);
}

// Both rotations run at both ends and at the centre, including the mixed pairs that put the text
// against opposite corners.
INSTANTIATE_TEST_SUITE_P(GradPan, Rotation,
                         testing::Values(RotationCase{TrUp, taLeftJustify, vlTop},
                                         RotationCase{TrUp, taCenter, vlCenter},
                                         RotationCase{TrUp, taRightJustify, VlBottom},
                                         RotationCase{TrUp, taLeftJustify, VlBottom},
                                         RotationCase{TrUp, taRightJustify, vlTop},
                                         RotationCase{TrDown, taLeftJustify, vlTop},
                                         RotationCase{TrDown, taCenter, vlCenter},
                                         RotationCase{TrDown, taRightJustify, VlBottom},
                                         RotationCase{TrDown, taRightJustify, vlTop},
                                         RotationCase{TrDown, taLeftJustify, VlBottom}),
                         RotationName);

// A caption longer than 255 characters is drawn to its end: ink reaches past the place where its
// first 255 characters end.
TEST_F(GradPanTest, ALongTurnedCaptionIsDrawnWhole) {
    for (TTextRotation rotation : {TrUp, TrDown}) {
        // 255 narrow letters followed by 40 wide ones make a tail long enough to see.
        const std::string head(255, 'I');
        const std::string caption = head + std::string(40, 'W');
        TFont font;
        font.Height = -11;
        const SIZE all = Extent(font, caption, true), first = Extent(font, head, true);
        const int t = Extent(font, "^_").cy;
        // The tail must be longer than ten lines, so the trimmed stretch checked below keeps a
        // real length.
        ASSERT_GT(all.cx - first.cx, 10 * t) << "the tail is long enough to see";
        // The panel is as long as the whole caption plus 40 pixels, so the full text fits.
        Make(t * 4, all.cx + 40);
        pan->Font.Height = -11;
        pan->BackGroundEffect = bdFlat;
        pan->ColorStart = clWhite;
        pan->Font.Color = clBlack;
        pan->TextEffect = tenone;
        pan->Alignment = taLeftJustify;
        // Starts at the bottom going up, or at the top going down.
        pan->VertAlign = rotation == TrUp ? VlBottom : vlTop;
        pan->TextRotation = rotation;
        pan->Caption = caption;
        const TGradPan::TCaptionPlace place = pan->CaptionPlace(t);
        const TPixels p = PrintWindowPixels(pan->Handle);
        // The stretch of the panel that only the characters after the 255th cover.
        RECT tail;
        // Going up, the head covers place.Y - first.cx to place.Y and the tail lies above it,
        // ending at place.Y - all.cx; going down, it is the mirror image. Each end is trimmed by
        // one line height so measuring differences do not matter.
        if (rotation == TrUp)
            tail = RECT{0, place.Y - all.cx + t, p.Width, place.Y - first.cx - t};
        else
            tail = RECT{0, place.Y + first.cx + t, p.Width, place.Y + all.cx - t};
        EXPECT_GT(p.Count(tail, Dark), (tail.bottom - tail.top) / 2)
            << "rotation " << rotation << ": the end of the caption is there";
        const RECT ink = p.Bounds(Dark);
        // The ink must span the whole caption, less a line at each end.
        EXPECT_GE(ink.bottom - ink.top, all.cx - 2 * t) << "rotation " << rotation;
    }
}

// ---- hit test and move ----

TEST_F(GradPanTest, AMoveablePanelAnswersTheHitTestByItsBorders) {
    pan->SetBounds(10, 10, 100, 80);
    pan->Moveable = true;
    pan->Marge = 6;
    const struct {
        int x, y;
        LRESULT answer;
    } cases[] = {
        {3, 3, HTTOPLEFT},       {0, 79, HTBOTTOMLEFT}, {5, 40, HTLEFT},     {97, 2, HTTOPRIGHT},
        {99, 77, HTBOTTOMRIGHT}, {95, 40, HTRIGHT},     {50, 5, HTTOP},      {50, 75, HTBOTTOM},
        {50, 40, HTCAPTION},     {6, 6, HTCAPTION},     {94, 74, HTCAPTION},
    };
    for (const auto& c : cases) {
        POINT at{c.x, c.y};
        // WM_NCHITTEST takes screen coordinates, so the client points are converted first.
        ClientToScreen(pan->Handle, &at);
        EXPECT_EQ(SendMessageW(pan->Handle, WM_NCHITTEST, 0, MAKELPARAM(at.x, at.y)), c.answer)
            << c.x << "," << c.y;
    }
    pan->Moveable = false;
    for (const auto& c : cases) {
        POINT at{c.x, c.y};
        ClientToScreen(pan->Handle, &at);
        // Once Moveable is off, every point answers HTNOWHERE, the borders included.
        EXPECT_EQ(SendMessageW(pan->Handle, WM_NCHITTEST, 0, MAKELPARAM(at.x, at.y)), HTNOWHERE)
            << c.x << "," << c.y;
    }
}

TEST_F(GradPanTest, MovingThePanelCallsOnPanelMoveWithThePanel) {
    std::vector<TObject*> senders;
    // Every call's sender is recorded, so both the number of calls and who sent them can be
    // checked.
    pan->OnPanelMove = [&](TObject* sender) { senders.push_back(sender); };
    pan->Left = 30;
    ASSERT_EQ(senders.size(), 1u);
    EXPECT_EQ(senders[0], pan);
    EXPECT_EQ(pan->Left, 30);
    // A change of size alone must not call OnPanelMove.
    pan->Width = 90; // a resize without a move
    EXPECT_EQ(senders.size(), 1u);
}

} // namespace
