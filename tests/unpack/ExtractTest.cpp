#include <windows.h>

#include "PackTools.h"
#include "SetupMethods.h"

#include "PackageNames.h"
#include "InstallerPassword.h"
#include "PackBuilder.h"
#include "RarWriter.h"
#include "ReadINI.h"
#include "Registry.h"

#include "RunFixture.h"
#include "TestPackage.h"
#include "WideText.h"

#include "../common/PendingRenames.h"

#include <gmock/gmock.h>

#include <functional>
#include <set>

namespace {

using Lines = std::vector<std::string>;

const std::string Title = "Программа «Тест»";

// A package in the test folder: the data volume set made by the archive writer, encrypted with the
// password the installer builds from the title, and the script data of its members.
class Extract : public RunFixture {
protected:
    void SetUp() override {
        RunFixture::SetUp();
        dest = dir.Path + "Program Files\\Тест\\bin\\";
        GroupEntries.assign(2, TGroup{});
        GroupEntries[0].Selected = GroupEntries[1].Selected = true;
        GroupEntries[0].FileClasses = {1};
        GroupEntries[1].FileClasses = {2};
        GroupEntries[1].SharedFiles = true;
        AddEntry(1, "app.exe", dest);
        AddEntry(1, "Справка.txt", dest + "docs\\");
        AddEntry(2, "shared.dll", dir.Path + "System\\");
        ArchivePassword = DataArchivePassword(Title);
    }

    void AddEntry(int fileClass, const std::string& name, const std::string& targetDir) {
        TFileEntry e;
        e.FileClass = fileClass;
        e.ArcName = e.TargetName = name;
        e.TargetDir = targetDir;
        e.Uninstall = true;
        e.Selected = true;
        e.GroupIndex = fileClass - 1;
        FileEntries.push_back(e);
    }

    // Members: name (ANSI) and bytes. A small volume size spreads them over several volumes.
    void WriteData(const std::vector<std::pair<std::string, std::string>>& members,
                   uint64_t volumeSize = 0) {
        rar::RarWriter writer(dir.Path + "data.000", volumeSize);
        writer.SetPassword(ArchivePassword);
        for (const auto& [name, data] : members)
            writer.AddFile(rar::RarWriter::AnsiToOem(name), data,
                           readOnlyMembers.count(name)
                               ? FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE
                               : FILE_ATTRIBUTE_ARCHIVE);
        writer.Close();
        volumes = writer.Volumes();
        parts = writer.Parts();
    }

    std::vector<std::pair<std::string, std::string>> Standard() {
        return {{"app.exe", std::string(5000, 'A')},
                {"docs\\Справка.txt", "Справка"},
                {"lib\\shared.dll", std::string(3000, 'S')}};
    }

    std::string dest;
    // Members stored with the read-only attribute, as the builder stores a read-only source file.
    std::set<std::string> readOnlyMembers;
    std::vector<std::string> volumes;
    std::vector<rar::PartInfo> parts;
};

TEST_F(Extract, AVolumeSetIntoNewFoldersWithTheLogInOrder) {
    WriteData(Standard(), 2048);
    ASSERT_GE(volumes.size(), 3u);
    UnpackAllFiles();

    EXPECT_EQ(TempDir::Read(dest + "app.exe"), std::string(5000, 'A'));
    EXPECT_EQ(TempDir::Read(dest + "docs\\Справка.txt"), "Справка");
    EXPECT_EQ(TempDir::Read(dir.Path + "System\\shared.dll"), std::string(3000, 'S'));
    const std::string pf = dir.Path + "Program Files";
    EXPECT_EQ(LogLines(), (Lines{
                              "Dir=" + pf,
                              "Dir=" + pf + "\\Тест",
                              "Dir=" + pf + "\\Тест\\bin",
                              "File=" + dest + "app.exe",
                              "Dir=" + dest + "docs",
                              "File=" + dest + "docs\\Справка.txt",
                              "Dir=" + dir.Path + "System",
                          }));
    EXPECT_EQ(InstallRun.InstalledFiles.Items, (Lines{dest + "app.exe", dest + "docs\\Справка.txt",
                                                      dir.Path + "System\\shared.dll"}));
    EXPECT_EQ(InstallRun.SharedFileIndexes, (std::vector<int32_t>{2}));
    // The Process page: one step per header read (the end of the archive included), the member
    // bar in whole kilobytes.
    EXPECT_EQ(frmInstall->PBar->Position, 4);
    EXPECT_EQ(frmInstall->FLabel->Caption(), "shared.dll");
    // The run-time password is gone once the last archive is read.
    EXPECT_EQ(ArchivePassword, "");
}

TEST_F(Extract, UnknownAndUnselectedMembersAreSkipped) {
    FileEntries[1].Selected = false;
    WriteData({{"app.exe", "a"}, {"docs\\Справка.txt", "b"}, {"unknown.bin", "c"}});
    UnpackAllFiles();
    EXPECT_EQ(InstallRun.InstalledFiles.Items, (Lines{dest + "app.exe"}));
    EXPECT_FALSE(FileExists(dest + "docs\\Справка.txt"));
    EXPECT_FALSE(FileExists(dest + "unknown.bin"));
}

TEST_F(Extract, AReplacedFileComesBackOnRollback) {
    ForceDirectoriesLogged(dest, false);
    InstallRun.CreatedDirs.Clear();
    dir.Write("Program Files\\Тест\\bin\\app.exe", "old version");
    WriteData(Standard());
    // The last member is damaged: its data no longer matches its CRC.
    const rar::PartInfo& last = parts.back();
    {
        HANDLE h = CreateFileA(volumes[last.Volume].c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                               nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        LARGE_INTEGER at;
        at.QuadPart = static_cast<LONGLONG>(last.DataOffset + 5);
        SetFilePointerEx(h, at, nullptr, FILE_BEGIN);
        char c = 0x55;
        DWORD n = 0;
        WriteFile(h, &c, 1, &n, nullptr);
        CloseHandle(h);
    }
    // A registry value the run wrote, to be put back too.
    TRegistry reg;
    const std::string key =
        "Software\\KestrumTests\\" +
        std::string(::testing::UnitTest::GetInstance()->current_test_info()->name());
    ASSERT_TRUE(reg.OpenKey(key, true));
    reg.WriteString("Path", "new");
    reg.CloseKey();
    TWrittenRegValue written;
    written.Root = HKEY_CURRENT_USER;
    written.Key = key;
    written.ValueName = "Path";
    written.Existed = true;
    written.OldType = REG_DWORD;
    written.OldData = {7, 0, 0, 0};
    InstallRun.WrittenRegValues.push_back(written);

    const std::string text = ExpectFatal([] { UnpackAllFiles(); });
    EXPECT_EQ(text, "Ошибка чтения сжатого файла shared.dll");
    EXPECT_EQ(TempDir::Read(dest + "app.exe"), "old version");
    EXPECT_FALSE(FileExists(dest + "docs\\Справка.txt"));
    EXPECT_FALSE(DirectoryExists(dest + "docs"));
    EXPECT_FALSE(DirectoryExists(dir.Path + "System"));
    // Only the old file is left in its folder: no backup copy.
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((dest + "*").c_str(), &data);
    int files = 0;
    do
        files += !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    while (FindNextFileA(find, &data));
    FindClose(find);
    EXPECT_EQ(files, 1);
    ASSERT_TRUE(reg.OpenKey(key, false));
    EXPECT_EQ(reg.ReadInteger("Path"), 7);
    reg.CloseKey();
    reg.DeleteKey(key);
}

TEST_F(Extract, ALockedFileWithoutReplacementAtRestartIsKept) {
    ForceDirectoriesLogged(dest, false);
    InstallRun.CreatedDirs.Clear();
    const std::string target = dir.Write("Program Files\\Тест\\bin\\app.exe", "in use");
    HANDLE held = CreateFileA(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    WriteData({{"app.exe", "new"}});
    DialogAnswerer warning("Предупреждение", "OK");
    UnpackAllFiles();
    const SeenDialog seen = warning.Wait();
    CloseHandle(held);
    ASSERT_TRUE(seen.Found);
    EXPECT_THAT(seen.Texts,
                ::testing::Contains("Файл " + target +
                                    " заменить не удалось. Вероятно, он занят другой "
                                    "программой. В дальнейшем программа может работать "
                                    "некорректно и потребуется ее повторная установка."));
    EXPECT_EQ(TempDir::Read(target), "in use");
    EXPECT_TRUE(InstallRun.InstalledFiles.Items.empty());
    EXPECT_FALSE(InstallRun.RebootNeeded);
}

TEST_F(Extract, ALockedFileIsReplacedAtRestart) {
    FileEntries[0].ReplaceAtReboot = true;
    // The file waiting for the restart is the run's own: a read-only one goes on rollback too.
    readOnlyMembers = {"app.exe"};
    ForceDirectoriesLogged(dest, false);
    InstallRun.CreatedDirs.Clear();
    const std::string target = dir.Write("Program Files\\Тест\\bin\\app.exe", "in use");
    HANDLE held = CreateFileA(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              0, nullptr);
    WriteData({{"app.exe", "new"}});
    UnpackAllFiles();
    CloseHandle(held);
    ASSERT_EQ(InstallRun.PendingRenames.Count(), 1);
    const std::string temp = InstallRun.PendingRenames.Get(0);
    EXPECT_TRUE(AnsiSameText(ExtractFilePath(temp), dest)) << temp;
    EXPECT_EQ(TempDir::Read(temp), "new");
    EXPECT_EQ(TempDir::Read(target), "in use");
    EXPECT_TRUE(InstallRun.RebootNeeded);
    EXPECT_TRUE(InstallRun.InstalledFiles.Items.empty());
    EXPECT_EQ(LogLines(), (Lines{"File=" + target}));
    // Windows keeps the move for the next start.
    HKEY session;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE,
                            "System\\CurrentControlSet\\Control\\Session Manager", 0, KEY_READ,
                            &session),
              ERROR_SUCCESS);
    char buffer[8192] = {};
    DWORD size = sizeof buffer;
    EXPECT_EQ(RegQueryValueExA(session, "PendingFileRenameOperations", nullptr, nullptr,
                               reinterpret_cast<BYTE*>(buffer), &size),
              ERROR_SUCCESS);
    RegCloseKey(session);
    const std::string operations(buffer, size);
    EXPECT_NE(operations.find(ExtractFileName(temp)), std::string::npos);
    // A rollback deletes the file waiting for the restart; the one in use stays.
    RollbackInstallation();
    EXPECT_FALSE(FileExists(temp));
    EXPECT_EQ(TempDir::Read(target), "in use");
}

TEST_F(Extract, TheNextVolumeInTheSiblingDiskFolder) {
    const std::string disk1 = dir.Path + "disk1\\";
    const std::string disk2 = dir.Path + "Disk2\\";
    CreateDirectoryA(disk1.c_str(), nullptr);
    CreateDirectoryA(disk2.c_str(), nullptr);
    WriteData(Standard(), 2048);
    ASSERT_GE(volumes.size(), 3u);
    // The first volume on the first disk, the rest on the second.
    MoveFileA(volumes[0].c_str(), (disk1 + "data.000").c_str());
    for (size_t i = 1; i < volumes.size(); ++i)
        MoveFileA(volumes[i].c_str(), (disk2 + ExtractFileName(volumes[i])).c_str());
    SourceDir = disk1;
    UnpackAllFiles();
    EXPECT_EQ(TempDir::Read(dest + "app.exe"), std::string(5000, 'A'));
    EXPECT_EQ(TempDir::Read(dir.Path + "System\\shared.dll"), std::string(3000, 'S'));
    EXPECT_FALSE(InstallRun.FCancelled);
}

TEST_F(Extract, CancellingTheVolumePromptRollsBackSilently) {
    WriteData(Standard(), 2048);
    ASSERT_GE(volumes.size(), 3u);
    const std::string away = dir.Path + "away\\";
    CreateDirectoryA(away.c_str(), nullptr);
    for (size_t i = 1; i < volumes.size(); ++i)
        MoveFileA(volumes[i].c_str(), (away + ExtractFileName(volumes[i])).c_str());
    DialogAnswerer prompt("Выбор каталога", "Отменить");
    ExpectFatal([] { UnpackAllFiles(); }, false);
    const SeenDialog seen = prompt.Wait();
    EXPECT_TRUE(seen.Found);
    EXPECT_TRUE(InstallRun.FCancelled);
    // Nothing of the run is left.
    EXPECT_FALSE(FileExists(dest + "app.exe"));
    EXPECT_FALSE(DirectoryExists(dir.Path + "Program Files"));
}

TEST_F(Extract, ThePasswordIsHandedAtTheFirstEncryptedMember) {
    const std::string archive = dir.Path + "pack.rar";
    {
        rar::RarWriter writer(archive);
        writer.AddFile("plain.txt", "plain");
        writer.SetPassword("пароль");
        writer.AddFile("secret.txt", "secret");
        writer.Close();
    }
    ArchivePassword = "пароль";
    const std::string out = dir.Path + "out";
    CreateDirectoryA(out.c_str(), nullptr);
    TStringList listed;
    ExtractArchive(archive, out, &listed);
    EXPECT_EQ(TempDir::Read(out + "\\secret.txt"), "secret");
    EXPECT_EQ(listed.Items, (Lines{out + "\\plain.txt", out + "\\secret.txt"}));
    // Without the password the encrypted member fails, and that is fatal.
    ArchivePassword.clear();
    EXPECT_EQ(ExpectFatal([&] { ExtractArchive(archive, out, nullptr); }),
              "Ошибка чтения сжатого файла secret.txt");
}

// install.dat lies beside the program, which the test processes share: one test handles it.
TEST_F(Extract, InstallDataGoesIntoAFolderOfItsOwn) {
    DeleteFileA((GetProgramDir() + "install.dat").c_str());
    std::string missing;
    EXPECT_EQ(ExpectFatal([&] { ExtractInstallData(missing); }),
              "Нет описания процедуры установки");
    EXPECT_EQ(missing, "");

    // install.dat beside the program: the test program's own folder.
    const std::string archive = GetProgramDir() + "install.dat";
    {
        rar::RarWriter writer(archive);
        writer.SetPassword(InstallerArchivePassword);
        writer.AddFile("Install.Ini", "[Version]\r\nScript=1\r\n");
        writer.AddFile("Kestrum.exe", "MZ");
        writer.Close();
    }
    std::string tempDir;
    ExtractInstallData(tempDir);
    DeleteFileA(archive.c_str());
    EXPECT_TRUE(AnsiSameText(ExtractFilePath(ExcludeTrailingBackslash(tempDir)), GetTempDir()));
    EXPECT_EQ(TempDir::Read(tempDir + "Install.Ini"), "[Version]\r\nScript=1\r\n");
    EXPECT_EQ(InstallRun.InstallDatList.Items,
              (Lines{tempDir + "Install.Ini", tempDir + "Kestrum.exe"}));
    EXPECT_EQ(ArchivePassword, "");
    DeleteInstallDatFiles();
    EXPECT_FALSE(DirectoryExists(tempDir));
}

TEST_F(Extract, MemberNamesThatLeaveTheFolderAreRefused) {
    const std::string archive = dir.Path + "pack.rar";
    {
        rar::RarWriter writer(archive);
        rar::RawMember evil;
        evil.Name = "..\\evil.txt";
        evil.Packed = "x";
        evil.UnpSize = 1;
        writer.AddRaw(evil);
        writer.Close();
    }
    ArchivePassword.clear();
    const std::string out = dir.Path + "out\\";
    CreateDirectoryA(out.c_str(), nullptr);
    TStringList listed;
    EXPECT_EQ(ExpectFatal([&] { ExtractArchive(archive, out, &listed); }),
              "Ошибка чтения сжатого файла ..\\evil.txt");
    EXPECT_EQ(listed.Count(), 0);
    EXPECT_FALSE(FileExists(dir.Path + "evil.txt"));
}

TEST(MemberPaths, SafeBelowTheDestination) {
    for (const char* safe : {"a.txt", "bin\\a.txt", "a..b.txt", "x\\..y\\z"})
        EXPECT_TRUE(IsSafeMemberPath(safe)) << safe;
    for (const char* unsafe : {"..\\a.txt", "bin\\..\\..\\a", "\\a.txt", "C:\\a.txt", "C:a.txt",
                               "/etc/x", "a/../../b", ""})
        EXPECT_FALSE(IsSafeMemberPath(unsafe)) << unsafe;
}

// The plug-in's condition runs for each member while the archive is read: a test's own action
// at a member, which then goes on as usual.
std::function<void(const std::string&)> AtMember;

unsigned char WINAPI CheckFileAt(const char* name) {
    if (AtMember)
        AtMember(name);
    return 1;
}

// Files left in a folder, without subfolders.
int FilesIn(const std::string& folder) {
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((folder + "*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return 0;
    int files = 0;
    do
        files += !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    while (FindNextFileA(find, &data));
    FindClose(find);
    return files;
}

class Cancel : public Extract {
protected:
    void SetUp() override {
        Extract::SetUp();
        for (TFileEntry& e : FileEntries)
            e.OsReq = 1;
        InstallRun.CheckFileProc = CheckFileAt;
        ForceDirectoriesLogged(dest, false);
        InstallRun.CreatedDirs.Clear();
        dir.Write("Program Files\\Тест\\bin\\app.exe", "old version");
    }
    void TearDown() override {
        AtMember = nullptr;
        Extract::TearDown();
    }

    // The machine as it was before the run: the old file back, nothing else of the run.
    void ExpectRolledBack() {
        EXPECT_TRUE(InstallRun.FCancelled);
        EXPECT_EQ(TempDir::Read(dest + "app.exe"), "old version");
        EXPECT_EQ(FilesIn(dest), 1) << "a backup or a new file is left";
        EXPECT_FALSE(DirectoryExists(dest + "docs"));
        EXPECT_FALSE(DirectoryExists(dir.Path + "System"));
    }
};

TEST_F(Cancel, BetweenMembersRollsBackSilently) {
    WriteData(Standard());
    // Asked for while the second member is decided: seen before the third header.
    AtMember = [](const std::string& name) {
        if (ExtractFileName(name) == rar::RarWriter::AnsiToOem("Справка.txt"))
            InstallRun.FCancelled = true;
    };
    ExpectFatal([] { UnpackAllFiles(); }, false);
    ExpectRolledBack();
}

TEST_F(Cancel, DuringTheDataOfAMemberRollsBackSilently) {
    // A Break press that arrives while a big member is unpacked: the data callback handles the
    // window's messages and sees it.
    const UINT pressed = RegisterWindowMessageW(L"KestrumTestBreak");
    struct Receiver {
        static LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
            if (m == RegisterWindowMessageW(L"KestrumTestBreak")) {
                InstallRun.FCancelled = true;
                return 0;
            }
            return DefWindowProcW(w, m, wp, lp);
        }
    };
    WNDCLASSW wc{};
    wc.lpfnWndProc = Receiver::Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"KestrumTestBreakReceiver";
    RegisterClassW(&wc);
    HWND receiver = CreateWindowW(wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  wc.hInstance, nullptr);
    ASSERT_NE(receiver, nullptr);
    WriteData({{"app.exe", std::string(5000, 'A')},
               {"docs\\Справка.txt", std::string(32 << 20, 'B')},
               {"lib\\shared.dll", "S"}});
    AtMember = [&](const std::string& name) {
        if (ExtractFileName(name) == rar::RarWriter::AnsiToOem("Справка.txt"))
            PostMessageW(receiver, pressed, 0, 0);
    };
    ExpectFatal([] { UnpackAllFiles(); }, false);
    DestroyWindow(receiver);
    ExpectRolledBack();
    // The cut member never appeared, not even under a temporary name.
    EXPECT_EQ(FilesIn(dest + "docs\\"), 0);
}

// Two members of one name share the first entry: the second overwrites what the first wrote, and
// a rollback still puts back what was there before the run.
TEST_F(Extract, ATargetWrittenTwiceIsRolledBackToTheOriginal) {
    ForceDirectoriesLogged(dest, false);
    InstallRun.CreatedDirs.Clear();
    dir.Write("Program Files\\Тест\\bin\\app.exe", "old version");
    WriteData({{"app.exe", "first"}, {"again\\app.exe", "second"}, {"damaged.bin", "x"}});
    UnpackAllFiles();
    EXPECT_EQ(TempDir::Read(dest + "app.exe"), "second");
    EXPECT_EQ(InstallRun.ReplacedFiles.size(), 1u);
    RollbackInstallation();
    EXPECT_EQ(TempDir::Read(dest + "app.exe"), "old version");
    EXPECT_EQ(FilesIn(dest), 1);
}

// In a folder the run made, only what the run wrote is there; elsewhere the disk decides.
TEST_F(Extract, FilesAlreadyThereAreFoundInFoldersOfEitherKind) {
    for (TGroup& g : GroupEntries)
        g.InstallMode = imNew;
    // The run makes the program's folder; the system folder is there before it.
    CreateDirectoryA((dir.Path + "System").c_str(), nullptr);
    dir.Write("System\\shared.dll", "theirs");
    WriteData({{"app.exe", "1"}, {"again\\app.exe", "2"}, {"lib\\shared.dll", "3"}});
    UnpackAllFiles();
    EXPECT_EQ(TempDir::Read(dest + "app.exe"), "1");
    EXPECT_EQ(TempDir::Read(dir.Path + "System\\shared.dll"), "theirs");
    EXPECT_EQ(InstallRun.InstalledFiles.Items, (Lines{dest + "app.exe"}));
}

TEST_F(Extract, ACompletedRunDropsItsBackups) {
    ForceDirectoriesLogged(dest, false);
    InstallRun.CreatedDirs.Clear();
    dir.Write("Program Files\\Тест\\bin\\app.exe", "old version");
    WriteData({{"app.exe", "new"}});
    UnpackAllFiles();
    ASSERT_EQ(InstallRun.ReplacedFiles.size(), 1u);
    const std::string backup = InstallRun.ReplacedFiles[0].Backup;
    EXPECT_EQ(TempDir::Read(backup), "old version");
    DeleteReplacedBackups();
    EXPECT_FALSE(FileExists(backup));
    EXPECT_TRUE(InstallRun.ReplacedFiles.empty());
    EXPECT_EQ(TempDir::Read(dest + "app.exe"), "new");
    EXPECT_EQ(FilesIn(dest), 1);
    // Nothing is left for a rollback to put back.
    RollbackInstallation();
    EXPECT_FALSE(FileExists(dest + "app.exe"));
}

// The read-only attribute is no lock: a read-only file in the way is moved aside and replaced at
// once, whether or not its entry may wait for the next start of Windows. The rollback deletes the
// run's read-only files and puts the old file back with its attributes; a completed run deletes
// the read-only backup.
class ReadOnlyInTheWay : public Extract, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        Extract::SetUp();
        FileEntries[0].ReplaceAtReboot = GetParam();
        ForceDirectoriesLogged(dest, false);
        InstallRun.CreatedDirs.Clear();
        target = dir.Write("Program Files\\Тест\\bin\\app.exe", "old version");
        ASSERT_TRUE(SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_READONLY));
        oldAttributes = GetFileAttributesA(target.c_str());
        readOnlyMembers = {"app.exe", "docs\\Справка.txt"};
        WriteData(Standard());
        DialogAnswerer warning("Предупреждение", "OK");
        UnpackAllFiles();
        warned = warning.Finish().Found;
    }
    void TearDown() override {
        ForgetPendingRenames(ToWide(dir.Path));
        Extract::TearDown();
    }

    std::string target;
    DWORD oldAttributes = 0;
    bool warned = false;
};

TEST_P(ReadOnlyInTheWay, IsReplacedAtOnceAndComesBackOnRollback) {
    EXPECT_FALSE(warned);
    EXPECT_TRUE(TempDir::Read(target) == std::string(5000, 'A')) << "not the package's file";
    EXPECT_NE(GetFileAttributesA(target.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_FALSE(InstallRun.RebootNeeded);
    EXPECT_EQ(InstallRun.PendingRenames.Count(), 0);
    EXPECT_EQ(InstallRun.InstalledFiles.Items, (Lines{dest + "app.exe", dest + "docs\\Справка.txt",
                                                      dir.Path + "System\\shared.dll"}));
    ASSERT_EQ(InstallRun.ReplacedFiles.size(), 1u);
    EXPECT_EQ(GetFileAttributesA(InstallRun.ReplacedFiles[0].Backup.c_str()), oldAttributes);

    RollbackInstallation();
    EXPECT_EQ(TempDir::Read(target), "old version");
    EXPECT_EQ(GetFileAttributesA(target.c_str()), oldAttributes);
    EXPECT_EQ(FilesIn(dest), 1) << "a backup or a new file is left";
    EXPECT_FALSE(DirectoryExists(dest + "docs"));
    EXPECT_FALSE(DirectoryExists(dir.Path + "System"));
}

TEST_P(ReadOnlyInTheWay, ItsBackupGoesWhenTheRunCompletes) {
    ASSERT_EQ(InstallRun.ReplacedFiles.size(), 1u);
    const std::string backup = InstallRun.ReplacedFiles[0].Backup;
    DeleteReplacedBackups();
    EXPECT_FALSE(FileExists(backup));
    EXPECT_EQ(FilesIn(dest), 1);
    EXPECT_TRUE(TempDir::Read(target) == std::string(5000, 'A')) << "not the package's file";
}

INSTANTIATE_TEST_SUITE_P(Entry, ReadOnlyInTheWay, ::testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "ReplacedAtRestartWhenLocked" : "KeptWhenLocked");
});

TEST_F(Extract, ALongPathWhoseFolderIsMissingIsAnArchiveError) {
    // Beyond what the folder calls take, within what the library takes.
    const std::string deep = dest + std::string(150, 'd') + "\\" + std::string(150, 'e') + "\\";
    FileEntries[0].TargetDir = deep;
    WriteData({{"app.exe", "a"}});
    EXPECT_EQ(ExpectFatal([] { UnpackAllFiles(); }), "Ошибка чтения сжатого файла app.exe");
    EXPECT_FALSE(DirectoryExists(dir.Path + "Program Files"));
}

TEST_F(Extract, TheNextDisketteFromARemovableSource) {
    WriteData(Standard(), 2048);
    ASSERT_GE(volumes.size(), 3u);
    InstallRun.FRemovableSource = true;
    const std::string away = dir.Path + "away\\";
    CreateDirectoryA(away.c_str(), nullptr);
    for (size_t i = 1; i < volumes.size(); ++i)
        MoveFileA(volumes[i].c_str(), (away + ExtractFileName(volumes[i])).c_str());
    // The person puts the next diskette in, then presses "Продолжить".
    int asked = 0;
    DialogAnswerer floppy("Продолжение установки", [&](HWND window, const SeenDialog& seen) {
        ++asked;
        if (!seen.Find("Вставьте в дисковод следующую дискету"))
            return false;
        for (size_t i = 1; i < volumes.size(); ++i)
            MoveFileA((away + ExtractFileName(volumes[i])).c_str(), volumes[i].c_str());
        return DialogAnswerer::PressButton(window, "Продолжить");
    });
    UnpackAllFiles();
    const SeenDialog seen = floppy.Wait();
    EXPECT_TRUE(seen.Pressed);
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(InstallRun.FCancelled);
    EXPECT_EQ(TempDir::Read(dir.Path + "System\\shared.dll"), std::string(3000, 'S'));
}

TEST_F(Extract, CancellingTheNextDisketteRollsBackSilently) {
    WriteData(Standard(), 2048);
    ASSERT_GE(volumes.size(), 3u);
    InstallRun.FRemovableSource = true;
    for (size_t i = 1; i < volumes.size(); ++i)
        DeleteFileA(volumes[i].c_str());
    DialogAnswerer floppy("Продолжение установки", "Отменить");
    ExpectFatal([] { UnpackAllFiles(); }, false);
    EXPECT_TRUE(floppy.Wait().Pressed);
    EXPECT_TRUE(InstallRun.FCancelled);
    EXPECT_FALSE(FileExists(dest + "app.exe"));
    EXPECT_FALSE(DirectoryExists(dir.Path + "Program Files"));
}

// The package builder and the installer agree on the names and the password: a package it
// builds is read by the installer's own code.
TEST_F(Extract, APackageOfTheBuilderInstalls) {
    const std::string source = dir.Path + "source\\";
    CreateDirectoryA(source.c_str(), nullptr);
    dir.Write("source\\Install.Ini", "[Version]\r\nScript=1\r\n[Main]\r\nTitle=" + Title +
                                         "\r\n[FileGroups]\r\nCount=1\r\nName1=Все\r\nGroup1=1\r\n"
                                         "[Files]\r\nCount=1\r\nFile1=1,Справка.txt,d0,1,0," +
                                         dest + ",Справка.txt,0,0,0\r\n");
    CreateDirectoryA((source + "files").c_str(), nullptr);
    dir.Write("source\\files\\Справка.txt", "Справка");
    dir.Write("source\\Kestrum.exe", "MZ");
    const pack::PackageResult package = BuildTestPackage(source, dir.Path + "package\\");
    ASSERT_FALSE(package.InstallDat.empty());

    // install.dat with the installer's password, the script read by the installer's reader.
    ArchivePassword = InstallerArchivePassword;
    const std::string unpacked = dir.Path + "unpacked\\";
    CreateDirectoryA(unpacked.c_str(), nullptr);
    ExtractArchive(package.InstallDat, unpacked, &InstallRun.InstallDatList);
    FreeScript();
    ASSERT_TRUE(LoadScript(unpacked + ScriptName));
    ASSERT_EQ(FileEntries.size(), 1u);
    // The data archive with the password the reader made from the title.
    SourceDir = dir.Path + "package\\";
    SelectFilesOfGroups();
    UnpackAllFiles();
    EXPECT_EQ(TempDir::Read(dest + "Справка.txt"), "Справка");
}

} // namespace
