// Runs that end in a fatal error or a cancel: whatever the fault and wherever it comes, the machine
// is afterwards as it was before the run.
#include <windows.h>

#include "BDETools.h"
#include "FullPackage.h"
#include "WideText.h"

#include "../common/OwnMachineRegistry.h"
#include "../common/PendingRenames.h"
#include "../common/RegKeys.h"

#include <gmock/gmock.h>

namespace {

using ::testing::HasSubstr;

constexpr TRunStep NoBreak = static_cast<TRunStep>(0);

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
    // When this step begins the case acts on the machine (NoBreak: never).
    TRunStep ActAt = NoBreak;
    void (*Act)(Faults&) = nullptr;
    // The rollback warns that the engine's update is unfinished.
    bool EngineWarning = false;
    // The rollback leaves a file to be put back at the next start of Windows.
    bool LeftForTheNextStart = false;
};

void PrintTo(const TFaultCase& c, std::ostream* os) {
    *os << c.Name;
}

class Faults : public FullRun, public ::testing::WithParamInterface<TFaultCase> {
public:
    void TearDown() override {
        if (mapped)
            FreeLibrary(mapped);
        ownMachine.reset();
        ForgetPendingRenames(ToWide(dir.Path));
        FullRun::TearDown();
    }
    // An older uninstaller at the target, which the package's newer one replaces.
    void OlderUninstallerThere(const std::string& fixture = "") {
        uninstallerFixture = FixturePath("ver1234.dll");
        CreateDirectoryA(programFiles.c_str(), nullptr);
        CreateDirectoryA(dest.c_str(), nullptr);
        if (fixture.empty())
            dir.Write(dest.substr(dir.Path.size()) + "Kestrum.exe", "an older uninstaller");
        else
            ASSERT_TRUE(CopyFileA(fixture.c_str(), (dest + "Kestrum.exe").c_str(), FALSE));
    }
    // A working engine, older than the package asks, which the run removes and sets up anew.
    void OutdatedEngineThere() {
        ASSERT_NO_FATAL_FAILURE(UseEngine());
        bde::SetText(bde::EngineKey, "DLLPATH", engineDir);
        bde::SetText(bde::EngineKey, "UseCount", "2");
        bde::SetText(bde::LangKey, "BLAPIPATH", engineDir);
        // As the window's first showing reads it.
        BDEDir = GetBDEDir();
        bde = 3;
        bdeVersion = "6.0";
    }

    HMODULE mapped = nullptr;
    std::string refusedKey;
    std::unique_ptr<TOwnMachineRegistry> ownMachine;
    // What the case adds to the run's scope.
    std::vector<std::pair<HKEY, std::string>> moreKeys;
    TMachineScope scope;
    TMachineSnapshot before;
};

void Nothing(Faults&) {}

// The state the machine must come back to is taken when the case's step begins.
void TakeTheStateAgain(Faults& t) {
    t.before = TakeSnapshot(t.scope);
}

// The window's view with a person pressing Break, and the case acting when its step begins.
class TActingView : public TBreakingView {
public:
    TActingView(Faults& test, const TFaultCase& c)
        : TBreakingView(*frmInstall, c.BreakAt, c.BreakAfterUnpacking), Test(test), Case(c) {}
    void ShowStep(TRunStep step) override {
        if (Case.Act && step == Case.ActAt)
            Case.Act(Test);
        TBreakingView::ShowStep(step);
    }

private:
    Faults& Test;
    const TFaultCase& Case;
};

// The script asks for no folders, so ipDirs is never added.
const uint8_t UpToTheFiles = ipOldFiles;
const uint8_t UpToTheRegistry = UpToTheFiles | ipFiles | ipRegistry;

std::string UninstallerCopyError(Faults& t) {
    return FatalErrorText(ErrArchive, "Ошибка копирования файла " + t.dest + "Kestrum.exe");
}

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
         ASSERT_TRUE(regkeys::SetKeyRights(HKEY_CURRENT_USER, t.refusedKey, ReadOnlyRights));
         HKEY probe = nullptr;
         ASSERT_NE(RegOpenKeyExA(HKEY_CURRENT_USER, t.refusedKey.c_str(), 0, KEY_SET_VALUE, &probe),
                   ERROR_SUCCESS)
             << "the system opened a read-only key for writing";
     },
     [](Faults& t) {
         EXPECT_TRUE(regkeys::SetKeyRights(HKEY_CURRENT_USER, t.refusedKey, AllRights));
     },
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
    {"UninstallerInUse", rsUninstaller, [](Faults& t) { t.OlderUninstallerThere(); },
     [](Faults& t) {
         // Held open without sharing, as a running uninstaller holds its file.
         t.locked = CreateFileA((t.dest + "Kestrum.exe").c_str(), GENERIC_READ, 0, nullptr,
                                OPEN_EXISTING, 0, nullptr);
         ASSERT_NE(t.locked, INVALID_HANDLE_VALUE);
     },
     [](Faults& t) { t.Unlock(); }, NoBreak, false, UninstallerCopyError, UpToTheRegistry},
    // The copy aside succeeds, the copy over it does not: the copy aside is not needed.
    {"UninstallerRunning", rsUninstaller, [](Faults& t) { t.OlderUninstallerThere(); },
     [](Faults& t) { t.HoldAsARunningProgram(t.dest + "Kestrum.exe"); },
     [](Faults& t) { t.Unlock(); }, NoBreak, false, UninstallerCopyError, UpToTheRegistry},
    {"UninstallerMappedAsAProgram", rsUninstaller,
     [](Faults& t) { t.OlderUninstallerThere(full_package::ActiveXFixture("probe_nover.ocx")); },
     [](Faults& t) {
         t.mapped =
             LoadLibraryExA((t.dest + "Kestrum.exe").c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
         ASSERT_NE(t.mapped, nullptr);
     },
     [](Faults& t) {
         FreeLibrary(t.mapped);
         t.mapped = nullptr;
     },
     NoBreak, false, UninstallerCopyError, UpToTheRegistry},
    // The new uninstaller is started once it is there; the old one can only come back at the next
    // start of Windows.
    {"UninstallerRunningOnceReplaced", rsShortcuts, [](Faults& t) { t.OlderUninstallerThere(); },
     Nothing, [](Faults& t) { t.Unlock(); }, rsUninstallEntry, false, nullptr,
     UpToTheRegistry | ipShortcuts, rsUninstallEntry,
     [](Faults& t) { t.HoldAsARunningProgram(t.dest + "Kestrum.exe"); }, false, true},
    {"EngineFailsAndItsLanguageKeyIsRefused", rsRegistry,
     [](Faults& t) {
         t.UseEngine();
         FullRun::StandIn("InitResult", 0x2108);
         t.bde = 2;
         t.bdeVersion = "5.0";
         bde::SetText(bde::LangKey, "BLAPIPATH", "C:\\Elsewhere");
     },
     [](Faults&) {
         ASSERT_TRUE(regkeys::SetKeyRights(HKEY_LOCAL_MACHINE, bde::LangKey, ReadOnlyRights));
     },
     [](Faults&) {
         EXPECT_TRUE(regkeys::SetKeyRights(HKEY_LOCAL_MACHINE, bde::LangKey, AllRights));
     },
     NoBreak, false,
     [](Faults&) { return FatalErrorText(ErrValueWrite, "SOFTWARE\\Borland\\BLW32\\BLAPIPATH"); },
     UpToTheRegistry},
    // The old engine stays removed (the warning says so); the new one goes.
    {"OutdatedEngineReplacedAndTheRunCancelledOnceTheNewOneIsSetUp", rsRegistry,
     [](Faults& t) { t.OutdatedEngineThere(); }, Nothing, Nothing, rsRegistry, false, nullptr,
     UpToTheRegistry | ipOldBDE | ipBDE, rsFolders, TakeTheStateAgain, true},
    {"OutdatedEngineReplacedAndTheRunFailsAfterItIsSetUp", rsUninstaller,
     [](Faults& t) {
         t.OutdatedEngineThere();
         t.OlderUninstallerThere();
     },
     [](Faults& t) { t.HoldAsARunningProgram(t.dest + "Kestrum.exe"); },
     [](Faults& t) { t.Unlock(); }, NoBreak, false, UninstallerCopyError,
     UpToTheRegistry | ipOldBDE | ipBDE, rsFolders, TakeTheStateAgain, true},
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
    // The older control that the package replaces is unregistered before the unpacking: it is
    // registered again once its file is back.
    {"OlderControlAndACancelBeforeTheUnpacking", rsUnpacking,
     [](Faults& t) { t.OlderControlThere(); }, Nothing, Nothing, rsUnpacking, false, nullptr,
     UpToTheFiles},
    {"OlderControlAndACancelBeforeConfigFiles", rsComponents,
     [](Faults& t) { t.OlderControlThere(); }, Nothing, Nothing, rsComponents, false, nullptr,
     UpToTheRegistry | ipShortcuts | ipComponents},
    // Also when it keeps its place (the overwrite question answered "Нет", or in use and replaced
    // only at the next start) or its unregistration fails half-way.
    {"OlderControlKeptAtTheQuestionAndACancelBeforeSharedCounts", rsUnpacking,
     [](Faults& t) {
         t.OlderControlThere();
         t.OlderControlKeptAtTheQuestion();
     },
     Nothing, Nothing, NoBreak, true, nullptr, UpToTheFiles},
    {"OlderControlKeptAtTheQuestionAndACancelBeforeConfigFiles", rsComponents,
     [](Faults& t) {
         t.OlderControlThere();
         t.OlderControlKeptAtTheQuestion();
     },
     Nothing, Nothing, rsComponents, false, nullptr, UpToTheRegistry | ipShortcuts | ipComponents},
    {"OlderControlInUseAndACancelBeforeSharedCounts", rsUnpacking,
     [](Faults& t) {
         t.OlderControlThere();
         t.OlderControlInUse();
     },
     Nothing, [](Faults& t) { t.Unlock(); }, NoBreak, true, nullptr, UpToTheFiles, NoBreak, nullptr,
     false, true},
    {"OlderControlInUseAndACancelBeforeConfigFiles", rsComponents,
     [](Faults& t) {
         t.OlderControlThere();
         t.OlderControlInUse();
     },
     Nothing, [](Faults& t) { t.Unlock(); }, rsComponents, false, nullptr,
     UpToTheRegistry | ipShortcuts | ipComponents, NoBreak, nullptr, false, true},
    {"OlderControlUnregistrationFailsAndACancelBeforeSharedCounts", rsUnpacking,
     [](Faults& t) {
         t.OlderControlThere();
         FullRun::OlderControlUnregistrationFails();
     },
     Nothing, Nothing, NoBreak, true, nullptr, UpToTheFiles},
    {"OlderControlUnregistrationFailsAndACancelBeforeConfigFiles", rsComponents,
     [](Faults& t) {
         t.OlderControlThere();
         FullRun::OlderControlUnregistrationFails();
     },
     Nothing, Nothing, rsComponents, false, nullptr, UpToTheRegistry | ipShortcuts | ipComponents},
    // Read-only members, one over a read-only older file: the rollback deletes the new ones and
    // puts the older one back with its attributes.
    {"ReadOnlyMembersAndACancelAfterTheUnpacking", rsSharedCounts,
     [](Faults& t) { t.MakeMembersReadOnly(true); }, Nothing, Nothing, rsSharedCounts, false,
     nullptr, UpToTheFiles | ipFiles},
    // A machine without the shared-file counts' key: the run makes it, and it goes again.
    {"CountKeyMadeAndACancelRightAfter", rsSharedCounts,
     [](Faults& t) {
         t.ownMachine = std::make_unique<TOwnMachineRegistry>(t.regKey + " machine");
         ASSERT_TRUE(t.ownMachine->Active());
         ASSERT_FALSE(regkeys::KeyExists(HKEY_LOCAL_MACHINE, SharedDllsKeyPath));
         t.moreKeys = {{HKEY_LOCAL_MACHINE, SharedDllsKeyPath}};
     },
     Nothing, Nothing, rsSharedCounts, false, nullptr, UpToTheFiles | ipFiles},
};

TEST_P(Faults, TheMachineIsAsItWasBeforeTheRun) {
    const TFaultCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(c.Arrange(*this));
    ASSERT_NO_FATAL_FAILURE(MakePackage());
    scope = Scope();
    scope.Keys.insert(scope.Keys.end(), moreKeys.begin(), moreKeys.end());
    before = TakeSnapshot(scope);
    ASSERT_NO_FATAL_FAILURE(c.Provoke(*this));

    TActingView view(*this, c);
    InstallRun.View = &view;
    DialogAnswerer warning("Внимание!", IDOK);
    // No file of the package is taken for one in use.
    DialogAnswerer lockedFile("Предупреждение", "OK");
    const std::string text = ExpectFatal([] { RunInstallation(*frmInstall); }, c.Box != nullptr);
    const SeenDialog warned = c.EngineWarning ? warning.Wait() : warning.Finish();
    EXPECT_FALSE(lockedFile.Finish().Found);
    InstallRun.View = frmInstall;
    c.Release(*this);
    // What the rollback left for the next start of Windows is done as Windows would do it.
    const size_t left = PendingRenamesBelow(ToWide(dir.Path)).size();
    CarryOutPendingRenames(ToWide(dir.Path));

    if (c.Box) {
        EXPECT_THAT(text, HasSubstr(c.Box(*this)));
    }
    EXPECT_EQ(InstallRun.FDonePhases, c.Phases);
    ASSERT_FALSE(view.Steps.empty());
    EXPECT_EQ(view.Steps.back(), c.LastStep);
    EXPECT_TRUE(view.RollbackShown);
    EXPECT_EQ(left, c.LeftForTheNextStart ? 1u : 0u);
    EXPECT_EQ(warned.Found, c.EngineWarning);
    if (c.EngineWarning) {
        EXPECT_TRUE(warned.Pressed);
        EXPECT_THAT(warned.Message, HasSubstr("Обновление версии библиотеки BDE"));
    }
    EXPECT_EQ(DifferencesText(before, TakeSnapshot(scope)), "");
    // The run's own temporary files go too, and no log was written.
    EXPECT_FALSE(DirectoryExists(InstallRun.InstallDatDir));
    EXPECT_FALSE(FileExists(dest + "install.log"));
}

INSTANTIATE_TEST_SUITE_P(Table, Faults, ::testing::ValuesIn(FaultCases),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
