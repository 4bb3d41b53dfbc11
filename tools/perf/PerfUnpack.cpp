// perf_unpack <package folder> [--memory]: one installation's unpacking by the installer's own
// code, for the speed benchmark. The wizard window's run state (the window is never shown), the
// script that install.dat holds read by the installer's reader, every file of the first setup
// type selected, then UnpackAllFiles from the package's data volumes. With --memory the process's
// peak memory is printed at the end. Exit code 0 when the unpacking ran to its end.
// With perf_install (PerfInstall.cpp), the only sources of the benchmark that use the installer's
// units.
#include <windows.h>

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
#include <cstring>
#include <string>

namespace {

double Seconds() {
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// A new folder of its own in the temporary folder, with a trailing backslash.
std::string NewTempFolder() {
    char name[MAX_PATH];
    if (GetTempFileNameA(GetTempDir().c_str(), "prf", 0, name) == 0)
        return "";
    DeleteFileA(name);
    return CreateDirectoryA(name, nullptr) ? IncludeTrailingBackslash(name) : "";
}

// The script from the package's install.dat, as the installer unpacks and reads it.
bool ReadPackageScript() {
    InstallRun.InstallDatDir = NewTempFolder();
    if (InstallRun.InstallDatDir.empty())
        return false;
    ArchivePassword = InstallerArchivePassword;
    ExtractArchive(SourceDir + InstallDatName, InstallRun.InstallDatDir,
                   &InstallRun.InstallDatList);
    const bool loaded = LoadScript(InstallRun.InstallDatDir + ScriptName);
    DeleteInstallDatFiles();
    return loaded;
}

// The groups of the first setup type, and their files.
void SelectFirstSetupType() {
    for (TGroup& group : GroupEntries)
        group.Selected = !SetupEntries.empty() && IntInArray(group.ID, SetupEntries[0].GroupIDs);
    SelectFilesOfGroups();
}

int Run(const std::string& packageDir) {
    frmInstall = new TfrmInstall(&Application);
    frmInstall->DoCreate();
    WinDir = GetWindowsDir();
    SysDir = GetSystemDir();
    SourceDir = IncludeTrailingBackslash(packageDir);

    const double start = Seconds();
    if (!ReadPackageScript()) {
        fputs("perf_unpack: the package's script was not read\n", stderr);
        return 1;
    }
    SelectFirstSetupType();
    CreateDirectories();
    const double unpackStart = Seconds();
    UnpackAllFiles();
    const double end = Seconds();
    printf("script read in %.2f s; %d files unpacked in %.2f s\n", unpackStart - start,
           InstallRun.InstalledFiles.Count(), end - unpackStart);
    FreeScript();
    frmInstall->Free();
    frmInstall = nullptr;
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const bool memory = argc == 3 && strcmp(argv[2], "--memory") == 0;
    if (argc != 2 && !memory) {
        fputs("usage: perf_unpack <package folder> [--memory]\n", stderr);
        return 1;
    }
    WatchForMessageBoxes();
    Application.Initialize();
    int code = 0;
    try {
        code = Run(argv[1]);
    } catch (const EAbortProgram&) {
        fputs("perf_unpack: the installation ended with a fatal error\n", stderr);
        code = 2;
    } catch (const std::exception& e) {
        fprintf(stderr, "perf_unpack: %s\n", e.what());
        code = 2;
    }
    fflush(stdout);
    if (memory)
        PrintPeakMemory();
    return code;
}
