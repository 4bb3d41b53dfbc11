/*
 * Reads a file's whole version resource into FBuffer once, in the constructor, and builds the
 * ordered list of string tables to search. The getters only query that buffer through
 * VerQueryValueA and never reopen the file. An empty FBuffer marks a file without a usable
 * resource, and every getter then returns empty text. FileVersion prefers the string-table text
 * and falls back to the numeric fixed version.
 */
#include <windows.h>

#include "VersionInfo.h"
#include "SysUtils.h"

#include <algorithm>
#include <cstring>

TVersionInfo::TVersionInfo(const std::string& fileName) : FFileName(fileName) {
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeA(fileName.c_str(), &handle);
    // A size of 0 returns with FBuffer empty, so Valid() is false.
    if (size == 0)
        return;
    std::vector<unsigned char> buffer(size);
    if (!GetFileVersionInfoA(fileName.c_str(), 0, size, buffer.data()))
        return;
    // The buffer is kept only after a successful read, so a failed read also leaves the object
    // invalid.
    FBuffer = std::move(buffer);

    struct Translation {
        WORD Language;
        WORD CodePage;
    };
    void* data = nullptr;
    UINT length = 0;
    // The first language and code-page pair becomes an 8-hex-digit table name, language first. For
    // example, 0x1234 and 0x00AB give "123400AB".
    if (VerQueryValueA(FBuffer.data(), "\\VarFileInfo\\Translation", &data, &length) && data &&
        length >= sizeof(Translation)) {
        const auto* t = static_cast<const Translation*>(data);
        FTables.push_back(Format("%04X%04X", t->Language, t->CodePage));
    }
    // The fixed names come after the file's own table, and any name already listed is skipped so
    // it is not searched twice.
    for (const char* table : {"040904E4", "040904B0", "041904E3"})
        if (std::find(FTables.begin(), FTables.end(), table) == FTables.end())
            FTables.push_back(table);
}

std::string TVersionInfo::GetVerValue(const std::string& name) const {
    if (!Valid())
        return "";
    // VerQueryValueA takes a non-const block.
    void* block = const_cast<unsigned char*>(FBuffer.data());
    // The first table that holds the name wins.
    for (const std::string& table : FTables) {
        const std::string path = "\\StringFileInfo\\" + table + "\\" + name;
        void* data = nullptr;
        UINT length = 0;
        if (VerQueryValueA(block, path.c_str(), &data, &length) && data) {
            const char* text = static_cast<const char*>(data);
            // The length counts characters, with or without the closing zero.
            return std::string(text, strnlen(text, length));
        }
    }
    return "";
}

std::string TVersionInfo::FixedFileVersion() const {
    if (!Valid())
        return "";
    void* block = const_cast<unsigned char*>(FBuffer.data());
    void* data = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(block, "\\", &data, &length) || !data || length < sizeof(VS_FIXEDFILEINFO))
        return "";
    const auto* info = static_cast<const VS_FIXEDFILEINFO*>(data);
    return Format("%d.%d.%d.%d", static_cast<int>(HIWORD(info->dwFileVersionMS)),
                  static_cast<int>(LOWORD(info->dwFileVersionMS)),
                  static_cast<int>(HIWORD(info->dwFileVersionLS)),
                  static_cast<int>(LOWORD(info->dwFileVersionLS)));
}

std::string TVersionInfo::FileVersion() const {
    if (!Valid())
        return "";
    std::string text = GetVerValue("FileVersion");
    if (!text.empty())
        return text;
    return FixedFileVersion();
}
