// A fresh run state of the uninstaller per test, a temporary folder, and logs written into it.
#pragma once

#include <windows.h>

#include "Main.h"
#include "Routines.h"

#include "DialogAnswerer.h"
#include "FileUtil.h"
#include "LogFormat.h"

#include "../common/TempDir.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

inline const char* const FatalErrorCaption = "Фатальная ошибка";

// Answers to the shared-file question over three files at zero (asked from the last log line to
// the first), and which files go, in log order.
struct TSharedAnswerCase {
    const char* what;
    std::vector<std::string> buttons; // pressed in turn
    std::vector<bool> deleted;        // per file, in log order
};
inline const TSharedAnswerCase SharedAnswerCases[] = {
    {"yes", {"Да", "Да", "Да"}, {true, true, true}},
    {"no", {"Нет", "Нет", "Нет"}, {false, false, false}},
    {"no, then yes to all", {"Нет", "Да для всех"}, {true, true, false}},
    {"yes, then no to all", {"Да", "Нет для всех"}, {false, false, true}},
};

class UninstallFixture : public ::testing::Test {
protected:
    void SetUp() override { ResetUninstallState(); }
    void TearDown() override { ResetUninstallState(); }

    // The header, the title and the lines, each ending in CR LF.
    std::string WriteLog(const std::vector<std::string>& lines, const std::string& title = "Тест",
                         const std::string& name = "install.log") {
        std::string text = std::string(LogFormat::Header) + "\r\n" + title + "\r\n";
        for (const std::string& line : lines)
            text += line + "\r\n";
        return dir.Write(name, text);
    }

    // Reads the log as the program does at its start; false when that did not work.
    bool Load(const std::string& log) {
        try {
            LoadUninstallLog({log});
            return true;
        } catch (const EUninstallExit&) {
            return false;
        }
    }

    static std::vector<std::string> Faults() {
        return FaultList ? FaultList->Items : std::vector<std::string>{};
    }

    TempDir dir;
};

struct TExitSeen {
    int Code = -1; // -1: the program did not end
    std::string Message;
    bool BoxFound = false;
};

// Runs f, which must end the program through a fatal error box; the box is answered with OK.
template <class F> TExitSeen ExpectExit(F f) {
    DialogAnswerer box(FatalErrorCaption, IDOK);
    TExitSeen seen;
    try {
        f();
    } catch (const EUninstallExit& e) {
        seen.Code = e.Code;
    }
    const SeenDialog dialog = seen.Code >= 0 ? box.Wait() : box.Finish();
    seen.BoxFound = dialog.Found;
    seen.Message = dialog.Message;
    return seen;
}

inline std::string TestName() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string(info->test_suite_name()) + " " + info->name();
}

// Answers a series of windows of one caption, one after the other, from a thread of its own: for
// each answer it waits for the window, reads it, lets check() look at it, presses the button and
// waits for the window to go. Windows that come after the series are counted as Extra and
// answered with the last button, so a run under test never hangs.
class TQuestionSeries {
public:
    using Check = std::function<void(HWND window, const SeenDialog& seen)>;
    TQuestionSeries(std::string caption, std::vector<std::string> buttons, Check check = {})
        : Caption(std::move(caption)), Buttons(std::move(buttons)), CheckFn(std::move(check)) {
        Desktop = GetThreadDesktop(GetCurrentThreadId());
        Thread = std::thread([this] { Watch(); });
    }
    ~TQuestionSeries() { Stop(); }

    // Ends the watching; the number of windows answered.
    size_t Stop() {
        StopFlag = true;
        if (Thread.joinable())
            Thread.join();
        return Answered;
    }

    std::vector<SeenDialog> Seen;
    size_t Answered = 0;
    size_t Extra = 0;

private:
    void Watch() {
        SetThreadDesktop(Desktop);
        for (;;) {
            HWND window = nullptr;
            const bool found = DialogAnswerer::WaitUntil(
                [&] {
                    window = DialogAnswerer::FindVisible(Caption);
                    return window != nullptr || StopFlag;
                },
                120000);
            if (!found || !window)
                return;
            if (!DialogAnswerer::Settle(window))
                return;
            const SeenDialog seen = DialogAnswerer::Read(window);
            if (Answered < Buttons.size()) {
                Seen.push_back(seen);
                if (CheckFn)
                    CheckFn(window, seen);
            } else {
                ++Extra;
            }
            const std::string& button = Buttons[std::min(Answered, Buttons.size() - 1)];
            ++Answered;
            if (!DialogAnswerer::PressButton(window, button))
                DialogAnswerer::Close(window);
            DialogAnswerer::WaitUntil(
                [&] { return !IsWindow(window) || !IsWindowVisible(window); });
        }
    }

    std::string Caption;
    std::vector<std::string> Buttons;
    Check CheckFn;
    HDESK Desktop = nullptr;
    std::atomic<bool> StopFlag{false};
    std::thread Thread;
};
