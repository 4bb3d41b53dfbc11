#include <windows.h>

#include "UninstallFixture.h"

namespace {

using Lines = std::vector<std::string>;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(SplitCommandLine, StandardRulesOfWindowsPrograms) {
    const struct {
        const char* line;
        Lines args;
    } cases[] = {
        // The uninstall entry's form: a quoted short path, then the quoted log path.
        {R"("C:\PROGRA~1\App\Kestrum.exe" "C:\Program Files\App\install.log")",
         {R"(C:\PROGRA~1\App\Kestrum.exe)", R"(C:\Program Files\App\install.log)"}},
        {R"(C:\App\Kestrum.exe C:\Program Files\install.log)",
         {R"(C:\App\Kestrum.exe)", R"(C:\Program)", R"(Files\install.log)"}},
        {"Kestrum.exe", {"Kestrum.exe"}},
        {"Kestrum.exe   \t ", {"Kestrum.exe"}},
        {R"("C:\a b\K.exe"x y)", {R"(C:\a b\K.exe)", "x", "y"}},
        {R"(K "" x)", {"K", "", "x"}},
        {R"(K a"b c"d)", {"K", "ab cd"}},
        {R"(K a\\"b c" d)", {"K", R"(a\b c)", "d"}},
        {R"(K a\"b)", {"K", R"(a"b)"}},
        {R"(K a\\\"b)", {"K", R"(a\"b)"}},
        {R"(K C:\dir\ x)", {"K", R"(C:\dir\)", "x"}},
        {R"(K "C:\dir\\" x)", {"K", R"(C:\dir\)", "x"}},
        {R"(K "a""b")", {"K", R"(a"b)"}},
        {R"(K "unclosed arg)", {"K", "unclosed arg"}},
        {"K \"Программа\\журнал.log\"", {"K", "Программа\\журнал.log"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitCommandLine(c.line), c.args) << c.line;
}

TEST(IsSafePath, OnlyAbsolutePathsWithNamedParts) {
    const struct {
        std::string path;
        bool safe;
    } cases[] = {
        {R"(C:\Program Files\App\app.exe)", true},
        {R"(c:\App\)", true},
        {R"(C:/App/app.exe)", true},
        {R"(\\server\share\app.exe)", true},
        {R"(\\server\share)", true},
        {"C:\\Программа\\файл.txt", true},
        {R"(C:\a\...b\c.txt)", true},
        {R"(C:\a\.hidden)", true},
        {"", false},
        {"app.exe", false},
        {R"(App\app.exe)", false},
        {R"(\App\app.exe)", false},
        {R"(C:app.exe)", false},
        {R"(C:\)", false},
        {R"(C:\App\..\Windows\win.ini)", false},
        {R"(C:\App\.\app.exe)", false},
        {R"(C:\App\..)", false},
        {R"(C:\App\..\)", false},
        {R"(C:\App\...\x)", false},
        {R"(C:\App\.. \x)", false},
        {R"(C:\App\ \x)", false},
        {R"(C:/App/../x)", false},
        // A run of separators is one, as the system reads it ("#WD\Sub" expands to a run of two).
        {R"(C:\Windows\\Sub\file)", true},
        {R"(C:\\App\x)", true},
        {R"(C:\App\\)", true},
        {R"(C:/\App//x)", true},
        {R"(\\server\share\\x)", true},
        {R"(C:\\)", false},
        {R"(C:\App\\..\x)", false},
        {R"(\\.\C:\x)", false},
        {R"(\\?\C:\x)", false},
        {R"(\\server)", false},
        {R"(\\\share\x)", false},
        {R"(\\server\\x)", false},
        {R"(\\server\share\..\x)", false},
        // A colon after the drive's names a stream: "x.dll::$DATA" is the file itself.
        {R"(C:\App\x.dll::$DATA)", false},
        {R"(C:\App\x.dll:stream)", false},
        {R"(C:\App\x.dll:)", false},
        {R"(C:\App:\x.dll)", false},
        {R"(\\server\share\x.dll::$DATA)", false},
        {R"(\\server\share:\x.dll)", false},
        {std::string("C:\\App\\a\0b", 10), false},
        {"C:\\App\\a\tb", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsSafePath(c.path), c.safe) << c.path;
}

TEST(ResolvePath, TheFormInWhichTheSystemReadsAPath) {
    const struct {
        const char* path;
        const char* resolved;
    } cases[] = {
        {R"(C:\App\a.txt)", R"(C:\App\a.txt)"},
        {R"(C:/App/a.txt)", R"(C:\App\a.txt)"},
        {R"(C:\\App\\\a.txt)", R"(C:\App\a.txt)"},
        {R"(C:\App/\a.txt)", R"(C:\App\a.txt)"},
        {R"(C:\App.\a.txt.)", R"(C:\App\a.txt)"},
        // Only the last part loses its trailing blanks and dots: "App " is a folder of its own.
        {R"(C:\App \a.txt . .)", R"(C:\App \a.txt)"},
        {R"(C:\Data \x.dll)", R"(C:\Data \x.dll)"},
        {R"(C:\Data \)", R"(C:\Data \)"},
        {R"(C:\App\...b\.hidden)", R"(C:\App\...b\.hidden)"},
        {R"(C:\App\)", R"(C:\App\)"},
        {R"(C:\App.\\)", R"(C:\App\)"},
        {R"(C:\MiXeD\CaSe.TxT)", R"(C:\MiXeD\CaSe.TxT)"},
        {R"(\\server\share\a\\x.)", R"(\\server\share\a\x)"},
        {R"(//server/share/x)", R"(\\server\share\x)"},
        // A short name that names nothing keeps its spelling.
        {R"(C:\NOSUCH~1\a.txt)", R"(C:\NOSUCH~1\a.txt)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResolvePath(c.path), c.resolved) << c.path;
    // Too long for the system's ANSI routines, which then refuse it as written.
    const std::string tooLong = "C:\\App\\\\" + std::string(2 * MAX_PATH, 'a') + "\\x.";
    EXPECT_EQ(ResolvePath(tooLong), tooLong);

    // A short name and its long name are one file.
    TempDir dir;
    CreateDirectoryA((dir.Path + "A long folder name").c_str(), nullptr);
    const std::string file = dir.Write("A long folder name\\A long file name.txt", "x");
    const std::string shortName = ShortPath(file);
    ASSERT_NE(shortName.find('~'), std::string::npos) << shortName;
    EXPECT_EQ(ResolvePath(shortName), file);
    EXPECT_EQ(ResolvePath(shortName + ". "), file);
    std::string slashed = shortName;
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    EXPECT_EQ(ResolvePath(slashed), file);
    const std::string shortFolder = ShortPath(dir.Path + "A long folder name");
    EXPECT_EQ(ResolvePath(shortFolder + "\\\\"), dir.Path + "A long folder name\\");
}

class Reader : public UninstallFixture {};

TEST_F(Reader, StartUpErrorsEndWithTheirCodeAndLeaveTheLog) {
    const std::string header = LogFormat::Header;
    const struct {
        const char* what;
        std::string text; // the log's bytes
        int code;
        const char* message;
    } cases[] = {
        {"an empty file", "", ecNotALog, "Этот файл не является скриптом деинсталляции"},
        {"header in other case", "uninstall information storage. version 2.\r\nT\r\nInfo=\r\n",
         ecNotALog, "Этот файл не является скриптом деинсталляции"},
        {"header with a blank", header + " \r\nT\r\nInfo=\r\n", ecNotALog,
         "Этот файл не является скриптом деинсталляции"},
        {"header alone", header + "\r\n", ecCorrupted, "Скрипт деинсталляции поврежден"},
        {"header without its line end", header, ecCorrupted, "Скрипт деинсталляции поврежден"},
        {"header and title", header + "\r\nT\r\n", ecCorrupted, "Скрипт деинсталляции поврежден"},
        {"an empty line", header + "\r\nT\r\nInfo=\r\n\r\nFile=C:\\x\r\n", ecCorrupted,
         "Скрипт деинсталляции поврежден"},
        {"an empty last line", header + "\r\nT\r\nInfo=\r\n\r\n", ecCorrupted,
         "Скрипт деинсталляции поврежден"},
        {"an unknown line", header + "\r\nT\r\nFiles=C:\\x\r\n", ecCorrupted,
         "Скрипт деинсталляции поврежден"},
        {"UseBDE with a blank", header + "\r\nT\r\nUseBDE \r\n", ecCorrupted,
         "Скрипт деинсталляции поврежден"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string log = dir.Write("install.log", c.text);
        const TExitSeen seen = ExpectExit([&] { ReadUninstallLog({log}); });
        EXPECT_EQ(seen.Code, c.code);
        EXPECT_TRUE(seen.BoxFound);
        EXPECT_EQ(seen.Message, c.message);
        EXPECT_EQ(TempDir::Read(log), c.text);
        ResetUninstallState();
    }
}

TEST_F(Reader, ArgumentsAndAMissingLog) {
    const std::string log = WriteLog({"Info="});
    const struct {
        Lines params;
        int code;
        const char* message;
    } cases[] = {
        {{}, ecParamCount, "Неправильное число параметров"},
        {{log, log}, ecParamCount, "Неправильное число параметров"},
        {{dir.Path + "missing.log"}, ecOpenFailed, "Невозможно открыть скрипт деинсталляции"},
        {{dir.Path}, ecOpenFailed, "Невозможно открыть скрипт деинсталляции"},
    };
    for (const auto& c : cases) {
        const TExitSeen seen = ExpectExit([&] { ReadUninstallLog(c.params); });
        EXPECT_EQ(seen.Code, c.code) << c.message;
        EXPECT_EQ(seen.Message, c.message);
        ResetUninstallState();
    }
}

TEST_F(Reader, EveryKindGoesToItsList) {
    const std::string longFile = "C:\\" + std::string(1500, 'f');
    const std::string log = WriteLog({"Dir=C:\\App",
                                      "dir=C:\\App\\Sub",
                                      "File=C:\\App\\a.exe",
                                      "FILE=" + longFile,
                                      "ShellFolder=C:\\Menu\\App",
                                      "ShellLink=C:\\Menu\\App\\a.lnk",
                                      "OCX=C:\\App\\c.ocx",
                                      "TLB=C:\\App\\t.tlb",
                                      "RegEntry=First",
                                      "RegOpenKey=Software\\A,2147483649",
                                      "RegOldValue=Path,S,C:\\Old, with commas",
                                      "RegWriteValue=Path",
                                      "regcreatekey=Software\\B,2147483650",
                                      "RegWriteValue=",
                                      "RegSharedIncrement=C:\\s.dll",
                                      "usebde",
                                      "Info=anything",
                                      "Error (OCX=C:\\x.ocx), code LoadFail",
                                      "ERROR whatever",
                                      "RegEntry=Second"},
                                     "Программа «Тест»");
    ASSERT_TRUE(Load(log));
    EXPECT_EQ(ProgramTitle, "Программа «Тест»");
    EXPECT_EQ(UninstallLogName, log);
    EXPECT_EQ(LoggedDirs->Items, (Lines{"C:\\App", "C:\\App\\Sub"}));
    EXPECT_EQ(LoggedFiles->Items, (Lines{"C:\\App\\a.exe", longFile}));
    EXPECT_EQ(LoggedShellFolders->Items, Lines{"C:\\Menu\\App"});
    EXPECT_EQ(LoggedShellLinks->Items, Lines{"C:\\Menu\\App\\a.lnk"});
    EXPECT_EQ(LoggedOCX->Items, Lines{"C:\\App\\c.ocx"});
    EXPECT_EQ(LoggedTLB->Items, Lines{"C:\\App\\t.tlb"});
    EXPECT_EQ(LoggedRegLines->Items,
              (Lines{"RegOpenKey=Software\\A,2147483649", "RegOldValue=Path,S,C:\\Old, with commas",
                     "RegWriteValue=Path", "regcreatekey=Software\\B,2147483650",
                     "RegWriteValue=", "RegSharedIncrement=C:\\s.dll"}));
    EXPECT_EQ(UninstallEntryKey, "Second");
    EXPECT_TRUE(LogUsesBDE);
    EXPECT_THAT(FaultList->Items, IsEmpty());
    EXPECT_FALSE(HasFaults);
}

TEST_F(Reader, ALogOfOneInfoLineHasEveryListEmpty) {
    ASSERT_TRUE(Load(WriteLog({"Info="}, "")));
    EXPECT_EQ(ProgramTitle, "");
    for (TStringList* list :
         {LoggedDirs.get(), LoggedFiles.get(), LoggedShellFolders.get(), LoggedShellLinks.get(),
          LoggedOCX.get(), LoggedTLB.get(), LoggedRegLines.get(), FaultList.get()}) {
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->Count(), 0);
    }
    EXPECT_FALSE(LogUsesBDE);
    EXPECT_EQ(UninstallEntryKey, "");
}

TEST_F(Reader, LinesEndAtLineFeedsOrReturnsToo) {
    const std::string log = dir.Write(
        "install.log", std::string(LogFormat::Header) + "\nT\rFile=C:\\a\nFile=C:\\b\r\nDir=C:\\d");
    ASSERT_TRUE(Load(log));
    EXPECT_EQ(ProgramTitle, "T");
    EXPECT_EQ(LoggedFiles->Items, (Lines{"C:\\a", "C:\\b"}));
    EXPECT_EQ(LoggedDirs->Items, Lines{"C:\\d"});
}

TEST_F(Reader, TheConfirmationAsksWithTheTitle) {
    const std::string log = WriteLog({"Info="}, "Программа «Тест»");
    for (int answer : {IDYES, IDNO}) {
        SCOPED_TRACE(answer);
        DialogAnswerer box("Подтверждение", answer);
        const bool confirmed = ReadUninstallLog({log});
        const SeenDialog seen = box.Wait();
        EXPECT_TRUE(seen.Found);
        EXPECT_EQ(confirmed, answer == IDYES);
        EXPECT_EQ(seen.Message,
                  "Вы действительно хотите удалить приложение\n\r\"Программа «Тест»\" ?");
        EXPECT_EQ(seen.Owner, nullptr);
        EXPECT_NE(seen.Find("Да"), nullptr);
        EXPECT_NE(seen.Find("Нет"), nullptr);
        ResetUninstallState();
    }
    EXPECT_TRUE(FileExists(log));
}

} // namespace
