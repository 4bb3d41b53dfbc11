// Install.Dll: the installer asks it about every member before copying; it answers True unless the
// name holds "deny". Every name asked is added to the file named by KESTRUM_CHECKFILE_LOG.
#include <windows.h>

#include <cstring>

namespace {

bool HoldsDeny(const char* name) {
    const char word[] = "deny";
    const size_t n = std::strlen(name);
    for (size_t i = 0; i + 4 <= n; ++i) {
        size_t k = 0;
        while (k < 4) {
            char c = name[i + k];
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
            if (c != word[k])
                break;
            ++k;
        }
        if (k == 4)
            return true;
    }
    return false;
}

void LogName(const char* name) {
    char logName[MAX_PATH];
    DWORD n = GetEnvironmentVariableA("KESTRUM_CHECKFILE_LOG", logName, sizeof logName);
    if (n == 0 || n >= sizeof logName)
        return;
    HANDLE h = CreateFileA(logName, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(h, name, static_cast<DWORD>(std::strlen(name)), &written, nullptr);
    WriteFile(h, "\r\n", 2, &written, nullptr);
    CloseHandle(h);
}

} // namespace

extern "C" unsigned char WINAPI CheckFile(const char* name) {
    if (!name)
        return 1;
    LogName(name);
    return HoldsDeny(name) ? 0 : 1;
}
