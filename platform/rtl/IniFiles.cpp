#include <windows.h>

#include "IniFiles.h"
#include "SysUtils.h"

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& def) const {
    char buffer[2048];
    DWORD n = GetPrivateProfileStringA(section.c_str(), key.c_str(), def.c_str(), buffer,
                                       sizeof buffer, FileName.c_str());
    return std::string(buffer, n);
}

int32_t TIniFile::ReadInteger(const std::string& section, const std::string& key,
                              int32_t def) const {
    return StrToIntDef(ReadString(section, key, ""), def);
}

bool TIniFile::WriteString(const std::string& section, const std::string& key,
                           const std::string& value) {
    return WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(),
                                      FileName.c_str()) != 0;
}
