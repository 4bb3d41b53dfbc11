// The end-to-end tests' fixture: a package of the package builder made from a script of the test,
// with the real install.exe, unrar.dll and Kestrum.exe of this build, started on the test's
// desktop and driven from outside; then the disk and the registry are checked against what the
// flow must leave. Each test's places are its own: the installation folder in its temporary
// folder (not there before), its registry key, uninstall entry and Start-menu folder, and the
// installer's temporary folder (TEMP), which must be empty again after every way out.
#pragma once

#include <windows.h>

#include "InstallerSession.h"
#include "LogFormat.h"
#include "PackBuilder.h"
#include "SetupMethods.h"
#include "SysUtils.h"

#include "../common/TempDir.h"

#include <gmock/gmock.h>

#include <set>
#include <string>
#include <vector>

namespace e2e {

// The groups of every test package: one file each, classes 1 to 3.
struct TGroupFile {
    const char* Group;
    const char* File;
    const char* Text;
};
inline const TGroupFile GroupFiles[] = {
    {"Основа", "base.txt", "основа"},
    {"Справка", "help.txt", "справка"},
    {"Примеры", "example.txt", "примеры"},
};

struct TScriptOptions {
    int SkipDirDialog = 0;
    // [SetupTypes]: names with their group ids; Custom offers the user's own choice.
    struct TSetup {
        std::string Name;
        std::string Groups;
    };
    std::vector<TSetup> Setups;
    bool Custom = false;
    bool Licence = false;
    int Color = 0;
    // A member that holds the unpacking while the test acts, of group 1; the package then has the
    // gate plug-in as its Install.Dll.
    bool Gate = false;
    // The folder the script names; the fixture's Dest when empty.
    std::string Folder;
    // A damaged package's Licence line: install.dat is written again with a script that names
    // this, as the builder, which packs only a licence it can read, would never write it.
    std::string DamagedLicence;
};

class E2E : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Builds the package and starts its installer; false (and the test failed) when it could not.
    bool Start(const TScriptOptions& options);
    // The title as the wizard's title label shows it, the uninstall log and entry name it.
    std::string ShownTitle() const { return Title.substr(0, 200); }
    // The checks of a finished installation with the groups (1-based) that were chosen.
    void ExpectInstalled(const std::set<int>& groups);
    // Nothing of the installation is left, and the installer's temporary folder is empty.
    void ExpectNothingLeft();
    // The installer has ended.
    void ExpectEnded();
    // Names in the installer's temporary folder.
    std::vector<std::string> LeftInTemp() const;
    // The installer's walk from the Final page: OK, and the program ends.
    void FinishWithOK();
    // From the page shown: Next, Yes to the confirmation, then the walk from the Final page.
    void InstallFromHere();
    // On the Start page: the cancel and Yes to its question; the program ends, leaving nothing.
    void CancelOnTheStartPage();

    TempDir dir;
    std::string Name;     // this test's own name for its places
    std::string Title;    // the script's title; a test may set another before Start
    std::string Dest;     // the installation folder, with its trailing backslash
    std::string RegKey;   // under HKEY_CURRENT_USER
    std::string LinkDir;  // the Start-menu folder of its shortcut
    std::string TempPath; // the installer's TEMP
    std::string Package;  // the package folder
    std::unique_ptr<TInstallerSession> Session;
};

// The fixture's gate: the events of the gate plug-in, named for this test.
class TGate {
public:
    explicit TGate(const std::string& name);
    ~TGate();
    // Waits until the unpacking has reached the gate member.
    bool WaitReached(DWORD timeoutMs = 60000) const;
    void Open() const;

private:
    HANDLE FReached;
    HANDLE FGo;
};

// A Linux path of this build as Wine's drive Z: shows it.
std::string BuildFile(const char* linuxPath);

} // namespace e2e
