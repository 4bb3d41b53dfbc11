#include <windows.h>

#include "ReadINI.h"

#include "Globals.h"

#include "ScriptState.h"

#include <gtest/gtest.h>

namespace {

class ResolveDirVarsTest : public ScriptState {};

TEST_F(ResolveDirVarsTest, FromTheRegistryOrTheDefault) {
    TestKey key(TestName());
    key.SetString("\\Vendor", "Path", "D:\\Из реестра");
    key.SetString("\\Vendor", "Drive", "E");
    key.SetString("\\Vendor", "Empty", "");
    key.SetNumber("\\Vendor", "Number", 7);
    const std::string vendor = "HKCU\\" + key.Path + "\\Vendor\\";

    SetFolders({{"#WD"},
                {"C:\\Dir2"},
                {"C:\\Dir3"},
                {"C:\\Dir4"},
                {"C:\\Dir5"},
                {"C:\\Dir6"},
                {"C:\\Dir7"},
                {"C:\\Dir8"},
                {"C:\\Dir9"}});
    const std::vector<std::string> vars = {
        "",                                               // blank: left
        vendor + "Path,#PF\\Default",                     // the registry value
        vendor + "Drive,#PF\\Default",                    // a drive letter becomes a root folder
        vendor + "Missing,#PF\\Default",                  // no value: the default
        vendor + "Empty,#WD",                             // an empty value: the default
        vendor + "Number,#PF\\Default",                   // not text: the default
        "HKCU\\" + key.Path + "\\None\\Path,C:\\Default", // no key: empty, default unused
        "Anything,#PF\\Vendor",                           // not a registry path: the default
        ",C:\\Only",                                      // a leading comma: no second word
    };
    for (size_t i = 0; i < vars.size(); ++i)
        DirVars->Put(static_cast<int>(i), vars[i]);
    ResolveDirVars();
    EXPECT_EQ(DirVars->Items, (std::vector<std::string>{
                                  "",
                                  "D:\\Из реестра\\",
                                  "E:\\",
                                  "C:\\Program Files\\Default\\",
                                  "C:\\windows\\",
                                  "C:\\Program Files\\Default\\",
                                  "",
                                  "C:\\Program Files\\Vendor\\",
                                  "",
                              }));
}

} // namespace
