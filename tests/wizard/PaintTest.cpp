// What the wizard shows where the picture is the behaviour: the navigation buttons drawn over the
// notebook's pages.
#include "WizardFixture.h"

#include "../tile/Pixels.h"

namespace {

using Paint = WizardFixture;

// The pixels of the arrow glyph (pure blue) inside a control's place on the window.
int BluePixelsOver(const TPixels& window, HWND form, TWinControl* control) {
    RECT r;
    GetWindowRect(control->Handle, &r);
    MapWindowPoints(nullptr, form, reinterpret_cast<POINT*>(&r), 2);
    return window.Count(r, [](COLORREF c) { return c == RGB(0, 0, 255); });
}

TEST_F(Paint, TheNavigationButtonsShowOverEveryPage) {
    TPackageContents contents;
    contents.Setups = "Count=1\r\nCustom=1\r\nSetup1=Полная\r\nGroups1=1,2\r\n";
    ASSERT_NO_FATAL_FAILURE(MakePackage(contents));
    ASSERT_TRUE(Open());
    const HWND form = frmInstall->Handle;
    for (int page : {0, 1, 2}) {
        SCOPED_TRACE(page);
        if (page == 2) {
            ASSERT_TRUE(Click(frmInstall->SetupButtons[1]));
            ASSERT_EQ(Until([] { return frmInstall->FSetupIndex == -1; }), TWalk::Reached);
        }
        if (page > 0) {
            ASSERT_TRUE(Click(frmInstall->NextBtn));
            ASSERT_EQ(UntilPage(page), TWalk::Reached);
        }
        ASSERT_TRUE(PumpUntilPainted(form));
        const TPixels pixels = CaptureWindow(form);
        EXPECT_GT(BluePixelsOver(pixels, form, frmInstall->NextBtn), 10);
        // Back is disabled on the first page: its arrow is grey there.
        if (page > 0)
            EXPECT_GT(BluePixelsOver(pixels, form, frmInstall->PrevBtn), 10);
        else
            EXPECT_EQ(BluePixelsOver(pixels, form, frmInstall->PrevBtn), 0);
    }
}

} // namespace
