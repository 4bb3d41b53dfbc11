/*
 * Checks the preparing steps: expanding macros in folders, file targets, removal names and single
 * lines, then deleting old files. A fixture sets the global folder, target and removal lists
 * directly, calls the step, and reads the same globals back. The folder lists are filled first
 * because target and removal names refer to folders by number.
 */
#include <windows.h>

#include "SetupMethods.h"

#include "SysUtils.h"

#include "RunFixture.h"

#include <gmock/gmock.h>

namespace {

using Lines = std::vector<std::string>;

// Its helpers are static because they replace global lists that the steps read, not fixture
// members.
class Prepare : public RunFixture {
protected:
    // Installation folders with their macro numbers.
    static void SetNumberedFolders(const std::vector<std::pair<std::string, int>>& folders) {
        // The four folder lists stay aligned by index, so each one is rebuilt with one item per
        // folder.
        DirPaths = std::make_unique<TStringList>();
        DirNicknames = std::make_unique<TStringList>();
        DirHidden.clear();
        DirMacros.clear();
        for (const auto& [path, number] : folders) {
            DirPaths->Add(path);
            DirNicknames->Add("");
            DirHidden.push_back(false);
            DirMacros.push_back(number);
        }
    }
    // Only the folder counts here; each target shares the same file name.
    static void AddTarget(const std::string& targetDir) {
        TFileEntry e;
        e.TargetDir = targetDir;
        e.TargetName = "f.txt";
        FileEntries.push_back(e);
    }
    // Always makes a fresh list, so an empty argument gives an empty list rather than none.
    static void SetRemove(const Lines& files) {
        FilesToRemove = std::make_unique<TStringList>();
        for (const std::string& f : files)
            FilesToRemove->Add(f);
    }
};

TEST_F(Prepare, ExpandScriptMacrosFoldersFirstThenTargetsAndRemovals) {
    const std::string app = WinDir + "App";
    // The second folder names the first by its number: the targets see both already resolved.
    SetNumberedFolders({{"#WDApp", 1}, {"#1\\Data", 2}});
    // Three hundred characters put the path past MAX_PATH, so a fixed-size buffer in the expansion
    // would cut it.
    const std::string longDir = "C:\\" + std::string(300, 'x');
    struct Case {
        std::string Target, Expanded;
    };
    const Case targets[] = {
        {"#2\\bin", app + "\\Data\\bin\\"},
        {"#1", app + "\\"},
        {"", ""},
        {"C:", "C:"},
        {"D", "D:\\"},
        {"C:\\Prog", "C:\\Prog\\"},
        {"C:\\Prog\\", "C:\\Prog\\"},
        // An unknown folder number keeps its marker.
        {"#9\\x", "::x\\"},
        // The whole expansion stays, longer than a short text.
        {longDir, longDir + "\\"},
    };
    for (const Case& c : targets)
        AddTarget(c.Target);
    SetRemove({"#WDold.dll", "#1\\old", "", "C:\\Keep"});
    ExpandScriptMacros();
    // Folders are resolved in place with no trailing backslash; the second one used the first's
    // expanded value.
    EXPECT_EQ(DirPaths->Items, (Lines{app, app + "\\Data"}));
    for (size_t i = 0; i < std::size(targets); ++i)
        EXPECT_EQ(FileEntries[i].TargetDir, targets[i].Expanded) << targets[i].Target;
    // Removal names get no trailing backslash, and an empty or macro-free name stays as it is.
    EXPECT_EQ(FilesToRemove->Items, (Lines{WinDir + "old.dll", app + "\\old", "", "C:\\Keep"}));
}

TEST_F(Prepare, ExpandLineIsTheMacroExpansion) {
    SetNumberedFolders({{dir.Path + "App", 1}});
    // A line gets the same macro replacement as a folder, but no backslash is added at its end.
    EXPECT_EQ(ExpandLine("Path=#1\\data;#WDini"),
              "Path=" + dir.Path + "App\\data;" + WinDir + "ini");
    EXPECT_EQ(ExpandLine("plain line, no macro"), "plain line, no macro");
    EXPECT_EQ(ExpandLine(""), "");
}

TEST_F(Prepare, RemoveOldFiles) {
    const std::string plain = dir.Write("plain.dll", "a");
    const std::string readOnly = dir.Write("readonly.dll", "b");
    SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
    const std::string folder = dir.Path + "folder.dll";
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::string inUse = dir.Write("inuse.dll", "c");
    // Open without sharing deletion: it cannot go.
    HANDLE h = CreateFileA(inUse.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // A relative name would depend on the current folder: never taken.
    const std::string relative = dir.Write("relative.dll", "d");
    char saved[MAX_PATH];
    GetCurrentDirectoryA(sizeof saved, saved);
    // The real file sits in this folder, so a relative name would resolve to it if RemoveOldFiles
    // took it.
    SetCurrentDirectoryA(dir.Path.c_str());
    SetRemove({plain, "", dir.Path + "missing.dll", readOnly, folder, inUse, "relative.dll",
               "::old.dll"});
    RemoveOldFiles();
    // Restored before the checks so that a failure cannot leave later tests in this folder.
    SetCurrentDirectoryA(saved);
    // Closed only after the step, so the file is held open for the whole call.
    CloseHandle(h);
    EXPECT_FALSE(FileExists(plain));
    EXPECT_FALSE(FileExists(readOnly));
    EXPECT_TRUE(DirectoryExists(folder));
    EXPECT_TRUE(FileExists(inUse));
    EXPECT_TRUE(FileExists(relative));
    EXPECT_EQ(InstallRun.FDonePhases, ipOldFiles);
    // Nothing is logged or recorded: the deletions are final.
    EXPECT_EQ(InstallRun.UninstallLog.Count(), 0);
    EXPECT_EQ(InstallRun.InstalledFiles.Count(), 0);
}

TEST_F(Prepare, NoFilesToRemoveStillAddsThePhase) {
    RemoveOldFiles();
    EXPECT_EQ(InstallRun.FDonePhases, ipOldFiles);
    // Cleared so that the second check cannot pass on the phase left by the first call.
    InstallRun.FDonePhases = 0;
    SetRemove({});
    RemoveOldFiles();
    EXPECT_EQ(InstallRun.FDonePhases, ipOldFiles);
}

} // namespace
