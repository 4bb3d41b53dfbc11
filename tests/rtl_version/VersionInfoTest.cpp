#include <windows.h>

#include "VersionInfo.h"

#include "../common/TempDir.h"
#include "Fixtures.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct VersionCase {
    const char* File;
    bool Valid;
    const char* FileVersion;
    const char* FixedVersion;
    const char* ProductVersion;
};

std::ostream& operator<<(std::ostream& out, const VersionCase& c) {
    return out << c.File;
}

class VersionOfFixture : public ::testing::TestWithParam<VersionCase> {};

TEST_P(VersionOfFixture, ReadsTheResource) {
    const VersionCase& c = GetParam();
    const std::string file = FixturePath(c.File);
    ASSERT_NE(GetFileAttributesA(file.c_str()), INVALID_FILE_ATTRIBUTES) << file;
    TVersionInfo info(file);
    EXPECT_EQ(info.Valid(), c.Valid);
    EXPECT_EQ(info.FileVersion(), c.FileVersion);
    EXPECT_EQ(info.FixedFileVersion(), c.FixedVersion);
    EXPECT_EQ(info.GetVerValue("ProductVersion"), c.ProductVersion);
    EXPECT_EQ(info.GetVerValue("NoSuchValue"), "");
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, VersionOfFixture,
    ::testing::Values(VersionCase{"ver1234.dll", true, "1.2.3.4", "1.2.3.4", "1.2"},
                      // An empty text gives way to the fixed version.
                      VersionCase{"verfixed.dll", true, "2.0.0.7", "2.0.0.7", "2.0"},
                      // The text wins over the fixed version; its table is found by the
                      // translation alone.
                      VersionCase{"verstr.dll", true, "3.1", "9.9.9.9", "3.1 beta"},
                      VersionCase{"nover.dll", false, "", "", ""}),
    [](const ::testing::TestParamInfo<VersionCase>& info) {
        std::string name = info.param.File;
        return name.substr(0, name.find('.'));
    });

TEST(VersionInfo, OtherStringValues) {
    TVersionInfo info(FixturePath("verstr.dll"));
    EXPECT_EQ(info.GetVerValue("CompanyName"), "Kestrum tests");
    EXPECT_EQ(info.GetVerValue("FileDescription"), "Text version differs from the fixed one");
}

TEST(VersionInfo, PlainTextFileIsNotValid) {
    TempDir dir;
    const std::string file = dir.Write("readme.txt", "FileVersion 1.2.3.4\r\n");
    TVersionInfo info(file);
    EXPECT_FALSE(info.Valid());
    EXPECT_EQ(info.FileVersion(), "");
    EXPECT_EQ(info.GetVerValue("FileVersion"), "");
}

TEST(VersionInfo, MissingFileIsNotValid) {
    TempDir dir;
    TVersionInfo info(dir.Path + "absent.dll");
    EXPECT_FALSE(info.Valid());
    EXPECT_EQ(info.FileVersion(), "");
    EXPECT_EQ(info.FileName(), dir.Path + "absent.dll");
}

TEST(VersionInfo, SystemLibraryHasAVersion) {
    char system[MAX_PATH];
    GetSystemDirectoryA(system, sizeof system);
    TVersionInfo info(std::string(system) + "\\kernel32.dll");
    EXPECT_TRUE(info.Valid());
    EXPECT_FALSE(info.FileVersion().empty());
}

} // namespace
