// Runs that end in a fatal error or a cancel: whatever the fault and wherever it comes, the machine
// is afterwards as it was before the run.
#include <windows.h>

#include "FullPackage.h"

#include <sddl.h>

#include <gmock/gmock.h>

namespace {

using ::testing::HasSubstr;

constexpr TRunStep NoBreak = static_cast<TRunStep>(0);

// Gives a key a list of rights for everyone, in the system's text form.
bool SetKeyRights(HKEY root, const std::string& key, const char* sddl) {
    HKEY h = nullptr;
    if (RegOpenKeyExA(root, key.c_str(), 0, WRITE_DAC, &h) != ERROR_SUCCESS)
        return false;
    PSECURITY_DESCRIPTOR sd = nullptr;
    bool done =
        ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl, SDDL_REVISION_1, &sd, nullptr);
    if (done)
        done = RegSetKeySecurity(h, DACL_SECURITY_INFORMATION, sd) == ERROR_SUCCESS;
    LocalFree(sd);
    RegCloseKey(h);
    return done;
}

// Read, delete and change the rights: nothing else.
constexpr char ReadOnlyRights[] = "D:(A;;KR;;;WD)(A;;SD;;;WD)(A;;WD;;;WD)";
constexpr char AllRights[] = "D:(A;;KA;;;WD)";

void MakeKey(HKEY root, const std::string& key, DWORD options = 0) {
    HKEY h = nullptr;
    ASSERT_EQ(RegCreateKeyExA(root, key.c_str(), 0, nullptr, options, KEY_ALL_ACCESS, nullptr, &h,
                              nullptr),
              ERROR_SUCCESS)
        << key;
    RegCloseKey(h);
}

class Faults;

struct TFaultCase {
    const char* Name;
    // The step the run was in when it ended.
    TRunStep LastStep;
    // Before the package is built and the machine's state is taken.
    void (*Arrange)(Faults&);
    // After the state is taken, just before the run; and after it, before the state is taken
    // again.
    void (*Provoke)(Faults&);
    void (*Release)(Faults&);
    // A person presses Break when this step begins, or when the unpacking has shown its end.
    TRunStep BreakAt;
    bool BreakAfterUnpacking;
    // The fatal error's text; nullptr: the run ends silently.
    std::string (*Box)(Faults&);
    // The phases done when the run ended.
    uint8_t Phases;
};

void PrintTo(const TFaultCase& c, std::ostream* os) {
    *os << c.Name;
}

class Faults : public FullRun, public ::testing::WithParamInterface<TFaultCase> {
public:
    void TearDown() override {
        if (locked != INVALID_HANDLE_VALUE)
            CloseHandle(locked);
        FullRun::TearDown();
    }
    HANDLE locked = INVALID_HANDLE_VALUE;
    std::string refusedKey;
};

void Nothing(Faults&) {}

// The script asks for no folders, so ipDirs is never added.
const uint8_t UpToTheFiles = ipOldFiles;
const uint8_t UpToTheRegistry = UpToTheFiles | ipFiles | ipRegistry;

const TFaultCase FaultCases[] = {
    {"PackProgramExitsOutOfRange", rsRunLibs,
     [](Faults& t) { t.AddProgramPack("setup.rar", 7, 0, 2); }, Nothing, Nothing, NoBreak, false,
     [](Faults& t) { return FatalErrorText(ErrPackFailed, t.package + "setup.rar"); }, 0},
    {"PackMissing", rsRunLibs,
     [](Faults& t) {
         t.AddProgramPack("setup.rar", 0, 0, 0);
         DeleteFileA((t.package + "setup.rar").c_str());
     },
     Nothing, Nothing, NoBreak, false,
     [](Faults& t) { return FatalErrorText(ErrPackMissing, t.package + "setup.rar"); }, 0},
    {"RegistryKeyMadeReadOnly", rsRegistry,
     [](Faults& t) {
         t.refusedKey = t.regKey + "\\Locked";
         MakeKey(HKEY_CURRENT_USER, t.refusedKey);
         bde::SetText(t.refusedKey, "Name", "old", HKEY_CURRENT_USER);
         t.extraRegistry = {"HKCU\\" + t.refusedKey + ",S,Name,new"};
     },
     [](Faults& t) {
         ASSERT_TRUE(SetKeyRights(HKEY_CURRENT_USER, t.refusedKey, ReadOnlyRights));
         HKEY probe = nullptr;
         ASSERT_NE(RegOpenKeyExA(HKEY_CURRENT_USER, t.refusedKey.c_str(), 0, KEY_SET_VALUE, &probe),
                   ERROR_SUCCESS)
             << "the system opened a read-only key for writing";
     },
     [](Faults& t) { EXPECT_TRUE(SetKeyRights(HKEY_CURRENT_USER, t.refusedKey, AllRights)); },
     NoBreak, false, [](Faults& t) { return FatalErrorText(ErrKeyOpen, t.refusedKey); },
     UpToTheFiles | ipFiles},
    {"RegistryKeyBelowAVolatileOne", rsRegistry,
     [](Faults& t) {
         MakeKey(HKEY_CURRENT_USER, t.regKey);
         MakeKey(HKEY_CURRENT_USER, t.regKey + "\\Volatile", REG_OPTION_VOLATILE);
         t.refusedKey = t.regKey + "\\Volatile\\Lasting";
         t.extraRegistry = {"HKCU\\" + t.refusedKey + ",S,Name,new"};
     },
     Nothing, Nothing, NoBreak, false,
     [](Faults& t) { return FatalErrorText(ErrKeyCreate, t.refusedKey); }, UpToTheFiles | ipFiles},
    {"UninstallerInUse", rsUninstaller,
     [](Faults& t) {
         t.uninstallerFixture = FixturePath("ver1234.dll");
         CreateDirectoryA(t.programFiles.c_str(), nullptr);
         CreateDirectoryA(t.dest.c_str(), nullptr);
         t.dir.Write(t.dest.substr(t.dir.Path.size()) + "Kestrum.exe", "an older uninstaller");
     },
     [](Faults& t) {
         // Held open without sharing, as a running uninstaller holds its file.
         t.locked = CreateFileA((t.dest + "Kestrum.exe").c_str(), GENERIC_READ, 0, nullptr,
                                OPEN_EXISTING, 0, nullptr);
         ASSERT_NE(t.locked, INVALID_HANDLE_VALUE);
     },
     [](Faults& t) {
         CloseHandle(t.locked);
         t.locked = INVALID_HANDLE_VALUE;
     },
     NoBreak, false,
     [](Faults& t) {
         return FatalErrorText(ErrArchive, "Ошибка копирования файла " + t.dest + "Kestrum.exe");
     },
     UpToTheRegistry},
    {"EngineFailsAndItsLanguageKeyIsRefused", rsRegistry,
     [](Faults& t) {
         t.UseEngine();
         FullRun::StandIn("InitResult", 0x2108);
         t.bde = 2;
         t.bdeVersion = "5.0";
         bde::SetText(bde::LangKey, "BLAPIPATH", "C:\\Elsewhere");
     },
     [](Faults&) { ASSERT_TRUE(SetKeyRights(HKEY_LOCAL_MACHINE, bde::LangKey, ReadOnlyRights)); },
     [](Faults&) { EXPECT_TRUE(SetKeyRights(HKEY_LOCAL_MACHINE, bde::LangKey, AllRights)); },
     NoBreak, false,
     [](Faults&) { return FatalErrorText(ErrValueWrite, "SOFTWARE\\Borland\\BLW32\\BLAPIPATH"); },
     UpToTheRegistry},
    {"EngineFailsAndTheRunIsCancelledOnceItIsSetUp", rsRegistry,
     [](Faults& t) {
         t.UseEngine();
         FullRun::StandIn("InitResult", 0x2108);
         t.bde = 2;
         t.bdeVersion = "5.0";
     },
     Nothing, Nothing, rsRegistry, false, nullptr, UpToTheRegistry | ipBDE},
    {"DataVolumeDamaged", rsUnpacking, Nothing,
     [](Faults& t) {
         // One byte of the last member's packed data.
         const std::string volume = t.result.DataVolumes.at(0);
         std::string bytes = TempDir::Read(volume);
         const auto members = full_package::VolumeMembers(bytes);
         ASSERT_GE(members.size(), 5u);
         const full_package::TMemberData& last = members.back();
         ASSERT_GT(last.Size, 0u);
         bytes[last.Offset + last.Size / 2] ^= 0x5A;
         HANDLE h =
             CreateFileA(volume.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
         DWORD written = 0;
         WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
         CloseHandle(h);
     },
     Nothing, NoBreak, false, [](Faults&) { return std::string("Ошибка чтения сжатого файла "); },
     UpToTheFiles},
    // The steps before the unpacking run to their end; the unpacking stops at its first member.
    {"CancelWhileThePacksRun", rsUnpacking,
     [](Faults& t) { t.AddProgramPack("setup.rar", 0, 0, 0); }, Nothing, Nothing, rsRunLibs, false,
     nullptr, UpToTheFiles},
    {"CancelBeforeTheUnpacking", rsUnpacking, Nothing, Nothing, Nothing, rsUnpacking, false,
     nullptr, UpToTheFiles},
    {"CancelBeforeSharedCounts", rsUnpacking, Nothing, Nothing, Nothing, NoBreak, true, nullptr,
     UpToTheFiles},
    {"CancelBeforeRegistry", rsSharedCounts, Nothing, Nothing, Nothing, rsSharedCounts, false,
     nullptr, UpToTheFiles | ipFiles},
    {"CancelBeforeUninstaller", rsRegistry, Nothing, Nothing, Nothing, rsRegistry, false, nullptr,
     UpToTheRegistry},
    {"CancelBeforeUninstallEntry", rsUninstaller, Nothing, Nothing, Nothing, rsUninstaller, false,
     nullptr, UpToTheRegistry},
    {"CancelBeforeComponents", rsShortcuts, Nothing, Nothing, Nothing, rsUninstallEntry, false,
     nullptr, UpToTheRegistry | ipShortcuts},
    {"CancelBeforeConfigFiles", rsComponents, Nothing, Nothing, Nothing, rsComponents, false,
     nullptr, UpToTheRegistry | ipShortcuts | ipComponents},
};

TEST_P(Faults, TheMachineIsAsItWasBeforeTheRun) {
    const TFaultCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(c.Arrange(*this));
    ASSERT_NO_FATAL_FAILURE(MakePackage());
    const TMachineScope scope = Scope();
    const TMachineSnapshot before = TakeSnapshot(scope);
    ASSERT_NO_FATAL_FAILURE(c.Provoke(*this));

    TBreakingView view(*frmInstall, c.BreakAt, c.BreakAfterUnpacking);
    InstallRun.View = &view;
    const std::string text = ExpectFatal([] { RunInstallation(*frmInstall); }, c.Box != nullptr);
    InstallRun.View = frmInstall;
    c.Release(*this);

    if (c.Box) {
        EXPECT_THAT(text, HasSubstr(c.Box(*this)));
    }
    EXPECT_EQ(InstallRun.FDonePhases, c.Phases);
    ASSERT_FALSE(view.Steps.empty());
    EXPECT_EQ(view.Steps.back(), c.LastStep);
    EXPECT_TRUE(view.RollbackShown);
    EXPECT_EQ(DifferencesText(before, TakeSnapshot(scope)), "");
    // The run's own temporary files go too, and no log was written.
    EXPECT_FALSE(DirectoryExists(InstallRun.InstallDatDir));
    EXPECT_FALSE(FileExists(dest + "install.log"));
}

INSTANTIATE_TEST_SUITE_P(Table, Faults, ::testing::ValuesIn(FaultCases),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
