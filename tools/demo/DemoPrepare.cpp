// The demo's RunLib pack library: the installer unpacks it into a folder of its own and calls
// "Install" with that folder before anything of the application is written. It succeeds when the
// folder is there (a real pack would prepare the machine here).
#include <windows.h>

extern "C" BOOLEAN WINAPI Install(const char* folder) {
    if (!folder)
        return FALSE;
    const DWORD attributes = GetFileAttributesA(folder);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}
