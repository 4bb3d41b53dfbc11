/*
 * Fixture for end-to-end installer tests. SetUp derives names unique to each test for the product,
 * title, destination, registry key, shortcut folder, temp folder and package folder, and then runs
 * TearDown to wipe anything an earlier run left behind. Start writes an install script and payload
 * files into a source folder, builds a package with pack::BuildPackage, and can rewrite its
 * archive to name a damaged licence. It then launches a TInstallerSession whose environment is
 * changed just for that launch. The remaining methods press through wizard pages and check either
 * the installed state or that nothing is left. TGate wraps a pair of named events through which a
 * test can hold the installer at a point.
 */
#include <windows.h>

#include "E2EFixture.h"

#include "FileUtil.h"
#include "InstallerPassword.h"
#include "PackageNames.h"
#include "RarWriter.h"
#include "Registry.h"

#include "../common/RegKeys.h"

#include <shlobj.h>

#include <cstring>

namespace e2e {

using ::testing::Contains;

namespace {

using regkeys::DeleteTree;
using regkeys::KeyExists;
using regkeys::ReadText;

// Builds "Suite.Test", with '/' from parameterised names turned into '.', because the name becomes
// a single component of the shortcut folder's path.
std::string CurrentTestName() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name)
        if (c == '/')
            c = '.';
    return name;
}

// Splits only on "\r\n", and a final "\r\n" adds no empty line: "a\r\nb\r\n" gives {"a", "b"}.
// Empty text gives no lines.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find("\r\n", at);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

// A minimal RTF document, written as licence.rtf when a test asks for a licence.
const char Rtf[] = "{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 "
                   "\\'d3\\'f1\\'eb\\'ee\\'e2\\'e8\\'ff\\par}\r\n"; // "Условия"

} // namespace

std::string BuildFile(const char* linuxPath) {
    return pack::UnixPathToWine(linuxPath);
}

// Running TearDown first removes keys and shortcuts left by an aborted earlier run of the same
// test, which used the same Name. Session is still null at this point, so nothing is killed.
void E2E::SetUp() {
    Name = "KestrumE2E " + CurrentTestName();
    Title = "Проверка «" + CurrentTestName() + "»";
    Dest = dir.Path + "Новая папка\\Программа\\";
    RegKey = "Software\\KestrumTests\\" + Name;
    LinkDir = ShellFolderPath(CSIDL_PROGRAMS) + Name;
    TempPath = dir.Path + "temp\\";
    Package = dir.Path + "package\\";
    CreateDirectoryA(TempPath.c_str(), nullptr);
    TearDown();
}

// Kills the installer if it is still running, so its files and keys can then be removed.
void E2E::TearDown() {
    if (Session)
        Session->Program.Kill();
    DeleteTree(HKEY_CURRENT_USER, RegKey);
    DeleteTree(HKEY_LOCAL_MACHINE, UninstallEntryKey(Name));
    TempDir::RemoveTree(LinkDir + "\\");
}

bool E2E::Start(const TScriptOptions& o) {
    const std::string source = dir.Path + "source\\";
    CreateDirectoryA(source.c_str(), nullptr);
    CreateDirectoryA((source + "files").c_str(), nullptr);
    const std::string folder = o.Folder.empty() ? ExcludeTrailingBackslash(Dest) : o.Folder;
    // "#1" stands for the chosen folder: ExpectInstalled looks for install.log and Kestrum.exe
    // under Dest.
    std::string script = "[Version]\r\nScript=1\r\n[Main]\r\nTitle=" + Title +
                         "\r\nCopyright=Kestrum\r\nLogFile=#1\\install.log\r\nUFile=#1\\Kestrum.exe"
                         "\r\nUKey=" +
                         Name + "\r\n";
    if (o.Licence) {
        script += "Licence=licence.rtf\r\n";
        dir.Write("source\\licence.rtf", Rtf);
    }
    if (o.Color)
        script += "Color=" + std::to_string(o.Color) + "\r\n";
    script += "[AskDirs]\r\nSkipDirDialog=" + std::to_string(o.SkipDirDialog) +
              "\r\nCount=1\r\nDir1=" + folder + "\r\nDesc1=Каталог программы\r\nMacro1=1\r\n";
    script += "[FileGroups]\r\nCount=3\r\n";
    // There are three groups, and only group 1 is required.
    for (int g = 1; g <= 3; ++g) {
        const std::string n = std::to_string(g);
        script += "Name" + n + "=" + GroupFiles[g - 1].Group + "\r\nID" + n + "=" + n +
                  "\r\nGroup" + n + "=" + n + "\r\nRequired" + n + "=" + (g == 1 ? "1" : "0") +
                  "\r\n";
    }
    const int files = o.Gate ? 4 : 3;
    script += "[Files]\r\nCount=" + std::to_string(files) + "\r\n";
    for (int g = 1; g <= 3; ++g) {
        script += "File" + std::to_string(g) + "=" + std::to_string(g) + "," +
                  GroupFiles[g - 1].File + ",d0,1,0,#1," + GroupFiles[g - 1].File + ",0,0,0\r\n";
        dir.Write(std::string("source\\files\\") + GroupFiles[g - 1].File, GroupFiles[g - 1].Text);
    }
    if (o.Gate) {
        // Behind the gate, enough to unpack that the unpacking is still at work after it.
        script += "File4=1,gate.bin,d0,1,0,#1,gate.bin,0,0,1\r\n";
        // 4 << 20 is 4 MiB of 'g'.
        dir.Write("source\\files\\gate.bin", std::string(4 << 20, 'g'));
    }
    // The SetupTypes section is written only when the test gives setup types or asks for the
    // custom one.
    if (!o.Setups.empty() || o.Custom) {
        script += "[SetupTypes]\r\nCount=" + std::to_string(o.Setups.size()) +
                  "\r\nCustom=" + (o.Custom ? "1" : "0") + "\r\n";
        for (size_t k = 0; k < o.Setups.size(); ++k) {
            const std::string n = std::to_string(k + 1);
            script += "Setup" + n + "=" + o.Setups[k].Name + "\r\nCmt" + n + "=Состав " +
                      o.Setups[k].Groups + "\r\nGroups" + n + "=" + o.Setups[k].Groups + "\r\n";
        }
    }
    // ExpectInstalled checks both the registry value and the shortcut that these lines create.
    script += "[Registry]\r\nCount=1\r\nKey1=HKCU\\" + RegKey + ",S,Folder,#1\r\n";
    script +=
        "[ShellLinks]\r\nCount=1\r\nLink1=PROGRAMS\\" + Name + ",base.txt,-,Основа,#1,-,0,0\r\n";
    dir.Write("source\\Install.Ini", script);
    if (o.Gate && !CopyFileA(BuildFile(KESTRUM_GATE_PLUGIN).c_str(),
                             (source + "Install.Dll").c_str(), FALSE)) {
        ADD_FAILURE() << "no gate plug-in";
        return false;
    }

    pack::PackageOptions options;
    options.SourceDir = source;
    options.OutputDir = Package;
    options.InstallExe = BuildFile(KESTRUM_INSTALL_EXE);
    options.UnrarDll = BuildFile(KESTRUM_UNRAR_DLL);
    options.KestrumExe = BuildFile(KESTRUM_KESTRUM_EXE);
    try {
        const pack::PackageResult package = pack::BuildPackage(options);
        // After the package is built, its archive is written again with a script that names the
        // damaged licence right after "[Main]".
        if (!o.DamagedLicence.empty()) {
            const std::string main = "[Main]\r\n";
            script.insert(script.find(main) + main.size(), "Licence=" + o.DamagedLicence + "\r\n");
            rar::RarWriter writer(package.InstallDat);
            writer.SetPassword(InstallerArchivePassword);
            writer.AddFile(ScriptName, script);
            writer.AddFileFromDisk(UninstallerName, options.KestrumExe);
            writer.Close();
        }
    } catch (const Exception& e) {
        ADD_FAILURE() << e.Message;
        return false;
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
        return false;
    }
    // The installer's temporary folder is the test's own; the gate is named for the test. The
    // installer inherits them; this process keeps its own.
    struct TVariable {
        const char* Name;
        std::string Value;
        std::string Old;
        bool Had = false;
    };
    // TEMP and TMP send the installer's temporary files into TempPath, which is where LeftInTemp
    // looks.
    TVariable variables[] = {{"TEMP", TempPath, "", false},
                             {"TMP", TempPath, "", false},
                             {"KESTRUM_E2E_GATE", Name, "", false}};
    for (TVariable& v : variables) {
        char old[MAX_PATH];
        const DWORD n = GetEnvironmentVariableA(v.Name, old, sizeof old);
        // Had is true only when a value existed and fit into the buffer. Otherwise the variable is
        // deleted afterwards.
        v.Had = n > 0 && n < sizeof old;
        if (v.Had)
            v.Old = old;
        SetEnvironmentVariableA(v.Name, v.Value.c_str());
    }
    // The child copies the environment when it is created, so the old values can be restored
    // straight after.
    Session = std::make_unique<TInstallerSession>(Package);
    for (const TVariable& v : variables)
        SetEnvironmentVariableA(v.Name, v.Had ? v.Old.c_str() : nullptr);
    EXPECT_TRUE(Session->Started());
    return Session->Started();
}

// Lists every entry in TempPath and the entries one level inside it, without "." and "..". A plain
// file at the top level makes the inner search fail, so only its name is listed.
std::vector<std::string> E2E::LeftInTemp() const {
    std::vector<std::string> left;
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA((TempPath + "*").c_str(), &data);
    if (h == INVALID_HANDLE_VALUE)
        return left;
    do {
        const std::string name = data.cFileName;
        if (name != "." && name != "..") {
            left.push_back(name);
            WIN32_FIND_DATAA inner;
            HANDLE i = FindFirstFileA((TempPath + name + "\\*").c_str(), &inner);
            if (i != INVALID_HANDLE_VALUE) {
                do
                    if (strcmp(inner.cFileName, ".") != 0 && strcmp(inner.cFileName, "..") != 0)
                        left.push_back(name + "\\" + inner.cFileName);
                while (FindNextFileA(i, &inner));
                FindClose(i);
            }
        }
    } while (FindNextFileA(h, &data));
    FindClose(h);
    return left;
}

void E2E::ExpectEnded() {
    // A fatal assertion here returns only from this helper, which is why callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(Session);
    // NoExitCode means WaitForExit saw no exit.
    EXPECT_NE(Session->WaitForExit(), TProgram::NoExitCode) << "the installer did not end";
}

void E2E::FinishWithOK() {
    ASSERT_TRUE(Session->WaitForPage(installer::pgFinal));
    ASSERT_TRUE(Session->PressWizard("OK"));
    ASSERT_NO_FATAL_FAILURE(ExpectEnded());
}

void E2E::InstallFromHere() {
    ASSERT_TRUE(Session->PressWizard(installer::NextText));
    ASSERT_TRUE(Session->Answer(installer::ConfirmCaption, IDYES).Pressed);
    ASSERT_NO_FATAL_FAILURE(FinishWithOK());
}

void E2E::CancelOnTheStartPage() {
    ASSERT_TRUE(Session->WaitForPage(installer::pgStart));
    ASSERT_TRUE(Session->PressWizard(installer::CancelText));
    ASSERT_TRUE(Session->Answer(installer::ConfirmCaption, IDYES).Pressed);
    ASSERT_NO_FATAL_FAILURE(ExpectEnded());
    ExpectNothingLeft();
}

// Each listed group's file must hold its exact text, and files of groups not listed must be
// absent. The log must start with the header and the shown title and name each installed file. The
// registry value must equal Dest, the uninstall entry must carry the title, the shortcut from
// Link1 must exist, and the temp folder must be empty.
void E2E::ExpectInstalled(const std::set<int>& groups) {
    for (int g = 1; g <= 3; ++g) {
        SCOPED_TRACE(GroupFiles[g - 1].File);
        const std::string file = Dest + GroupFiles[g - 1].File;
        if (groups.count(g))
            EXPECT_EQ(TempDir::Read(file), GroupFiles[g - 1].Text);
        else
            EXPECT_FALSE(FileExists(file));
    }
    EXPECT_TRUE(FileExists(Dest + "Kestrum.exe"));
    const std::vector<std::string> log = Lines(TempDir::Read(Dest + "install.log"));
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0], LogFormat::Header);
    EXPECT_EQ(log[1], ShownTitle());
    for (int g : groups)
        EXPECT_THAT(log, Contains("File=" + Dest + GroupFiles[g - 1].File));
    EXPECT_EQ(ReadText(HKEY_CURRENT_USER, RegKey, "Folder"), Dest);
    EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, UninstallEntryKey(Name), "DisplayName"), ShownTitle());
    EXPECT_TRUE(FileExists(LinkDir + "\\Основа.lnk"));
    EXPECT_THAT(LeftInTemp(), ::testing::IsEmpty());
}

void E2E::ExpectNothingLeft() {
    EXPECT_FALSE(DirectoryExists(dir.Path + "Новая папка"));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, RegKey));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, UninstallEntryKey(Name)));
    EXPECT_FALSE(DirectoryExists(LinkDir));
    EXPECT_THAT(LeftInTemp(), ::testing::IsEmpty());
}

// Both events are manual-reset and start unsignalled. Another process that uses the same name gets
// the same events.
TGate::TGate(const std::string& name)
    : FReached(CreateEventA(nullptr, TRUE, FALSE, (name + ".reached").c_str())),
      FGo(CreateEventA(nullptr, TRUE, FALSE, (name + ".go").c_str())) {}

// Opening the gate first releases anything still waiting on "go" before the handles are closed.
TGate::~TGate() {
    Open();
    CloseHandle(FReached);
    CloseHandle(FGo);
}

// True only if "reached" was signalled within the timeout. Being manual-reset, it stays signalled
// for later calls.
bool TGate::WaitReached(DWORD timeoutMs) const {
    return WaitForSingleObject(FReached, timeoutMs) == WAIT_OBJECT_0;
}

// Once set, "go" stays signalled, so every later wait on it passes at once.
void TGate::Open() const {
    SetEvent(FGo);
}

} // namespace e2e
