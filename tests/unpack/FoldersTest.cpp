/*
 * Tests of how the installer makes its folders: ParentDirExists, CreateDirectories over the list
 * that SetFolders fills, ForceDirectoriesLogged and CanCreatePath. Each result is checked against
 * the disk, the uninstall log's lines and InstallRun.CreatedDirs, inside the fixture's temporary
 * folder dir. The expectations show that each folder made is logged as a "Dir=" line and listed in
 * CreatedDirs in the order made, parents first. They also show that any non-empty list marks the
 * ipDirs phase done, while an empty list leaves it unset.
 */
#include <windows.h>

#include "SetupMethods.h"

#include "RunFixture.h"

#include <gmock/gmock.h>

namespace {

using Lines = std::vector<std::string>;

// Adds nothing to RunFixture; it only groups these tests under one name.
class Folders : public RunFixture {};

TEST_F(Folders, ParentDirExists) {
    EXPECT_TRUE(ParentDirExists(dir.Path + "App"));
    EXPECT_TRUE(ParentDirExists(dir.Path + "App\\"));
    EXPECT_FALSE(ParentDirExists(dir.Path + "Missing\\App"));
    EXPECT_TRUE(ParentDirExists("C:\\App"));
    // A drive root counts as an existing parent. A bare relative name, an empty string and a lone
    // double backslash do not.
    EXPECT_FALSE(ParentDirExists("App"));
    EXPECT_FALSE(ParentDirExists(""));
    EXPECT_FALSE(ParentDirExists("\\\\"));
}

TEST_F(Folders, SortedSoAParentComesFirst) {
    const std::string app = dir.Path + "App";
    // The child comes before its parent and the parent appears twice. Even so, App is made and
    // logged once and first. The trailing backslash on bin is kept in both the log and the list.
    SetFolders({app + "\\Data", app, app, dir.Path + "bin\\"});
    CreateDirectories();
    EXPECT_EQ(LogLines(),
              (Lines{"Dir=" + app, "Dir=" + app + "\\Data", "Dir=" + dir.Path + "bin\\"}));
    EXPECT_EQ(InstallRun.CreatedDirs.Items, (Lines{app, app + "\\Data", dir.Path + "bin\\"}));
    EXPECT_TRUE(DirectoryExists(app + "\\Data"));
    EXPECT_TRUE(InstallRun.FDonePhases & ipDirs);
}

TEST_F(Folders, MissingParentsShortestFirst) {
    const std::string x = dir.Path + "X";
    // Only the deepest folder is listed. Each missing level above it is made and recorded
    // separately, shortest first, and the recorded names drop the trailing backslash.
    SetFolders({x + "\\Y\\Z\\"});
    CreateDirectories();
    const Lines levels = {x, x + "\\Y", x + "\\Y\\Z"};
    EXPECT_EQ(InstallRun.CreatedDirs.Items, levels);
    EXPECT_EQ(LogLines(), (Lines{"Dir=" + levels[0], "Dir=" + levels[1], "Dir=" + levels[2]}));
    EXPECT_TRUE(DirectoryExists(x + "\\Y\\Z"));
}

TEST_F(Folders, ExistingAndUnresolvedFoldersLeaveNoTrace) {
    // dir.Path already exists, and the second entry has "::" in it. Neither one gives a log line
    // or a CreatedDirs entry, yet the phase is still marked done.
    SetFolders({dir.Path, dir.Path + "::\\App"});
    CreateDirectories();
    EXPECT_TRUE(LogLines().empty());
    EXPECT_EQ(InstallRun.CreatedDirs.Count(), 0);
    EXPECT_TRUE(InstallRun.FDonePhases & ipDirs);
}

TEST_F(Folders, NoFoldersNoPhase) {
    SetFolders({});
    CreateDirectories();
    EXPECT_FALSE(InstallRun.FDonePhases & ipDirs);
}

TEST_F(Folders, BdeFolderOnlyWithItsFilesAndUnlogged) {
    SetFolders({dir.Path + "App"});
    // BDEMode still has its reset value here, so the BDE folder is not made.
    BDEDir = dir.Path + "Borland\\BDE\\";
    CreateDirectories();
    EXPECT_FALSE(DirectoryExists(BDEDir));

    // The expected lists build up over both calls. App was made by the first call, so its single
    // CreatedDirs entry and its only log line come from there. Borland and BDE are listed but
    // write no Dir= line.
    InstallRun.BDEMode = bmFiles | bmCount;
    CreateDirectories();
    EXPECT_TRUE(DirectoryExists(BDEDir));
    EXPECT_EQ(InstallRun.CreatedDirs.Items,
              (Lines{dir.Path + "App", dir.Path + "Borland", dir.Path + "Borland\\BDE"}));
    EXPECT_EQ(LogLines(), (Lines{"Dir=" + dir.Path + "App"}));
}

TEST_F(Folders, AFolderThatCannotBeMadeIsFatalAndRolledBack) {
    const std::string first = dir.Path + "First";
    // Q: is no drive here; the sorted list makes the first folder before it fails.
    SetFolders({"Q:\\App", first});
    // The level that fails is the drive Q: itself, not Q:\App, as both the message and the last
    // log line show.
    const std::string text = ExpectFatal([] { CreateDirectories(); });
    EXPECT_EQ(text, "Невозможно создать каталог Q:");
    EXPECT_FALSE(DirectoryExists(first));
    EXPECT_EQ(InstallRun.CreatedDirs.Items, (Lines{first}));
    // First is gone from the disk after the rollback, but it is still listed in CreatedDirs. The
    // failing level also got its Dir= line.
    EXPECT_EQ(LogLines(), (Lines{"Dir=" + first, "Dir=Q:"}));
}

TEST_F(Folders, PathsWithoutADrive) {
    // A path with neither a drive nor a share cannot be made level by level.
    EXPECT_EQ(ExpectFatal([] { ForceDirectoriesLogged("\\App\\Data", true); }),
              "Невозможно создать каталог \\App\\Data");
    EXPECT_EQ(ExpectFatal([] { ForceDirectoriesLogged("App\\Data", true); }),
              "Невозможно создать каталог App\\Data");
    // A network path: the share counts as there, its folders are made below it.
    EXPECT_EQ(ExpectFatal([] { ForceDirectoriesLogged("\\\\nohost\\share\\App", true); }),
              "Невозможно создать каталог \\\\nohost\\share\\App");
    // Only the share case wrote a line: the first folder below the share is logged and then fails.
    // The two paths without a drive fail without logging anything.
    EXPECT_EQ(LogLines(), (Lines{"Dir=\\\\nohost\\share\\App"}));
}

TEST_F(Folders, CanCreatePathLeavesNoTrace) {
    // CanCreatePath makes nothing that stays: A is absent afterwards and CreatedDirs stays empty.
    // An empty path passes.
    EXPECT_TRUE(CanCreatePath(dir.Path));
    EXPECT_TRUE(CanCreatePath(dir.Path + "A\\B\\C"));
    EXPECT_FALSE(DirectoryExists(dir.Path + "A"));
    EXPECT_FALSE(CanCreatePath("Q:\\A\\B"));
    EXPECT_FALSE(CanCreatePath("relative\\A"));
    EXPECT_TRUE(CanCreatePath(""));
    // A level that cannot be made: a file stands in its place.
    dir.Write("file", "x");
    // The path goes into new, back out with "..", then through the file. The check fails at
    // file\sub, and new, though reached on the way, is not left behind.
    EXPECT_FALSE(CanCreatePath(dir.Path + "new\\..\\file\\sub"));
    EXPECT_FALSE(DirectoryExists(dir.Path + "new"));
    EXPECT_EQ(InstallRun.CreatedDirs.Count(), 0);
    EXPECT_TRUE(LogLines().empty());
}

} // namespace
