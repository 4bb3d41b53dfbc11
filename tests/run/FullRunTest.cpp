// Whole runs on the full package that complete: what the Process page shows step by step, the
// engine decision and the components the package replaces.
#include <windows.h>

#include "BDETools.h"
#include "VersionInfo.h"
#include "FullPackage.h"
#include "WideText.h"

#include "../common/PendingRenames.h"

#include <gmock/gmock.h>

#include <set>

namespace {

using Lines = std::vector<std::string>;
using ::testing::Contains;
using ::testing::Not;

// The window's view, passed through; after each call it notes what the Process page shows.
class TPageRecorder : public TInstallViewRelay {
public:
    explicit TPageRecorder(TfrmInstall& window) : TInstallViewRelay(window), Window(window) {}
    void ShowStep(TRunStep step) override {
        Window.ShowStep(step);
        Step = step;
        std::string line = "step " + std::to_string(step) + ": " + Window.CLabel->Caption();
        if (Window.CLabel->Font.Style().Contains(fsBold))
            line += " (bold)";
        if (!Window.CLabel->Visible)
            line += " (hidden)";
        // Before the unpacking and from the finishing steps on the item's name is the step's.
        if (step <= rsCopying || step >= rsUninstaller)
            line += " | " + Window.FLabel->Caption();
        if (step == rsCopying)
            line += std::string(" | bars") + (Window.FileBar->Visible ? " shown" : " hidden") +
                    (Window.PBar->Visible ? " shown" : " hidden");
        Seen.push_back(line);
    }
    void ShowStepBar(int position, int max) override {
        Window.ShowStepBar(position, max);
        const std::string line = "bar " + std::to_string(Window.FileBar->Position) + "/" +
                                 std::to_string(Window.FileBar->Max);
        // The uninstaller's copy moves its bar as often as the system reports: its last report
        // is what counts.
        if (Step == rsUninstaller && Copying && !Seen.empty() && Seen.back().rfind("bar ", 0) == 0)
            Seen.back() = line;
        else
            Seen.push_back(line);
    }
    void ShowStepItem(const std::string& name) override {
        Window.ShowStepItem(name);
        Copying = true;
        Seen.push_back("item " + Window.FLabel->Caption());
    }

    Lines Seen;

private:
    TfrmInstall& Window;
    TRunStep Step = rsSelection;
    bool Copying = false;
};

using Page = FullRun;

TEST_F(Page, EachStepShowsItsCaptionAndTheFinishingStepsTheirBars) {
    ASSERT_NO_FATAL_FAILURE(MakePackage());
    TPageRecorder page(*frmInstall);
    InstallRun.View = &page;
    RunInstallation(*frmInstall);
    InstallRun.View = frmInstall;

    const std::string copying = "Копирование файла";
    const std::string shortcuts = "Создание ярлыков и папок...";
    const std::string components = "Регистрация компонентов OCX...";
    const std::string config = "Настройка файлов конфигурации...";
    const std::string preparing = "Предварительная настройка системы... (bold)";
    // 1 shortcut line, 2 component lines, 5 file entries; the uninstaller is 14 bytes.
    const Lines expected = {
        "step 1: " + copying + " (hidden) | ",
        "step 2: " + preparing + " | ",
        "step 3: " + preparing + " | ",
        "step 4: " + copying + " |  | bars shown shown",
        "step 5: " + copying,
        "step 6: " + copying,
        "step 7: " + copying,
        "step 8: " + copying,
        "step 9: " + copying,
        "step 10: " + copying,
        "step 11: " + shortcuts + " | ",
        "bar 0/1",
        "item Kestrum.exe",
        "bar 1/1",
        "step 12: " + shortcuts + " | Kestrum.exe",
        "step 13: " + shortcuts + " | Kestrum.exe",
        "bar 1/1",
        "step 14: " + components + " | ",
        "bar 0/2",
        "bar 1/2",
        "bar 2/2",
        "step 15: " + config + " | ",
        "bar 0/5",
        "bar 1/5",
        "bar 2/5",
        "bar 3/5",
        "bar 4/5",
        "bar 5/5",
        "step 16: " + config + " | ",
    };
    EXPECT_EQ(page.Seen, expected);
    EXPECT_TRUE(FileExists(dest + "install.log"));
}

// ---- the engine decision ----

struct TEngineCase {
    const char* Name;
    int IniBDE;
    const char* Version; // [Main] BDEVersion
    bool EngineKey;      // the engine's key names the stand-in's folder, counted "2"
    DWORD InitResult;    // the stand-in starts (0) or not
    uint8_t Mode;
    uint8_t Phases;       // of ipOldBDE and ipBDE
    const char* UseCount; // afterwards; "<none>" without the key
    bool Counted;         // "UseBDE" logged
    bool FilesInstalled;  // the engine's files of the package
};

void PrintTo(const TEngineCase& c, std::ostream* os) {
    *os << c.Name;
}

class EngineDecision : public FullRun, public ::testing::WithParamInterface<TEngineCase> {};

TEST_P(EngineDecision, DecidesTheEngineAndCountsItsUse) {
    const TEngineCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(UseEngine());
    if (c.EngineKey) {
        bde::SetText(bde::EngineKey, "DLLPATH", engineDir);
        bde::SetText(bde::EngineKey, "UseCount", "2");
        bde::SetText(bde::LangKey, "BLAPIPATH", engineDir);
    }
    StandIn("InitResult", c.InitResult);
    // As the window's first showing reads it.
    BDEDir = GetBDEDir();
    if (!c.EngineKey)
        BDEDir = dir.Path + "BDE";
    bde = c.IniBDE;
    bdeVersion = c.Version;
    ASSERT_NO_FATAL_FAILURE(MakePackage());
    DeleteFileA((engineDir + "\\idsql32.dll").c_str());

    RunInstallation(*frmInstall);

    EXPECT_EQ(InstallRun.BDEMode, c.Mode);
    EXPECT_EQ(InstallRun.FDonePhases & (ipOldBDE | ipBDE), c.Phases);
    EXPECT_EQ(bde::GetText(bde::EngineKey, "UseCount"), c.UseCount);
    TStringList log;
    log.LoadFromFile(dest + "install.log");
    if (c.Counted) {
        EXPECT_THAT(log.Items, Contains("UseBDE"));
    } else {
        EXPECT_THAT(log.Items, Not(Contains("UseBDE")));
    }
    // The package's idsql32.dll goes where the engine is, when the engine's files are installed.
    EXPECT_EQ(FileExists(IncludeTrailingBackslash(BDEDir) + "idsql32.dll"), c.FilesInstalled);
    if (c.Mode & bmRegister) {
        EXPECT_EQ(bde::GetText(bde::EngineKey, "DLLPATH"), ExcludeTrailingBackslash(BDEDir));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, EngineDecision,
    ::testing::Values(
        TEngineCase{"NoEngine", 0, "", true, 0, 0, 0, "2", false, false},
        TEngineCase{"UsedAsItIs", 1, "", true, 0, bmCount, 0, "3", true, false},
        TEngineCase{"UsedButNotThere", 1, "", false, 0, bmCount, 0, "<none>", false, false},
        TEngineCase{"WorkingAndRecent", 2, "5.0", true, 0, bmFiles | bmCount, 0, "3", true, true},
        TEngineCase{"NotStarting", 2, "5.0", false, 0x2108, bmFiles | bmRegister | bmCount, ipBDE,
                    "1", true, true},
        TEngineCase{"WorkingButOutdated", 3, "6.0", true, 0, bmFiles | bmRegister | bmCount,
                    ipOldBDE | ipBDE, "1", true, true}),
    [](const auto& info) { return std::string(info.param.Name); });

// ---- components that the package replaces ----

struct TOutdatedCase {
    const char* Name;
    const char* Spec; // what the package's entry asks of the registered server
    bool RegisteredAgain;
};

void PrintTo(const TOutdatedCase& c, std::ostream* os) {
    *os << c.Name;
}

class OutdatedComponent : public FullRun, public ::testing::WithParamInterface<TOutdatedCase> {};

TEST_P(OutdatedComponent, AnOlderRegisteredServerIsUnregisteredBeforeTheUnpacking) {
    const TOutdatedCase& c = GetParam();
    probeSpec = c.Spec;
    ASSERT_NO_FATAL_FAILURE(OlderControlThere());
    const std::string probe = dest + "probe.ocx";
    ASSERT_NO_FATAL_FAILURE(MakePackage());

    RunInstallation(*frmInstall);

    TStringList log;
    log.LoadFromFile(dest + "install.log");
    // Registered again by this run only when the older server was unregistered first.
    if (c.RegisteredAgain) {
        EXPECT_THAT(log.Items, Contains("OCX=" + probe));
    } else {
        EXPECT_THAT(log.Items, Not(Contains("OCX=" + probe)));
    }
    EXPECT_TRUE(ComponentRegistered(std::string("OCX,") + probe + "," + KestrumProbeProgId, false));
    EXPECT_EQ(TVersionInfo(probe).FileVersion(), "2.5.0.0");
    RegisterOCX(probe, rmUnregister);
}

INSTANTIATE_TEST_SUITE_P(Table, OutdatedComponent,
                         ::testing::Values(TOutdatedCase{"OlderThanTheEntryAsks", "2.5.0.0", true},
                                           TOutdatedCase{"NoVersionAsked", "d0", false},
                                           TOutdatedCase{"AsNewAsAsked", "2.1.0.0", false}),
                         [](const auto& info) { return std::string(info.param.Name); });

// ---- older controls that step 7 unregistered and the package's copy did not replace at once ----

struct TKeptCase {
    const char* Name;
    void (*Arrange)(FullRun&);
    // The version at the control's path once the run and the next start of Windows are done.
    const char* VersionAfter;
    // The package's copy takes the path, so the log names the control.
    bool Logged;
};

void PrintTo(const TKeptCase& c, std::ostream* os) {
    *os << c.Name;
}

class KeptControl : public FullRun, public ::testing::WithParamInterface<TKeptCase> {};

TEST_P(KeptControl, IsRegisteredAgainFromTheFileAtItsPath) {
    const TKeptCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(OlderControlThere());
    ASSERT_NO_FATAL_FAILURE(c.Arrange(*this));
    const std::string probe = dest + "probe.ocx";
    const std::string line = std::string("OCX,") + probe + "," + KestrumProbeProgId;
    ASSERT_NO_FATAL_FAILURE(MakePackage());

    RunInstallation(*frmInstall);
    if (overwriteQuestion) {
        EXPECT_TRUE(overwriteQuestion->Wait().Pressed);
    }
    Unlock();
    SetEnvironmentVariableA(UnregisterResultVariable, nullptr);
    // The next start of Windows.
    CarryOutPendingRenames(ToWide(dir.Path));

    TStringList log;
    log.LoadFromFile(dest + "install.log");
    if (c.Logged) {
        EXPECT_THAT(log.Items, Contains("OCX=" + probe));
    } else {
        EXPECT_THAT(log.Items, Not(Contains("OCX=" + probe)));
    }
    EXPECT_TRUE(ComponentRegistered(line, false));
    EXPECT_EQ(TVersionInfo(probe).FileVersion(), c.VersionAfter);
    RegisterOCX(probe, rmUnregister);
}

INSTANTIATE_TEST_SUITE_P(
    Table, KeptControl,
    ::testing::Values(TKeptCase{"KeptAtTheOverwriteQuestion",
                                [](FullRun& t) { t.OlderControlKeptAtTheQuestion(); }, "2.1.0.0",
                                false},
                      TKeptCase{"InUseAndReplacedAtTheNextStart",
                                [](FullRun& t) { t.OlderControlInUse(); }, "2.5.0.0", true},
                      TKeptCase{"UnregistrationFailsAndTheNewCopyIsWritten",
                                [](FullRun&) { FullRun::OlderControlUnregistrationFails(); },
                                "2.5.0.0", true},
                      TKeptCase{"UnregistrationFailsAndTheOldCopyIsKept",
                                [](FullRun& t) {
                                    FullRun::OlderControlUnregistrationFails();
                                    t.OlderControlKeptAtTheQuestion();
                                },
                                "2.1.0.0", false}),
    [](const auto& info) { return std::string(info.param.Name); });

// ---- read-only files ----

// The read-only attribute is no lock: the older read-only file is replaced at once, whether or not
// its entry may wait for the next start of Windows, and the members keep their attribute.
class ReadOnlyPackage : public FullRun, public ::testing::WithParamInterface<bool> {
protected:
    void TearDown() override {
        ForgetPendingRenames(ToWide(dir.Path));
        FullRun::TearDown();
    }
};

TEST_P(ReadOnlyPackage, ReplaceAReadOnlyOlderFileAtOnce) {
    appAtReboot = GetParam() ? "1" : "0";
    ASSERT_NO_FATAL_FAILURE(MakeMembersReadOnly(true));
    ASSERT_NO_FATAL_FAILURE(MakePackage());

    DialogAnswerer lockedFile("Предупреждение", "OK");
    RunInstallation(*frmInstall);
    EXPECT_FALSE(lockedFile.Finish().Found);

    EXPECT_FALSE(InstallRun.RebootNeeded);
    EXPECT_EQ(InstallRun.PendingRenames.Count(), 0);
    EXPECT_TRUE(PendingRenamesBelow(ToWide(dir.Path)).empty());
    for (const std::string& member : readOnlyMembers) {
        EXPECT_EQ(TempDir::Read(dest + member), TempDir::Read(source + "files\\" + member))
            << member;
        EXPECT_NE(GetFileAttributesA((dest + member).c_str()) & FILE_ATTRIBUTE_READONLY, 0u)
            << member;
    }
    // Neither a temporary file nor a backup is left beside them.
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((dest + "*").c_str(), &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    std::set<std::string> names;
    do
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            names.insert(data.cFileName);
    while (FindNextFileA(find, &data));
    FindClose(find);
    EXPECT_EQ(names, (std::set<std::string>{"app.exe", "app.ini", "install.log", "Kestrum.exe",
                                            "KestrumTest.tlb", "probe.ocx", "shared.dll"}));
}

INSTANTIATE_TEST_SUITE_P(Entry, ReadOnlyPackage, ::testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "ReplacedAtRestartWhenLocked" : "KeptWhenLocked");
});

} // namespace
