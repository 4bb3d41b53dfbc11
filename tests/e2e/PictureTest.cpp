// Pictures of the installer's windows where the picture is the behaviour: the backdrop's gradient
// and title, and the glyphs of the wizard's buttons. Taken from the screen under Xvfb.
#include <windows.h>

#include "E2EFixture.h"

#include "MainForm.h"

#include <cmath>
#include <functional>

namespace e2e {
namespace {

using namespace installer;

struct TArea {
    int Left, Top, Right, Bottom; // in the picture
};

int Count(const TScreenshot& shot, const TArea& a, const std::function<bool(COLORREF)>& is) {
    int n = 0;
    for (int y = a.Top; y < a.Bottom; ++y)
        for (int x = a.Left; x < a.Right; ++x)
            if (is(shot.Pixel(x, y)))
                ++n;
    return n;
}

bool Near(COLORREF c, int r, int g, int b, int tolerance = 40) {
    return c != CLR_INVALID && std::abs(GetRValue(c) - r) <= tolerance &&
           std::abs(GetGValue(c) - g) <= tolerance && std::abs(GetBValue(c) - b) <= tolerance;
}

// A control's place inside a picture of its window.
TArea AreaOf(const SeenDialog& window, int id) {
    for (const SeenControl& c : window.Controls)
        if (c.Id == id)
            return {c.Bounds.left - window.Bounds.left, c.Bounds.top - window.Bounds.top,
                    c.Bounds.right - window.Bounds.left, c.Bounds.bottom - window.Bounds.top};
    ADD_FAILURE() << "no control " << id;
    return {0, 0, 0, 0};
}

// The colour of band i of 128 from colour towards black, channel by channel as the gradient
// computes it: the start plus i steps of a 128th of the way, cut to an integer.
COLORREF Band(COLORREF start, int i) {
    auto channel = [i](int from) { return static_cast<int>(from + i * ((0.0 - from) / 128.0)); };
    return RGB(channel(GetRValue(start)), channel(GetGValue(start)), channel(GetBValue(start)));
}

struct BackdropCase {
    const char* Name;
    COLORREF Color;
    COLORREF TitleColor;
};

class Backdrop : public E2E, public ::testing::WithParamInterface<BackdropCase> {};

TEST_P(Backdrop, AGradientFromTheScriptsColourToBlackWithTheTitleAtItsTop) {
    const BackdropCase& c = GetParam();
    TScriptOptions o;
    o.Color = static_cast<int>(c.Color);
    ASSERT_TRUE(Start(o));
    // The warning comes once the window has been set up, the backdrop behind it.
    ASSERT_TRUE(Session->WaitWindow(WarningCaption));
    HWND backdrop = Session->Driver.Find(BackdropClass, "");
    ASSERT_NE(backdrop, nullptr);
    const SeenDialog seen = WindowDriver::Read(backdrop);
    EXPECT_EQ(seen.Bounds.right - seen.Bounds.left, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(seen.Bounds.bottom - seen.Bounds.top, GetSystemMetrics(SM_CYSCREEN));
    EXPECT_FALSE(IsWindowEnabled(backdrop));
    // Down the left edge, left of the title and of the centred wizard: band by band.
    struct Sample {
        int Y;
        COLORREF Expected;
    };
    std::vector<Sample> samples;
    const int height = seen.Bounds.bottom - seen.Bounds.top;
    for (const int y : {0, 1, height / 4, height / 2, height * 3 / 4, height - 1}) {
        int band = 0;
        while (band < 127 && MulDiv(band + 1, height, 128) <= y)
            ++band;
        samples.push_back({y, Band(c.Color, band)});
    }
    // The title at the top left in its colour, with a black shadow; nothing of it lower down.
    const TArea title{3, 3, 420, 40};
    const TArea below{3, 60, 200, 120};
    auto titleColour = [&](COLORREF p) {
        return Near(p, GetRValue(c.TitleColor), GetGValue(c.TitleColor), GetBValue(c.TitleColor));
    };
    auto black = [](COLORREF p) { return Near(p, 0, 0, 0, 30); };
    auto shows = [&](const TScreenshot& shot) {
        for (const Sample& s : samples)
            if (shot.Pixel(1, s.Y) != s.Expected)
                return false;
        return Count(shot, title, titleColour) > 60 && Count(shot, title, black) > 20 &&
               Count(shot, below, titleColour) == 0;
    };
    const TScreenshot shot = WindowDriver::CaptureUntil(backdrop, shows);
    ASSERT_EQ(shot.Height, height);
    for (const Sample& s : samples)
        EXPECT_EQ(shot.Pixel(1, s.Y), s.Expected) << "at y " << s.Y;
    EXPECT_GT(Count(shot, title, titleColour), 60);
    EXPECT_GT(Count(shot, title, black), 20);
    EXPECT_EQ(Count(shot, below, titleColour), 0);

    ASSERT_TRUE(Session->Answer(WarningCaption, IDOK).Pressed);
    ASSERT_TRUE(Session->WaitForPage(pgStart));
    ASSERT_TRUE(Session->PressWizard(CancelText));
    ASSERT_TRUE(Session->Answer(ConfirmCaption, IDYES).Pressed);
    ASSERT_NO_FATAL_FAILURE(ExpectEnded());
}

INSTANTIATE_TEST_SUITE_P(E2E, Backdrop,
                         ::testing::Values(BackdropCase{"Blue", RGB(0x40, 0x80, 0xC0),
                                                        RGB(0, 255, 0)},
                                           // On lime the title is yellow.
                                           BackdropCase{"Lime", RGB(0, 255, 0), RGB(255, 255, 0)}),
                         [](const ::testing::TestParamInfo<BackdropCase>& info) {
                             return std::string(info.param.Name);
                         });

TEST_F(E2E, TheWizardsButtonsShowTheirGlyphs) {
    ASSERT_TRUE(Start({}));
    ASSERT_TRUE(Session->PassOpening(false));
    ASSERT_TRUE(Session->WaitForPage(pgStart));
    HWND wizard = Session->Wizard();
    SeenDialog seen = WindowDriver::Read(wizard);
    auto blue = [](COLORREF p) { return p == RGB(0, 0, 255); };
    auto red = [](COLORREF p) { return p == RGB(255, 0, 0); };
    auto green = [](COLORREF p) { return p == RGB(0, 255, 0) || p == RGB(0, 128, 0); };
    // Next: the blue arrow at its right; Back, disabled on the first page: no blue at all; the
    // cancel button's red cross.
    const TArea next = AreaOf(seen, WizardIds::NextBtn);
    const int middle = (next.Left + next.Right) / 2;
    const TArea nextRight{middle, next.Top, next.Right, next.Bottom};
    const TArea nextLeft{next.Left, next.Top, middle, next.Bottom};
    const TArea prev = AreaOf(seen, WizardIds::PrevBtn);
    const TArea cancel = AreaOf(seen, WizardIds::CancelBtn);
    TScreenshot shot = WindowDriver::CaptureUntil(wizard, [&](const TScreenshot& s) {
        return Count(s, nextRight, blue) > 40 && Count(s, nextLeft, blue) == 0 &&
               Count(s, prev, blue) == 0 && Count(s, cancel, red) > 10;
    });
    EXPECT_GT(Count(shot, nextRight, blue), 40);
    EXPECT_EQ(Count(shot, nextLeft, blue), 0);
    EXPECT_EQ(Count(shot, prev, blue), 0);
    EXPECT_GT(Count(shot, cancel, red), 10);

    ASSERT_TRUE(Session->PressWizard(NextText));
    ASSERT_TRUE(Session->Answer(ConfirmCaption, IDYES).Pressed);
    ASSERT_TRUE(Session->WaitForPage(pgFinal));
    // On the Final page Next has become OK with its green check.
    seen = WindowDriver::Read(wizard);
    EXPECT_TRUE(seen.Find("OK"));
    const TArea ok = AreaOf(seen, WizardIds::NextBtn);
    shot = WindowDriver::CaptureUntil(
        wizard, [&](const TScreenshot& s) { return Count(s, ok, green) > 10; });
    EXPECT_GT(Count(shot, ok, green), 10);
    ASSERT_TRUE(Session->PressWizard("OK"));
    ASSERT_NO_FATAL_FAILURE(ExpectEnded());
}

} // namespace
} // namespace e2e
