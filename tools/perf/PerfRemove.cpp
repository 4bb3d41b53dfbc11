// perf_remove, the removal side of the speed benchmark (tools/perf.sh). Both modes start one child
// process and wait for it, so the two sides pay for the same number of processes:
//
// perf_remove --kestrum <uninstall entry key name>: starts the uninstaller from the entry's
// UninstallString as Windows starts it and answers its windows as a person in a hurry would: Yes
// to the confirmation, "Да для всех" to the shared-file question, No to the engine question, OK
// to the result. Prints the uninstaller's peak working set as last seen. Exit code: the
// uninstaller's, or 10 when it could not start, 11 for a fatal box.
//
// perf_remove --plain <folder>: starts itself with --delete on the folder, which deletes the tree
// the plain way: every file, then every folder once it is empty, children first.
//
// Under Wine the child runs on a desktop of its own, made before the clock's start matters: on a
// bare X display (no window manager) every window that is hidden waits for the manager's answer
// that never comes, about two seconds a dialog, which no Windows machine shows.
#include <windows.h>

#include <psapi.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

std::wstring Wide(const char* text) {
    // The literals are 1251 text, as the programs' own.
    const int n = MultiByteToWideChar(1251, 0, text, -1, nullptr, 0);
    std::wstring w(n > 0 ? n - 1 : 0, L'\0');
    MultiByteToWideChar(1251, 0, text, -1, w.data(), n);
    return w;
}

std::wstring Text(HWND window) {
    wchar_t text[512] = {};
    GetWindowTextW(window, text, 512);
    return text;
}

// Wine's process that draws our desktop, ended with us.
HANDLE desktopProcess = nullptr;
std::string desktopName;

void OwnDesktopUnderWine() {
    if (!GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version"))
        return;
    char name[64];
    std::snprintf(name, sizeof name, "kestrum-perf-%lu", GetCurrentProcessId());
    HKEY desktops = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Wine\\Explorer\\Desktops", 0, nullptr, 0,
                        KEY_SET_VALUE, nullptr, &desktops, nullptr) != ERROR_SUCCESS)
        return;
    static const char size[] = "1024x768";
    RegSetValueExA(desktops, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(size), sizeof size);
    if (HDESK desktop = CreateDesktopA(name, nullptr, nullptr, 0, GENERIC_ALL, nullptr)) {
        if (SetThreadDesktop(desktop)) {
            desktopName = name;
            DWORD process = 0;
            GetWindowThreadProcessId(GetDesktopWindow(), &process);
            if (process && process != GetCurrentProcessId())
                desktopProcess = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, process);
        }
    }
    RegDeleteValueA(desktops, name);
    RegCloseKey(desktops);
}

void EndOwnDesktop() {
    if (!desktopProcess)
        return;
    TerminateProcess(desktopProcess, 0);
    WaitForSingleObject(desktopProcess, 30000);
    CloseHandle(desktopProcess);
}

// Starts a command line on our desktop.
bool StartChild(char* command, PROCESS_INFORMATION& info) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.lpDesktop = desktopName.empty() ? nullptr : desktopName.data();
    return CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &info) != FALSE;
}

struct TFind {
    DWORD Process;
    std::vector<HWND> Windows;
};

BOOL CALLBACK CollectWindow(HWND window, LPARAM data) {
    auto* find = reinterpret_cast<TFind*>(data);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == find->Process && IsWindowVisible(window))
        find->Windows.push_back(window);
    return TRUE;
}

struct TChild {
    const wchar_t* Text;
    HWND Found = nullptr;
};

BOOL CALLBACK FindChild(HWND window, LPARAM data) {
    auto* child = reinterpret_cast<TChild*>(data);
    std::wstring text = Text(window);
    std::wstring plain;
    for (wchar_t c : text)
        if (c != L'&')
            plain += c;
    if (plain == child->Text) {
        child->Found = window;
        return FALSE;
    }
    return TRUE;
}

// A window of the uninstaller as the driver knows it. A look at another process's window is a
// request to Wine's server, which the uninstaller's own requests then wait for: looking at every
// window and control every 10 ms made the removal of 20,000 files a tenth slower. So a window's
// caption is read once, its button found once, and then only the button's state is asked.
struct TKnown {
    bool Box = false;                // a message box: answered by its command
    WPARAM Command = 0;              // ... this one
    const wchar_t* ButtonText = L""; // otherwise the button to press
    HWND Button = nullptr;           // once found
};

TKnown Classify(HWND window, int& result) {
    const std::wstring caption = Text(window);
    TKnown known;
    if (caption == Wide("Подтверждение")) {
        known.Box = true;
        known.Command = IDYES;
    } else if (caption == Wide("Фатальная ошибка")) {
        known.Box = true;
        known.Command = IDOK;
        result = 11;
    } else if (caption == Wide("Запрос на удаление")) {
        static const std::wstring yesToAll = Wide("Да для всех");
        known.ButtonText = yesToAll.c_str();
    } else if (caption == Wide("Удаление Borland Database Engine")) {
        static const std::wstring no = Wide("Нет");
        known.ButtonText = no.c_str();
    } else if (caption == Wide("Удаление программы") ||
               caption == Wide("Список элементов, которые не удалось удалить")) {
        known.ButtonText = L"OK";
    }
    return known;
}

// Answers the window: a box by its command, another window by a click of its button once that is
// visible and enabled, as its click tells its parent.
void Answer(HWND window, TKnown& known) {
    if (known.Box) {
        PostMessageW(window, WM_COMMAND, known.Command, 0);
        return;
    }
    if (!*known.ButtonText)
        return;
    if (!known.Button) {
        TChild child{known.ButtonText};
        EnumChildWindows(window, FindChild, reinterpret_cast<LPARAM>(&child));
        known.Button = child.Found;
    }
    if (known.Button && IsWindowVisible(known.Button) && IsWindowEnabled(known.Button))
        PostMessageW(GetParent(known.Button), WM_COMMAND,
                     MAKEWPARAM(GetDlgCtrlID(known.Button), BN_CLICKED),
                     reinterpret_cast<LPARAM>(known.Button));
}

int RunKestrum(const char* entryName) {
    const std::string key =
        std::string("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") + entryName;
    char command[4096];
    DWORD size = sizeof command;
    if (RegGetValueA(HKEY_LOCAL_MACHINE, key.c_str(), "UninstallString", RRF_RT_REG_SZ, nullptr,
                     command, &size) != ERROR_SUCCESS) {
        std::fprintf(stderr, "no UninstallString under %s\n", key.c_str());
        return 10;
    }
    PROCESS_INFORMATION info{};
    if (!StartChild(command, info)) {
        std::fprintf(stderr, "cannot start %s\n", command);
        return 10;
    }
    CloseHandle(info.hThread);
    int result = -1;
    // Read every 100 ms while the uninstaller runs: an ended process has no counters under Wine.
    SIZE_T peak = 0;
    ULONGLONG lastMemory = 0;
    std::map<HWND, TKnown> known;
    while (WaitForSingleObject(info.hProcess, 10) == WAIT_TIMEOUT) {
        const ULONGLONG now = GetTickCount64();
        if (now - lastMemory >= 100) {
            lastMemory = now;
            PROCESS_MEMORY_COUNTERS counters{};
            counters.cb = sizeof counters;
            if (GetProcessMemoryInfo(info.hProcess, &counters, sizeof counters) &&
                counters.PeakWorkingSetSize > peak)
                peak = counters.PeakWorkingSetSize;
        }
        TFind find{info.dwProcessId, {}};
        EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&find));
        // Windows that are gone are forgotten: their handles may come back for others.
        std::map<HWND, TKnown> shown;
        for (HWND window : find.Windows) {
            const auto it = known.find(window);
            TKnown& entry = shown[window] =
                it != known.end() ? it->second : Classify(window, result);
            Answer(window, entry);
        }
        known.swap(shown);
    }
    DWORD code = 0;
    GetExitCodeProcess(info.hProcess, &code);
    if (peak)
        std::printf("Kestrum.exe peak working set: %.1f MB\n",
                    static_cast<double>(peak) / (1024.0 * 1024.0));
    CloseHandle(info.hProcess);
    return result >= 0 ? result : static_cast<int>(code);
}

bool DeleteTree(const std::string& dir) {
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &data);
    bool ok = true;
    if (h != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = data.cFileName;
            if (name == "." || name == "..")
                continue;
            const std::string full = dir + "\\" + name;
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                ok = DeleteTree(full) && ok;
            else
                ok = DeleteFileA(full.c_str()) && ok;
        } while (FindNextFileA(h, &data));
        FindClose(h);
    }
    return RemoveDirectoryA(dir.c_str()) && ok;
}

int RunPlain(const char* dir) {
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, sizeof self);
    std::string command = std::string("\"") + self + "\" --delete \"" + dir + "\"";
    PROCESS_INFORMATION info{};
    if (!StartChild(command.data(), info))
        return 10;
    CloseHandle(info.hThread);
    WaitForSingleObject(info.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(info.hProcess, &code);
    CloseHandle(info.hProcess);
    return static_cast<int>(code);
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--kestrum") == 0) {
        OwnDesktopUnderWine();
        const int code = RunKestrum(argv[2]);
        EndOwnDesktop();
        return code;
    }
    if (argc == 3 && std::strcmp(argv[1], "--plain") == 0) {
        OwnDesktopUnderWine();
        const int code = RunPlain(argv[2]);
        EndOwnDesktop();
        return code;
    }
    if (argc == 3 && std::strcmp(argv[1], "--delete") == 0)
        return DeleteTree(argv[2]) ? 0 : 1;
    std::fprintf(stderr, "usage: perf_remove --kestrum <entry key> | --plain <folder>\n");
    return 2;
}
