// Kestrum.exe started as Windows starts it: an installed folder with its own copy of the
// uninstaller, an uninstall entry whose UninstallString names it and the log, and a driver that
// answers its windows as a person would.
#pragma once

#include <windows.h>

#include "FileUtil.h"
#include "LogFormat.h"
#include "SysUtils.h"
#include "WindowDriver.h"

#include "../common/TempDir.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

inline const char UninstallRoot[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

inline std::string KestrumBuilt() {
    std::string path = KESTRUM_EXE;
    for (char& c : path)
        if (c == '/')
            c = '\\';
    if (!path.empty() && path[0] == '\\')
        path = "Z:" + path;
    return path;
}

inline std::string CurrentTestName() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string(info->test_suite_name()) + " " + info->name();
}

// The uninstall entry's command line split as Windows splits it for CreateProcess: the quoted
// program, then the rest.
struct TCommand {
    std::string Exe;
    std::string Arguments;
};

inline TCommand SplitUninstallString(const std::string& command) {
    TCommand c;
    if (!command.empty() && command[0] == '"') {
        const size_t end = command.find('"', 1);
        c.Exe = command.substr(1, end - 1);
        c.Arguments = end + 2 <= command.size() ? command.substr(end + 2) : "";
    } else {
        const size_t blank = command.find(' ');
        c.Exe = command.substr(0, blank);
        c.Arguments = blank == std::string::npos ? "" : command.substr(blank + 1);
    }
    return c;
}

inline std::string ReadRegText(HKEY root, const std::string& key, const std::string& name) {
    char buffer[8192];
    DWORD size = sizeof buffer;
    if (RegGetValueA(root, key.c_str(), name.c_str(), RRF_RT_REG_SZ, nullptr, buffer, &size) !=
        ERROR_SUCCESS)
        return "<none>";
    return std::string(buffer, size ? size - 1 : 0);
}

class KestrumFixture : public ::testing::Test {
protected:
    void SetUp() override {
        app = dir.Path + "Program Files\\Программа\\";
        CreateDirectoryA((dir.Path + "Program Files").c_str(), nullptr);
        CreateDirectoryA(app.c_str(), nullptr);
        kestrum = app + "Kestrum.exe";
        ASSERT_TRUE(CopyFileA(KestrumBuilt().c_str(), kestrum.c_str(), FALSE));
        log = app + "install.log";
        entryName = "KestrumTests " + CurrentTestName();
        entry = UninstallRoot + entryName;
    }
    void TearDown() override {
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, entry.c_str());
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, entry.c_str());
    }

    // The log (header, title, lines) and the uninstall entry that names it.
    void Install(const std::vector<std::string>& lines, const std::string& title = "Программа") {
        std::string text = std::string(LogFormat::Header) + "\r\n" + title + "\r\n";
        for (const std::string& line : lines)
            text += line + "\r\n";
        WriteLog(text);
    }
    void WriteLog(const std::string& text) {
        logText = text;
        dir.Write(log.substr(dir.Path.size()), text);
        const std::string command = "\"" + ShortPath(kestrum) + "\" \"" + log + "\"";
        RegSetKeyValueA(HKEY_LOCAL_MACHINE, entry.c_str(), "DisplayName", REG_SZ, "Программа", 10);
        RegSetKeyValueA(HKEY_LOCAL_MACHINE, entry.c_str(), "UninstallString", REG_SZ,
                        command.c_str(), static_cast<DWORD>(command.size() + 1));
    }

    // Starts the uninstaller from the uninstall entry's UninstallString.
    TProgram StartFromEntry() {
        const TCommand c =
            SplitUninstallString(ReadRegText(HKEY_LOCAL_MACHINE, entry, "UninstallString"));
        return TProgram::Start(c.Exe, c.Arguments, dir.Path);
    }
    TProgram StartWith(const std::string& arguments) {
        return TProgram::Start(kestrum, arguments, dir.Path);
    }

    // The confirmation box, answered; false when it did not come.
    static bool Confirm(WindowDriver& driver, int answer, std::string* message = nullptr) {
        HWND box = driver.WaitForWindow("#32770", "Подтверждение");
        if (!box)
            return false;
        if (message)
            *message = WindowDriver::Read(box).Message;
        return WindowDriver::Press(box, answer);
    }

    // The progress window once the removal has shown its result (OK visible).
    static HWND WaitForResult(WindowDriver& driver) {
        HWND window = driver.WaitForWindow("TStartForm", "Удаление программы");
        if (!window)
            return nullptr;
        const bool done = driver.WaitUntil(
            [&] {
                const SeenDialog seen = WindowDriver::Read(window);
                const SeenControl* ok = seen.Find("OK");
                return ok && ok->Visible;
            },
            60000);
        return done && WindowDriver::Settle(window) ? window : nullptr;
    }

    // The same, while every window of the question's class and caption that comes meanwhile is
    // answered with the button and counted in answered.
    static HWND WaitForResultAnswering(WindowDriver& driver, const TWindowQuery& question,
                                       const std::string& button, int& answered) {
        HWND window = nullptr;
        const bool done = driver.WaitUntil(
            [&] {
                if (HWND asked = driver.Find(question)) {
                    if (WindowDriver::Settle(asked) && WindowDriver::Press(asked, button)) {
                        ++answered;
                        driver.WaitUntilGone(asked);
                    }
                    return false;
                }
                window = driver.Find("TStartForm", "Удаление программы");
                if (!window)
                    return false;
                const SeenControl* ok = WindowDriver::Read(window).Find("OK");
                return ok && ok->Visible;
            },
            60000);
        return done && WindowDriver::Settle(window) ? window : nullptr;
    }

    TempDir dir;
    std::string app, kestrum, log, logText, entryName, entry;
};
