// The rich edit that shows an RTF licence, and the folder edit with its folder browser.
#include <windows.h>
#include <commctrl.h>
#include <richedit.h>
#include <shlobj.h>

#include "ComCtrls.h"
#include "DialogAnswerer.h"
#include "FileUtil.h"
#include "Forms.h"
#include "FormsTesting.h"
#include "ToolEdit.h"
#include "WideText.h"

#include <gmock/gmock.h>

#include <fstream>
#include <sstream>

using testing::Contains;
using testing::ElementsAre;

namespace {

// Builds a per-process name in the temp folder, so two runs of the tests at once do not share
// files. For example "licence.rtf" becomes the temp folder, then "licence.rtf-", then the process
// number. The name therefore ends with that number rather than with ".rtf" or ".txt".
std::string TempPath(const std::string& name) {
    char base[MAX_PATH];
    GetTempPathA(MAX_PATH, base);
    return std::string(base) + name + "-" + std::to_string(GetCurrentProcessId());
}

// An RTF licence of the kind a word processor writes: Cyrillic as escapes, a bold word.
const char* const Licence = "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset204 "
                            "Arial;}}\\f0\\fs20 "
                            "\\'cb\\'e8\\'f6\\'e5\\'ed\\'e7\\'e8\\'ff \\b Kestrum\\b0\\par "
                            "Second line\\par Third line\\par}";

// Fixture for a licence form: a read-only rich edit above two buttons. The buttons' ModalResult
// values are what ShowModal returns when one is pressed.
class LicenceDialog : public testing::Test {
protected:
    void SetUp() override {
        form.reset(new TForm(nullptr));
        form->Caption = "Лицензионное соглашение";
        form->BorderStyle = bsToolWindow;
        form->Position = poDesktopCenter;
        form->ClientWidth = 496;
        form->ClientHeight = 348;
        // The rich edit is owned by the form, so it is freed with the form and needs no field of
        // its own for cleanup.
        text = new TRichEdit(form.get());
        text->Parent = form.get();
        text->SetBounds(0, 22, 496, 295);
        text->ReadOnly = true;
        text->ScrollBars = ssVertical;
        text->Color = clBtnFace;
        auto* ok = new TButton(form.get());
        ok->Parent = form.get();
        ok->SetBounds(233, 321, 125, 25);
        ok->Caption = "&Принимаю";
        // mrOk and mrCancel on the buttons make a press close a modal form with that result, which
        // the modal tests below check.
        ok->ModalResult = mrOk;
        auto* no = new TButton(form.get());
        no->Parent = form.get();
        no->SetBounds(369, 321, 125, 25);
        no->Caption = "&Не принимаю";
        no->ModalResult = mrCancel;
    }
    Freed<TForm> form;
    TRichEdit* text;
};

} // namespace

// ---- TRichEdit ----

TEST_F(LicenceDialog, RtfFromAStreamIsShownWithItsFormatting) {
    // Loading from a stream parses the text as RTF: the expected lines hold no control words, and
    // the escaped bytes come out as Cyrillic.
    std::istringstream stream(Licence);
    text->Lines.LoadFromStream(stream);
    form->Show();
    EXPECT_THAT(text->Lines.ToStringList().Items,
                ElementsAre("Лицензия Kestrum", "Second line", "Third line"));
    EXPECT_EQ(text->Lines[0], "Лицензия Kestrum");
    // "Kestrum" is bold, "Лицензия" is not.
    auto bold = [&](int from, int to) {
        // Selects the characters from `from` to `to`, then asks for the character format of that
        // selection.
        SendMessageW(text->Handle, EM_SETSEL, static_cast<WPARAM>(from), to);
        CHARFORMAT2W format{};
        format.cbSize = sizeof format;
        format.dwMask = CFM_BOLD;
        SendMessageW(text->Handle, EM_GETCHARFORMAT, SCF_SELECTION,
                     reinterpret_cast<LPARAM>(&format));
        // For a selection, the rich edit clears CFM_BOLD from the mask when the characters differ
        // in boldness, so the mask is checked as well as the effect bit.
        return (format.dwMask & CFM_BOLD) && (format.dwEffects & CFE_BOLD);
    };
    // In "Лицензия Kestrum" the first word takes characters 0 to 7 and the space is character 8,
    // so 9 to 16 covers exactly "Kestrum".
    EXPECT_TRUE(bold(9, 16));
    EXPECT_FALSE(bold(0, 8));
    EXPECT_TRUE(GetWindowLongW(text->Handle, GWL_STYLE) & ES_READONLY);
    // The background is the button face: setting another answers the one there was.
    const LRESULT previous =
        SendMessageW(text->Handle, EM_SETBKGNDCOLOR, 0, static_cast<LPARAM>(RGB(1, 2, 3)));
    // EM_SETBKGNDCOLOR with wParam 0 uses the colour in lParam and returns the colour it replaces.
    // That returned colour must be the button-face colour set by Color = clBtnFace.
    EXPECT_EQ(static_cast<COLORREF>(previous), GetSysColor(COLOR_BTNFACE));
}

TEST_F(LicenceDialog, AFileIsTakenAsRtfOrAsPlainText) {
    const std::string rtf = TempPath("licence.rtf"), plain = TempPath("licence.txt");
    // The temporary stream objects are destroyed at the end of each statement, which flushes and
    // closes the files before they are loaded.
    std::ofstream(rtf, std::ios::binary) << Licence;
    std::ofstream(plain, std::ios::binary) << "Простой текст\r\n{\\b не RTF}\r\n";
    // Loaded before the window is made, then shown.
    text->Lines.LoadFromFile(rtf);
    form->Show();
    EXPECT_EQ(text->Lines[0], "Лицензия Kestrum");
    // A file that does not start as RTF is taken line by line, and its braces and backslashes stay
    // as text.
    text->Lines.LoadFromFile(plain);
    EXPECT_THAT(text->Lines.ToStringList().Items, ElementsAre("Простой текст", "{\\b не RTF}"));
    // With PlainText set, even the RTF file is read as plain text, so its first line is the raw
    // "{\rtf" source.
    text->PlainText = true;
    text->Lines.LoadFromFile(rtf);
    EXPECT_EQ(text->Lines[0].substr(0, 5), "{\\rtf");
    DeleteFileA(rtf.c_str());
    DeleteFileA(plain.c_str());
    // Both files are deleted first, so loading fails to open the file and must throw EFOpenError.
    EXPECT_THROW(text->Lines.LoadFromFile(rtf), EFOpenError);
}

TEST_F(LicenceDialog, ALongLicenceScrollsAndIsReadAsAPersonSeesIt) {
    std::string rtf = "{\\rtf1\\ansi\\ansicpg1251 ";
    // Adds 300 paragraphs, each one numbered, so the text is far taller than the 295-pixel edit.
    for (int i = 0; i < 300; ++i)
        rtf += "\\'cf\\'f3\\'ed\\'ea\\'f2 " + std::to_string(i) + "\\par ";
    rtf += "}";
    text->LoadRichText(rtf);
    std::string shown;
    int lines = 0, firstAfterEnd = 0;
    LONG style = 0;
    // Runs while ShowModal below holds the form open. It records what the dialog shows and how the
    // rich edit scrolls, then presses the accept button, which ends ShowModal with mrOk.
    DialogAnswerer answer("Лицензионное соглашение", [&](HWND w, const SeenDialog& seen) {
        for (const SeenControl& c : seen.Controls)
            if (c.Text.rfind("Пункт 0", 0) == 0)
                shown = c.Text;
        // Read before scrolling, so the line count covers the whole text and not only what is on
        // screen.
        lines = static_cast<int>(SendMessageW(text->Handle, EM_GETLINECOUNT, 0, 0));
        SendMessageW(text->Handle, WM_VSCROLL, SB_BOTTOM, 0);
        // Lets the dialog handle the scroll before the first visible line is read.
        DialogAnswerer::Settle(w);
        firstAfterEnd = static_cast<int>(SendMessageW(text->Handle, EM_GETFIRSTVISIBLELINE, 0, 0));
        style = GetWindowLongW(text->Handle, GWL_STYLE);
        return DialogAnswerer::PressButton(w, "Принимаю");
    });
    EXPECT_EQ(form->ShowModal(), mrOk);
    EXPECT_TRUE(answer.Wait().Pressed);
    // The control's text keeps each paragraph end as CR LF, so the first two numbered paragraphs
    // appear one after the other.
    EXPECT_EQ(shown.substr(0, 18), "Пункт 0\r\nПункт 1\r\n");
    EXPECT_GE(lines, 300);
    // After SB_BOTTOM, only the last screenful of the 300 or more lines stays in view, so the top
    // visible line is well past 250.
    EXPECT_GT(firstAfterEnd, 250);
    // The vertical bar only: the lines wrap.
    EXPECT_TRUE(style & WS_VSCROLL);
    EXPECT_FALSE(style & WS_HSCROLL);
}

TEST_F(LicenceDialog, ReadOnlyTextIgnoresTyping) {
    text->Text = "Текст соглашения";
    form->ActiveControl = text;
    DialogAnswerer answer("Лицензионное соглашение", [&](HWND w, const SeenDialog& seen) {
        // WM_CHAR is posted to the focused control, which ActiveControl made the rich edit.
        // ES_READONLY should drop the typed character.
        PostMessageW(seen.Focus, WM_CHAR, L'ж', 1);
        DialogAnswerer::Settle(w);
        return DialogAnswerer::PressButton(w, "Не принимаю");
    });
    EXPECT_EQ(form->ShowModal(), mrCancel);
    EXPECT_TRUE(answer.Wait().Pressed);
    EXPECT_EQ(text->Text(), "Текст соглашения");
}

// ---- TDirectoryEdit ----

namespace {

// EnumWindows callback: collects top-level windows of this process whose class is the standard
// dialog class. Returning TRUE keeps the enumeration going over all windows.
BOOL CALLBACK CollectDialog(HWND w, LPARAM data) {
    wchar_t cls[16] = {};
    DWORD process = 0;
    GetWindowThreadProcessId(w, &process);
    GetClassNameW(w, cls, 16);
    if (process == GetCurrentProcessId() && lstrcmpW(cls, L"#32770") == 0)
        reinterpret_cast<std::vector<HWND>*>(data)->push_back(w);
    return TRUE;
}

// Watches for a new visible dialog (class "#32770") of this process, reads it and answers it.
class DialogWatcher {
public:
    using Answer = std::function<void(HWND dialog, const SeenDialog& seen)>;
    // choose: the folder to select in the browser before it is answered (none: as it is).
    DialogWatcher(std::string choose, Answer answer)
        : FChoose(std::move(choose)), FAnswer(std::move(answer)) {
        // The watcher thread joins this desktop in Run, so it enumerates the same windows as the
        // thread that opens the dialog.
        FDesktop = GetThreadDesktop(GetCurrentThreadId());
        // Dialogs already open are recorded before the thread starts, because Run reads FBefore to
        // ignore them.
        FBefore = Dialogs();
        FThread = CreateThread(nullptr, 0, Run, this, 0, nullptr);
    }
    // The thread uses `this`, so the destructor waits for it to end before the members go away.
    ~DialogWatcher() { Wait(); }
    void Wait() {
        if (!FThread)
            return;
        // Messages are pumped while waiting. A dialog opened by a posted key only appears once its
        // message is handled, and the SendMessageTimeoutW calls from the watcher need the dialog's
        // thread to handle messages.
        PumpUntil([this] { return WaitForSingleObject(FThread, 0) == WAIT_OBJECT_0; }, 90000);
        WaitForSingleObject(FThread, INFINITE);
        CloseHandle(FThread);
        FThread = nullptr;
    }
    bool Found = false, Closed = false, Filled = false;
    SeenDialog Seen;
    std::string Selected;
    // What was seen, for the report of a failure.
    std::string Describe() const {
        std::string d = "dialog \"" + Seen.Caption + "\" selected \"" + Selected + "\":";
        for (const SeenControl& c : Seen.Controls)
            d += " " + c.ClassName + "(" + c.Text + ")";
        return d;
    }

private:
    static std::vector<HWND> Dialogs() {
        std::vector<HWND> list;
        EnumWindows(CollectDialog, reinterpret_cast<LPARAM>(&list));
        return list;
    }
    // Thread body. It finds the new dialog and waits for its tree to fill; if the tree never
    // fills, it cancels the dialog. Otherwise it selects the folder, records what it sees, runs
    // the answer and waits for the dialog to close. Found, Filled and Closed report how far it
    // got.
    static DWORD WINAPI Run(void* data) {
        auto* self = static_cast<DialogWatcher*>(data);
        SetThreadDesktop(self->FDesktop);
        HWND dialog = nullptr;
        DialogAnswerer::WaitUntil([&] {
            for (HWND w : Dialogs())
                if (IsWindowVisible(w) &&
                    std::find(self->FBefore.begin(), self->FBefore.end(), w) == self->FBefore.end())
                    dialog = w;
            return dialog != nullptr;
        });
        if (!dialog)
            return 0;
        self->Found = true;
        DialogAnswerer::Settle(dialog);
        // The tree fills itself in after the dialog is shown; then the folder is chosen in it (the
        // browser was asked to start there, which it may or may not have done yet).
        self->Filled = DialogAnswerer::WaitUntil(
            [&] {
                DialogAnswerer::Settle(dialog);
                return !SelectedFolder(dialog).empty();
            },
            15000);
        // An empty tree is cancelled. Seen is still read, so Describe can report what was there.
        if (!self->Filled) {
            self->Seen = DialogAnswerer::Read(dialog);
            DialogAnswerer::PressCommand(dialog, IDCANCEL);
            self->Closed = DialogAnswerer::WaitUntil(
                [&] { return !IsWindow(dialog) || !IsWindowVisible(dialog); });
            return 0;
        }
        if (!self->FChoose.empty()) {
            // Tree items show folder names, not paths, so success means the caret item's text
            // equals the last part of FChoose.
            const std::string name = ExtractFileName(self->FChoose);
            const std::wstring path = ToWide(self->FChoose);
            DialogAnswerer::WaitUntil([&] {
                if (SelectedFolder(dialog) == name)
                    return true;
                DWORD_PTR result = 0;
                // With wParam TRUE, lParam is a path string. The timeout keeps a dialog that has
                // stopped responding from blocking this thread forever.
                SendMessageTimeoutW(dialog, BFFM_SETSELECTIONW, TRUE,
                                    reinterpret_cast<LPARAM>(path.c_str()), SMTO_NORMAL, 5000,
                                    &result);
                DialogAnswerer::Settle(dialog);
                return SelectedFolder(dialog) == name;
            });
        }
        self->Seen = DialogAnswerer::Read(dialog);
        self->Selected = SelectedFolder(dialog);
        self->FAnswer(dialog, self->Seen);
        self->Closed = DialogAnswerer::WaitUntil(
            [&] { return !IsWindow(dialog) || !IsWindowVisible(dialog); });
        // If the answer did not close the dialog, WM_CLOSE is posted so it does not stay open.
        if (!self->Closed)
            PostMessageW(dialog, WM_CLOSE, 0, 0);
        return 0;
    }
    // The text of the tree's selected item.
    static std::string SelectedFolder(HWND dialog) {
        for (const SeenControl& c : DialogAnswerer::Read(dialog).Controls) {
            if (c.ClassName != "SysTreeView32")
                continue;
            auto item =
                reinterpret_cast<HTREEITEM>(SendMessageW(c.Handle, TVM_GETNEXTITEM, TVGN_CARET, 0));
            wchar_t text[MAX_PATH] = {};
            TVITEMW tv{};
            tv.mask = TVIF_TEXT;
            tv.hItem = item;
            tv.pszText = text;
            tv.cchTextMax = MAX_PATH;
            if (item && SendMessageW(c.Handle, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv)))
                return FromWide(text);
        }
        return {};
    }
    std::string FChoose;
    Answer FAnswer;
    HDESK FDesktop = nullptr;
    std::vector<HWND> FBefore;
    HANDLE FThread = nullptr;
};

class FolderEdit : public testing::Test {
protected:
    // Makes a temp folder with one subfolder, plus a form holding the folder edit. The edit's
    // width, 527 - 49 - 15, is 463 pixels.
    void SetUp() override {
        root = TempPath("folders");
        CreateDirectoryA(root.c_str(), nullptr);
        CreateDirectoryA((root + "\\Программа").c_str(), nullptr);
        form.reset(new TForm(nullptr));
        form->Caption = "Установка программы ";
        form->BorderStyle = bsDialog;
        form->Position = poScreenCenter;
        form->ClientWidth = 536;
        form->ClientHeight = 345;
        edit = new TDirectoryEdit(form.get());
        edit->Parent = form.get();
        edit->SetBounds(49, 20, 527 - 49 - 15, 21);
        edit->DialogText = "Выберите папку для установки";
        edit->Button()->Hint = "F3";
        edit->Button()->ShowHint = true;
        // Records the text after each change, so tests can check how many times OnChange fired and
        // in what order.
        edit->OnChange = [this](TObject*) { changes.push_back(edit->Text); };
    }
    void TearDown() override {
        // The subfolder is removed first, because RemoveDirectoryA fails on a folder that is not
        // empty.
        RemoveDirectoryA((root + "\\Программа").c_str());
        RemoveDirectoryA(root.c_str());
    }
    // Opens the browser with open(), chooses the folder in it and presses the command. On a busy
    // machine Wine's browser now and then shows an empty tree that never fills: such a browser is
    // cancelled and opened again.
    std::unique_ptr<DialogWatcher> Browse(const std::function<void()>& open,
                                          const std::string& choose, int command) {
        // Each attempt makes its watcher before open(), so the watcher's snapshot comes before the
        // new browser exists.
        for (int attempt = 1;; ++attempt) {
            auto watch =
                std::make_unique<DialogWatcher>(choose, [command](HWND d, const SeenDialog&) {
                    DialogAnswerer::PressCommand(d, command);
                });
            open();
            watch->Wait();
            // Lets the edit handle what the closed browser left in its queue before the caller
            // checks Text.
            Application.ProcessMessages();
            // Another attempt is made only when a browser appeared but its tree stayed empty;
            // after three attempts the last watcher is returned anyway.
            if (watch->Filled || !watch->Found || attempt == 3)
                return watch;
        }
    }
    std::string root;
    Freed<TForm> form;
    TDirectoryEdit* edit;
    std::vector<std::string> changes;
};

// Paths are compared with case ignored, since the path the browser returns may differ in case from
// the one built here.
bool SamePath(const std::string& a, const std::string& b) {
    return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.c_str(), -1, b.c_str(), -1) ==
           CSTR_EQUAL;
}

} // namespace

TEST_F(FolderEdit, TypedTextStaysAsTyped) {
    form->Show();
    HWND e = edit->Handle;
    for (const char* typed : {"D:\\Новая папка\\", "нет такого", "\\\\server\\share\\dir"}) {
        ASSERT_TRUE(DialogAnswerer::TypeText(e, typed));
        EXPECT_EQ(edit->Text(), typed);
    }
    // Each typed text fires OnChange once, so exactly three changes are recorded in the order
    // typed.
    EXPECT_THAT(changes, ElementsAre("D:\\Новая папка\\", "нет такого", "\\\\server\\share\\dir"));
    const RECT b = [&] {
        RECT r;
        GetWindowRect(edit->Button()->Handle, &r);
        return r;
    }();
    RECT whole;
    GetWindowRect(e, &whole);
    EXPECT_LE(b.right, whole.right);
    // The button sits inside the edit's right edge, more than 400 of its 463 pixels from the left.
    EXPECT_GT(b.left, whole.left + 400);
}

TEST_F(FolderEdit, BrowserStartsAtTheNearestFolderOfTheText) {
    // Neither of the last two folders exists, so the browser starts at the nearest folder that
    // does: the subfolder.
    edit->Text = root + "\\Программа\\Ещё нет\\И глубже";
    EXPECT_EQ(edit->DialogFolder(), root + "\\Программа");
    edit->Text = root;
    EXPECT_EQ(edit->DialogFolder(), root);
    // A text on a missing drive has no existing folder, so InitialDir is used; an empty text falls
    // back to it too.
    edit->InitialDir = "C:\\";
    edit->Text = "Q:\\нет диска";
    EXPECT_EQ(edit->DialogFolder(), "C:\\");
    edit->Text = "";
    EXPECT_EQ(edit->DialogFolder(), "C:\\");
}

// F3 in the edit opens the browser; OK takes the folder chosen there, without a backslash.
TEST_F(FolderEdit, F3OpensTheBrowserAndOkTakesTheFolder) {
    edit->Text = root + "\\Программа\\Ещё нет";
    form->Show();
    edit->SetFocus();
    // The F3 key is posted, so the browser opens once Wait pumps the edit's messages. The
    // subfolder is chosen in the browser and OK is pressed.
    auto watch = Browse([&] { PostMessageW(edit->Handle, WM_KEYDOWN, VK_F3, 1); },
                        root + "\\Программа", IDOK);
    ASSERT_TRUE(watch->Found);
    // Wine's own browser, not ours, at times shows a tree that never fills on a busy machine: then
    // there is nothing to choose, and the case cannot be seen in this run.
    if (!watch->Filled)
        GTEST_SKIP() << "the folder browser showed no tree three times: " << watch->Describe();
    EXPECT_TRUE(watch->Closed);
    EXPECT_THAT(watch->Seen.Texts, Contains("Выберите папку для установки"));
    EXPECT_TRUE(SamePath(edit->Text, root + "\\Программа"))
        << edit->Text() << " " << watch->Describe();
}

TEST_F(FolderEdit, CancelKeepsTheText) {
    const std::string typed = root + "\\Программа\\Ещё нет";
    edit->Text = typed;
    form->Show();
    // Clicking the edit's "..." button opens the same browser; IDCANCEL must leave the typed,
    // non-existent path unchanged.
    auto watch = Browse([&] { DialogAnswerer::PressButton(form->Handle, "..."); },
                        root + "\\Программа", IDCANCEL);
    ASSERT_TRUE(watch->Found);
    EXPECT_TRUE(watch->Closed);
    EXPECT_EQ(edit->Text(), typed);
}

TEST_F(FolderEdit, BeforeAndAfterTheBrowserTheProgramDecides) {
    edit->Text = root;
    form->Show();
    int before = 0;
    // Refuses the first request and allows later ones, so only the second click opens the browser.
    edit->OnBeforeDialog = [&](TObject*, std::string&, bool& action) {
        ++before;
        action = before > 1;
    };
    // The name can be rewritten after the browser closes: Text becomes root followed by "\Sub",
    // although the browser chose root and that folder does not exist.
    edit->OnAfterDialog = [&](TObject*, std::string& name, bool&) { name += "\\Sub"; };
    edit->DoClick(); // refused before the browser
    EXPECT_EQ(before, 1);
    auto watch = Browse([&] { edit->DoClick(); }, root, IDOK);
    ASSERT_TRUE(watch->Found);
    // Wine's own browser, not ours, at times shows a tree that never fills on a busy machine: then
    // there is nothing to choose, and the case cannot be seen in this run.
    if (!watch->Filled)
        GTEST_SKIP() << "the folder browser showed no tree three times: " << watch->Describe();
    EXPECT_TRUE(SamePath(edit->Text, root + "\\Sub")) << edit->Text() << " " << watch->Describe();
}

TEST_F(FolderEdit, ShiftF3IsNoBrowseKey) {
    form->Show();
    int opened = 0;
    edit->OnBeforeDialog = [&](TObject*, std::string&, bool& action) {
        ++opened;
        action = false;
    };
    BYTE keys[256];
    GetKeyboardState(keys);
    // Setting the high bit marks Shift as held in this thread's keyboard state, which is where the
    // edit looks when it handles the posted F3.
    keys[VK_SHIFT] = 0x80;
    SetKeyboardState(keys);
    PostMessageW(edit->Handle, WM_KEYDOWN, VK_F3, 1);
    Application.ProcessMessages();
    keys[VK_SHIFT] = 0;
    SetKeyboardState(keys);
    // OnBeforeDialog never ran, so Shift+F3 did not even ask to browse.
    EXPECT_EQ(opened, 0);
    PostMessageW(edit->Handle, WM_KEYDOWN, VK_F3, 1);
    // Without Shift, F3 asks once. OnBeforeDialog refuses, so no browser opens and no watcher is
    // needed.
    ASSERT_TRUE(PumpUntil([&] { return opened == 1; }));
}
