#include <windows.h>

#include "FileUtil.h"
#include "SysUtils.h"

#include <vector>

bool FileExists(const std::string& fileName) {
    DWORD attributes = GetFileAttributesA(fileName.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(const std::string& dir) {
    DWORD attributes = GetFileAttributesA(dir.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool ActClearingReadOnly(const std::string& path, bool folder,
                         const std::function<bool(const char*)>& act) {
    if (act(path.c_str()))
        return true;
    DWORD error = GetLastError();
    if (error != ERROR_ACCESS_DENIED)
        return false;
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_READONLY) ||
        ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) != folder ||
        !SetFileAttributesA(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY)) {
        SetLastError(error);
        return false;
    }
    if (act(path.c_str()))
        return true;
    error = GetLastError();
    SetFileAttributesA(path.c_str(), attributes);
    SetLastError(error);
    return false;
}

bool DeleteFileClearingReadOnly(const std::string& fileName) {
    return ActClearingReadOnly(fileName, false, [](const char* p) { return DeleteFileA(p) != 0; });
}

bool RemoveDirClearingReadOnly(const std::string& dir) {
    return ActClearingReadOnly(dir, true, [](const char* p) { return RemoveDirectoryA(p) != 0; });
}

std::string NormalDir(const std::string& dir) {
    if (dir.empty() || dir.back() == '\\' || dir.back() == ':')
        return dir;
    if (dir.size() == 1 && ((dir[0] >= 'A' && dir[0] <= 'Z') || (dir[0] >= 'a' && dir[0] <= 'z')))
        return dir + ":\\";
    return dir + "\\";
}

std::string ShortPath(const std::string& path) {
    DWORD n = GetShortPathNameA(path.c_str(), nullptr, 0);
    if (n == 0)
        return "";
    std::vector<char> buffer(n + 1);
    n = GetShortPathNameA(path.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0 || n >= buffer.size())
        return "";
    return std::string(buffer.data(), n);
}

namespace {

template <class Query> std::string SystemFolder(Query query) {
    char buffer[MAX_PATH + 1];
    UINT n = query(buffer, static_cast<UINT>(sizeof buffer));
    if (n == 0 || n >= sizeof buffer)
        return "";
    return IncludeTrailingBackslash(std::string(buffer, n));
}

} // namespace

std::string GetTempDir() {
    return SystemFolder([](char* b, UINT n) { return static_cast<UINT>(GetTempPathA(n, b)); });
}

std::string GetWindowsDir() {
    return SystemFolder([](char* b, UINT n) { return GetWindowsDirectoryA(b, n); });
}

std::string GetSystemDir() {
    return SystemFolder([](char* b, UINT n) { return GetSystemDirectoryA(b, n); });
}

std::string GetProgramDir() {
    char buffer[MAX_PATH + 1];
    DWORD n = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
    if (n == 0 || n >= sizeof buffer)
        return "";
    return ExtractFilePath(std::string(buffer, n));
}

int32_t FileAge(const std::string& fileName) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(fileName.c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return -1;
    FILETIME local;
    WORD date = 0, time = 0;
    if (!FileTimeToLocalFileTime(&data.ftLastWriteTime, &local) ||
        !FileTimeToDosDateTime(&local, &date, &time))
        return -1;
    return static_cast<int32_t>((static_cast<uint32_t>(date) << 16) | time);
}

std::string ReadFileBytes(const std::string& fileName) {
    HANDLE h = CreateFileA(fileName.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        throw EFOpenError(Format("Cannot open file \"%s\"", fileName.c_str()));
    std::string data;
    char buffer[65536];
    DWORD got = 0;
    bool ok = true;
    while ((ok = ReadFile(h, buffer, sizeof buffer, &got, nullptr)) && got > 0)
        data.append(buffer, got);
    CloseHandle(h);
    if (!ok)
        throw EInOutError(Format("Cannot read file \"%s\"", fileName.c_str()), GetLastError());
    return data;
}

bool IsDeviceName(const std::string& part) {
    std::string device = part.substr(0, part.find('.'));
    device.erase(device.find_last_not_of(' ') + 1);
    static const char* const fixed[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (const char* d : fixed)
        if (AnsiSameText(device, d))
            return true;
    const std::string port = device.substr(0, 3);
    return device.size() == 4 && device[3] >= '1' && device[3] <= '9' &&
           (AnsiSameText(port, "COM") || AnsiSameText(port, "LPT"));
}
