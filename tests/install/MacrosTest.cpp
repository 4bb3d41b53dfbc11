#include <windows.h>

#include "Tools.h"

#include "FileUtil.h"
#include "SysUtils.h"

#include "../common/TempDir.h"
#include "ScriptState.h"

#include <gtest/gtest.h>

namespace {

class Macros : public ScriptState {};

TEST_F(Macros, FixedMacros) {
    SetFolders({{"C:\\App\\", false, 1, "app"}});
    struct {
        const char* value;
        const char* expanded;
    } cases[] = {
        {"#WD\\install.log", "C:\\windows\\\\install.log"},
        {"#WS", "C:\\windows\\system32\\"},
        {"#PF\\Tool", "C:\\Program Files\\Tool"},
        {"#BDE\\idapi32.dll", "C:\\BDE\\idapi32.dll"},
        {"#WD#WD", "C:\\windows\\#WD"},
        {"#wd", "#wd"},
        {"", ""},
        {"plain text", "plain text"},
        {"#", "#"},
        {"a#b", "a#b"},
    };
    for (auto c : cases)
        EXPECT_EQ(ExpandMacros(c.value), c.expanded) << c.value;
    EXPECT_EQ(ExpandPathNoSlash("#WS"), "C:\\windows\\system32");
    EXPECT_EQ(ExpandPathNoSlash("#WD\\\\"), "C:\\windows\\\\");
}

TEST_F(Macros, NumberPass) {
    SetFolders({{"C:\\App", false, 1, ""},
                {"D:\\Data\\", false, 2, ""},
                {"E:", false, 0, ""},
                {"F:\\Four", false, 0, ""},
                {"G", false, 0, ""}});
    struct {
        const char* value;
        const char* expanded;
    } cases[] = {
        {"#1\\bin", "C:\\App\\bin"},
        {"#1bin", "C:\\App\\in"},
        {"#1", "C:\\App\\"},
        {"#2", "D:\\Data\\"},
        // no folder has the number 3: the folder at index 3
        {"#3\\x", "F:\\Four\\x"},
        // index 4 is a single letter: a drive
        {"#4\\x", "G:\\x"},
        // the macro number 0 belongs to index 2 (the first folder whose number is 0)
        {"#0\\x", "E:x"},
        {"#01\\x", "C:\\App\\x"},
        // no such folder: the marker, with the same scan
        {"#9\\x", "::x"},
        {"#99999999999\\x", "#99999999999\\x"},
        {"a#1\\b#2\\c", "aC:\\App\\bD:\\Data\\c"},
    };
    for (auto c : cases)
        EXPECT_EQ(ExpandMacros(c.value), c.expanded) << c.value;
}

TEST_F(Macros, NumberPassWithoutMacroNumbersUsesTheIndex) {
    SetFolders({{"C:\\First", false, 0, ""}, {"C:\\Second", false, 0, ""}});
    EXPECT_EQ(ExpandMacros("#0"), "C:\\First\\");
    EXPECT_EQ(ExpandMacros("#1"), "C:\\Second\\");
    EXPECT_EQ(ExpandMacros("#2x"), "::");
}

TEST_F(Macros, NumberPassSeesInsertedTexts) {
    SetFolders({{"C:\\App", false, 1, "#1"}});
    WinDir = "C:\\#1\\";
    EXPECT_EQ(ExpandMacros("#WD"), "C:\\C:\\App\\");
}

TEST_F(Macros, NoFoldersAtAll) {
    EXPECT_EQ(ExpandMacros("#PD\\x"), "::\\x");
    EXPECT_EQ(ExpandMacros("#1\\x"), "::x");
    EXPECT_EQ(ExpandMacros("#(app)"), "::");
}

TEST_F(Macros, ProgramDirIsTheShortFormOfTheFirstVisibleFolder) {
    TempDir dir;
    const std::string longFolder = dir.Path + "Длинное имя папки";
    ASSERT_TRUE(CreateDirectoryA(longFolder.c_str(), nullptr));
    const std::string shortForm = ShortPath(longFolder);
    ASSERT_FALSE(shortForm.empty());
    SetFolders({{"C:\\Hidden\\", true, 0, ""}, {longFolder + "\\", false, 0, ""}});
    EXPECT_EQ(ExpandMacros("#PD\\bin"), shortForm + "\\bin");

    // A folder that does not exist yet: the folder itself, without its backslash.
    SetFolders({{dir.Path + "not yet\\", false, 0, ""}});
    EXPECT_EQ(ExpandMacros("#PD"), dir.Path + "not yet");

    SetFolders({{"C:\\A", true, 0, ""}, {"C:\\B", true, 0, ""}});
    EXPECT_EQ(ExpandMacros("#PD"), "::");
}

TEST_F(Macros, Nicknames) {
    SetFolders({{"C:\\Приложение", false, 0, "прога"}, {"D:\\Data\\", false, 0, "data"}});
    EXPECT_EQ(ExpandMacros("#(ПРОГА)\\x"), "C:\\Приложение\\x");
    EXPECT_EQ(ExpandMacros("#(DATA)x"), "D:\\Data\\x");
    EXPECT_EQ(ExpandMacros("a#(nobody)b"), "a::b");
    // A missing closing bracket leaves the rest as written.
    EXPECT_EQ(ExpandMacros("x#(data"), "x#(data");
    EXPECT_EQ(ExpandMacros(")x#(data"), ")x#(data");
}

TEST_F(Macros, RegistryMacros) {
    TestKey key(TestName());
    key.SetString("\\Sub", "Folder", "C:\\Из реестра");
    key.SetNumber("\\Sub", "Number", 5);
    const std::string path = "HKCU\\" + key.Path + "\\Sub\\";
    EXPECT_EQ(ExpandMacros("#[" + path + "Folder]\\bin"), "C:\\Из реестра\\bin");
    EXPECT_EQ(ExpandMacros("#[HKEY_CURRENT_USER\\" + key.Path + "\\Sub\\Folder]"),
              "C:\\Из реестра");
    // The key exists, the value does not.
    EXPECT_EQ(ExpandMacros("#[" + path + "Missing]\\bin"), "\\bin");
    // The key does not exist.
    EXPECT_EQ(ExpandMacros("#[HKCU\\" + key.Path + "\\Nope\\Folder]\\bin"), "::\\bin");
    // A value that is not text.
    EXPECT_EQ(ExpandMacros("#[" + path + "Number]\\bin"), "::\\bin");
    // Only the first occurrence; a missing bracket leaves the text.
    EXPECT_EQ(ExpandMacros("#[" + path + "Folder" + "#[x"), "#[" + path + "Folder#[x");
}

TEST_F(Macros, OffLeavesTheValue) {
    MacroExpansionOn = false;
    EXPECT_EQ(ExpandMacros("#WD"), "#WD");
    MacroExpansionOn = true;
}

} // namespace
