// Version information of a file: its version resource, read once at construction.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TVersionInfo {
public:
    explicit TVersionInfo(const std::string& fileName);

    // Whether the file carries version information.
    bool Valid() const { return !FBuffer.empty(); }
    // The "FileVersion" text of the string table, or the fixed file version as "1.2.3.4" when that
    // text is empty or missing; empty when not Valid().
    std::string FileVersion() const;
    // The fixed file version as "major.minor.release.build"; empty when not Valid() or absent.
    std::string FixedFileVersion() const;
    // A text of the string table ("ProductVersion", "CompanyName", ...); empty when missing.
    std::string GetVerValue(const std::string& name) const;

    const std::string& FileName() const { return FFileName; }

private:
    std::string FFileName;
    std::vector<unsigned char> FBuffer;
    // String tables to look in, in order: "040904E4" and the like.
    std::vector<std::string> FTables;
};
