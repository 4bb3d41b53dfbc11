// Profile-file reader over the system's profile functions, so the system's own rules hold for
// sections, letter case, blanks and lines without "=". A section is read whole on its first use
// (one system call instead of one per key: a script of many thousand entries would otherwise be
// parsed again for every key); the look-up in it follows the system's rules for a single value:
// the first key of that name, quotes stripped, the cut of long values (the system's read buffer
// holds 2048 characters).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>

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

private:
    struct TSectionKey {
        std::string Value;
        bool HasValue = false;
    };
    // The first key of each name, by its name in upper case.
    using TSection = std::unordered_map<std::string, TSectionKey>;
    const TSection& Section(const std::string& name) const;

    // Sections read so far, by their name as asked for in upper case.
    mutable std::map<std::string, TSection> FSections;
};
