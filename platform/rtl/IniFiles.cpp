#include <windows.h>

#include "IniFiles.h"
#include "SysUtils.h"

#include <vector>

namespace {

// The system's read buffer for one value, with its terminating zero.
constexpr size_t ValueBuffer = 2048;

bool IsProfileSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

std::string Trimmed(const std::string& s) {
    size_t begin = 0;
    size_t end = s.size();
    while (begin < end && IsProfileSpace(s[begin]))
        ++begin;
    while (end > begin && IsProfileSpace(s[end - 1]))
        --end;
    return s.substr(begin, end - begin);
}

// Names are compared by the ASCII letters' case only; other names go to the system one by one.
std::string Upper(const std::string& s) {
    std::string r = s;
    for (char& c : r)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return r;
}

bool IsAscii(const std::string& s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// The section's lines as the system gives them: "name=value" or "name", each ending in a zero.
std::vector<char> ReadSectionText(const std::string& section, const std::string& fileName) {
    std::vector<char> buffer(65536);
    for (;;) {
        const DWORD n = GetPrivateProfileSectionA(
            section.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()), fileName.c_str());
        // The system says a section did not fit by filling the buffer up to two short.
        if (n + 2 < buffer.size()) {
            buffer.resize(n);
            return buffer;
        }
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace

const TIniFile::TSection& TIniFile::Section(const std::string& name) const {
    const std::string id = Upper(Trimmed(name));
    auto found = FSections.find(id);
    if (found != FSections.end())
        return found->second;
    TSection keys;
    const std::vector<char> text = ReadSectionText(Trimmed(name), FileName);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = start;
        while (end < text.size() && text[end] != '\0')
            ++end;
        const std::string line(text.data() + start, end - start);
        start = end + 1;
        TSectionKey key;
        const size_t equals = line.find('=');
        if (equals != std::string::npos) {
            key.Value = line.substr(equals + 1);
            key.HasValue = true;
        }
        keys.emplace(Upper(line.substr(0, equals)), std::move(key));
    }
    return FSections.emplace(id, std::move(keys)).first->second;
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& def) const {
    const std::string wanted = Upper(Trimmed(key));
    // The section as a whole leaves out comment lines, which a single look-up still finds; the
    // case of other letters is the system's to judge.
    if ((!wanted.empty() && wanted[0] == ';') || !IsAscii(key) || !IsAscii(section)) {
        char buffer[ValueBuffer];
        const DWORD n = GetPrivateProfileStringA(section.c_str(), key.c_str(), def.c_str(), buffer,
                                                 sizeof buffer, FileName.c_str());
        return std::string(buffer, n);
    }
    const TSection& keys = Section(section);
    const auto entry = keys.find(wanted);
    const TSectionKey* found = entry == keys.end() ? nullptr : &entry->second;
    if (!found || !found->HasValue) {
        // The default loses its trailing blanks, all but a first one.
        std::string value = def;
        while (value.size() > 1 && value.back() == ' ')
            value.pop_back();
        return value.substr(0, ValueBuffer - 1);
    }
    const std::string& stored = found->Value;
    // A value between two equal quotes loses them, as the system copies it into its buffer: the
    // closing one goes only when the rest fitted.
    if (stored.size() >= 2 && (stored[0] == '"' || stored[0] == '\'') &&
        stored.back() == stored[0]) {
        const std::string rest = stored.substr(1);
        std::string value = rest.substr(0, ValueBuffer - 1);
        if (ValueBuffer >= rest.size())
            value.pop_back();
        return value;
    }
    return stored.substr(0, ValueBuffer - 1);
}

int32_t TIniFile::ReadInteger(const std::string& section, const std::string& key,
                              int32_t def) const {
    return StrToIntDef(ReadString(section, key, ""), def);
}

bool TIniFile::WriteString(const std::string& section, const std::string& key,
                           const std::string& value) {
    FSections.clear();
    return WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(),
                                      FileName.c_str()) != 0;
}
