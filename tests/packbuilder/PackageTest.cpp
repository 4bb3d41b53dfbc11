// The package builder's library on source folders made in a temporary folder; its results read
// back through unrar.dll.
#include <windows.h>

#include "PackKit.h"

#include "InstallerPassword.h"
#include "SysUtils.h"

#include <gmock/gmock.h>

#include <functional>
#include <ostream>

using namespace packtest;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

namespace {

// "Склад «Ёлка» №5" reversed, in code page 866 ("«" and "»" have no 866 letter and stay).
const std::string Title = "Склад «Ёлка» №5";
const std::string TitlePassword = "5\xFC \xBB\xA0\xAA\xAB\xF0\xAB \xA4\xA0\xAB\xAA\x91";

const std::string LicenceText = "Лицензионное соглашение\r\n";
const std::string PluginBytes = "MZ plug-in " + Pattern(180, 4);

class PackageTest : public PackTest {
protected:
    // A full source folder: Cyrillic title and file names, a subfolder two levels deep.
    void FullSource() {
        Script("[Main]\r\nTitle=" + Title + "\r\nLicence=Лицензия.txt\r\n");
        dir.Write("src\\Лицензия.txt", LicenceText);
        dir.Write("src\\Install.Dll", PluginBytes);
        AppFile("Читать.txt", "Прочти меня\r\n");
        AppFile("Программа.exe", Pattern(3000, 5));
        AppFile("Данные\\База.db", Pattern(5000, 6));
        AppFile("Данные\\Архив\\old.dat", Pattern(700, 7));
    }
    // Member names (ANSI) of FullSource's data, in the builder's order.
    const std::vector<std::string> appNames = {"Данные\\Архив\\old.dat", "Данные\\База.db",
                                               "Программа.exe", "Читать.txt"};
    std::string AppBytes(const std::string& name) {
        return TempDir::Read(Src() + "files\\" + name);
    }
    std::vector<std::string> OemNames(const std::vector<std::string>& names) {
        std::vector<std::string> out;
        for (const auto& n : names)
            out.push_back(Oem(n));
        return out;
    }
};

TEST_F(PackageTest, SetupArchiveHoldsScriptLicenceUninstallerAndPlugin) {
    FullSource();
    const auto result = pack::BuildPackage(options);
    EXPECT_EQ(result.InstallDat, Out() + "install.dat");
    EXPECT_THAT(result.InstallMembers,
                ElementsAre("Install.Ini", "Лицензия.txt", "Kestrum.exe", "Install.Dll"));

    const Listing setup = Setup(InstallerArchivePassword);
    ASSERT_EQ(setup.OpenResult, 0u);
    EXPECT_EQ(setup.EndResult, ERAR_END_ARCHIVE);
    EXPECT_THAT(setup.Names(),
                ElementsAre("Install.Ini", Oem("Лицензия.txt"), "Kestrum.exe", "Install.Dll"));
    const std::vector<std::string> bytes = {TempDir::Read(Src() + "Install.Ini"), LicenceText,
                                            kestrumExe, PluginBytes};
    for (size_t i = 0; i < setup.Entries.size() && i < bytes.size(); ++i) {
        SCOPED_TRACE(setup.Entries[i].Name);
        EXPECT_TRUE(setup.Entries[i].Flags & EncryptedFlag);
        EXPECT_EQ(setup.Entries[i].Result, ERAR_SUCCESS);
        EXPECT_EQ(setup.Entries[i].Data, bytes[i]);
    }
}

TEST_F(PackageTest, SetupArchiveOpensWithNoOtherPassword) {
    FullSource();
    pack::BuildPackage(options);
    for (const std::string& password : {std::string("wrong"), TitlePassword}) {
        const Listing setup = Setup(password);
        ASSERT_EQ(setup.Entries.size(), 4u);
        for (const auto& e : setup.Entries) {
            EXPECT_EQ(e.Result, ERAR_BAD_DATA) << e.Name;
            EXPECT_EQ(e.Data, "") << e.Name;
        }
    }
    for (const auto& e : Setup("").Entries)
        EXPECT_EQ(e.Result, ERAR_MISSING_PASSWORD) << e.Name;
}

// Which optional pieces the source folder has, and what install.dat then holds.
struct SetupCase {
    const char* Label;
    const char* ScriptText;
    bool LicenceFile;
    bool Plugin;
    bool OwnUninstaller;
    std::vector<std::string> Members; // ANSI
    friend void PrintTo(const SetupCase& c, std::ostream* os) { *os << c.Label; }
};

class SetupMembers : public PackTest, public ::testing::WithParamInterface<SetupCase> {};

TEST_P(SetupMembers, AreTheScriptsPieces) {
    const SetupCase& c = GetParam();
    Script(c.ScriptText);
    AppFile("a.txt", "a");
    if (c.LicenceFile)
        dir.Write("src\\Соглашение.txt", LicenceText);
    if (c.Plugin)
        dir.Write("src\\Install.Dll", PluginBytes);
    const std::string ownUninstaller = "MZ own uninstaller";
    if (c.OwnUninstaller)
        dir.Write("src\\Kestrum.exe", ownUninstaller);

    const auto result = pack::BuildPackage(options);
    EXPECT_EQ(result.InstallMembers, c.Members);
    const Listing setup = Setup(InstallerArchivePassword);
    std::vector<std::string> oem;
    for (const auto& m : c.Members)
        oem.push_back(Oem(m));
    EXPECT_EQ(setup.Names(), oem);
    const Entry* uninstaller = setup.Find("Kestrum.exe");
    ASSERT_NE(uninstaller, nullptr);
    EXPECT_EQ(uninstaller->Data, c.OwnUninstaller ? ownUninstaller : kestrumExe);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SetupMembers,
    ::testing::Values(SetupCase{"NoLicenceNamed",
                                "[Main]\r\nTitle=x\r\n",
                                true,
                                false,
                                false,
                                {"Install.Ini", "Kestrum.exe"}},
                      SetupCase{"LicenceNamedButAbsent",
                                "[Main]\r\nLicence=Соглашение.txt\r\n",
                                false,
                                false,
                                false,
                                {"Install.Ini", "Kestrum.exe"}},
                      SetupCase{"LicenceInOtherLetterCase",
                                "[Main]\r\nLicence=СОГЛАШЕНИЕ.TXT\r\n",
                                true,
                                false,
                                false,
                                {"Install.Ini", "СОГЛАШЕНИЕ.TXT", "Kestrum.exe"}},
                      SetupCase{"LicenceAndPlugin",
                                "[Main]\r\nLicence=Соглашение.txt\r\n",
                                true,
                                true,
                                false,
                                {"Install.Ini", "Соглашение.txt", "Kestrum.exe", "Install.Dll"}},
                      SetupCase{"OwnUninstaller",
                                "[Main]\r\n",
                                false,
                                true,
                                true,
                                {"Install.Ini", "Kestrum.exe", "Install.Dll"}}),
    [](const auto& info) { return std::string(info.param.Label); });

TEST_F(PackageTest, DataSetHoldsTheApplicationFilesEncryptedWithTheTitle) {
    FullSource();
    const auto result = pack::BuildPackage(options);
    EXPECT_EQ(result.DataMembers, appNames);
    EXPECT_THAT(result.DataVolumes, ElementsAre(Out() + "data.000"));
    EXPECT_EQ(result.DataBytes, 13u + 3000 + 5000 + 700);

    const Listing data = Data(TitlePassword);
    ASSERT_EQ(data.OpenResult, 0u);
    EXPECT_EQ(data.EndResult, ERAR_END_ARCHIVE);
    EXPECT_THAT(data.Names(), ElementsAreArray(OemNames(appNames)));
    for (size_t i = 0; i < data.Entries.size(); ++i) {
        SCOPED_TRACE(appNames[i]);
        EXPECT_TRUE(data.Entries[i].Flags & EncryptedFlag);
        EXPECT_EQ(data.Entries[i].Result, ERAR_SUCCESS);
        EXPECT_EQ(data.Entries[i].Data, AppBytes(appNames[i]));
    }
}

TEST_F(PackageTest, DataSetFailsWithOtherPasswords) {
    FullSource();
    pack::BuildPackage(options);
    const std::string reversed(Title.rbegin(), Title.rend());
    struct Case {
        std::string Password;
        int Result;
    };
    for (const Case& c :
         {Case{Title, ERAR_BAD_DATA}, Case{reversed, ERAR_BAD_DATA},
          Case{InstallerArchivePassword, ERAR_BAD_DATA}, Case{"", ERAR_MISSING_PASSWORD}}) {
        SCOPED_TRACE(c.Password);
        const Listing data = Data(c.Password);
        ASSERT_EQ(data.Entries.size(), appNames.size());
        for (const auto& e : data.Entries) {
            EXPECT_EQ(e.Result, c.Result) << e.Name;
            EXPECT_EQ(e.Data, "") << e.Name;
        }
    }
}

TEST(DataPassword, IsTheTitleReversedInCodePage866) {
    EXPECT_EQ(DataArchivePassword(""), "");
    EXPECT_EQ(DataArchivePassword("Setup 1.0"), "0.1 puteS");
    EXPECT_EQ(DataArchivePassword("Склад"), "\xA4\xA0\xAB\xAA\x91");
    EXPECT_EQ(DataArchivePassword("ёжик Ёж"), "\xA6\xF0 \xAA\xA8\xA6\xF1");
    EXPECT_EQ(DataArchivePassword(Title), TitlePassword);
}

// The script's [Main] Title line, as the profile functions read it.
struct TitleCase {
    const char* Label;
    const char* ScriptText;
    std::string Password;
    friend void PrintTo(const TitleCase& c, std::ostream* os) { *os << c.Label; }
};

class TitleRead : public PackTest, public ::testing::WithParamInterface<TitleCase> {};

TEST_P(TitleRead, AsTheInstallerReadsIt) {
    Script(GetParam().ScriptText);
    AppFile("a.txt", "abc");
    pack::BuildPackage(options);
    const Listing data = Data(GetParam().Password);
    ASSERT_EQ(data.Entries.size(), 1u);
    EXPECT_EQ(data.Entries[0].Result, ERAR_SUCCESS);
    EXPECT_EQ(data.Entries[0].Data, "abc");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TitleRead,
    ::testing::Values(
        TitleCase{"Plain", "[Main]\r\nTitle=Склад\r\n", "\xA4\xA0\xAB\xAA\x91"},
        TitleCase{"BlanksAroundTrimmed", "[Main]\r\nTitle =   Склад  \r\n", "\xA4\xA0\xAB\xAA\x91"},
        TitleCase{"QuotesDropped", "[Main]\r\nTitle=\"Склад 2\"\r\n", "2 \xA4\xA0\xAB\xAA\x91"},
        TitleCase{"NamesInAnyCase", "[MAIN]\r\ntitle=Склад\r\n", "\xA4\xA0\xAB\xAA\x91"},
        TitleCase{"OtherSectionsIgnored", "[Other]\r\nTitle=Нет\r\n[Main]\r\nTitle=Склад\r\n",
                  "\xA4\xA0\xAB\xAA\x91"}),
    [](const auto& info) { return std::string(info.param.Label); });

TEST_F(PackageTest, EmptyTitleGivesPlainMembers) {
    for (const char* script : {"[Main]\r\nTitle=\r\n", "[Main]\r\nLicence=x.txt\r\n"}) {
        SCOPED_TRACE(script);
        Script(script);
        AppFile("Читать.txt", "Прочти меня\r\n");
        AppFile("Данные\\База.db", Pattern(900, 8));
        pack::BuildPackage(options);
        const Listing data = Data("");
        ASSERT_EQ(data.Entries.size(), 2u);
        for (const auto& e : data.Entries) {
            EXPECT_FALSE(e.Flags & EncryptedFlag) << e.Name;
            EXPECT_EQ(e.Result, ERAR_SUCCESS) << e.Name;
        }
        EXPECT_EQ(data.Entries[0].Data, AppBytes("Данные\\База.db"));
        EXPECT_EQ(data.Entries[1].Data, AppBytes("Читать.txt"));
        // install.dat keeps its own password.
        for (const auto& e : Setup(InstallerArchivePassword).Entries)
            EXPECT_TRUE(e.Flags & EncryptedFlag) << e.Name;
    }
}

TEST_F(PackageTest, SmallVolumeSizeSpansSeveralVolumes) {
    FullSource();
    options.VolumeSize = 2048;
    const auto result = pack::BuildPackage(options);
    ASSERT_GE(result.DataVolumes.size(), 5u); // 8713 bytes of data in volumes of 2 KB
    for (size_t i = 0; i < result.DataVolumes.size(); ++i) {
        char name[16];
        wsprintfA(name, "data.%03u", static_cast<unsigned>(i));
        EXPECT_EQ(result.DataVolumes[i], Out() + name);
        const std::string bytes = TempDir::Read(result.DataVolumes[i]);
        EXPECT_GT(bytes.size(), 0u) << name;
        EXPECT_LE(bytes.size(), 2048u) << name;
    }
    char after[16];
    wsprintfA(after, "data.%03u", static_cast<unsigned>(result.DataVolumes.size()));
    EXPECT_FALSE(FileThere(Out() + after));

    const Listing data = Data(TitlePassword);
    EXPECT_EQ(data.EndResult, ERAR_END_ARCHIVE);
    ASSERT_THAT(data.Names(), ElementsAreArray(OemNames(appNames)));
    for (size_t i = 0; i < data.Entries.size(); ++i) {
        SCOPED_TRACE(appNames[i]);
        EXPECT_TRUE(data.Entries[i].Flags & EncryptedFlag);
        EXPECT_EQ(data.Entries[i].Result, ERAR_SUCCESS);
        EXPECT_EQ(data.Entries[i].Data, AppBytes(appNames[i]));
    }
    // Later members begin in later volumes.
    EXPECT_NE(data.Entries.front().Volume, data.Entries.back().Volume);
    // install.dat is never split.
    EXPECT_EQ(Setup(InstallerArchivePassword).Entries.size(), 4u);
}

TEST_F(PackageTest, OldVolumesAreRemovedFirst) {
    FullSource();
    CreateDirectoryA(Out().c_str(), nullptr);
    for (const char* name : {"data.000", "data.001", "data.002", "data.017", "DATA.1234"})
        dir.Write(std::string("out\\") + name, "old volume");
    SetFileAttributesA((Out() + "data.002").c_str(), FILE_ATTRIBUTE_READONLY);
    for (const char* name : {"data.txt", "data.00x", "mydata.001", "readme.txt"})
        dir.Write(std::string("out\\") + name, "keep");

    pack::BuildPackage(options);
    EXPECT_TRUE(FileThere(Out() + "data.000"));
    for (const char* name : {"data.001", "data.002", "data.017", "DATA.1234"})
        EXPECT_FALSE(FileThere(Out() + name)) << name;
    for (const char* name : {"data.txt", "data.00x", "mydata.001", "readme.txt"})
        EXPECT_EQ(TempDir::Read(Out() + name), "keep") << name;
    EXPECT_EQ(Data(TitlePassword).Entries.size(), appNames.size());
}

TEST_F(PackageTest, InstallerFilesAreCopiedIntoANewOutputFolder) {
    FullSource();
    options.OutputDir = dir.Path + "out\\Пакет\\v1";
    const auto result = pack::BuildPackage(options);
    const std::string out = dir.Path + "out\\Пакет\\v1\\";
    EXPECT_EQ(result.InstallExe, out + "install.exe");
    EXPECT_EQ(result.UnrarDll, out + "unrar.dll");
    EXPECT_EQ(TempDir::Read(out + "install.exe"), installExe);
    EXPECT_EQ(TempDir::Read(out + "unrar.dll"), unrarDll);
    EXPECT_TRUE(FileThere(out + "install.dat"));
    EXPECT_TRUE(FileThere(out + "data.000"));
    // A second build over the first replaces everything, read-only copies included.
    SetFileAttributesA((out + "install.exe").c_str(), FILE_ATTRIBUTE_READONLY);
    dir.Write("bin\\install.exe", "MZ newer");
    pack::BuildPackage(options);
    EXPECT_EQ(TempDir::Read(out + "install.exe"), "MZ newer");
}

// A fault in the source or the options: the message names it, and no package is left.
struct ErrorCase {
    const char* Label;
    std::function<void(PackTest&, pack::PackageOptions&)> Spoil;
    const char* MessagePart;
    friend void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.Label; }
};

class BuildErrors : public PackTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(BuildErrors, AreClear) {
    Script("[Main]\r\nTitle=Склад\r\n");
    AppFile("a.txt", "a");
    GetParam().Spoil(*this, options);
    try {
        pack::BuildPackage(options);
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_THAT(e.Message, HasSubstr(GetParam().MessagePart));
    }
    EXPECT_FALSE(FileThere(Out() + "install.dat"));
    EXPECT_FALSE(FileThere(Out() + "data.000"));
    EXPECT_FALSE(FileThere(Out() + "install.exe"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BuildErrors,
    ::testing::Values(
        ErrorCase{"NoScript",
                  [](PackTest& t, pack::PackageOptions&) {
                      DeleteFileA((t.Src() + "Install.Ini").c_str());
                  },
                  "Нет сценария установки"},
        ErrorCase{"NoSourceFolder",
                  [](PackTest& t, pack::PackageOptions& o) { o.SourceDir = t.Src() + "нет"; },
                  "Нет исходной папки"},
        ErrorCase{
            "NoFilesFolder",
            [](PackTest& t, pack::PackageOptions&) { TempDir::RemoveTree(t.Src() + "files\\"); },
            "Нет папки файлов приложения"},
        ErrorCase{"NoUninstaller",
                  [](PackTest&, pack::PackageOptions& o) { o.KestrumExe += ".none"; },
                  "Нет файла Kestrum.exe"},
        ErrorCase{"UninstallerNotGiven",
                  [](PackTest&, pack::PackageOptions& o) { o.KestrumExe.clear(); },
                  "Не задан файл Kestrum.exe"},
        ErrorCase{"NoInstaller",
                  [](PackTest&, pack::PackageOptions& o) { o.InstallExe += ".none"; },
                  "Нет файла install.exe"},
        ErrorCase{"NoUnrar", [](PackTest&, pack::PackageOptions& o) { o.UnrarDll.clear(); },
                  "Не задан файл unrar.dll"},
        ErrorCase{
            "OutputInsideFiles",
            [](PackTest& t, pack::PackageOptions& o) { o.OutputDir = t.Src() + "files\\out"; },
            "лежит в папке файлов приложения"},
        ErrorCase{"VolumeTooSmall", [](PackTest&, pack::PackageOptions& o) { o.VolumeSize = 60; },
                  "Ошибка записи архива"}),
    [](const auto& info) { return std::string(info.param.Label); });

// A licence name that the installer would not take for a file of its unpacked folder (a path, a
// name of dots, a device with any extension) is an error that names the value, even where a file
// of that name is at hand; nothing is packed.
TEST_F(PackageTest, ALicenceNameTheInstallerWouldNotTakeIsAnError) {
    AppFile("a.txt", "a");
    CreateDirectoryA((Src() + "sub").c_str(), nullptr);
    dir.Write("src\\sub\\licence.txt", LicenceText);
    dir.Write("licence.txt", LicenceText);
    for (const char* name :
         {"..\\licence.txt", "sub\\licence.txt", "sub/licence.txt", "C:licence.txt",
          "licence.txt:stream", ".", "..", "...", "CON", "NUL", "nul.txt", "Aux.rtf", "COM1",
          "lpt9.txt", "CONIN$", "conout$.txt", "PRN .txt"}) {
        SCOPED_TRACE(name);
        Script(std::string("[Main]\r\nTitle=Склад\r\nLicence=") + name + "\r\n");
        try {
            pack::BuildPackage(options);
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_THAT(e.Message, HasSubstr(std::string("Licence=") + name));
        }
        EXPECT_FALSE(FileThere(Out() + "install.dat"));
        EXPECT_FALSE(FileThere(Out() + "data.000"));
    }
}

TEST_F(PackageTest, MissingScriptNamesTheFile) {
    AppFile("a.txt", "a");
    try {
        pack::BuildPackage(options);
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message, "Нет сценария установки " + Src() + "Install.Ini");
    }
    EXPECT_EQ(GetFileAttributesA(Out().c_str()), INVALID_FILE_ATTRIBUTES);
}

} // namespace
