/*
 * Text helpers: printf-style formatting that measures before it writes, and integer parsing that
 * TryStrToInt does for StrToInt and StrToIntDef, which differ only in how they report a failure.
 * It also has ASCII-only trimming, case changes and comparisons beside locale-aware ones that call
 * the Windows API. The path helpers split at the last backslash or colon found by LastDelimiter,
 * and SameText builds on CompareText.
 */
#include <windows.h>

#include "SysUtils.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

void ListIndexError(int index) {
    // Always throws EStringListError with the index formatted into the message, which is why the
    // header declares it noreturn.
    throw EStringListError(Format("Индекс списка вышел за границы (%d)", index));
}

std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // The first vsnprintf, with no buffer, only measures the output. It uses up a va_list, so it
    // runs on a copy and keeps args for the real call. For example, "%d" with 42 gives n = 2, a
    // 3-byte buffer for the terminator, and 2 bytes assigned.
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string result;
    // An n of 0 (empty output) or below 0 (formatting error) leaves the result empty.
    if (n > 0) {
        std::vector<char> buffer(static_cast<size_t>(n) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, args);
        result.assign(buffer.data(), static_cast<size_t>(n));
    }
    va_end(args);
    return result;
}

namespace {

// Returns -1 for any character that is not a hex digit; the caller reads that as a rejected text.
int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

bool TryStrToInt(const std::string& s, int32_t& value) {
    size_t i = 0;
    // Only spaces are skipped, and only at the front. The sign comes before any hex prefix, so
    // "-$10" gives -16 while "$-10" fails.
    while (i < s.size() && s[i] == ' ')
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) {
        negative = s[i] == '-';
        ++i;
    }
    int base = 10;
    // The "0x" test needs both characters present. A lone "0" stays decimal and parses as 0, while
    // "0x" alone leaves nothing and fails below.
    if (i < s.size() && s[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // Rejects text with no digits left, such as "", "-" or "$".
    if (i >= s.size())
        return false;
    uint64_t magnitude = 0;
    for (; i < s.size(); ++i) {
        int d = base == 16 ? HexDigit(s[i]) : (s[i] >= '0' && s[i] <= '9' ? s[i] - '0' : -1);
        if (d < 0)
            return false;
        magnitude = magnitude * base + static_cast<uint64_t>(d);
        // Checking after every digit keeps the 64-bit value from overflowing: at most 0xFFFFFFFF *
        // 16 + 15 is ever computed.
        if (magnitude > 0xFFFFFFFFull)
            return false;
    }
    if (base == 10) {
        // The negative limit is one larger, so "-2147483648" parses but "2147483648" fails.
        if (magnitude > (negative ? 0x80000000ull : 0x7FFFFFFFull))
            return false;
        value = static_cast<int32_t>(negative ? -static_cast<int64_t>(magnitude)
                                              : static_cast<int64_t>(magnitude));
    } else {
        // Hexadecimal covers the whole 32 bits: $FFFFFFFF is -1.
        uint32_t bits = static_cast<uint32_t>(magnitude);
        // A hex value is negated in two's complement on 32 bits: "-$1" gives -1, and "-$FFFFFFFF"
        // gives 1.
        if (negative)
            bits = 0u - bits;
        value = static_cast<int32_t>(bits);
    }
    return true;
}

int32_t StrToInt(const std::string& s) {
    int32_t value = 0;
    if (!TryStrToInt(s, value))
        throw EConvertError(Format("'%s' is not a valid integer value", s.c_str()));
    return value;
}

int32_t StrToIntDef(const std::string& s, int32_t def) {
    int32_t value = 0;
    return TryStrToInt(s, value) ? value : def;
}

std::string IntToStr(int64_t value) {
    return std::to_string(value);
}

std::string Trim(const std::string& s) {
    size_t b = 0;
    size_t e = s.size();
    // Every byte up to the space character counts as blank, control characters included. The
    // unsigned cast keeps bytes of 128 and above, which are letters in 1251, from being read as
    // negative and trimmed.
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ')
        ++b;
    // Testing e > b stops an all-blank text from being counted twice: "   " leaves b = e = 3 and
    // returns an empty text.
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ')
        --e;
    return s.substr(b, e - b);
}

std::string TrimRight(const std::string& s) {
    size_t e = s.size();
    while (e > 0 && static_cast<unsigned char>(s[e - 1]) <= ' ')
        --e;
    return s.substr(0, e);
}

std::string UpperCase(const std::string& s) {
    std::string r = s;
    // Only a to z change; every byte outside ASCII passes through unchanged.
    for (char& c : r)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return r;
}

std::string LowerCase(const std::string& s) {
    std::string r = s;
    for (char& c : r)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return r;
}

int CompareText(const std::string& a, const std::string& b) {
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        // Folds a to z to upper case and compares unsigned bytes, so bytes above 127 order by
        // their value. The result is the difference of the first unequal bytes.
        if (x >= 'a' && x <= 'z')
            x = static_cast<unsigned char>(x - 32);
        if (y >= 'a' && y <= 'z')
            y = static_cast<unsigned char>(y - 32);
        if (x != y)
            return x - y;
    }
    // When one text is a prefix of the other, the length difference decides: "abc" against "ABCD"
    // gives -1.
    return static_cast<int>(a.size()) - static_cast<int>(b.size());
}

bool SameText(const std::string& a, const std::string& b) {
    // Texts of different lengths are never equal, so the scan is skipped for them.
    return a.size() == b.size() && CompareText(a, b) == 0;
}

int AnsiCompareText(const std::string& a, const std::string& b) {
    // CompareStringA returns CSTR_LESS_THAN, CSTR_EQUAL or CSTR_GREATER_THAN (1, 2, 3).
    // Subtracting CSTR_EQUAL maps these to -1, 0 and 1. A failed call returns 0 and so gives -2.
    return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.data(), static_cast<int>(a.size()),
                          b.data(), static_cast<int>(b.size())) -
           CSTR_EQUAL;
}

bool AnsiSameText(const std::string& a, const std::string& b) {
    return AnsiCompareText(a, b) == 0;
}

std::string AnsiUpperCase(const std::string& s) {
    std::string r = s;
    // Converts in place using the user's locale. An empty text is not passed in at all.
    if (!r.empty())
        CharUpperBuffA(r.data(), static_cast<DWORD>(r.size()));
    return r;
}

namespace {

size_t LastDelimiter(const std::string& path, const char* delimiters) {
    // Returns the index just past the last delimiter, or 0 when there is none, so callers can
    // split with substr directly.
    size_t p = path.find_last_of(delimiters);
    return p == std::string::npos ? 0 : p + 1;
}

} // namespace

std::string ExtractFileName(const std::string& path) {
    // "C:\dir\a.txt" splits at 7, into "a.txt" and "C:\dir\"; "C:a.txt" splits at 2.
    return path.substr(LastDelimiter(path, "\\:"));
}

std::string ExtractFilePath(const std::string& path) {
    return path.substr(0, LastDelimiter(path, "\\:"));
}

std::string ExtractFileExt(const std::string& path) {
    // Searching for backslash and colon too keeps a dot in a folder name from counting as an
    // extension. "C:\v1.2\file" finds the backslash first and gives "", while "a.tar.gz" gives
    // ".gz".
    size_t p = path.find_last_of(".\\:");
    if (p == std::string::npos || path[p] != '.')
        return "";
    return path.substr(p);
}

std::string ExtractFileDrive(const std::string& path) {
    // Any second character ':' counts as a drive, whatever the first character is.
    if (path.size() >= 2 && path[1] == ':')
        return path.substr(0, 2);
    if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\') {
        // \\server\share: up to the backslash after the share name.
        size_t server = path.find('\\', 2);
        if (server == std::string::npos)
            return path;
        size_t share = path.find('\\', server + 1);
        return share == std::string::npos ? path : path.substr(0, share);
    }
    return "";
}

std::string IncludeTrailingBackslash(const std::string& path) {
    // An empty path stays empty rather than becoming "\".
    if (path.empty() || path.back() == '\\')
        return path;
    return path + "\\";
}

std::string ExcludeTrailingBackslash(const std::string& path) {
    // Removes only the last backslash: "a\\" becomes "a\".
    if (!path.empty() && path.back() == '\\')
        return path.substr(0, path.size() - 1);
    return path;
}
