#include <windows.h>

#include "SetupMethods.h"

#include "RunFixture.h"

#include <gmock/gmock.h>

namespace {

using Bytes = std::vector<unsigned char>;

Bytes Text(const std::string& s) {
    Bytes b(s.begin(), s.end());
    b.push_back(0);
    return b;
}

TEST(RegOldValueLine, EveryKindOfOldData) {
    struct {
        const char* name;
        DWORD type;
        Bytes data;
        std::string line;
    } cases[] = {
        {"Path", REG_SZ, Text("C:\\Программа, вторая"), "RegOldValue=Path,S,C:\\Программа, вторая"},
        {"", REG_EXPAND_SZ, Text("%windir%\\x"), "RegOldValue=,S,%windir%\\x"},
        {"N", REG_DWORD, {0xFE, 0xFF, 0xFF, 0xFF}, "RegOldValue=N,D,-2"},
        {"N", REG_DWORD, {0x01, 0x00, 0x00, 0x80}, "RegOldValue=N,D,-2147483647"},
        {"B", REG_BINARY, {10, 255, 0}, "RegOldValue=B,B,0A.FF.00"},
        {"B", REG_BINARY, {}, "RegOldValue=B,B,"},
        // Data that would break the line, and types without a letter: the exact bytes.
        {"T", REG_SZ, Text("a\r\nb"), "RegOldValue=T,X,1:61.0D.0A.62.00"},
        {"M", REG_MULTI_SZ, {'a', 0, 0}, "RegOldValue=M,X,7:61.00.00"},
        {"Q", REG_QWORD, {1, 0, 0, 0, 0, 0, 0, 0}, "RegOldValue=Q,X,11:01.00.00.00.00.00.00.00"},
        {"D", REG_DWORD, {1, 2}, "RegOldValue=D,X,4:01.02"},
        {"E", REG_NONE, {}, "RegOldValue=E,X,0:"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RegOldValueLine(c.name, c.type, c.data), c.line);
}

class LogFile : public RunFixture {};

TEST_F(LogFile, SavedWithCrLfAfterEveryLine) {
    IniLogFile = dir.Path + "install.log";
    UninstallLog->Add("Uninstall information storage. Version 2.");
    UninstallLog->Add("");
    UninstallLog->Add("Dir=C:\\Программа");
    SaveUninstallLog();
    EXPECT_EQ(TempDir::Read(IniLogFile),
              "Uninstall information storage. Version 2.\r\n\r\nDir=C:\\Программа\r\n");
    // Only the log itself is left in the folder.
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((dir.Path + "*.tmp").c_str(), &data);
    EXPECT_EQ(find, INVALID_HANDLE_VALUE);
    if (find != INVALID_HANDLE_VALUE)
        FindClose(find);
}

TEST_F(LogFile, ReplacesAnOldLog) {
    IniLogFile = dir.Write("install.log", "old");
    UninstallLog->Add("new");
    SaveUninstallLog();
    EXPECT_EQ(TempDir::Read(IniLogFile), "new\r\n");
}

TEST_F(LogFile, BlankNameWritesNothing) {
    IniLogFile.assign(2, ' ');
    UninstallLog->Add("x");
    DialogAnswerer guard("Предупреждение", "OK", 300);
    SaveUninstallLog();
    EXPECT_FALSE(guard.Wait().Found);
}

TEST_F(LogFile, AFailedSaveIsReportedAndKeepsTheOldLog) {
    IniLogFile = dir.Write("install.log", "old");
    SetFileAttributesA(IniLogFile.c_str(), FILE_ATTRIBUTE_READONLY);
    HANDLE held = CreateFileA(IniLogFile.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    UninstallLog->Add("new");
    DialogAnswerer warning("Предупреждение", "OK");
    SaveUninstallLog();
    const SeenDialog seen = warning.Wait();
    CloseHandle(held);
    SetFileAttributesA(IniLogFile.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_TRUE(seen.Found);
    EXPECT_THAT(seen.Texts,
                ::testing::Contains("Не удалось записать журнал удаления программы " + IniLogFile));
    EXPECT_EQ(TempDir::Read(IniLogFile), "old");

    // A folder that does not exist.
    IniLogFile = dir.Path + "missing\\install.log";
    DialogAnswerer again("Предупреждение", "OK");
    SaveUninstallLog();
    EXPECT_TRUE(again.Wait().Found);
}

} // namespace
