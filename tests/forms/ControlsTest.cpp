/*
 * Tests components, controls and timers on live Win32 windows. Components log their teardown to
 * check how owners free what they own. Controls are checked on a form: properties set before a
 * window exists, properties set after it exists, parent and font inheritance, buttons, tab order
 * and images. Labels are checked as painted: Render asks a label to print its client area into a
 * 32-bit DIB, and Picture measures the bounding box of the non-background pixels to judge text
 * placement, wrapping, accelerators, colours and auto size. Timer tests pump messages and count
 * OnTimer calls.
 */
#include <windows.h>

#include "ExtCtrls.h"
#include "Forms.h"
#include "FormsTesting.h"
#include "StdCtrls.h"
#include "WideText.h"

#include <gmock/gmock.h>

using testing::ElementsAre;

// ---- components ----

namespace {

// Writes one line to a shared log at BeforeDestruction and one in its destructor, so the test can
// read the teardown order. The log vector must outlive every TCounted that refers to it.
class TCounted : public TComponent {
public:
    TCounted(TComponent* owner, std::vector<std::string>& log, std::string name)
        : TComponent(owner), Log(log) {
        Name = std::move(name);
    }
    void BeforeDestruction() override { Log.push_back("before " + Name); }
    ~TCounted() override { Log.push_back("destroyed " + Name); }
    std::vector<std::string>& Log;
};

} // namespace

TEST(Component, OwnerDestroysWhatItOwnsLastFirst) {
    std::vector<std::string> log;
    auto* owner = new TCounted(nullptr, log, "owner");
    auto* a = new TCounted(owner, log, "a");
    new TCounted(owner, log, "b");
    new TCounted(a, log, "a1");
    // The count is 2, not 3, because a1 is owned by a, not by owner.
    EXPECT_EQ(owner->ComponentCount(), 2);
    EXPECT_EQ(owner->Components(0), a);
    EXPECT_EQ(a->Owner(), owner);
    owner->Free();
    // Each is told before it goes; the owned ones go after the owner's own destructor, the last
    // made first.
    EXPECT_THAT(log, ElementsAre("before owner", "destroyed owner", "before b", "destroyed b",
                                 "before a", "destroyed a", "before a1", "destroyed a1"));
}

TEST(Component, FreedComponentLeavesItsOwner) {
    std::vector<std::string> log;
    Freed<TCounted> owner(new TCounted(nullptr, log, "owner"));
    TCounted* child = new TCounted(owner.get(), log, "child");
    // FreeAndNil must free the child, null the variable and take the child out of its owner's
    // list.
    FreeAndNil(child);
    EXPECT_EQ(child, nullptr);
    EXPECT_EQ(owner->ComponentCount(), 0);
    // A second call on the now-null pointer is expected to do nothing.
    FreeAndNil(child);
}

TEST(Component, ExceptionInBeforeDestructionIsReportedAndTheObjectStillGoes) {
    // A do-nothing handler takes the reported exception. It is cleared afterwards so later tests
    // do not inherit it.
    Application.OnException = [](TObject*, const std::exception&) {};
    bool destroyed = false;
    struct TThrowing : TComponent {
        TThrowing(bool& d) : TComponent(nullptr), Destroyed(d) {}
        void BeforeDestruction() override { throw std::runtime_error("сбой"); }
        ~TThrowing() override { Destroyed = true; }
        bool& Destroyed;
    };
    (new TThrowing(destroyed))->Free();
    Application.OnException = nullptr;
    EXPECT_TRUE(destroyed);
}

// ---- controls on a form ----

namespace {

class ControlsTest : public testing::Test {
protected:
    void SetUp() override {
        // The form is positioned and sized but not shown, so its controls have no windows until a
        // test shows it or asks for a Handle.
        form.reset(new TForm(nullptr));
        form->Caption = "Элементы";
        form->SetBounds(100, 100, 400, 300);
    }
    Freed<TForm> form;
};

// GetWindowRect gives screen coordinates. MapWindowPoints converts the rectangle's two corners,
// viewed as two POINTs, into the parent's client coordinates.
RECT BoundsInParent(HWND window) {
    RECT r;
    GetWindowRect(window, &r);
    MapWindowPoints(HWND_DESKTOP, GetParent(window), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// Returns a zeroed LOGFONTW when the window reports no font through WM_GETFONT.
LOGFONTW FontOf(HWND window) {
    LOGFONTW lf{};
    if (auto font = reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0)))
        GetObjectW(font, sizeof lf, &lf);
    return lf;
}

} // namespace

TEST_F(ControlsTest, StateSetBeforeTheWindowIsPutOnIt) {
    auto* button = new TButton(form.get());
    button->SetBounds(10, 20, 90, 30);
    button->Caption = "&Далее";
    button->Enabled = false;
    button->Visible = false;
    button->Parent = form.get();
    // Setting Parent alone does not create the window; Show does. Everything set earlier must then
    // be applied to the new window.
    EXPECT_FALSE(button->HandleAllocated());
    form->Show();
    ASSERT_TRUE(button->HandleAllocated());
    const RECT r = BoundsInParent(button->Handle);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.top, 20);
    EXPECT_EQ(r.right - r.left, 90);
    EXPECT_EQ(r.bottom - r.top, 30);
    EXPECT_FALSE(IsWindowEnabled(button->Handle));
    EXPECT_FALSE(IsWindowVisible(button->Handle));
    EXPECT_EQ(GetWindowText1251(button->Handle), "&Далее");
    EXPECT_EQ(GetParent(button->Handle), form->Handle());
}

TEST_F(ControlsTest, StateSetLaterReachesTheWindow) {
    auto* label = new TLabel(form.get());
    label->Parent = form.get();
    form->Show();
    label->Left = 15;
    label->Top += 7;
    label->Width = 120;
    // The expected height of 23 means the label started 13 high; its Top started at 0, so += 7
    // gives 7.
    label->Height = label->Height + 10;
    label->Visible = false;
    label->Caption = "Ход установки";
    const RECT r = BoundsInParent(label->Handle);
    EXPECT_EQ(r.left, 15);
    EXPECT_EQ(r.top, 7);
    EXPECT_EQ(r.right - r.left, 120);
    EXPECT_EQ(r.bottom - r.top, 23);
    EXPECT_FALSE(IsWindowVisible(label->Handle));
    // Caption must compare and concatenate with plain strings.
    EXPECT_TRUE(label->Caption == "Ход установки");
    EXPECT_EQ("Этап: " + label->Caption, "Этап: Ход установки");
    label->Visible = true;
    EXPECT_TRUE(IsWindowVisible(label->Handle));
}

TEST_F(ControlsTest, ControlsLeaveTheirParent) {
    auto* a = new TButton(form.get());
    a->Parent = form.get();
    auto* b = new TLabel(form.get());
    b->Parent = form.get();
    EXPECT_EQ(form->ControlCount(), 2);
    HWND window = a->Handle;
    // Freeing a control removes it from its parent's Controls and destroys its window; b moves to
    // index 0.
    a->Free();
    EXPECT_EQ(form->ControlCount(), 1);
    EXPECT_EQ(form->Controls(0), b);
    EXPECT_FALSE(IsWindow(window));
}

TEST_F(ControlsTest, ControlMovesToAnotherParent) {
    Freed<TForm> other(new TForm(nullptr));
    // The button has no owner, so only the Freed holder frees it. That lets it outlive the form it
    // is moved to.
    auto* button = new TButton(nullptr);
    Freed<TButton> owned(button);
    button->Parent = form.get();
    ASSERT_EQ(GetParent(button->Handle), form->Handle());
    button->Parent = other.get();
    EXPECT_EQ(GetParent(button->Handle), other->Handle());
    EXPECT_EQ(form->ControlCount(), 0);
    EXPECT_EQ(other->ControlCount(), 1);
    // The parent going first leaves the control without a window.
    other.reset();
    EXPECT_EQ(button->Parent(), nullptr);
    EXPECT_FALSE(button->HandleAllocated());
}

TEST_F(ControlsTest, ControlWithoutParentHasNoWindow) {
    TLabel* label = new TLabel(form.get());
    // Asking for a Handle while there is no Parent throws instead of creating a window.
    EXPECT_THROW(label->Handle(), EInvalidOperation);
}

TEST_F(ControlsTest, FontFollowsTheParentUntilSetItself) {
    auto* a = new TButton(form.get());
    a->Parent = form.get();
    auto* b = new TButton(form.get());
    b->Parent = form.get();
    // The form's font reaches child windows already created, as long as ParentFont is true.
    form->Font.Style = {fsBold};
    EXPECT_EQ(FontOf(a->Handle).lfWeight, FW_BOLD);
    EXPECT_TRUE(a->ParentFont);
    // Setting any part of a control's own font clears ParentFont. b keeps the bold it already had
    // but not the later Arial.
    b->Font.Height = -14;
    EXPECT_FALSE(b->ParentFont);
    form->Font.Name = "Arial";
    EXPECT_STREQ(FontOf(a->Handle).lfFaceName, L"Arial");
    EXPECT_EQ(FontOf(b->Handle).lfHeight, -14);
    EXPECT_STREQ(FontOf(b->Handle).lfFaceName, L"MS Sans Serif");
    EXPECT_EQ(FontOf(b->Handle).lfWeight, FW_BOLD);
    // Turning ParentFont back on discards b's own height -14 and takes the form's font again.
    b->ParentFont = true;
    EXPECT_STREQ(FontOf(b->Handle).lfFaceName, L"Arial");
    EXPECT_EQ(FontOf(b->Handle).lfHeight, -11);
}

TEST(Font, SizeAndHeight) {
    TFont font;
    // The default height of -11 pixels corresponds to size 8.
    EXPECT_EQ(font.Height(), -11);
    EXPECT_EQ(font.Size(), 8);
    font.Size = 10;
    // Size converts to a negative pixel height at the screen's resolution, for example size 10 at
    // 96 ppi gives -MulDiv(10, 96, 72) = -13.
    EXPECT_EQ(font.Height(), -MulDiv(10, ScreenPixelsPerInch(), 72));
    int changes = 0;
    font.OnChange = [&] { ++changes; };
    // Setting two styles in one assignment must raise OnChange only once.
    font.Style = {fsBold, fsItalic};
    EXPECT_TRUE(font.Style().Contains(fsItalic));
    EXPECT_EQ(changes, 1);
    LOGFONTW lf{};
    GetObjectW(font.Handle, sizeof lf, &lf);
    EXPECT_EQ(lf.lfWeight, FW_BOLD);
    EXPECT_TRUE(lf.lfItalic);
}

TEST_F(ControlsTest, ButtonPressRunsOnClickAndSetsTheFormsModalResult) {
    auto* button = new TButton(form.get());
    button->Parent = form.get();
    button->ModalResult = mrOk;
    std::vector<TObject*> senders;
    button->OnClick = [&](TObject* sender) { senders.push_back(sender); };
    // BM_CLICK runs OnClick with the button as sender and copies the button's ModalResult to its
    // form.
    SendMessageW(button->Handle, BM_CLICK, 0, 0);
    EXPECT_THAT(senders, ElementsAre(button));
    EXPECT_EQ(form->ModalResult(), mrOk);
    // Not pressed while disabled.
    button->Enabled = false;
    // The WM_COMMAND is posted straight to the form, bypassing the disabled window. OnClick must
    // still not run once ProcessMessages delivers it.
    PostMessageW(form->Handle, WM_COMMAND, MAKEWPARAM(button->ControlId, BN_CLICKED),
                 reinterpret_cast<LPARAM>(button->Handle()));
    Application.ProcessMessages();
    EXPECT_EQ(senders.size(), 1u);
}

namespace {

class TfrmHandlers : public TForm {
public:
    explicit TfrmHandlers(TComponent* owner) : TForm(owner) {
        BreakBtn = new TButton(this);
        BreakBtn->Parent = this;
        // The handler is bound through Method, so it runs as a member of this form.
        BreakBtn->OnClick = Method(this, &TfrmHandlers::BreakBtnClick);
    }
    void BreakBtnClick(TObject* Sender) { Clicked = Sender; }
    TButton* BreakBtn;
    TObject* Clicked = nullptr;
};

} // namespace

TEST(Controls, HandlersAreMethodsOfTheForm) {
    Freed<TfrmHandlers> form(new TfrmHandlers(nullptr));
    form->BreakBtn->Click();
    EXPECT_EQ(form->Clicked, form->BreakBtn);
}

TEST_F(ControlsTest, DefaultButtonHasTheDefaultStyle) {
    auto* ok = new TButton(form.get());
    ok->Default = true;
    ok->Parent = form.get();
    auto* other = new TButton(form.get());
    other->Parent = form.get();
    // Default selects BS_DEFPUSHBUTTON; other buttons get BS_PUSHBUTTON. Both have WS_TABSTOP so
    // they take part in tab order.
    EXPECT_EQ(GetWindowLongW(ok->Handle, GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
    EXPECT_EQ(GetWindowLongW(other->Handle, GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON);
    EXPECT_TRUE(GetWindowLongW(ok->Handle, GWL_STYLE) & WS_TABSTOP);
}

TEST_F(ControlsTest, TabOrderIsTheOrderOfCreation) {
    std::vector<TButton*> buttons;
    for (int i = 0; i < 4; ++i) {
        auto* b = new TButton(form.get());
        b->Parent = form.get();
        b->SetBounds(10 + 80 * i, 10, 75, 25);
        buttons.push_back(b);
    }
    form->Show();
    // A null start gives the first tab stop; each later call must give the next button in creation
    // order.
    HWND h = GetNextDlgTabItem(form->Handle, nullptr, FALSE);
    for (TButton* b : buttons) {
        EXPECT_EQ(h, b->Handle());
        h = GetNextDlgTabItem(form->Handle, h, FALSE);
    }
}

TEST_F(ControlsTest, ImageShowsItsIcon) {
    auto* image = new TImage(form.get());
    image->Parent = form.get();
    HICON icon = LoadIconW(nullptr, ResourceIdW(IDI_QUESTION));
    // Assigning Icon must reach the static control, which reports the same handle through
    // STM_GETICON.
    image->Icon = icon;
    EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(image->Handle, STM_GETICON, 0, 0)), icon);
}

// ---- labels, as painted ----

namespace {

// The control's client area as it paints itself.
struct Picture {
    int width = 0, height = 0;
    std::vector<COLORREF> pixels;
    // Pixels are stored row by row from the top, so (x, y) is at y * width + x.
    COLORREF At(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
    // The smallest rectangle around the pixels that differ from background.
    RECT Ink(COLORREF background) const {
        // The rectangle starts inverted, so with no differing pixel left stays at or above right;
        // tests check left < right to detect that case. One differing pixel at (3,5) gives {3, 5,
        // 4, 6}.
        RECT r{width, height, -1, -1};
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (At(x, y) != background) {
                    r.left = std::min<LONG>(r.left, x);
                    r.top = std::min<LONG>(r.top, y);
                    r.right = std::max<LONG>(r.right, x + 1);
                    r.bottom = std::max<LONG>(r.bottom, y + 1);
                }
        return r;
    }
    bool Has(COLORREF color) const {
        return std::find(pixels.begin(), pixels.end(), color) != pixels.end();
    }
};

Picture Render(HWND window) {
    RECT client;
    GetClientRect(window, &client);
    Picture p;
    p.width = client.right;
    p.height = client.bottom;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = p.width;
    // A negative height makes the DIB top-down, so row 0 is the top row, matching the order
    // Picture::At expects.
    bi.bmiHeader.biHeight = -p.height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bitmap);
    // PRF_ERASEBKGND makes the control paint its background too, so background colours can be
    // checked.
    SendMessageW(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT | PRF_ERASEBKGND);
    // GDI may batch drawing, so the flush comes before the bits are read.
    GdiFlush();
    const auto* raw = static_cast<const DWORD*>(bits);
    for (int i = 0; i < p.width * p.height; ++i) {
        const DWORD v = raw[i];
        // Each 32-bit pixel holds red in bits 16-23, green in 8-15 and blue in 0-7; these are
        // repacked into COLORREF order through RGB.
        p.pixels.push_back(RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF));
    }
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return p;
}

class LabelPaint : public ControlsTest {
protected:
    // A white label with black text on a 200x60 area, so any non-white pixel is text.
    void SetUp() override {
        ControlsTest::SetUp();
        label = new TLabel(form.get());
        label->Parent = form.get();
        label->SetBounds(10, 10, 200, 60);
        label->Color = clWhite;
        label->Font.Color = clBlack;
        label->Caption = "Текст";
    }
    TLabel* label = nullptr;
};

struct PlaceCase {
    TAlignment alignment;
    TTextLayout layout;
    // Which edge, or the centre, the text is expected at; it pairs with alignment here and with
    // layout for row.
    int column; // -1 left, 0 centre, 1 right
    int row;    // -1 top, 0 centre, 1 bottom
};

const PlaceCase PlaceCases[] = {
    {taLeftJustify, tlTop, -1, -1},   {taCenter, tlTop, 0, -1},   {taRightJustify, tlTop, 1, -1},
    {taLeftJustify, tlCenter, -1, 0}, {taCenter, tlCenter, 0, 0}, {taRightJustify, tlBottom, 1, 1},
};

// gtest prints a parameter through this when it names or reports a failing case.
void PrintTo(const PlaceCase& c, std::ostream* os) {
    *os << "alignment " << c.alignment << " layout " << c.layout;
}

class LabelPlaces : public LabelPaint, public testing::WithParamInterface<PlaceCase> {};

} // namespace

TEST_P(LabelPlaces, AlignmentAndLayoutPlaceTheText) {
    const PlaceCase& c = GetParam();
    label->Alignment = c.alignment;
    label->Layout = c.layout;
    const Picture p = Render(label->Handle);
    const RECT ink = p.Ink(RGB(255, 255, 255));
    ASSERT_LT(ink.left, ink.right) << "no text painted";
    const int inkWidth = ink.right - ink.left, inkHeight = ink.bottom - ink.top;
    // x is the distance from where the ink should start. For the centre case it is the offset from
    // the centred position: with width 200 and ink 40 wide the ideal left is 80, so ink.left 82
    // gives 2.
    const int x = c.column < 0   ? ink.left
                  : c.column > 0 ? p.width - ink.right
                                 : ink.left - (p.width - inkWidth) / 2;
    const int y = c.row < 0   ? ink.top
                  : c.row > 0 ? p.height - ink.bottom
                              : ink.top - (p.height - inkHeight) / 2;
    // Up to 4 pixels of slack allow for space the glyphs leave around themselves.
    EXPECT_LE(std::abs(x), 4) << ink.left << ".." << ink.right;
    EXPECT_LE(std::abs(y), 4) << ink.top << ".." << ink.bottom;
}

INSTANTIATE_TEST_SUITE_P(Places, LabelPlaces, testing::ValuesIn(PlaceCases));

TEST_F(LabelPaint, BackgroundIsTheColourOrTheParents) {
    form->Color = clBlue;
    label->Color = clRed;
    EXPECT_EQ(Render(label->Handle).At(1, 1), RGB(255, 0, 0));
    label->Transparent = true;
    // A transparent label shows its parent's colour beneath it.
    EXPECT_EQ(Render(label->Handle).At(1, 1), RGB(0, 0, 255));
    label->Transparent = false;
    // ParentColor copies the form's Color and must also follow later changes to it.
    label->ParentColor = true;
    EXPECT_EQ(label->Color(), clBlue);
    EXPECT_EQ(Render(label->Handle).At(1, 1), RGB(0, 0, 255));
    form->Color = clLime;
    EXPECT_EQ(Render(label->Handle).At(1, 1), RGB(0, 255, 0));
}

TEST_F(LabelPaint, WordWrapBreaksLongLines) {
    label->Width = 60;
    label->Caption = "один два три четыре пять";
    const RECT line = Render(label->Handle).Ink(RGB(255, 255, 255));
    label->WordWrap = true;
    const RECT wrapped = Render(label->Handle).Ink(RGB(255, 255, 255));
    const int lineHeight = line.bottom - line.top;
    // More than two line heights means the 60-pixel width forced at least three lines.
    EXPECT_GT(wrapped.bottom - wrapped.top, 2 * lineHeight);
}

TEST_F(LabelPaint, AccelCharIsShownOrUnderlined) {
    // With ShowAccelChar, "&&" draws one '&' and "&Ф" underlines Ф. Without it, all three '&' are
    // drawn, so the ink is wider.
    label->Caption = "&&&Файл";
    const RECT withAccel = Render(label->Handle).Ink(RGB(255, 255, 255));
    label->ShowAccelChar = false;
    const RECT asIs = Render(label->Handle).Ink(RGB(255, 255, 255));
    EXPECT_GT(asIs.right - asIs.left, withAccel.right - withAccel.left);
}

TEST_F(LabelPaint, DisabledTextIsGray) {
    label->Enabled = false;
    // Disabled text uses the system gray-text colour and leaves no black pixel.
    EXPECT_TRUE(Render(label->Handle).Has(GetSysColor(COLOR_GRAYTEXT)));
    EXPECT_FALSE(Render(label->Handle).Has(RGB(0, 0, 0)));
}

TEST_F(LabelPaint, AutoSizeFollowsTheText) {
    label->AutoSize = true;
    const int small = label->Width;
    label->Caption = "Гораздо более длинный текст метки";
    EXPECT_GT(label->Width(), small);
    const RECT ink = Render(label->Handle).Ink(RGB(255, 255, 255));
    // AutoSize must make the width fit the longer text, leaving at most 3 pixels right of the ink.
    EXPECT_LE(label->Width() - ink.right, 3);
}

// ---- timers ----

TEST(Timer, FiresEveryIntervalWhileEnabled) {
    TTimer timer(nullptr);
    EXPECT_TRUE(timer.Enabled);
    // A new timer starts enabled with a 1000 ms interval.
    EXPECT_EQ(timer.Interval(), 1000u);
    timer.Interval = 30;
    std::vector<TObject*> senders;
    timer.OnTimer = [&](TObject* sender) { senders.push_back(sender); };
    const ULONGLONG start = GetTickCount64();
    EXPECT_TRUE(PumpUntil([&] { return senders.size() >= 3; }));
    // Three ticks at 30 ms cannot all arrive before 60 ms have passed; the check uses this looser
    // lower bound.
    EXPECT_GE(GetTickCount64() - start, 60u);
    EXPECT_EQ(senders[0], &timer);

    timer.Enabled = false;
    const size_t stopped = senders.size();
    // 150 ms is five intervals; a disabled timer must give no tick in that time.
    PumpFor(150);
    EXPECT_EQ(senders.size(), stopped);
    // Enabling again must resume ticking.
    timer.Enabled = true;
    EXPECT_TRUE(PumpUntil([&] { return senders.size() > stopped; }));
}

TEST(Timer, DestroyedTimerFiresNoMore) {
    int ticks = 0;
    auto* timer = new TTimer(nullptr);
    timer->Interval = 20;
    timer->OnTimer = [&](TObject*) { ++ticks; };
    EXPECT_TRUE(PumpUntil([&] { return ticks > 0; }));
    // After Free no further OnTimer must run, even though messages are pumped for 100 ms.
    timer->Free();
    const int seen = ticks;
    PumpFor(100);
    EXPECT_EQ(ticks, seen);
}
