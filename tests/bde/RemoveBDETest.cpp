#include "RemoveBDE.h"

#include "BDEMachine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace bde;

namespace {

template <size_t N>
void WriteAll(const TempDir& temp, const std::string& sub, const char* const (&names)[N]) {
    for (const char* name : names)
        temp.Write(sub + name, name);
}

template <size_t N> int CountThere(const std::string& dir, const char* const (&names)[N]) {
    int n = 0;
    for (const char* name : names)
        n += FileThere(dir + name);
    return n;
}

class RemoveBDETest : public ::testing::Test {
protected:
    void TearDown() override { RemoveSQLLinks = false; }

    // A folder of temp holding every engine file, the stand-in libraries among them.
    std::string EngineFolder(const std::string& sub) {
        CreateDirectoryA((temp.Path + sub).c_str(), nullptr);
        WriteAll(temp, sub, BDECoreFiles);
        WriteAll(temp, sub, SQLLinkFiles);
        WriteAll(temp, sub, BDEToolFiles);
        const std::string dir = temp.Path + sub;
        CopyFileA(StandInPath("IDAPI32.DLL").c_str(), (dir + "idapi32.dll").c_str(), FALSE);
        CopyFileA(StandInPath("IDAPI32.DLL").c_str(), (dir + "idsql32.dll").c_str(), FALSE);
        return dir;
    }

    TBDEMachine machine;
    TempDir temp;
};

} // namespace

TEST_F(RemoveBDETest, RemovesKeysFilesCountsAndEmptiedFoldersButKeepsSQLLinks) {
    temp.Write("keep.txt", "x");
    CreateDirectoryA((temp.Path + "Borland").c_str(), nullptr);
    const std::string engine1 = EngineFolder("Borland\\BDE\\");
    const std::string engine2 = EngineFolder("Borland\\BDE2\\");
    // Only the SQL Links files of the second folder are removed by hand: it empties.
    for (const char* name : SQLLinkFiles)
        DeleteFileA((engine2 + name).c_str());
    CreateDirectoryA((temp.Path + "Lang").c_str(), nullptr);
    WriteAll(temp, "Lang\\", BDELangFiles);
    const std::string config1 = temp.Write("Borland\\BDE\\IDAPI32.CFG", "cfg");
    const std::string config2 = temp.Write("other.cfg", "cfg");

    SetText(EngineKey, "DLLPATH", engine1.substr(0, engine1.size() - 1) + ";;" + engine2);
    SetText(EngineKey, "CONFIGFILE01", config1 + ";" + config2);
    SetText(EngineKey, "UseCount", "5");
    SetText(std::string(EngineKey) + "\\Settings\\SYSTEM\\INIT", "VERSION", "4.0");
    SetText(LangKey, "BLAPIPATH", temp.Path + "Lang");
    machine.SetShared(engine1 + "idapi32.dll", 3);
    machine.SetShared(engine2 + "bdeadmin.exe", 1);
    machine.SetShared(engine1 + "sqlora32.dll", 2);
    machine.SetShared(temp.Path + "Lang\\usa.btl", 1);
    machine.SetShared(config2, 1);
    machine.SetShared(temp.Path + "keep.txt", 1);

    UninstallBDE(true);

    EXPECT_FALSE(KeyExists(BorlandKey));
    EXPECT_EQ(CountThere(engine1, BDECoreFiles), 0);
    EXPECT_EQ(CountThere(engine1, BDEToolFiles), 0);
    EXPECT_EQ(CountThere(engine1, SQLLinkFiles), 19);
    EXPECT_FALSE(FileThere(config1));
    EXPECT_FALSE(FileThere(config2));
    // Emptied folders go, up to the first parent that still holds something.
    EXPECT_TRUE(DirThere(engine1));
    EXPECT_FALSE(DirThere(engine2));
    EXPECT_FALSE(DirThere(temp.Path + "Lang"));
    EXPECT_TRUE(FileThere(temp.Path + "keep.txt"));
    EXPECT_FALSE(ValueExists(SharedKey, engine1 + "idapi32.dll"));
    EXPECT_FALSE(ValueExists(SharedKey, engine2 + "bdeadmin.exe"));
    EXPECT_FALSE(ValueExists(SharedKey, temp.Path + "Lang\\usa.btl"));
    EXPECT_FALSE(ValueExists(SharedKey, config2));
    EXPECT_TRUE(ValueExists(SharedKey, engine1 + "sqlora32.dll"));
    EXPECT_TRUE(ValueExists(SharedKey, temp.Path + "keep.txt"));
    // Each engine folder's libraries were unregistered there, before their files went.
    const std::string e1 = engine1.substr(0, engine1.size() - 1);
    const std::string e2 = engine2.substr(0, engine2.size() - 1);
    EXPECT_EQ(StandInCalls(), "unregister " + engine1 + "idsql32.dll in " + e1 + ";unregister " +
                                  engine1 + "idapi32.dll in " + e1 + ";unregister " + engine2 +
                                  "idsql32.dll in " + e2 + ";unregister " + engine2 +
                                  "idapi32.dll in " + e2 + ";");
    EXPECT_EQ(CurrentDir(), machine.DirBefore);
}

TEST_F(RemoveBDETest, WithSQLLinksTheDriversGoAndTheFolderToo) {
    temp.Write("keep.txt", "x");
    const std::string engine = EngineFolder("BDE\\");
    SetText(EngineKey, "DLLPATH", engine);
    SetText(LangKey, "BLAPIPATH", engine);
    WriteAll(temp, "BDE\\", BDELangFiles);
    RemoveSQLLinks = true;

    UninstallBDE(true);

    EXPECT_FALSE(DirThere(engine));
    EXPECT_TRUE(DirThere(temp.Path));
}

TEST_F(RemoveBDETest, TheBorlandKeyStaysWhileItHasAnotherSubkey) {
    SetText(EngineKey, "DLLPATH", "");
    SetText(std::string(BorlandKey) + "\\Delphi", "x", "1");

    UninstallBDE(true);

    EXPECT_FALSE(KeyExists(EngineKey));
    EXPECT_TRUE(KeyExists(std::string(BorlandKey) + "\\Delphi"));
}

TEST_F(RemoveBDETest, TheBorlandKeyGoesWithoutSubkeysEvenWithValues) {
    SetText(LangKey, "BLAPIPATH", "");
    SetText(BorlandKey, "x", "1");

    UninstallBDE(true);

    EXPECT_FALSE(KeyExists(BorlandKey));
}

TEST_F(RemoveBDETest, WithoutAnyKeyTheAppletAndItsCountStillGo) {
    char system[MAX_PATH];
    GetSystemDirectoryA(system, sizeof system);
    const std::string applet = std::string(system) + "\\bdeadmin.cpl";
    HANDLE h = CreateFileA(applet.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    machine.SetShared(applet, 1);

    UninstallBDE(true);

    EXPECT_FALSE(FileThere(applet));
    EXPECT_FALSE(ValueExists(SharedKey, applet));
    DeleteFileA(applet.c_str());
}

TEST_F(RemoveBDETest, OnlyAbsolutePathsOfRegularFilesAreDeleted) {
    const std::string engine = EngineFolder("BDE\\");
    // Relative names and folders in the values, with files of those names in the current folder.
    CreateDirectoryA((temp.Path + "work").c_str(), nullptr);
    temp.Write("work\\idapi32.dll", "x");
    temp.Write("work\\relative.cfg", "x");
    CreateDirectoryA((temp.Path + "work\\folder.cfg").c_str(), nullptr);
    SetCurrentDirectoryA((temp.Path + "work").c_str());
    SetText(EngineKey, "DLLPATH", ".;" + engine);
    SetText(EngineKey, "CONFIGFILE01",
            "relative.cfg;" + temp.Path + "work\\folder.cfg;\\\\.\\NUL;C:idapi32.dll");
    machine.SetShared("relative.cfg", 1);

    UninstallBDE(true);

    EXPECT_TRUE(FileThere(temp.Path + "work\\idapi32.dll"));
    EXPECT_TRUE(FileThere(temp.Path + "work\\relative.cfg"));
    EXPECT_TRUE(DirThere(temp.Path + "work\\folder.cfg"));
    // The shared-file count of the name goes all the same; the absolute folder is handled.
    EXPECT_FALSE(ValueExists(SharedKey, "relative.cfg"));
    EXPECT_EQ(CountThere(engine, BDECoreFiles), 0);
    EXPECT_FALSE(KeyExists(EngineKey));
}

TEST_F(RemoveBDETest, AValueOfSeparatorsOnlyIsOneName) {
    machine.SetShared(";;;", 1);
    SetText(EngineKey, "CONFIGFILE01", ";;;");

    UninstallBDE(true);

    EXPECT_FALSE(ValueExists(SharedKey, ";;;"));
}

TEST_F(RemoveBDETest, AnUnreadablePathTouchesNoFileButTheKeyGoes) {
    const std::string engine = EngineFolder("BDE\\");
    SetDword(EngineKey, "DLLPATH", 1);
    SetText(EngineKey, "CONFIGFILE01", engine + "idapi32.dll");
    machine.SetShared(engine + "idr20009.dll", 1);

    UninstallBDE(true);

    EXPECT_FALSE(KeyExists(EngineKey));
    EXPECT_FALSE(FileThere(engine + "idapi32.dll")); // named as a configuration file
    EXPECT_EQ(CountThere(engine, BDECoreFiles), 13);
    EXPECT_TRUE(ValueExists(SharedKey, engine + "idr20009.dll"));
}

TEST_F(RemoveBDETest, AMissingFolderKeepsTheCountsNamedAfterItsFiles) {
    const std::string missing = temp.Path + "gone\\";
    SetText(EngineKey, "DLLPATH", missing);
    machine.SetShared(missing + "idapi32.dll", 2);

    UninstallBDE(true);

    EXPECT_TRUE(ValueExists(SharedKey, missing + "idapi32.dll"));
    EXPECT_EQ(StandInCalls(), "");
}

struct TCountCase {
    const char* Name;
    const char* UseCount; // nullptr: no engine key at all
    bool Removed;
};

void PrintTo(const TCountCase& c, std::ostream* os) {
    *os << c.Name;
}

class UseCountCases : public RemoveBDETest, public ::testing::WithParamInterface<TCountCase> {};

TEST_P(UseCountCases, WithoutForceOnlyTheLastUserRemoves) {
    const std::string engine = EngineFolder("BDE\\");
    SetText(LangKey, "BLAPIPATH", engine);
    if (GetParam().UseCount != nullptr) {
        SetText(EngineKey, "DLLPATH", engine);
        SetText(EngineKey, "UseCount", GetParam().UseCount);
    }

    UninstallBDE(false);

    EXPECT_EQ(!KeyExists(LangKey), GetParam().Removed);
    if (GetParam().UseCount != nullptr) {
        EXPECT_EQ(!FileThere(engine + "idapi32.dll"), GetParam().Removed);
    }
    if (GetParam().UseCount != nullptr && !GetParam().Removed) {
        EXPECT_EQ(GetText(EngineKey, "UseCount"), GetParam().UseCount);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, UseCountCases,
    ::testing::Values(TCountCase{"two_users", "2", false}, TCountCase{"many_users", "17", false},
                      TCountCase{"last_user", "1", true}, TCountCase{"none", "0", true},
                      TCountCase{"not_a_number", "abc", true}, TCountCase{"empty", "", true},
                      TCountCase{"no_engine_key", nullptr, true}),
    [](const auto& info) { return std::string(info.param.Name); });
