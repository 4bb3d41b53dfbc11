#include <windows.h>

#include "SetupMethods.h"

#include "ActiveXReg.h"
#include "Fixtures.h"
#include "LogFormat.h"
#include "OleControlIds.h"
#include "Registry.h"
#include "SysUtils.h"
#include "WideText.h"

#include "RunFixture.h"

#include "../common/LinkReader.h"
#include "../common/PendingRenames.h"

#include <shlobj.h>

#include <gmock/gmock.h>

namespace {

using Lines = std::vector<std::string>;

std::string TestName() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string(info->test_suite_name()) + " " + info->name();
}

std::string Bytes(const std::string& file) {
    return TempDir::Read(file);
}

void CopyFixture(const std::string& fixture, const std::string& target) {
    ASSERT_TRUE(CopyFileA(FixturePath(fixture).c_str(), target.c_str(), FALSE)) << fixture;
}

std::string ActiveXFixture(const std::string& name) {
    std::string path = ACTIVEX_FIXTURES_DIR "/" + name;
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return (path[0] == '\\' ? "Z:" : "") + path;
}

int FileCount(const std::string& folder) {
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA((folder + "*.*").c_str(), &data);
    int files = 0;
    if (h != INVALID_HANDLE_VALUE) {
        do {
            files += (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? 0 : 1;
        } while (FindNextFileA(h, &data));
        FindClose(h);
    }
    return files;
}

void DeleteTree(HKEY root, const std::string& key) {
    RegDeleteTreeA(root, key.c_str());
    RegDeleteKeyA(root, key.c_str());
}

class Finish : public RunFixture {
protected:
    void SetUp() override {
        RunFixture::SetUp();
        InstallRun.InstallDatDir = dir.Path + "dat\\";
        CreateDirectoryA(InstallRun.InstallDatDir.c_str(), nullptr);
        app = dir.Path + "app\\";
        CreateDirectoryA(app.c_str(), nullptr);
        ShellLinkLines = std::make_unique<TStringList>();
        OCXFiles = std::make_unique<TStringList>();
        IniTitle = "Проверка";
    }
    void TearDown() override {
        IniUFile.clear();
        IniUKey.clear();
        IniLogFile.clear();
        IniRunFile.clear();
        IniReadmeFile.clear();
        IniTitle.clear();
        RunFixture::TearDown();
    }

    static TFileEntry Entry(const std::string& folder, const std::string& name) {
        TFileEntry e;
        e.ArcName = name;
        e.TargetDir = folder;
        e.TargetName = name;
        return e;
    }

    std::string app;
};

// ---- the uninstaller's copy ----

struct CopyCase {
    const char* NewCopy;   // fixture unpacked from install.dat, nullptr: none
    const char* Installed; // fixture already installed, nullptr: none
    bool Copied;
};

TEST_F(Finish, TheUninstallerIsCopiedWhenMissingOrNewer) {
    const CopyCase cases[] = {
        {nullptr, "ver1234.dll", false},       {"ver1234.dll", nullptr, true},
        {"ver1234.dll", "ver1234.dll", false}, {"verstr.dll", "ver1234.dll", true},
        {"ver1234.dll", "verstr.dll", false},  {"ver1234.dll", "nover.dll", true},
        {"nover.dll", "ver1234.dll", false},
    };
    for (const CopyCase& c : cases) {
        SCOPED_TRACE(std::string(c.NewCopy ? c.NewCopy : "-") + " over " +
                     (c.Installed ? c.Installed : "-"));
        const std::string installed = app + "Kestrum.exe";
        const std::string newCopy = InstallRun.InstallDatDir + "Kestrum.exe";
        DeleteFileA(installed.c_str());
        DeleteFileA(newCopy.c_str());
        if (c.NewCopy)
            CopyFixture(c.NewCopy, newCopy);
        std::string before;
        if (c.Installed) {
            CopyFixture(c.Installed, installed);
            // Marked, so that a copy of the same file shows too.
            HANDLE h = CreateFileA(installed.c_str(), FILE_APPEND_DATA, 0, nullptr, OPEN_EXISTING,
                                   0, nullptr);
            DWORD written = 0;
            WriteFile(h, "installed", 9, &written, nullptr);
            CloseHandle(h);
            before = Bytes(installed);
        }
        IniUFile = app + "Kestrum.exe\\";
        InstallRun.InstalledFiles.Clear();
        PlaceUninstaller();
        EXPECT_EQ(IniUFile, installed);
        EXPECT_EQ(Bytes(installed), c.Copied ? Bytes(newCopy) : before);
        // Not logged; only a copy where there was none is the run's own file for the rollback.
        EXPECT_EQ(InstallRun.InstalledFiles.Items,
                  c.Copied && !c.Installed ? Lines{installed} : Lines{});
        EXPECT_EQ(InstallRun.ReplacedFiles.size(), c.Copied && c.Installed ? 1u : 0u);
        EXPECT_TRUE(InstallRun.UninstallLog.Items.empty());
        DeleteReplacedBackups();
    }
}

TEST_F(Finish, TheRollbackPutsBackTheUninstallerItFoundOrTakesAwayTheOneItPlaced) {
    for (const bool installedBefore : {false, true}) {
        SCOPED_TRACE(installedBefore ? "an older copy was there" : "none was there");
        ResetRunState();
        InstallRun.InstallDatDir = dir.Path + "dat\\";
        CreateDirectoryA(InstallRun.InstallDatDir.c_str(), nullptr);
        CopyFixture("ver1234.dll", InstallRun.InstallDatDir + "Kestrum.exe");
        const std::string installed = app + "Kestrum.exe";
        DeleteFileA(installed.c_str());
        if (installedBefore)
            dir.Write("app\\Kestrum.exe", "old");
        IniUFile = installed;
        PlaceUninstaller();
        ASSERT_EQ(Bytes(installed), Bytes(InstallRun.InstallDatDir + "Kestrum.exe"));
        RollbackInstallation();
        EXPECT_EQ(FileExists(installed), installedBefore);
        if (installedBefore) {
            EXPECT_EQ(Bytes(installed), "old");
        }
        // Nothing else is left beside it: no copy kept aside.
        const int files = FileCount(app);
        EXPECT_EQ(files, installedBefore ? 1 : 0);
    }
}

// The read-only attribute is no lock: an older read-only copy is replaced at once, and comes back
// with its attributes when the run fails; a read-only new copy is put back over as well.
TEST_F(Finish, AReadOnlyUninstallerIsReplacedAtOnceAndComesBackWithItsAttributes) {
    struct Case {
        bool OldReadOnly;
        bool NewReadOnly;
        bool RolledBack;
    };
    for (const Case c : {Case{true, false, false}, Case{true, false, true}, Case{false, true, true},
                         Case{true, true, true}}) {
        SCOPED_TRACE(std::string(c.OldReadOnly ? "read-only" : "plain") + " older copy, " +
                     (c.NewReadOnly ? "read-only" : "plain") + " new copy, " +
                     (c.RolledBack ? "rolled back" : "completed"));
        ResetRunState();
        InstallRun.InstallDatDir = dir.Path + "dat\\";
        CreateDirectoryA(InstallRun.InstallDatDir.c_str(), nullptr);
        const std::string newCopy = InstallRun.InstallDatDir + "Kestrum.exe";
        SetFileAttributesA(newCopy.c_str(), FILE_ATTRIBUTE_NORMAL);
        CopyFixture("ver1234.dll", newCopy);
        if (c.NewReadOnly)
            SetFileAttributesA(newCopy.c_str(), FILE_ATTRIBUTE_READONLY);
        const std::string installed = app + "Kestrum.exe";
        SetFileAttributesA(installed.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(installed.c_str());
        dir.Write("app\\Kestrum.exe", "old");
        if (c.OldReadOnly)
            SetFileAttributesA(installed.c_str(), FILE_ATTRIBUTE_READONLY);
        const DWORD oldAttributes = GetFileAttributesA(installed.c_str());
        IniUFile = installed;

        bool fatal = false;
        {
            DialogAnswerer box(FatalCaption, IDOK);
            try {
                PlaceUninstaller();
            } catch (const EAbortProgram&) {
                fatal = true;
                MSG quit;
                PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
                Application.ClearAbort();
                Application.Terminated = false;
            }
            box.Finish();
        }
        ASSERT_FALSE(fatal) << "the copy was refused";
        EXPECT_EQ(Bytes(installed), Bytes(newCopy));
        if (c.RolledBack) {
            RollbackInstallation();
            EXPECT_EQ(Bytes(installed), "old");
            EXPECT_EQ(GetFileAttributesA(installed.c_str()), oldAttributes);
        } else {
            DeleteReplacedBackups();
        }
        // Nothing else is left beside it: no copy kept aside.
        const int files = FileCount(app);
        EXPECT_EQ(files, 1);
        EXPECT_TRUE(PendingRenamesBelow(ToWide(app)).empty());
    }
    SetFileAttributesA((app + "Kestrum.exe").c_str(), FILE_ATTRIBUTE_NORMAL);
    SetFileAttributesA((InstallRun.InstallDatDir + "Kestrum.exe").c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(Finish, StartupFileClassesBecomePaths) {
    FileEntries = {Entry(app, "a.exe"), Entry(app, "readme.txt")};
    FileEntries[0].FileClass = 3;
    FileEntries[1].FileClass = 4;
    IniRunFile = "3";
    IniReadmeFile = "4";
    PlaceUninstaller();
    EXPECT_EQ(IniRunFile, app + "a.exe");
    EXPECT_EQ(IniReadmeFile, app + "readme.txt");
}

TEST_F(Finish, AnUninstallerThatCannotBeWrittenIsFatalAndRolledBack) {
    FileEntries = {Entry(app, "a.exe")};
    const std::string written = dir.Write("app\\a.exe", "MZ");
    InstallRun.InstalledFiles.Add(written);
    CopyFixture("ver1234.dll", InstallRun.InstallDatDir + "Kestrum.exe");
    const std::string installed = dir.Write("app\\Kestrum.exe", "old");
    IniUFile = installed;
    // An uninstaller in use cannot be replaced.
    HANDLE busy = CreateFileA(installed.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(busy, INVALID_HANDLE_VALUE);
    const std::string text = ExpectFatal([] { PlaceUninstaller(); });
    CloseHandle(busy);
    EXPECT_THAT(text, ::testing::HasSubstr(installed));
    EXPECT_FALSE(FileExists(written));
    EXPECT_EQ(Bytes(installed), "old");
}

// ---- the uninstall entry ----

class UninstallEntry : public Finish {
protected:
    void SetUp() override {
        Finish::SetUp();
        keyName = "KestrumTests " + TestName();
        key = UninstallEntryKey(keyName);
        DeleteTree(HKEY_LOCAL_MACHINE, key);
        IniUFile = dir.Write("app\\Kestrum.exe", "MZ");
        IniUKey = keyName;
        IniLogFile = app + "install.log";
    }
    void TearDown() override {
        DeleteTree(HKEY_LOCAL_MACHINE, key);
        Finish::TearDown();
    }
    std::string Value(const std::string& name) const {
        TRegistry registry;
        registry.SetRootKey(HKEY_LOCAL_MACHINE);
        if (!registry.OpenKeyReadOnly("\\" + key) || !registry.ValueExists(name))
            return "<none>";
        return registry.ReadString(name);
    }
    bool KeyExists() const {
        HKEY h = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS)
            return false;
        RegCloseKey(h);
        return true;
    }
    std::string keyName;
    std::string key;
};

TEST_F(UninstallEntry, NamesTheUninstallerAndTheLogAndGoesWithTheRollback) {
    WriteUninstallEntry();
    EXPECT_EQ(InstallRun.UninstallLog.Items, Lines{"RegEntry=" + keyName});
    EXPECT_EQ(Value("DisplayName"), "Проверка");
    EXPECT_EQ(Value("UninstallString"),
              "\"" + ShortPath(IniUFile) + "\" \"" + app + "install.log\"");
    RollbackInstallation();
    EXPECT_FALSE(KeyExists());
}

TEST_F(UninstallEntry, AnEntryThatExistedGetsItsOldValuesBack) {
    HKEY h = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &h, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(h, "DisplayName", 0, REG_SZ, reinterpret_cast<const BYTE*>("old"), 4);
    RegCloseKey(h);
    WriteUninstallEntry();
    EXPECT_EQ(Value("DisplayName"), "Проверка");
    RollbackInstallation();
    EXPECT_EQ(Value("DisplayName"), "old");
    EXPECT_EQ(Value("UninstallString"), "<none>");
}

TEST_F(UninstallEntry, NoEntryWithoutUninstallerKeyNameOrLogPath) {
    struct Case {
        const char* What;
        bool NoUninstaller;
        const char* Key; // nullptr: the test's key name
        bool BlankLog;
    };
    // A name of more than one key is no name the uninstaller would delete: as blank as "  ".
    const std::string below = keyName + "\\Sub";
    for (const Case c :
         {Case{"no uninstaller", true, nullptr, false}, Case{"blank key", false, "  ", false},
          Case{"a key below the entry", false, below.c_str(), false},
          Case{"blank log", false, nullptr, true}}) {
        SCOPED_TRACE(c.What);
        InstallRun.UninstallLog.Clear();
        IniUFile = c.NoUninstaller ? app + "missing.exe" : app + "Kestrum.exe";
        IniUKey = c.Key ? c.Key : keyName;
        IniLogFile = c.BlankLog ? " " : app + "install.log";
        WriteUninstallEntry();
        EXPECT_TRUE(InstallRun.UninstallLog.Items.empty());
        EXPECT_FALSE(KeyExists());
    }
}

TEST_F(UninstallEntry, ALogOfAnotherEntryIsNotOverwritten) {
    dir.Write("app\\install.log",
              std::string(LogFormat::Header) + "\r\nOther\r\nRegEntry=Other product\r\n");
    dir.Write("app\\install1.log", "taken");
    WriteUninstallEntry();
    EXPECT_EQ(IniLogFile, app + "install2.log");
    EXPECT_THAT(Value("UninstallString"), ::testing::EndsWith(" \"" + app + "install2.log\""));

    // The log of this same entry, from an earlier installation, is replaced.
    IniLogFile = app + "install.log";
    dir.Write("app\\install.log",
              std::string(LogFormat::Header) + "\r\nOld\r\nRegEntry=" + keyName + "\r\n");
    WriteUninstallEntry();
    EXPECT_EQ(IniLogFile, app + "install.log");
    RollbackInstallation();
}

// What Wine's own uninstaller lists: one line per entry, "{key}|||display name".
std::string UninstallerList() {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0))
        return "";
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    char desktop[256] = {}, station[256] = {};
    DWORD needed = 0;
    GetUserObjectInformationA(GetThreadDesktop(GetCurrentThreadId()), UOI_NAME, desktop,
                              sizeof desktop - 1, &needed);
    GetUserObjectInformationA(GetProcessWindowStation(), UOI_NAME, station, sizeof station - 1,
                              &needed);
    std::string desktopName = std::string(station) + "\\" + desktop;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.lpDesktop = desktopName.data();
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = startup.hStdError = writeEnd;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    std::string command = "uninstaller.exe --list";
    PROCESS_INFORMATION process{};
    const bool started = CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE,
                                        CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process);
    CloseHandle(writeEnd);
    std::string out;
    if (started) {
        char buffer[4096];
        DWORD got = 0;
        while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0)
            out.append(buffer, got);
        WaitForSingleObject(process.hProcess, 60000);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    }
    CloseHandle(readEnd);
    return out;
}

TEST_F(UninstallEntry, WinesUninstallerListsTheEntry) {
    IniTitle = "Kestrum list check";
    WriteUninstallEntry();
    EXPECT_THAT(UninstallerList(), ::testing::HasSubstr(keyName + "|||Kestrum list check"));
    RollbackInstallation();
    EXPECT_THAT(UninstallerList(), ::testing::Not(::testing::HasSubstr(keyName + "|||")));
}

// ---- shortcuts ----

class Shortcuts : public Finish {
protected:
    void TearDown() override {
        RollbackInstallation();
        Finish::TearDown();
    }
};

TEST_F(Shortcuts, EachLineGivesItsFolderAndLinkLines) {
    FileEntries = {Entry(app, "first.exe"), Entry(app, "Prog.exe")};
    const std::string sub = "Kestrum " + TestName();
    const std::string programs = ShellFolderPath(CSIDL_PROGRAMS);
    const std::string common = ShellFolderPath(CSIDL_COMMON_PROGRAMS);
    ASSERT_FALSE(programs.empty());
    ShellLinkLines->Add("programs\\" + sub + ",x:\\prog.exe,/a,Программа,#WD,#WD\\i.ico,3,0");
    ShellLinkLines->Add("PROGRAMS\\" + sub + ",none.exe,,Второй,,,,0"); // first entry's file
    ShellLinkLines->Add("PROGRAMS\\" + sub + ",Prog.exe,,Общий,,,,");   // all users
    ShellLinkLines->Add("NOWHERE\\" + sub + ",Prog.exe,,Нет,,,,0");     // unknown kind
    CreateShortcuts();
    const std::string userDir = programs + sub;
    const std::string commonDir = common + sub;
    Lines expected = {"ShellFolder=" + userDir, "ShellLink=" + userDir + "\\Программа.lnk",
                      "ShellLink=" + userDir + "\\Второй.lnk"};
    if (commonDir != userDir)
        expected.push_back("ShellFolder=" + commonDir);
    expected.push_back("ShellLink=" + commonDir + "\\Общий.lnk");
    EXPECT_EQ(InstallRun.UninstallLog.Items, expected);
    EXPECT_TRUE(InstallRun.FDonePhases & ipShortcuts);

    const LinkData first = ReadLink(userDir + "\\Программа.lnk");
    ASSERT_TRUE(first.Loaded);
    EXPECT_EQ(first.Target, app + "Prog.exe");
    EXPECT_EQ(first.Args, "/a");
    EXPECT_EQ(first.Description, "Программа");
    EXPECT_EQ(first.WorkDir, ExpandMacros("#WD"));
    EXPECT_EQ(first.IconFile, ExpandMacros("#WD\\i.ico"));
    EXPECT_EQ(first.IconIndex, 3);
    const LinkData second = ReadLink(userDir + "\\Второй.lnk");
    EXPECT_EQ(second.Target, app + "first.exe");
    EXPECT_EQ(second.Args, "");
    EXPECT_EQ(second.IconIndex, 0);
}

TEST_F(Shortcuts, NoLinesNoPhase) {
    FileEntries = {Entry(app, "Prog.exe")};
    CreateShortcuts();
    EXPECT_EQ(InstallRun.FDonePhases & ipShortcuts, 0);
}

// ---- components ----

class Components : public Finish {
protected:
    void SetUp() override {
        Finish::SetUp();
        turn = CreateMutexA(nullptr, FALSE, "KestrumTests.ActiveXRegistry");
        ASSERT_NE(turn, nullptr);
        const DWORD waited = WaitForSingleObject(turn, 100000);
        ASSERT_TRUE(waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED);
        owned = true;
        CleanRegistry();
    }
    void TearDown() override {
        if (owned) {
            CleanRegistry();
            ReleaseMutex(turn);
        }
        if (turn)
            CloseHandle(turn);
        Finish::TearDown();
    }
    static void CleanRegistry() {
        for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
            DeleteTree(root, std::string("Software\\Classes\\") + KestrumProbeProgId);
            DeleteTree(root, std::string("Software\\Classes\\CLSID\\") + KestrumProbeClsid);
        }
        DeleteTree(HKEY_LOCAL_MACHINE,
                   std::string("Software\\Classes\\TypeLib\\") + KestrumTestLibId);
    }
    HANDLE turn = nullptr;
    bool owned = false;
};

TEST_F(Components, WrittenComponentsAreRegisteredAndLogged) {
    const std::string ocx = app + "probe_v1.ocx";
    ASSERT_TRUE(CopyFileA(ActiveXFixture("probe_v1.ocx").c_str(), ocx.c_str(), FALSE));
    const std::string tlb = app + "KestrumTest.tlb";
    ASSERT_TRUE(CopyFileA(ActiveXFixture("KestrumTest.tlb").c_str(), tlb.c_str(), FALSE));
    const std::string broken = dir.Write("app\\broken.ocx", "not a library");
    const std::string notWritten = dir.Write("app\\other.ocx", "not a library");
    for (const std::string& f : {ocx, tlb, broken})
        InstallRun.InstalledFiles.Add(f);
    OCXFiles->Add(std::string("ocx,") + ocx + "," + KestrumProbeProgId);
    OCXFiles->Add("TLB," + tlb + ",-");
    OCXFiles->Add("OCX," + broken + ",KestrumTests.Broken");
    OCXFiles->Add("OCX," + notWritten + ",KestrumTests.Other");
    OCXFiles->Add("DLL," + ocx + ",KestrumTests.Other");
    // Already registered: its server exists, so it is not registered again.
    OCXFiles->Add(std::string("OCX,") + ocx + "," + KestrumProbeProgId);
    RegisterComponents();
    EXPECT_EQ(InstallRun.UninstallLog.Items,
              (Lines{"OCX=" + ocx, "TLB=" + tlb, "Error (OCX=" + broken + "), code LoadFail"}));
    EXPECT_TRUE(InstallRun.FDonePhases & ipComponents);
    EXPECT_TRUE(ComponentRegistered(std::string("OCX,") + ocx + "," + KestrumProbeProgId, false));
    RegisterOCX(ocx, rmUnregister);
    RegisterTLB(tlb, rmUnregister);
}

// ---- configuration files ----

TEST_F(Finish, OnlyConfigurationFilesThisRunWroteAreExpanded) {
    FileEntries = {Entry(app, "a.ini"), Entry(app, "b.ini"), Entry(app, "c.ini"),
                   Entry(app, "plain.txt")};
    for (TFileEntry& e : FileEntries)
        e.IsConfigFile = e.TargetName != "plain.txt";
    const std::string a = dir.Write("app\\a.ini", "[X]\nPath=#WD\\data\nOther=1");
    const std::string b = dir.Write("app\\b.ini", "Path=#WD");
    const std::string plain = dir.Write("app\\plain.txt", "Path=#WD");
    InstallRun.InstalledFiles.Add(a);
    InstallRun.InstalledFiles.Add(plain);
    InstallRun.InstalledFiles.Add(app + "c.ini"); // written, then gone: skipped
    ExpandConfigFiles();
    EXPECT_EQ(Bytes(a), "[X]\r\nPath=" + ExpandMacros("#WD") + "\\data\r\nOther=1\r\n");
    EXPECT_EQ(Bytes(b), "Path=#WD");
    EXPECT_EQ(Bytes(plain), "Path=#WD");
    EXPECT_FALSE(FileExists(app + "c.ini"));
}

TEST_F(Finish, TheCopyThatReplacesAConfigurationFileAtRestartIsExpanded) {
    FileEntries = {Entry(app, "in use.ini")};
    FileEntries[0].IsConfigFile = true;
    const std::string target = dir.Write("app\\in use.ini", "Path=#WD");
    const std::string temp = dir.Write("app\\kst1.tmp", "Path=#WD\\new");
    ASSERT_TRUE(MoveFileExA(temp.c_str(), target.c_str(),
                            MOVEFILE_REPLACE_EXISTING | MOVEFILE_DELAY_UNTIL_REBOOT));
    InstallRun.PendingRenames.Add(temp);
    ExpandConfigFiles();
    EXPECT_EQ(Bytes(temp), "Path=" + ExpandMacros("#WD") + "\\new\r\n");
    EXPECT_EQ(Bytes(target), "Path=#WD");
    // Not queued by this run: left alone.
    InstallRun.PendingRenames.Clear();
    dir.Write("app\\kst1.tmp", "Path=#WD");
    ExpandConfigFiles();
    EXPECT_EQ(Bytes(temp), "Path=#WD");
    // Nothing replaces it at the next start any more.
    ForgetPendingRenames(ToWide(temp));
}

} // namespace
