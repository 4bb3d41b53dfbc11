// perf_uninstall <uninstall log> [--memory]: the uninstaller's own removal phases in this process,
// for the speed benchmark, without a window, not even the application's: the log read by the
// uninstaller's reader, then RestoreRegistry, RemoveLoggedFiles, RemoveLoggedDirs,
// RemoveShellLinks and RemoveShellFolders, as the progress window runs them. A shared file whose
// count reaches zero goes as after "Да для всех". Prints the seconds each phase took and, with
// --memory, the process's peak memory. Exit code 0 when the phases ran to their end (fault entries
// are printed; they are no failure here), 1 when the log was not read, 2 when an error escaped a
// phase. The only source of the benchmark that uses the uninstaller's units.
#include <windows.h>

#include "Ask.h"
#include "Main.h"
#include "Routines.h"

#include "PerfProcess.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

namespace {

int Run(const char* logPath) {
    const double start = Seconds();
    ResetUninstallState();
    if (CheckUninstallLog({logPath}) != ecDone) {
        fprintf(stderr, "perf_uninstall: the log %s was not read\n", logPath);
        return 1;
    }
    AskAnswer = saYesToAll;
    const int files = LoggedFiles->Count();
    double times[6] = {Seconds()};
    RestoreRegistry();
    times[1] = Seconds();
    RemoveLoggedFiles();
    times[2] = Seconds();
    RemoveLoggedDirs();
    times[3] = Seconds();
    RemoveShellLinks();
    times[4] = Seconds();
    RemoveShellFolders();
    times[5] = Seconds();
    printf("log read in %.3f s; %d files removed in %.3f s (registry %.3f, files %.3f, folders "
           "%.3f, shortcuts %.3f, Start-menu folders %.3f)\n",
           times[0] - start, files, times[5] - times[0], times[1] - times[0], times[2] - times[1],
           times[3] - times[2], times[4] - times[3], times[5] - times[4]);
    for (const std::string& fault : FaultList->Items)
        printf("fault: %s\n", fault.c_str());
    FreeUninstallLists();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const bool memory = argc == 3 && strcmp(argv[2], "--memory") == 0;
    if (argc != 2 && !memory) {
        fputs("usage: perf_uninstall <uninstall log> [--memory]\n", stderr);
        return 1;
    }
    // No application window: the phases handle pending messages without one, and the window's
    // set-up is the progress window's cost, not the phases'.
    WatchForMessageBoxes("perf_uninstall");
    int code = 0;
    try {
        code = Run(argv[1]);
    } catch (const std::exception& e) {
        fprintf(stderr, "perf_uninstall: %s\n", e.what());
        code = 2;
    }
    fflush(stdout);
    if (memory)
        PrintPeakMemory();
    return code;
}
