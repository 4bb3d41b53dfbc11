#include "IniFiles.h"

#include "../common/TempDir.h"

#include <gtest/gtest.h>

namespace {

// The system's profile rules: case of names, quotes, blanks, the 2047-character cut.
TEST(IniFile, TheSystemRulesHold) {
    TempDir dir;
    const std::string longValue(3000, 'x');
    const std::string file = dir.Write("t.ini", "[Main]\r\n"
                                                "Title =  Программа  \r\n"
                                                "Quoted=\"  in quotes  \"\r\n"
                                                "Single='a'\r\n"
                                                "Empty=\r\n"
                                                "Number=0x1F\r\n"
                                                "Dollar=$10\r\n"
                                                "Bad=1x\r\n"
                                                "Long=" + longValue + "\r\n");
    TIniFile ini(file);
    EXPECT_EQ(ini.ReadString("main", "TITLE", "d"), "Программа");
    EXPECT_EQ(ini.ReadString("Main", "Quoted", "d"), "  in quotes  ");
    EXPECT_EQ(ini.ReadString("Main", "Single", "d"), "a");
    EXPECT_EQ(ini.ReadString("Main", "Empty", "d"), "");
    EXPECT_EQ(ini.ReadString("Main", "Missing", "d"), "d");
    EXPECT_EQ(ini.ReadString("Other", "Title", "d"), "d");
    EXPECT_EQ(ini.ReadString("Main", "Long", ""), longValue.substr(0, 2047));
    EXPECT_EQ(ini.ReadInteger("Main", "Number", 0), 31);
    EXPECT_EQ(ini.ReadInteger("Main", "Dollar", 0), 16);
    EXPECT_EQ(ini.ReadInteger("Main", "Bad", 7), 7);
    EXPECT_EQ(ini.ReadInteger("Main", "Empty", 7), 7);
    EXPECT_EQ(ini.ReadInteger("Main", "Missing", -2), -2);
}

TEST(IniFile, MissingFileGivesDefaults) {
    TempDir dir;
    TIniFile ini(dir.Path + "none.ini");
    EXPECT_EQ(ini.ReadString("Version", "Script", "d"), "d");
    EXPECT_EQ(ini.ReadInteger("Version", "Script", 0), 0);
}

TEST(IniFile, WriteThenRead) {
    TempDir dir;
    TIniFile ini(dir.Path + "w.ini");
    ASSERT_TRUE(ini.WriteString("Rename", "NUL", "C:\\Файл.tmp"));
    EXPECT_EQ(ini.ReadString("Rename", "NUL", ""), "C:\\Файл.tmp");
}

} // namespace
