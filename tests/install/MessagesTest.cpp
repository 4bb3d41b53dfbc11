/*
 * Tests ShowMsg, which shows a message of a given kind either as the Windows message box or as a
 * message dialog, and returns the pressed button as a number. Also tests the error dialog that
 * LoadScript shows when it refuses a script. A DialogAnswerer is created for the expected caption
 * before the blocking call; it watches for the box, records its texts and controls, and presses a
 * command or a button. Wait then returns what it saw. The rejected-script tests also check that a
 * refused script leaves every script global empty.
 */
#include <windows.h>

#include "ReadINI.h"
#include "Tools.h"

#include "DialogAnswerer.h"
#include "Forms.h"
#include "Globals.h"

#include "../common/TempDir.h"
#include "ScriptState.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::Contains;

namespace {

// One row per kind shown interactively: which box type appears, its caption, the text to find, the
// answer given, and the number ShowMsg must return.
struct ShownCase {
    uint8_t kind;
    const char* caption;
    bool systemBox;     // the Windows message box rather than the message dialog
    const char* text;   // what the box shows
    int commandId;      // pressed in a system box
    const char* button; // pressed in a message dialog
    int result;
};

// The results are Windows button identifiers (IDOK 1, IDCANCEL 2, IDRETRY 4, IDYES 6, IDNO 7), for
// the dialog's buttons as well. Kind 200 is none of the listed kinds and gets a system box with an
// empty caption.
const ShownCase ShownCases[] = {
    {0, "Подтверждение удаления", true, "Вы действительно хотите удалить файл.txt", IDCANCEL,
     nullptr, 2},
    {0, "Подтверждение удаления", true, "Вы действительно хотите удалить файл.txt", IDOK, nullptr,
     1},
    {1, "Внутренняя блокировка данных", true, "Повторить операцию?", IDRETRY, nullptr, 4},
    {2, "Ошибка", false, "файл.txt", 0, "OK", 1},
    {3, "Недопустимая операция", true, "файл.txt", IDOK, nullptr, 1},
    {4, "Ошибка пользователя", true, "файл.txt", IDOK, nullptr, 1},
    {5, "Подтверждение", false, "файл.txt", 0, "Отменить", 2},
    {5, "Подтверждение", false, "файл.txt", 0, "Да", 6},
    {6, "Информация", false, "файл.txt", 0, "OK", 1},
    {7, "Подтверждение", false, "файл.txt", 0, "Нет", 7},
    {8, "Предупреждение", false, "файл.txt", 0, "OK", 1},
    {200, "", true, "файл.txt", IDNO, nullptr, 7},
};

TEST(ShowMsg, EveryKindShownAndAnswered) {
    for (const ShownCase& c : ShownCases) {
        SCOPED_TRACE(std::to_string(c.kind) + " " + c.caption);
        // An hourglass is set before each call. It must be replaced by the default cursor while
        // the box is up and restored afterwards.
        Screen.SetCursor(crHourGlass);
        TCursor during = crHourGlass;
        // Runs while ShowMsg is still waiting, so the cursor it records is the one in effect while
        // the box is shown.
        DialogAnswerer::Action answer = [&](HWND window, const SeenDialog&) {
            during = Screen.GetCursor();
            return c.systemBox ? DialogAnswerer::PressCommand(window, c.commandId)
                               : DialogAnswerer::PressButton(window, c.button);
        };
        DialogAnswerer a(c.caption, answer);
        const int32_t result = ShowMsg("файл.txt", c.kind, true);
        const SeenDialog seen = a.Wait();
        ASSERT_TRUE(seen.Found);
        EXPECT_TRUE(seen.Pressed);
        EXPECT_EQ(result, c.result);
        if (c.systemBox) {
            EXPECT_EQ(seen.Message, c.text);
            // "#32770" is the Windows dialog class that message boxes use, and the box must be
            // owned by the application window.
            EXPECT_EQ(seen.ClassName, "#32770");
            EXPECT_EQ(seen.Owner, Application.Handle);
        } else {
            EXPECT_THAT(seen.Texts, Contains(c.text));
        }
        EXPECT_EQ(during, crDefault);
        EXPECT_EQ(Screen.GetCursor(), crHourGlass);
    }
    Screen.SetCursor(crDefault);
}

TEST(ShowMsg, NotInteractiveAnswersWithoutABox) {
    // Without interaction, each kind returns a fixed answer: kinds 3 and 4 give -1, and an
    // unlisted kind such as 99 gives 6.
    const std::pair<uint8_t, int32_t> cases[] = {{0, 1}, {1, 4}, {3, -1}, {4, -1},
                                                 {5, 6}, {7, 6}, {99, 6}};
    // Guards against a box that should not be there: it would be closed and reported.
    DialogAnswerer guard("", DialogAnswerer::CloseBox);
    for (auto [kind, expected] : cases)
        EXPECT_EQ(ShowMsg("текст", kind, false), expected) << int(kind);
    // Finish must report that no box ever appeared during the non-interactive calls.
    EXPECT_FALSE(guard.Finish().Found);
}

// Kinds 2, 6 and 8 are message dialogs and appear even with interaction off; each returns 1 once
// OK is pressed.
TEST(ShowMsg, DialogKindsShowEvenWhenNotInteractive) {
    for (auto [kind, caption] :
         {std::pair<uint8_t, const char*>{2, "Ошибка"}, {6, "Информация"}, {8, "Предупреждение"}}) {
        DialogAnswerer a(caption, "OK");
        EXPECT_EQ(ShowMsg("текст", kind, false), 1);
        EXPECT_TRUE(a.Wait().Found) << caption;
    }
}

TEST(ShowMsg, ALongMessageIsShownWhole) {
    // A text of at least 3000 characters must reach both the dialog (kind 8) and the system box
    // (kind 3) uncut.
    std::string text;
    while (text.size() < 3000)
        text += "Очень длинное сообщение о занятом файле. ";
    for (uint8_t kind : {uint8_t{8}, uint8_t{3}}) {
        DialogAnswerer a(kind == 8 ? "Предупреждение" : "Недопустимая операция",
                         kind == 8 ? DialogAnswerer::Action([](HWND w, const SeenDialog&) {
                             return DialogAnswerer::PressButton(w, "OK");
                         })
                                   : DialogAnswerer::Action([](HWND w, const SeenDialog&) {
                                         return DialogAnswerer::PressCommand(w, IDOK);
                                     }));
        ShowMsg(text, kind, true);
        const SeenDialog seen = a.Wait();
        ASSERT_TRUE(seen.Found);
        if (kind == 8)
            EXPECT_THAT(seen.Texts, Contains(text));
        else
            EXPECT_EQ(seen.Message, text);
    }
}

// Fixture for scripts that LoadScript must refuse, with a temporary folder for each script file.
class RejectedScript : public ScriptState {
protected:
    // Loads the script, answering the error dialog; returns the dialog's text.
    std::string LoadRejected(const std::string& file) {
        // The answerer must exist before LoadScript, which shows its error dialog and returns
        // false only after OK is pressed.
        DialogAnswerer a("Ошибка", "OK");
        EXPECT_FALSE(LoadScript(file));
        const SeenDialog seen = a.Wait();
        EXPECT_TRUE(seen.Found);
        EXPECT_TRUE(seen.Pressed);
        // The dialog must have controls, and one of them must be OK.
        EXPECT_EQ(seen.Controls.size() > 0 && seen.Find("OK") != nullptr, true);
        // The message is the first text in the dialog other than the OK caption; an empty string
        // means none was found.
        for (const std::string& t : seen.Texts)
            if (t != "OK")
                return t;
        return "";
    }
    // A refused script must leave every global that loading fills unset, so no partial state
    // survives a failed load.
    void ExpectNothingLoaded() {
        EXPECT_EQ(DirPaths, nullptr);
        EXPECT_EQ(ShellLinkLines, nullptr);
        EXPECT_EQ(OCXFiles, nullptr);
        EXPECT_EQ(FilesToRemove, nullptr);
        EXPECT_TRUE(FileEntries.empty());
        EXPECT_TRUE(GroupEntries.empty());
        EXPECT_EQ(IniTitle, "");
        EXPECT_EQ(ArchivePassword, "");
    }
    TempDir dir;
};

TEST_F(RejectedScript, WrongVersions) {
    // Any version other than 1, empty included, is refused with the same message.
    for (const char* version : {"2", "1a", "0", ""}) {
        const std::string file = dir.Write("Install.Ini", std::string("[Version]\nScript=") +
                                                              version + "\n[Main]\nTitle=Т\n");
        EXPECT_EQ(LoadRejected(file), "Недопустимая версия файла директив") << version;
        ExpectNothingLoaded();
    }
    // A script without a Version section, and a file that does not exist, get that same message.
    EXPECT_EQ(LoadRejected(dir.Write("Install.Ini", "[Main]\nTitle=x\n")),
              "Недопустимая версия файла директив");
    EXPECT_EQ(LoadRejected(dir.Path + "missing.ini"), "Недопустимая версия файла директив");
    ExpectNothingLoaded();
}

TEST_F(RejectedScript, GroupListsThatAreNotNumbers) {
    // Group and setup-type lists must be comma-separated integers, and the message quotes the
    // failing piece as read. A blank after the number stays in it, so "1 ,3" fails on '1 ', while
    // a blank before a number is accepted in the full script.
    const char* const scripts[][2] = {
        {"[FileGroups]\nCount=1\nGroup1=1 ,3\n", "'1 ' is not a valid integer value"},
        {"[FileGroups]\nCount=2\nGroup1=1\nGroup2=2a\n", "'2a' is not a valid integer value"},
        {"[SetupTypes]\nCount=1\nGroups1=10,x\n", "'x' is not a valid integer value"},
    };
    for (auto& s : scripts) {
        const std::string file = dir.Write(
            "Install.Ini", std::string("[Version]\nScript=1\n[Main]\nTitle=Программа\n"
                                       "[AskDirs]\nCount=1\nDir1=C:\\App\n[Files]\nCount=1\n"
                                       "File1=1,a.exe\n") +
                               s[0]);
        EXPECT_EQ(LoadRejected(file), s[1]);
        ExpectNothingLoaded();
    }
}

// A count beyond what the script's lines can hold is refused before anything is allocated or
// read for it; a count the lines can hold is read as usual, missing entries empty.
TEST_F(RejectedScript, CountsTheScriptCannotHold) {
    // Counts are given in decimal or $-hex form. Even 100 is refused when the lines cannot hold
    // it, and each message names its section in brackets.
    const char* const sections[][2] = {
        {"[Registry]\nCount=2147483647\n", "Registry"},
        {"[AskDirs]\nCount=2147483647\n", "AskDirs"},
        {"[RemoveFiles]\nCount=$7FFFFFFF\n", "RemoveFiles"},
        {"[FileGroups]\nCount=100\n", "FileGroups"},
        {"[Files]\nCount=1000000\n", "Files"},
        {"[SetupTypes]\nCount=50000\n", "SetupTypes"},
        {"[RunLib]\nCount=99999\n", "RunLib"},
        {"[ShellLinks]\nCount=2000000000\n", "ShellLinks"},
        {"[OCX]\nCount=$7FFFFFFF\n", "OCX"},
    };
    for (auto& s : sections) {
        const std::string file =
            dir.Write("Install.Ini", std::string("[Version]\nScript=1\n[Main]\nTitle=Т\n") + s[0]);
        const std::string text = LoadRejected(file);
        EXPECT_THAT(text, ::testing::HasSubstr(std::string("[") + s[1] + "]")) << s[0];
        ExpectNothingLoaded();
    }
    const std::string file =
        dir.Write("Install.Ini", "[Version]\nScript=1\n[RemoveFiles]\nCount=3\nFile1=C:\\a.txt\n");
    ASSERT_TRUE(LoadScript(file));
    ASSERT_NE(FilesToRemove, nullptr);
    EXPECT_EQ(FilesToRemove->Items, (std::vector<std::string>{"C:\\a.txt", "", ""}));
    // This load succeeded, so its lists are released here.
    FreeScript();
}

} // namespace
