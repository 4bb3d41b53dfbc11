// The drivers' process helpers, apart from the installer's and the uninstaller's units.
#pragma once

// A steady clock in seconds.
double Seconds();

// Watches this process's windows from a thread of its own: a message box means the run went wrong
// (nobody is there to answer it), so its text goes to the error output under the program's name
// and the process ends with exit code 3.
void WatchForMessageBoxes(const char* name);

// The process's peak working set and page-file use, in megabytes, on the standard output.
void PrintPeakMemory();
