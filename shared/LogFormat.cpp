#include "LogFormat.h"

#include <cstdio>

namespace LogFormat {

namespace {

struct TKindRow {
    TLogKind Kind;
    const char* Keyword;
};

// The reader's order: the first keyword that begins a line decides its kind.
constexpr TKindRow Kinds[] = {
    {lkDir, "Dir="},
    {lkFile, "File="},
    {lkShellFolder, "ShellFolder="},
    {lkShellLink, "ShellLink="},
    {lkOCX, "OCX="},
    {lkTLB, "TLB="},
    {lkRegEntry, "RegEntry="},
    {lkRegOpenKey, "RegOpenKey="},
    {lkRegCreateKey, "RegCreateKey="},
    {lkRegOldValue, "RegOldValue="},
    {lkRegWriteValue, "RegWriteValue="},
    {lkRegSharedIncrement, "RegSharedIncrement="},
    {lkUseBDE, "UseBDE"},
    {lkInfo, "Info="},
    {lkError, "Error"},
};

char AsciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool AsciiSameText(const std::string& text, size_t length, const char* keyword) {
    for (size_t i = 0; i < length; ++i)
        if (AsciiUpper(text[i]) != AsciiUpper(keyword[i]))
            return false;
    return true;
}

bool StartsWithKeyword(const std::string& line, const char* keyword) {
    const size_t n = std::char_traits<char>::length(keyword);
    return line.size() >= n && AsciiSameText(line, n, keyword);
}

std::string HexBytes(const std::vector<unsigned char>& data) {
    std::string text;
    char pair[3];
    for (size_t i = 0; i < data.size(); ++i) {
        if (i > 0)
            text += '.';
        std::snprintf(pair, sizeof pair, "%02X", data[i]);
        text += pair;
    }
    return text;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    c = AsciiUpper(c);
    return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

// "0A.FF.00" -> bytes; "" -> none. Each part is one or two hex digits.
bool ParseHexBytes(const std::string& text, std::vector<unsigned char>& out) {
    out.clear();
    if (text.empty())
        return true;
    size_t start = 0;
    for (;;) {
        const size_t dot = text.find('.', start);
        const size_t end = dot == std::string::npos ? text.size() : dot;
        if (end == start || end - start > 2)
            return false;
        int value = 0;
        for (size_t i = start; i < end; ++i) {
            const int d = HexDigit(text[i]);
            if (d < 0)
                return false;
            value = value * 16 + d;
        }
        out.push_back(static_cast<unsigned char>(value));
        if (dot == std::string::npos)
            return true;
        start = dot + 1;
    }
}

// Decimal digits only, at most max.
bool ParseUnsigned(const std::string& text, uint64_t max, uint64_t& out) {
    if (text.empty() || text.size() > 20)
        return false;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
        if (value > max)
            return false;
    }
    out = value;
    return true;
}

bool ParseSigned32(const std::string& text, int32_t& out) {
    const bool negative = !text.empty() && text[0] == '-';
    uint64_t magnitude = 0;
    if (!ParseUnsigned(negative ? text.substr(1) : text, negative ? 2147483648u : 2147483647u,
                       magnitude))
        return false;
    out = static_cast<int32_t>(negative ? -static_cast<int64_t>(magnitude)
                                        : static_cast<int64_t>(magnitude));
    return true;
}

} // namespace

const char* Keyword(TLogKind kind) {
    for (const TKindRow& row : Kinds)
        if (row.Kind == kind)
            return row.Keyword;
    return "";
}

std::string Line(TLogKind kind, const std::string& value) {
    return Keyword(kind) + value;
}

std::string KeyLine(TLogKind kind, const std::string& key, HKEY root) {
    return Keyword(kind) + key + "," + std::to_string(RootNumber(root));
}

std::string OldValueLine(const std::string& name, DWORD type,
                         const std::vector<unsigned char>& data) {
    const std::string head = Keyword(lkRegOldValue) + name + ",";
    // An expandable string goes in the exact form: "S" would bring it back as a plain one.
    if (type == REG_SZ) {
        std::string text(data.begin(), data.end());
        text = text.substr(0, text.find('\0'));
        if (text.find_first_of("\r\n") == std::string::npos)
            return head + "S," + text;
    } else if (type == REG_DWORD && data.size() == 4) {
        const auto value = static_cast<int32_t>(data[0] | data[1] << 8 | data[2] << 16 |
                                                static_cast<uint32_t>(data[3]) << 24);
        return head + "D," + std::to_string(value);
    } else if (type == REG_BINARY) {
        return head + "B," + HexBytes(data);
    }
    return head + "X," + std::to_string(type) + ":" + HexBytes(data);
}

std::string RegistrationErrorLine(bool typeLibrary, const std::string& path, int result) {
    const char* word = nullptr;
    switch (result) {
    case 1:
        word = "LoadFail";
        break;
    case 2:
        word = "ProcNotFound";
        break;
    case 3:
        word = "RegFail";
        break;
    case 5:
        word = "OleError";
        break;
    default:
        return "";
    }
    return std::string("Error (") + (typeLibrary ? "TLB=" : "OCX=") + path + "), code " + word;
}

bool IsSafeKeyName(const std::string& name) {
    if (name.empty() || name.find('\\') != std::string::npos)
        return false;
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20)
            return false;
    return true;
}

uint32_t RootNumber(HKEY root) {
    // Predefined roots are sign-extended handles in 64 bits; the log keeps their low 32 bits.
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(root));
}

HKEY RootOfNumber(uint32_t number) {
    for (HKEY root : {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS})
        if (RootNumber(root) == number)
            return root;
    return nullptr;
}

TLogLine ParseLine(const std::string& line) {
    for (const TKindRow& row : Kinds) {
        if (row.Kind == lkUseBDE) {
            if (line.size() == 6 && AsciiSameText(line, 6, row.Keyword))
                return {lkUseBDE, ""};
            continue;
        }
        if (StartsWithKeyword(line, row.Keyword))
            return {row.Kind, line.substr(std::char_traits<char>::length(row.Keyword))};
    }
    return {lkUnknown, line};
}

bool ParseKeyLine(const std::string& value, TKeyLine& out) {
    const size_t comma = value.rfind(',');
    if (comma == std::string::npos)
        return false;
    uint64_t root = 0;
    if (!ParseUnsigned(value.substr(comma + 1), UINT32_MAX, root))
        return false;
    out.Key = value.substr(0, comma);
    out.Root = static_cast<uint32_t>(root);
    return true;
}

bool ParseOldValue(const std::string& value, TOldValue& out) {
    const size_t first = value.find(',');
    if (first == std::string::npos || value.size() < first + 3 || value[first + 2] != ',')
        return false;
    out.Name = value.substr(0, first);
    const char letter = AsciiUpper(value[first + 1]);
    const std::string data = value.substr(first + 3);
    out.Data.clear();
    switch (letter) {
    case 'S':
        out.Type = REG_SZ;
        out.Data.assign(data.begin(), data.end());
        out.Data.push_back(0);
        return true;
    case 'D': {
        int32_t number = 0;
        if (!ParseSigned32(data, number))
            return false;
        out.Type = REG_DWORD;
        const auto u = static_cast<uint32_t>(number);
        out.Data = {static_cast<unsigned char>(u), static_cast<unsigned char>(u >> 8),
                    static_cast<unsigned char>(u >> 16), static_cast<unsigned char>(u >> 24)};
        return true;
    }
    case 'B':
        out.Type = REG_BINARY;
        return ParseHexBytes(data, out.Data);
    case 'X': {
        const size_t colon = data.find(':');
        uint64_t type = 0;
        if (colon == std::string::npos || !ParseUnsigned(data.substr(0, colon), UINT32_MAX, type))
            return false;
        out.Type = static_cast<DWORD>(type);
        return ParseHexBytes(data.substr(colon + 1), out.Data);
    }
    default:
        return false;
    }
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    }
    return lines;
}

} // namespace LogFormat
