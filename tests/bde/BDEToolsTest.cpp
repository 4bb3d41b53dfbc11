#include "BDETools.h"
#include "RemoveBDE.h"
#include "SetupMethods.h"

#include "../unpack/RunFixture.h"
#include "BDEMachine.h"

#include <sddl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace bde;

namespace {

// The stand-in engine, copied where a test puts it. Only the engine key's "DLLPATH" makes a
// copy the engine: nothing here puts one where the library search would find it.
class BDEToolsTest : public RunFixture {
protected:
    void TearDown() override {
        IniBDE = 0;
        IniBDEVersion.clear();
        RunFixture::TearDown();
    }

    // The stand-in, named as the engine's libraries, in a folder of dir.
    std::string PlaceEngine(const std::string& sub, const char* build = "IDAPI32.DLL") {
        const std::string engine = dir.Path + sub;
        CreateDirectoryA(engine.c_str(), nullptr);
        EXPECT_TRUE(
            CopyFileA(StandInPath(build).c_str(), (engine + "\\idapi32.dll").c_str(), FALSE));
        EXPECT_TRUE(
            CopyFileA(StandInPath(build).c_str(), (engine + "\\idsql32.dll").c_str(), FALSE));
        return engine;
    }

    // The same, named by the engine key as the engine's folder.
    std::string InstallEngine(const std::string& sub, const char* build = "IDAPI32.DLL") {
        const std::string engine = PlaceEngine(sub, build);
        SetText(EngineKey, "DLLPATH", engine);
        return engine;
    }

    static void StandIn(const char* name, DWORD value) {
        SetDword(StandInKey(), name, value, HKEY_CURRENT_USER);
    }

    TBDEMachine machine;
};

} // namespace

struct TWorksCase {
    const char* Name;
    DWORD InitResult;
    DWORD FailOrdinal;
    bool Works;
    const char* Calls;
};

void PrintTo(const TWorksCase& c, std::ostream* os) {
    *os << c.Name;
}

class WorksCases : public BDEToolsTest, public ::testing::WithParamInterface<TWorksCase> {};

TEST_P(WorksCases, StartsOpensAndClosesThreeCursorsAndStops) {
    InstallEngine("BDE");
    StandIn("InitResult", GetParam().InitResult);
    StandIn("FailOrdinal", GetParam().FailOrdinal);

    EXPECT_EQ(BDEWorks(), GetParam().Works);

    EXPECT_EQ(StandInCalls(), GetParam().Calls);
    // The library is let go, so that an outdated engine can be removed afterwards.
    EXPECT_EQ(GetModuleHandleA("IDAPI32.DLL"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WorksCases,
    ::testing::Values(
        TWorksCase{"works", 0, 0, true, "init 500;82;close 82;80;close 80;37;close 37;exit;"},
        TWorksCase{"first_call_fails", 0, 82, false, "init 500;82;exit;"},
        TWorksCase{"second_call_fails", 0, 80, false, "init 500;82;close 82;80;exit;"},
        TWorksCase{"third_call_fails", 0, 37, false, "init 500;82;close 82;80;close 80;37;exit;"},
        TWorksCase{"does_not_start", 0x2108, 0, false, "init 500;"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(BDEToolsTest, NoEngineLibraryDoesNotWork) {
    SetText(EngineKey, "DLLPATH", dir.Path);
    EXPECT_FALSE(BDEWorks());
    EXPECT_EQ(StandInCalls(), "");
}

namespace {

// Where a copy of the engine library is planted.
enum TPlace { BesideProgram, CurrentFolder, DriveRoot };

// A stand-in copy with version information, named as the engine library, put where the library
// search would find it or at the drive's root; removed again at the end.
class TPlantedCopy {
public:
    TPlantedCopy(TPlace where, const std::string& currentDir) {
        char program[MAX_PATH];
        const DWORD n = GetModuleFileNameA(nullptr, program, sizeof program);
        const std::string programFile(program, n);
        switch (where) {
        case BesideProgram:
            Path = programFile.substr(0, programFile.rfind('\\') + 1) + "IDAPI32.DLL";
            break;
        case CurrentFolder:
            Path = currentDir + "IDAPI32.DLL";
            break;
        case DriveRoot:
            Path = "C:\\idapi32.dll";
            break;
        }
        EXPECT_TRUE(CopyFileA(StandInPath("IDAPI32.DLL").c_str(), Path.c_str(), FALSE)) << Path;
    }
    ~TPlantedCopy() { EXPECT_TRUE(DeleteFileA(Path.c_str())) << Path; }
    TPlantedCopy(const TPlantedCopy&) = delete;
    TPlantedCopy& operator=(const TPlantedCopy&) = delete;

    std::string Path;
};

} // namespace

struct TPlantedCase {
    const char* Name;
    TPlace Where;
    bool Key;            // the engine key exists
    const char* DllPath; // "@" stands for the installed engine's folder; nullptr: no value;
                         // "#": a value that is not text
    bool Installed;      // the installed engine is the one asked
};

void PrintTo(const TPlantedCase& c, std::ostream* os) {
    *os << c.Name;
}

class PlantedCopies : public BDEToolsTest, public ::testing::WithParamInterface<TPlantedCase> {};

TEST_P(PlantedCopies, AreNeverLoadedAndOnlyTheEngineInItsFolderIsAsked) {
    const TPlantedCase& c = GetParam();
    // The installed engine carries no version information, the planted copy does: a version
    // accepted would come from the planted copy.
    const std::string engine = PlaceEngine("Engine", "IDAPI32-nover.DLL");
    const std::string current = dir.Path + "Current\\";
    CreateDirectoryA(current.c_str(), nullptr);
    ASSERT_TRUE(SetCurrentDirectoryA(current.c_str()));
    const TPlantedCopy planted(c.Where, current);
    if (c.Key)
        SetText(EngineKey, "UseCount", "1");
    if (c.DllPath != nullptr && c.DllPath[0] == '#') {
        SetDword(EngineKey, "DLLPATH", 7);
    } else if (c.DllPath != nullptr) {
        std::string value = c.DllPath;
        for (size_t at; (at = value.find('@')) != std::string::npos;)
            value.replace(at, 1, engine);
        SetText(EngineKey, "DLLPATH", value);
    }

    EXPECT_EQ(BDEWorks(), c.Installed);
    EXPECT_FALSE(BDEVersionOK());

    EXPECT_EQ(StandInLoaded(), c.Installed ? engine + "\\idapi32.dll;" : "");
    EXPECT_EQ(StandInCalls(),
              c.Installed ? "init 500;82;close 82;80;close 80;37;close 37;exit;" : "");
    EXPECT_EQ(GetModuleHandleA(planted.Path.c_str()), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PlantedCopies,
    ::testing::Values(
        TPlantedCase{"beside_the_program_without_engine_key", BesideProgram, false, nullptr, false},
        TPlantedCase{"in_the_current_folder_without_engine_key", CurrentFolder, false, nullptr,
                     false},
        TPlantedCase{"beside_the_program_without_path", BesideProgram, true, nullptr, false},
        TPlantedCase{"in_the_current_folder_without_path", CurrentFolder, true, nullptr, false},
        TPlantedCase{"in_the_current_folder_with_an_empty_path", CurrentFolder, true, ";;", false},
        // A folder that is no full path is not looked for from the current folder.
        TPlantedCase{"in_the_current_folder_named_relatively", CurrentFolder, true, ".", false},
        // An unreadable path names no folder, not the drive's root either.
        TPlantedCase{"in_the_drive_root_with_an_unreadable_path", DriveRoot, true, "#", false},
        TPlantedCase{"beside_the_program_with_the_engine_installed", BesideProgram, true, "@",
                     true},
        TPlantedCase{"in_the_current_folder_with_the_engine_installed", CurrentFolder, true, "@;.",
                     true}),
    [](const auto& info) { return std::string(info.param.Name); });

struct TVersionCase {
    const char* Name;
    const char* DllPath; // "@" stands for the engine's folder; nullptr: no value
    const char* Required;
    bool OK;
};

void PrintTo(const TVersionCase& c, std::ostream* os) {
    *os << c.Name;
}

class VersionCases : public BDEToolsTest, public ::testing::WithParamInterface<TVersionCase> {};

TEST_P(VersionCases, TheEngineLibraryIsAtLeastTheRequiredVersion) {
    const std::string engine = PlaceEngine("BDE");
    SetCurrentDirectoryA(dir.Path.c_str());
    if (GetParam().DllPath != nullptr) {
        std::string value = GetParam().DllPath;
        for (size_t at; (at = value.find('@')) != std::string::npos;)
            value.replace(at, 1, engine);
        SetText(EngineKey, "DLLPATH", value);
    } else {
        SetText(EngineKey, "UseCount", "1");
    }
    IniBDEVersion = GetParam().Required;

    EXPECT_EQ(BDEVersionOK(), GetParam().OK);
}

INSTANTIATE_TEST_SUITE_P(Table, VersionCases,
                         ::testing::Values(TVersionCase{"same", "@", "5.2.0.2", true},
                                           TVersionCase{"older_required", "@", "5.1", true},
                                           TVersionCase{"nothing_required", "@", "", true},
                                           TVersionCase{"newer_build", "@", "5.2.0.3", false},
                                           TVersionCase{"newer_major", "@", "6", false},
                                           TVersionCase{"trailing_backslash", "@\\", "5.2", true},
                                           // The first folder of several is the engine's.
                                           TVersionCase{"first_of_two", "@;C:\\Other", "5.2", true},
                                           TVersionCase{"second_of_two", "C:\\Other;@", "5.2",
                                                        false},
                                           TVersionCase{"no_such_folder", "C:\\Other", "", false},
                                           // The current folder holds the engine's folder: a
                                           // relative name is no engine folder.
                                           TVersionCase{"relative_folder", "BDE", "", false},
                                           TVersionCase{"no_path_value", nullptr, "", false}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(BDEToolsTest, WithoutPathTheCurrentFolderIsNotLookedIn) {
    const std::string engine = PlaceEngine("BDE");
    SetText(EngineKey, "UseCount", "1");
    SetCurrentDirectoryA(engine.c_str());
    EXPECT_FALSE(BDEVersionOK());
}

TEST_F(BDEToolsTest, ALibraryWithoutVersionInformationOrWithoutEngineKeyIsNotOK) {
    const std::string engine = PlaceEngine("BDE", "IDAPI32-nover.DLL");
    EXPECT_FALSE(BDEVersionOK());
    SetText(EngineKey, "DLLPATH", engine);
    EXPECT_FALSE(BDEVersionOK());
}

TEST_F(BDEToolsTest, TheEngineFolderComesFromTheRegistryOrTheDefault) {
    char windows[MAX_PATH];
    GetWindowsDirectoryA(windows, sizeof windows);
    const std::string fallback =
        std::string(windows, 2) + "\\Program Files\\Borland\\Common Files\\BDE";
    EXPECT_EQ(GetBDEDir(), fallback);
    // A key without "DLLPATH".
    SetText(EngineKey, "UseCount", "1");
    EXPECT_EQ(GetBDEDir(), fallback);
    // The first folder, only when it is a full path.
    const struct {
        const char* Path;
        const char* Dir; // nullptr: the default
    } cases[] = {
        {";D:\\Engine\\;;E:\\Second", "D:\\Engine\\"},
        {"D:\\Engine", "D:\\Engine"},
        {"\\\\server\\share\\BDE", "\\\\server\\share\\BDE"},
        {"", nullptr},
        {";;", nullptr},
        {"BDE", nullptr},
        {"BDE;D:\\Engine", nullptr},
        {"\\BDE", nullptr},
        {"D:BDE", nullptr},
        {"D:", nullptr},
        {"\\\\.\\C:\\BDE", nullptr},
    };
    for (const auto& c : cases) {
        SetText(EngineKey, "DLLPATH", c.Path);
        EXPECT_EQ(GetBDEDir(), c.Dir ? c.Dir : fallback) << c.Path;
    }
    SetDword(EngineKey, "DLLPATH", 7);
    EXPECT_EQ(GetBDEDir(), fallback);
}

namespace {

// The configuration lines as they must stand in the registry, "#BDE" made the folder.
std::vector<std::pair<std::string, std::string>> ExpectedValues(const char* const* lines, size_t n,
                                                                const std::string& engine) {
    std::vector<std::pair<std::string, std::string>> values;
    std::string key;
    for (size_t i = 0; i < n; ++i) {
        std::string line = lines[i];
        if (line.rfind("@=", 0) == 0) {
            key = line.substr(2);
            continue;
        }
        if (line.find("#BDE") != std::string::npos)
            line.replace(line.find("#BDE"), 4, engine);
        const size_t eq = line.find('=');
        values.push_back({key + "\\" + line.substr(0, eq), line.substr(eq + 1)});
    }
    return values;
}

void ExpectWritten(const std::vector<std::pair<std::string, std::string>>& values, bool there) {
    for (const auto& [path, value] : values) {
        const size_t cut = path.rfind('\\');
        if (there)
            EXPECT_EQ(GetText(path.substr(0, cut), path.substr(cut + 1)), value) << path;
        else
            EXPECT_FALSE(ValueExists(path.substr(0, cut), path.substr(cut + 1))) << path;
    }
}

} // namespace

TEST_F(BDEToolsTest, TheTablesHaveTheirLines) {
    int keys = 0;
    for (const char* line : BDEConfig)
        keys += std::string(line).rfind("@=", 0) == 0;
    EXPECT_EQ(keys, 12);
    EXPECT_STREQ(BDEConfig[72], "BLAPIPATH=#BDE");
    EXPECT_STREQ(FoxProConfig[5], "LEVEL=25");
}

struct TSetupCase {
    const char* Name;
    int32_t IniBDE;
    bool FoxPro;
};

void PrintTo(const TSetupCase& c, std::ostream* os) {
    *os << c.Name;
}

class SetupCases : public BDEToolsTest, public ::testing::WithParamInterface<TSetupCase> {};

TEST_P(SetupCases, AFreshEngineIsConfiguredRegisteredAndRolledBackExactly) {
    const std::string engine = PlaceEngine("BDE");
    // Another product's language key and a value of its own, which the rollback must give back.
    SetText(LangKey, "BLAPIPATH", "C:\\Elsewhere");
    SetText(LangKey, "Other", "kept");
    const TKeyTree before = ReadTree(HKEY_LOCAL_MACHINE, BorlandKey);
    BDEDir = engine + "\\";
    IniBDE = GetParam().IniBDE;
    InstallRun.BDEMode = bmFiles | bmRegister | bmCount;

    RegisterBDE();

    ExpectWritten(ExpectedValues(BDEConfig, 73, engine), true);
    ExpectWritten(ExpectedValues(FoxProConfig, 6, engine), GetParam().FoxPro);
    EXPECT_EQ(GetText(EngineKey, "UseCount"), "0");
    EXPECT_EQ(GetText(LangKey, "Other"), "kept");
    EXPECT_EQ(StandInCalls(), "register " + engine + "\\idapi32.dll in " + engine + ";register " +
                                  engine + "\\idsql32.dll in " + engine + ";");
    EXPECT_EQ(CurrentDir(), machine.DirBefore);
    EXPECT_EQ(GetText("KestrumTests.BDEStandIn.idsql32.dll", "", HKEY_CLASSES_ROOT),
              engine + "\\idsql32.dll");

    RollbackInstallation();
    EXPECT_TRUE(ReadTree(HKEY_LOCAL_MACHINE, BorlandKey) == before);
    // Their registration goes too.
    for (const auto& [root, key] : StandInRegistrationKeys())
        EXPECT_FALSE(KeyExists(key, root)) << key;
}

INSTANTIATE_TEST_SUITE_P(Table, SetupCases,
                         ::testing::Values(TSetupCase{"plain", 2, false},
                                           TSetupCase{"below_foxpro", 4, false},
                                           TSetupCase{"foxpro", 5, true}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(BDEToolsTest, AConfiguredEngineIsNeitherRewrittenNorCountedAgain) {
    const std::string engine = PlaceEngine("BDE");
    SetText(EngineKey, "DLLPATH", "C:\\Old");
    SetText(EngineKey, "UseCount", "3");
    const TKeyTree before = ReadTree(HKEY_LOCAL_MACHINE, BorlandKey);
    BDEDir = engine;
    IniBDE = 5;
    InstallRun.BDEMode = bmFiles | bmRegister | bmCount;

    RegisterBDE();

    EXPECT_TRUE(ReadTree(HKEY_LOCAL_MACHINE, BorlandKey) == before);
    EXPECT_TRUE(InstallRun.WrittenRegValues.empty());
    EXPECT_EQ(StandInCalls(), "");
}

TEST_F(BDEToolsTest, AnOutdatedWorkingEngineIsRemovedAndAFreshOneSetUpUncounted) {
    // What the install procedure does with a working engine that is too old.
    dir.Write("keep.txt", "x");
    const std::string engine = PlaceEngine("BDE");
    SetText(EngineKey, "DLLPATH", engine);
    SetText(EngineKey, "UseCount", "2");
    SetText(LangKey, "BLAPIPATH", engine);
    IniBDEVersion = "6.0";
    IniBDE = 2;
    ASSERT_TRUE(BDEWorks());
    ASSERT_FALSE(BDEVersionOK());

    UninstallBDE(true);
    EXPECT_FALSE(KeyExists(BorlandKey));
    EXPECT_FALSE(FileThere(engine + "\\idapi32.dll"));

    // The new engine's files come with the package.
    PlaceEngine("BDE");
    EXPECT_EQ(GetBDEDir().substr(1), ":\\Program Files\\Borland\\Common Files\\BDE");
    BDEDir = engine;
    InstallRun.BDEMode = bmFiles | bmRegister | bmCount;
    RegisterBDE();
    EXPECT_EQ(GetText(EngineKey, "DLLPATH"), engine);
    EXPECT_EQ(GetText(EngineKey, "UseCount"), "0");
    EXPECT_TRUE(BDEWorks());
    IniBDEVersion = "5.2";
    EXPECT_TRUE(BDEVersionOK());
}

namespace {

// Opens the key with these rights, or none when the system refuses.
HKEY OpenWith(const std::string& key, REGSAM rights) {
    HKEY h = nullptr;
    return RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, rights, &h) == ERROR_SUCCESS ? h
                                                                                          : nullptr;
}

// Gives the key a list of rights for everyone, in the system's text form.
bool SetRights(const std::string& key, const char* sddl) {
    HKEY h = OpenWith(key, WRITE_DAC);
    PSECURITY_DESCRIPTOR sd = nullptr;
    bool done = h != nullptr && ConvertStringSecurityDescriptorToSecurityDescriptorA(
                                    sddl, SDDL_REVISION_1, &sd, nullptr);
    if (done)
        done = RegSetKeySecurity(h, DACL_SECURITY_INFORMATION, sd) == ERROR_SUCCESS;
    LocalFree(sd);
    if (h != nullptr)
        RegCloseKey(h);
    return done;
}

} // namespace

TEST_F(BDEToolsTest, AKeyThatCannotBeMadeIsFatalErrorSevenAndNothingStays) {
    // Below a volatile key the system makes no lasting key.
    HKEY borland = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, BorlandKey, 0, nullptr, REG_OPTION_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, &borland, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(borland);
    HKEY probe = nullptr;
    ASSERT_NE(RegCreateKeyExA(HKEY_LOCAL_MACHINE, EngineKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &probe, nullptr),
              ERROR_SUCCESS)
        << "the system made a lasting key below a volatile one";
    const TKeyTree before = ReadTree(HKEY_LOCAL_MACHINE, BorlandKey);
    BDEDir = PlaceEngine("BDE");
    IniBDE = 2;
    InstallRun.BDEMode = bmFiles | bmRegister | bmCount;

    const std::string text = ExpectFatal([] { RegisterBDE(); });

    EXPECT_EQ(text, FatalErrorText(ErrValueWrite, "SOFTWARE\\Borland\\Database Engine\\DLLPATH"));
    EXPECT_TRUE(ReadTree(HKEY_LOCAL_MACHINE, BorlandKey) == before);
    EXPECT_EQ(StandInCalls(), "");
}

TEST_F(BDEToolsTest, AKeyThatDoesNotOpenLateInTheSetUpIsFatalAndTheRollbackRemovesTheRest) {
    SetText(LangKey, "BLAPIPATH", "C:\\Elsewhere");
    // Everyone may read the language key and delete it, nothing else.
    ASSERT_TRUE(SetRights(LangKey, "D:(A;;KR;;;WD)(A;;SD;;;WD)(A;;WD;;;WD)"));
    HKEY probe = OpenWith(LangKey, KEY_ALL_ACCESS);
    if (probe != nullptr) {
        RegCloseKey(probe);
        SetRights(LangKey, "D:(A;;KA;;;WD)");
        FAIL() << "the system opened a key for writing against its rights";
    }
    const TKeyTree before = ReadTree(HKEY_LOCAL_MACHINE, BorlandKey);
    BDEDir = PlaceEngine("BDE");
    IniBDE = 5;
    InstallRun.BDEMode = bmFiles | bmRegister | bmCount;

    const std::string text = ExpectFatal([] { RegisterBDE(); });

    EXPECT_EQ(text, FatalErrorText(ErrValueWrite, "SOFTWARE\\Borland\\BLW32\\BLAPIPATH"));
    EXPECT_TRUE(ReadTree(HKEY_LOCAL_MACHINE, BorlandKey) == before);
    EXPECT_FALSE(KeyExists(EngineKey));
    EXPECT_EQ(StandInCalls(), "");
    EXPECT_TRUE(SetRights(LangKey, "D:(A;;KA;;;WD)"));
}
