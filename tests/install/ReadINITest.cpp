/*
 * Tests LoadScript, which reads an installer script in INI form into global variables and lists
 * section by section, and FreeScript, which releases them. One full script checks every section's
 * fields, including defaults, number spellings, and how comma-separated lines lose empty fields.
 * Smaller scripts check the archive password made from the title, length limits, negative counts,
 * install-mode names, version spellings and the registry root table. The fixture writes each
 * script to a temporary Install.Ini before loading it.
 */
#include <windows.h>

#include "ReadINI.h"

#include "CType.h"
#include "SetupMethods.h"
#include "Globals.h"
#include "SysUtils.h"

#include "../common/TempDir.h"
#include "ScriptState.h"

#include <gtest/gtest.h>

namespace {

class ScriptReader : public ScriptState {
protected:
    bool Load(const std::string& text) { return LoadScript(dir.Write("Install.Ini", text)); }
    TempDir dir;
};

// A script that touches every section, with values chosen for edge cases: $ and 0x numbers, "yes"
// where a number is read, missing and blank fields, empty lines in lists, and an unknown registry
// root.
const char* const FullScript = R"([Version]
Script=1

[Main]
Title=Моя программа
BDE=2
BDEVersion=4.0.1
DiskSize=$400
RunApp=1
RunFile=3
NoLongNames=2
ReadmeView=1
ReadmeFile=4
RestartWindows=1
Copyright=ООО «Рога и копыта»
Color=0x00FF0000
Licence=Лицензия.txt
UFile=#1\Kestrum.exe
UKey=MyApp

[AskDirs]
SkipDirDialog=1
Count=2
Dir1=#PF\Моя программа
Desc1=Каталог программы
Macro1=1
Lock1=1
Var1=HKLM\Software\Vendor\Path,#PF\Vendor
Hidden1=0
Nickname1=прог
Dir2=C:\Data
Hidden2=yes
Lock2=yes
Nickname2=data

[Registry]
Count=3
Key1=HKLM\Software\Vendor\App,S,Path,#1,ignored
Key2=hkcu\Software\Vendor,D,Count,5
Key3=HKEY_DYN_DATA\X,B,,01 02

[RemoveFiles]
Count=2
File1=#WS\old.dll
File2=

[FileGroups]
Count=3
Name1=Основные файлы
InstallMode1=update,1
Group1= 1, 3
ID1=10
Required1=yes
Name2=Общие
SharedFiles2=1
InstallMode2=AskOverwrite
Group2=2,,4
ID2=$14
Required2=0
Name3=Пустая
InstallMode3=Update,1,2
Group3=

[Files]
Count=4
File1=1,app.exe,1.2.0.0,1,0,#1,Программа.exe,0,2,3
File2=2,shared.dll
File3=3,readme.txt,,,#1
File4=9,orphan.txt, ,0, 0,#2, ,0,x,y

[SetupTypes]
Count=2
Custom=1
Setup1=Обычная
Cmt1=Все файлы
Groups1=10,20
Setup2=Минимальная
Groups2=

[RunLib]
Count=1
Pack1=pack1.rar
Arg1=/q
ErrorCheck1=0,-1
Run1=exe,setup.exe

[ShellLinks]
Count=2
Link1=PROGRAMS\Моя программа,Программа.exe,,Программа,#1,,,0
Link2=

[OCX]
Count=3
OCX1=OCX,#1\ctl.ocx,Vendor.Control
OCX2=
OCX3=TLB,#1\types.tlb
)";

TEST_F(ScriptReader, ReadsEverySection) {
    ASSERT_TRUE(Load(FullScript));
    // CurSection is left at the last section read.
    EXPECT_EQ(CurSection, "OCX");

    EXPECT_EQ(IniTitle, "Моя программа");
    EXPECT_EQ(IniBDE, 2);
    EXPECT_EQ(IniBDEVersion, "4.0.1");
    // DiskSize=$400 is read as hexadecimal: 0x400 is 1024.
    EXPECT_EQ(IniDiskSize, 1024);
    EXPECT_TRUE(IniRunApp);
    EXPECT_EQ(IniRunFile, "3");
    EXPECT_FALSE(IniNoLongNames); // exactly 1 only
    EXPECT_TRUE(IniReadmeView);
    EXPECT_EQ(IniReadmeFile, "4");
    EXPECT_TRUE(IniRestartWindows);
    EXPECT_EQ(IniCopyright, "ООО «Рога и копыта»");
    // Color=0x00FF0000 is read as hexadecimal, giving 0xFF0000.
    EXPECT_EQ(IniColor, 0xFF0000);
    EXPECT_EQ(IniLicence, "Лицензия.txt");
    // LogFile is absent, so the default "#WD\\install.log" is used; an explicit empty LogFile=
    // gives "", as a later test shows.
    EXPECT_EQ(IniLogFile, "#WD\\install.log");
    EXPECT_EQ(IniUFile, "#1\\Kestrum.exe");
    EXPECT_EQ(IniUKey, "MyApp");

    EXPECT_EQ(IniSkipDirDialog, 1);
    ASSERT_EQ(DirPaths->Count(), 2);
    EXPECT_EQ(DirPaths->Items, (std::vector<std::string>{"#PF\\Моя программа", "C:\\Data"}));
    EXPECT_EQ(DirDescs->Items, (std::vector<std::string>{"Каталог программы", ""}));
    EXPECT_EQ(DirVars->Items,
              (std::vector<std::string>{"HKLM\\Software\\Vendor\\Path,#PF\\Vendor", ""}));
    EXPECT_EQ(DirNicknames->Items, (std::vector<std::string>{"прог", "data"}));
    // Macro is read as a number: Macro1=1 gives 1, and the absent Macro2 gives 0.
    EXPECT_EQ(DirMacros, (std::vector<int32_t>{1, 0}));
    EXPECT_EQ(DirLocked, (std::vector<bool>{true, false})); // "yes" is not a number: off
    // Hidden1=0 and Hidden2=yes both give false.
    EXPECT_EQ(DirHidden, (std::vector<bool>{false, false}));

    // Each Key line is split at commas into root and key, type, name and value; a fifth field is
    // ignored.
    ASSERT_EQ(RegEntries.size(), 3u);
    EXPECT_EQ(RegEntries[0].Root, HKEY_LOCAL_MACHINE);
    EXPECT_EQ(RegEntries[0].Key, "Software\\Vendor\\App");
    EXPECT_EQ(RegEntries[0].ValueType, "S");
    EXPECT_EQ(RegEntries[0].ValueName, "Path");
    EXPECT_EQ(RegEntries[0].Value, "#1");
    // Root names match without regard to case, so "hkcu" gives HKEY_CURRENT_USER.
    EXPECT_EQ(RegEntries[1].Root, HKEY_CURRENT_USER);
    EXPECT_EQ(RegEntries[1].Key, "Software\\Vendor");
    EXPECT_EQ(RegEntries[1].ValueType, "D");
    EXPECT_EQ(RegEntries[1].Value, "5");
    // An unknown root; two commas in a row: the data moves into the name.
    EXPECT_EQ(RegEntries[2].Root, nullptr);
    EXPECT_EQ(RegEntries[2].Key, "X");
    EXPECT_EQ(RegEntries[2].ValueName, "01 02");
    EXPECT_EQ(RegEntries[2].Value, "");

    EXPECT_EQ(FilesToRemove->Items, (std::vector<std::string>{"#WS\\old.dll", ""}));

    ASSERT_EQ(GroupEntries.size(), 3u);
    const TGroup& g1 = GroupEntries[0];
    EXPECT_EQ(g1.Name, "Основные файлы");
    // "update,1": the name gives mode 1, and the second field 1 sets AllOrNothing.
    EXPECT_EQ(g1.InstallMode, 1);
    EXPECT_TRUE(g1.AllOrNothing);
    // " 1, 3" reads as 1 and 3, since blanks before a number are accepted.
    EXPECT_EQ(g1.FileClasses, (TDynIntegerArray{1, 3}));
    EXPECT_EQ(g1.ID, 10);
    EXPECT_TRUE(g1.Required); // "yes" is not a number: the default 1
    EXPECT_FALSE(g1.SharedFiles);
    EXPECT_TRUE(g1.Selected);
    EXPECT_EQ(g1.OverwriteAnswer, 2);
    const TGroup& g2 = GroupEntries[1];
    EXPECT_EQ(g2.InstallMode, 4);
    EXPECT_FALSE(g2.AllOrNothing);
    EXPECT_TRUE(g2.SharedFiles);
    // The empty piece in "2,,4" is skipped.
    EXPECT_EQ(g2.FileClasses, (TDynIntegerArray{2, 4}));
    // ID2=$14 is hexadecimal 20.
    EXPECT_EQ(g2.ID, 20);
    EXPECT_FALSE(g2.Required);
    const TGroup& g3 = GroupEntries[2];
    // "Update,1,2" has three fields and is not recognised, so the mode stays 0 and AllOrNothing
    // false.
    EXPECT_EQ(g3.InstallMode, 0);
    EXPECT_FALSE(g3.AllOrNothing);
    EXPECT_TRUE(g3.FileClasses.empty());

    ASSERT_EQ(FileEntries.size(), 4u);
    const TFileEntry& f1 = FileEntries[0];
    EXPECT_EQ(f1.FileClass, 1);
    EXPECT_EQ(f1.ArcName, "app.exe");
    EXPECT_EQ(f1.VersionSpec, "1.2.0.0");
    EXPECT_TRUE(f1.Uninstall);
    EXPECT_FALSE(f1.IsConfigFile);
    EXPECT_EQ(f1.TargetDir, "#1");
    EXPECT_EQ(f1.TargetName, "Программа.exe");
    EXPECT_FALSE(f1.ReplaceAtReboot);
    EXPECT_EQ(f1.CpuReq, 2);
    EXPECT_EQ(f1.OsReq, 3);
    // GroupIndex is the first group that lists the file's class: class 1 is in group 0, and class
    // 2 is in group 1.
    EXPECT_EQ(f1.GroupIndex, 0);
    // Loading does not select files.
    EXPECT_FALSE(f1.Selected);
    // Two words only.
    const TFileEntry& f2 = FileEntries[1];
    // With no target name given, the archive name is used.
    EXPECT_EQ(f2.TargetName, "shared.dll");
    EXPECT_EQ(f2.VersionSpec, "");
    EXPECT_TRUE(f2.Uninstall);
    // The missing flags Uninstall, IsConfigFile and ReplaceAtReboot default to true, and CpuReq
    // and OsReq to 0.
    EXPECT_TRUE(f2.IsConfigFile);
    EXPECT_TRUE(f2.ReplaceAtReboot);
    EXPECT_EQ(f2.CpuReq, 0);
    EXPECT_EQ(f2.OsReq, 0);
    EXPECT_EQ(f2.GroupIndex, 1);
    // Empty fields vanish and the later words move forward.
    const TFileEntry& f3 = FileEntries[2];
    // In "3,readme.txt,,,#1" the two empty fields drop out, so "#1" lands in the version field;
    // the target directory is empty and the name falls back to the archive name.
    EXPECT_EQ(f3.VersionSpec, "#1");
    EXPECT_TRUE(f3.Uninstall);
    EXPECT_EQ(f3.TargetDir, "");
    EXPECT_EQ(f3.TargetName, "readme.txt");
    EXPECT_EQ(f3.GroupIndex, 0);
    // Blanks hold their places; " 0" is not "0"; a class that no group lists.
    const TFileEntry& f4 = FileEntries[3];
    // In File4, " " is kept as the version, "0" turns Uninstall off, IsConfigFile stays on for "
    // 0", a blank target name falls back to the archive name, and the non-numbers x and y give 0.
    EXPECT_EQ(f4.VersionSpec, " ");
    EXPECT_FALSE(f4.Uninstall);
    EXPECT_TRUE(f4.IsConfigFile);
    EXPECT_EQ(f4.TargetDir, "#2");
    EXPECT_EQ(f4.TargetName, "orphan.txt");
    EXPECT_FALSE(f4.ReplaceAtReboot);
    EXPECT_EQ(f4.CpuReq, 0);
    EXPECT_EQ(f4.OsReq, 0);
    // Class 9 is listed by no group, so GroupIndex falls back to 0.
    EXPECT_EQ(f4.GroupIndex, 0);

    EXPECT_TRUE(IniCustomSetup);
    ASSERT_EQ(SetupEntries.size(), 2u);
    EXPECT_EQ(SetupEntries[0].Name, "Обычная");
    EXPECT_EQ(SetupEntries[0].Comment, "Все файлы");
    // Groups lists group IDs, not indexes: 10 and 20 are the IDs of the first two groups.
    EXPECT_EQ(SetupEntries[0].GroupIDs, (TDynIntegerArray{10, 20}));
    EXPECT_TRUE(SetupEntries[1].GroupIDs.empty());

    ASSERT_EQ(RunLibs.size(), 1u);
    EXPECT_EQ(RunLibs[0].Pack, "pack1.rar");
    EXPECT_EQ(RunLibs[0].Arg, "/q");
    EXPECT_EQ(RunLibs[0].ExitMin, 0);
    // ErrorCheck1=0,-1 is stored as the pair 0 and -1, unchanged.
    EXPECT_EQ(RunLibs[0].ExitMax, -1);
    // "exe" in the Run line sets IsExe, and the second field becomes the target.
    EXPECT_TRUE(RunLibs[0].IsExe);
    EXPECT_EQ(RunLibs[0].Target, "setup.exe");

    EXPECT_EQ(
        ShellLinkLines->Items,
        (std::vector<std::string>{"PROGRAMS\\Моя программа,Программа.exe,,Программа,#1,,,0", ""}));
    EXPECT_EQ(OCXFiles->Items,
              (std::vector<std::string>{"OCX,#1\\ctl.ocx,Vendor.Control", "TLB,#1\\types.tlb"}));
}

TEST_F(ScriptReader, PasswordIsTheReversedTitleIn866) {
    // The password is the title reversed and then converted from 1251 to 866, and the converter is
    // left set to that pair.
    ASSERT_TRUE(Load("[Version]\nScript=1\n[Main]\nTitle=Ёж №5 Я\n"));
    // "Я 5№ жЁ" in code page 866.
    EXPECT_EQ(ArchivePassword, std::string("\x9F\x20\x35\xFC\x20\xA6\xF0", 7));
    EXPECT_EQ(ConvFromCP, 1251);
    EXPECT_EQ(ConvToCP, 866);
}

TEST_F(ScriptReader, EmptyTitleGivesNoPassword) {
    ASSERT_TRUE(Load("[Version]\nScript=1\n"));
    EXPECT_EQ(ArchivePassword, "");
    EXPECT_EQ(IniTitle, "");
}

TEST_F(ScriptReader, LongTitleIsCutByTheProfileRules) {
    const std::string title(3000, 'T');
    ASSERT_TRUE(Load("[Version]\nScript=1\n[Main]\nTitle=" + title + "\n"));
    // A 3000-character title is cut to 2047, and the password, made from the title, has the same
    // length.
    EXPECT_EQ(IniTitle.size(), 2047u);
    EXPECT_EQ(ArchivePassword.size(), 2047u);
}

TEST_F(ScriptReader, ShortTextsAreCutTo255) {
    const std::string name(300, 'n');
    ASSERT_TRUE(Load("[Version]\nScript=1\n[FileGroups]\nCount=1\nName1=" + name +
                     "\n[Files]\nCount=1\nFile1=1," + name + "\n"));
    // Group names and file names are cut to 255 characters; the target name, taken from the
    // archive name, is cut the same way.
    EXPECT_EQ(GroupEntries[0].Name, name.substr(0, 255));
    EXPECT_EQ(FileEntries[0].ArcName, name.substr(0, 255));
    EXPECT_EQ(FileEntries[0].TargetName, name.substr(0, 255));
}

TEST_F(ScriptReader, LogFileEmptyAndNegativeCounts) {
    // "$1" is a hexadecimal spelling of version 1. Negative counts read as no entries, and Custom
    // is still read when Count is 0.
    ASSERT_TRUE(Load("[Version]\nScript=$1\n[Main]\nLogFile=\n[AskDirs]\nCount=-2\n"
                     "[Files]\nCount=-1\n[SetupTypes]\nCount=0\nCustom=1\n"
                     "[ShellLinks]\nCount=-5\n"));
    // An explicit empty LogFile= gives an empty name rather than the default.
    EXPECT_EQ(IniLogFile, "");
    EXPECT_EQ(DirPaths->Count(), 0);
    EXPECT_TRUE(DirMacros.empty());
    EXPECT_TRUE(FileEntries.empty());
    EXPECT_TRUE(SetupEntries.empty());
    EXPECT_TRUE(IniCustomSetup);
    // The list exists after loading even with no entries; only FreeScript sets it to nullptr.
    EXPECT_EQ(ShellLinkLines->Count(), 0);
}

TEST_F(ScriptReader, ModeNames) {
    struct {
        const char* value;
        int mode;
        bool allOrNothing;
    } cases[] = {
        {"Update", 1, false},      {"FRESHEN", 2, false},
        {"bde", 3, false},         {"AskOverwrite", 4, false},
        {"askupdate,0", 5, false}, {"AskFreshen,x", 6, false},
        {"New,$1", 7, true},       {"Update,", 0, false},
        {"Обновить", 0, false},    {"", 0, false},
    };
    // Mode names match without regard to case and number 1 to 7. "New,$1" sets AllOrNothing, while
    // "0" and "x" leave it off. An empty second field, a name outside the list, or an empty value
    // gives mode 0.
    std::string script = "[Version]\nScript=1\n[FileGroups]\nCount=10\n";
    for (size_t i = 0; i < std::size(cases); ++i)
        script += Format("InstallMode%d=%s\n", static_cast<int>(i + 1), cases[i].value);
    ASSERT_TRUE(Load(script));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(GroupEntries[i].InstallMode, cases[i].mode) << cases[i].value;
        EXPECT_EQ(GroupEntries[i].AllOrNothing, cases[i].allOrNothing) << cases[i].value;
    }
}

TEST_F(ScriptReader, AcceptedVersionSpellings) {
    // The version is read as a number, so the 0x and $ forms, a leading blank and a plus sign all
    // give 1.
    for (const char* version : {"1", "0x1", "$1", " 1", "+1"}) {
        EXPECT_TRUE(Load(std::string("[Version]\nScript=") + version + "\n")) << version;
        // Each successful load is released before the next one.
        FreeScript();
    }
}

TEST_F(ScriptReader, FreeScriptReleasesEverything) {
    ASSERT_TRUE(Load(FullScript));
    FreeScript();
    EXPECT_EQ(DirPaths, nullptr);
    EXPECT_EQ(FilesToRemove, nullptr);
    EXPECT_EQ(ShellLinkLines, nullptr);
    EXPECT_EQ(OCXFiles, nullptr);
    EXPECT_EQ(DirVars, nullptr);
    EXPECT_EQ(DirDescs, nullptr);
    EXPECT_EQ(DirNicknames, nullptr);
    EXPECT_TRUE(DirMacros.empty() && DirHidden.empty() && DirLocked.empty());
    EXPECT_TRUE(FileEntries.empty() && GroupEntries.empty() && SetupEntries.empty());
    EXPECT_TRUE(RegEntries.empty() && RunLibs.empty());
    FreeScript(); // nothing left to release
}

// The root is taken from the part before the first backslash. Long and short names in any case map
// to the four roots, leading backslashes are skipped, and HKEY_CURRENT_CONFIG, HKEY_DYN_DATA, a
// comma inside the root and empty text give nullptr.
TEST(RootKeyFromName, Table) {
    struct {
        const char* text;
        HKEY root;
    } cases[] = {
        {"HKEY_LOCAL_MACHINE\\x", HKEY_LOCAL_MACHINE},
        {"hklm\\x", HKEY_LOCAL_MACHINE},
        {"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
        {"HKCU\\a,b", HKEY_CURRENT_USER},
        {"HKEY_CLASSES_ROOT\\x", HKEY_CLASSES_ROOT},
        {"HKCR\\x", HKEY_CLASSES_ROOT},
        {"HKEY_USERS\\x", HKEY_USERS},
        {"HKU\\x", HKEY_USERS},
        {"\\\\HKLM\\x", HKEY_LOCAL_MACHINE},
        {"HKEY_CURRENT_CONFIG\\x", nullptr},
        {"HKEY_DYN_DATA\\x", nullptr},
        {"HKLM,S\\x", nullptr},
        {"", nullptr},
    };
    for (auto c : cases)
        EXPECT_EQ(RootKeyFromName(c.text), c.root) << c.text;
}

} // namespace
