#include <windows.h>

#include "SetupMethods.h"

#include "InstallerPassword.h"
#include "LogFormat.h"
#include "PackBuilder.h"
#include "PackTools.h"
#include "Registry.h"
#include "SysUtils.h"

#include "RunFixture.h"
#include "../unpack/TestPackage.h"
#include "../bde/BDEMachine.h"
#include "../common/OwnMachineRegistry.h"
#include "../common/RegKeys.h"

#include <shlobj.h>

#include <gmock/gmock.h>

namespace {

using Lines = std::vector<std::string>;
using regkeys::DeleteTree;
using regkeys::KeyExists;
using regkeys::ReadText;

std::string TestName() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string(info->test_suite_name()) + " " + info->name();
}

// ---- shared-file counts ----

const char SharedDlls[] = "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";

struct CountCase {
    const char* Name;
    DWORD Type; // REG_NONE: no value
    std::vector<unsigned char> Before;
    DWORD TypeAfter;
    std::vector<unsigned char> After;
    bool Logged;
};

class SharedCounts : public RunFixture {
protected:
    void TearDown() override {
        HKEY h = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, SharedDlls, 0, KEY_ALL_ACCESS, &h) == ERROR_SUCCESS) {
            for (const TFileEntry& e : FileEntries)
                RegDeleteValueA(h, (e.TargetDir + e.TargetName).c_str());
            RegCloseKey(h);
        }
        RunFixture::TearDown();
    }
    static bool Read(const std::string& name, DWORD& type, std::vector<unsigned char>& data) {
        TRegistry registry;
        registry.SetRootKey(HKEY_LOCAL_MACHINE);
        return registry.OpenKeyReadOnly(std::string("\\") + SharedDlls) &&
               registry.ReadRaw(name, type, data);
    }
};

TEST_F(SharedCounts, EachCountKeepsItsTypeAndIsUndoneExactly) {
    using B = std::vector<unsigned char>;
    const CountCase cases[] = {
        {"dword.dll", REG_DWORD, {5, 0, 0, 0}, REG_DWORD, {6, 0, 0, 0}, true},
        {"binary.dll", REG_BINARY, {5, 0, 0, 0}, REG_BINARY, {6, 0, 0, 0}, true},
        {"new.dll", REG_NONE, {}, REG_BINARY, {1, 0, 0, 0}, true},
        {"short.dll", REG_BINARY, {5, 0}, REG_BINARY, {5, 0}, false},
        {"text.dll", REG_SZ, {'5', 0}, REG_SZ, {'5', 0}, false},
        {"full.dll", REG_DWORD, {255, 255, 255, 255}, REG_DWORD, {255, 255, 255, 255}, false},
    };
    HKEY h = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, SharedDlls, 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &h, nullptr),
              ERROR_SUCCESS);
    Lines expected;
    for (const CountCase& c : cases) {
        TFileEntry e;
        e.TargetDir = dir.Path;
        e.TargetName = c.Name;
        FileEntries.push_back(e);
        InstallRun.SharedFileIndexes.push_back(static_cast<int32_t>(FileEntries.size() - 1));
        const std::string name = dir.Path + c.Name;
        if (c.Type != REG_NONE)
            RegSetValueExA(h, name.c_str(), 0, c.Type, c.Before.data(),
                           static_cast<DWORD>(c.Before.size()));
        if (c.Logged)
            expected.push_back("RegSharedIncrement=" + name);
    }
    RegCloseKey(h);

    CountSharedFiles();
    EXPECT_EQ(InstallRun.UninstallLog.Items, expected);
    for (const CountCase& c : cases) {
        SCOPED_TRACE(c.Name);
        DWORD type = REG_NONE;
        B data;
        ASSERT_TRUE(Read(dir.Path + c.Name, type, data));
        EXPECT_EQ(type, c.TypeAfter);
        EXPECT_EQ(data, c.After);
    }
    RollbackInstallation();
    for (const CountCase& c : cases) {
        SCOPED_TRACE(c.Name);
        DWORD type = REG_NONE;
        B data;
        EXPECT_EQ(Read(dir.Path + c.Name, type, data), c.Type != REG_NONE);
        if (c.Type != REG_NONE) {
            EXPECT_EQ(type, c.Type);
            EXPECT_EQ(data, c.Before);
        }
    }
}

// A machine without the counts' key: the run makes it, and records that as it makes it, before
// any count is written, so the rollback takes the key away however the counts went.
TEST_F(SharedCounts, AKeyTheRunMakesIsRecordedAsItIsMade) {
    const TOwnMachineRegistry machine("Software\\KestrumTests\\" + TestName() + " machine");
    ASSERT_TRUE(machine.Active());
    ASSERT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, SharedDlls));
    TFileEntry e;
    e.TargetDir = dir.Path;
    e.TargetName = "new.dll";
    FileEntries.push_back(e);
    InstallRun.SharedFileIndexes.push_back(0);

    CountSharedFiles();
    ASSERT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, SharedDlls));
    ASSERT_FALSE(InstallRun.WrittenRegValues.empty());
    const TWrittenRegValue& made = InstallRun.WrittenRegValues.front();
    EXPECT_EQ(made.Root, HKEY_LOCAL_MACHINE);
    EXPECT_EQ(made.Key, SharedDlls);
    EXPECT_EQ(made.ValueName, "") << "the key's record comes with its first count";
    EXPECT_TRUE(made.KeyCreated);
    EXPECT_FALSE(made.Existed);
    RollbackInstallation();
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, SharedDlls));
}

// ---- the engine's use count ----

using BDEUseCount = RunFixture;

TEST_F(BDEUseCount, RaisedOnceAsTextWhenTheEngineKeyExists) {
    bde::TBDEMachine machine;
    struct Case {
        const char* Before; // nullptr: no value
        const char* After;
    };
    for (const Case c : {Case{"4", "5"}, Case{"abc", "1"}, Case{nullptr, "1"}}) {
        SCOPED_TRACE(c.Before ? c.Before : "no value");
        ResetRunState();
        bde::DeleteTree(HKEY_LOCAL_MACHINE, bde::BorlandKey);
        HKEY h = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, bde::EngineKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &h, nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(h);
        if (c.Before)
            bde::SetText(bde::EngineKey, "UseCount", c.Before);
        CountBDEUse();
        EXPECT_EQ(bde::GetText(bde::EngineKey, "UseCount"), c.After);
        EXPECT_EQ(InstallRun.UninstallLog.Items, Lines{"UseBDE"});
        RollbackInstallation();
        EXPECT_EQ(bde::GetText(bde::EngineKey, "UseCount"), c.Before ? c.Before : "<none>");
        EXPECT_TRUE(bde::KeyExists(bde::EngineKey));
    }
    // Without the engine's key nothing is counted or logged.
    ResetRunState();
    bde::DeleteTree(HKEY_LOCAL_MACHINE, bde::BorlandKey);
    CountBDEUse();
    EXPECT_TRUE(InstallRun.UninstallLog.Items.empty());
    EXPECT_FALSE(bde::KeyExists(bde::EngineKey));
}

// ---- the whole procedure on a package of the builder ----

const std::string Title = "Программа «Прогон»";

class Run : public RunFixture {
protected:
    void SetUp() override {
        RunFixture::SetUp();
        name = "KestrumTests " + TestName();
        uninstallKey = UninstallEntryKey(name);
        regKey = "Software\\KestrumTests\\" + TestName();
        linkDir = ShellFolderPath(CSIDL_PROGRAMS) + name;
        dest = dir.Path + "Program Files\\Прогон\\";
        Clean();
        // The parent key is there, so the run creates only its own.
        HKEY h = nullptr;
        RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\KestrumTests", 0, nullptr, 0, KEY_READ,
                        nullptr, &h, nullptr);
        RegCloseKey(h);
    }
    void TearDown() override {
        Clean();
        RunFixture::TearDown();
    }
    void Clean() {
        DeleteTree(HKEY_LOCAL_MACHINE, uninstallKey);
        DeleteTree(HKEY_CURRENT_USER, regKey);
        DeleteFileA((linkDir + "\\Прогон.lnk").c_str());
        RemoveDirectoryA(linkDir.c_str());
    }

    // Builds the package, unpacks install.dat as the window's first showing does and reads the
    // script.
    void MakePackage() {
        const std::string source = dir.Path + "source\\";
        CreateDirectoryA(source.c_str(), nullptr);
        CreateDirectoryA((source + "files").c_str(), nullptr);
        dir.Write("source\\Install.Ini",
                  "[Version]\r\nScript=1\r\n[Main]\r\nTitle=" + Title + "\r\nLogFile=" + dest +
                      "install.log\r\nUFile=" + dest + "Kestrum.exe\r\nUKey=" + name +
                      "\r\nRunFile=1\r\n"
                      "[FileGroups]\r\nCount=1\r\nName1=Все\r\nGroup1=1\r\n"
                      "[Files]\r\nCount=2\r\nFile1=1,app.exe,d0,1,0," +
                      dest + ",app.exe,0,0,0\r\nFile2=1,app.ini,d0,1,1," + dest +
                      ",app.ini,0,0,0\r\n"
                      "[Registry]\r\nCount=1\r\nKey1=HKCU\\" +
                      regKey +
                      ",S,Path,#WD\r\n"
                      "[ShellLinks]\r\nCount=1\r\nLink1=PROGRAMS\\" +
                      name + ",app.exe,/x,Прогон,,,,0\r\n");
        dir.Write("source\\files\\app.exe", "MZ app");
        dir.Write("source\\files\\app.ini", "[Main]\r\nWindows=#WD\r\n");
        dir.Write("source\\Kestrum.exe", "MZ uninstaller");
        const pack::PackageResult package = BuildTestPackage(source, dir.Path + "package\\");
        ASSERT_NO_FATAL_FAILURE(
            ReadTestPackage(package, dir.Path + "package\\", dir.Path + "unpacked\\"));
    }

    std::string name, uninstallKey, regKey, linkDir, dest;
};

TEST_F(Run, APackageInstallsWithItsLogRegistryAndShortcut) {
    ASSERT_NO_FATAL_FAILURE(MakePackage());
    RunInstallation(*frmInstall);

    EXPECT_EQ(TempDir::Read(dest + "app.exe"), "MZ app");
    EXPECT_EQ(TempDir::Read(dest + "app.ini"), "[Main]\r\nWindows=" + WinDir + "\r\n");
    EXPECT_EQ(TempDir::Read(dest + "Kestrum.exe"), "MZ uninstaller");
    EXPECT_EQ(IniRunFile, dest + "app.exe");
    EXPECT_EQ(ReadText(HKEY_CURRENT_USER, regKey, "Path"), WinDir);
    EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, uninstallKey, "DisplayName"), Title);
    EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, uninstallKey, "UninstallString"),
              "\"" + ShortPath(dest + "Kestrum.exe") + "\" \"" + dest + "install.log\"");
    EXPECT_TRUE(FileExists(linkDir + "\\Прогон.lnk"));

    TStringList log;
    log.LoadFromFile(dest + "install.log");
    const std::string programFiles = dir.Path + "Program Files";
    const Lines expected = {
        LogFormat::Header,
        Title,
        "Dir=" + ExcludeTrailingBackslash(programFiles),
        "Dir=" + ExcludeTrailingBackslash(dest),
        "File=" + dest + "app.exe",
        "File=" + dest + "app.ini",
        LogFormat::KeyLine(LogFormat::lkRegCreateKey, regKey, HKEY_CURRENT_USER),
        "RegWriteValue=Path",
        "RegEntry=" + name,
        "ShellFolder=" + linkDir,
        "ShellLink=" + linkDir + "\\Прогон.lnk",
    };
    EXPECT_EQ(log.Items, expected);
    EXPECT_EQ(InstallRun.FDonePhases & (ipOldFiles | ipFiles | ipRegistry | ipShortcuts),
              ipOldFiles | ipFiles | ipRegistry | ipShortcuts);
}

TEST_F(Run, ACancelEndsTheRunSilentlyAndPutsTheMachineBack) {
    ASSERT_NO_FATAL_FAILURE(MakePackage());
    InstallRun.FCancelled = true;
    ExpectFatal([] { RunInstallation(*frmInstall); }, false);
    EXPECT_FALSE(DirectoryExists(dir.Path + "Program Files"));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, regKey));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, uninstallKey));
    EXPECT_FALSE(DirectoryExists(linkDir));
    EXPECT_FALSE(DirectoryExists(InstallRun.InstallDatDir));
}

// The window's view, with a person pressing Break as soon as the unpacking has shown its end.
class TBreakAfterUnpacking : public TInstallViewRelay {
public:
    using TInstallViewRelay::TInstallViewRelay;
    void ShowProgress() override {
        Next.ShowProgress();
        InstallRun.FCancelled = true;
    }
};

TEST_F(Run, ACancelAfterTheFilesTakesThemAwayAndWritesNothingElse) {
    ASSERT_NO_FATAL_FAILURE(MakePackage());
    TBreakAfterUnpacking view(*frmInstall);
    InstallRun.View = &view;
    ExpectFatal([] { RunInstallation(*frmInstall); }, false);
    InstallRun.View = frmInstall;
    EXPECT_EQ(InstallRun.FDonePhases & ipFiles, 0);
    EXPECT_EQ(InstallRun.InstalledFiles.Count(), 2);
    EXPECT_FALSE(DirectoryExists(dir.Path + "Program Files"));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, regKey));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, uninstallKey));
    EXPECT_FALSE(DirectoryExists(linkDir));
}

} // namespace
