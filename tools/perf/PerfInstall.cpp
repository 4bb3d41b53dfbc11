// perf_install <package folder> [--memory]: one whole installation by the installer's own
// RunInstallation, for the speed benchmark: the wizard window's run state (the window is never
// shown), install.dat unpacked into a temporary folder and its script read, the first setup type's
// groups selected, then every step from the RunLib packs to the saved uninstall log (files,
// shared counts, registry values, the uninstaller, the uninstall entry, shortcuts). With --memory
// the process's peak memory is printed at the end. Exit code 0 when the run completed.
//
// perf_install <package folder> --clean: takes away what an earlier run of the package left
// outside its destination folder (the uninstall entry, the script's registry keys, the shared
// counts, the shortcut folders), so that every round starts from the same machine.
#include <windows.h>

#include "Globals.h"
#include "InstallerPassword.h"
#include "Main.h"
#include "MainForm.h"
#include "PackageNames.h"
#include "PackTools.h"
#include "ReadINI.h"
#include "SetupMethods.h"
#include "StrUtils.h"
#include "Tools.h"

#include "Barrier.h"
#include "FileUtil.h"
#include "Forms.h"
#include "SysUtils.h"

#include "PerfDriver.h"

#include <shlobj.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// What a completed run left outside its destination folder.
void CleanUp() {
    ExpandScriptMacros();
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, UninstallEntryKey(IniUKey).c_str());
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, UninstallEntryKey(IniUKey).c_str());
    // The benchmark's keys: the first two levels of each [Registry] key ("Software\Name").
    for (const TRegEntry& entry : RegEntries) {
        if (!entry.Root || WordCount(entry.Key, "\\") < 2)
            continue;
        const std::string top =
            ExtractWord(1, entry.Key, "\\") + "\\" + ExtractWord(2, entry.Key, "\\");
        RegDeleteTreeA(entry.Root, top.c_str());
        RegDeleteKeyA(entry.Root, top.c_str());
    }
    HKEY shared = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE,
                      "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs", 0, KEY_ALL_ACCESS,
                      &shared) == ERROR_SUCCESS) {
        for (const TFileEntry& file : FileEntries)
            if (static_cast<size_t>(file.GroupIndex) < GroupEntries.size() &&
                GroupEntries[static_cast<size_t>(file.GroupIndex)].SharedFiles)
                RegDeleteValueA(shared, (file.TargetDir + file.TargetName).c_str());
        RegCloseKey(shared);
    }
    // The shortcut lines' folders: "KIND\sub,...".
    for (const std::string& line : ShellLinkLines->Items) {
        const std::string first = ExtractWord(1, line, ",");
        const size_t slash = first.find('\\');
        if (slash == std::string::npos || slash + 1 >= first.size())
            continue;
        const std::string sub = first.substr(slash + 1);
        for (int folder :
             {CSIDL_PROGRAMS, CSIDL_COMMON_PROGRAMS, CSIDL_STARTMENU, CSIDL_COMMON_STARTMENU,
              CSIDL_DESKTOPDIRECTORY, CSIDL_COMMON_DESKTOPDIRECTORY})
            if (!ShellFolderPath(folder).empty())
                ClearAndRemoveFolder(ShellFolderPath(folder) + sub);
    }
}

// The window's view, passed through, noting when each step begins.
class TStepClock : public TInstallViewRelay {
public:
    explicit TStepClock(TInstallView& window) : TInstallViewRelay(window) {}
    void ShowStep(TRunStep step) override {
        Begun[step] = Seconds();
        Next.ShowStep(step);
    }

    // "step: seconds" for each step that took a measurable time.
    std::string Times(double end) const {
        std::string text;
        for (int step = rsSelection; step <= rsSaveLog; ++step) {
            const double next = step == rsSaveLog ? end : Begun[step + 1];
            if (Begun[step] == 0 || next == 0)
                continue;
            char item[32];
            snprintf(item, sizeof item, " %d: %.3f", step, next - Begun[step]);
            text += item;
        }
        return text;
    }

private:
    double Begun[rsSaveLog + 1] = {};
};

int Run(const std::string& packageDir, bool clean) {
    SetUpRun(packageDir);

    const double start = Seconds();
    if (!ReadPackageScript()) {
        fputs("perf_install: the package's script was not read\n", stderr);
        DeleteInstallDatFiles();
        return 1;
    }
    if (clean) {
        CleanUp();
    } else {
        SelectFirstSetupType();
        TStepClock clock(*frmInstall);
        InstallRun.View = &clock;
        const double runStart = Seconds();
        RunInstallation(*frmInstall);
        const double end = Seconds();
        InstallRun.View = frmInstall;
        printf("script read in %.2f s; %d files installed in %.2f s (seconds by step:%s)\n",
               runStart - start, InstallRun.InstalledFiles.Count(), end - runStart,
               clock.Times(end).c_str());
    }
    // As the window does when it closes.
    DeleteInstallDatFiles();
    TearDownRun();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const bool memory = argc == 3 && strcmp(argv[2], "--memory") == 0;
    const bool clean = argc == 3 && strcmp(argv[2], "--clean") == 0;
    if (argc != 2 && !memory && !clean) {
        fputs("usage: perf_install <package folder> [--memory | --clean]\n", stderr);
        return 1;
    }
    return DriverMain("perf_install", memory, [&] { return Run(argv[1], clean); });
}
