// A pack's program: notes its command line and ends with the exit code that ExitCode.txt in its
// current folder holds (0 without the file).
#include "PackFile.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    NoteCall("program", GetCommandLineA());
    ExitProcess(static_cast<UINT>(NumberInFile("ExitCode.txt", 0)));
}
