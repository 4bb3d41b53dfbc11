// Profile-file reader over the system's profile functions, so the system's own rules hold for letter
// case, quotes, blanks and the cut of long values (the read buffer holds 2048 characters).
#pragma once

#include <cstdint>
#include <string>

class TIniFile {
public:
    explicit TIniFile(std::string fileName) : FileName(std::move(fileName)) {}

    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& def) const;
    // The number syntax of StrToIntDef; an empty or malformed value gives def.
    int32_t ReadInteger(const std::string& section, const std::string& key, int32_t def) const;
    // Returns whether the system wrote the value.
    bool WriteString(const std::string& section, const std::string& key, const std::string& value);

    std::string FileName;
};
