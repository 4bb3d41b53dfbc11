/*
 * Tests of saving the uninstall log and of rolling back a run's registry writes and BDE phases.
 * SaveUninstallLog is checked for CRLF after every line, for replacing an old file, for writing
 * nothing under a blank name, and for a warning box when the file cannot be written, which leaves
 * the old log as it was. The Rollback fixture gives each test its own key, named after the test,
 * and records values in InstallRun.WrittenRegValues as the run would with root HKEY_CURRENT_USER.
 * It deletes those keys afterwards. RollbackInstallation must then remove just the recorded
 * values, and a key the run created only once nothing else is left in it.
 */
#include <windows.h>

#include "SetupMethods.h"

#include "Registry.h"

#include "RunFixture.h"

#include <gmock/gmock.h>

namespace {

class LogFile : public RunFixture {};

TEST_F(LogFile, SavedWithCrLfAfterEveryLine) {
    IniLogFile = dir.Path + "install.log";
    InstallRun.UninstallLog.Add("Uninstall information storage. Version 2.");
    InstallRun.UninstallLog.Add("");
    InstallRun.UninstallLog.Add("Dir=C:\\Программа");
    SaveUninstallLog();
    // Every line ends in \r\n, the empty one and the last one included, and the Cyrillic text
    // comes back unchanged.
    EXPECT_EQ(TempDir::Read(IniLogFile),
              "Uninstall information storage. Version 2.\r\n\r\nDir=C:\\Программа\r\n");
    // Only the log itself is left in the folder.
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((dir.Path + "*.tmp").c_str(), &data);
    EXPECT_EQ(find, INVALID_HANDLE_VALUE);
    // The handle is closed only when the search found something, so a failed expectation leaks
    // nothing.
    if (find != INVALID_HANDLE_VALUE)
        FindClose(find);
}

TEST_F(LogFile, ReplacesAnOldLog) {
    IniLogFile = dir.Write("install.log", "old");
    InstallRun.UninstallLog.Add("new");
    SaveUninstallLog();
    EXPECT_EQ(TempDir::Read(IniLogFile), "new\r\n");
}

TEST_F(LogFile, BlankNameWritesNothing) {
    // A name of two spaces counts as blank. Nothing is written and no warning box appears; Finish
    // looks for the box only while the call ran.
    IniLogFile.assign(2, ' ');
    InstallRun.UninstallLog.Add("x");
    DialogAnswerer guard("Предупреждение", "OK");
    SaveUninstallLog();
    EXPECT_FALSE(guard.Finish().Found);
}

TEST_F(LogFile, AFailedSaveIsReportedAndKeepsTheOldLog) {
    IniLogFile = dir.Write("install.log", "old");
    // The read-only attribute plus a handle that shares only reading make the save fail.
    SetFileAttributesA(IniLogFile.c_str(), FILE_ATTRIBUTE_READONLY);
    HANDLE held = CreateFileA(IniLogFile.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    InstallRun.UninstallLog.Add("new");
    DialogAnswerer warning("Предупреждение", "OK");
    SaveUninstallLog();
    // The handle and the attribute are restored only after the box has been answered, so both
    // obstacles stay in place for the whole save.
    const SeenDialog seen = warning.Wait();
    CloseHandle(held);
    SetFileAttributesA(IniLogFile.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_TRUE(seen.Found);
    EXPECT_THAT(seen.Texts,
                ::testing::Contains("Не удалось записать журнал удаления программы " + IniLogFile));
    // The failed save left the old contents untouched.
    EXPECT_EQ(TempDir::Read(IniLogFile), "old");

    // A folder that does not exist.
    IniLogFile = dir.Path + "missing\\install.log";
    // A folder that does not exist makes the save fail too, with the same warning.
    DialogAnswerer again("Предупреждение", "OK");
    SaveUninstallLog();
    EXPECT_TRUE(again.Wait().Found);
}

class Rollback : public RunFixture {
protected:
    void SetUp() override {
        RunFixture::SetUp();
        // The key carries the test's name, so no two tests share a key.
        key = "Software\\KestrumTests\\" +
              std::string(::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    void TearDown() override {
        // The Created subkey is deleted before its parent, clearing whatever a test or a failed
        // rollback left.
        TRegistry().DeleteKey(key + "\\Created");
        TRegistry().DeleteKey(key);
        RunFixture::TearDown();
    }
    // A value the run wrote, recorded as the registry writer records it.
    void Written(const std::string& subKey, const std::string& name, bool keyCreated) {
        TRegistry reg;
        // An ASSERT in a void helper returns only from the helper; the test itself goes on.
        ASSERT_TRUE(reg.OpenKey(subKey, true));
        reg.WriteString(name, "written by the run");
        TWrittenRegValue value;
        value.Root = HKEY_CURRENT_USER;
        value.Key = subKey;
        value.ValueName = name;
        // KeyCreated tells rollback that the run made the key, so the key may go once it is empty.
        value.KeyCreated = keyCreated;
        InstallRun.WrittenRegValues.push_back(value);
    }
    std::string key;
};

TEST_F(Rollback, AValueThatDidNotExistGoesAndTheKeyStays) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(key, true));
    reg.WriteString("Keep", "theirs");
    reg.CloseKey();
    // The value New and the unnamed default value are rolled back. Keep was never recorded, so it
    // and the key must survive.
    Written(key, "New", false);
    Written(key, "", false);
    RollbackInstallation();
    ASSERT_TRUE(reg.OpenKey(key, false));
    EXPECT_FALSE(reg.ValueExists("New"));
    EXPECT_FALSE(reg.ValueExists(""));
    EXPECT_EQ(reg.ReadString("Keep"), "theirs");
}

TEST_F(Rollback, AKeyTheRunCreatedGoesWhenNothingElseIsInIt) {
    // Only the first record marks the key as created. Rollback still removes the key once both
    // values are gone.
    Written(key + "\\Created", "A", true);
    Written(key + "\\Created", "B", false);
    RollbackInstallation();
    EXPECT_FALSE(TRegistry().KeyExists(key + "\\Created"));
}

TEST_F(Rollback, AKeyTheRunCreatedStaysWhileItHoldsSomethingElse) {
    Written(key + "\\Created", "A", true);
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(key + "\\Created", false));
    // A value that was not recorded as the run's keeps the created key alive.
    reg.WriteString("Other", "added meanwhile");
    reg.CloseKey();
    RollbackInstallation();
    ASSERT_TRUE(reg.OpenKey(key + "\\Created", false));
    EXPECT_FALSE(reg.ValueExists("A"));
    EXPECT_TRUE(reg.ValueExists("Other"));
}

// The unfinished engine update is told of in a box owned by the wizard window.
TEST_F(Rollback, TheEngineWarningBelongsToTheWizardWindow) {
    // On the screen without its first showing, which would look for a package.
    ShowWindow(frmInstall->Handle, SW_SHOWNOACTIVATE);
    // ipOldBDE alone means an old engine was removed and no new one was set up.
    InstallRun.FDonePhases = ipOldBDE;
    DialogAnswerer warning("Внимание!", IDOK);
    RollbackInstallation();
    const SeenDialog seen = warning.Wait();
    ASSERT_TRUE(seen.Found);
    EXPECT_TRUE(seen.Pressed);
    // The box's owner must be the wizard form's window handle.
    EXPECT_EQ(seen.Owner, frmInstall->Handle());
    EXPECT_EQ(seen.Message,
              "Обновление версии библиотеки BDE для работы с базами данных завершено не до конца. "
              "Желательно полностью закончить установку программы, чтобы обеспечить полную "
              "функциональность этой библиотеки.");
    // The AskDisk label shows the rollback caption and stays visible after the call.
    EXPECT_TRUE(frmInstall->AskDisk->Visible);
    EXPECT_EQ(frmInstall->AskDisk->Caption(), "Отмена сделанных изменений...");
    // The engine set up again in its place goes with the rest of the run: the warning stays.
    InstallRun.FDonePhases = ipOldBDE | ipBDE;
    DialogAnswerer again("Внимание!", IDOK);
    RollbackInstallation();
    const SeenDialog seenAgain = again.Wait();
    EXPECT_TRUE(seenAgain.Found);
    EXPECT_TRUE(seenAgain.Pressed);
    // No old engine was removed: nothing to tell.
    InstallRun.FDonePhases = ipBDE;
    DialogAnswerer none("Внимание!", "OK");
    RollbackInstallation();
    // Finish rather than Wait, since this box must not come; it is looked for only while rollback
    // ran.
    EXPECT_FALSE(none.Finish().Found);
}

} // namespace
