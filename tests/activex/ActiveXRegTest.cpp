// OLE registration against the real registry: the suite's own control and type library are
// registered and unregistered for real, and the keys they leave are read back.
#include <windows.h>

#include <gtest/gtest.h>

#include "ActiveXReg.h"
#include "Globals.h"
#include "Main.h"
#include "OleControlIds.h"
#include "SysUtils.h"
#include "Tools.h"

#include "../common/RegKeys.h"
#include "../common/TempDir.h"
#include "../rtl_registry/ImportHook.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using regkeys::KeyExists;

std::string FixturePath(const std::string& name) {
    std::string path = ACTIVEX_FIXTURES_DIR "/" + name;
    for (char& c : path)
        if (c == '/')
            c = '\\';
    // Wine shows the build machine's root as drive Z:.
    return path[0] == '\\' ? "Z:" + path : path;
}

const std::string ProgId = KestrumProbeProgId;
const std::string Clsid = KestrumProbeClsid;
const std::string ClsidKey = "CLSID\\" + Clsid;
const std::string TypeLibKey = std::string("TypeLib\\") + KestrumTestLibId;
const std::string TypeLibVersionKey = TypeLibKey + "\\" + KestrumTestLibVersion;

// A text value of a key; empty when the key or the value is missing.
std::string ReadText(HKEY root, const std::string& key, const char* name = nullptr) {
    char buffer[2048] = "";
    DWORD size = sizeof buffer - 1;
    if (RegGetValueA(root, key.c_str(), name, RRF_RT_REG_SZ, nullptr, buffer, &size) !=
        ERROR_SUCCESS)
        return "";
    return buffer;
}

void WriteText(HKEY root, const std::string& key, const std::string& value) {
    ASSERT_EQ(RegSetKeyValueA(root, key.c_str(), nullptr, REG_SZ, value.c_str(),
                              static_cast<DWORD>(value.size() + 1)),
              ERROR_SUCCESS)
        << key;
}

void DeleteTree(HKEY root, const std::string& key) {
    RegDeleteTreeA(root, key.c_str());
    RegDeleteKeyA(root, key.c_str());
}

std::string CurrentFolder() {
    char buffer[MAX_PATH * 2] = "";
    GetCurrentDirectoryA(sizeof buffer, buffer);
    return buffer;
}

void SetEnv(const char* name, const std::string& value) {
    SetEnvironmentVariableA(name, value.empty() ? nullptr : value.c_str());
}

// What the installer's script says about a registered server: older than the version its file
// entry requires. The installer supplies this judgement to ComponentRegistered.
bool ServerOlderThanScript(const std::string& file, const std::string& serverVersion) {
    const int32_t index = FindFileIndex(file, false);
    if (index < 0)
        return false;
    const std::string required =
        VersionRequirement(FileEntries[static_cast<size_t>(index)].VersionSpec);
    return !required.empty() && CompareVersions(serverVersion, required) < 0;
}

// Every test here uses the one control identity and type library, so test processes that ctest
// runs side by side take turns; the registry is cleaned before and after each test.
class ActiveXTest : public ::testing::Test {
protected:
    void SetUp() override {
        Turn = CreateMutexA(nullptr, FALSE, "KestrumTests.ActiveXRegistry");
        ASSERT_NE(Turn, nullptr);
        const DWORD waited = WaitForSingleObject(Turn, 100000);
        ASSERT_TRUE(waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED);
        Owned = true;
        CleanRegistry();
        StartFolder = CurrentFolder();
        Dir = Temp.Path + "Компоненты\\";
        ASSERT_TRUE(CreateDirectoryA(Dir.c_str(), nullptr));
        LogFile = Temp.Path + "entries.log";
        SetEnv("KESTRUM_OCX_LOG", LogFile);
    }

    void TearDown() override {
        SetEnv("KESTRUM_OCX_LOG", "");
        SetEnv("KESTRUM_OCX_RESULT", "");
        SetCurrentDirectoryA(StartFolder.c_str());
        FileEntries.clear();
        if (Owned) {
            CleanRegistry();
            ReleaseMutex(Turn);
        }
        if (Turn != nullptr)
            CloseHandle(Turn);
    }

    static void CleanRegistry() {
        for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
            DeleteTree(root, "Software\\Classes\\" + ProgId);
            DeleteTree(root, "Software\\Classes\\" + ClsidKey);
        }
        DeleteTree(HKEY_LOCAL_MACHINE, "Software\\Classes\\" + TypeLibKey);
    }

    // A copy of a fixture in folder, under name (the fixture's own name when empty).
    std::string Copy(const std::string& fixture, const std::string& folder,
                     const std::string& name = "") const {
        const std::string target = folder + (name.empty() ? fixture : name);
        EXPECT_TRUE(CopyFileA(FixturePath(fixture).c_str(), target.c_str(), FALSE)) << fixture;
        return target;
    }

    std::string LogText() const { return TempDir::Read(LogFile); }

    std::string OcxLine(const std::string& file) const { return "OCX," + file + "," + ProgId; }

    TempDir Temp;
    std::string Dir;
    std::string LogFile;
    std::string StartFolder;
    HANDLE Turn = nullptr;
    bool Owned = false;
};

TEST_F(ActiveXTest, RegisterOcxRunsTheControlsEntriesInItsOwnFolder) {
    const std::string path = Copy("probe_v1.ocx", Dir);
    ASSERT_TRUE(SetCurrentDirectoryA(Temp.Path.c_str()));
    const std::string before = CurrentFolder();

    EXPECT_EQ(RegisterOCX(path, rmRegister), rrOK);
    EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, ProgId + "\\CLSID"), Clsid);
    EXPECT_TRUE(AnsiSameText(ReadText(HKEY_CLASSES_ROOT, ClsidKey + "\\InprocServer32"), path));
    EXPECT_TRUE(AnsiSameText(
        ReadText(HKEY_LOCAL_MACHINE, "Software\\Classes\\" + ClsidKey + "\\InprocServer32"), path));
    EXPECT_EQ(CurrentFolder(), before);
    EXPECT_EQ(GetModuleHandleA(path.c_str()), nullptr) << "the library stays loaded";
    EXPECT_TRUE(ComponentRegistered(OcxLine(path), false, nullptr));

    EXPECT_EQ(RegisterOCX(path, rmUnregister), rrOK);
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, ProgId));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, ClsidKey));
    EXPECT_EQ(CurrentFolder(), before);
    EXPECT_FALSE(ComponentRegistered(OcxLine(path), false, nullptr));

    const std::string folder = ExcludeTrailingBackslash(Dir);
    const std::string log = LogText();
    EXPECT_TRUE(AnsiSameText(log, "DllRegisterServer|" + folder + "\r\nDllUnregisterServer|" +
                                      folder + "\r\n"))
        << log;
}

TEST_F(ActiveXTest, RegisterOcxAnswersEachFailureWithItsCode) {
    struct Case {
        const char* what;
        std::string file; // in Dir; a fixture copied there unless made below
        uint8_t mode;
        std::string entryResult; // KESTRUM_OCX_RESULT
        uint8_t expected;
        bool entryRuns;
    };
    TempDir::RemoveTree(Dir);
    const std::vector<Case> cases = {
        {"missing file", "absent.ocx", rmRegister, "", rrNoFile, false},
        {"missing file, unregister", "absent.ocx", rmUnregister, "", rrNoFile, false},
        {"a text file", "notalib.ocx", rmRegister, "", rrLoadFail, false},
        {"a text file, unregister", "notalib.ocx", rmUnregister, "", rrLoadFail, false},
        {"initialisation fails", "probe_badinit.ocx", rmRegister, "", rrLoadFail, false},
        {"no entry points", "noentries.ocx", rmRegister, "", rrProcNotFound, false},
        {"no entry points, unregister", "noentries.ocx", rmUnregister, "", rrProcNotFound, false},
        {"entry returns S_FALSE", "probe_v1.ocx", rmRegister, "1", rrRegFail, true},
        {"entry returns E_FAIL", "probe_v1.ocx", rmRegister, "-2147467259", rrRegFail, true},
        {"unregister returns S_FALSE", "probe_v1.ocx", rmUnregister, "1", rrRegFail, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(CreateDirectoryA(Dir.c_str(), nullptr));
        std::string path = Dir + c.file;
        if (c.file == "notalib.ocx")
            Temp.Write("Компоненты\\" + c.file, "not a library\r\n");
        else if (c.file != "absent.ocx")
            path = Copy(c.file, Dir);
        DeleteFileA(LogFile.c_str());
        SetEnv("KESTRUM_OCX_RESULT", c.entryResult);
        ASSERT_TRUE(SetCurrentDirectoryA(Temp.Path.c_str()));
        const std::string before = CurrentFolder();

        EXPECT_EQ(RegisterOCX(path, c.mode), c.expected);
        EXPECT_EQ(CurrentFolder(), before);
        EXPECT_EQ(GetModuleHandleA(path.c_str()), nullptr);
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, ProgId));
        const std::string entry = RegServerEntries[c.mode];
        EXPECT_TRUE(AnsiSameText(
            LogText(), c.entryRuns ? entry + "|" + ExcludeTrailingBackslash(Dir) + "\r\n" : ""))
            << LogText();
        SetEnv("KESTRUM_OCX_RESULT", "");
        TempDir::RemoveTree(Dir);
    }
}

TEST_F(ActiveXTest, RegisterTlbRegistersAndUnregistersTheLibrary) {
    struct Case {
        const char* fixture;
        const char* helpDir;
    };
    const char* platform = sizeof(void*) == 8 ? "\\0\\win64" : "\\0\\win32";
    for (const Case& c :
         {Case{"KestrumTest.tlb", "C:\\KestrumHelp\\"}, Case{"KestrumNoHelp.tlb", ""}}) {
        SCOPED_TRACE(c.fixture);
        const std::string path = Copy(c.fixture, Dir);

        EXPECT_EQ(RegisterTLB(path, rmRegister), rrOK);
        EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, TypeLibVersionKey), "Kestrum test type library");
        EXPECT_TRUE(AnsiSameText(ReadText(HKEY_CLASSES_ROOT, TypeLibVersionKey + platform), path))
            << ReadText(HKEY_CLASSES_ROOT, TypeLibVersionKey + platform);
        // Without a help folder the system names the library's own.
        const std::string helpDir = *c.helpDir ? c.helpDir : ExcludeTrailingBackslash(Dir);
        EXPECT_TRUE(
            AnsiSameText(ReadText(HKEY_CLASSES_ROOT, TypeLibVersionKey + "\\HELPDIR"), helpDir))
            << ReadText(HKEY_CLASSES_ROOT, TypeLibVersionKey + "\\HELPDIR");

        EXPECT_EQ(RegisterTLB(path, rmUnregister), rrOK);
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, TypeLibVersionKey));
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, TypeLibKey));
    }
}

TEST_F(ActiveXTest, RegisterTlbTakesABareNameFromTheCurrentFolder) {
    const std::string path = Copy("KestrumTest.tlb", Dir);
    ASSERT_TRUE(SetCurrentDirectoryA(Dir.c_str()));
    const char* platform = sizeof(void*) == 8 ? "\\0\\win64" : "\\0\\win32";

    EXPECT_EQ(RegisterTLB("KestrumTest.tlb", rmRegister), rrOK);
    EXPECT_TRUE(AnsiSameText(ReadText(HKEY_CLASSES_ROOT, TypeLibVersionKey + platform), path))
        << ReadText(HKEY_CLASSES_ROOT, TypeLibVersionKey + platform);
    EXPECT_EQ(RegisterTLB("KestrumTest.tlb", rmUnregister), rrOK);
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, TypeLibVersionKey));
    EXPECT_EQ(RegisterTLB("Absent.tlb", rmRegister), rrLoadFail);
}

TEST_F(ActiveXTest, RegisterTlbAnswersEachFailureWithItsCode) {
    const std::string notTlb = Temp.Write("Компоненты\\text.tlb", "not a type library\r\n");
    const std::string library = Copy("noentries.ocx", Dir);
    for (uint8_t mode : {rmRegister, rmUnregister}) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(RegisterTLB(Dir + "absent.tlb", mode), rrLoadFail);
        EXPECT_EQ(RegisterTLB(notTlb, mode), rrOleError);
        EXPECT_EQ(RegisterTLB(library, mode), rrOleError);
    }
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, TypeLibKey));
}

HRESULT WINAPI RefusingRegisterTypeLib(ITypeLib*, const OLECHAR*, const OLECHAR*) {
    return TYPE_E_REGISTRYACCESS;
}

TEST_F(ActiveXTest, RegisterTlbGivesOleErrorWhenRegisteringFails) {
    const std::string path = Copy("KestrumTest.tlb", Dir);
    ImportHook hook("RegisterTypeLib", reinterpret_cast<void*>(&RefusingRegisterTypeLib));
    ASSERT_TRUE(hook.Installed());
    EXPECT_EQ(RegisterTLB(path, rmRegister), rrOleError);
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, TypeLibKey));
}

// Stand-ins for a system whose automation library lacks "UnRegisterTypeLib" (or is not loaded).
FARPROC(WINAPI* RealGetProcAddress)(HMODULE, LPCSTR) = nullptr;
HMODULE(WINAPI* RealGetModuleHandleA)(LPCSTR) = nullptr;
int UnregisterLookups = 0;

FARPROC WINAPI GetProcAddressWithoutUnregister(HMODULE module, LPCSTR name) {
    if (HIWORD(reinterpret_cast<ULONG_PTR>(name)) != 0 &&
        std::strcmp(name, "UnRegisterTypeLib") == 0) {
        ++UnregisterLookups;
        return nullptr;
    }
    return RealGetProcAddress(module, name);
}

HMODULE WINAPI GetModuleHandleWithoutOleAut(LPCSTR name) {
    if (name != nullptr && lstrcmpiA(name, "OLEAUT32.DLL") == 0)
        return nullptr;
    return RealGetModuleHandleA(name);
}

TEST_F(ActiveXTest, RegisterTlbGivesCode4WithoutUnRegisterTypeLib) {
    const std::string path = Copy("KestrumTest.tlb", Dir);
    ASSERT_EQ(RegisterTLB(path, rmRegister), rrOK);
    {
        ImportHook hook("GetProcAddress",
                        reinterpret_cast<void*>(&GetProcAddressWithoutUnregister));
        ASSERT_TRUE(hook.Installed());
        RealGetProcAddress = reinterpret_cast<decltype(RealGetProcAddress)>(hook.Original);
        UnregisterLookups = 0;
        EXPECT_EQ(RegisterTLB(path, rmUnregister), rrNoUnregister);
        EXPECT_EQ(UnregisterLookups, 1);
    }
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, TypeLibVersionKey));
    {
        ImportHook hook("GetModuleHandleA", reinterpret_cast<void*>(&GetModuleHandleWithoutOleAut));
        ASSERT_TRUE(hook.Installed());
        RealGetModuleHandleA = reinterpret_cast<decltype(RealGetModuleHandleA)>(hook.Original);
        EXPECT_EQ(RegisterTLB(path, rmUnregister), rrNoUnregister);
    }
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, TypeLibVersionKey));
}

TEST_F(ActiveXTest, ComponentRegisteredNeedsTheProgIdAndAnExistingServer) {
    const std::string path = Copy("probe_v1.ocx", Dir);
    EXPECT_FALSE(ComponentRegistered(OcxLine(path), false, nullptr));
    ASSERT_EQ(RegisterOCX(path, rmRegister), rrOK);
    EXPECT_TRUE(ComponentRegistered(OcxLine(path), false, nullptr));
    // The file word does not matter without the version check.
    EXPECT_TRUE(ComponentRegistered("OCX,C:\\elsewhere.ocx," + ProgId, false, nullptr));
    // A run of commas is one separator: the ProgID becomes word 2.
    EXPECT_FALSE(ComponentRegistered("OCX,,," + ProgId, false, nullptr));
    EXPECT_FALSE(ComponentRegistered("OCX," + path, false, nullptr));
    EXPECT_FALSE(ComponentRegistered("OCX," + path + ",", false, nullptr));
    EXPECT_FALSE(ComponentRegistered("OCX," + path + ",KestrumTests.Other", false, nullptr));

    DeleteFileA(LogFile.c_str());
    ASSERT_TRUE(DeleteFileA(path.c_str()));
    EXPECT_FALSE(ComponentRegistered(OcxLine(path), false, nullptr));
    EXPECT_FALSE(ComponentRegistered(OcxLine(path), true, ServerOlderThanScript));
    EXPECT_EQ(LogText(), "") << "a missing server is not registered again";
}

TEST_F(ActiveXTest, ComponentRegisteredReadsOnlyTheMachinesClasses) {
    const std::string path = Copy("probe_v1.ocx", Dir);
    // A user's own classes naming an existing server count for nothing.
    WriteText(HKEY_CURRENT_USER, "Software\\Classes\\" + ProgId + "\\CLSID", Clsid);
    WriteText(HKEY_CURRENT_USER, "Software\\Classes\\" + ClsidKey + "\\InprocServer32", path);
    EXPECT_FALSE(ComponentRegistered(OcxLine(path), false, nullptr));
    // Nor does a user's server for the machine's ProgID.
    WriteText(HKEY_LOCAL_MACHINE, "Software\\Classes\\" + ProgId + "\\CLSID", Clsid);
    EXPECT_FALSE(ComponentRegistered(OcxLine(path), false, nullptr));
    // Nor a merged view of the classes that names one: here this process's HKEY_CLASSES_ROOT is
    // made a key of the user's.
    const std::string view = "Software\\KestrumTests\\ActiveXClassesView";
    WriteText(HKEY_CURRENT_USER, view + "\\" + ProgId + "\\CLSID", Clsid);
    WriteText(HKEY_CURRENT_USER, view + "\\" + ClsidKey + "\\InprocServer32", path);
    HKEY viewKey = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, view.c_str(), 0, KEY_ALL_ACCESS, &viewKey),
              ERROR_SUCCESS);
    ASSERT_EQ(RegOverridePredefKey(HKEY_CLASSES_ROOT, viewKey), ERROR_SUCCESS);
    const bool seenThroughView =
        AnsiSameText(ReadText(HKEY_CLASSES_ROOT, ClsidKey + "\\InprocServer32"), path);
    const bool registered = ComponentRegistered(OcxLine(path), false, nullptr);
    RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);
    RegCloseKey(viewKey);
    DeleteTree(HKEY_CURRENT_USER, view);
    EXPECT_TRUE(seenThroughView);
    EXPECT_FALSE(registered);

    WriteText(HKEY_LOCAL_MACHINE, "Software\\Classes\\" + ClsidKey + "\\InprocServer32", path);
    EXPECT_TRUE(ComponentRegistered(OcxLine(path), false, nullptr));
}

TEST_F(ActiveXTest, ComponentRegisteredComparesTheServerWithTheScriptsVersion) {
    struct Case {
        const char* build;
        const char* versionSpec;
        const char* targetName;
        bool registrationFails;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"probe_v1.ocx", "2.3", "probe.ocx", false, true},
        {"probe_v2.ocx", "2.3", "probe.ocx", false, false},
        {"probe_v2.ocx", "2.5", "PROBE.OCX", false, false},
        {"probe_v2.ocx", "2.5.0.1", "probe.ocx", false, true},
        // The whole rule: "12.0" is newer than 2.1, where "2.0" would not be.
        {"probe_v1.ocx", "12.0", "probe.ocx", false, true},
        {"probe_v2.ocx", "3", "probe.ocx", false, true},
        // A date rule or none asks for no version.
        {"probe_v1.ocx", "d20200101", "probe.ocx", false, false},
        {"probe_v1.ocx", "", "probe.ocx", false, false},
        // No file entry of that name: no requirement.
        {"probe_v1.ocx", "2.3", "other.ocx", false, false},
        // A server without version information is outdated.
        {"probe_nover.ocx", "1.0", "probe.ocx", false, true},
        {"probe_nover.ocx", "d0", "other.ocx", false, true},
        // Only once it registered again without error.
        {"probe_nover.ocx", "1.0", "probe.ocx", true, false},
        {"probe_v1.ocx", "2.3", "probe.ocx", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.build) + " against \"" + c.versionSpec + "\" of " +
                     c.targetName + (c.registrationFails ? ", registration failing" : ""));
        ASSERT_TRUE(CreateDirectoryA((Dir + "case\\").c_str(), nullptr));
        const std::string path = Copy(c.build, Dir + "case\\", "probe.ocx");
        FileEntries.assign(1, TFileEntry{});
        FileEntries[0].ArcName = "probe.ocx";
        FileEntries[0].TargetName = c.targetName;
        FileEntries[0].VersionSpec = c.versionSpec;
        ASSERT_EQ(RegisterOCX(path, rmRegister), rrOK);
        // Gone before the check, back after it: the server was registered again.
        DeleteTree(HKEY_CLASSES_ROOT, ClsidKey + "\\ProgID");
        DeleteFileA(LogFile.c_str());
        SetEnv("KESTRUM_OCX_RESULT", c.registrationFails ? "1" : "");

        EXPECT_EQ(ComponentRegistered("OCX,#SD\\probe.ocx," + ProgId, true, ServerOlderThanScript),
                  c.expected);
        EXPECT_TRUE(AnsiSameText(LogText(), "DllRegisterServer|" +
                                                ExcludeTrailingBackslash(Dir + "case\\") + "\r\n"))
            << LogText();
        EXPECT_EQ(KeyExists(HKEY_CLASSES_ROOT, ClsidKey + "\\ProgID"), !c.registrationFails);

        SetEnv("KESTRUM_OCX_RESULT", "");
        CleanRegistry();
        TempDir::RemoveTree(Dir + "case\\");
    }
}

} // namespace
