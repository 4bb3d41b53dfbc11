#include <windows.h>

#include "Tools.h"

#include "Registry.h"
#include "SysUtils.h"

#include "../common/TempDir.h"

#include <gtest/gtest.h>

namespace {

TEST(CompareVersions, SignOfTheFirstDifferentPart) {
    struct {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"1.2", "1.2.0.0", 0},
        {"1.10", "1.9", 1},
        {"2", "1.9.9.9", 1},
        {"1.x", "1.0", 0},
        {"1.2.3.4.5", "1.2.3.4.9", 0},
        {"1..2", "1.2", 0},
        {"", "0.0.0.0", 0},
        {"1.2", "1.3", -1},
        {"$10", "16", 0},
        // no overflow at the ends of the range
        {"2147483647", "-2147483648", 1},
        {"-2147483648", "2147483647", -1},
    };
    for (auto c : cases) {
        int r = CompareVersions(c.a, c.b);
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    }
}

TEST(FillEmptyFields, FillsBetweenAndAtTheEndOnly) {
    struct {
        const char* line;
        const char* filled;
    } cases[] = {
        {"a,,b", "a,-,b"}, {"a,", "a,-"}, {",a", ",a"},   {"a,,,b", "a,-,-,b"},
        {"", ""},          {",", ",-"},   {"a,b", "a,b"}, {",,", ",-,-"},
    };
    for (auto c : cases)
        EXPECT_EQ(FillEmptyFields(c.line, "-", ','), c.filled) << c.line;
}

TEST(IsBlank, BlanksAndTabsOnly) {
    EXPECT_TRUE(IsBlank(""));
    EXPECT_TRUE(IsBlank(" \t "));
    EXPECT_FALSE(IsBlank(" x "));
    EXPECT_FALSE(IsBlank("\r"));
}

TEST(IntLists, ParseAndLookUp) {
    TDynIntegerArray list;
    ParseIntList("1,,3", list);
    EXPECT_EQ(list, (TDynIntegerArray{1, 3}));
    ParseIntList(" 1, 3,$10", list);
    EXPECT_EQ(list, (TDynIntegerArray{1, 3, 16}));
    ParseIntList("", list);
    EXPECT_TRUE(list.empty());
    try {
        ParseIntList("1 ,3", list);
        FAIL() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message, "'1 ' is not a valid integer value");
    }
    EXPECT_THROW(ParseIntList("1,2a", list), EConvertError);

    const TDynIntegerArray values{5, 7, 5};
    EXPECT_TRUE(IntInArray(7, values));
    EXPECT_FALSE(IntInArray(6, values));
    EXPECT_FALSE(IntInArray(0, {}));
    EXPECT_EQ(IndexInArray(5, values), 0);
    EXPECT_EQ(IndexInArray(7, values), 1);
    EXPECT_EQ(IndexInArray(9, values), -1);
}

TEST(WinVersion, CodesFromWhatTheSystemReports) {
    struct {
        DWORD platform, minor;
        uint8_t code;
        const char* what;
    } cases[] = {
        {VER_PLATFORM_WIN32s, 10, 0, "Win32s"},
        {VER_PLATFORM_WIN32_WINDOWS, 0, 1, "Windows 95"},
        {VER_PLATFORM_WIN32_WINDOWS, 10, 2, "Windows 98"},
        {VER_PLATFORM_WIN32_WINDOWS, 90, 4, "Windows Me"},
        {VER_PLATFORM_WIN32_NT, 0, 3, "Windows 2000"},
        {VER_PLATFORM_WIN32_NT, 1, 3, "Windows 7"},
        {7, 0, 4, "unknown platform"},
    };
    for (auto c : cases)
        EXPECT_EQ(WinVersionCode(c.platform, c.minor), c.code) << c.what;
    // Wine reports the NT platform.
    EXPECT_EQ(GetWinVersion(), 3);
}

TEST(GetTempFileIn, MakesAFileInTheTargetsFolder) {
    TempDir dir;
    const std::string name = GetTempFileIn(dir.Path + "target.dll");
    ASSERT_FALSE(name.empty());
    EXPECT_TRUE(AnsiSameText(ExtractFilePath(name), dir.Path)) << name;
    EXPECT_EQ(ExtractFileName(name).substr(0, 3), "Ins");
    EXPECT_NE(GetFileAttributesA(name.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(GetTempFileIn(dir.Path + "target.dll"), name);
}

TEST(GetTempFileIn, EmptyWhenTheSystemCannot) {
    TempDir dir;
    EXPECT_EQ(GetTempFileIn(dir.Path + "missing\\target.dll"), "");
}

// One path names the root, the key and the value: the root by its long or short name in any
// letter case, the value as the last word, the key in between.
TEST(OpenRegPath, RootKeyAndValueFromOnePath) {
    const std::string key = "Software\\KestrumTests\\OpenRegPath\\Sub";
    {
        TRegistry setup;
        ASSERT_TRUE(setup.OpenKey(key, true));
        setup.WriteString("Value", "here");
    }
    struct {
        const char* path;
        HKEY startRoot;
        bool opened;
        HKEY root;
        const char* valueName;
    } cases[] = {
        {"HKEY_CURRENT_USER\\Software\\KestrumTests\\OpenRegPath\\Sub\\Value", HKEY_LOCAL_MACHINE,
         true, HKEY_CURRENT_USER, "Value"},
        {"hkcu\\Software\\KestrumTests\\OpenRegPath\\Sub\\Value", HKEY_LOCAL_MACHINE, true,
         HKEY_CURRENT_USER, "Value"},
        {"HkEy_Current_User\\Software\\KestrumTests\\OpenRegPath\\Sub\\Value", HKEY_USERS, true,
         HKEY_CURRENT_USER, "Value"},
        // An unknown root leaves the object's own: the key is looked for there.
        {"HKXX\\Software\\KestrumTests\\OpenRegPath\\Sub\\Value", HKEY_CURRENT_USER, true,
         HKEY_CURRENT_USER, "Value"},
        {"HKXX\\Software\\KestrumTests\\OpenRegPath\\Sub\\Value", HKEY_LOCAL_MACHINE, false,
         HKEY_LOCAL_MACHINE, "Value"},
        // A key that does not exist is not made.
        {"HKCU\\Software\\KestrumTests\\OpenRegPath\\Missing\\Value", HKEY_CURRENT_USER, false,
         HKEY_CURRENT_USER, "Value"},
        // No key between the root and the value: the root itself.
        {"HKCU\\Value", HKEY_LOCAL_MACHINE, true, HKEY_CURRENT_USER, "Value"},
    };
    for (const auto& c : cases) {
        TRegistry registry;
        registry.SetRootKey(c.startRoot);
        std::string valueName;
        EXPECT_EQ(OpenRegPath(c.path, registry, valueName), c.opened) << c.path;
        EXPECT_EQ(registry.RootKey(), c.root) << c.path;
        EXPECT_EQ(valueName, c.valueName) << c.path;
        if (c.opened && std::string(c.path).find("\\Sub\\") != std::string::npos) {
            EXPECT_EQ(registry.ReadString(valueName), "here") << c.path;
        }
    }
    EXPECT_FALSE(TRegistry().KeyExists("Software\\KestrumTests\\OpenRegPath\\Missing"));
    TRegistry cleanup;
    cleanup.DeleteKey(key);
    cleanup.DeleteKey("Software\\KestrumTests\\OpenRegPath");
}

} // namespace
