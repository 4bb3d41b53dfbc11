#include <windows.h>

#include "SetupMethods.h"

#include "RarWriter.h"
#include "SysUtils.h"

#include "RunFixture.h"

#include <gmock/gmock.h>

namespace {

using Lines = std::vector<std::string>;

// A fixture file built beside the tests, in Windows form.
std::string PackFixture(const std::string& name) {
    std::string dir = PACK_FIXTURES_DIR;
    for (char& c : dir)
        if (c == '/')
            c = '\\';
    // Wine shows the build machine's root as drive Z:.
    if (!dir.empty() && dir[0] == '\\')
        dir = "Z:" + dir;
    return IncludeTrailingBackslash(dir) + name;
}

// A member of a pack: a fixture file, or a text.
struct Member {
    std::string Name;
    std::string Fixture;
    std::string Text;
    uint32_t Attributes = FILE_ATTRIBUTE_ARCHIVE;
};

Member FromFixture(const std::string& name, const std::string& fixture) {
    return {name, fixture, "", FILE_ATTRIBUTE_ARCHIVE};
}
Member Text(const std::string& name, const std::string& text,
            uint32_t attributes = FILE_ATTRIBUTE_ARCHIVE) {
    return {name, "", text, attributes};
}

class RunLib : public RunFixture {
protected:
    void SetUp() override {
        RunFixture::SetUp();
        calls = dir.Path + "calls.log";
        SetEnvironmentVariableA("KESTRUM_RUNLIB_LOG", calls.c_str());
        FreshRun();
    }
    void TearDown() override {
        SetEnvironmentVariableA("KESTRUM_RUNLIB_LOG", nullptr);
        RunFixture::TearDown();
    }

    // The run's own temporary folder, with a blank in its path; a fatal error's rollback removes
    // it, so each case makes it again.
    void FreshRun() {
        RunLibs.clear();
        runDir = dir.Path + "Run Dir " + std::to_string(++runs) + "\\";
        CreateDirectoryA(runDir.c_str(), nullptr);
        InstallRun.InstallDatDir = runDir;
        DeleteFileA(calls.c_str());
    }

    std::string Pack(const std::string& name, const std::vector<Member>& members) {
        rar::RarWriter writer(dir.Path + name);
        for (const Member& m : members)
            if (!m.Fixture.empty())
                writer.AddFileFromDisk(m.Name, PackFixture(m.Fixture));
            else
                writer.AddFile(m.Name, m.Text, m.Attributes);
        writer.Close();
        return dir.Path + name;
    }

    static void AddRun(const std::string& pack, bool isExe, const std::string& target,
                       int32_t exitMin = 0, int32_t exitMax = 0) {
        TRunEntry e;
        e.Pack = pack;
        e.IsExe = isExe;
        e.Target = target;
        e.ExitMin = exitMin;
        e.ExitMax = exitMax;
        RunLibs.push_back(e);
    }

    // The calls the fixtures noted: "who|argument|current folder".
    Lines Calls() const {
        TStringList list;
        if (FileExists(calls))
            list.LoadFromFile(calls);
        return list.Items;
    }

    // The folders left in the run's temporary folder.
    Lines LeftInRunDir() const {
        Lines left;
        WIN32_FIND_DATAA data;
        HANDLE h = FindFirstFileA((runDir + "*").c_str(), &data);
        if (h == INVALID_HANDLE_VALUE)
            return left;
        do {
            const std::string name = data.cFileName;
            if (name != "." && name != "..")
                left.push_back(name);
        } while (FindNextFileA(h, &data));
        FindClose(h);
        return left;
    }

    std::string calls;
    std::string runDir;
    int runs = 0;
};

TEST_F(RunLib, NoPacksMakeNoFolder) {
    RunLibraries();
    EXPECT_TRUE(LeftInRunDir().empty());
    EXPECT_TRUE(Calls().empty());
}

TEST_F(RunLib, ProgramExitCodesInAndOutOfRange) {
    struct Case {
        int32_t Min, Max;
        uint32_t Code;
        bool Accepted;
    };
    const Case cases[] = {
        {0, 0, 0, true},
        {0, 0, 1, false},
        {2, 5, 5, true},
        {2, 5, 6, false},
        {2, 5, 1, false},
        // -1 is 4294967295: the upper end of every range.
        {3, -1, 4294967295u, true},
        {-2, -1, 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Min) + ".." + std::to_string(c.Max) + " exit " +
                     std::to_string(c.Code));
        FreshRun();
        const std::string arc = Pack("prog.rar", {FromFixture("Setup.exe", "PackProgram.exe"),
                                                  Text("ExitCode.txt", std::to_string(c.Code))});
        AddRun("prog.rar", true, "Setup.exe", c.Min, c.Max);
        if (c.Accepted) {
            RunLibraries();
            // Its folder is gone, and nothing else was made.
            EXPECT_TRUE(LeftInRunDir().empty());
        } else {
            EXPECT_EQ(ExpectFatal([] { RunLibraries(); }),
                      "Ошибка при выполнении библиотеки " + arc);
        }
        // Started by its quoted full path, in the pack's own folder inside the run's folder.
        const std::string folder = RunLibTempDir;
        EXPECT_EQ(folder.rfind(runDir, 0), 0u) << folder;
        EXPECT_EQ(Calls(), (Lines{"program|\"" + folder + "\\Setup.exe\"|" + folder}));
    }
}

// A pack's program is judged once its process has ended. A process that cannot be waited on
// (its handle lacks the right to wait) may still run and has no exit code yet: the pack fails,
// whatever its range accepts.
TEST_F(RunLib, AProgramIsJudgedOnlyOnceItsEndIsSeen) {
    struct Case {
        const char* Name;
        bool Waitable; // the handle carries the right to wait
        bool Ended;    // the program has run to its end
        uint32_t Code;
        int32_t Min, Max;
        bool Failed;
    };
    const Case cases[] = {
        {"InRange", true, false, 5, 2, 5, false},
        {"OutOfRange", true, false, 6, 2, 5, true},
        {"StillRunningUnwaitable", false, false, 0, 0, -1, true},
        {"EndedButUnwaitable", false, true, 0, 0, -1, true},
    };
    const std::string program = PackFixture("PackProgram.exe");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        FreshRun();
        dir.Write(runDir.substr(dir.Path.size()) + "ExitCode.txt", std::to_string(c.Code));
        // Started held, so that it runs only when the case lets it.
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION started{};
        std::string commandLine = "\"" + program + "\"";
        ASSERT_TRUE(CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                                   CREATE_SUSPENDED, nullptr, runDir.c_str(), &startup, &started));
        if (c.Waitable || c.Ended)
            ResumeThread(started.hThread);
        if (c.Ended) {
            ASSERT_EQ(WaitForSingleObject(started.hProcess, 60000), WAIT_OBJECT_0);
        }
        HANDLE process = nullptr;
        ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), started.hProcess, GetCurrentProcess(),
                                    &process,
                                    c.Waitable ? SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION
                                               : PROCESS_QUERY_LIMITED_INFORMATION,
                                    FALSE, 0));
        TRunEntry entry;
        entry.IsExe = true;
        entry.ExitMin = c.Min;
        entry.ExitMax = c.Max;
        EXPECT_EQ(PackProgramFailed(process, entry), c.Failed);
        CloseHandle(process);
        TerminateProcess(started.hProcess, 0);
        WaitForSingleObject(started.hProcess, 60000);
        CloseHandle(started.hThread);
        CloseHandle(started.hProcess);
    }
}

TEST_F(RunLib, AProgramThatCannotStartIsFatal) {
    const std::string arc = Pack("prog.rar", {Text("readme.txt", "no program here")});
    AddRun("prog.rar", true, "Setup.exe", 0, -1);
    EXPECT_EQ(ExpectFatal([] { RunLibraries(); }), "Ошибка при выполнении библиотеки " + arc);
    // The rollback took the run's folder with the pack's files.
    EXPECT_FALSE(DirectoryExists(runDir));
}

TEST_F(RunLib, LibraryAnswers) {
    struct Case {
        std::string Answer; // what Install returns
        bool Accepted;
    };
    // Only the lowest byte counts: 256 is False, 257 True.
    const Case cases[] = {{"1", true}, {"0", false}, {"256", false}, {"257", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE("Install answers " + c.Answer);
        FreshRun();
        const std::string arc = Pack(
            "lib.rar", {FromFixture("Pack.dll", "PackLibrary.dll"), Text("Answer.txt", c.Answer),
                        Text("ReadOnly.txt", "kept?", FILE_ATTRIBUTE_READONLY)});
        AddRun("lib.rar", false, "Pack.dll");
        if (c.Accepted) {
            RunLibraries();
            // Read-only files go with the folder.
            EXPECT_TRUE(LeftInRunDir().empty());
        } else {
            EXPECT_EQ(ExpectFatal([] { RunLibraries(); }),
                      "Ошибка при выполнении библиотеки " + arc);
            // The failed pack's files, the read-only one too, and the run's folder are gone.
            EXPECT_FALSE(DirectoryExists(runDir));
        }
        // Called with the pack's folder, no trailing backslash.
        ASSERT_EQ(Calls().size(), 1u);
        EXPECT_EQ(Calls()[0].substr(0, Calls()[0].rfind('|')), "install|" + RunLibTempDir);
    }
}

TEST_F(RunLib, LibraryThatDoesNotLoadOrLacksInstallIsFatal) {
    for (const Member& library :
         {Text("Pack.dll", "not a library"), FromFixture("Pack.dll", "NoExport.dll")}) {
        SCOPED_TRACE(library.Fixture.empty() ? "not a library" : "no export");
        FreshRun();
        const std::string arc = Pack("lib.rar", {library, Text("Answer.txt", "1")});
        AddRun("lib.rar", false, "Pack.dll");
        EXPECT_EQ(ExpectFatal([] { RunLibraries(); }), "Ошибка при выполнении библиотеки " + arc);
        EXPECT_TRUE(Calls().empty());
    }
}

TEST_F(RunLib, ShouldDllDecides) {
    struct Case {
        std::vector<Member> Plugin;
        bool Runs;
        bool Asked;
    };
    const Case cases[] = {
        {{FromFixture("Should.Dll", "Should.Dll"), Text("Should.txt", "1")}, true, true},
        {{FromFixture("Should.Dll", "Should.Dll"), Text("Should.txt", "2")}, false, true},
        // The whole 32-bit answer counts.
        {{FromFixture("Should.Dll", "Should.Dll"), Text("Should.txt", "257")}, false, true},
        {{FromFixture("Should.Dll", "NoExport.dll")}, false, false},
        {{Text("Should.Dll", "not a library")}, false, false},
        {{}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Plugin.empty() ? "no Should.Dll" : c.Plugin.back().Name);
        FreshRun();
        std::vector<Member> members = c.Plugin;
        // The calls show whether the pack ran.
        members.push_back(FromFixture("Pack.dll", "PackLibrary.dll"));
        members.push_back(Text("Answer.txt", "1"));
        Pack("a.rar", members);
        AddRun("a.rar", false, "Pack.dll");
        // The next pack follows in any case.
        Pack("b.rar", {FromFixture("Pack.dll", "PackLibrary.dll"), Text("Answer.txt", "1")});
        AddRun("b.rar", false, "Pack.dll");
        RunLibraries();
        EXPECT_TRUE(LeftInRunDir().empty());
        const Lines calls = Calls();
        Lines who;
        for (const std::string& call : calls)
            who.push_back(call.substr(0, call.find('|')));
        Lines expected;
        if (c.Asked)
            expected.push_back("should");
        if (c.Runs)
            expected.push_back("install");
        expected.push_back("install");
        EXPECT_EQ(who, expected);
        // ShouldBe gets the pack's folder with its trailing backslash.
        if (c.Asked) {
            const std::string arg = calls[0].substr(7, calls[0].rfind('|') - 7);
            EXPECT_EQ(arg.back(), '\\');
            EXPECT_EQ(arg.rfind(runDir, 0), 0u);
            EXPECT_NE(calls.back().find("|" + RunLibTempDir + "|"), std::string::npos);
        }
    }
}

TEST_F(RunLib, AMissingPackIsFatalAndNoLaterPackRuns) {
    Pack("b.rar", {FromFixture("Pack.dll", "PackLibrary.dll"), Text("Answer.txt", "1")});
    AddRun("missing.rar", false, "Pack.dll");
    AddRun("b.rar", false, "Pack.dll");
    EXPECT_EQ(ExpectFatal([] { RunLibraries(); }),
              "Библиотека " + dir.Path + "missing.rar не найдена на первом дистрибутивном диске");
    EXPECT_TRUE(Calls().empty());
}

} // namespace
