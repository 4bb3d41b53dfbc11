/*
 * Tests bitmap buttons and the glyphs they draw. The glyph tests read TGlyph pixels as colour
 * indices, count them per colour and column range with CountColor, and check that
 * WithDisabledImage appends a grey copy on the right. TButtonsForm holds an OK, a Cancel and a
 * custom button. The TBitBtn tests check what Kind sets and where ContentRects places the glyph
 * and caption. They also check how the buttons end a modal form when DialogAnswerer presses them
 * or sends keys, and which colours actually reach the screen.
 */
#include <windows.h>

#include "Buttons.h"
#include "DialogAnswerer.h"
#include "Forms.h"
#include "FormsTesting.h"
#include "StdCtrls.h"
#include "WideText.h"

#include <gmock/gmock.h>

namespace {

// Colour indices as TGlyph::Pixel returns them.
constexpr uint8_t Green = 2, Red = 9, Lime = 10, Grey = 8;

// Counts pixels of the given colour in columns fromX up to, but not including, toX over every row;
// passing 18 and 36 looks only at the disabled half of a two-image glyph.
int CountColor(const TGlyph& g, uint8_t color, int fromX, int toX) {
    int n = 0;
    for (int y = 0; y < g.Height(); ++y)
        for (int x = fromX; x < toX; ++x)
            n += g.Pixel(x, y) == color;
    return n;
}

// One standard glyph: its name for the test name, its factory, and the colour index most of it is
// drawn in.
struct GlyphCase {
    const char* label;
    TGlyph (*make)();
    uint8_t main;
};

std::ostream& operator<<(std::ostream& os, const GlyphCase& c) {
    return os << c.label;
}

class StandardGlyph : public testing::TestWithParam<GlyphCase> {};

// A form with a row of bitmap buttons.
class TButtonsForm : public TForm {
public:
    // The client area is 300 by 60, with three 85-wide buttons at left 10, 100 and 190; Kind is
    // set on the first two, while the third gets its caption, a two-image glyph, NumGlyphs 2 and
    // mrYesToAll by hand.
    explicit TButtonsForm(TComponent* owner) : TForm(owner) {
        Caption = "Кнопки с картинками";
        BorderStyle = bsDialog;
        Position = poScreenCenter;
        ClientWidth = 300;
        ClientHeight = 60;
        Ok = Add(10);
        Ok->Kind = bkOK;
        Cancel = Add(100);
        Cancel->Kind = bkCancel;
        Custom = Add(190);
        Custom->Caption = "&Да для всех";
        Custom->Glyph = Glyphs::DoubleCheck().WithDisabledImage();
        Custom->NumGlyphs = 2;
        Custom->ModalResult = mrYesToAll;
    }
    // Creates a button owned by the form and placed on it at the given left edge, 20 from the top,
    // 85 by 25.
    TBitBtn* Add(int left) {
        auto* b = new TBitBtn(this);
        b->Parent = this;
        b->SetBounds(left, 20, 85, 25);
        return b;
    }
    TBitBtn *Ok, *Cancel, *Custom;
};

} // namespace

TEST_P(StandardGlyph, IsEighteenSquareInItsColourAndGreyWhenDisabled) {
    const TGlyph g = GetParam().make();
    ASSERT_EQ(g.Width(), 18);
    ASSERT_EQ(g.Height(), 18);
    // More than 20 pixels must be in the glyph's main colour, and the top corners stay
    // transparent.
    EXPECT_GT(CountColor(g, GetParam().main, 0, 18), 20);
    // The corners show the button face.
    EXPECT_EQ(g.Pixel(0, 0), TGlyph::Transparent);
    EXPECT_EQ(g.Pixel(17, 0), TGlyph::Transparent);

    // The two-image glyph is 36 wide: the left 18 columns equal the original, and every opaque
    // pixel has a grey twin 18 columns to the right, where the main colour never appears.
    const TGlyph both = g.WithDisabledImage();
    ASSERT_EQ(both.Width(), 36);
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 18; ++x) {
            EXPECT_EQ(both.Pixel(x, y), g.Pixel(x, y));
            if (g.Pixel(x, y) != TGlyph::Transparent) {
                EXPECT_EQ(both.Pixel(18 + x, y), Grey) << x << "," << y;
            }
        }
    EXPECT_EQ(CountColor(both, GetParam().main, 18, 36), 0);
}

INSTANTIATE_TEST_SUITE_P(Glyphs, StandardGlyph,
                         testing::Values(GlyphCase{"Check", Glyphs::Check, Green},
                                         GlyphCase{"DoubleCheck", Glyphs::DoubleCheck, Green},
                                         GlyphCase{"NoEntry", Glyphs::NoEntry, Red},
                                         GlyphCase{"Cross", Glyphs::Cross, Red},
                                         GlyphCase{"ArrowRight", Glyphs::ArrowRight, 12},
                                         GlyphCase{"ArrowLeft", Glyphs::ArrowLeft, 12}),
                         [](const testing::TestParamInfo<GlyphCase>& info) {
                             // Names each instance after its label instead of a number.
                             return std::string(info.param.label);
                         });

TEST(Glyph, DoubleCheckHasTwoMarks) {
    const TGlyph g = Glyphs::DoubleCheck();
    // Two marks side by side: green both in the upper left and in the lower right quarter.
    EXPECT_GT(CountColor(Glyphs::Check(), Lime, 0, 18), 0);
    // Check itself uses Lime besides Green, so both count as mark pixels; the quarters split at 9,
    // with x and y 0 to 8 as upper left and 9 to 17 as lower right, and more than five mark pixels
    // in each shows two marks.
    int upperLeft = 0, lowerRight = 0;
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 18; ++x)
            if (g.Pixel(x, y) == Green || g.Pixel(x, y) == Lime) {
                upperLeft += x < 9 && y < 9;
                lowerRight += x >= 9 && y >= 9;
            }
    EXPECT_GT(upperLeft, 5);
    EXPECT_GT(lowerRight, 5);
}

TEST(BitBtn, KindsGiveCaptionResultAndRole) {
    Freed<TButtonsForm> form(new TButtonsForm(nullptr));
    // Kind alone gives the caption, ModalResult, the Default or Cancel role, and a two-image glyph
    // 36 wide.
    EXPECT_EQ(form->Ok->Caption(), "OK");
    EXPECT_EQ(form->Ok->ModalResult, mrOk);
    EXPECT_TRUE(form->Ok->Default);
    EXPECT_FALSE(form->Ok->Cancel);
    EXPECT_EQ(form->Cancel->Caption(), "Отменить");
    EXPECT_EQ(form->Cancel->ModalResult, mrCancel);
    EXPECT_TRUE(form->Cancel->Cancel);
    EXPECT_EQ(form->Ok->NumGlyphs(), 2);
    EXPECT_EQ(form->Ok->Glyph().Width(), 36);

    wchar_t name[32] = {};
    // The window has its own class TBitBtn and owner-drawn button style, and its window text keeps
    // the & of the caption.
    GetClassNameW(form->Ok->Handle, name, 32);
    EXPECT_EQ(FromWide(name), "TBitBtn");
    const DWORD style = static_cast<DWORD>(GetWindowLongW(form->Ok->Handle, GWL_STYLE));
    EXPECT_EQ(style & BS_TYPEMASK, static_cast<DWORD>(BS_OWNERDRAW));
    EXPECT_EQ(GetWindowText1251(form->Custom->Handle), "&Да для всех");
}

TEST(BitBtn, GlyphLeftOrRightOfTheCaption) {
    Freed<TButtonsForm> form(new TButtonsForm(nullptr));
    RECT glyph, text;
    // For an 85 by 25 button, the 18-wide glyph sits left of the text and the pair is centred, so
    // the glyph's left margin equals the text's right margin within one pixel.
    form->Ok->ContentRects(85, 25, glyph, text);
    EXPECT_EQ(glyph.right - glyph.left, 18);
    EXPECT_LT(glyph.right, text.left);
    // Centred together.
    EXPECT_NEAR(glyph.left, 85 - text.right, 1);
    // blGlyphRight swaps the order.
    form->Ok->Layout = blGlyphRight;
    form->Ok->ContentRects(85, 25, glyph, text);
    EXPECT_LT(text.right, glyph.left);
}

TEST(BitBtn, PressedByItsTextEndsTheModalForm) {
    struct Case {
        const char* button;
        int result;
    } cases[] = {{"OK", mrOk}, {"Отменить", mrCancel}, {"Да для всех", mrYesToAll}};
    // A new form for each case, because ShowModal ends each one; the answerer presses the button
    // by its caption text.
    for (const Case& c : cases) {
        Freed<TButtonsForm> form(new TButtonsForm(nullptr));
        DialogAnswerer answer("Кнопки с картинками", c.button);
        EXPECT_EQ(form->ShowModal(), c.result) << c.button;
        EXPECT_TRUE(answer.Wait().Pressed) << c.button;
    }
}

TEST(BitBtn, EnterPressesTheDefaultEscTheCancelButton) {
    for (UINT key : {VK_RETURN, VK_ESCAPE}) {
        Freed<TButtonsForm> form(new TButtonsForm(nullptr));
        // The key is posted to the dialog: Enter selects the Default button (OK) and Escape the
        // Cancel button.
        DialogAnswerer answer("Кнопки с картинками", [key](HWND w, const SeenDialog&) {
            DialogAnswerer::PostKey(w, key);
            return true;
        });
        EXPECT_EQ(form->ShowModal(), key == VK_RETURN ? mrOk : mrCancel);
        answer.Wait();
    }
}

TEST(BitBtn, DisabledButtonCannotBePressed) {
    Freed<TButtonsForm> form(new TButtonsForm(nullptr));
    form->Custom->Enabled = false;
    // PressButton is expected to fail on the disabled button; the callback reports success only
    // then, after Cancel has closed the form.
    DialogAnswerer answer("Кнопки с картинками", [](HWND w, const SeenDialog&) {
        const bool pressed = DialogAnswerer::PressButton(w, "Да для всех");
        DialogAnswerer::PressButton(w, "Отменить");
        return !pressed;
    });
    EXPECT_EQ(form->ShowModal(), mrCancel);
    EXPECT_TRUE(answer.Wait().Pressed);
}

// The picture is the behaviour here: the button shows its glyph, green when enabled and grey
// when disabled.
TEST(BitBtn, PaintsTheNormalOrTheDisabledImage) {
    // Pixels are read from the button's screen DC inside its glyph rectangle once the form has
    // painted, counting both greens, both reds and the grey.
    Freed<TButtonsForm> form(new TButtonsForm(nullptr));
    form->Cancel->Enabled = false;
    form->Show();
    ASSERT_TRUE(PumpUntilPainted(form->Handle));
    auto colours = [](TBitBtn* b) {
        RECT glyph, text;
        b->ContentRects(b->Width, b->Height, glyph, text);
        HDC dc = GetDC(b->Handle);
        int green = 0, red = 0, grey = 0;
        for (int y = glyph.top; y < glyph.bottom; ++y)
            for (int x = glyph.left; x < glyph.right; ++x) {
                const COLORREF c = GetPixel(dc, x, y);
                green += c == RGB(0, 128, 0) || c == RGB(0, 255, 0);
                red += c == RGB(255, 0, 0) || c == RGB(128, 0, 0);
                grey += c == RGB(128, 128, 128);
            }
        ReleaseDC(b->Handle, dc);
        return std::make_tuple(green, red, grey);
    };
    auto [okGreen, okRed, okGrey] = colours(form->Ok);
    // The enabled OK shows its green image; the disabled Cancel shows grey and no red.
    EXPECT_GT(okGreen, 20);
    EXPECT_EQ(okRed, 0);
    auto [cancelGreen, cancelRed, cancelGrey] = colours(form->Cancel);
    EXPECT_EQ(cancelRed, 0);
    EXPECT_GT(cancelGrey, 20);
    (void)okGrey;
    (void)cancelGreen;
}
