/*
 * Tests the install steps that make folders and links under the shell's special folders, reading
 * every link back and checking what each step records for the rollback. The fixture writes a link
 * target and picks a subfolder name from the test's own name. Each test then calls
 * ShellFolderPath, ShellFolderExists, CreateShellFolder or CreateShellLink and compares the
 * returned paths with InstallRun.CreatedShellFolders and CreatedShellLinks. RollbackInstallation
 * must then take away all of it. MachineShellFolder rewrites a machine shell folder value for one
 * scope to force the fallback from an all-users folder to the current user's.
 */
#include <windows.h>

#include "SetupMethods.h"

#include "LogFormat.h"
#include "SysUtils.h"

#include "RunFixture.h"

#include "../common/LinkReader.h"

#include <shlobj.h>

#include <gmock/gmock.h>

namespace {

using Lines = std::vector<std::string>;

// Suite and test name joined by a space, for example "ShellLinks BlankPropertiesStayUnset", so
// each test's subfolder name is its own.
std::string TestName() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string(info->test_suite_name()) + " " + info->name();
}

// Every test works under its own subfolder, "Kestrum " plus the test name, below whichever special
// folder it uses.
class ShellLinks : public RunFixture {
protected:
    void SetUp() override {
        RunFixture::SetUp();
        // A two-byte file in the test's directory; target holds the path that dir.Write returns
        // and is what every link points to.
        target = dir.Write("app.exe", "MZ");
        sub = "Kestrum " + TestName();
    }
    // The rollback takes away every link and folder the run made.
    void TearDown() override {
        RollbackInstallation();
        RunFixture::TearDown();
    }

    std::string target;
    std::string sub;
};

TEST_F(ShellLinks, ALinkReadsBackWithEveryProperty) {
    // The path ends in a backslash, so sub is appended to it directly, as the expected values
    // below show.
    const std::string programs = ShellFolderPath(CSIDL_PROGRAMS);
    ASSERT_FALSE(programs.empty());
    EXPECT_EQ(programs.back(), '\\');
    // The folder must not exist yet, since only folders the step really makes get recorded.
    EXPECT_FALSE(ShellFolderExists(CSIDL_PROGRAMS, sub));

    const std::string folder = CreateShellFolder(CSIDL_PROGRAMS, sub);
    EXPECT_EQ(folder, programs + sub);
    EXPECT_TRUE(ShellFolderExists(CSIDL_PROGRAMS, sub));
    // The fifth argument names the .lnk file and is also read back as its description; then come
    // the working directory, the icon file and the icon index.
    const std::string link = CreateShellLink(CSIDL_PROGRAMS, sub, target, "/a \"b c\"", "Программа",
                                             dir.Path, dir.Path + "icons.dll", 3);
    EXPECT_EQ(link, programs + sub + "\\Программа.lnk");
    const LinkData d = ReadLink(link);
    ASSERT_TRUE(d.Loaded);
    EXPECT_EQ(d.Target, target);
    EXPECT_EQ(d.Args, "/a \"b c\"");
    EXPECT_EQ(d.WorkDir, dir.Path);
    EXPECT_EQ(d.Description, "Программа");
    EXPECT_EQ(d.IconFile, dir.Path + "icons.dll");
    EXPECT_EQ(d.IconIndex, 3);
    EXPECT_EQ(InstallRun.CreatedShellFolders.Items, (Lines{folder}));
    EXPECT_EQ(InstallRun.CreatedShellLinks.Items, (Lines{link}));
    // The steps write no log line; the install procedure logs the paths they return.
    EXPECT_EQ(InstallRun.UninstallLog.Count(), 0);
    // LogFormat::Line puts the kind's keyword and '=' before the path.
    EXPECT_EQ(LogFormat::Line(LogFormat::lkShellFolder, folder), "ShellFolder=" + programs + sub);
    EXPECT_EQ(LogFormat::Line(LogFormat::lkShellLink, link),
              "ShellLink=" + programs + sub + "\\Программа.lnk");

    // Rolled back inside the test so that the removal itself can be checked; TearDown calls it a
    // second time.
    RollbackInstallation();
    EXPECT_FALSE(FileExists(link));
    EXPECT_FALSE(DirectoryExists(folder));
}

TEST_F(ShellLinks, BlankPropertiesStayUnset) {
    // A working directory of " " and an icon file of "\t" count as blank, and with no icon file
    // the index 5 is not kept, so it reads back as 0.
    const std::string link =
        CreateShellLink(CSIDL_STARTMENU, sub, target, "", "Name", " ", "\t", 5);
    const LinkData d = ReadLink(link);
    ASSERT_TRUE(d.Loaded);
    EXPECT_EQ(d.Target, target);
    EXPECT_EQ(d.Args, "");
    EXPECT_EQ(d.WorkDir, "");
    EXPECT_EQ(d.IconFile, "");
    EXPECT_EQ(d.IconIndex, 0);
    // The link's folder was missing: made and recorded, so the rollback takes it too.
    EXPECT_EQ(InstallRun.CreatedShellFolders.Items,
              (Lines{ShellFolderPath(CSIDL_STARTMENU) + sub}));
}

TEST_F(ShellLinks, EveryLevelOfANewFolderIsRecordedAndTheLastReturned) {
    const std::string programs = ShellFolderPath(CSIDL_COMMON_PROGRAMS);
    const std::string path = CreateShellFolder(CSIDL_COMMON_PROGRAMS, sub + "\\A\\B");
    EXPECT_EQ(path, programs + sub + "\\A\\B");
    EXPECT_TRUE(DirectoryExists(path));
    // Each missing level is recorded from the outermost down, so the returned path is the last
    // entry.
    EXPECT_EQ(InstallRun.CreatedShellFolders.Items,
              (Lines{programs + sub, programs + sub + "\\A", path}));
    RollbackInstallation();
    // Once every level is gone, nothing is left under the special folder.
    EXPECT_FALSE(DirectoryExists(programs + sub));
}

TEST_F(ShellLinks, EmptySubWritesIntoTheSpecialFolderAndTheSameNameTwiceReplaces) {
    const std::string desktop = ShellFolderPath(CSIDL_DESKTOP);
    // An empty sub means the special folder itself, which already exists.
    EXPECT_TRUE(ShellFolderExists(CSIDL_DESKTOP, ""));
    const std::string first = CreateShellLink(CSIDL_DESKTOP, "", target, "1", sub, "", "", 0);
    const std::string second = CreateShellLink(CSIDL_DESKTOP, "", target, "2", sub, "", "", 0);
    EXPECT_EQ(first, desktop + sub + ".lnk");
    EXPECT_EQ(second, first);
    EXPECT_EQ(ReadLink(first).Args, "2");
    // Saving under the same name overwrites the file, yet both calls are recorded, so the same
    // path appears twice.
    EXPECT_EQ(InstallRun.CreatedShellLinks.Items, (Lines{first, first}));
    // The desktop already exists, so no folder is made or recorded.
    EXPECT_EQ(InstallRun.CreatedShellFolders.Count(), 0);
}

// The Startup kind is the fallback test's, which changes that folder of the machine meanwhile.
TEST_F(ShellLinks, AllUsersAndCurrentUserFoldersDiffer) {
    for (const auto& [common, user] : {std::pair{CSIDL_COMMON_PROGRAMS, CSIDL_PROGRAMS},
                                       {CSIDL_COMMON_DESKTOPDIRECTORY, CSIDL_DESKTOP},
                                       {CSIDL_COMMON_STARTMENU, CSIDL_STARTMENU}}) {
        const std::string all = ShellFolderPath(common);
        EXPECT_TRUE(DirectoryExists(all)) << all;
        EXPECT_NE(all, ShellFolderPath(user));
        // Zero-filled, so a failing SHGetFolderPathA call leaves an empty string.
        char path[MAX_PATH] = {};
        SHGetFolderPathA(nullptr, common, nullptr, SHGFP_TYPE_CURRENT, path);
        EXPECT_EQ(all, IncludeTrailingBackslash(path));
    }
}

TEST_F(ShellLinks, NoSuchSpecialFolderOrALinkThatCannotBeSavedLeavesNoTrace) {
    // No special folder has this code.
    const int none = 0x7E;
    // For an unknown code every step returns an empty string instead of failing loudly.
    EXPECT_EQ(ShellFolderPath(none), "");
    EXPECT_FALSE(ShellFolderExists(none, ""));
    EXPECT_EQ(CreateShellFolder(none, sub), "");
    EXPECT_EQ(CreateShellLink(none, sub, target, "", "Name", "", "", 0), "");
    // A file where the link's folder should be: the folder cannot be made, the link not saved.
    const std::string blocker = ShellFolderPath(CSIDL_PROGRAMS) + sub;
    // CREATE_NEW makes a plain file of that name, so the folder cannot be created under it.
    TempDir::ReadOpen(CreateFileA(blocker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(FileExists(blocker));
    EXPECT_EQ(CreateShellFolder(CSIDL_PROGRAMS, sub), "");
    EXPECT_EQ(CreateShellLink(CSIDL_PROGRAMS, sub, target, "", "Name", "", "", 0), "");
    // Removed before the counts are checked; the counts prove that neither failed step recorded
    // anything.
    DeleteFileA(blocker.c_str());
    EXPECT_EQ(InstallRun.CreatedShellLinks.Count(), 0);
    EXPECT_EQ(InstallRun.CreatedShellFolders.Count(), 0);
}

} // namespace

namespace {

// A shell folder value of the machine, changed for one test and put back afterwards.
class MachineShellFolder {
public:
    // For each of the two keys that opens, saves the value's type and data, and whether it
    // existed, then overwrites it with path as REG_SZ; keys that do not open are skipped.
    MachineShellFolder(const char* name, const std::string& path) : Name(name) {
        for (const char* key : Keys) {
            HKEY h;
            if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_ALL_ACCESS, &h) != ERROR_SUCCESS)
                continue;
            Saved s{key, false, REG_NONE, {}};
            // The first query passes no buffer and only learns the size in bytes.
            DWORD size = 0;
            if (RegQueryValueExA(h, name, nullptr, &s.Type, nullptr, &size) == ERROR_SUCCESS) {
                s.Data.resize(size);
                s.Existed = RegQueryValueExA(h, name, nullptr, &s.Type, s.Data.data(), &size) ==
                            ERROR_SUCCESS;
            }
            // The size counts the terminating zero.
            RegSetValueExA(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                           static_cast<DWORD>(path.size() + 1));
            RegCloseKey(h);
            Values.push_back(s);
        }
    }
    // Puts back the saved data with its old type, or deletes the value when none existed before.
    ~MachineShellFolder() {
        for (const Saved& s : Values) {
            HKEY h;
            if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, s.Key, 0, KEY_ALL_ACCESS, &h) != ERROR_SUCCESS)
                continue;
            if (s.Existed)
                RegSetValueExA(h, Name, 0, s.Type, s.Data.data(),
                               static_cast<DWORD>(s.Data.size()));
            else
                RegDeleteValueA(h, Name);
            RegCloseKey(h);
        }
    }
    MachineShellFolder(const MachineShellFolder&) = delete;
    MachineShellFolder& operator=(const MachineShellFolder&) = delete;

private:
    struct Saved {
        const char* Key;
        bool Existed;
        DWORD Type;
        std::vector<unsigned char> Data;
    };
    static constexpr const char* Keys[] = {
        "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders",
        "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders"};
    const char* Name;
    std::vector<Saved> Values;
};

TEST_F(ShellLinks, AMissingAllUsersFolderFallsBackToTheCurrentUsers) {
    // The current user's folder is read before the machine value changes.
    const std::string user = ShellFolderPath(CSIDL_STARTUP);
    {
        // No drive Q: here, so the folder can be neither found nor made.
        MachineShellFolder missing("Common Startup", "Q:\\No Startup");
        // With the all-users folder unusable, its path is the current user's.
        EXPECT_EQ(ShellFolderPath(CSIDL_COMMON_STARTUP), user);
        const std::string link =
            CreateShellLink(CSIDL_COMMON_STARTUP, "", target, "", sub, "", "", 0);
        EXPECT_EQ(link, user + sub + ".lnk");
        EXPECT_TRUE(ReadLink(link).Loaded);
    }
    // The destructor has restored the machine value, so the two paths differ again.
    EXPECT_NE(ShellFolderPath(CSIDL_COMMON_STARTUP), user);
}

} // namespace
