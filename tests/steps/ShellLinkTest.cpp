#include <windows.h>

#include "SetupMethods.h"

#include "LogFormat.h"
#include "SysUtils.h"

#include "RunFixture.h"

#include <shlobj.h>

#include <gmock/gmock.h>

namespace {

using Lines = std::vector<std::string>;

std::string TestName() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string(info->test_suite_name()) + " " + info->name();
}

// What a shortcut file holds, read back through the shell's own link object.
struct LinkData {
    bool Loaded = false;
    std::string Target, Args, WorkDir, Description, IconFile;
    int IconIndex = -1;
};

LinkData ReadLink(const std::string& path) {
    LinkData d;
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IShellLinkA* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                reinterpret_cast<void**>(&link))))
        return d;
    IPersistFile* file = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
        wchar_t wide[MAX_PATH * 2] = {};
        MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH * 2);
        if (SUCCEEDED(file->Load(wide, STGM_READ))) {
            d.Loaded = true;
            char text[MAX_PATH * 2];
            text[0] = 0;
            link->GetPath(text, sizeof text, nullptr, SLGP_RAWPATH);
            d.Target = text;
            text[0] = 0;
            link->GetArguments(text, sizeof text);
            d.Args = text;
            text[0] = 0;
            link->GetWorkingDirectory(text, sizeof text);
            d.WorkDir = text;
            text[0] = 0;
            link->GetDescription(text, sizeof text);
            d.Description = text;
            text[0] = 0;
            link->GetIconLocation(text, sizeof text, &d.IconIndex);
            d.IconFile = text;
        }
        file->Release();
    }
    link->Release();
    return d;
}

class ShellLinks : public RunFixture {
protected:
    void SetUp() override {
        RunFixture::SetUp();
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
    const std::string programs = ShellFolderPath(CSIDL_PROGRAMS);
    ASSERT_FALSE(programs.empty());
    EXPECT_EQ(programs.back(), '\\');
    EXPECT_FALSE(ShellFolderExists(CSIDL_PROGRAMS, sub));

    const std::string folder = CreateShellFolder(CSIDL_PROGRAMS, sub);
    EXPECT_EQ(folder, programs + sub);
    EXPECT_TRUE(ShellFolderExists(CSIDL_PROGRAMS, sub));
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
    EXPECT_EQ(LogFormat::Line(LogFormat::lkShellFolder, folder), "ShellFolder=" + programs + sub);
    EXPECT_EQ(LogFormat::Line(LogFormat::lkShellLink, link),
              "ShellLink=" + programs + sub + "\\Программа.lnk");

    RollbackInstallation();
    EXPECT_FALSE(FileExists(link));
    EXPECT_FALSE(DirectoryExists(folder));
}

TEST_F(ShellLinks, BlankPropertiesStayUnset) {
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
    EXPECT_EQ(InstallRun.CreatedShellFolders.Items,
              (Lines{programs + sub, programs + sub + "\\A", path}));
    RollbackInstallation();
    EXPECT_FALSE(DirectoryExists(programs + sub));
}

TEST_F(ShellLinks, EmptySubWritesIntoTheSpecialFolderAndTheSameNameTwiceReplaces) {
    const std::string desktop = ShellFolderPath(CSIDL_DESKTOP);
    EXPECT_TRUE(ShellFolderExists(CSIDL_DESKTOP, ""));
    const std::string first = CreateShellLink(CSIDL_DESKTOP, "", target, "1", sub, "", "", 0);
    const std::string second = CreateShellLink(CSIDL_DESKTOP, "", target, "2", sub, "", "", 0);
    EXPECT_EQ(first, desktop + sub + ".lnk");
    EXPECT_EQ(second, first);
    EXPECT_EQ(ReadLink(first).Args, "2");
    EXPECT_EQ(InstallRun.CreatedShellLinks.Items, (Lines{first, first}));
    EXPECT_EQ(InstallRun.CreatedShellFolders.Count(), 0);
}

TEST_F(ShellLinks, AllUsersAndCurrentUserFoldersDiffer) {
    for (const auto& [common, user] : {std::pair{CSIDL_COMMON_PROGRAMS, CSIDL_PROGRAMS},
                                       {CSIDL_COMMON_DESKTOPDIRECTORY, CSIDL_DESKTOP},
                                       {CSIDL_COMMON_STARTUP, CSIDL_STARTUP},
                                       {CSIDL_COMMON_STARTMENU, CSIDL_STARTMENU}}) {
        const std::string all = ShellFolderPath(common);
        EXPECT_TRUE(DirectoryExists(all)) << all;
        EXPECT_NE(all, ShellFolderPath(user));
        char path[MAX_PATH] = {};
        SHGetFolderPathA(nullptr, common, nullptr, SHGFP_TYPE_CURRENT, path);
        EXPECT_EQ(all, IncludeTrailingBackslash(path));
    }
}

TEST_F(ShellLinks, NoSuchSpecialFolderOrALinkThatCannotBeSavedLeavesNoTrace) {
    // No special folder has this code.
    const int none = 0x7E;
    EXPECT_EQ(ShellFolderPath(none), "");
    EXPECT_FALSE(ShellFolderExists(none, ""));
    EXPECT_EQ(CreateShellFolder(none, sub), "");
    EXPECT_EQ(CreateShellLink(none, sub, target, "", "Name", "", "", 0), "");
    // A file where the link's folder should be: the folder cannot be made, the link not saved.
    const std::string blocker = ShellFolderPath(CSIDL_PROGRAMS) + sub;
    TempDir::ReadOpen(CreateFileA(blocker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(FileExists(blocker));
    EXPECT_EQ(CreateShellFolder(CSIDL_PROGRAMS, sub), "");
    EXPECT_EQ(CreateShellLink(CSIDL_PROGRAMS, sub, target, "", "Name", "", "", 0), "");
    DeleteFileA(blocker.c_str());
    EXPECT_EQ(InstallRun.CreatedShellLinks.Count(), 0);
    EXPECT_EQ(InstallRun.CreatedShellFolders.Count(), 0);
}

} // namespace
