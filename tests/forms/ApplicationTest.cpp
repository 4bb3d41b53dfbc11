/*
 * Tests of the forms library's application object and screen: the hidden top-level window and its
 * title, message boxes owned by that window, the screen cursor and its system cursors, the
 * screen's sizes and active form, and the main loop. A message box blocks its caller, so each box
 * test sets up a DialogAnswerer first, which finds the box by caption and presses a button from
 * outside. Run is shown ending two ways: when the main form closes, and on Terminate, with
 * Terminated true afterwards in both.
 */
#include <windows.h>

#include "DialogAnswerer.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "FormsTesting.h"
#include "StdCtrls.h"
#include "WideText.h"

#include <gmock/gmock.h>

namespace {

// The buffer is zeroed so a failed GetClassNameW yields an empty name rather than garbage; 64 wide
// characters is the limit read.
std::string ClassOf(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return FromWide(name);
}

} // namespace

TEST(Application, HandleIsAHiddenTopLevelWindowWithTheTitle) {
    HWND handle = Application.Handle;
    ASSERT_TRUE(IsWindow(handle));
    EXPECT_FALSE(IsWindowVisible(handle));
    EXPECT_EQ(GetParent(handle), nullptr);
    EXPECT_EQ(ClassOf(handle), "TApplication");
    EXPECT_EQ(GetWindowText1251(handle), Application.Title());
}

// The title starts as the executable's name without its extension, while ExeName holds the whole
// file name.
TEST(Application, TitleIsTheExecutablesNameAtFirst) {
    EXPECT_EQ(Application.Title(), "forms_tests");
    EXPECT_NE(Application.ExeName().find("forms_tests.exe"), std::string::npos);
}

// ---- message boxes ----

namespace {

// The flags given to MsgBox and the button the answerer presses; MsgBox must return that same
// button.
struct BoxCase {
    UINT flags;
    int press;
};

// Besides the default buttons, the cases press No, Cancel and Retry, so the result is checked
// against buttons that are not the first one.
const BoxCase BoxCases[] = {
    {MB_OK | MB_ICONINFORMATION, IDOK},      {MB_YESNO | MB_ICONQUESTION, IDYES},
    {MB_YESNO | MB_ICONQUESTION, IDNO},      {MB_OKCANCEL, IDCANCEL},
    {MB_RETRYCANCEL | MB_ICONSTOP, IDRETRY}, {MB_YESNOCANCEL, IDCANCEL},
};

void PrintTo(const BoxCase& c, std::ostream* os) {
    *os << "flags " << c.flags << " press " << c.press;
}

class MsgBoxCases : public testing::TestWithParam<BoxCase> {};

} // namespace

TEST_P(MsgBoxCases, OwnedByTheApplicationWindowAndReturnsTheButton) {
    const BoxCase& c = GetParam();
    // Made before MsgBox, because MsgBox does not return until a button is pressed.
    DialogAnswerer a("Подтверждение удаления", c.press);
    const int r = Application.MsgBox("Вы действительно хотите удалить файл?",
                                     "Подтверждение удаления", c.flags);
    const SeenDialog seen = a.Wait();
    ASSERT_TRUE(seen.Found);
    EXPECT_TRUE(seen.Pressed);
    EXPECT_EQ(r, c.press);
    // The system dialog class, so the box is a standard Windows message box and not a form of the
    // library.
    EXPECT_EQ(seen.ClassName, "#32770");
    EXPECT_EQ(seen.Owner, Application.Handle());
    EXPECT_EQ(seen.Message, "Вы действительно хотите удалить файл?");
}

INSTANTIATE_TEST_SUITE_P(Flags, MsgBoxCases, testing::ValuesIn(BoxCases));

TEST(Application, MsgBoxDisablesTheProgramsWindowsMeanwhile) {
    Freed<TForm> form(new TForm(nullptr));
    form->Caption = "Окно программы";
    form->Show();
    HWND window = form->Handle;
    bool enabledMeanwhile = true;
    // The callback runs while the box is up, so it samples the form's enabled state at that
    // moment; after MsgBox returns, the form must be enabled and active again.
    DialogAnswerer a("Вопрос", [&](HWND box, const SeenDialog&) {
        enabledMeanwhile = IsWindowEnabled(window) != FALSE;
        return DialogAnswerer::PressCommand(box, IDOK);
    });
    Application.MsgBox("Текст", "Вопрос", MB_OK);
    EXPECT_TRUE(a.Wait().Pressed);
    EXPECT_FALSE(enabledMeanwhile);
    EXPECT_TRUE(IsWindowEnabled(window));
    EXPECT_EQ(GetActiveWindow(), window);
}

// ---- the screen's cursor ----

TEST(Screen, CursorCanBeRememberedSetAndRestored) {
    ASSERT_EQ(Screen.Cursor(), crDefault);
    Freed<TForm> form(new TForm(nullptr));
    form->Show();

    const TCursor saved = Screen.Cursor;
    Screen.Cursor = crHourGlass;
    EXPECT_EQ(Screen.Cursor(), crHourGlass);
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, ResourceIdW(IDC_WAIT)));
    // Each window of the program keeps showing it while it is set.
    SetCursor(LoadCursorW(nullptr, ResourceIdW(IDC_ARROW)));
    // A mouse move over the client area, after the arrow was set by hand: the form's handling must
    // put the wait cursor back while Screen.Cursor is set.
    SendMessageW(form->Handle, WM_SETCURSOR, reinterpret_cast<WPARAM>(form->Handle()),
                 MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, ResourceIdW(IDC_WAIT)));

    Screen.Cursor = saved;
    EXPECT_EQ(Screen.Cursor(), crDefault);
    EXPECT_NE(GetCursor(), LoadCursorW(nullptr, ResourceIdW(IDC_WAIT)));
    // With crDefault restored, the same message leaves the arrow, so the form no longer forces a
    // cursor.
    SendMessageW(form->Handle, WM_SETCURSOR, reinterpret_cast<WPARAM>(form->Handle()),
                 MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, ResourceIdW(IDC_ARROW)));
}

TEST(Screen, CursorsOfTheNames) {
    const struct {
        TCursor cursor;
        LPCSTR id;
    } cases[] = {{crArrow, IDC_ARROW},     {crHourGlass, IDC_WAIT},      {crIBeam, IDC_IBEAM},
                 {crCross, IDC_CROSS},     {crHandPoint, IDC_HAND},      {crNo, IDC_NO},
                 {crSizeAll, IDC_SIZEALL}, {crAppStart, IDC_APPSTARTING}};
    for (const auto& c : cases) {
        Screen.SetCursor(c.cursor);
        EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, ResourceIdW(c.id))) << c.cursor;
    }
    // Reset so later tests find crDefault, which the cursor test asserts first.
    Screen.SetCursor(crDefault);
}

TEST(Screen, SizesAndActiveForm) {
    EXPECT_EQ(Screen.Width(), GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(Screen.Height(), GetSystemMetrics(SM_CYSCREEN));
    Freed<TForm> form(new TForm(nullptr));
    form->Show();
    EXPECT_EQ(Screen.ActiveForm(), form.get());
}

// ---- the main loop ----

namespace {

class TfrmMain : public TForm {
public:
    explicit TfrmMain(TComponent* owner) : TForm(owner) {
        Caption = "Главное окно";
        OnCreate = [this](TObject*) { ++created; };
        OnShow = [this](TObject*) { shownVisible = true; };
    }
    int created = 0;
    bool shownVisible = false;
};

} // namespace

TEST(Application, RunShowsTheMainFormAndEndsWhenItCloses) {
    TfrmMain* frmMain = nullptr;
    // CreateForm makes the form from the pointer's type, owned by Application, and it becomes
    // MainForm; OnCreate has run once and the form stays hidden until Run.
    Application.CreateForm(frmMain);
    Freed<TfrmMain> owned(frmMain);
    ASSERT_NE(frmMain, nullptr);
    EXPECT_EQ(Application.MainForm(), frmMain);
    EXPECT_EQ(frmMain->Owner(), &Application);
    EXPECT_EQ(frmMain->created, 1);
    EXPECT_FALSE(frmMain->Visible);

    bool visibleInLoop = false;
    // Owned by the form and freed with it; its first tick, inside Run's loop, records whether the
    // form is showing and closes it, which ends Run.
    auto* timer = new TTimer(frmMain);
    timer->Interval = 50;
    timer->OnTimer = [&](TObject*) {
        visibleInLoop = IsWindowVisible(frmMain->Handle) != FALSE;
        frmMain->Close();
    };
    Application.Run();
    EXPECT_TRUE(visibleInLoop);
    EXPECT_TRUE(frmMain->shownVisible);
    EXPECT_TRUE(Application.Terminated);
    EXPECT_EQ(frmMain->created, 1);

    // Freeing the main form clears MainForm.
    owned.reset();
    EXPECT_EQ(Application.MainForm(), nullptr);
}

TEST(Application, RunEndsOnTerminate) {
    // No main form here, so only Terminate ends Run; ticks being exactly 2 shows no tick is
    // handled after it.
    TTimer timer(nullptr);
    timer.Interval = 30;
    int ticks = 0;
    timer.OnTimer = [&](TObject*) {
        if (++ticks == 2)
            Application.Terminate();
    };
    Application.Run();
    EXPECT_EQ(ticks, 2);
    EXPECT_TRUE(Application.Terminated);
}

TEST(Application, ProcessMessagesHandlesWhatWaits) {
    Freed<TForm> form(new TForm(nullptr));
    auto* button = new TButton(form.get());
    button->Parent = form.get();
    int clicks = 0;
    button->OnClick = [&](TObject*) { ++clicks; };
    // Posted, not sent, so the click waits in the queue until ProcessMessages dispatches it to the
    // form, which routes the button's id and BN_CLICKED to OnClick.
    PostMessageW(form->Handle, WM_COMMAND, MAKEWPARAM(button->ControlId, BN_CLICKED),
                 reinterpret_cast<LPARAM>(button->Handle()));
    EXPECT_EQ(clicks, 0);
    Application.ProcessMessages();
    EXPECT_EQ(clicks, 1);
}
