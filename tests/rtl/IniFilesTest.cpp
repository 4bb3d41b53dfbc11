/*
 * Checks that TIniFile answers like the Windows profile functions. Names match regardless of case,
 * blanks around names and values are dropped, and one pair of surrounding quotes is removed.
 * Values are cut to 2047 characters, and numbers may be written as decimal, $ hex or 0x hex. A
 * missing file yields the given defaults. The broadest test compares ReadString with
 * GetPrivateProfileStringA for every combination of many awkward sections, keys and defaults in
 * one file.
 */
#include <windows.h>

#include "IniFiles.h"

#include "../common/TempDir.h"

#include <gtest/gtest.h>

namespace {

// The system's profile rules: case of names, quotes, blanks, the 2047-character cut.
TEST(IniFile, TheSystemRulesHold) {
    TempDir dir;
    const std::string longValue(3000, 'x');
    // The blanks after "Title" and around "Программа" are dropped. The quoted value keeps its
    // inner blanks once the quotes are removed, and single quotes are removed the same way.
    const std::string file = dir.Write("t.ini", "[Main]\r\n"
                                                "Title =  Программа  \r\n"
                                                "Quoted=\"  in quotes  \"\r\n"
                                                "Single='a'\r\n"
                                                "Empty=\r\n"
                                                "Number=0x1F\r\n"
                                                "Dollar=$10\r\n"
                                                "Bad=1x\r\n"
                                                "Long=" +
                                                    longValue + "\r\n");
    TIniFile ini(file);
    EXPECT_EQ(ini.ReadString("main", "TITLE", "d"), "Программа");
    EXPECT_EQ(ini.ReadString("Main", "Quoted", "d"), "  in quotes  ");
    EXPECT_EQ(ini.ReadString("Main", "Single", "d"), "a");
    EXPECT_EQ(ini.ReadString("Main", "Empty", "d"), "");
    EXPECT_EQ(ini.ReadString("Main", "Missing", "d"), "d");
    EXPECT_EQ(ini.ReadString("Other", "Title", "d"), "d");
    // The 3000-character value comes back as its first 2047 characters.
    EXPECT_EQ(ini.ReadString("Main", "Long", ""), longValue.substr(0, 2047));
    // "0x1F" gives 31 and "$10" gives 16. "1x" and an empty value are not numbers, so they give
    // the default.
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
    // WriteString reports success as a bool, and a Cyrillic value written through it reads back
    // unchanged.
    ASSERT_TRUE(ini.WriteString("Rename", "NUL", "C:\\Файл.tmp"));
    EXPECT_EQ(ini.ReadString("Rename", "NUL", ""), "C:\\Файл.tmp");
}

// The same answers as the system's own look-up of single values, on lines of every shape.
TEST(IniFile, AnswersAsTheSystemDoesValueByValue) {
    TempDir dir;
    const std::string longValue(3000, 'y');
    const std::string fits(2046, 'z');
    // The file covers a key before any section, an indented key, the same key in two letter cases,
    // a line with no '=' and a key with no name. It also has a commented line, unbalanced and
    // inner quotes, and values with several '='. Edge1, Edge2 and Edge3 are quoted values of 2046,
    // 2047 and 2048 characters, around the 2047-character cut. The sections include a padded name,
    // a second "[main]", an unclosed header, a ']' inside a name and an empty section.
    const std::string file = dir.Write("t.ini", "Before=outside any section\r\n"
                                                "[Main]\r\n"
                                                "  Indented = value with blanks \t\r\n"
                                                "Dup=first\r\n"
                                                "DUP=second\r\n"
                                                "NoEquals\r\n"
                                                "=nameless\r\n"
                                                ";Comment=hidden\r\n"
                                                "Quoted=\"q\"\r\n"
                                                "Half=\"open\r\n"
                                                "Mixed=\"a'\r\n"
                                                "OneQuote=\"\r\n"
                                                "Inner=a\"b\"c\r\n"
                                                "Eq=a=b=c\r\n"
                                                "Key With Blanks=kb\r\n"
                                                "Кириллица=значение\r\n"
                                                "Long=" +
                                                    longValue +
                                                    "\r\n"
                                                    "LongQuoted=\"" +
                                                    longValue +
                                                    "\"\r\n"
                                                    "Edge1=\"" +
                                                    fits +
                                                    "\"\r\n"
                                                    "Edge2=\"" +
                                                    fits +
                                                    "z\"\r\n"
                                                    "Edge3=\"" +
                                                    fits +
                                                    "zz\"\r\n"
                                                    "\r\n"
                                                    "[ Spaced ]\r\n"
                                                    "K=spaced section\r\n"
                                                    "[main]\r\n"
                                                    "Dup=third\r\n"
                                                    "Later=in the second Main\r\n"
                                                    "[Unclosed\r\n"
                                                    "U=1\r\n"
                                                    "[A]B]\r\n"
                                                    "C=closing bracket\r\n"
                                                    "[Empty]\r\n");
    // The section names to ask for include other letter cases, padded names, the unclosed and
    // bracketed headers, a missing section and an empty name.
    const char* const sections[] = {"Main", "MAIN", " Main ", "Spaced",  " Spaced ", "Unclosed",
                                    "A]B",  "A",    "Empty",  "Missing", ""};
    const char* const keys[] = {
        "Before",   "Indented",        " Indented ", "Dup",       "NoEquals", "",
        ";Comment", "Quoted",          "Half",       "Mixed",     "OneQuote", "Inner",
        "Eq",       "Key With Blanks", "Кириллица",  "КИРИЛЛИЦА", "Long",     "LongQuoted",
        "Edge1",    "Edge2",           "Edge3",      "K",         "Later",    "U",
        "C",        "Missing"};
    // Defaults with trailing blanks and a single blank are included, so TIniFile must treat them
    // exactly as the system does.
    const char* const defaults[] = {"", "def", "def  ", " "};
    const TIniFile ini(file);
    int compared = 0;
    for (const char* section : sections)
        for (const char* key : keys) {
            // An empty key name asks the system for the key list, which this reader never does.
            if (!*key)
                continue;
            for (const char* def : defaults) {
                // A 2048-byte buffer holds the system's longest value of 2047 characters plus its
                // terminator. The returned count n leaves out the terminator.
                char buffer[2048];
                const DWORD n = GetPrivateProfileStringA(section, key, def, buffer, sizeof buffer,
                                                         file.c_str());
                EXPECT_EQ(ini.ReadString(section, key, def), std::string(buffer, n))
                    << "[" << section << "] " << key << " default '" << def << "'";
                ++compared;
            }
        }
    // Ensures the nested loops actually compared something.
    EXPECT_GT(compared, 0);
}

TEST(IniFile, ASectionOfManyThousandKeys) {
    TempDir dir;
    std::string text = "[Files]\r\nCount=20000\r\n";
    // Builds 20000 keys, File1 to File20000, each with a value that embeds its own number.
    for (int i = 1; i <= 20000; ++i)
        text += "File" + std::to_string(i) + "=1,file" + std::to_string(i) + ".bin,d0\r\n";
    const std::string file = dir.Write("t.ini", text);
    const TIniFile ini(file);
    EXPECT_EQ(ini.ReadInteger("Files", "Count", 0), 20000);
    // Checks the first, second, a middle and the last key; File20001 is one past the end.
    for (int i : {1, 2, 9999, 20000})
        EXPECT_EQ(ini.ReadString("Files", "File" + std::to_string(i), ""),
                  "1,file" + std::to_string(i) + ".bin,d0");
    EXPECT_EQ(ini.ReadString("Files", "File20001", "none"), "none");
}

} // namespace
