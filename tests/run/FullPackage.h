// A whole installation for the run's tests: a package of the builder whose script carries every
// kind of change a run makes (files, a configuration file, a shared file, an OLE control and a
// type library, registry values of each kind, a shortcut, the uninstall entry, optionally the
// database engine's files and a RunLib pack), and the scope of the machine it touches.
#pragma once

#include <windows.h>

#include "InstallerPassword.h"
#include "PackBuilder.h"
#include "PackTools.h"
#include "RarWriter.h"
#include "SetupMethods.h"
#include "SysUtils.h"

#include "ActiveXReg.h"
#include "Fixtures.h"
#include "OleControlIds.h"
#include "RunFixture.h"

#include "../bde/BDEMachine.h"
#include "../common/MachineSnapshot.h"
#include "../unpack/TestPackage.h"

#include <shlobj.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace full_package {

inline std::string TestName() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + " " + info->name();
    // Parameterised names hold "/", which no key or folder name may.
    for (char& c : name)
        if (c == '/')
            c = ' ';
    return name;
}

// A build folder in Windows form (Wine shows the build machine's root as drive Z:).
inline std::string WindowsPath(std::string path) {
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return (!path.empty() && path[0] == '\\' ? "Z:" : "") + path;
}

inline std::string ActiveXFixture(const std::string& name) {
    return WindowsPath(ACTIVEX_FIXTURES_DIR "/" + name);
}

inline std::string PackFixture(const std::string& name) {
    return WindowsPath(PACK_FIXTURES_DIR "/" + name);
}

inline void DeleteKeyTree(HKEY root, const std::string& key) {
    RegDeleteTreeA(root, key.c_str());
    RegDeleteKeyA(root, key.c_str());
}

// The OLE test fixtures' keys, in both the machine's and the user's classes.
inline std::vector<std::pair<HKEY, std::string>> ComponentKeys() {
    std::vector<std::pair<HKEY, std::string>> keys;
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        keys.push_back({root, std::string("Software\\Classes\\") + KestrumProbeProgId});
        keys.push_back({root, std::string("Software\\Classes\\CLSID\\") + KestrumProbeClsid});
        keys.push_back({root, std::string("Software\\Classes\\TypeLib\\") + KestrumTestLibId});
    }
    return keys;
}

// A block of a RAR 1.5-4.x volume: where a member's packed data lies.
struct TMemberData {
    std::string Name;
    uint64_t Offset = 0;
    uint64_t Size = 0;
};

// The members of one volume, read from its block headers (the members' data is encrypted, the
// headers are not).
inline std::vector<TMemberData> VolumeMembers(const std::string& bytes) {
    std::vector<TMemberData> members;
    size_t pos = 7; // the marker block
    auto u16 = [&](size_t at) {
        return static_cast<uint32_t>(static_cast<unsigned char>(bytes[at])) |
               static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8;
    };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    while (pos + 7 <= bytes.size()) {
        const unsigned type = static_cast<unsigned char>(bytes[pos + 2]);
        const uint32_t flags = u16(pos + 3);
        const uint32_t headSize = u16(pos + 5);
        uint64_t addSize = 0;
        if ((flags & 0x8000) && pos + 11 <= bytes.size())
            addSize = u32(pos + 7);
        if (type == 0x74 && pos + 32 <= bytes.size()) {
            const uint32_t nameSize = u16(pos + 26);
            const size_t nameAt = pos + 32 + ((flags & 0x100) ? 8 : 0);
            members.push_back({bytes.substr(nameAt, nameSize), pos + headSize, addSize});
        }
        if (headSize == 0)
            break;
        pos += headSize + addSize;
    }
    return members;
}

} // namespace full_package

// One installation run on a full package, with the machine's state before and after.
class FullRun : public RunFixture {
public:
    using RunFixture::dir;
    void SetUp() override {
        RunFixture::SetUp();
        // The OLE fixtures' keys belong to one test process at a time.
        componentTurn = CreateMutexA(nullptr, FALSE, "KestrumTests.ActiveXRegistry");
        ASSERT_NE(componentTurn, nullptr);
        const DWORD waited = WaitForSingleObject(componentTurn, 300000);
        ASSERT_TRUE(waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED);
        ownsComponents = true;
        CleanComponents();
        name = "KestrumTests " + full_package::TestName();
        uninstallKey = UninstallEntryKey(name);
        regKey = "Software\\KestrumTests\\" + full_package::TestName();
        linkDir = ShellFolderPath(CSIDL_PROGRAMS) + name;
        programFiles = dir.Path + "Program Files";
        dest = programFiles + "\\Прогон\\";
        source = dir.Path + "source\\";
        package = dir.Path + "package\\";
        Clean();
        HKEY h = nullptr;
        RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\KestrumTests", 0, nullptr, 0, KEY_READ,
                        nullptr, &h, nullptr);
        RegCloseKey(h);
    }
    void TearDown() override {
        Unlock();
        overwriteQuestion.reset();
        SetEnvironmentVariableA(UnregisterResultVariable, nullptr);
        Clean();
        if (ownsComponents) {
            CleanComponents();
            ReleaseMutex(componentTurn);
        }
        if (componentTurn)
            CloseHandle(componentTurn);
        IniBDE = 0;
        IniBDEVersion.clear();
        IniUFile.clear();
        IniUKey.clear();
        IniLogFile.clear();
        IniRunFile.clear();
        IniTitle.clear();
        engine.reset();
        RunFixture::TearDown();
    }

    void Clean() {
        full_package::DeleteKeyTree(HKEY_LOCAL_MACHINE, uninstallKey);
        full_package::DeleteKeyTree(HKEY_CURRENT_USER, regKey);
        HKEY h = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, SharedDllsKeyPath, 0, KEY_ALL_ACCESS, &h) ==
            ERROR_SUCCESS) {
            RegDeleteValueA(h, (dest + "shared.dll").c_str());
            RegCloseKey(h);
        }
        TempDir::RemoveTree(linkDir + "\\");
    }
    static void CleanComponents() {
        for (const auto& [root, key] : full_package::ComponentKeys())
            full_package::DeleteKeyTree(root, key);
    }

    // The database engine's keys of the machine, held for this test, and the stand-in engine in
    // a folder of its own, the engine only when a test names it in the engine key's DLLPATH.
    void UseEngine() {
        engine = std::make_unique<bde::TBDEMachine>();
        engineDir = dir.Path + "Engine";
        CreateDirectoryA(engineDir.c_str(), nullptr);
        for (const char* file : {"idapi32.dll", "idsql32.dll"})
            ASSERT_TRUE(CopyFileA(bde::StandInPath("IDAPI32.DLL").c_str(),
                                  (engineDir + "\\" + file).c_str(), FALSE));
        BDEDir = dir.Path + "BDE";
        withEngineFiles = true;
    }
    static void StandIn(const char* setting, DWORD value) {
        bde::SetDword(bde::StandInKey(), setting, value, HKEY_CURRENT_USER);
    }

    std::string Script() const {
        std::string files = "File1=1,app.exe,d0,1,0," + dest + ",app.exe," + appAtReboot +
                            ",0,0\r\n" + "File2=1,app.ini,d0,1,1," + dest + ",app.ini,0,0,0\r\n" +
                            "File3=2,shared.dll,d0,1,0," + dest + ",shared.dll,0,0,0\r\n" +
                            "File4=1,probe.ocx," + probeSpec + ",1,0," + dest + ",probe.ocx," +
                            (probeAtRestart ? "1" : "0") + ",0,0\r\n" +
                            "File5=1,KestrumTest.tlb,d0,1,0," + dest + ",KestrumTest.tlb,0,0,0\r\n";
        int fileCount = 5;
        if (withEngineFiles) {
            files += "File6=3,idapi32.dll,5.2.0.2,1,0,#BDE\\,idapi32.dll,0,0,0\r\n"
                     "File7=3,idsql32.dll,5.2.0.2,1,0,#BDE\\,idsql32.dll,0,0,0\r\n";
            fileCount = 7;
        }
        std::string registry;
        std::vector<std::string> keys = {
            "HKCU\\" + regKey + ",S,Path,#WD",
            "HKCU\\" + regKey + ",D,Count,5",
            "HKCU\\" + regKey + "\\Sub,B,Data,01.02.ff",
            "HKCU\\" + regKey + ",S,,по умолчанию",
        };
        keys.insert(keys.end(), extraRegistry.begin(), extraRegistry.end());
        for (size_t i = 0; i < keys.size(); ++i)
            registry += "Key" + std::to_string(i + 1) + "=" + keys[i] + "\r\n";
        return "[Version]\r\nScript=1\r\n"
               "[Main]\r\nTitle=" +
               title + "\r\nLogFile=" + dest + "install.log\r\nUFile=" + dest +
               "Kestrum.exe\r\nUKey=" + name + "\r\nRunFile=1\r\nBDE=" + std::to_string(bde) +
               "\r\nBDEVersion=" + bdeVersion +
               "\r\n"
               "[FileGroups]\r\nCount=3\r\nName1=Программа\r\nGroup1=1\r\n" +
               (programMode.empty() ? "" : "InstallMode1=" + programMode + "\r\n") +
               "Name2=Общие файлы\r\nGroup2=2\r\nSharedFiles2=1\r\n"
               "Name3=BDE\r\nGroup3=3\r\nInstallMode3=BDE\r\n"
               "[Files]\r\nCount=" +
               std::to_string(fileCount) + "\r\n" + files +
               "[Registry]\r\nCount=" + std::to_string(keys.size()) + "\r\n" + registry +
               "[ShellLinks]\r\nCount=1\r\nLink1=PROGRAMS\\" + name +
               ",app.exe,/x,Прогон,#WD,,,0\r\n"
               "[OCX]\r\nCount=2\r\nOCX1=OCX," +
               dest + "probe.ocx," + KestrumProbeProgId + "\r\nOCX2=TLB," + dest +
               "KestrumTest.tlb,-\r\n" + runLib;
    }

    // Builds the package, unpacks install.dat as the window's first showing does and reads the
    // script.
    void MakePackage() {
        ASSERT_NO_FATAL_FAILURE(WriteSource(Script()));
        if (uninstallerFixture.empty()) {
            dir.Write("source\\Kestrum.exe", "MZ uninstaller");
        } else {
            ASSERT_TRUE(
                CopyFileA(uninstallerFixture.c_str(), (source + "Kestrum.exe").c_str(), FALSE));
        }
        ASSERT_NO_FATAL_FAILURE(BuildAndReadPackage());
    }

    // The package's source folder with the given script and every file but the uninstaller.
    void WriteSource(const std::string& scriptText) {
        CreateDirectoryA(source.c_str(), nullptr);
        CreateDirectoryA((source + "files").c_str(), nullptr);
        dir.Write("source\\Install.Ini", scriptText);
        dir.Write("source\\files\\app.exe", "MZ app");
        dir.Write("source\\files\\app.ini", "[Main]\r\nWindows=#WD\r\n");
        dir.Write("source\\files\\shared.dll", "MZ shared");
        ASSERT_TRUE(CopyFileA(full_package::ActiveXFixture("probe_v2.ocx").c_str(),
                              (source + "files\\probe.ocx").c_str(), FALSE));
        ASSERT_TRUE(CopyFileA(full_package::ActiveXFixture("KestrumTest.tlb").c_str(),
                              (source + "files\\KestrumTest.tlb").c_str(), FALSE));
        if (withEngineFiles) {
            for (const char* file : {"idapi32.dll", "idsql32.dll"})
                ASSERT_TRUE(CopyFileA(bde::StandInPath("IDAPI32.DLL").c_str(),
                                      (source + "files\\" + file).c_str(), FALSE));
        }
        for (const std::string& member : readOnlyMembers)
            ASSERT_TRUE(
                SetFileAttributesA((source + "files\\" + member).c_str(), FILE_ATTRIBUTE_READONLY));
    }

    // Read-only members, as files copied from a CD or checked out of version control are (the
    // builder keeps the attribute); with an older read-only app.exe where the package puts its
    // own when olderThere.
    void MakeMembersReadOnly(bool olderThere) {
        readOnlyMembers = {"app.exe", "shared.dll", "KestrumTest.tlb"};
        if (!olderThere)
            return;
        CreateDirectoryA(programFiles.c_str(), nullptr);
        ASSERT_TRUE(CreateDirectoryA(dest.c_str(), nullptr));
        const std::string older = dir.Write(dest.substr(dir.Path.size()) + "app.exe", "MZ older");
        ASSERT_TRUE(SetFileAttributesA(older.c_str(), FILE_ATTRIBUTE_READONLY));
    }

    // The package built from the source folder, its install.dat unpacked and the script read.
    void BuildAndReadPackage() {
        result = BuildTestPackage(source, package);
        ASSERT_NO_FATAL_FAILURE(ReadTestPackage(result, package, dir.Path + "unpacked\\"));
    }

    // A RunLib pack beside the installer: the pack program, exiting with code.
    void AddProgramPack(const std::string& packName, int exitCode, int exitMin, int exitMax) {
        CreateDirectoryA(package.c_str(), nullptr);
        rar::RarWriter writer(package + packName);
        writer.AddFileFromDisk("PackProgram.exe", full_package::PackFixture("PackProgram.exe"));
        writer.AddFile("ExitCode.txt", std::to_string(exitCode));
        writer.Close();
        runLib = "[RunLib]\r\nCount=1\r\nPack1=" + packName +
                 "\r\nRun1=EXE,PackProgram.exe\r\nErrorCheck1=" + std::to_string(exitMin) + "," +
                 std::to_string(exitMax) + "\r\n";
    }

    // The older control, installed and registered where the package puts its newer one.
    void OlderControlThere() {
        CreateDirectoryA(programFiles.c_str(), nullptr);
        ASSERT_TRUE(CreateDirectoryA(dest.c_str(), nullptr));
        const std::string probe = dest + "probe.ocx";
        ASSERT_TRUE(
            CopyFileA(full_package::ActiveXFixture("probe_v1.ocx").c_str(), probe.c_str(), FALSE));
        ASSERT_EQ(RegisterOCX(probe, rmRegister), rrOK);
    }

    // Ways in which the older control stays at its place, or is not unregistered cleanly. Each is
    // set up before the package is built and lasts the whole run.
    // The overwrite question for it is answered "Нет".
    void OlderControlKeptAtTheQuestion() {
        programMode = "AskOverwrite";
        overwriteQuestion = std::make_unique<DialogAnswerer>(
            "Запрос на подтверждение перезаписи файла", "Нет", 300000);
    }
    // A program holds it: the new copy replaces it at the next start of Windows.
    void OlderControlInUse() {
        probeAtRestart = true;
        ASSERT_NO_FATAL_FAILURE(HoldAsARunningProgram(dest + "probe.ocx"));
    }
    // Its unregistration removes the class's key, then fails.
    static void OlderControlUnregistrationFails() {
        ASSERT_TRUE(SetEnvironmentVariableA(UnregisterResultVariable, "-2147467259"));
    }

    // Opens the file as a running program holds its own: others may read it, no more.
    void HoldAsARunningProgram(const std::string& file) {
        locked = CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                             nullptr);
        ASSERT_NE(locked, INVALID_HANDLE_VALUE) << file;
    }
    void Unlock() {
        if (locked != INVALID_HANDLE_VALUE)
            CloseHandle(locked);
        locked = INVALID_HANDLE_VALUE;
    }

    // Everything the run may change.
    TMachineScope Scope() const {
        TMachineScope scope;
        scope.Folders = {programFiles, linkDir};
        if (!BDEDir.empty())
            scope.Folders.push_back(BDEDir);
        if (!engineDir.empty())
            scope.Folders.push_back(engineDir);
        scope.Keys = {{HKEY_CURRENT_USER, regKey}, {HKEY_LOCAL_MACHINE, uninstallKey}};
        for (const auto& key : full_package::ComponentKeys())
            scope.Keys.push_back(key);
        if (engine) {
            scope.Keys.push_back({HKEY_LOCAL_MACHINE, bde::BorlandKey});
            for (const auto& key : bde::StandInRegistrationKeys())
                scope.Keys.push_back(key);
        }
        scope.SharedPrefixes = {dest};
        return scope;
    }

    // The test control's setting that makes its unregistration fail half-way.
    static constexpr char UnregisterResultVariable[] = "KESTRUM_OCX_UNREGISTER_RESULT";

    HANDLE componentTurn = nullptr;
    HANDLE locked = INVALID_HANDLE_VALUE;
    std::unique_ptr<DialogAnswerer> overwriteQuestion;
    bool ownsComponents = false;
    std::unique_ptr<bde::TBDEMachine> engine;
    std::string engineDir;
    bool withEngineFiles = false;
    int bde = 0;
    std::string bdeVersion;
    // The version the package asks of the OLE control's registered server.
    std::string probeSpec = "2.5.0.0";
    // The control's entry asks for its replacement at the next start when it cannot be written.
    bool probeAtRestart = false;
    // The install mode of the program's group; empty: none.
    std::string programMode;
    std::vector<std::string> extraRegistry;
    std::string runLib;
    std::string uninstallerFixture;
    // Names in the source's "files" folder made read-only before the package is built.
    std::vector<std::string> readOnlyMembers;
    // app.exe's entry: replaced at the next start of Windows when it cannot be replaced at once.
    std::string appAtReboot = "0";
    const std::string title = "Программа «Прогон»";
    std::string name, uninstallKey, regKey, linkDir, programFiles, dest, source, package;
    pack::PackageResult result;
};

// The window's view, passed through, with a person pressing Break at a chosen moment: when a
// step begins, or when the unpacking has shown its end.
class TBreakingView : public TInstallViewRelay {
public:
    TBreakingView(TInstallView& window, TRunStep breakAt, bool afterUnpacking)
        : TInstallViewRelay(window), BreakAt(breakAt), AfterUnpacking(afterUnpacking) {}
    void ShowStep(TRunStep step) override {
        Step = step;
        Steps.push_back(step);
        Next.ShowStep(step);
        if (step == BreakAt)
            InstallRun.FCancelled = true;
    }
    void ShowProgress() override {
        Next.ShowProgress();
        if (AfterUnpacking && Step == rsUnpacking)
            InstallRun.FCancelled = true;
    }
    void ShowRollbackBanner() override {
        RollbackShown = true;
        Next.ShowRollbackBanner();
    }

    std::vector<TRunStep> Steps;
    bool RollbackShown = false;

private:
    TRunStep BreakAt;
    bool AfterUnpacking;
    TRunStep Step = rsSelection;
};
