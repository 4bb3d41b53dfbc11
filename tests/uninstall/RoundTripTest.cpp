// A round trip: a full package installed by RunInstallation, then removed by Kestrum.exe started
// from the uninstall entry the installation wrote. Afterwards the machine equals its picture from
// before the installation, except for what is kept on purpose, each item checked.
#include <windows.h>

#include "BDETools.h"
#include "FullPackage.h"
#include "KestrumFixture.h"
#include "../common/PendingRenames.h"

#include "WideText.h"

#include <set>

namespace {

using Lines = std::vector<std::string>;

bool EndsWithNoCase(const std::wstring& text, const std::wstring& tail) {
    return text.size() >= tail.size() &&
           _wcsicmp(text.c_str() + text.size() - tail.size(), tail.c_str()) == 0;
}

void SetValue(HKEY root, const std::string& key, const std::string& name, DWORD type,
              const std::vector<unsigned char>& data) {
    HKEY h = nullptr;
    RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr);
    RegSetValueExA(h, name.c_str(), 0, type, data.data(), static_cast<DWORD>(data.size()));
    RegCloseKey(h);
}

std::vector<unsigned char> Bytes(const std::string& s, bool terminated = true) {
    std::vector<unsigned char> b(s.begin(), s.end());
    if (terminated)
        b.push_back(0);
    return b;
}

class RoundTrip : public FullRun {
protected:
    void SetUp() override {
        FullRun::SetUp();
        // The uninstaller's place lies outside the product's folders, as the Windows folder does:
        // it is shared by the products that use it and scheduled for deletion at the last one.
        kestrumDir = dir.Path + "Windows\\";
        CreateDirectoryA(kestrumDir.c_str(), nullptr);
    }
    void TearDown() override {
        ForgetPendingRenames(ToWide(kestrumDir + "Kestrum.exe"));
        HKEY h = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, SharedDllsKeyPath, 0, KEY_ALL_ACCESS, &h) ==
            ERROR_SUCCESS) {
            RegDeleteValueA(h, (kestrumDir + "Kestrum.exe").c_str());
            RegCloseKey(h);
        }
        FullRun::TearDown();
    }

    // The full package's script, with the uninstaller placed in its own folder and counted as a
    // shared file.
    std::string RoundTripScript() const {
        std::string script = Script();
        const std::string ufile = "UFile=" + dest + "Kestrum.exe";
        script.replace(script.find(ufile), ufile.size(), "UFile=" + kestrumDir + "Kestrum.exe");
        const std::string countKey = "[Files]\r\nCount=";
        const size_t at = script.find(countKey) + countKey.size();
        const size_t end = script.find("\r\n", at);
        const int count = std::stoi(script.substr(at, end - at)) + 1;
        script.replace(at, end - at, std::to_string(count));
        script.insert(script.find("[Registry]"), "File" + std::to_string(count) +
                                                     "=2,Kestrum.exe,d0,1,0," + kestrumDir +
                                                     ",Kestrum.exe,0,0,0\r\n");
        return script;
    }

    // The full package's making (as FullRun::MakePackage), with the round trip's script.
    void MakeRoundTripPackage() {
        ASSERT_NO_FATAL_FAILURE(WriteSource(RoundTripScript()));
        for (const char* place : {"Kestrum.exe", "files\\Kestrum.exe"})
            ASSERT_TRUE(CopyFileA(KestrumBuilt().c_str(), (source + place).c_str(), FALSE));
        ASSERT_NO_FATAL_FAILURE(BuildAndReadPackage());
    }

    TMachineScope RoundTripScope() const {
        TMachineScope scope = Scope();
        scope.Folders.push_back(kestrumDir);
        scope.SharedPrefixes.push_back(kestrumDir);
        return scope;
    }

    // What was there before the package's values replaced it: one old value of each kind.
    void OldValues() {
        const std::string key = regKey;
        SetValue(HKEY_CURRENT_USER, key, "Path", REG_EXPAND_SZ, Bytes("%SystemRoot%\\old"));
        SetValue(HKEY_CURRENT_USER, key, "Count", REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8});
        SetValue(HKEY_CURRENT_USER, key, "", REG_MULTI_SZ, {'a', 0, 'b', 0, 0});
        SetValue(HKEY_CURRENT_USER, key, "Foreign", REG_SZ, Bytes("another product's"));
        SetValue(HKEY_CURRENT_USER, key, "Binary", REG_BINARY, {0x0A, 0xFF, 0x00});
        SetValue(HKEY_CURRENT_USER, key, "Number", REG_DWORD, {0xFE, 0xFF, 0xFF, 0xFF});
        SetValue(HKEY_CURRENT_USER, key, "Text", REG_SZ, Bytes("line one\r\nline two"));
        extraRegistry = {"HKCU\\" + key + ",B,Binary,01", "HKCU\\" + key + ",S,Number,replaced",
                         "HKCU\\" + key + ",D,Text,7", "HKCU\\" + key + ",S,Fresh,a new value",
                         // Two entries of one value: the first one's old data comes back.
                         "HKCU\\" + key + ",S,Path,second write"};
    }

    // Installs, then removes through Kestrum.exe answering as a person would; the shared-file
    // question gets sharedAnswer. Returns the fault list's lines (empty when none was shown).
    Lines InstallAndRemove(const std::string& sharedAnswer) {
        RunInstallation(*frmInstall);
        EXPECT_TRUE(FileExists(dest + "install.log"));
        EXPECT_EQ(ReadRegText(HKEY_LOCAL_MACHINE, uninstallKey, "UninstallString"),
                  "\"" + ShortPath(kestrumDir + "Kestrum.exe") + "\" \"" + dest + "install.log\"");
        return RemoveFromEntry(sharedAnswer);
    }

    // Removes through Kestrum.exe started from the uninstall entry, as InstallAndRemove does.
    Lines RemoveFromEntry(const std::string& sharedAnswer) {
        const TCommand c =
            SplitUninstallString(ReadRegText(HKEY_LOCAL_MACHINE, uninstallKey, "UninstallString"));
        TProgram program = TProgram::Start(c.Exe, c.Arguments, dir.Path);
        WindowDriver driver(program);
        Lines faults;
        HWND box = driver.WaitForWindow("#32770", "Подтверждение");
        EXPECT_NE(box, nullptr);
        if (!box)
            return faults;
        WindowDriver::Press(box, IDYES);
        HWND window = driver.WaitForWindow("TStartForm", "Удаление программы");
        EXPECT_NE(window, nullptr);
        bool done = false;
        // The questions come in the order of the phases; each is answered when it shows.
        driver.WaitUntil(
            [&] {
                if (HWND ask = driver.Find("TfrmAsk", "Запрос на удаление")) {
                    WindowDriver::Settle(ask);
                    WindowDriver::Press(ask, sharedAnswer);
                    driver.WaitUntilGone(ask);
                }
                if (HWND engineQuestion =
                        driver.Find("TfrmBDE", "Удаление Borland Database Engine")) {
                    WindowDriver::Settle(engineQuestion);
                    WindowDriver::SetCheck(engineQuestion,
                                           "Удалить SQL Links (средство доступа к данным SQL-баз)",
                                           true);
                    WindowDriver::Press(engineQuestion, "Да");
                    driver.WaitUntilGone(engineQuestion);
                }
                const SeenDialog seen = WindowDriver::Read(window);
                const SeenControl* ok = seen.Find("OK");
                done = ok && ok->Visible;
                return done;
            },
            120000);
        EXPECT_TRUE(done);
        WindowDriver::Settle(window);
        const SeenDialog seen = WindowDriver::Read(window);
        const SeenControl* more = seen.Find("Подробнее");
        if (more && more->Visible) {
            WindowDriver::Press(window, "Подробнее");
            HWND list = driver.WaitForWindow("TfrmFault", "");
            if (list) {
                HWND items = WindowDriver::Read(list).OfClass("TListBox").at(0)->Handle;
                const LRESULT n = SendMessageW(items, LB_GETCOUNT, 0, 0);
                for (LRESULT i = 0; i < n; ++i) {
                    wchar_t text[2048] = {};
                    SendMessageW(items, LB_GETTEXT, static_cast<WPARAM>(i),
                                 reinterpret_cast<LPARAM>(text));
                    faults.push_back(FromWide(text));
                }
                WindowDriver::Press(list, "OK");
            }
        } else {
            WindowDriver::Press(window, "OK");
        }
        EXPECT_EQ(program.WaitForExit(), 0u);
        return faults;
    }

    // Left by the removal when the run registered a fresh engine: the engine's files are logged and
    // go in the files phase, before the engine's step would unregister them.
    static std::set<std::string> EngineRegistration() {
        std::set<std::string> names;
        for (const auto& [root, key] : bde::StandInRegistrationKeys())
            if (root == HKEY_LOCAL_MACHINE) {
                names.insert("HKLM\\" + key);
                names.insert("HKLM\\" + key + " []");
            }
        return names;
    }

    // The names whose items differ between two pictures.
    static std::set<std::string> Changed(const TMachineSnapshot& a, const TMachineSnapshot& b) {
        std::set<std::string> names;
        for (const auto& [name, item] : a.Items) {
            auto it = b.Items.find(name);
            if (it == b.Items.end() || !(it->second == item))
                names.insert(name);
        }
        for (const auto& [name, item] : b.Items)
            if (!a.Items.count(name))
                names.insert(name);
        return names;
    }

    std::string kestrumDir;
};

TEST_F(RoundTrip, TheMachineIsAsBeforeTheInstallation) {
    OldValues();
    UseEngine();
    FullRun::StandIn("InitResult", 0x2108);
    bde = 2;
    bdeVersion = "5.0";
    ASSERT_NO_FATAL_FAILURE(MakeRoundTripPackage());
    const TMachineScope scope = RoundTripScope();
    const TMachineSnapshot before = TakeSnapshot(scope);

    const Lines faults = InstallAndRemove("Да");
    EXPECT_EQ(faults, Lines{});
    const TMachineSnapshot after = TakeSnapshot(scope);

    // Kept on purpose: the running uninstaller, scheduled for deletion at the next start.
    const std::string uninstaller = kestrumDir + "Kestrum.exe";
    std::set<std::string> kept = EngineRegistration();
    kept.insert(uninstaller);
    EXPECT_EQ(Changed(before, after), kept) << DifferencesText(before, after);
    bool scheduled = false;
    for (const auto& [from, to] : PendingRenames())
        if (EndsWithNoCase(from, ToWide(uninstaller)) && to.empty())
            scheduled = true;
    EXPECT_TRUE(scheduled) << "the uninstaller is not scheduled for deletion";
}

// The Windows folder's macro keeps its trailing backslash: "#WD\Sub\" and the default log
// "#WD\install.log" give paths with two backslashes in a row, the folder lines one.
class RoundTripWindowsFolder : public RoundTrip {
protected:
    void SetUp() override {
        RoundTrip::SetUp();
        WinDir = kestrumDir;
        forgotten = {kestrumDir + "\\Kestrum.exe", kestrumDir + "\\Sub\\shared.dll"};
    }
    void TearDown() override {
        HKEY h = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, SharedDllsKeyPath, 0, KEY_ALL_ACCESS, &h) ==
            ERROR_SUCCESS) {
            for (const std::string& name : forgotten)
                RegDeleteValueA(h, name.c_str());
            RegCloseKey(h);
        }
        RoundTrip::TearDown();
    }
    std::string WindowsFolderScript() const {
        return "[Version]\r\nScript=1\r\n"
               "[Main]\r\nTitle=" +
               title + "\r\nUFile=#WD\\Kestrum.exe\r\nUKey=" + name +
               "\r\nRunFile=1\r\n"
               "[FileGroups]\r\nCount=2\r\nName1=Программа\r\nGroup1=1\r\n"
               "Name2=Общие файлы\r\nGroup2=2\r\nSharedFiles2=1\r\n"
               "[Files]\r\nCount=3\r\n"
               "File1=1,app.exe,d0,1,0,#WD\\Sub\\,app.exe,0,0,0\r\n"
               "File2=2,shared.dll,d0,1,0,#WD\\Sub\\,shared.dll,0,0,0\r\n"
               "File3=2,Kestrum.exe,d0,1,0,#WD\\,Kestrum.exe,0,0,0\r\n"
               "[Registry]\r\nCount=0\r\n[ShellLinks]\r\nCount=0\r\n[OCX]\r\nCount=0\r\n";
    }
    Lines forgotten;
};

TEST_F(RoundTripWindowsFolder, PathsWithTwoBackslashesAreRemovedWhole) {
    ASSERT_NO_FATAL_FAILURE(WriteSource(WindowsFolderScript()));
    for (const char* place : {"Kestrum.exe", "files\\Kestrum.exe"})
        ASSERT_TRUE(CopyFileA(KestrumBuilt().c_str(), (source + place).c_str(), FALSE));
    ASSERT_NO_FATAL_FAILURE(BuildAndReadPackage());
    TMachineScope scope;
    scope.Folders = {kestrumDir};
    scope.Keys = {{HKEY_LOCAL_MACHINE, uninstallKey}};
    scope.SharedPrefixes = {kestrumDir};
    const TMachineSnapshot before = TakeSnapshot(scope);

    RunInstallation(*frmInstall);
    const std::string log = kestrumDir + "\\install.log";
    const std::string logText = TempDir::Read(log);
    for (const std::string& line :
         {"Dir=" + kestrumDir + "Sub", "File=" + kestrumDir + "\\Sub\\app.exe",
          "RegSharedIncrement=" + kestrumDir + "\\Sub\\shared.dll",
          "RegSharedIncrement=" + kestrumDir + "\\Kestrum.exe"})
        EXPECT_THAT(logText, ::testing::HasSubstr("\r\n" + line + "\r\n"));
    EXPECT_THAT(ReadRegText(HKEY_LOCAL_MACHINE, uninstallKey, "UninstallString"),
                ::testing::EndsWith(" \"" + log + "\""));

    EXPECT_EQ(RemoveFromEntry("Да"), Lines{});
    const TMachineSnapshot after = TakeSnapshot(scope);
    // Kept on purpose: the running uninstaller, scheduled for deletion at the next start.
    EXPECT_EQ(Changed(before, after), std::set<std::string>{kestrumDir + "Kestrum.exe"})
        << DifferencesText(before, after);
}

// An engine key that names no full path in "DLLPATH": the package's engine files go to the default
// folder, are logged there by full paths, and go again with the product.
struct TEngineFolderCase {
    const char* Name;
    bool EngineKey;
    const char* Path; // "DLLPATH"; nullptr: none
};

void PrintTo(const TEngineFolderCase& c, std::ostream* os) {
    *os << c.Name;
}

class RoundTripEngineFolder : public RoundTrip,
                              public ::testing::WithParamInterface<TEngineFolderCase> {
protected:
    void TearDown() override {
        for (auto it = madeDirs.rbegin(); it != madeDirs.rend(); ++it)
            RemoveDirectoryA(it->c_str());
        RoundTrip::TearDown();
    }
    std::vector<std::string> madeDirs;
};

TEST_P(RoundTripEngineFolder, TheEngineFilesGoToTheDefaultFolderAndWithTheProduct) {
    const TEngineFolderCase& c = GetParam();
    char windows[MAX_PATH];
    GetWindowsDirectoryA(windows, sizeof windows);
    const std::string borland = std::string(windows, 2) + "\\Program Files\\Borland";
    const std::string engineFolder = borland + "\\Common Files\\BDE";
    ASSERT_FALSE(DirectoryExists(engineFolder));
    UseEngine();
    FullRun::StandIn("InitResult", 0x2108);
    if (c.EngineKey) {
        bde::SetText(bde::EngineKey, "UseCount", "1");
        if (c.Path)
            bde::SetText(bde::EngineKey, "DLLPATH", c.Path);
        // A machine that had the engine keeps Borland's common folder; the engine's own folder is
        // the run's.
        for (const std::string& level : {borland, borland + "\\Common Files"})
            if (CreateDirectoryA(level.c_str(), nullptr))
                madeDirs.push_back(level);
    }
    // As the window's first showing reads it.
    BDEDir = GetBDEDir();
    EXPECT_EQ(BDEDir, engineFolder);
    bde = 2;
    bdeVersion = "5.0";
    ASSERT_NO_FATAL_FAILURE(MakeRoundTripPackage());
    TMachineScope scope = RoundTripScope();
    scope.Folders.push_back(borland);
    const TMachineSnapshot before = TakeSnapshot(scope);
    const bde::TKeyTree keysBefore = bde::ReadTree(HKEY_LOCAL_MACHINE, bde::BorlandKey);
    // A relative folder would be taken from here.
    SetCurrentDirectoryA(dir.Path.c_str());

    RunInstallation(*frmInstall);
    const std::string logText = TempDir::Read(dest + "install.log");
    for (const char* library : {"idapi32.dll", "idsql32.dll"}) {
        EXPECT_TRUE(FileExists(engineFolder + "\\" + library)) << library;
        EXPECT_THAT(logText,
                    ::testing::HasSubstr("\r\nFile=" + engineFolder + "\\" + library + "\r\n"));
    }
    if (c.EngineKey) {
        EXPECT_THAT(logText, ::testing::HasSubstr("\r\nDir=" + engineFolder + "\r\n"));
        // The engine's configuration stays as it is; only its use is counted.
        bde::TKeyTree expected = keysBefore;
        expected.SubKeys["Database Engine"].Values["UseCount"] = {REG_SZ, Bytes("2")};
        EXPECT_TRUE(bde::ReadTree(HKEY_LOCAL_MACHINE, bde::BorlandKey) == expected);
    } else {
        // A fresh engine's configuration names the folder.
        EXPECT_EQ(bde::GetText(bde::EngineKey, "DLLPATH"), engineFolder);
        EXPECT_EQ(bde::GetText(bde::EngineKey, "CONFIGFILE01"), engineFolder + "\\IDAPI32.CFG");
        EXPECT_EQ(bde::GetText(bde::LangKey, "BLAPIPATH"), engineFolder);
    }

    EXPECT_EQ(RemoveFromEntry("Да"), Lines{});
    const TMachineSnapshot after = TakeSnapshot(scope);
    // Kept on purpose: the running uninstaller, scheduled for deletion at the next start. A
    // configured engine is not registered again.
    std::set<std::string> kept = c.EngineKey ? std::set<std::string>{} : EngineRegistration();
    kept.insert(kestrumDir + "Kestrum.exe");
    EXPECT_EQ(Changed(before, after), kept) << DifferencesText(before, after);
}

INSTANTIATE_TEST_SUITE_P(Table, RoundTripEngineFolder,
                         ::testing::Values(TEngineFolderCase{"NoEngineKey", false, nullptr},
                                           TEngineFolderCase{"NoPathValue", true, nullptr},
                                           TEngineFolderCase{"EmptyPath", true, ""},
                                           TEngineFolderCase{"RelativePath", true, "BDE"}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Read-only members, installed (one over a read-only older file when the case says so) and
// removed again: nothing of them is left, nor the folders the run made, and no fault is listed.
class RoundTripReadOnly : public RoundTrip, public ::testing::WithParamInterface<bool> {};

TEST_P(RoundTripReadOnly, NothingIsLeftAndNoFaultListed) {
    const bool olderThere = GetParam();
    ASSERT_NO_FATAL_FAILURE(MakeMembersReadOnly(olderThere));
    ASSERT_NO_FATAL_FAILURE(MakeRoundTripPackage());
    const TMachineScope scope = RoundTripScope();
    const TMachineSnapshot before = TakeSnapshot(scope);

    DialogAnswerer lockedFile("Предупреждение", "OK");
    RunInstallation(*frmInstall);
    EXPECT_FALSE(lockedFile.Finish().Found);
    for (const std::string& member : readOnlyMembers)
        EXPECT_NE(GetFileAttributesA((dest + member).c_str()) & FILE_ATTRIBUTE_READONLY, 0u)
            << member;
    EXPECT_EQ(RemoveFromEntry("Да"), Lines{});

    const TMachineSnapshot after = TakeSnapshot(scope);
    // Kept on purpose: the running uninstaller, scheduled for deletion at the next start; gone
    // with the installation: the older file that the package replaced.
    std::set<std::string> expected = {kestrumDir + "Kestrum.exe"};
    if (olderThere)
        expected.insert(dest + "app.exe");
    EXPECT_EQ(Changed(before, after), expected) << DifferencesText(before, after);
}

INSTANTIATE_TEST_SUITE_P(Package, RoundTripReadOnly, ::testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "OverAReadOnlyOlderFile" : "IntoNewFolders");
});

TEST_F(RoundTrip, WhatOthersStillUseOrTheUserAddedStays) {
    // Another product counts the shared file and the uninstaller; the user adds a file.
    const DWORD one = 1;
    RegSetKeyValueA(HKEY_LOCAL_MACHINE, SharedDllsKeyPath, (dest + "shared.dll").c_str(), REG_DWORD,
                    &one, sizeof one);
    RegSetKeyValueA(HKEY_LOCAL_MACHINE, SharedDllsKeyPath, (kestrumDir + "Kestrum.exe").c_str(),
                    REG_DWORD, &one, sizeof one);
    ASSERT_NO_FATAL_FAILURE(MakeRoundTripPackage());
    const TMachineScope scope = RoundTripScope();
    const TMachineSnapshot before = TakeSnapshot(scope);

    RunInstallation(*frmInstall);
    dir.Write(dest.substr(dir.Path.size()) + "notes.txt", "the user's own");
    // Installed already: the uninstallation only.
    const TCommand c =
        SplitUninstallString(ReadRegText(HKEY_LOCAL_MACHINE, uninstallKey, "UninstallString"));
    TProgram program = TProgram::Start(c.Exe, c.Arguments, dir.Path);
    WindowDriver driver(program);
    HWND box = driver.WaitForWindow("#32770", "Подтверждение");
    ASSERT_NE(box, nullptr);
    WindowDriver::Press(box, IDYES);
    HWND window = driver.WaitForWindow("TStartForm", "Удаление программы");
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(driver.WaitUntil(
        [&] {
            const SeenControl* more = WindowDriver::Read(window).Find("Подробнее");
            return more && more->Visible;
        },
        120000));
    // No shared file reached zero: no question came.
    EXPECT_EQ(driver.Find("TfrmAsk", ""), nullptr);
    WindowDriver::Press(window, "Подробнее");
    HWND list = driver.WaitForWindow("TfrmFault", "");
    ASSERT_NE(list, nullptr);
    HWND items = WindowDriver::Read(list).OfClass("TListBox").at(0)->Handle;
    Lines faults;
    for (LRESULT i = 0; i < SendMessageW(items, LB_GETCOUNT, 0, 0); ++i) {
        wchar_t text[2048] = {};
        SendMessageW(items, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        faults.push_back(FromWide(text));
    }
    WindowDriver::Press(list, "OK");
    EXPECT_EQ(program.WaitForExit(), 0u);
    // The folders that still hold the shared file and the user's file stay.
    EXPECT_EQ(faults,
              (Lines{"Каталог " + ExcludeTrailingBackslash(dest), "Каталог " + programFiles}));

    const TMachineSnapshot after = TakeSnapshot(scope);
    const std::set<std::string> expected = {programFiles, ExcludeTrailingBackslash(dest),
                                            dest + "shared.dll", dest + "notes.txt",
                                            kestrumDir + "Kestrum.exe"};
    EXPECT_EQ(Changed(before, after), expected) << DifferencesText(before, after);
    EXPECT_EQ(TempDir::Read(dest + "shared.dll"), "MZ shared");
    EXPECT_TRUE(FileExists(kestrumDir + "Kestrum.exe"));
    TempDir::RemoveTree(programFiles + "\\");
}

} // namespace
