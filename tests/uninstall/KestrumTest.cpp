// Kestrum.exe itself, started from its uninstall entry and driven from outside.
#include <windows.h>

#include "KestrumFixture.h"
#include "PathForms.h"
#include "SharedCounts.h"
#include "UninstallFixture.h"

#include "WideText.h"

#include "../bde/BDEMachine.h"
#include "../common/MachineSnapshot.h"

#include <algorithm>
#include <optional>

namespace {

using Lines = std::vector<std::string>;
using ::testing::ElementsAre;

const char SharedKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";

class Kestrum : public KestrumFixture {};

TEST_F(Kestrum, StartUpErrorsEndWithCodesOneToFourAndLeaveTheLog) {
    const std::string header = LogFormat::Header;
    const struct {
        const char* what;
        std::string text;      // the log's bytes
        std::string arguments; // "" : from the uninstall entry
        DWORD code;
        const char* message;
    } cases[] = {
        {"no argument", header + "\r\nT\r\nInfo=\r\n", "-", 1, "Неправильное число параметров"},
        {"a path with blanks, not quoted", header + "\r\nT\r\nInfo=\r\n", "@", 1,
         "Неправильное число параметров"},
        {"no such log", "", "\"" + dir.Path + "none.log\"", 2,
         "Невозможно открыть скрипт деинсталляции"},
        {"not a log", "[Main]\r\nTitle=x\r\n", "", 3,
         "Этот файл не является скриптом деинсталляции"},
        {"damaged", header + "\r\nT\r\nFile=" + app + "a.exe\r\nWhat=\r\n", "", 4,
         "Скрипт деинсталляции поврежден"},
        {"title only", header + "\r\nT\r\n", "", 4, "Скрипт деинсталляции поврежден"},
    };
    const std::string file = dir.Write("Program Files\\Программа\\a.exe", "app");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteLog(c.text);
        TProgram program = c.arguments.empty()  ? StartFromEntry()
                           : c.arguments == "-" ? StartWith("")
                           : c.arguments == "@" ? StartWith(log)
                                                : StartWith(c.arguments);
        ASSERT_TRUE(program.Started());
        WindowDriver driver(program);
        HWND box = driver.WaitForWindow("#32770", "Фатальная ошибка");
        ASSERT_NE(box, nullptr);
        const SeenDialog seen = WindowDriver::Read(box);
        EXPECT_EQ(seen.Message, c.message);
        EXPECT_EQ(seen.Owner, nullptr);
        EXPECT_EQ(driver.Windows().size(), 1u);
        EXPECT_TRUE(WindowDriver::Press(box, IDOK));
        EXPECT_EQ(program.WaitForExit(), c.code);
        EXPECT_EQ(TempDir::Read(log), c.text);
        EXPECT_TRUE(FileExists(file));
    }
}

TEST_F(Kestrum, NoAtTheConfirmationChangesNothing) {
    const std::string file = dir.Write("Program Files\\Программа\\a.exe", "app");
    Install({"Dir=" + ExcludeTrailingBackslash(app), "File=" + file, "File=" + kestrum,
             "RegEntry=" + entryName},
            "Программа «Тест»");
    TProgram program = StartFromEntry();
    WindowDriver driver(program);
    std::string message;
    ASSERT_TRUE(Confirm(driver, IDNO, &message));
    EXPECT_EQ(message, "Вы действительно хотите удалить приложение\n\r\"Программа «Тест»\" ?");
    EXPECT_EQ(program.WaitForExit(), 0u);
    EXPECT_TRUE(FileExists(file));
    EXPECT_EQ(TempDir::Read(log), logText);
    EXPECT_NE(ReadRegText(HKEY_LOCAL_MACHINE, entry, "UninstallString"), "<none>");
}

TEST_F(Kestrum, YesRemovesTheInstallationAndShowsTheResult) {
    const std::string sub = app + "Данные";
    CreateDirectoryA(sub.c_str(), nullptr);
    const std::string file = dir.Write("Program Files\\Программа\\a.exe", "app");
    const std::string data = dir.Write("Program Files\\Программа\\Данные\\d.dat", "data");
    Install({"Dir=" + ExcludeTrailingBackslash(app), "Dir=" + sub, "File=" + file, "File=" + data,
             "File=" + kestrum, "RegEntry=" + entryName});
    TProgram program = StartFromEntry();
    WindowDriver driver(program);
    ASSERT_TRUE(Confirm(driver, IDYES));
    HWND window = WaitForResult(driver);
    ASSERT_NE(window, nullptr);
    const SeenDialog seen = WindowDriver::Read(window);
    EXPECT_EQ(seen.ClientRect.right, 409);
    EXPECT_EQ(seen.ClientRect.bottom, 125);
    EXPECT_NE(seen.Find("Удаление программы \"Программа\" и ее компонентов."), nullptr);
    const SeenControl* result = seen.Find("Программа успешно удалена...");
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(result->Visible);
    const SeenControl* more = seen.Find("Подробнее");
    EXPECT_TRUE(more == nullptr || !more->Visible);
    EXPECT_TRUE(WindowDriver::Press(window, "OK"));
    EXPECT_EQ(program.WaitForExit(), 0u);
    EXPECT_FALSE(FileExists(file));
    EXPECT_FALSE(FileExists(data));
    EXPECT_FALSE(FileExists(log));
    EXPECT_FALSE(DirectoryExists(sub));
    // The running uninstaller stays, and so does its folder.
    EXPECT_TRUE(FileExists(kestrum));
    EXPECT_TRUE(DirectoryExists(app));
    EXPECT_EQ(ReadRegText(HKEY_LOCAL_MACHINE, entry, "UninstallString"), "<none>");
}

class KestrumShared : public KestrumFixture {
protected:
    void TearDown() override {
        for (const std::string& name : shared)
            RegDeleteKeyValueA(HKEY_LOCAL_MACHINE, SharedKey, name.c_str());
        KestrumFixture::TearDown();
    }
    std::string Shared(const std::string& name, DWORD count) {
        const std::string path = dir.Write("Program Files\\Программа\\" + name, "shared");
        shared.push_back(path);
        RegSetKeyValueA(HKEY_LOCAL_MACHINE, SharedKey, path.c_str(), REG_DWORD, &count,
                        sizeof count);
        return path;
    }
    // The count under another spelling of the file's name.
    std::string AlsoCounted(const std::string& name, DWORD count) {
        shared.push_back(name);
        RegSetKeyValueA(HKEY_LOCAL_MACHINE, SharedKey, name.c_str(), REG_DWORD, &count,
                        sizeof count);
        return name;
    }
    static std::optional<DWORD> CountOf(const std::string& name) {
        DWORD count = 0, size = sizeof count;
        if (RegGetValueA(HKEY_LOCAL_MACHINE, SharedKey, name.c_str(), RRF_RT_REG_DWORD, nullptr,
                         &count, &size) != ERROR_SUCCESS)
            return std::nullopt;
        return count;
    }
    // The removal confirmed and its result, every shared-file question meanwhile answered "Да"
    // and counted; nullptr when either did not come.
    static HWND ConfirmedResultAnsweringYes(WindowDriver& driver, int& asked) {
        if (!Confirm(driver, IDYES))
            return nullptr;
        return WaitForResultAnswering(driver, {"TfrmAsk", "Запрос на удаление"}, "Да", asked);
    }
    Lines shared;
};

// Another product counts the shared file under its short name: when the log's own count reaches
// zero, that count goes, the file stays and nothing is asked.
TEST_F(KestrumShared, AFileCountedUnderItsShortNameStaysUnasked) {
    TSharedCountsLock lock;
    const std::string file = Shared("SharedControl.ocx", 1);
    const std::string shortName = AlsoCounted(ShortPath(file), 1);
    ASSERT_NE(shortName, file) << "the system gives the file no short name";
    Install({"RegSharedIncrement=" + file, "OCX=" + file, "File=" + kestrum});
    TProgram program = StartFromEntry();
    WindowDriver driver(program);
    int asked = 0;
    HWND window = ConfirmedResultAnsweringYes(driver, asked);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(asked, 0);
    EXPECT_NE(WindowDriver::Read(window).Find("Программа успешно удалена..."), nullptr);
    EXPECT_TRUE(WindowDriver::Press(window, "OK"));
    EXPECT_EQ(program.WaitForExit(), 0u);
    EXPECT_TRUE(FileExists(file));
    EXPECT_EQ(CountOf(file), std::nullopt);
    EXPECT_EQ(CountOf(shortName), 1u);
}

// A log's key line of the counts' key, in another spelling, and the value lines under it are
// fault entries: no count changes and the files they protect stay.
TEST_F(KestrumShared, LinesOfTheCountsKeyLeaveTheCountsAndTheirFiles) {
    TSharedCountsLock lock;
    const std::string deleted = Shared("deleted.dll", 2);
    const std::string written = Shared("written.dll", 2);
    const std::string key =
        "software\\\\microsoft\\windows\\\\\\currentversion\\shareddlls\\\\,2147483650";
    Install({"RegOpenKey=" + key, "RegWriteValue=" + deleted, "RegCreateKey=" + key,
             "RegOldValue=" + written + ",D,9", "RegWriteValue=" + written, "File=" + deleted,
             "File=" + written, "File=" + kestrum});
    TProgram program = StartFromEntry();
    WindowDriver driver(program);
    int asked = 0;
    HWND window = ConfirmedResultAnsweringYes(driver, asked);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(asked, 0);
    ASSERT_TRUE(WindowDriver::Press(window, "Подробнее"));
    HWND list = driver.WaitForWindow("TfrmFault", "Список элементов, которые не удалось удалить");
    ASSERT_NE(list, nullptr);
    const std::vector<const SeenControl*> boxes = WindowDriver::Read(list).OfClass("TListBox");
    ASSERT_EQ(boxes.size(), 1u);
    Lines faults;
    const LRESULT n = SendMessageW(boxes[0]->Handle, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
        wchar_t item[1024] = {};
        SendMessageW(boxes[0]->Handle, LB_GETTEXT, static_cast<WPARAM>(i),
                     reinterpret_cast<LPARAM>(item));
        faults.push_back(FromWide(item));
    }
    // The groups are undone from the last to the first.
    EXPECT_THAT(faults, ElementsAre("Запись в реестре " + key, "Запись в реестре " + written,
                                    "Запись в реестре " + key, "Запись в реестре " + deleted));
    WindowDriver::PostKey(list, VK_ESCAPE);
    EXPECT_EQ(program.WaitForExit(), 0u);
    EXPECT_EQ(CountOf(deleted), 2u);
    EXPECT_EQ(CountOf(written), 2u);
    EXPECT_TRUE(FileExists(deleted));
    EXPECT_TRUE(FileExists(written));
}

// The questions come from the last shared line of the log to the first.
TEST_F(KestrumShared, EachAnswerOfTheQuestionAndForAllRemembered) {
    for (const auto& c : SharedAnswerCases) {
        SCOPED_TRACE(c.what);
        Lines lines, paths;
        for (int i = 0; i < 3; ++i) {
            paths.push_back(Shared("s" + std::to_string(i) + ".dll", 1));
            lines.push_back("RegSharedIncrement=" + paths.back());
        }
        Install(lines);
        TProgram program = StartFromEntry();
        WindowDriver driver(program);
        ASSERT_TRUE(Confirm(driver, IDYES));
        for (size_t i = 0; i < c.buttons.size(); ++i) {
            HWND question = driver.WaitForWindow("TfrmAsk", "Запрос на удаление");
            ASSERT_NE(question, nullptr);
            const SeenDialog seen = WindowDriver::Read(question);
            EXPECT_THAT(seen.Texts, ::testing::Contains("Файл \"" + paths[2 - i] +
                                                        "\" может использоваться несколькими "
                                                        "программами. Удалить его?"));
            // The close box does nothing.
            WindowDriver::Close(question);
            WindowDriver::Settle(question);
            EXPECT_TRUE(IsWindowVisible(question));
            ASSERT_TRUE(WindowDriver::Press(question, c.buttons[i]));
            ASSERT_TRUE(driver.WaitUntilGone(question));
        }
        HWND window = WaitForResult(driver);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(driver.Find("TfrmAsk", "Запрос на удаление"), nullptr);
        EXPECT_TRUE(WindowDriver::Press(window, "OK"));
        EXPECT_EQ(program.WaitForExit(), 0u);
        for (size_t i = 0; i < paths.size(); ++i) {
            EXPECT_EQ(FileExists(paths[i]), !c.deleted[i]) << paths[i];
            EXPECT_EQ(bde::ValueExists(SharedKey, paths[i]), !c.deleted[i]) << paths[i];
        }
    }
}

// Other spellings by which the system reaches the same file or folder.
struct TAlias {
    const char* what;
    std::string (*spell)(const std::string& path);
};

const TAlias Aliases[] = {
    {"a trailing dot", [](const std::string& p) { return p + "."; }},
    {"a trailing blank", [](const std::string& p) { return p + " "; }},
    {"forward slashes",
     [](const std::string& p) {
         std::string s = p;
         std::replace(s.begin(), s.end(), '\\', '/');
         return s;
     }},
    {"runs of backslashes",
     [](const std::string& p) {
         std::string s;
         for (char c : p)
             s += c == '\\' ? std::string("\\\\") : std::string(1, c);
         return s;
     }},
    {"the short name", [](const std::string& p) { return ShortPath(p); }},
    {"mixed case",
     [](const std::string& p) {
         std::string s = p;
         bool upper = false;
         for (char& c : s)
             if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
                 c = static_cast<char>(upper ? toupper(c) : tolower(c));
                 upper = !upper;
             }
         return s;
     }},
};

// Another product's shared file, the running uninstaller and its folders, named by a log in
// other spellings: each is seen as itself. A plain file so named goes; nothing else is touched.
TEST_F(KestrumShared, EverySpellingOfAProtectedPathIsSeenAsThePathItself) {
    const std::string programFiles = dir.Path + "Program Files";
    const std::string own = ExcludeTrailingBackslash(app);
    const std::string other = Shared("othershared.dll", 2);
    dir.Write("Program Files\\Программа\\plain.txt.bak", "canary");
    CreateDirectoryA((programFiles + "\\Другая").c_str(), nullptr);
    dir.Write("Program Files\\Другая\\other.txt", "canary");
    TMachineScope scope;
    scope.Folders = {dir.Path};
    for (const TAlias& alias : Aliases) {
        SCOPED_TRACE(alias.what);
        // Each spelling on its own: what an earlier one took is put back.
        dir.Write(other.substr(dir.Path.size()), "shared");
        if (!FileExists(kestrum)) {
            ASSERT_TRUE(CopyFileA(KestrumBuilt().c_str(), kestrum.c_str(), FALSE));
        }
        const DWORD two = 2;
        RegSetKeyValueA(HKEY_LOCAL_MACHINE, SharedKey, other.c_str(), REG_DWORD, &two, sizeof two);
        const std::string plain = dir.Write("Program Files\\Программа\\plain.txt", "plain");
        for (const std::string& path : {other, kestrum, own}) {
            const std::string spelled = alias.spell(path);
            ASSERT_TRUE(!spelled.empty() && spelled != path) << path;
        }
        // The count line is the installer's own: it lowers the count by one.
        Install({"RegSharedIncrement=" + other, "File=" + alias.spell(other),
                 "File=" + alias.spell(plain), "File=" + alias.spell(kestrum),
                 "Dir=" + alias.spell(programFiles), "Dir=" + alias.spell(own)});
        TMachineSnapshot expected = TakeSnapshot(scope);
        expected.Items.erase(plain);
        expected.Items.erase(log);

        TProgram program = StartFromEntry();
        WindowDriver driver(program);
        ASSERT_TRUE(Confirm(driver, IDYES));
        HWND window = WaitForResult(driver);
        ASSERT_NE(window, nullptr);
        const SeenDialog seen = WindowDriver::Read(window);
        const SeenControl* more = seen.Find("Подробнее");
        EXPECT_TRUE(more == nullptr || !more->Visible);
        EXPECT_NE(seen.Find("Программа успешно удалена..."), nullptr);
        EXPECT_TRUE(WindowDriver::Press(window, "OK"));
        EXPECT_EQ(program.WaitForExit(), 0u);

        DWORD count = 0, size = sizeof count;
        EXPECT_EQ(RegGetValueA(HKEY_LOCAL_MACHINE, SharedKey, other.c_str(), RRF_RT_REG_DWORD,
                               nullptr, &count, &size),
                  ERROR_SUCCESS);
        EXPECT_EQ(count, 1u);
        EXPECT_EQ(DifferencesText(expected, TakeSnapshot(scope)), "");
    }
}

// Inside a path, a folder's name that ends in a blank or in dots is not the plain name: the file
// the system's full-path routine names by the log's line goes, and the plain name's file stays.
TEST_F(Kestrum, AFolderNameEndingInABlankOrDotsIsNotThePlainName) {
    const std::vector<std::string> folders = WithInnerTails(app + "Data");
    const TTreesRemovedAsNamed removed(folders);
    for (const std::string& folder : folders) {
        MakeFolderAsNamed(folder);
        WriteAsNamed(folder + "\\x.dll", "x");
    }
    Lines lines;
    for (const char* tail : InnerTails)
        lines.push_back("File=" + app + "Data" + tail + "\\x.dll");
    Install(lines);
    TMachineScope scope;
    scope.Folders = {dir.Path};
    TMachineSnapshot expected = TakeSnapshot(scope);
    expected.Items.erase(log);
    for (const char* tail : InnerTails) {
        const std::string named = FullOf(app + "Data" + tail + "\\x.dll");
        if (ExistsAsNamed(named)) {
            EXPECT_EQ(expected.Items.erase(named), 1u) << named;
        }
    }
    ASSERT_EQ(expected.Items.count(app + "Data \\x.dll"), 0u);

    TProgram program = StartFromEntry();
    WindowDriver driver(program);
    ASSERT_TRUE(Confirm(driver, IDYES));
    HWND window = WaitForResult(driver);
    ASSERT_NE(window, nullptr);
    EXPECT_NE(WindowDriver::Read(window).Find("Программа успешно удалена..."), nullptr);
    EXPECT_TRUE(WindowDriver::Press(window, "OK"));
    EXPECT_EQ(program.WaitForExit(), 0u);
    EXPECT_EQ(DifferencesText(expected, TakeSnapshot(scope)), "");
    EXPECT_TRUE(FileExists(app + "Data\\x.dll"));
}

class KestrumEngine : public KestrumFixture {
protected:
    void SetUp() override {
        KestrumFixture::SetUp();
        engineDir = dir.Path + "BDE\\";
        CreateDirectoryA(engineDir.c_str(), nullptr);
    }
    std::string engineDir;
};

TEST_F(KestrumEngine, TheQuestionAtZeroWithAndWithoutSQLLinks) {
    const struct {
        const char* what;
        const char* useCount;
        const char* answer; // nullptr: no question
        bool tick;
        const char* countAfter; // "<none>": the engine's key is gone
        bool engineGone, linksGone;
    } cases[] = {
        {"others still count it", "3", nullptr, false, "2", false, false},
        {"yes with SQL Links", "1", "Да", true, "<none>", true, true},
        {"yes without SQL Links", "1", "Да", false, "<none>", true, false},
        {"no", "1", "Нет", true, "1", false, false},
        {"not a number, no", "x", "Нет", false, "x", false, false},
    };
    bde::TBDEMachine machine;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The removal takes the emptied folder too.
        CreateDirectoryA(engineDir.c_str(), nullptr);
        const std::string core = dir.Write("BDE\\idapi32.dll", "engine");
        const std::string link = dir.Write("BDE\\sqlora32.dll", "link");
        bde::SetText(bde::EngineKey, "UseCount", c.useCount);
        bde::SetText(bde::EngineKey, "DLLPATH", engineDir);
        Install({"UseBDE"});
        TProgram program = StartFromEntry();
        WindowDriver driver(program);
        ASSERT_TRUE(Confirm(driver, IDYES));
        if (c.answer) {
            HWND question = driver.WaitForWindow("TfrmBDE", "Удаление Borland Database Engine");
            ASSERT_NE(question, nullptr);
            const SeenDialog seen = WindowDriver::Read(question);
            EXPECT_EQ(seen.ClientRect.right, 365);
            EXPECT_EQ(seen.ClientRect.bottom, 142);
            const SeenControl* sql =
                seen.Find("Удалить SQL Links (средство доступа к данным SQL-баз)");
            ASSERT_NE(sql, nullptr);
            EXPECT_FALSE(WindowDriver::Checked(sql->Handle));
            EXPECT_THAT(seen.Texts, ::testing::Contains(::testing::HasSubstr(
                                        "Удалить Borland Database Engine с вашего компьютера?")));
            if (c.tick) {
                ASSERT_TRUE(WindowDriver::SetCheck(question, sql->Text, true));
            }
            ASSERT_TRUE(WindowDriver::Press(question, c.answer));
        }
        HWND window = WaitForResult(driver);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(driver.Find("TfrmBDE", ""), nullptr);
        EXPECT_TRUE(WindowDriver::Press(window, "OK"));
        EXPECT_EQ(program.WaitForExit(), 0u);
        EXPECT_EQ(bde::GetText(bde::EngineKey, "UseCount"), c.countAfter);
        EXPECT_EQ(FileExists(core), !c.engineGone);
        EXPECT_EQ(FileExists(link), !c.linksGone);
        bde::DeleteTree(HKEY_LOCAL_MACHINE, bde::BorlandKey);
    }
}

TEST_F(Kestrum, TheFaultListWithItsFocusAndKeys) {
    const std::string locked = dir.Write("Program Files\\Программа\\locked.dat", "x");
    // In use, as a program holds a file it reads: the uninstaller cannot delete it.
    const HANDLE held = CreateFileA(locked.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    Install({"File=" + locked, "File=" + kestrum});
    TProgram program = StartFromEntry();
    WindowDriver driver(program);
    ASSERT_TRUE(Confirm(driver, IDYES));
    HWND window = WaitForResult(driver);
    ASSERT_NE(window, nullptr);
    SeenDialog seen = WindowDriver::Read(window);
    EXPECT_EQ(seen.ClientRect.bottom, 152);
    EXPECT_NE(seen.Find("Удаление завершено, однако некоторые части программы удалить не удалось"),
              nullptr);
    const SeenControl* more = seen.Find("Подробнее");
    ASSERT_NE(more, nullptr);
    EXPECT_TRUE(more->Visible);
    EXPECT_EQ(seen.Focus, more->Handle);
    ASSERT_TRUE(WindowDriver::Press(window, "Подробнее"));

    HWND list = driver.WaitForWindow("TfrmFault", "Список элементов, которые не удалось удалить");
    ASSERT_NE(list, nullptr);
    seen = WindowDriver::Read(list);
    EXPECT_EQ(seen.ClientRect.right, 365);
    EXPECT_EQ(seen.ClientRect.bottom, 167);
    const std::vector<const SeenControl*> boxes = seen.OfClass("TListBox");
    ASSERT_EQ(boxes.size(), 1u);
    HWND box = boxes[0]->Handle;
    EXPECT_EQ(seen.Focus, box);
    ASSERT_EQ(SendMessageW(box, LB_GETCOUNT, 0, 0), 1);
    EXPECT_EQ(SendMessageW(box, LB_GETCURSEL, 0, 0), 0);
    wchar_t item[1024] = {};
    SendMessageW(box, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(item));
    EXPECT_EQ(FromWide(item), "Файл " + locked);
    // Escape closes the list, and the progress window goes with it.
    WindowDriver::PostKey(list, VK_ESCAPE);
    EXPECT_TRUE(driver.WaitUntilGone(list));
    EXPECT_EQ(program.WaitForExit(), 0u);
    CloseHandle(held);
}

} // namespace
