#include <windows.h>

#include "FormsTesting.h"
#include "Globals.h"
#include "Pixels.h"
#include "Tile.h"
#include "WideText.h"

#include <gmock/gmock.h>

#include <string>

namespace {

int Channel(COLORREF c, int k) {
    return static_cast<int>((c >> (8 * k)) & 0xFF);
}

// Band i of 128 from the script's colour towards black.
COLORREF Band(COLORREF start, int i) {
    int c[3];
    for (int k = 0; k < 3; ++k)
        c[k] = static_cast<int>(Channel(start, k) + i * ((0 - Channel(start, k)) / 128.0));
    return RGB(c[0], c[1], c[2]);
}

bool Lime(COLORREF c) {
    return GetGValue(c) > 200 && GetRValue(c) < 100 && GetBValue(c) < 100;
}

bool Yellow(COLORREF c) {
    return GetRValue(c) > 200 && GetGValue(c) > 200 && GetBValue(c) < 100;
}

bool Black(COLORREF c) {
    return GetRValue(c) + GetGValue(c) + GetBValue(c) < 60;
}

HWND FindBackdrop() {
    return FindWindowW(L"TfrmTile", nullptr);
}

class Backdrop : public testing::Test {
protected:
    void SetUp() override { IniTitle = "Демонстрационная программа"; }
    void TearDown() override {
        FreeAndNil(frmTile);
        IniTitle.clear();
    }
};

TEST_F(Backdrop, ColourZeroShowsNoWindow) {
    ShowBackdrop(0);
    EXPECT_EQ(frmTile, nullptr);
    EXPECT_EQ(FindBackdrop(), nullptr);
}

TEST_F(Backdrop, ABorderlessDisabledWindowCoversTheScreen) {
    ShowBackdrop(RGB(0, 160, 80));
    ASSERT_NE(frmTile, nullptr);
    HWND window = frmTile->Handle;
    EXPECT_EQ(FindBackdrop(), window);
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_TRUE(IsZoomed(window));
    EXPECT_FALSE(IsWindowEnabled(window));
    const LONG style = GetWindowLongW(window, GWL_STYLE);
    EXPECT_EQ(style & WS_CAPTION, 0);
    EXPECT_EQ(style & WS_THICKFRAME, 0);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor);
    RECT r;
    GetWindowRect(window, &r);
    EXPECT_LE(r.left, monitor.rcWork.left);
    EXPECT_LE(r.top, monitor.rcWork.top);
    EXPECT_GE(r.right, monitor.rcWork.right);
    EXPECT_GE(r.bottom, monitor.rcWork.bottom);
    // The gradient panel fills the whole client area.
    RECT client, fill;
    GetClientRect(window, &client);
    GetClientRect(frmTile->Fill->Handle, &fill);
    EXPECT_EQ(fill.right, client.right);
    EXPECT_EQ(fill.bottom, client.bottom);
    EXPECT_EQ(frmTile->Fill->Caption(), IniTitle);
}

struct TitleCase {
    COLORREF color;
    bool (*face)(COLORREF);
    const char* name;
};

class BackdropPicture : public Backdrop, public testing::WithParamInterface<TitleCase> {};

// 128 bands from the script's colour at the top towards black at the bottom; the title at (3, 3)
// in lime (yellow over a lime backdrop) with a black shadow.
TEST_P(BackdropPicture, GradientDownToBlackAndTheTitleAtTheTopLeft) {
    const TitleCase c = GetParam();
    ShowBackdrop(static_cast<int32_t>(c.color));
    ASSERT_NE(frmTile, nullptr);
    const TPixels p = CaptureWindow(frmTile->Fill->Handle);
    ASSERT_GT(p.Height, 128);

    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, frmTile->Fill->Font.GetHandle());
    const std::wstring title = ToWide(IniTitle);
    SIZE extent{0, 0};
    GetTextExtentPoint32W(dc, title.c_str(), static_cast<int>(title.size()), &extent);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    // The title's box, with room for the italic's lean and the shadow.
    const int slack = extent.cy / 3 + 2;
    const RECT box{3 - slack, 3 - slack, 3 + extent.cx + slack, 3 + extent.cy + slack};

    int wrong = 0;
    for (int i = 0; i < 128; ++i) {
        const COLORREF want = Band(c.color, i);
        for (int y = MulDiv(i, p.Height, 128); y < MulDiv(i + 1, p.Height, 128); ++y)
            for (int x = y < box.bottom ? box.right : 0; x < p.Width; ++x)
                if (p.At(x, y) != want && wrong++ < 5)
                    ADD_FAILURE() << "band " << i << " at " << x << "," << y << std::hex << ": "
                                  << p.At(x, y) << " not " << want;
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(p.At(p.Width / 2, 0), c.color) << "the script's colour at the top";
    EXPECT_EQ(p.At(p.Width / 2, p.Height - 1), Band(c.color, 127)) << "near black at the bottom";

    const RECT ink = p.Bounds(c.face);
    EXPECT_GT(p.Count(box, c.face), extent.cx) << "the title is there in its colour";
    EXPECT_EQ(p.Count(c.face), p.Count(box, c.face)) << "and nowhere else";
    EXPECT_GE(ink.left, 1);
    EXPECT_LE(ink.left, 3 + slack);
    EXPECT_GE(ink.top, 3);
    EXPECT_LE(ink.top, 3 + extent.cy / 2);
    EXPECT_GE(ink.right - ink.left, extent.cx * 8 / 10);
    EXPECT_GT(p.Count(box, Black), 0) << "the black shadow";
    // The shadow lies one pixel lower and to the right: it reaches a row and a column past the
    // face (two where the face's last row is too faint to count).
    const RECT shadow = p.Bounds(box, Black);
    EXPECT_GE(shadow.bottom, ink.bottom + 1);
    EXPECT_LE(shadow.bottom, ink.bottom + 2);
    EXPECT_GE(shadow.right, ink.right + 1);
    EXPECT_LE(shadow.right, ink.right + 2);
}

INSTANTIATE_TEST_SUITE_P(Tile, BackdropPicture,
                         testing::Values(TitleCase{RGB(0, 160, 80), Lime, "Green"},
                                         TitleCase{RGB(0, 0, 255), Lime, "Blue"},
                                         TitleCase{RGB(0, 255, 0), Yellow, "LimeGivesYellow"},
                                         TitleCase{RGB(255, 128, 0), Lime, "Orange"}),
                         [](const testing::TestParamInfo<TitleCase>& info) {
                             return std::string(info.param.name);
                         });

bool IsBehind(HWND window, HWND front) {
    for (HWND w = GetWindow(front, GW_HWNDNEXT); w; w = GetWindow(w, GW_HWNDNEXT))
        if (w == window)
            return true;
    return false;
}

// A stand-in of the wizard: a dialog with a button that has the focus.
struct Wizard {
    Wizard() {
        form.reset(new TForm(nullptr));
        form->Caption = "Установка программы ";
        form->BorderStyle = bsDialog;
        form->SetBounds(200, 150, 400, 300);
        button = new TButton(form.get());
        button->Parent = form.get();
        button->SetBounds(10, 10, 100, 25);
        form->ActiveControl = button;
    }
    Freed<TForm> form;
    TButton* button;
};

// As the wizard does it: the backdrop comes up while the wizard is being shown. The wizard ends
// in front of it, active, with its focus.
TEST_F(Backdrop, ShownAsTheWizardComesUpItLiesBehindTheActiveWizard) {
    Wizard wizard;
    wizard.form->OnShow = [](TObject*) { ShowBackdrop(RGB(0, 0, 200)); };
    wizard.form->Show();
    ASSERT_NE(frmTile, nullptr);
    HWND backdrop = frmTile->Handle, front = wizard.form->Handle;
    EXPECT_TRUE(PumpUntil([&] {
        return GetActiveWindow() == front && IsBehind(backdrop, front) &&
               GetFocus() == wizard.button->Handle();
    })) << "active "
        << GetActiveWindow() << ", focus " << GetFocus() << ", behind "
        << IsBehind(backdrop, front);
    EXPECT_TRUE(PumpUntilPainted(backdrop));
    EXPECT_FALSE(IsWindowEnabled(backdrop));
}

// A wizard already on the screen keeps the activation and its focus throughout.
TEST_F(Backdrop, TheWizardOnTheScreenIsNeverDeactivated) {
    Wizard wizard;
    wizard.form->Show();
    ASSERT_TRUE(PumpUntil([&] { return GetActiveWindow() == wizard.form->Handle(); }));
    int deactivations = 0;
    wizard.form->OnDeactivate = [&](TObject*) { ++deactivations; };
    ShowBackdrop(RGB(0, 0, 200));
    ASSERT_NE(frmTile, nullptr);
    EXPECT_TRUE(PumpUntilPainted(frmTile->Handle));
    EXPECT_EQ(deactivations, 0);
    EXPECT_EQ(GetActiveWindow(), wizard.form->Handle);
    EXPECT_EQ(GetFocus(), wizard.button->Handle);
    EXPECT_FALSE(IsWindowEnabled(frmTile->Handle));
}

} // namespace
