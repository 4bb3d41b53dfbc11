/*
 * Checks that the form layer makes the Win32 windows it should: class names, owner, visibility and
 * show/hide events, default font, border style bits, client size, positions, modal runs, close
 * actions, Release, and dialog-manager keys. ShowModal blocks, so each modal test first sets up a
 * DialogAnswerer for the caption. The answerer's callback drives the dialog while it runs, and
 * Wait afterwards reports what was seen and whether a button was pressed. TAskDialog is the shared
 * three-button dialog. The BorderCases, CloseCases and KeyCases tables feed the parameterised
 * suites.
 */
#include <windows.h>

#include "DialogAnswerer.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "FormsTesting.h"
#include "StdCtrls.h"
#include "WideText.h"

#include <gmock/gmock.h>

using testing::ElementsAre;

namespace {

// A small dialog as the programs make them: a text and three buttons.
class TAskDialog : public TForm {
public:
    // Makes a 300x120 client area with the prompt on top and three buttons on the row at y=80. Yes
    // is the Default button, so Enter presses it, and Stop is the Cancel button, so Esc presses
    // it. The key table expects Tab to move Yes, Skip, Stop, then back to Yes.
    explicit TAskDialog(TComponent* owner) : TForm(owner) {
        Caption = "Запрос";
        BorderStyle = bsDialog;
        Position = poScreenCenter;
        ClientWidth = 300;
        ClientHeight = 120;
        Prompt = new TLabel(this);
        Prompt->Parent = this;
        Prompt->SetBounds(10, 10, 280, 40);
        Prompt->Caption = "Файл уже существует. Заменить?";
        // Left edges of 20, 110 and 200 with a width of 80 leave 10-pixel gaps between the
        // buttons.
        Yes = AddButton("&Заменить", 20, mrYes);
        Yes->Default = true;
        Skip = AddButton("&Пропустить", 110, mrNo);
        Stop = AddButton("Отменить", 200, mrCancel);
        Stop->Cancel = true;
    }
    // Public so a test can add a button after construction. A result of mrNone leaves ending the
    // run to the button's own handler.
    TButton* AddButton(const std::string& caption, int left, int result) {
        auto* b = new TButton(this);
        b->Parent = this;
        b->Caption = caption;
        b->SetBounds(left, 80, 80, 25);
        b->ModalResult = result;
        return b;
    }
    TLabel* Prompt;
    TButton *Yes, *Skip, *Stop;
};

// The buffer holds 64 wide characters, so longer class names are cut short. The names compared
// here fit.
std::string ClassOf(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return FromWide(name);
}

} // namespace

// Each window's Win32 class is registered under the class name of its form or control.
TEST(Form, WindowClassIsTheClassName) {
    Freed<TAskDialog> dialog(new TAskDialog(nullptr));
    EXPECT_EQ(ClassOf(dialog->Handle), "TAskDialog");
    EXPECT_EQ(ClassOf(dialog->Yes->Handle), "TButton");
    EXPECT_EQ(ClassOf(dialog->Prompt->Handle), "TLabel");
    // GW_OWNER shows the form is owned by the application window rather than made a child of it.
    EXPECT_EQ(GetWindow(dialog->Handle, GW_OWNER), Application.Handle());
    EXPECT_EQ(dialog->ClassName(), "TAskDialog");
}

// One Show and one Hide must fire each event exactly once. Visible stays false even though reading
// Handle makes the window.
TEST(Form, HiddenUntilShown) {
    Freed<TForm> form(new TForm(nullptr));
    int shown = 0, hidden = 0;
    form->OnShow = [&](TObject*) { ++shown; };
    form->OnHide = [&](TObject*) { ++hidden; };
    EXPECT_FALSE(form->Visible);
    EXPECT_FALSE(IsWindowVisible(form->Handle));
    form->Show();
    EXPECT_TRUE(form->Visible);
    EXPECT_TRUE(IsWindowVisible(form->Handle));
    // Show also activates the form.
    EXPECT_TRUE(form->Active());
    form->Hide();
    EXPECT_FALSE(IsWindowVisible(form->Handle));
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(hidden, 1);
}

// The form's Font must reach the button's own window, as WM_GETFONT shows. A negative height is a
// character height in logical units.
TEST(Form, FontIsMsSansSerifHeight11) {
    Freed<TAskDialog> dialog(new TAskDialog(nullptr));
    EXPECT_EQ(dialog->Font.Name(), "MS Sans Serif");
    EXPECT_EQ(dialog->Font.Height(), -11);
    LOGFONTW lf{};
    auto font = reinterpret_cast<HFONT>(SendMessageW(dialog->Yes->Handle, WM_GETFONT, 0, 0));
    ASSERT_NE(font, nullptr);
    GetObjectW(font, sizeof lf, &lf);
    EXPECT_STREQ(lf.lfFaceName, L"MS Sans Serif");
    EXPECT_EQ(lf.lfHeight, -11);
}

// ---- frames and positions ----

namespace {

// with lists bits that must all be set, without lists bits that must all be clear, and exWith
// lists extended bits that must be set. A zero mask makes its check pass for any style.
struct BorderCase {
    TFormBorderStyle style;
    DWORD with, without, exWith;
};

const BorderCase BorderCases[] = {
    {bsDialog, WS_CAPTION | WS_SYSMENU, WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX,
     WS_EX_DLGMODALFRAME},
    {bsSingle, WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, WS_THICKFRAME, 0},
    {bsSizeable, WS_CAPTION | WS_THICKFRAME | WS_SYSMENU, 0, 0},
    {bsToolWindow, WS_CAPTION | WS_SYSMENU, WS_THICKFRAME | WS_MINIMIZEBOX, WS_EX_TOOLWINDOW},
    {bsNone, WS_POPUP, WS_CAPTION | WS_THICKFRAME | WS_SYSMENU, 0},
};

// gtest uses this to print the parameter in failure messages, instead of dumping its raw bytes.
void PrintTo(const BorderCase& c, std::ostream* os) {
    *os << "border style " << c.style;
}

class FormBorders : public testing::TestWithParam<BorderCase> {};

} // namespace

TEST_P(FormBorders, StyleOfTheBorder) {
    const BorderCase& c = GetParam();
    // Each style is applied twice: once before the window exists, and once after reading Handle
    // has created it. This covers both the style the window is created with and a later restyle.
    for (bool madeFirst : {false, true}) {
        Freed<TForm> form(new TForm(nullptr));
        if (madeFirst)
            form->Handle();
        form->BorderStyle = c.style;
        const DWORD style = static_cast<DWORD>(GetWindowLongW(form->Handle, GWL_STYLE));
        const DWORD exStyle = static_cast<DWORD>(GetWindowLongW(form->Handle, GWL_EXSTYLE));
        // Streaming madeFirst tags each failure with the pass it came from.
        EXPECT_EQ(style & c.with, c.with) << madeFirst;
        EXPECT_EQ(style & c.without, 0u) << madeFirst;
        EXPECT_EQ(exStyle & c.exWith, c.exWith) << madeFirst;
    }
}

INSTANTIATE_TEST_SUITE_P(Styles, FormBorders, testing::ValuesIn(BorderCases));

// The client size is set before the window exists, so the form must add the frame of each border
// style to get exactly 300x200 inside. A later change must resize the live window and keep the
// height.
TEST(Form, ClientSizeBeforeAndAfterTheWindowIsMade) {
    for (TFormBorderStyle style : {bsDialog, bsSizeable, bsToolWindow, bsNone}) {
        Freed<TForm> form(new TForm(nullptr));
        form->BorderStyle = style;
        form->ClientWidth = 300;
        form->ClientHeight = 200;
        RECT r;
        GetClientRect(form->Handle, &r);
        EXPECT_EQ(r.right, 300) << style;
        EXPECT_EQ(r.bottom, 200) << style;
        form->ClientWidth = 350;
        GetClientRect(form->Handle, &r);
        EXPECT_EQ(r.right, 350) << style;
        EXPECT_EQ(form->ClientWidth(), 350);
        EXPECT_EQ(form->ClientHeight(), 200);
    }
}

TEST(Form, ScreenCenterAndDesignedPositions) {
    Freed<TAskDialog> centred(new TAskDialog(nullptr));
    centred->Show();
    RECT r;
    GetWindowRect(centred->Handle, &r);
    // A centred window's left edge is (screen width − window width) / 2. For example, 1920 and 307
    // give 806. The tolerance of 1 allows for the rounding of an odd difference.
    EXPECT_LE(std::abs(r.left - (GetSystemMetrics(SM_CXSCREEN) - (r.right - r.left)) / 2), 1);
    EXPECT_LE(std::abs(r.top - (GetSystemMetrics(SM_CYSCREEN) - (r.bottom - r.top)) / 2), 1);

    Freed<TForm> placed(new TForm(nullptr));
    placed->SetBounds(30, 40, 200, 150);
    placed->Show();
    GetWindowRect(placed->Handle, &r);
    EXPECT_EQ(r.left, 30);
    EXPECT_EQ(r.top, 40);
    EXPECT_EQ(r.right - r.left, 200);
    EXPECT_EQ(r.bottom - r.top, 150);
    // Moving the window shows in the properties.
    SetWindowPos(placed->Handle, nullptr, 60, 70, 220, 160, SWP_NOZORDER);
    // The properties must follow the moved window, not the values set earlier.
    EXPECT_EQ(placed->Left(), 60);
    EXPECT_EQ(placed->Top(), 70);
    EXPECT_EQ(placed->Width(), 220);
    EXPECT_EQ(placed->Height(), 160);
}

// ---- modal forms ----

TEST(Form, ShowModalReturnsTheButtonsModalResult) {
    // A shown main form with a focused button gives the modal run something to disable and later
    // hand the focus back to.
    Freed<TForm> main(new TForm(nullptr));
    main->Caption = "Главное окно";
    auto* mainButton = new TButton(main.get());
    mainButton->Parent = main.get();
    mainButton->Caption = "Начать";
    main->Show();
    mainButton->SetFocus();
    ASSERT_EQ(GetFocus(), mainButton->Handle());
    HWND mainWindow = main->Handle;

    Freed<TAskDialog> dialog(new TAskDialog(nullptr));
    int clicks = 0;
    dialog->Skip->OnClick = [&](TObject*) { ++clicks; };
    bool mainEnabledMeanwhile = true;
    // The callback runs while ShowModal is blocked. It records whether the main window was
    // disabled at that moment, then presses Skip.
    DialogAnswerer a("Запрос", [&](HWND window, const SeenDialog&) {
        mainEnabledMeanwhile = IsWindowEnabled(mainWindow) != FALSE;
        return DialogAnswerer::PressButton(window, "Пропустить");
    });
    const int r = dialog->ShowModal();
    const SeenDialog seen = a.Wait();
    ASSERT_TRUE(seen.Pressed);
    EXPECT_EQ(seen.ClassName, "TAskDialog");
    EXPECT_EQ(r, mrNo);
    // After the run ends, ModalResult keeps its value, the dialog is hidden and Modal() is false
    // again.
    EXPECT_EQ(dialog->ModalResult(), mrNo);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(dialog->Visible);
    EXPECT_FALSE(IsWindowVisible(dialog->Handle));
    EXPECT_FALSE(dialog->Modal());
    // The rest of the program was disabled meanwhile; now it has the focus back.
    EXPECT_FALSE(mainEnabledMeanwhile);
    EXPECT_TRUE(IsWindowEnabled(mainWindow));
    EXPECT_EQ(GetActiveWindow(), mainWindow);
    EXPECT_EQ(GetFocus(), mainButton->Handle());
}

// One dialog is run three times, so each run must start afresh after the previous one set
// ModalResult. The last press, Skip, leaves mrNo.
TEST(Form, ShowModalAgainAfterItClosed) {
    Freed<TAskDialog> dialog(new TAskDialog(nullptr));
    for (const char* press : {"Заменить", "Отменить", "Пропустить"}) {
        // A new answerer for each run, living only for that loop pass.
        DialogAnswerer a("Запрос", press);
        dialog->ShowModal();
        EXPECT_TRUE(a.Wait().Pressed) << press;
    }
    EXPECT_EQ(dialog->ModalResult(), mrNo);
}

// A click handler that sets ModalResult ends the modal loop with that value, although the button
// itself carries mrNone.
TEST(Form, ModalResultSetInAHandlerEndsShowModal) {
    Freed<TAskDialog> dialog(new TAskDialog(nullptr));
    auto* more = dialog->AddButton("Ещё", 200, mrNone);
    more->OnClick = [&](TObject*) { dialog->ModalResult = mrRetry; };
    DialogAnswerer a("Запрос", "Ещё");
    EXPECT_EQ(dialog->ShowModal(), mrRetry);
    EXPECT_TRUE(a.Wait().Pressed);
}

// Closing through the close box ends the run with mrCancel.
TEST(Form, CloseBoxGivesCancel) {
    Freed<TAskDialog> dialog(new TAskDialog(nullptr));
    DialogAnswerer a("Запрос", DialogAnswerer::CloseBox);
    EXPECT_EQ(dialog->ShowModal(), mrCancel);
    EXPECT_TRUE(a.Wait().Pressed);
}

TEST(Form, OnCloseQueryCanRefuseToClose) {
    Freed<TAskDialog> dialog(new TAskDialog(nullptr));
    int asked = 0;
    // The first query sets asked to 1 and refuses, so the close box does nothing. The second sets
    // it to 2 and allows, so the press of Replace then goes through.
    dialog->OnCloseQuery = [&](TObject*, bool& canClose) { canClose = ++asked > 1; };
    bool shownAfterRefusal = false;
    DialogAnswerer a("Запрос", [&](HWND window, const SeenDialog&) {
        DialogAnswerer::Close(window);
        // Settling first lets the refused close be handled before the visibility is read.
        DialogAnswerer::Settle(window);
        shownAfterRefusal = IsWindowVisible(window) != FALSE;
        return DialogAnswerer::PressButton(window, "Заменить");
    });
    const int r = dialog->ShowModal();
    EXPECT_TRUE(a.Wait().Pressed);
    EXPECT_TRUE(shownAfterRefusal);
    // The button press is also put to OnCloseQuery, hence two queries.
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(r, mrYes);
}

TEST(Form, OnCloseActionOfAModalForm) {
    Freed<TAskDialog> dialog(new TAskDialog(nullptr));
    std::vector<TCloseAction> given;
    // The first call sets caNone, which cancels the close, so the run goes on. Skip then ends it
    // with mrNo. A modal form offers caHide both times.
    dialog->OnClose = [&](TObject*, TCloseAction& action) {
        given.push_back(action);
        if (given.size() == 1)
            action = caNone;
    };
    DialogAnswerer a("Запрос", [&](HWND window, const SeenDialog&) {
        DialogAnswerer::PressButton(window, "Заменить");
        DialogAnswerer::Settle(window);
        return DialogAnswerer::PressButton(window, "Пропустить");
    });
    EXPECT_EQ(dialog->ShowModal(), mrNo);
    EXPECT_TRUE(a.Wait().Pressed);
    EXPECT_THAT(given, ElementsAre(caHide, caHide));
}

// A form that is already showing cannot start a modal run; ShowModal throws instead.
TEST(Form, ShowModalOfAVisibleFormIsRefused) {
    Freed<TForm> form(new TForm(nullptr));
    form->Show();
    EXPECT_THROW(form->ShowModal(), EInvalidOperation);
}

// ---- closing and releasing a form that is not modal ----

namespace {

// The action OnClose sets, and whether the form should still be visible and should have been
// destroyed afterwards.
struct CloseCase {
    TCloseAction action;
    bool visible;
    bool destroyed;
};

const CloseCase CloseCases[] = {
    {caNone, true, false},
    {caHide, false, false},
    {caFree, false, true},
};

void PrintTo(const CloseCase& c, std::ostream* os) {
    *os << "close action " << c.action;
}

class FormCloseActions : public testing::TestWithParam<CloseCase> {};

} // namespace

TEST_P(FormCloseActions, CloseRunsOnCloseWithItsAction) {
    const CloseCase& c = GetParam();
    // A raw pointer, because caFree destroys the form itself. The other cases free it at the end.
    auto* form = new TForm(nullptr);
    bool destroyed = false;
    form->OnDestroy = [&](TObject*) { destroyed = true; };
    form->OnClose = [&](TObject*, TCloseAction& action) {
        // A form that is not modal offers caHide by default.
        EXPECT_EQ(action, caHide);
        action = c.action;
    };
    form->Show();
    HWND window = form->Handle;
    form->Close();
    // Destroyed only once the current messages are done.
    EXPECT_FALSE(destroyed);
    // Runs the queued messages, which is when a caFree form is destroyed.
    Application.ProcessMessages();
    EXPECT_EQ(destroyed, c.destroyed);
    // The handle saved earlier is tested, so the possibly freed form is never touched.
    EXPECT_EQ(IsWindow(window) != FALSE, !c.destroyed);
    if (!c.destroyed) {
        EXPECT_EQ(IsWindowVisible(window) != FALSE, c.visible);
        EXPECT_EQ(form->Visible(), c.visible);
        form->Free();
    }
}

INSTANTIATE_TEST_SUITE_P(Actions, FormCloseActions, testing::ValuesIn(CloseCases));

TEST(Form, OnCloseQueryRefusalKeepsTheFormOpen) {
    Freed<TForm> form(new TForm(nullptr));
    bool closed = false;
    form->OnCloseQuery = [](TObject*, bool& canClose) { canClose = false; };
    form->OnClose = [&](TObject*, TCloseAction&) { closed = true; };
    form->Show();
    // SendMessageW handles WM_CLOSE before returning, so the checks below see its full effect.
    SendMessageW(form->Handle, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindowVisible(form->Handle));
    EXPECT_FALSE(closed);
}

// Release is called inside the button's own click handler. afterRelease records that the form
// still existed when the handler went on.
TEST(Form, ReleaseDestroysAfterTheCurrentMessage) {
    auto* form = new TForm(nullptr);
    auto* button = new TButton(form);
    button->Parent = form;
    bool destroyed = false, afterRelease = false;
    form->OnDestroy = [&](TObject*) { destroyed = true; };
    button->OnClick = [&](TObject*) {
        form->Release();
        afterRelease = !destroyed;
    };
    form->Show();
    HWND window = form->Handle;
    // Posts the click notification a button sends its parent, so it arrives through the message
    // loop like a real press.
    PostMessageW(window, WM_COMMAND, MAKEWPARAM(button->ControlId, BN_CLICKED),
                 reinterpret_cast<LPARAM>(button->Handle()));
    EXPECT_TRUE(PumpUntil([&] { return destroyed; }));
    EXPECT_TRUE(afterRelease);
    EXPECT_FALSE(IsWindow(window));
}

// A Hide and a second Show must not run OnCreate again.
TEST(Form, OnCreateRunsOnceBeforeTheFirstShow) {
    Freed<TForm> form(new TForm(nullptr));
    int created = 0;
    form->OnCreate = [&](TObject*) { ++created; };
    form->Show();
    form->Hide();
    form->Show();
    EXPECT_EQ(created, 1);
}

// ---- keyboard ----

namespace {

// name is both the printed parameter and the test name. The keys are posted in order, and result
// is the expected return of ShowModal.
struct KeyCase {
    const char* name;
    std::vector<UINT> keys;
    int result;
};

// The focus starts on Yes and Tab walks Yes, Skip, Stop, then Yes again. For example, two Tabs
// land on Stop, so Enter gives mrCancel.
const KeyCase KeyCases[] = {
    {"EnterPressesTheDefault", {VK_RETURN}, mrYes},
    {"EscPressesTheCancelButton", {VK_ESCAPE}, mrCancel},
    {"TabThenEnterPressesTheNext", {VK_TAB, VK_RETURN}, mrNo},
    {"TabTabEnter", {VK_TAB, VK_TAB, VK_RETURN}, mrCancel},
    {"TabWrapsAround", {VK_TAB, VK_TAB, VK_TAB, VK_RETURN}, mrYes},
    {"SpacePressesTheFocused", {VK_TAB, VK_SPACE}, mrNo},
};

void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.name;
}

class FormKeys : public testing::TestWithParam<KeyCase> {};

// The name generator for the test suite. gtest needs each name unique and made of letters, digits
// and underscores, which the table names are.
std::string KeyName(const testing::TestParamInfo<KeyCase>& info) {
    return info.param.name;
}

} // namespace

TEST_P(FormKeys, KeysOfTheDialogManager) {
    const KeyCase& c = GetParam();
    Freed<TAskDialog> dialog(new TAskDialog(nullptr));
    DialogAnswerer a("Запрос", [&](HWND window, const SeenDialog&) {
        // Each key goes to the control that has the focus once the one before is handled.
        for (UINT key : c.keys) {
            DialogAnswerer::PostKey(window, key);
            DialogAnswerer::Settle(window);
        }
        return true;
    });
    const int r = dialog->ShowModal();
    EXPECT_TRUE(a.Wait().Pressed);
    EXPECT_EQ(r, c.result);
}

INSTANTIATE_TEST_SUITE_P(Keys, FormKeys, testing::ValuesIn(KeyCases), KeyName);

// Focusing a push button gives it the default look and takes that look from the others. The first
// focus is on Yes, the Default button.
TEST(Form, DefaultLookFollowsTheFocusedButton) {
    Freed<TAskDialog> dialog(new TAskDialog(nullptr));
    dialog->Show();
    // BS_TYPEMASK keeps only the button-type bits of the style.
    auto isDefault = [](TButton* b) {
        return (GetWindowLongW(b->Handle, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
    };
    EXPECT_EQ(GetFocus(), dialog->Yes->Handle());
    EXPECT_TRUE(isDefault(dialog->Yes));
    EXPECT_FALSE(isDefault(dialog->Skip));
    dialog->Skip->SetFocus();
    EXPECT_EQ(dialog->ActiveControl(), dialog->Skip);
    EXPECT_FALSE(isDefault(dialog->Yes));
    EXPECT_TRUE(isDefault(dialog->Skip));
    dialog->Yes->SetFocus();
    EXPECT_TRUE(isDefault(dialog->Yes));
    EXPECT_FALSE(isDefault(dialog->Skip));
}

TEST(Form, AcceleratorPressesItsButton) {
    Freed<TAskDialog> dialog(new TAskDialog(nullptr));
    DialogAnswerer a("Запрос", [](HWND window, const SeenDialog& seen) {
        // WM_SYSCHAR is what Alt with a letter produces: a repeat count of 1, and bit 29 set for
        // Alt. 'п' is the underlined letter of "&Пропустить", so the run ends with mrNo. The
        // message goes to the focused control if one was seen, otherwise to the dialog.
        PostMessageW(seen.Focus ? seen.Focus : window, WM_SYSCHAR, L'п', 1 | (1 << 29));
        return true;
    });
    EXPECT_EQ(dialog->ShowModal(), mrNo);
    EXPECT_TRUE(a.Wait().Pressed);
}

TEST(Form, DisabledButtonIsNotPressed) {
    Freed<TAskDialog> dialog(new TAskDialog(nullptr));
    dialog->Skip->Enabled = false;
    DialogAnswerer a("Запрос", "Пропустить");
    const int r = dialog->ShowModal();
    const SeenDialog seen = a.Wait();
    // Found with Pressed false shows the dialog was reached but the disabled button ignored the
    // press.
    EXPECT_TRUE(seen.Found);
    EXPECT_FALSE(seen.Pressed);
    // The answerer closed it instead.
    EXPECT_EQ(r, mrCancel);
}
