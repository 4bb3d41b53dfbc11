// Exceptions, conversions, comparisons and path pieces of the runtime layer.
// Every text is a std::string of Windows-1251 bytes.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

// Root of the runtime's exceptions; Message holds the 1251 text that the error report shows.
class Exception : public std::exception {
public:
    explicit Exception(std::string message) : Message(std::move(message)) {}
    const char* what() const noexcept override { return Message.c_str(); }
    std::string Message;
};

class EConvertError : public Exception {
public:
    using Exception::Exception;
};

class ERangeError : public Exception {
public:
    ERangeError() : Exception("Range check error") {}
};

class EStringListError : public Exception {
public:
    using Exception::Exception;
};

// "Индекс списка вышел за границы (%d)"
[[noreturn]] void ListIndexError(int index);

class ERegistryException : public Exception {
public:
    using Exception::Exception;
};

class EInOutError : public Exception {
public:
    EInOutError(std::string message, unsigned long code) : Exception(std::move(message)), ErrorCode(code) {}
    unsigned long ErrorCode;
};

// Formats a 1251 text with printf rules.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Number syntax: leading blanks, an optional sign, decimal digits or "$"/"0x" hexadecimal, nothing
// after, within the 32-bit signed range.
bool TryStrToInt(const std::string& s, int32_t& value);
// Raises EConvertError "'%s' is not a valid integer value".
int32_t StrToInt(const std::string& s);
int32_t StrToIntDef(const std::string& s, int32_t def);
std::string IntToStr(int64_t value);

std::string Trim(const std::string& s);
std::string TrimRight(const std::string& s);
// Case of the ASCII letters only.
std::string UpperCase(const std::string& s);
std::string LowerCase(const std::string& s);
int CompareText(const std::string& a, const std::string& b);
bool SameText(const std::string& a, const std::string& b);
// Locale-aware, ignoring case (CompareStringA with NORM_IGNORECASE); < 0, 0, > 0.
int AnsiCompareText(const std::string& a, const std::string& b);
bool AnsiSameText(const std::string& a, const std::string& b);
std::string AnsiUpperCase(const std::string& s);

// Path pieces. A folder part keeps its trailing backslash or colon.
std::string ExtractFileName(const std::string& path);
std::string ExtractFilePath(const std::string& path);
std::string ExtractFileExt(const std::string& path);
// "C:" for a drive path, "\\server\share" for a network path, empty otherwise.
std::string ExtractFileDrive(const std::string& path);
// Appends "\" unless the text is empty or already ends in one.
std::string IncludeTrailingBackslash(const std::string& path);
// Drops one trailing "\".
std::string ExcludeTrailingBackslash(const std::string& path);

// Stream errors of the file routines.
class EFOpenError : public Exception {
public:
    using Exception::Exception;
};

class EFCreateError : public Exception {
public:
    using Exception::Exception;
};
