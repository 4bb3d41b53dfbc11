// The renames Windows makes at its next start (PendingFileRenameOperations), read and pruned.
// Every test process shares the list: a test takes out only the pairs of its own files, never
// puts back a copy of the whole list (that would drop what others added meanwhile).
#pragma once

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

namespace pending_renames {

inline const wchar_t Key[] = L"System\\CurrentControlSet\\Control\\Session Manager";
inline const wchar_t Value[] = L"PendingFileRenameOperations";

// A source as the list holds it ("\??\C:\..."), without the prefix.
inline std::wstring PlainPath(const std::wstring& path) {
    return path.rfind(L"\\??\\", 0) == 0 ? path.substr(4) : path;
}

// Whether a source, as the list holds it, begins with path (a file, or a folder with its
// backslash); letter case is ignored.
inline bool SourceBelow(const std::wstring& from, const std::wstring& path) {
    const std::wstring source = PlainPath(from);
    return source.size() >= path.size() &&
           _wcsnicmp(source.c_str(), path.c_str(), path.size()) == 0;
}

} // namespace pending_renames

// The pairs: source, then target (empty: delete).
inline std::vector<std::pair<std::wstring, std::wstring>> PendingRenames() {
    std::vector<std::pair<std::wstring, std::wstring>> pairs;
    std::vector<wchar_t> buffer;
    DWORD size = 0;
    LONG read = ERROR_MORE_DATA;
    // The list can grow between asking its size and reading it.
    for (int attempt = 0; attempt < 10 && read == ERROR_MORE_DATA; ++attempt) {
        if (RegGetValueW(HKEY_LOCAL_MACHINE, pending_renames::Key, pending_renames::Value,
                         RRF_RT_REG_MULTI_SZ, nullptr, nullptr, &size) != ERROR_SUCCESS)
            return pairs;
        buffer.assign(size / sizeof(wchar_t) + 1, L'\0');
        size = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
        read = RegGetValueW(HKEY_LOCAL_MACHINE, pending_renames::Key, pending_renames::Value,
                            RRF_RT_REG_MULTI_SZ, nullptr, buffer.data(), &size);
    }
    if (read != ERROR_SUCCESS)
        return pairs;
    // The targets of deletions are empty strings, so the list cannot be read up to its first
    // empty string as other lists are.
    std::vector<std::wstring> pieces;
    std::wstring piece;
    for (size_t i = 0; i < size / sizeof(wchar_t); ++i) {
        if (buffer[i] == L'\0') {
            pieces.push_back(piece);
            piece.clear();
        } else {
            piece += buffer[i];
        }
    }
    for (size_t i = 0; i + 1 < pieces.size() && !pieces[i].empty(); i += 2)
        pairs.push_back({pieces[i], pieces[i + 1]});
    return pairs;
}

// Takes out the pairs whose source begins with path (a file, or a folder with its backslash);
// letter case is ignored.
inline void ForgetPendingRenames(const std::wstring& path) {
    std::wstring kept;
    bool found = false;
    for (const auto& [from, to] : PendingRenames()) {
        if (pending_renames::SourceBelow(from, path)) {
            found = true;
            continue;
        }
        kept += from + L'\0' + to + L'\0';
    }
    if (!found)
        return;
    HKEY h = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, pending_renames::Key, 0, KEY_SET_VALUE, &h) !=
        ERROR_SUCCESS)
        return;
    if (kept.empty())
        RegDeleteValueW(h, pending_renames::Value);
    else
        RegSetValueExW(h, pending_renames::Value, 0, REG_MULTI_SZ,
                       reinterpret_cast<const BYTE*>(kept.c_str()),
                       static_cast<DWORD>((kept.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(h);
}

// The pairs whose source begins with path (a file, or a folder with its backslash).
inline std::vector<std::pair<std::wstring, std::wstring>>
PendingRenamesBelow(const std::wstring& path) {
    std::vector<std::pair<std::wstring, std::wstring>> below;
    for (const auto& pair : PendingRenames())
        if (pending_renames::SourceBelow(pair.first, path))
            below.push_back(pair);
    return below;
}

// Makes the renames of the pairs whose source begins with path, in their order, as Windows does
// at its next start ("!" before a target: over an existing file; no target: the source goes), and
// takes those pairs out.
inline void CarryOutPendingRenames(const std::wstring& path) {
    for (const auto& [from, to] : PendingRenamesBelow(path)) {
        const std::wstring source = pending_renames::PlainPath(from);
        const bool over = !to.empty() && to[0] == L'!';
        const std::wstring target = pending_renames::PlainPath(over ? to.substr(1) : to);
        if (target.empty())
            DeleteFileW(source.c_str());
        else
            MoveFileExW(source.c_str(), target.c_str(), over ? MOVEFILE_REPLACE_EXISTING : 0);
    }
    ForgetPendingRenames(path);
}
