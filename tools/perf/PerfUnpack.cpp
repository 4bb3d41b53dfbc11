// perf_unpack <package folder> [--memory]: one installation's unpacking by the installer's own
// code, for the speed benchmark. The wizard window's run state (the window is never shown), the
// script that install.dat holds read by the installer's reader, every file of the first setup
// type selected, then UnpackAllFiles from the package's data volumes. With --memory the process's
// peak memory is printed at the end. Exit code 0 when the unpacking ran to its end.
// With perf_install (PerfInstall.cpp) and their shared PerfDriver.cpp, the only sources of the
// benchmark that use the installer's units.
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

#include "PerfDriver.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

int Run(const std::string& packageDir) {
    SetUpRun(packageDir);

    const double start = Seconds();
    const bool loaded = ReadPackageScript();
    DeleteInstallDatFiles();
    if (!loaded) {
        fputs("perf_unpack: the package's script was not read\n", stderr);
        return 1;
    }
    // Every file of the first setup type's groups.
    SelectFirstSetupType();
    SelectFilesOfGroups();
    CreateDirectories();
    const double unpackStart = Seconds();
    UnpackAllFiles();
    const double end = Seconds();
    printf("script read in %.2f s; %d files unpacked in %.2f s\n", unpackStart - start,
           InstallRun.InstalledFiles.Count(), end - unpackStart);
    TearDownRun();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const bool memory = argc == 3 && strcmp(argv[2], "--memory") == 0;
    if (argc != 2 && !memory) {
        fputs("usage: perf_unpack <package folder> [--memory]\n", stderr);
        return 1;
    }
    return DriverMain("perf_unpack", memory, [&] { return Run(argv[1]); });
}
