// One wizard run for a test: a package of the package builder beside the test program (where the
// installer looks for install.dat and the data volumes), the real wizard window shown and walked
// by pressing its buttons, and what the run left on the disk and in the registry afterwards.
#pragma once

#include <windows.h>

#include "Globals.h"
#include "Main.h"
#include "MainForm.h"
#include "ReadINI.h"
#include "SetupMethods.h"
#include "Tile.h"

#include "DialogAnswerer.h"
#include "FileUtil.h"
#include "Forms.h"
#include "FormsTesting.h"
#include "Registry.h"
#include "SysUtils.h"

#include "../common/TempDir.h"
#include "../unpack/TestPackage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

inline const char* const WarningCaption = "Предупреждение";
inline const char* const ConfirmCaption = "Подтверждение";

// What a package holds besides the two groups of files every test package has: group 1
// "Программа" (required, app.exe and app.ini), group 2 "Справка" (help.txt).
struct TPackageContents {
    std::string Main;     // more [Main] lines
    std::string AskDirs;  // the [AskDirs] section's lines; empty: one folder, the destination
    std::string Setups;   // the [SetupTypes] section's lines
    std::string Registry; // empty: one value under the test's key
    std::vector<std::pair<std::string, std::string>> InstallFiles; // more files of install.dat
    std::string HelpText = "help";
    std::string HelpGroupMode; // [FileGroups] InstallMode2
    std::string Version = "1"; // [Version] Script
    std::string Copyright = "Кеструм";
    std::string AppAtReboot = "0"; // app.exe's flag: replaced at the next start when locked
};

// Answers a series of windows in order from a thread of its own, as a person would one after the
// other: each step waits (up to 30 s) for a visible window of its caption that is not one answered
// before, reads it, runs its action and waits for the window to go. When a step fails, the
// windows of the process that take input are closed, so that the test comes back.
class TAnswers {
public:
    using Action = DialogAnswerer::Action;
    struct Step {
        std::string Caption;
        Action Act;
    };
    static Step Press(const std::string& caption, const std::string& button) {
        return {caption, [button](HWND w, const SeenDialog&) {
                    return DialogAnswerer::PressButton(w, button);
                }};
    }
    static Step Command(const std::string& caption, int id) {
        return {caption,
                [id](HWND w, const SeenDialog&) { return DialogAnswerer::PressCommand(w, id); }};
    }

    explicit TAnswers(std::vector<Step> steps) : FSteps(std::move(steps)) {
        FDesktop = GetThreadDesktop(GetCurrentThreadId());
        FThread = CreateThread(nullptr, 0, Run, this, 0, nullptr);
    }
    ~TAnswers() { Wait(); }
    TAnswers(const TAnswers&) = delete;
    TAnswers& operator=(const TAnswers&) = delete;

    // Waits for the thread, handling this thread's messages meanwhile; what each answered step saw.
    const std::vector<SeenDialog>& Wait() {
        if (FThread) {
            while (MsgWaitForMultipleObjects(1, &FThread, FALSE, INFINITE, QS_ALLINPUT) ==
                   WAIT_OBJECT_0 + 1) {
                MSG msg;
                while (PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE) && msg.message != WM_QUIT) {
                    PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE);
                    TranslateMessage(&msg);
                    DispatchMessageW(&msg);
                }
                if (PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE))
                    break;
            }
            WaitForSingleObject(FThread, INFINITE);
            CloseHandle(FThread);
            FThread = nullptr;
        }
        return FSeen;
    }
    // Every step was answered.
    bool AllAnswered() {
        Wait();
        return FSeen.size() == FSteps.size() &&
               std::all_of(FSeen.begin(), FSeen.end(),
                           [](const SeenDialog& s) { return s.Pressed && s.Closed; });
    }

private:
    static DWORD WINAPI Run(void* self) {
        try {
            static_cast<TAnswers*>(self)->Answer();
        } catch (...) {
        }
        return 0;
    }
    void Answer() {
        SetThreadDesktop(FDesktop);
        std::vector<HWND> answered;
        for (const Step& step : FSteps) {
            HWND window = nullptr;
            DialogAnswerer::WaitUntil([&] {
                window = DialogAnswerer::FindVisible(step.Caption);
                return window &&
                       std::find(answered.begin(), answered.end(), window) == answered.end();
            });
            if (!window || std::find(answered.begin(), answered.end(), window) != answered.end())
                return GiveUp();
            DialogAnswerer::Settle(window);
            SeenDialog seen = DialogAnswerer::Read(window);
            seen.Found = true;
            seen.Pressed = step.Act(window, seen);
            seen.Closed = DialogAnswerer::WaitUntil(
                [window] { return !IsWindow(window) || !IsWindowVisible(window); });
            answered.push_back(window);
            const bool ok = seen.Pressed && seen.Closed;
            FSeen.push_back(seen);
            if (!ok)
                return GiveUp();
        }
    }
    static BOOL CALLBACK CloseOne(HWND w, LPARAM) {
        DWORD process = 0;
        GetWindowThreadProcessId(w, &process);
        if (process == GetCurrentProcessId() && IsWindowVisible(w) && IsWindowEnabled(w))
            PostMessageW(w, WM_CLOSE, 0, 0);
        return TRUE;
    }
    static void GiveUp() { EnumWindows(CloseOne, 0); }

    std::vector<Step> FSteps;
    std::vector<SeenDialog> FSeen;
    HDESK FDesktop = nullptr;
    HANDLE FThread = nullptr;
};

// How a walk ended.
enum class TWalk { Reached, Ended, TimedOut };

class WizardFixture : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        TestName = std::string(info->test_suite_name()) + " " + info->name();
        RegKey = "Software\\KestrumTests\\" + TestName;
        UKey = "Kestrum wizard " + TestName;
        Dest = dir.Path + "Программа";
        Clean();
    }

    void TearDown() override {
        if (frmInstall) {
            frmInstall->Free();
            frmInstall = nullptr;
        }
        if (frmTile) {
            frmTile->Free();
            frmTile = nullptr;
        }
        FreeScript();
        DeleteInstallDatFiles();
        ResetRunState();
        for (const std::string& f : Copied)
            DeleteFileA(f.c_str());
        Clean();
        BDEDir.clear();
        ArchivePassword.clear();
        MSG quit;
        while (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
        Application.ClearAbort();
        Application.Terminated = false;
    }

    void Clean() {
        RegDeleteTreeA(HKEY_CURRENT_USER, RegKey.c_str());
        RegDeleteKeyA(HKEY_CURRENT_USER, RegKey.c_str());
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, UninstallEntryKey(UKey).c_str());
    }

    // The script of the package: the sections given over the common files and groups.
    std::string Script(const TPackageContents& contents) const {
        std::string askDirs = contents.AskDirs;
        if (askDirs.empty())
            askDirs = "Count=1\r\nDir1=" + Dest + "\r\nDesc1=Каталог программы\r\nMacro1=1\r\n";
        std::string registry = contents.Registry;
        if (registry.empty())
            registry = "Count=1\r\nKey1=HKCU\\" + RegKey + ",S,Path,#1\\\r\n";
        return "[Version]\r\nScript=" + contents.Version + "\r\n[Main]\r\nTitle=" + Title +
               "\r\nCopyright=" + contents.Copyright +
               "\r\nDiskSize=10\r\nLogFile=#1\\install.log\r\n" +
               "UFile=#1\\Kestrum.exe\r\nUKey=" + UKey + "\r\n" + contents.Main + "[AskDirs]\r\n" +
               askDirs +
               "[FileGroups]\r\nCount=2\r\n"
               "Name1=Программа\r\nGroup1=1\r\nID1=1\r\nRequired1=1\r\n"
               "Name2=Справка\r\nGroup2=2\r\nID2=2\r\nRequired2=0\r\nInstallMode2=" +
               contents.HelpGroupMode +
               "\r\n"
               "[Files]\r\nCount=3\r\n"
               "File1=1,app.exe,d0,1,0,#1\\,app.exe," +
               contents.AppAtReboot +
               ",0,0\r\n"
               "File2=1,app.ini,d0,1,1,#1\\,app.ini,0,0,0\r\n"
               "File3=2,help.txt,d0,1,0,#1\\,help.txt,0,0,0\r\n"
               "[Registry]\r\n" +
               registry + "[SetupTypes]\r\n" + contents.Setups;
    }

    // Builds the package and puts install.dat and the data volumes beside the test program.
    void MakePackage(const TPackageContents& contents) {
        const std::string source = dir.Path + "source\\";
        CreateDirectoryA(source.c_str(), nullptr);
        CreateDirectoryA((source + "files").c_str(), nullptr);
        dir.Write("source\\Install.Ini", Script(contents));
        dir.Write("source\\files\\app.exe", "MZ app");
        dir.Write("source\\files\\app.ini", "[Main]\r\nWindows=#WD\r\n");
        dir.Write("source\\files\\help.txt", contents.HelpText);
        dir.Write("source\\Kestrum.exe", "MZ uninstaller");
        for (const auto& [name, text] : contents.InstallFiles)
            dir.Write("source\\" + name, text);
        const pack::PackageResult package = BuildTestPackage(source, dir.Path + "package\\");
        ASSERT_FALSE(package.InstallDat.empty());
        std::vector<std::string> files = package.DataVolumes;
        files.push_back(package.InstallDat);
        for (const std::string& f : files) {
            const std::string copy = GetProgramDir() + ExtractFileName(f);
            ASSERT_TRUE(CopyFileA(f.c_str(), copy.c_str(), FALSE)) << copy;
            Copied.push_back(copy);
        }
    }

    // Makes the wizard window and shows it; the warning that comes first is answered with OK.
    // True when the warning came.
    bool Open() {
        frmInstall = new TfrmInstall(&Application);
        frmInstall->DoCreate();
        DialogAnswerer warning(WarningCaption, IDOK);
        bool ended = false;
        try {
            frmInstall->Show();
        } catch (const EAbortProgram&) {
            ended = true;
        }
        if (ended)
            return !warning.Finish().Found && false;
        Warning = warning.Wait();
        return Warning.Found;
    }

    // Handles messages until done() holds or the program was told to end.
    static TWalk Until(const std::function<bool()>& done) {
        try {
            if (!PumpUntil([&] { return Application.Terminated || done(); }))
                return TWalk::TimedOut;
        } catch (const EAbortProgram&) {
            return TWalk::Ended;
        }
        return Application.Terminated ? TWalk::Ended : TWalk::Reached;
    }

    static int Page() { return frmInstall->NB->PageIndex; }
    static TWalk UntilPage(int page) {
        return Until([page] { return Page() == page; });
    }

    // A person's click: only on a button that shows and takes input.
    static ::testing::AssertionResult Click(TWinControl* control) {
        const HWND h = control->Handle;
        if (!IsWindowVisible(h))
            return ::testing::AssertionFailure() << control->Caption() << " is not visible";
        if (!IsWindowEnabled(h))
            return ::testing::AssertionFailure() << control->Caption() << " is disabled";
        PostMessageW(h, BM_CLICK, 0, 0);
        return ::testing::AssertionSuccess();
    }

    static bool Shows(TWinControl* control) {
        return control->HandleAllocated() && IsWindowVisible(control->Handle);
    }

    std::string File(const std::string& name) const { return Dest + "\\" + name; }
    static std::string ReadValue(HKEY root, const std::string& key, const std::string& name) {
        TRegistry registry;
        registry.SetRootKey(root);
        if (!registry.OpenKeyReadOnly("\\" + key) || !registry.ValueExists(name))
            return "<none>";
        return registry.ReadString(name);
    }
    static bool KeyExists(HKEY root, const std::string& key) {
        HKEY h = nullptr;
        if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS)
            return false;
        RegCloseKey(h);
        return true;
    }

    // The machine after a completed installation of the given help file choice.
    void ExpectInstalled(bool help) {
        EXPECT_EQ(TempDir::Read(File("app.exe")), "MZ app");
        EXPECT_EQ(TempDir::Read(File("app.ini")), "[Main]\r\nWindows=" + WinDir + "\r\n");
        EXPECT_EQ(FileExists(File("help.txt")), help);
        EXPECT_EQ(TempDir::Read(File("Kestrum.exe")), "MZ uninstaller");
        EXPECT_TRUE(FileExists(File("install.log")));
        EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, RegKey, "Path"), Dest + "\\");
        // The entry is named as the title label shows the title.
        EXPECT_EQ(ReadValue(HKEY_LOCAL_MACHINE, UninstallEntryKey(UKey), "DisplayName"),
                  Title.substr(0, 200));
    }
    // The machine as it was: nothing of the package anywhere.
    void ExpectNothingInstalled() {
        EXPECT_FALSE(DirectoryExists(Dest));
        EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, RegKey));
        EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, UninstallEntryKey(UKey)));
    }
    // The files unpacked from install.dat are gone with their folder.
    void ExpectUnpackedFilesGone() {
        ASSERT_FALSE(UnpackDir.empty());
        EXPECT_FALSE(DirectoryExists(UnpackDir)) << UnpackDir;
    }

    TempDir dir;
    std::string TestName, RegKey, UKey, Dest;
    std::string Title = "Кеструм Тест";
    std::vector<std::string> Copied;
    SeenDialog Warning;
    std::string UnpackDir;
};
