#include <windows.h>

#include "../common/TempDir.h"
#include "Fixtures.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using CheckFileProc = unsigned char(WINAPI*)(const char*);

class InstallDll : public ::testing::Test {
protected:
    void SetUp() override {
        Module = LoadLibraryA(FixturePath("Install.Dll").c_str());
        ASSERT_NE(Module, nullptr) << FixturePath("Install.Dll");
        CheckFile = reinterpret_cast<CheckFileProc>(
            reinterpret_cast<void*>(GetProcAddress(Module, "CheckFile")));
        ASSERT_NE(CheckFile, nullptr);
    }
    void TearDown() override {
        SetEnvironmentVariableA("KESTRUM_CHECKFILE_LOG", nullptr);
        if (Module)
            FreeLibrary(Module);
    }
    HMODULE Module = nullptr;
    CheckFileProc CheckFile = nullptr;
};

struct CheckCase {
    const char* Name;
    unsigned char Answer;
};

TEST_F(InstallDll, AnswersByTheWordDeny) {
    const CheckCase cases[] = {
        {"readme.txt", 1},          {"bin\\program.exe", 1}, {"deny.txt", 0},     {"DENY.TXT", 0},
        {"data\\DeNyMe.dat", 0},    {"Denied\\file.txt", 1}, // "deni..." is not "deny"
        {"sub\\deny\\file.txt", 0}, {"den y.txt", 1},        {"Документ.doc", 1}, {"", 1},
    };
    for (const CheckCase& c : cases)
        EXPECT_EQ(CheckFile(c.Name), c.Answer) << c.Name;
}

TEST_F(InstallDll, LogsEveryNameAskedWhenTheVariableIsSet) {
    TempDir dir;
    const std::string log = dir.Path + "checkfile.log";
    CheckFile("before.txt"); // no variable, no log
    EXPECT_EQ(GetFileAttributesA(log.c_str()), INVALID_FILE_ATTRIBUTES);

    ASSERT_TRUE(SetEnvironmentVariableA("KESTRUM_CHECKFILE_LOG", log.c_str()));
    EXPECT_EQ(CheckFile("a.txt"), 1);
    EXPECT_EQ(CheckFile("sub\\deny.txt"), 0);
    EXPECT_EQ(CheckFile("Папка\\файл.txt"), 1);
    EXPECT_EQ(TempDir::Read(log), "a.txt\r\nsub\\deny.txt\r\nПапка\\файл.txt\r\n");

    // Appends to what is there.
    EXPECT_EQ(CheckFile("last.txt"), 1);
    EXPECT_EQ(TempDir::Read(log), "a.txt\r\nsub\\deny.txt\r\nПапка\\файл.txt\r\nlast.txt\r\n");
}

} // namespace
