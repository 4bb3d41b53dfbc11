// The unpack driver's process helpers, apart from the installer's units.
#pragma once

// Watches this process's windows from a thread of its own: a message box means the run went wrong
// (nobody is there to answer it), so its text goes to the error output and the process ends with
// exit code 3.
void WatchForMessageBoxes();

// The process's peak working set and page-file use, in megabytes, on the standard output.
void PrintPeakMemory();
