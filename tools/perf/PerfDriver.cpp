/*
 * Implements the helpers shared by the perf drivers around one run of the installer's own globals.
 * A driver calls SetUpRun before ReadPackageScript, which reads SourceDir, and ends with
 * TearDownRun, which frees the script and the form.
 */
#include <windows.h>

#include "PerfDriver.h"

#include "Globals.h"
#include "InstallerPassword.h"
#include "Main.h"
#include "MainForm.h"
#include "PackageNames.h"
#include "PackTools.h"
#include "ReadINI.h"
#include "SetupMethods.h"
#include "Tools.h"

#include "Barrier.h"
#include "FileUtil.h"
#include "Forms.h"
#include "SysUtils.h"

#include "PerfProcess.h"

#include <cstdio>

std::string NewTempFolder() {
    char name[MAX_PATH];
    // GetTempFileName creates an empty file under a unique name; that file is deleted and a folder
    // takes its name.
    if (GetTempFileNameA(GetTempDir().c_str(), "prf", 0, name) == 0)
        return "";
    DeleteFileA(name);
    return CreateDirectoryA(name, nullptr) ? IncludeTrailingBackslash(name) : "";
}

void SetUpRun(const std::string& packageDir) {
    frmInstall = new TfrmInstall(&Application);
    frmInstall->DoCreate();
    WinDir = GetWindowsDir();
    SysDir = GetSystemDir();
    SourceDir = IncludeTrailingBackslash(packageDir);
}

void TearDownRun() {
    FreeScript();
    frmInstall->Free();
    frmInstall = nullptr;
}

bool ReadPackageScript() {
    InstallRun.InstallDatDir = NewTempFolder();
    if (InstallRun.InstallDatDir.empty())
        return false;
    // The password must be set before ExtractArchive opens install.dat.
    ArchivePassword = InstallerArchivePassword;
    // The extraction's own result is not checked; a failed unpack shows up as LoadScript failing.
    ExtractArchive(SourceDir + InstallDatName, InstallRun.InstallDatDir,
                   &InstallRun.InstallDatList);
    return LoadScript(InstallRun.InstallDatDir + ScriptName);
}

void SelectFirstSetupType() {
    // With no setup types, every group ends up deselected.
    for (TGroup& group : GroupEntries)
        group.Selected = !SetupEntries.empty() && IntInArray(group.ID, SetupEntries[0].GroupIDs);
}

int DriverMain(const char* name, bool memory, const std::function<int()>& run) {
    // The watcher starts first, so a box raised during initialisation or the run also ends the
    // process.
    WatchForMessageBoxes(name);
    Application.Initialize();
    int code = 0;
    try {
        code = run();
    } catch (const EAbortProgram&) {
        fprintf(stderr, "%s: the installation ended with a fatal error\n", name);
        code = 2;
    } catch (const std::exception& e) {
        fprintf(stderr, "%s: %s\n", name, e.what());
        code = 2;
    }
    fflush(stdout);
    if (memory)
        PrintPeakMemory();
    return code;
}
