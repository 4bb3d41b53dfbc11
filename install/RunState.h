// The state of one installation run, read and written by the installation steps and the rollback,
// and the narrow view through which the steps show their progress on the wizard window.
#pragma once

#include <windows.h>

#include "Classes.h"

#include <cstdint>
#include <string>
#include <vector>

// Phases of the installation that have finished (bits of FDonePhases).
enum TInstallPhase : uint8_t {
    ipDirs = 1,
    ipOldFiles = 2,
    ipOldBDE = 4,
    ipFiles = 8,
    ipRegistry = 16,
    ipBDE = 32,
    ipShortcuts = 64,
    ipComponents = 128,
};

// What the run does with the database engine (bits of BDEMode).
enum TBDEModeFlag : uint8_t {
    bmFiles = 1,
    bmRegister = 2,
    bmCount = 4,
};

// A registry value written by this run, with what is needed to put the previous state back.
struct TWrittenRegValue {
    HKEY Root = nullptr;
    std::string Key;
    std::string ValueName;
    bool KeyCreated = false; // this run created the key
    bool Existed = false;    // the value existed before
    DWORD OldType = REG_NONE;
    std::vector<unsigned char> OldData;
};

// The plug-in's per-file condition: the member name in, a one-byte Boolean out.
using TCheckFileProc = unsigned char(WINAPI*)(const char* name);

// A file that this run replaced, kept under a backup name until the run completes.
struct TReplacedFile {
    std::string Target;
    std::string Backup;
};

// A component that this run registered, or unregistered.
struct TRegisteredComponent {
    bool TypeLibrary = false;
    std::string File;
};

// The steps of the installation run, in their order.
enum TRunStep : uint8_t {
    rsSelection = 1,
    rsPreparation = 2, // the log begins
    rsRunLibs = 3,
    rsCopying = 4, // the progress controls come up; the script's macros, old files
    rsBDEDecision = 5,
    rsFolders = 6,
    rsOutdatedComponents = 7,
    rsUnpacking = 8,
    rsSharedCounts = 9,
    rsRegistry = 10,
    rsUninstaller = 11,
    rsUninstallEntry = 12,
    rsShortcuts = 13,
    rsComponents = 14,
    rsConfigFiles = 15,
    rsSaveLog = 16,
};

// What the steps show on the wizard window's Process page. The window implements it; without a
// window nothing is shown. Members follow one another faster than a person can read, so the page
// may show their progress a few milliseconds late; ShowProgress brings it up to date.
class TInstallView {
public:
    virtual ~TInstallView() = default;
    // A member begins: its progress bar from 0 to maxKB, the overall bar one step on, its name.
    virtual void ShowMember(unsigned maxKB, const std::string& name) = 0;
    virtual void AdvanceFileBar(int kilobytes) = 0;
    virtual void ShowProgress() = 0;
    // A step begins: the page shows its caption (several steps in a row share one) and, for a
    // step with a caption of its own, no item name. A view that shows no steps ignores these.
    virtual void ShowStep(TRunStep) {}
    // The step's own bar: position items of max done.
    virtual void ShowStepBar(int /*position*/, int /*max*/) {}
    // The item the step works on.
    virtual void ShowStepItem(const std::string& /*name*/) {}
    // The rollback's banner.
    virtual void ShowRollbackBanner() = 0;
    // Before a question about the next volume.
    virtual void BringToFront() = 0;
    // The owner of the run's own message boxes; nullptr for the application window.
    virtual HWND OwnerWindow() = 0;
};

// A view that passes each call on to another: one that watches the run derives from it and
// overrides only what it watches.
class TInstallViewRelay : public TInstallView {
public:
    explicit TInstallViewRelay(TInstallView& next) : Next(next) {}
    void ShowMember(unsigned maxKB, const std::string& name) override {
        Next.ShowMember(maxKB, name);
    }
    void AdvanceFileBar(int kilobytes) override { Next.AdvanceFileBar(kilobytes); }
    void ShowProgress() override { Next.ShowProgress(); }
    void ShowStep(TRunStep step) override { Next.ShowStep(step); }
    void ShowStepBar(int position, int max) override { Next.ShowStepBar(position, max); }
    void ShowStepItem(const std::string& name) override { Next.ShowStepItem(name); }
    void ShowRollbackBanner() override { Next.ShowRollbackBanner(); }
    void BringToFront() override { Next.BringToFront(); }
    HWND OwnerWindow() override { return Next.OwnerWindow(); }

protected:
    TInstallView& Next;
};

struct TRunState {
    // Set by the wizard's buttons and the volume prompts; polled by the steps and callbacks.
    bool FCancelled = false;
    uint8_t FDonePhases = 0;
    // The root of the drive the installer was started from, with a trailing backslash.
    std::string FSourceRoot;
    bool FRemovableSource = false;

    // Undo lists, read by the rollback.
    TStringList InstalledFiles;
    TStringList CreatedDirs;
    std::vector<TWrittenRegValue> WrittenRegValues;
    TStringList CreatedShellLinks;
    TStringList CreatedShellFolders;
    TStringList PendingRenames;
    std::vector<TReplacedFile> ReplacedFiles;
    std::vector<TRegisteredComponent> RegisteredComponents;
    // The older components that the package replaces, whose unregistration was tried before the
    // unpacking.
    std::vector<TRegisteredComponent> UnregisteredComponents;

    TStringList UninstallLog;
    TStringList InstallDatList;
    // The folder of its own into which install.dat was unpacked, with a trailing backslash.
    std::string InstallDatDir;
    std::vector<int32_t> SharedFileIndexes;
    uint8_t BDEMode = 0;
    bool RebootNeeded = false;
    TCheckFileProc CheckFileProc = nullptr;
    HMODULE InstallDllHandle = nullptr;
    uint8_t OSType = 0;

    TInstallView* View = nullptr;
};

// The run of this process. The wizard window starts it afresh when it is created.
extern TRunState InstallRun;

// A fresh run: empty lists, nothing done, no cancel, nothing shown (the window attaches itself
// as the view afterwards).
void ResetRunState();

// The run's view: the wizard window, or one that shows nothing.
TInstallView& View();

// Handles the window's pending messages, as the long steps do after each item and inside the
// unpacking callbacks so that the window stays alive and a Break is seen; at most once in a few
// milliseconds, since every look at the queue costs a trip to the system.
void KeepWindowAlive();
