/*
 * Tests lookups over the script's file and group tables, and the reset of run state when the
 * install form is created. The fixture sets one folder and four file entries, two of which share
 * an archive name. This lets searches by archive name and by target name give different answers.
 * Group selection is checked by spreading file classes over selected and unselected groups. The
 * RunState tests check that DoCreate clears the global InstallRun left by an earlier run, and that
 * View() stays usable after its form is freed.
 */
#include "Main.h"
#include "MainForm.h"

#include "Globals.h"
#include "SysUtils.h"

#include "FormsTesting.h"
#include "ScriptState.h"

#include <gtest/gtest.h>

namespace {

class Lookups : public ScriptState {
protected:
    void SetUp() override {
        ScriptState::SetUp();
        // Folder macro number 1 makes "#1" in a target directory expand to C:\App, as the
        // FileClassToPath test shows.
        SetFolders({{"C:\\App", false, 1, ""}});
        FileEntries = {
            Entry(1, "app.exe", "Программа.EXE", "#1"),
            Entry(2, "lib.dll", "lib.dll", "#WS"),
            Entry(2, "Файл.txt", "Файл.txt", "#1\\docs\\"),
            Entry(3, "app.exe", "second.exe", "#1"),
        };
    }
    // Builds an entry with only the fields the lookups read; every other field keeps TFileEntry's
    // default.
    static TFileEntry Entry(int fileClass, const char* arcName, const char* targetName,
                            const char* targetDir) {
        TFileEntry e;
        e.FileClass = fileClass;
        e.ArcName = arcName;
        e.TargetName = targetName;
        e.TargetDir = targetDir;
        return e;
    }
    static TGroup Group(std::vector<int32_t> classes, bool selected) {
        TGroup g;
        g.FileClasses = std::move(classes);
        g.Selected = selected;
        return g;
    }
};

TEST_F(Lookups, FindFileIndexByFileNameAlone) {
    // Only the last path element is compared, ignoring case, Cyrillic included, so "bin\\App.EXE"
    // and "C:APP.exe" both find index 0. With packed true the archive name is searched, with false
    // the target name. So "second.exe" is found only as a target (index 3), and the first match
    // wins: archive "app.exe" gives 0, not 3.
    struct {
        const char* name;
        bool packed;
        int index;
    } cases[] = {
        {"app.exe", true, 0},        {"bin\\App.EXE", true, 0},
        {"C:APP.exe", true, 0},      {"ФАЙЛ.TXT", true, 2},
        {"lib.dll", true, 1},        {"second.exe", true, -1},
        {"программа.exe", false, 0}, {"C:\\x\\Second.exe", false, 3},
        {"app.exe", false, -1},      {"", true, -1},
    };
    for (auto c : cases)
        EXPECT_EQ(FindFileIndex(c.name, c.packed), c.index) << c.name;
    FileEntries.clear();
    // An empty table gives -1.
    EXPECT_EQ(FindFileIndex("app.exe", true), -1);
}

TEST_F(Lookups, IsFileSelected) {
    FileEntries[0].Selected = true;
    // Matches by file name alone and returns the Selected flag of the first match; an unknown name
    // gives false.
    EXPECT_TRUE(IsFileSelected("x\\APP.EXE"));
    EXPECT_FALSE(IsFileSelected("lib.dll"));
    EXPECT_FALSE(IsFileSelected("unknown.dll"));
    FileEntries.clear();
    EXPECT_FALSE(IsFileSelected("app.exe"));
}

TEST_F(Lookups, FileClassToPath) {
    // The class is passed as text. The path is the expanded target directory plus the target name
    // of the first entry of that class, so class 2 gives lib.dll, not Файл.txt.
    EXPECT_EQ(FileClassToPath("1"), "C:\\App\\Программа.EXE");
    EXPECT_EQ(FileClassToPath("2"), "C:\\windows\\system32\\lib.dll");
    EXPECT_EQ(FileClassToPath("7"), "");
    EXPECT_EQ(FileClassToPath("x"), ""); // class 0: none
    FileEntries[1].FileClass = 0;
    // Text that is not a number counts as class 0, so once an entry has class 0, "x" finds it.
    EXPECT_EQ(FileClassToPath("x"), "C:\\windows\\system32\\lib.dll");
}

TEST_F(Lookups, SelectFilesOfGroups) {
    GroupEntries = {Group({2, 3}, false), Group({1}, true), Group({2}, true)};
    FileEntries[3].Selected = true;
    SelectFilesOfGroups();
    // Class 2 is listed by an unselected and a selected group; class 3 only by an unselected one.
    EXPECT_TRUE(FileEntries[0].Selected);
    EXPECT_TRUE(FileEntries[1].Selected);
    EXPECT_TRUE(FileEntries[2].Selected);
    // Entry 3 was selected beforehand and loses the flag, so every entry's flag is recomputed, not
    // only set.
    EXPECT_FALSE(FileEntries[3].Selected);

    FileEntries[0].FileClass = 99;
    SelectFilesOfGroups();
    // A class that no group lists leaves its file unselected on the next pass.
    EXPECT_FALSE(FileEntries[0].Selected);
}

TEST(RunState, FormCreateStartsAFreshRun) {
    InstallRun.FCancelled = true;
    InstallRun.FDonePhases = ipFiles;
    InstallRun.InstalledFiles.Add("C:\\x");
    InstallRun.SharedFileIndexes.push_back(1);
    InstallRun.BDEMode = bmFiles;
    Freed<TfrmInstall> created(new TfrmInstall(&Application));
    TfrmInstall& form = *created;
    // DoCreate must undo every value set above, so the form starts a fresh run.
    form.DoCreate();
    EXPECT_EQ(InstallRun.OSType, 3);
    EXPECT_FALSE(InstallRun.FCancelled);
    EXPECT_EQ(InstallRun.FDonePhases, 0);
    EXPECT_EQ(InstallRun.BDEMode, 0);
    EXPECT_TRUE(InstallRun.SharedFileIndexes.empty());
    EXPECT_EQ(form.FBlinkStep, 1);
    EXPECT_FALSE(form.FFinished);
    EXPECT_FALSE(InstallRun.FRemovableSource);
    // The drive's root, with its backslash.
    ASSERT_EQ(InstallRun.FSourceRoot.size(), 3u);
    EXPECT_EQ(InstallRun.FSourceRoot.substr(1), ":\\");
    // While the form exists, View() returns the form itself through its view interface.
    EXPECT_EQ(&View(), static_cast<TInstallView*>(&form));
    // The value label sits 5 past the right edge of its caption label.
    EXPECT_EQ(form.FLabel->Left, form.CLabel->Left + form.CLabel->Width + 5);
    for (auto* list :
         {&InstallRun.InstalledFiles, &InstallRun.CreatedDirs, &InstallRun.CreatedShellLinks,
          &InstallRun.CreatedShellFolders, &InstallRun.PendingRenames, &InstallRun.UninstallLog,
          &InstallRun.InstallDatList})
        EXPECT_EQ(list->Count(), 0);
}

TEST(RunState, AWindowGoneLeavesAViewThatShowsNothing) {
    {
        Freed<TfrmInstall> form(new TfrmInstall(&Application));
        form->DoCreate();
    }
    // The form is freed here, yet View() must still take these calls without effect and report no
    // owner window.
    View().ShowMember(10, "x");
    View().ShowRollbackBanner();
    EXPECT_EQ(View().OwnerWindow(), nullptr);
    ResetRunState();
}

} // namespace
