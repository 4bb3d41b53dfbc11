// Drives the windows of another program as a person would: starts it on this thread's desktop,
// waits for its windows (by class and/or caption), reads their controls, presses buttons, types
// into edits, ticks check boxes, closes windows, waits until the program's thread has handled what
// was sent, takes pictures of its windows, and waits for the program to end. All texts are 1251
// strings. Reading, pressing and typing are DialogAnswerer's building blocks, which work across
// processes; this adds what only another process needs.
//
//     TProgram setup = TProgram::Start(packageDir + "install.exe");
//     WindowDriver driver(setup);
//     HWND wizard = driver.WaitForWindow("TfrmInstall", "");
//     HWND box = driver.WaitForWindow("#32770", "Предупреждение");
//     WindowDriver::Press(box, "OK");
//     ...
//     EXPECT_EQ(setup.WaitForExit(), 0u);
//
// Every wait has a generous limit (30 s unless given) and ends early when the program has ended,
// so a fault shows as a failed check instead of a hang.
#pragma once

#include <windows.h>

#include "DialogAnswerer.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A program started by a test or a driver. Ends it (and waits) when destroyed while it runs.
class TProgram {
public:
    static constexpr DWORD DefaultTimeout = 30000;
    static constexpr DWORD NoExitCode = 0xFFFFFFFFu;

    TProgram() = default;
    // Starts exe (an ANSI path) with the command line's arguments, in the folder dir (the exe's
    // folder when empty), on the calling thread's desktop: a program on Wine's default desktop
    // would keep that desktop's process, and with it our caller's output pipe, alive. Started()
    // is false when it could not start.
    static TProgram Start(const std::string& exe, const std::string& arguments = "",
                          const std::string& dir = "");
    ~TProgram();
    TProgram(TProgram&& other) noexcept;
    TProgram& operator=(TProgram&& other) noexcept;
    TProgram(const TProgram&) = delete;
    TProgram& operator=(const TProgram&) = delete;

    bool Started() const { return FProcess != nullptr; }
    DWORD Id() const { return FId; }
    HANDLE Handle() const { return FProcess; }
    bool Running() const;
    // Waits for the program to end; its exit code, or NoExitCode when it still runs.
    DWORD WaitForExit(DWORD timeoutMs = DefaultTimeout) const;
    // Ends the program at once (a test's last resort) and waits for it.
    void Kill();

private:
    HANDLE FProcess = nullptr;
    DWORD FId = 0;
};

// A picture of a window as the screen shows it: 24-bit pixels, top row first.
class TScreenshot {
public:
    int Width = 0;
    int Height = 0;
    bool Empty() const { return Width <= 0 || Height <= 0; }
    // Every pixel the same colour.
    bool Uniform() const;
    // The colour at (x, y) as RGB(); CLR_INVALID outside the picture.
    COLORREF Pixel(int x, int y) const;
    // As a 24-bit BMP file (ANSI path); false when it could not be written.
    bool SaveBmp(const std::string& path) const;
    static TScreenshot LoadBmp(const std::string& path);
    bool operator==(const TScreenshot& other) const = default;

    std::vector<uint8_t> Bgr; // Width * 3 bytes per row, rows top first, no padding
};

// What a window query asks for; an empty field matches any.
struct TWindowQuery {
    std::string ClassName;
    std::string Caption;
    bool CaptionPrefix = false; // the caption only has to begin with Caption
};

class WindowDriver {
public:
    static constexpr DWORD DefaultTimeout = 30000;

    explicit WindowDriver(const TProgram& program);
    explicit WindowDriver(DWORD processId, HANDLE process = nullptr);

    // The program's visible top-level windows (z order, topmost first).
    std::vector<HWND> Windows() const;
    // The first visible top-level window of the program that matches; null when none.
    HWND Find(const TWindowQuery& query) const;
    HWND Find(const std::string& className, const std::string& caption) const {
        return Find(TWindowQuery{className, caption});
    }
    // Waits until such a window is there and its thread has got through its queue (so it is
    // filled and shown); null when none came in time or the program ended first.
    HWND WaitForWindow(const TWindowQuery& query, DWORD timeoutMs = DefaultTimeout) const;
    HWND WaitForWindow(const std::string& className, const std::string& caption,
                       DWORD timeoutMs = DefaultTimeout) const {
        return WaitForWindow(TWindowQuery{className, caption}, timeoutMs);
    }
    // Waits until the window is gone or hidden; false when it stayed.
    bool WaitUntilGone(HWND window, DWORD timeoutMs = DefaultTimeout) const;
    // Polls until done() holds; false when it did not in time or the program ended without it.
    bool WaitUntil(const std::function<bool()>& done, DWORD timeoutMs = DefaultTimeout) const;
    bool Running() const;

    // The window and its child controls (class, id, text, style, visible, enabled, bounds).
    static SeenDialog Read(HWND window) { return DialogAnswerer::Read(window); }
    // The child with this id (0 when none) or text; the handle of a control seen.
    static HWND Control(HWND window, int id);
    static HWND Control(HWND window, const std::string& text);
    static std::string Text(HWND control);
    // Presses the visible enabled button with this text (compared without '&') or command id.
    static bool Press(HWND window, const std::string& text) {
        return DialogAnswerer::PressButton(window, text);
    }
    static bool Press(HWND window, int id) { return DialogAnswerer::PressCommand(window, id); }
    // Puts text into an edit as typing it would leave it (the control tells its parent).
    static bool Type(HWND edit, const std::string& text) {
        return DialogAnswerer::TypeText(edit, text);
    }
    // Clicks the check box or radio button with this text until its check state is checked; false
    // when there is no such enabled control or its state did not follow.
    static bool SetCheck(HWND window, const std::string& text, bool checked);
    static bool Checked(HWND control);
    // A click of the left mouse button at a point of the control's client area.
    static void Click(HWND control, int x, int y);
    static void PostKey(HWND window, UINT key) { DialogAnswerer::PostKey(window, key); }
    // A key press posted to this control, whichever control has the focus.
    static void PostKeyTo(HWND control, UINT key);
    // The texts of a list box's items (LB_GETTEXT); empty when it does not answer.
    static std::vector<std::string> ListItems(HWND list);
    // Selects a list box's item as the keyboard's arrows would leave it (LB_SETCURSEL).
    static bool SelectItem(HWND list, int index);
    // The close box.
    static void Close(HWND window) { DialogAnswerer::Close(window); }
    // Returns once the window's thread has handled what was posted to it so far and what that
    // posted in turn (or has entered a modal loop because of it), or the window is gone; false
    // when its thread did not answer in time. For another process it puts a message hook of this
    // build's KestrumSettleHook.dll on that thread for the while.
    static bool Settle(HWND window);

    // The window as the screen shows it, once it and its children have painted and two pictures
    // in a row are the same and not all one colour; the last picture taken when that did not
    // come in time (30 s), Empty() when none could be taken.
    static TScreenshot Capture(HWND window);
    // One picture of the window's rectangle on the screen, as it is now.
    static TScreenshot CaptureNow(HWND window);
    // Pictures until one shows what shows() asks for (the program's drawing reaches the screen
    // a while after it painted, later on a busy machine); the last one taken when none did in
    // the time.
    static TScreenshot CaptureUntil(HWND window,
                                    const std::function<bool(const TScreenshot&)>& shows,
                                    DWORD timeoutMs = DefaultTimeout);

private:
    DWORD FProcessId = 0;
    HANDLE FProcess = nullptr;
};
