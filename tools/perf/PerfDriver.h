// What perf_unpack and perf_install share: both drive the installer's own units on a package.
#pragma once

#include <functional>
#include <string>

#include "PerfProcess.h"

// A new folder of its own in the temporary folder, with a trailing backslash; empty when none
// could be made.
std::string NewTempFolder();

// The wizard window's run state for the package in packageDir (the window is never shown), as the
// installer sets it up before its first page.
void SetUpRun(const std::string& packageDir);
// The run state's window freed again.
void TearDownRun();

// The package's install.dat unpacked into a new temporary folder (InstallRun.InstallDatDir) and
// its script read, as the installer does. The unpacked files stay until DeleteInstallDatFiles.
bool ReadPackageScript();

// The groups of the first setup type selected.
void SelectFirstSetupType();

// A driver's main: message boxes watched, the application initialised, run called; a fatal error
// or an exception is told on the error output under the program's name and gives exit code 2.
// With memory the peak memory is printed at the end.
int DriverMain(const char* name, bool memory, const std::function<int()>& run);
