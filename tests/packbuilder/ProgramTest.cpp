// PackBuilder.exe run as a separate process, and its command line and path conversion.
#include <windows.h>

#include "PackKit.h"

#include "InstallerPassword.h"
#include "SysUtils.h"

#include <gmock/gmock.h>

using namespace packtest;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// ExitCode starts at 0xFFFFFFFF, so a run whose pipes or process could not be created never looks
// like success (0) or like the expected failure code (1).
struct ProgramRun {
    DWORD ExitCode = 0xFFFFFFFF;
    std::string Out;
    std::string Err;
};

// Reads until ReadFile fails or returns zero bytes. On an anonymous pipe that happens only after
// every write handle is closed, which is why RunBuilder closes its own write ends before calling
// this.
std::string ReadAll(HANDLE pipe) {
    std::string text;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0)
        text.append(buffer, got);
    return text;
}

// Runs PackBuilder.exe with the arguments (each quoted), its output and errors caught by pipes.
ProgramRun RunBuilder(const std::vector<std::string>& args) {
    ProgramRun run;
    // PACKBUILDER_EXE is a build-machine path starting with '/'. UnixPathToWine turns such a path
    // into the drive Z: form, with backslashes, that CreateProcessA accepts.
    const std::string exe = pack::UnixPathToWine(PACKBUILDER_EXE);
    // Each argument gets its own quotes, so paths with blanks stay one argument. With no arguments
    // the command is just the quoted program path.
    std::string command = "\"" + exe + "\"";
    for (const auto& arg : args)
        command += " \"" + arg + "\"";
    // The pipe handles are created inheritable so the child can receive the write ends. The read
    // ends are then made non-inheritable, so only this process keeps a reading side.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE outRead, outWrite, errRead, errWrite;
    // If either pipe cannot be created, the run comes back with ExitCode 0xFFFFFFFF and empty Out
    // and Err.
    if (!CreatePipe(&outRead, &outWrite, &inherit, 0) ||
        !CreatePipe(&errRead, &errWrite, &inherit, 0))
        return run;
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    // STARTF_USESTDHANDLES makes the child take its standard handles from si. Its input is this
    // test's own input; its output and errors go to the two pipes.
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = outWrite;
    si.hStdError = errWrite;
    PROCESS_INFORMATION pi{};
    // CreateProcessA may write into the command-line buffer, hence command.data() rather than a
    // constant string. TRUE lets the child inherit the two write ends.
    const BOOL started = CreateProcessA(exe.c_str(), command.data(), nullptr, nullptr, TRUE,
                                        CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi);
    // Closing the parent's copies of the write ends lets ReadAll reach end of data once the child
    // exits; otherwise ReadFile would keep waiting. These handles are closed whether or not the
    // start succeeded.
    CloseHandle(outWrite);
    CloseHandle(errWrite);
    if (started) {
        run.Out = ReadAll(outRead);
        run.Err = ReadAll(errRead);
        // Waits at most 60000 ms, then takes whatever exit code the process reports.
        WaitForSingleObject(pi.hProcess, 60000);
        GetExitCodeProcess(pi.hProcess, &run.ExitCode);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    CloseHandle(outRead);
    CloseHandle(errRead);
    return run;
}

// Splits only on CRLF, which is what the builder prints. A final CRLF adds no empty line, and a
// piece with no line end is still kept: "a\r\nb\r\n" gives {"a","b"}, "a\r\nb" gives {"a","b"},
// and "" gives {}.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

class ProgramTest : public PackTest {};

// Builds a package from a script with a licence and two application files, using a 1500-byte
// volume size, and checks the printed report line by line. The layout checked here is the
// install.dat line, then one line per data volume, then install.exe, unrar.dll and a closing
// summary line.
TEST_F(ProgramTest, BuildsAPackageWithTheInstallerOfThisBuild) {
    Script("[Main]\r\nTitle=Склад\r\nLicence=Лицензия.txt\r\n");
    dir.Write("src\\Лицензия.txt", "Текст");
    AppFile("Читать.txt", "Прочти меня");
    AppFile("Данные\\База.db", Pattern(3000, 9));

    const ProgramRun run =
        RunBuilder({dir.Path + "src", dir.Path + "out", "--volume-size", "1500"});
    ASSERT_EQ(run.ExitCode, 0u) << run.Err;
    EXPECT_EQ(run.Err, "");
    const std::string out = dir.Path + "out\\";
    const std::vector<std::string> lines = Lines(run.Out);
    ASSERT_GE(lines.size(), 7u) << run.Out;
    EXPECT_EQ(lines[0], out + "install.dat: Install.Ini, Лицензия.txt, Kestrum.exe");
    size_t volumes = 0;
    // rfind(prefix, 0) == 0 is a prefix test. Volume lines are counted for as long as consecutive
    // lines start with the output folder plus "data.", and each one must be data.000, data.001 and
    // so on, with three digits.
    while (1 + volumes < lines.size() && lines[1 + volumes].rfind(out + "data.", 0) == 0) {
        char name[16];
        wsprintfA(name, "data.%03u", static_cast<unsigned>(volumes));
        EXPECT_EQ(lines[1 + volumes], out + name);
        EXPECT_TRUE(FileThere(out + name));
        ++volumes;
    }
    // 3011 bytes of application data cannot fit in one 1500-byte volume, so at least two volumes
    // are expected.
    EXPECT_GE(volumes, 2u);
    // volumes + 4 counts the install.dat line, the volume lines, install.exe, unrar.dll and the
    // summary line.
    ASSERT_EQ(lines.size(), volumes + 4) << run.Out;
    EXPECT_EQ(lines[volumes + 1], out + "install.exe");
    EXPECT_EQ(lines[volumes + 2], out + "unrar.dll");
    // 3011 is the 3000 pattern bytes plus the 11 bytes of "Прочти меня". The licence lives in src
    // itself, not among the application files, so it is not counted.
    EXPECT_EQ(lines[volumes + 3],
              "Файлов приложения: 2, байт: 3011, томов: " + std::to_string(volumes));

    // The defaults are the installer's files of this build.
    EXPECT_EQ(TempDir::Read(out + "install.exe"),
              TempDir::Read(pack::UnixPathToWine(INSTALL_EXE_FILE)));
    EXPECT_EQ(TempDir::Read(out + "unrar.dll"),
              TempDir::Read(pack::UnixPathToWine(UNRAR_DLL_FILE)));
    const Listing setup = Setup(InstallerArchivePassword);
    const Entry* uninstaller = setup.Find("Kestrum.exe");
    ASSERT_NE(uninstaller, nullptr);
    EXPECT_EQ(uninstaller->Data, TempDir::Read(pack::UnixPathToWine(KESTRUM_EXE_FILE)));
    // The size check shows a real program was compared, since two empty reads would also be equal.
    EXPECT_GT(uninstaller->Data.size(), 1000u);

    // The volumes are opened with this password. The members are expected subfolder file first,
    // with names in OEM form.
    const Listing data = Data("\xA4\xA0\xAB\xAA\x91");
    ASSERT_EQ(data.Entries.size(), 2u);
    EXPECT_EQ(data.Entries[0].Name, Oem("Данные\\База.db"));
    // Application files sit under the source folder's "files" subfolder, so the stored data is
    // compared with the file written there.
    EXPECT_EQ(data.Entries[0].Data, TempDir::Read(Src() + "files\\Данные\\База.db"));
    EXPECT_EQ(data.Entries[1].Name, Oem("Читать.txt"));
    EXPECT_EQ(data.Entries[1].Data, "Прочти меня");
}

// The three file options name the fixture's own files, and the package must carry their contents
// instead of this build's installer files.
TEST_F(ProgramTest, OptionsReplaceTheDefaults) {
    Script("[Main]\r\n");
    AppFile("a.txt", "a");
    const ProgramRun run =
        RunBuilder({dir.Path + "src", dir.Path + "out", "--install-exe", options.InstallExe,
                    "--unrar-dll", options.UnrarDll, "--kestrum-exe", options.KestrumExe});
    ASSERT_EQ(run.ExitCode, 0u) << run.Err;
    EXPECT_EQ(TempDir::Read(Out() + "install.exe"), installExe);
    EXPECT_EQ(TempDir::Read(Out() + "unrar.dll"), unrarDll);
    EXPECT_EQ(Setup(InstallerArchivePassword).Find("Kestrum.exe")->Data, kestrumExe);
}

// Without a Script call there is no Install.Ini. The build then fails with code 1, prints nothing
// to standard output, names the missing path in its message and creates no install.dat.
TEST_F(ProgramTest, FailsWithAMessageAndExitCodeOne) {
    AppFile("a.txt", "a");
    const ProgramRun missing = RunBuilder({dir.Path + "src", dir.Path + "out"});
    EXPECT_EQ(missing.ExitCode, 1u);
    EXPECT_EQ(missing.Out, "");
    EXPECT_EQ(missing.Err, "PackBuilder: Нет сценария установки " + Src() + "Install.Ini\r\n");
    EXPECT_FALSE(FileThere(Out() + "install.dat"));

    // One case each: no arguments, one folder, an extra positional argument, a key without a
    // value, a bad volume size and an unknown key. Every one must end with code 1 and the usage
    // text on standard error.
    for (const std::vector<std::string>& args : {std::vector<std::string>{},
                                                 {dir.Path + "src"},
                                                 {"a", "b", "c"},
                                                 {"a", "b", "--volume-size"},
                                                 {"a", "b", "--volume-size", "1k"},
                                                 {"a", "b", "--fast"}}) {
        const ProgramRun wrong = RunBuilder(args);
        EXPECT_EQ(wrong.ExitCode, 1u) << args.size();
        EXPECT_EQ(wrong.Out, "");
        EXPECT_THAT(wrong.Err, StartsWith("PackBuilder: "));
        EXPECT_THAT(wrong.Err, HasSubstr("Использование: PackBuilder"));
    }
}

TEST(ParseArguments, FillsTheOptions) {
    pack::PackageOptions defaults;
    defaults.InstallExe = "C:\\b\\install.exe";
    defaults.UnrarDll = "C:\\b\\unrar.dll";
    defaults.KestrumExe = "C:\\b\\Kestrum.exe";
    defaults.VolumeSize = 7;

    // With only the two folders, every other field keeps the value from defaults.
    auto o = pack::ParseArguments({"src", "Выход"}, defaults);
    EXPECT_EQ(o.SourceDir, "src");
    EXPECT_EQ(o.OutputDir, "Выход");
    EXPECT_EQ(o.InstallExe, defaults.InstallExe);
    EXPECT_EQ(o.UnrarDll, defaults.UnrarDll);
    EXPECT_EQ(o.KestrumExe, defaults.KestrumExe);
    EXPECT_EQ(o.VolumeSize, 7u);

    // Keys and their values may come before, between or after the two folders. The positional
    // arguments are taken in the order they appear.
    o = pack::ParseArguments({"--volume-size", "1457664", "s", "--kestrum-exe", "k.exe", "o",
                              "--install-exe", "i.exe", "--unrar-dll", "u.dll"},
                             defaults);
    EXPECT_EQ(o.SourceDir, "s");
    EXPECT_EQ(o.OutputDir, "o");
    EXPECT_EQ(o.VolumeSize, 1457664u);
    EXPECT_EQ(o.InstallExe, "i.exe");
    EXPECT_EQ(o.UnrarDll, "u.dll");
    EXPECT_EQ(o.KestrumExe, "k.exe");

    // Zero is accepted as a size, and so is the largest 64-bit value.
    EXPECT_EQ(pack::ParseArguments({"s", "o", "--volume-size", "0"}, defaults).VolumeSize, 0u);
    EXPECT_EQ(pack::ParseArguments({"s", "o", "--volume-size", "18446744073709551615"}, defaults)
                  .VolumeSize,
              UINT64_MAX);
}

TEST(ParseArguments, RejectsWrongCommandLines) {
    struct Case {
        std::vector<std::string> Args;
        const char* MessagePart;
    };
    for (const Case& c : {
             Case{{}, "Нужны исходная и выходная папки"},
             Case{{"s"}, "Нужны исходная и выходная папки"},
             Case{{"s", "o", "x"}, "Лишний параметр x"},
             Case{{"s", "o", "--volume-size"}, "Ключу --volume-size не хватает значения"},
             Case{{"s", "o", "--unrar-dll"}, "Ключу --unrar-dll не хватает значения"},
             Case{{"s", "o", "--volume-size", "-1"}, "Неверный размер тома: -1"},
             Case{{"s", "o", "--volume-size", "12k"}, "Неверный размер тома: 12k"},
             Case{{"s", "o", "--volume-size", ""}, "Неверный размер тома"},
             Case{{"s", "o", "--volume-size", "18446744073709551616"}, "Неверный размер тома"},
             Case{{"s", "o", "--size", "1"}, "Неизвестный ключ --size"},
         }) {
        // Labels any failure below with the expected message part, so the failing case can be told
        // apart.
        SCOPED_TRACE(c.MessagePart);
        try {
            pack::ParseArguments(c.Args, {});
            // Reached only if ParseArguments returns. An exception of any type other than
            // Exception leaves the loop and fails the test.
            ADD_FAILURE() << "accepted";
        } catch (const Exception& e) {
            EXPECT_THAT(e.Message, HasSubstr(c.MessagePart));
        }
    }
}

// A path starting with '/' gets "Z:" in front and backslashes throughout. A drive path, a relative
// path (forward slash kept) and an empty string come back unchanged.
TEST(UnixPathToWine, GivesDriveZPaths) {
    EXPECT_EQ(pack::UnixPathToWine("/work/main/build/install.exe"),
              "Z:\\work\\main\\build\\install.exe");
    EXPECT_EQ(pack::UnixPathToWine("/"), "Z:\\");
    EXPECT_EQ(pack::UnixPathToWine("C:\\x\\y.exe"), "C:\\x\\y.exe");
    EXPECT_EQ(pack::UnixPathToWine("rel/x"), "rel/x");
    EXPECT_EQ(pack::UnixPathToWine(""), "");
}

} // namespace
