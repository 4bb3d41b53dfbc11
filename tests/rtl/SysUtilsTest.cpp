/*
 * Checks number parsing, error messages, text comparison and case, trimming, path pieces and
 * Format. One table drives both TryStrToInt and StrToIntDef, and a second table gives each path's
 * name, folder, drive and extension. The plain comparisons fold only ASCII letters, while the Ansi
 * ones fold Cyrillic and need the Russian code page 1251.
 */
#include <windows.h>

#include "SysUtils.h"

#include <gtest/gtest.h>

namespace {

struct NumberCase {
    const char* text;
    bool valid;
    int32_t value;
};

// Leading spaces are allowed, but a tab and trailing blanks are not. A hex value wraps into 32
// bits, so "$FFFFFFFF" gives -1, but a ninth hex digit and decimals beyond the int32 range are
// rejected.
const NumberCase NumberCases[] = {
    {"0", true, 0},
    {"42", true, 42},
    {"  42", true, 42},
    {"+7", true, 7},
    {"-2147483648", true, INT32_MIN},
    {"2147483647", true, INT32_MAX},
    {"2147483648", false, 0},
    {"-2147483649", false, 0},
    {"$1F", true, 31},
    {"$ff", true, 255},
    {"0x1", true, 1},
    {"0X10", true, 16},
    {"$FFFFFFFF", true, -1},
    {"-$1", true, -1},
    {"$100000000", false, 0},
    {"", false, 0},
    {" ", false, 0},
    {"1 ", false, 0},
    {"1a", false, 0},
    {"$", false, 0},
    {"0x", false, 0},
    {"--1", false, 0},
    {"\t1", false, 0},
    {"1.0", false, 0},
};

TEST(NumberSyntax, TryStrToIntFollowsTheTable) {
    for (const NumberCase& c : NumberCases) {
        // value starts at 12345 and is compared only for valid input; what TryStrToInt leaves in
        // it on failure is not checked.
        int32_t value = 12345;
        EXPECT_EQ(TryStrToInt(c.text, value), c.valid) << "'" << c.text << "'";
        if (c.valid) {
            EXPECT_EQ(value, c.value) << "'" << c.text << "'";
        }
        // StrToIntDef must give the same value as TryStrToInt, or the -99 default for every
        // invalid text.
        EXPECT_EQ(StrToIntDef(c.text, -99), c.valid ? c.value : -99) << "'" << c.text << "'";
    }
}

TEST(NumberSyntax, StrToIntRaisesTheConversionError) {
    try {
        StrToInt("1 ");
        FAIL() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message, "'1 ' is not a valid integer value");
    }
    // The leading blank is allowed, so " -5" converts to -5 without an error.
    EXPECT_EQ(StrToInt(" -5"), -5);
}

TEST(Errors, ListIndexErrorCarriesTheIndex) {
    try {
        ListIndexError(-3);
        FAIL() << "no error";
    } catch (const EStringListError& e) {
        EXPECT_EQ(e.Message, "Индекс списка вышел за границы (-3)");
    }
    EXPECT_STREQ(ERangeError().what(), "Range check error");
}

TEST(Compare, AsciiCaseOnly) {
    EXPECT_TRUE(SameText("Update", "uPDATE"));
    EXPECT_FALSE(SameText("Update", "Updat"));
    // Cyrillic letters are not folded by the ASCII comparison.
    EXPECT_FALSE(SameText("Файл", "ФАЙЛ"));
    // UpperCase likewise changes only ASCII letters and leaves "Ж" as it is.
    EXPECT_EQ(UpperCase("abcЖ"), "ABCЖ");
}

TEST(Compare, LocaleAwareFoldsCyrillic) {
    // ASSERT stops this test at once on any other code page, because the folding below depends on
    // 1251.
    ASSERT_EQ(GetACP(), 1251u) << "the tests expect the Russian system code page";
    EXPECT_TRUE(AnsiSameText("Файл.EXE", "фАЙЛ.exe"));
    EXPECT_TRUE(AnsiSameText("ёлка", "ЁЛКА"));
    EXPECT_FALSE(AnsiSameText("файл", "файлы"));
    EXPECT_LT(AnsiCompareText("а", "б"), 0);
    EXPECT_EQ(AnsiUpperCase("привет"), "ПРИВЕТ");
}

TEST(Trim, DropsBlanksAndControls) {
    EXPECT_EQ(Trim("  a b \t"), "a b");
    EXPECT_EQ(Trim(""), "");
    EXPECT_EQ(Trim("   "), "");
    EXPECT_EQ(TrimRight(" a "), " a");
}

struct PathCase {
    const char* path;
    const char* name;
    const char* folder;
    const char* drive;
    const char* ext;
};

// For a UNC path the drive is "\\srv\share". A dot in a folder name is not an extension, and a
// path without a backslash has an empty folder.
const PathCase PathCases[] = {
    {"C:\\App\\bin\\run.exe", "run.exe", "C:\\App\\bin\\", "C:", ".exe"},
    {"run.exe", "run.exe", "", "", ".exe"},
    {"C:run.exe", "run.exe", "C:", "C:", ".exe"},
    {"C:\\App\\", "", "C:\\App\\", "C:", ""},
    {"\\\\srv\\share\\dir\\f.txt", "f.txt", "\\\\srv\\share\\dir\\", "\\\\srv\\share", ".txt"},
    {"\\\\srv\\share", "share", "\\\\srv\\", "\\\\srv\\share", ""},
    {"\\dir\\f", "f", "\\dir\\", "", ""},
    {"C:\\a.b\\file", "file", "C:\\a.b\\", "C:", ""},
    {"bin\\Программа.EXE", "Программа.EXE", "bin\\", "", ".EXE"},
};

TEST(Paths, Pieces) {
    for (const PathCase& c : PathCases) {
        EXPECT_EQ(ExtractFileName(c.path), c.name) << c.path;
        EXPECT_EQ(ExtractFilePath(c.path), c.folder) << c.path;
        EXPECT_EQ(ExtractFileDrive(c.path), c.drive) << c.path;
        EXPECT_EQ(ExtractFileExt(c.path), c.ext) << c.path;
    }
}

TEST(Paths, TrailingBackslash) {
    EXPECT_EQ(IncludeTrailingBackslash("C:\\App"), "C:\\App\\");
    EXPECT_EQ(IncludeTrailingBackslash("C:\\App\\"), "C:\\App\\");
    EXPECT_EQ(IncludeTrailingBackslash(""), "");
    // Only one trailing backslash is removed, so "C:\App\\" keeps one.
    EXPECT_EQ(ExcludeTrailingBackslash("C:\\App\\\\"), "C:\\App\\");
    EXPECT_EQ(ExcludeTrailingBackslash("C:\\App"), "C:\\App");
}

TEST(Format, LongTexts) {
    std::string big(5000, 'x');
    // A 5000-character argument comes through whole.
    EXPECT_EQ(Format("<%s>", big.c_str()), "<" + big + ">");
    EXPECT_EQ(Format("%d-%s", 7, "Я"), "7-Я");
}

} // namespace
