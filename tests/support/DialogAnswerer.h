// Answers a window of this process the way a person would. From a thread of its own it waits for a
// visible top-level window of the current process with the given caption, reads what it shows, and
// presses a button: by its text (owner-drawn buttons too: their window text is the caption), by
// command id, or the close box; it can type into an edit first. All texts are 1251 strings, as
// the programs' own (the tests' UTF-8 literals compile to 1251).
//
//     DialogAnswerer a("Ошибка", "OK");           // starts watching
//     int r = MessageDlg("текст", mtError, {mbOK}, 0);
//     SeenDialog seen = a.Wait();                  // what was there, and whether it was found
//     EXPECT_EQ(r, mrOk);
//     EXPECT_THAT(seen.Texts, Contains("текст"));
//
// It watches the desktop of the thread that made it. It looks every 20 ms for up to 30 s (or the
// given time); a window it finds is read once its thread has got through its queue (Settle), so its
// controls and texts are all there. After the answer it waits up to 30 s for the window to go
// away. A window that never comes, a button that is not there or not enabled, or a window that
// stays after the answer is reported (Found / Pressed false) instead of hanging: the windows of the
// process that appeared meanwhile and take input are then sent WM_CLOSE, so a modal call under
// test returns. The limits are generous on purpose: only a fault makes a test wait that long, and
// a busy machine must not.
//
// A window that must not come: make the answerer, make the call, then Finish() - it stops looking
// once the call has returned, and Found tells whether the window came meanwhile:
//
//     DialogAnswerer answer("Выбор каталога", "Отменить");
//     EXPECT_TRUE(AskNextVolume(...));
//     EXPECT_FALSE(answer.Finish().Found);
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

struct SeenControl {
    std::string ClassName;
    std::string Text;
    int Id = 0;
    DWORD Style = 0;
    bool Visible = false;
    bool Enabled = false;
    RECT Bounds{}; // screen coordinates
    HWND Handle = nullptr;
};

struct SeenDialog {
    bool Found = false;   // the window appeared in time
    bool Pressed = false; // its button was there and enabled, was pressed, and the window went
    bool Closed = false;  // the window went away after the answer
    HWND Handle = nullptr;
    HWND Owner = nullptr;
    std::string Caption;
    std::string ClassName;
    DWORD Style = 0;
    DWORD ExStyle = 0;
    RECT Bounds{};        // the window's rectangle on the screen
    RECT ClientRect{};    // its client area, in client coordinates
    POINT ClientOrigin{}; // the client area's top left corner on the screen
    HWND Focus = nullptr;
    std::string Message;               // the text of control 0xFFFF (a MessageBoxW's text)
    std::vector<std::string> Texts;    // the non-empty texts of all child windows, in window order
    std::vector<SeenControl> Controls; // every child window, in window order

    // The first child whose text is text, comparing without '&'; null when none.
    const SeenControl* Find(const std::string& text) const;
    std::vector<const SeenControl*> OfClass(const std::string& className) const;
};

class DialogAnswerer {
public:
    // Runs on the watching thread once the window is found and read; true when it answered (the
    // window is then expected to go away).
    using Action = std::function<bool(HWND window, const SeenDialog& seen)>;
    static constexpr int CloseBox = -1;
    static constexpr DWORD DefaultTimeout = 30000;

    // Presses the button with this text (compared without '&').
    DialogAnswerer(std::string caption, std::string button, DWORD timeoutMs = DefaultTimeout);
    // Presses by command id (IDOK, IDCANCEL, IDYES ...), or the close box for CloseBox.
    DialogAnswerer(std::string caption, int commandId, DWORD timeoutMs = DefaultTimeout);
    DialogAnswerer(std::string caption, Action action, DWORD timeoutMs = DefaultTimeout);
    ~DialogAnswerer();
    DialogAnswerer(const DialogAnswerer&) = delete;
    DialogAnswerer& operator=(const DialogAnswerer&) = delete;

    // Waits for the watching thread to finish, handling this thread's messages meanwhile.
    SeenDialog Wait();
    // The call that could show the window has returned: stops looking for it and waits as Wait.
    SeenDialog Finish();

    // Building blocks, usable from any thread; those that take a window work on a window of
    // another process too.
    static HWND FindVisible(const std::string& caption);
    // The top-level windows of a process on this thread's desktop, in z order.
    static std::vector<HWND> TopLevelWindowsOf(DWORD processId);
    // The caption as the system keeps it (no message to the window's thread), and the class.
    static std::string CaptionOf(HWND window);
    static std::string ClassOf(HWND window);
    // The window's text through WM_GETTEXT (empty when its thread does not answer in time).
    static std::string TextOf(HWND window);
    static SeenDialog Read(HWND window);
    // Posts the press of the enabled child with this text; false when there is none.
    static bool PressButton(HWND window, const std::string& text);
    // Posts WM_COMMAND with the id (and the control of that id, if any).
    static bool PressCommand(HWND window, int id);
    static void Close(HWND window);
    // Puts text into a control (an edit) as typing it would leave it: WM_SETTEXT, so the control
    // tells its parent of the change.
    static bool TypeText(HWND control, const std::string& text);
    // The n-th (from 0) visible child of the window whose class is an edit ("Edit", "TEdit" ...).
    static HWND FindEdit(HWND window, int n = 0);
    // Posts a key press to the focused window of the window's thread (through its message loop).
    static void PostKey(HWND window, UINT key);
    // From another thread: returns once the window's thread has handled what was posted to it so
    // far (keys, presses, WM_CLOSE) and what that posted in turn, or the window is gone; false
    // when that took longer than 30 s. What a person would see after the answer, the test then
    // sees: the window still there, or gone.
    static bool Settle(HWND window);
    // From a thread that handles no windows: polls until done() holds; false when it did not in
    // the time.
    static bool WaitUntil(const std::function<bool()>& done, DWORD timeoutMs = DefaultTimeout);

private:
    void Start();
    static DWORD WINAPI Watch(void* self);
    void Answer();

    std::wstring FCaption;
    Action FAction;
    DWORD FTimeout;
    std::vector<HWND> FBefore;
    HDESK FDesktop = nullptr;
    std::atomic<bool> FStop{false};
    std::atomic<bool> FStopLooking{false};
    HANDLE FThread = nullptr;
    SeenDialog FSeen;
    bool FDone = false;
};
