/*
 * TStringList keeps its lines in Items. Get, Put and Delete accept 0..Count-1, Insert also accepts
 * Count, and any other index goes to ListIndexError. The text form ends each line with CR LF, and
 * file loading and saving move the bytes unconverted.
 */
#include <windows.h>

#include "Classes.h"
#include "FileUtil.h"
#include "SysUtils.h"

const std::string& TStringList::Get(int index) const {
    if (index < 0 || index >= Count())
        ListIndexError(index);
    return Items[static_cast<size_t>(index)];
}

void TStringList::Put(int index, const std::string& s) {
    if (index < 0 || index >= Count())
        ListIndexError(index);
    Items[static_cast<size_t>(index)] = s;
}

int TStringList::Add(const std::string& s) {
    Items.push_back(s);
    return Count() - 1;
}

void TStringList::Insert(int index, const std::string& s) {
    if (index < 0 || index > Count())
        ListIndexError(index);
    Items.insert(Items.begin() + index, s);
}

void TStringList::Delete(int index) {
    if (index < 0 || index >= Count())
        ListIndexError(index);
    Items.erase(Items.begin() + index);
}

// The first match wins, compared without regard to case.
int TStringList::IndexOf(const std::string& s) const {
    for (int i = 0; i < Count(); ++i)
        if (AnsiSameText(Items[static_cast<size_t>(i)], s))
            return i;
    return -1;
}

// The last line gets CR LF as well, and an empty list gives "".
std::string TStringList::Text() const {
    std::string text;
    for (const std::string& line : Items) {
        text += line;
        text += "\r\n";
    }
    return text;
}

// For example, "a\r\nb\nc" gives a, b, c, and "a\n\nb" gives a, "", b. A final break adds no empty
// line, so "a\r\n" is one line.
void TStringList::SetText(const std::string& text) {
    Items.clear();
    size_t i = 0;
    while (i < text.size()) {
        size_t end = text.find_first_of("\r\n", i);
        if (end == std::string::npos) {
            Items.push_back(text.substr(i));
            break;
        }
        Items.push_back(text.substr(i, end - i));
        // CR LF counts as one break only when the LF comes right after the CR.
        i = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
    }
}

void TStringList::LoadFromFile(const std::string& fileName) {
    SetText(ReadFileBytes(fileName));
}

void TStringList::SaveToFile(const std::string& fileName) const {
    // CREATE_ALWAYS truncates an existing file.
    HANDLE h = CreateFileA(fileName.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        throw EFCreateError(Format("Cannot create file \"%s\"", fileName.c_str()));
    std::string data = Text();
    DWORD written = 0;
    // An empty text skips WriteFile and leaves an empty file.
    bool ok = data.empty() ||
              (WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &written, nullptr) &&
               written == data.size());
    // The error is read before CloseHandle, which can overwrite it.
    unsigned long error = GetLastError();
    CloseHandle(h);
    if (!ok)
        throw EInOutError(Format("Cannot write file \"%s\"", fileName.c_str()), error);
}
