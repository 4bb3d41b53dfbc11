#include <windows.h>

#include "PackTools.h"

#include "CpuType.h"
#include "Fixtures.h"
#include "Tools.h"

#include "RunFixture.h"

#include <gmock/gmock.h>

namespace {

struct Decision {
    int operation;
    std::string dir;
    std::string name;
    bool logIt;
};

class Decide : public RunFixture {
protected:
    void SetUp() override {
        RunFixture::SetUp();
        GroupEntries.assign(1, TGroup{});
        GroupEntries[0].Selected = true;
        GroupEntries[0].FileClasses = {1};
        FileEntries.assign(1, TFileEntry{});
        TFileEntry& e = FileEntries[0];
        e.FileClass = 1;
        e.ArcName = "app.dll";
        e.TargetName = "Приложение.dll";
        e.TargetDir = dir.Path;
        e.Uninstall = true;
        e.Selected = true;
        savedOS = InstallRun.OSType;
    }
    void TearDown() override {
        InstallRun.OSType = savedOS;
        if (plugin)
            FreeLibrary(plugin);
        RunFixture::TearDown();
    }

    TFileEntry& File() { return FileEntries[0]; }
    TGroup& Group() { return GroupEntries[0]; }
    std::string Target() { return dir.Path + File().TargetName; }

    Decision Run(const std::string& stored = "app.dll") {
        Decision d{-1, "unset", "unset", false};
        d.operation = DecideFileAction(stored, d.dir, d.name, d.logIt);
        return d;
    }
    // The target on disk: a copy of a fixture with version information, or a plain file of a
    // given modification time.
    void PutVersioned(const char* fixture) {
        ASSERT_TRUE(CopyFileA(FixturePath(fixture).c_str(), Target().c_str(), FALSE));
    }
    void PutDated(WORD year) {
        dir.Write(File().TargetName, "old");
        SYSTEMTIME st{};
        st.wYear = year;
        st.wMonth = 1;
        st.wDay = 2;
        FILETIME local, utc;
        SystemTimeToFileTime(&st, &local);
        LocalFileTimeToFileTime(&local, &utc);
        HANDLE h = CreateFileA(Target().c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                               0, nullptr);
        SetFileTime(h, nullptr, nullptr, &utc);
        CloseHandle(h);
    }
    void LoadPlugin() {
        plugin = LoadLibraryA(FixturePath("Install.Dll").c_str());
        ASSERT_NE(plugin, nullptr);
        InstallRun.CheckFileProc = reinterpret_cast<TCheckFileProc>(
            reinterpret_cast<void*>(GetProcAddress(plugin, "CheckFile")));
        ASSERT_NE(InstallRun.CheckFileProc, nullptr);
    }

    uint8_t savedOS = 0;
    HMODULE plugin = nullptr;
};

TEST_F(Decide, SelectedFileWithoutRulesIsExtracted) {
    const Decision d = Run("bin\\APP.DLL");
    EXPECT_EQ(d.operation, 2);
    EXPECT_EQ(d.dir, dir.Path);
    EXPECT_EQ(d.name, "Приложение.dll");
    EXPECT_TRUE(d.logIt);
    EXPECT_TRUE(InstallRun.SharedFileIndexes.empty());
}

TEST_F(Decide, NotSelectedIsSkippedBeforeAnyOtherTest) {
    File().Selected = false;
    Group().InstallMode = imAskOverwrite; // would prompt
    PutDated(2000);
    const Decision d = Run();
    EXPECT_EQ(d.operation, 0);
    EXPECT_TRUE(d.logIt);
    EXPECT_EQ(d.dir, "unset");
}

TEST_F(Decide, UnknownMemberIsSkippedAndNotLogged) {
    const Decision d = Run("other.dll");
    EXPECT_EQ(d.operation, 0);
    EXPECT_FALSE(d.logIt);
    FileEntries.clear();
    EXPECT_EQ(Run().operation, 0);
}

TEST_F(Decide, ProcessorRule) {
    // Relative to whatever class this machine's processor has.
    const int32_t n = CpuTypeNumber();
    ASSERT_EQ(n % 100, 86) << n;
    const std::pair<int32_t, int> cases[] = {
        {0, 2},       {n, 2},       {n + 1, 2}, {n - 100, 0}, {n - 99, 2},
        {n + 100, 0}, {n + 101, 0}, {387, 2},   {1, 2},       {2, 0},
    };
    for (auto [cpuReq, expected] : cases) {
        File().CpuReq = cpuReq;
        EXPECT_EQ(Run().operation, expected) << cpuReq;
    }
}

TEST_F(Decide, WindowsConditions) {
    struct {
        uint8_t os;
        int32_t req;
        int expected;
    } cases[] = {
        {3, 0, 2},  {3, 95, 0},   {3, 98, 0}, {3, 99, 0}, {3, 2000, 2}, {3, 97, 0},
        {1, 95, 2}, {1, 99, 2},   {1, 98, 0}, {2, 98, 2}, {2, 99, 2},   {2, 2000, 0},
        {4, 99, 0}, {4, 2000, 0}, {3, 1, 2},  {3, -1, 0},
    };
    for (auto c : cases) {
        InstallRun.OSType = c.os;
        File().OsReq = c.req;
        EXPECT_EQ(Run().operation, c.expected) << int(c.os) << " " << c.req;
    }
}

TEST_F(Decide, PluginCondition) {
    File().OsReq = 1;
    LoadPlugin();
    EXPECT_EQ(Run("app.dll").operation, 2);
    File().ArcName = "deny.dll";
    EXPECT_EQ(Run("folder\\deny.dll").operation, 0);
}

TEST_F(Decide, ModesWithTheFileAbsentAndPresent) {
    struct {
        uint8_t mode;
        int absent;
        int present;
    } cases[] = {
        {imAlways, 2, 2},
        {imUpdate, 2, 0},
        {imFreshen, 0, 2},
        {imNew, 2, 0},
    };
    for (auto c : cases) {
        Group().InstallMode = c.mode;
        File().VersionSpec.clear();
        DeleteFileA(Target().c_str());
        EXPECT_EQ(Run().operation, c.absent) << int(c.mode);
        PutDated(2001);
        File().VersionSpec.clear();
        EXPECT_EQ(Run().operation, c.present) << int(c.mode);
    }
}

TEST_F(Decide, EmptyVersionRuleBecomesDateZero) {
    Group().InstallMode = imUpdate;
    PutDated(2001);
    EXPECT_EQ(Run().operation, 0);
    EXPECT_EQ(File().VersionSpec, "d0");
}

TEST_F(Decide, VersionRule) {
    Group().InstallMode = imUpdate;
    struct {
        const char* fixture;
        const char* spec;
        int expected;
    } cases[] = {
        {"ver1234.dll", "1.2.3.5", 2},  {"ver1234.dll", "1.2.3.4", 0},
        {"ver1234.dll", "1.2", 0},      {"ver1234.dll", "1.10", 2},
        {"verfixed.dll", "2.0.0.8", 2}, {"verfixed.dll", "2.0.0.7", 0},
        {"verstr.dll", "3.2", 2},       {"verstr.dll", "9.0", 2},
        {"nover.dll", "0.1", 2},
    };
    for (auto c : cases) {
        PutVersioned(c.fixture);
        File().VersionSpec = c.spec;
        EXPECT_EQ(Run().operation, c.expected) << c.fixture << " " << c.spec;
    }
}

TEST_F(Decide, DateRule) {
    Group().InstallMode = imUpdate;
    PutDated(2010);
    const int32_t age = FileAge(Target());
    ASSERT_GT(age, 0);
    const std::pair<std::string, int> cases[] = {
        {"d" + std::to_string(age + 1), 2},
        {"d" + std::to_string(age), 0},
        {"d" + std::to_string(age - 1), 0},
        {"dx", 0}, // not a number: as d0
        {"d", 0},
    };
    for (const auto& [spec, expected] : cases) {
        File().VersionSpec = spec;
        EXPECT_EQ(Run().operation, expected) << spec;
    }
    // An absent file has the age -1: any date rule of 0 or more passes.
    DeleteFileA(Target().c_str());
    File().VersionSpec = "d0";
    EXPECT_EQ(Run().operation, 2);
}

TEST_F(Decide, BdeModeNeedsTheBdeFiles) {
    Group().InstallMode = imBDE;
    EXPECT_EQ(Run().operation, 0);
    InstallRun.BDEMode = bmFiles | bmCount;
    EXPECT_EQ(Run().operation, 2);
    PutVersioned("ver1234.dll");
    File().VersionSpec = "1.0";
    EXPECT_EQ(Run().operation, 0);
}

TEST_F(Decide, RememberedAnswersOfTheAskingModes) {
    for (uint8_t mode : {imAskOverwrite, imAskUpdate, imAskFreshen}) {
        Group().InstallMode = mode;
        Group().OverwriteAnswer = oaNoToAll;
        DeleteFileA(Target().c_str());
        EXPECT_EQ(Run().operation, 0) << int(mode);
        Group().OverwriteAnswer = oaYesToAll;
        EXPECT_EQ(Run().operation, 2) << int(mode);
        PutVersioned("ver1234.dll");
        File().VersionSpec = "1.0";
        EXPECT_EQ(Run().operation, 2) << int(mode);
    }
    // The other modes do not look at the answer.
    Group().InstallMode = imNew;
    Group().OverwriteAnswer = oaYesToAll;
    EXPECT_EQ(Run().operation, 0);
}

TEST_F(Decide, AskingModesWithTheFileAbsent) {
    DeleteFileA(Target().c_str());
    Group().InstallMode = imAskOverwrite;
    EXPECT_EQ(Run().operation, 2);
    Group().InstallMode = imAskUpdate;
    EXPECT_EQ(Run().operation, 2);
    Group().InstallMode = imAskFreshen;
    EXPECT_EQ(Run().operation, 0);
}

TEST_F(Decide, TheOverwritePromptDecidesForAFileOnDisk) {
    const char* const caption = "Запрос на подтверждение перезаписи файла";
    struct {
        uint8_t mode;
        const char* answer;
        const char* spec; // the entry's version against ver1234.dll on disk
        int expected;
        uint8_t remembered;
    } cases[] = {
        {imAskOverwrite, "Да", "1.0", 2, 2},
        {imAskOverwrite, "Нет", "9.0", 0, 2},
        {imAskFreshen, "Да для всех", "1.0", 2, 1},
        {imAskFreshen, "Нет для всех", "9.0", 0, 0},
        // AskUpdate: after a yes the newer test still decides.
        {imAskUpdate, "Да", "9.0", 2, 2},
        {imAskUpdate, "Да", "1.0", 0, 2},
    };
    for (auto c : cases) {
        Group().InstallMode = c.mode;
        Group().OverwriteAnswer = oaAsk;
        PutVersioned("ver1234.dll");
        File().VersionSpec = c.spec;
        DialogAnswerer prompt(caption, c.answer);
        EXPECT_EQ(Run().operation, c.expected) << int(c.mode) << " " << c.answer;
        EXPECT_TRUE(prompt.Wait().Pressed) << int(c.mode) << " " << c.answer;
        EXPECT_EQ(Group().OverwriteAnswer, c.remembered);
    }
}

TEST_F(Decide, UnresolvedFolder) {
    File().TargetDir = "::\\App\\";
    const Decision d = Run();
    EXPECT_EQ(d.operation, 0);
    EXPECT_EQ(d.dir, "::\\App\\");
    EXPECT_EQ(d.name, "unset");
}

TEST_F(Decide, SharedFilesAreCountedEachTimeAndNotLogged) {
    Group().SharedFiles = true;
    EXPECT_FALSE(Run().logIt);
    Run();
    EXPECT_EQ(InstallRun.SharedFileIndexes, (std::vector<int32_t>{0, 0}));
    File().Selected = false;
    Run();
    EXPECT_EQ(InstallRun.SharedFileIndexes.size(), 2u);
}

TEST_F(Decide, LongTargetsAreNotCut) {
    File().TargetDir = dir.Path + std::string(250, 'd') + "\\";
    const Decision d = Run();
    EXPECT_EQ(d.operation, 2);
    EXPECT_EQ(d.dir, File().TargetDir);
    EXPECT_EQ(d.name, "Приложение.dll");
}

} // namespace
