/*
 * Tests the more specialised controls (progress bar, panel, edit, check box, file name edit), plus
 * text measuring and form borders. Each test places its controls on a fresh dialog-style form.
 * Tests that need user input show the form modally and let a DialogAnswerer find the window by its
 * caption, type or press in it, and close it. A test's checks run only after ShowModal has
 * returned. File tests work in a per-process folder under the temp directory and remove what they
 * made at the end.
 */
#include <windows.h>
#include <commctrl.h>

#include "ComCtrls.h"
#include "DialogAnswerer.h"
#include "ExtCtrls.h"
#include "FileUtil.h"
#include "Forms.h"
#include "FormTestTools.h"
#include "FormsTesting.h"
#include "StdCtrls.h"
#include "ToolEdit.h"
#include "WideText.h"

#include <gmock/gmock.h>

#include <fstream>

namespace {

// A form that the controls under test sit on, shown while the test runs.
class ControlsOnForm : public testing::Test {
protected:
    // Each test gets a new form. Its caption "Элементы" is the title the DialogAnswerers below
    // wait for when the form is shown modally.
    void SetUp() override {
        form.reset(new TForm(nullptr));
        form->Caption = "Элементы";
        form->BorderStyle = bsDialog;
        form->Position = poScreenCenter;
        form->ClientWidth = 400;
        form->ClientHeight = 200;
    }
    // Hands the placing of a control of type T at the given bounds to AddControl, always on this
    // fixture's form.
    template <class T> T* Add(int left, int top, int width, int height) {
        return AddControl<T>(form.get(), left, top, width, height);
    }
    // The form is held in Freed for the length of the test.
    Freed<TForm> form;
};

// The process id in the name keeps parallel test processes apart; for example "fnedit" in process
// 1234 gives "<temp>fnedit-1234\". The result of CreateDirectoryA is ignored, so a folder left
// from an earlier run is reused. The trailing backslash lets callers append file names directly.
std::string TempFolder(const std::string& name) {
    char base[MAX_PATH];
    GetTempPathA(MAX_PATH, base);
    std::string folder = std::string(base) + name + "-" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(folder.c_str(), nullptr);
    return folder + "\\";
}

} // namespace

// ---- TProgressBar ----

TEST_F(ControlsOnForm, ProgressBarKeepsItsPositionInRangeAndSteps) {
    auto* bar = Add<TProgressBar>(10, 10, 200, 16);
    bar->Max = 50;
    bar->Position = 20;
    EXPECT_EQ(SendMessageW(bar->Handle, PBM_GETPOS, 0, 0), 20);
    bar->Step = 7;
    bar->StepIt();
    EXPECT_EQ(bar->Position(), 27);
    // 27 + 100 = 127 is held at Max, giving 50; then 50 - 80 = -30 is held at the default Min,
    // giving 0.
    bar->StepBy(100);
    EXPECT_EQ(bar->Position(), 50);
    bar->StepBy(-80);
    EXPECT_EQ(bar->Position(), 0);
    // Raising Min above the position drags the position up to 10. PBM_GETRANGE with wParam TRUE
    // returns the low limit.
    bar->Min = 10;
    EXPECT_EQ(bar->Position(), 10);
    EXPECT_EQ(SendMessageW(bar->Handle, PBM_GETRANGE, TRUE, 0), 10);
}

// With Max 0 the only position in range is 0. Both the set to 5 and the step must end there, and a
// real paint is forced so the drawing code runs with that range.
TEST_F(ControlsOnForm, ProgressBarWithMaxZeroIsSafe) {
    auto* bar = Add<TProgressBar>(10, 10, 200, 16);
    bar->Max = 0;
    bar->Position = 5;
    bar->StepIt();
    form->Show();
    bar->Repaint();
    ASSERT_TRUE(PumpUntilPainted(form->Handle));
    EXPECT_EQ(bar->Position(), 0);
    EXPECT_EQ(bar->Max(), 0);
    EXPECT_EQ(SendMessageW(bar->Handle, PBM_GETPOS, 0, 0), 0);
}

// ---- TPanel ----

TEST_F(ControlsOnForm, PanelShowsCaptionAndBevels) {
    auto* panel = Add<TPanel>(10, 10, 200, 40);
    panel->Caption = "Панель";
    panel->BevelOuter = bvRaised;
    panel->BevelInner = bvLowered;
    panel->BevelWidth = 2;
    panel->Color = clWhite;
    panel->Font.Style = {fsBold};
    EXPECT_EQ(GetWindowText1251(panel->Handle), "Панель");
    // Outer and inner bevels of width 2 each take 4 pixels off every side: left 0 + 4 = 4, and
    // bottom 40 - 4 = 36.
    const RECT inner = panel->InnerRect(200, 40);
    EXPECT_EQ(inner.left, 4);
    EXPECT_EQ(inner.bottom, 36);
    panel->BevelInner = bvNone;
    panel->BevelOuter = bvNone;
    EXPECT_EQ(panel->InnerRect(200, 40).left, 0);

    // With only a raised outer bevel, the left column shows the highlight colour and the right
    // column (x 199) shows the shadow colour. Pixel (3,3) lies inside the 2-pixel bevel, so it
    // shows the panel's white Color.
    panel->BevelOuter = bvRaised;
    form->Show();
    panel->Repaint();
    ASSERT_TRUE(PumpUntilPainted(form->Handle));
    HDC dc = GetDC(panel->Handle);
    EXPECT_EQ(GetPixel(dc, 0, 20), GetSysColor(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(GetPixel(dc, 199, 20), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(GetPixel(dc, 3, 3), RGB(255, 255, 255));
    ReleaseDC(panel->Handle, dc);
}

TEST_F(ControlsOnForm, PanelHoldsControls) {
    auto* panel = Add<TPanel>(10, 10, 200, 80);
    // The label is owned by the form but parented by the panel; its window must still land inside
    // the panel.
    auto* label = new TLabel(form.get());
    label->Parent = panel;
    label->SetBounds(5, 5, 100, 13);
    EXPECT_EQ(::GetParent(label->Handle), panel->Handle());
}

// ---- TEdit ----

TEST_F(ControlsOnForm, EditTextTypedOrSetRunsOnChange) {
    auto* edit = Add<TEdit>(10, 10, 200, 21);
    std::vector<std::string> changes;
    edit->OnChange = [&](TObject*) { changes.push_back(edit->Text); };
    // Setting Text in code already runs OnChange, which gives the first recorded entry.
    edit->Text = "C:\\Программы";
    EXPECT_EQ(GetWindowText1251(edit->Handle), "C:\\Программы");
    // The form's title, not the edit's, identifies the modal window. The callback types into the
    // first edit it finds and then posts a close, so ShowModal returns. Only two entries are
    // expected in changes, so the typed text must arrive as a single change.
    DialogAnswerer answer("Элементы", [](HWND w, const SeenDialog&) {
        const bool typed = DialogAnswerer::TypeText(DialogAnswerer::FindEdit(w), "D:\\Диск 2");
        PostMessageW(w, WM_CLOSE, 0, 0);
        return typed;
    });
    form->ShowModal();
    EXPECT_TRUE(answer.Wait().Pressed);
    EXPECT_EQ(edit->Text(), "D:\\Диск 2");
    EXPECT_THAT(changes, testing::ElementsAre("C:\\Программы", "D:\\Диск 2"));
}

TEST_F(ControlsOnForm, EditReadOnly) {
    auto* edit = Add<TEdit>(10, 10, 200, 21);
    // ReadOnly must change ES_READONLY on the already created window, both on and off.
    edit->ReadOnly = true;
    EXPECT_TRUE(GetWindowLongW(edit->Handle, GWL_STYLE) & ES_READONLY);
    edit->ReadOnly = false;
    EXPECT_FALSE(GetWindowLongW(edit->Handle, GWL_STYLE) & ES_READONLY);
}

// ---- TCheckBox ----

TEST_F(ControlsOnForm, CheckBoxTogglesWhenPressed) {
    auto* box = Add<TCheckBox>(10, 10, 200, 17);
    box->Caption = "&Создать ярлык";
    int clicks = 0;
    box->OnClick = [&](TObject*) { ++clicks; };
    // Setting Checked in code also runs OnClick, so one click is counted before any press.
    box->Checked = true;
    EXPECT_EQ(SendMessageW(box->Handle, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(clicks, 1);
    DialogAnswerer answer("Элементы", [](HWND w, const SeenDialog&) {
        // The button is found by its caption without the '&' accelerator marker. Settle lets the
        // click be handled before the form is closed.
        const bool pressed = DialogAnswerer::PressButton(w, "Создать ярлык");
        DialogAnswerer::Settle(w);
        PostMessageW(w, WM_CLOSE, 0, 0);
        return pressed;
    });
    form->ShowModal();
    EXPECT_TRUE(answer.Wait().Pressed);
    EXPECT_FALSE(box->Checked);
    EXPECT_EQ(clicks, 2);
}

// ---- TFilenameEdit ----

TEST(FilenameEdit, FilterPairsBecomeTheDialogsList) {
    // The '|'-separated name/pattern pairs become a NUL-separated list ending in a double NUL. Its
    // length is 13 + 1 + 5 + 1 + 3 + 1 + 3 + 1 + 1 = 29, which is why the expected wstring is
    // built with an explicit length.
    const std::wstring f = TFilenameEdit::DialogFilter("Следующий том|*.001|Все|*.*");
    EXPECT_EQ(f, std::wstring(L"Следующий том\0*.001\0Все\0*.*\0\0", 29));
}

TEST_F(ControlsOnForm, FilenameEditHasABrowseButtonAtItsRight) {
    auto* edit = Add<TFilenameEdit>(10, 10, 300, 21);
    // The browse button is a child of the edit's own window. In the 300-wide edit its left edge
    // must lie more than 250 pixels right of the edit's left edge.
    HWND button = edit->Button()->Handle;
    EXPECT_EQ(::GetParent(button), edit->Handle());
    RECT b, e;
    GetWindowRect(button, &b);
    GetWindowRect(edit->Handle, &e);
    EXPECT_LE(b.right, e.right);
    EXPECT_GT(b.left, e.left + 250);
    EXPECT_EQ(GetWindowText1251(button), "...");
}

TEST_F(ControlsOnForm, FilenameEditDialogStartsInTheEditsFolder) {
    const std::string folder = TempFolder("fnedit");
    auto* edit = Add<TFilenameEdit>(10, 10, 300, 21);
    // Text is still unset here, so InitialDir is what the dialog starts in.
    edit->InitialDir = "C:\\";
    EXPECT_EQ(edit->DialogFolder(), "C:\\");
    edit->Text = folder;
    EXPECT_EQ(edit->DialogFolder(), folder);
    // An existing folder is taken as is, with or without the trailing backslash.
    edit->Text = folder.substr(0, folder.size() - 1);
    EXPECT_EQ(edit->DialogFolder(), folder.substr(0, folder.size() - 1));
    // The file named here does not exist; the expected result is its folder with the trailing
    // backslash.
    edit->Text = folder + "data.001";
    EXPECT_EQ(edit->DialogFolder(), folder);
    RemoveDirectoryA(folder.c_str());
}

TEST_F(ControlsOnForm, FilenameEditBrowseTakesTheChosenFile) {
    const std::string folder = TempFolder("fnbrowse");
    const std::string file = folder + "data.001";
    // The file is created with content so the dialog can select a real file.
    std::ofstream(file) << "x";
    auto* edit = Add<TFilenameEdit>(10, 10, 300, 21);
    edit->Filter = "Следующий том|*.001";
    edit->DialogTitle = "Выбор тома";
    edit->Text = folder;
    std::string before, after;
    edit->OnAfterDialog = [&](TObject*, std::string& name, bool&) { after = name; };
    edit->OnBeforeDialog = [&](TObject*, std::string& name, bool&) { before = name; };

    // This answerer handles the file dialog, recognised by DialogTitle: it types the full path and
    // presses OK.
    DialogAnswerer browse("Выбор тома", [file](HWND w, const SeenDialog&) {
        return DialogAnswerer::TypeText(DialogAnswerer::FindEdit(w), file) &&
               DialogAnswerer::PressCommand(w, IDOK);
    });
    DialogAnswerer main("Элементы", [](HWND w, const SeenDialog& seen) {
        const SeenControl* b = seen.Find("...");
        if (!b)
            return false;
        // Posting the click instead of sending it returns at once, since the click opens a modal
        // file dialog.
        PostMessageW(GetParent(b->Handle), WM_COMMAND, MAKEWPARAM(b->Id, BN_CLICKED),
                     reinterpret_cast<LPARAM>(b->Handle));
        // The file dialog comes and goes; then the form is closed.
        DialogAnswerer::WaitUntil([] { return DialogAnswerer::FindVisible("Выбор тома"); });
        DialogAnswerer::WaitUntil([] { return !DialogAnswerer::FindVisible("Выбор тома"); });
        PostMessageW(w, WM_CLOSE, 0, 0);
        return true;
    });
    form->ShowModal();
    EXPECT_TRUE(browse.Wait().Pressed);
    main.Wait();
    // OnBeforeDialog saw the edit's text before browsing; OnAfterDialog and Text both hold the
    // chosen file.
    EXPECT_EQ(before, folder);
    EXPECT_TRUE(SameText(after, file)) << after;
    EXPECT_TRUE(SameText(edit->Text(), file)) << edit->Text();
    DeleteFileA(file.c_str());
    RemoveDirectoryA(folder.c_str());
}

// ---- text measuring, labels and forms ----

TEST(TextWidth, GrowsWithTheTextAndTheFont) {
    TFont font;
    const int a = TextWidth(font, "Файл");
    const int b = TextWidth(font, "Файл из группы");
    EXPECT_GT(a, 10);
    EXPECT_GT(b, a);
    // An empty string measures 0 wide.
    EXPECT_EQ(TextWidth(font, ""), 0);
    TFont bold;
    bold.Style = {fsBold};
    // A bold font with a larger height must measure the same text wider than the default font
    // does.
    bold.Height = -16;
    EXPECT_GT(TextWidth(bold, "Файл из группы"), b);
}

TEST(FormLook, NoBorderIconsMeansNoCloseBoxAndDesignedPlace) {
    Freed<TForm> form(new TForm(nullptr));
    form->BorderStyle = bsDialog;
    // An empty BorderIcons set removes WS_SYSMENU, and with it the close box. poDesigned keeps the
    // position given to SetBounds instead of moving the form.
    form->BorderIcons = {};
    form->Position = poDesigned;
    form->SetBounds(212, 126, 300, 150);
    form->Show();
    EXPECT_FALSE(GetWindowLongW(form->Handle, GWL_STYLE) & WS_SYSMENU);
    RECT r;
    GetWindowRect(form->Handle, &r);
    EXPECT_EQ(r.left, 212);
    EXPECT_EQ(r.top, 126);
    // Adding biSystemMenu back must restore the style on the live window.
    form->BorderIcons = {biSystemMenu};
    EXPECT_TRUE(GetWindowLongW(form->Handle, GWL_STYLE) & WS_SYSMENU);
}
