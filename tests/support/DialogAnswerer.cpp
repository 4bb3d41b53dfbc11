/*
 * Watches, from a thread of its own, for a visible top-level window of this process with a given
 * caption, and answers it. Start records the calling thread's desktop and the windows already
 * open, then runs Watch and Answer on the new thread. Answer polls the captions, lets the window's
 * thread empty its queue (Settle, using a message hook and posted marks), reads the window into
 * FSeen, runs FAction and waits for the window to go. Wait pumps the calling thread's messages
 * until that thread ends, and only then is FSeen read. FStop and FStopLooking are the only signals
 * to the thread, and the mark set is shared with hooks running on other threads under marksLock.
 */
#include <windows.h>

#include "DialogAnswerer.h"

#include "WideText.h"

#include <algorithm>
#include <mutex>
#include <set>

namespace {

constexpr DWORD PollInterval = 20;
// How long a window's thread may take to answer a message or to get through its queue: generous,
// since a busy machine can hold a thread back for seconds; only a fault makes a test wait this
// long.
constexpr UINT ReadTimeout = 30000;
// Settle gives the window's thread as long as a message read takes.
constexpr DWORD SettleTimeout = 30000;

// Drops single '&' mnemonic markers and keeps one '&' of each doubled pair: "&Save && Exit"
// becomes "Save & Exit", and a trailing lone '&' is dropped.
std::string WithoutAmpersands(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&') {
            if (i + 1 < text.size() && text[i + 1] == '&')
                out += text[++i];
            continue;
        }
        out += text[i];
    }
    return out;
}

bool SameText(const std::string& shown, const std::string& wanted) {
    // The exact match is tried first, so "&OK" and "OK" match either way round.
    return shown == wanted || WithoutAmpersands(shown) == WithoutAmpersands(wanted);
}

// The window's text without blocking on a thread that does not answer.
std::string ReadText(HWND window) {
    DWORD_PTR length = 0;
    // The length leaves out the terminating zero, which is why the buffer holds one character
    // more.
    if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, ReadTimeout, &length))
        return {};
    std::wstring buffer(length + 1, L'\0');
    DWORD_PTR got = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXT, length + 1,
                             reinterpret_cast<LPARAM>(buffer.data()), SMTO_NORMAL, ReadTimeout,
                             &got))
        return {};
    // Capped at length, so the conversion never takes more characters than the buffer was sized
    // for.
    return FromWide(buffer.data(), static_cast<int>(std::min<DWORD_PTR>(got, length)));
}

// The caption as the system keeps it, sending no message to the window's thread.
std::wstring StoredCaption(HWND window) {
    wchar_t buffer[1024];
    // Captions longer than 1023 characters are cut; a zero or negative count gives an empty
    // string.
    const int n = InternalGetWindowText(window, buffer, 1024);
    return std::wstring(buffer, static_cast<size_t>(n > 0 ? n : 0));
}

std::string ReadClass(HWND window) {
    wchar_t name[256];
    const int n = GetClassNameW(window, name, 256);
    return FromWide(name, n);
}

struct TopLevelSearch {
    DWORD Process;
    std::vector<HWND> Found;
};

// No exception may cross the system's callback; returning FALSE ends the enumeration, keeping the
// windows gathered so far.
BOOL CALLBACK CollectTopLevel(HWND window, LPARAM data) {
    try {
        auto* search = reinterpret_cast<TopLevelSearch*>(data);
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        if (process == search->Process)
            search->Found.push_back(window);
        return TRUE;
    } catch (...) {
        return FALSE;
    }
}

std::vector<HWND> TopLevelWindows() {
    return DialogAnswerer::TopLevelWindowsOf(GetCurrentProcessId());
}

BOOL CALLBACK CollectChild(HWND window, LPARAM data) {
    try {
        reinterpret_cast<std::vector<HWND>*>(data)->push_back(window);
        return TRUE;
    } catch (...) {
        return FALSE;
    }
}

// Marks posted to a window's queue, and those its thread has taken out of the queue (seen by a
// message hook on that thread: it runs in the thread that takes the message).
UINT MarkMessage() {
    // Registered once; the same name gives the same message number in every thread.
    static const UINT message = RegisterWindowMessageW(L"DialogAnswerer.Mark");
    return message;
}

// lastMark numbers the marks; marksTaken is filled by hooks on the windows' threads and emptied by
// Settle, both under marksLock.
std::atomic<unsigned> lastMark{0};
std::mutex marksLock;
std::set<unsigned> marksTaken;

LRESULT CALLBACK SeeMarks(int code, WPARAM wParam, LPARAM lParam) {
    try {
        const auto* msg = reinterpret_cast<const MSG*>(lParam);
        // Only a mark being removed from the queue counts, not one that is merely peeked at.
        if (code == HC_ACTION && wParam == PM_REMOVE && msg && msg->message == MarkMessage()) {
            std::lock_guard<std::mutex> lock(marksLock);
            marksTaken.insert(static_cast<unsigned>(msg->wParam));
        }
    } catch (...) {
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

bool MarkTaken(unsigned mark) {
    std::lock_guard<std::mutex> lock(marksLock);
    // Erasing consumes each mark once, so the set does not keep growing.
    return marksTaken.erase(mark) != 0;
}

} // namespace

const SeenControl* SeenDialog::Find(const std::string& text) const {
    for (const SeenControl& c : Controls)
        if (SameText(c.Text, text))
            return &c;
    return nullptr;
}

std::vector<const SeenControl*> SeenDialog::OfClass(const std::string& className) const {
    std::vector<const SeenControl*> list;
    for (const SeenControl& c : Controls)
        if (c.ClassName == className)
            list.push_back(&c);
    return list;
}

DialogAnswerer::DialogAnswerer(std::string caption, std::string button, DWORD timeoutMs)
    : FCaption(ToWide(caption)), FTimeout(timeoutMs) {
    // The button text is captured by value, since the lambda runs later on the watching thread.
    FAction = [button](HWND window, const SeenDialog&) { return PressButton(window, button); };
    Start();
}

DialogAnswerer::DialogAnswerer(std::string caption, int commandId, DWORD timeoutMs)
    : FCaption(ToWide(caption)), FTimeout(timeoutMs) {
    FAction = [commandId](HWND window, const SeenDialog&) {
        // CloseBox is not a command id: it posts WM_CLOSE and always counts as answered.
        if (commandId == CloseBox) {
            Close(window);
            return true;
        }
        return PressCommand(window, commandId);
    };
    Start();
}

DialogAnswerer::DialogAnswerer(std::string caption, Action action, DWORD timeoutMs)
    : FCaption(ToWide(caption)), FAction(std::move(action)), FTimeout(timeoutMs) {
    Start();
}

DialogAnswerer::~DialogAnswerer() {
    // Stops both of Answer's loops, then joins the thread; when Wait has already run, this returns
    // at once.
    FStop = true;
    Wait();
}

void DialogAnswerer::Start() {
    FDesktop = GetThreadDesktop(GetCurrentThreadId());
    // Windows open before the call under test; only windows not in this list (or the answered one)
    // are closed when nothing answered.
    FBefore = TopLevelWindows();
    FThread = CreateThread(nullptr, 0, Watch, this, 0, nullptr);
}

SeenDialog DialogAnswerer::Finish() {
    // Answer makes one last scan after this and then ends.
    FStopLooking = true;
    return Wait();
}

SeenDialog DialogAnswerer::Wait() {
    // A second Wait returns the stored result; without a thread (CreateThread failed) the result
    // has Found false.
    if (FDone || !FThread)
        return FSeen;
    bool quit = false;
    WPARAM quitCode = 0;
    while (!quit) {
        // WAIT_OBJECT_0 means the thread ended; WAIT_OBJECT_0 + 1 means input arrived for this
        // thread; any other result leaves the loop.
        const DWORD r = MsgWaitForMultipleObjects(1, &FThread, FALSE, INFINITE, QS_ALLINPUT);
        if (r != WAIT_OBJECT_0 + 1)
            break;
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // WM_QUIT stops the pumping, but it is posted again after the join so the caller's own
            // message loop still sees it.
            if (msg.message == WM_QUIT) {
                quit = true;
                quitCode = msg.wParam;
                break;
            }
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    // After a break on WM_QUIT the thread may still be running, so it is joined here without
    // pumping.
    WaitForSingleObject(FThread, INFINITE);
    if (quit)
        PostQuitMessage(static_cast<int>(quitCode));
    CloseHandle(FThread);
    FThread = nullptr;
    FDone = true;
    return FSeen;
}

DWORD WINAPI DialogAnswerer::Watch(void* data) {
    // Nothing may leave the thread's procedure.
    try {
        static_cast<DialogAnswerer*>(data)->Answer();
    } catch (...) {
    }
    return 0;
}

void DialogAnswerer::Answer() {
    SetThreadDesktop(FDesktop);
    const ULONGLONG deadline = GetTickCount64() + FTimeout;
    HWND window = nullptr;
    while (!FStop) {
        // One more look after Finish: the call under test has returned by then.
        const bool last = FStopLooking;
        for (HWND w : TopLevelWindows())
            if (IsWindowVisible(w) && StoredCaption(w) == FCaption) {
                window = w;
                break;
            }
        if (window || last || GetTickCount64() >= deadline)
            break;
        Sleep(PollInterval);
    }
    if (window) {
        // Once its thread has got through its queue it is in its message loop: the window is
        // shown, filled, activated and focused as it will be when a person looks at it.
        Settle(window);
        FSeen = Read(window);
        try {
            // A missing action or one that throws counts as not pressed.
            FSeen.Pressed = FAction && FAction(window, FSeen);
        } catch (...) {
            FSeen.Pressed = false;
        }
        // An answered window goes away; one that stays was not answered after all.
        const ULONGLONG closeBy = GetTickCount64() + std::max(FTimeout, DefaultTimeout);
        while (FSeen.Pressed && !FStop && IsWindow(window) && IsWindowVisible(window)) {
            if (GetTickCount64() >= closeBy) {
                FSeen.Pressed = false;
                break;
            }
            Sleep(PollInterval);
        }
        // Hidden counts as gone as well as destroyed.
        FSeen.Closed = !IsWindow(window) || !IsWindowVisible(window);
    }
    // Also runs when the deadline passed without Finish; after Finish with no window found nothing
    // is closed, since the call has already returned.
    if (!FSeen.Pressed && !FStop && (window || !FStopLooking)) {
        // Nothing answered: let whatever waits for input come back instead of hanging.
        const std::vector<HWND>& before = FBefore;
        for (HWND w : TopLevelWindows())
            if (IsWindowVisible(w) && IsWindowEnabled(w) &&
                (w == window || std::find(before.begin(), before.end(), w) == before.end()))
                PostMessageW(w, WM_CLOSE, 0, 0);
    }
}

bool DialogAnswerer::Settle(HWND window) {
    // A zero thread id means the window is gone, which counts as settled.
    const DWORD thread = GetWindowThreadProcessId(window, nullptr);
    if (!thread)
        return true;
    // The hook watches only the window's thread; when it cannot be set, the result is false
    // without waiting.
    HHOOK hook = SetWindowsHookExW(WH_GETMESSAGE, SeeMarks, nullptr, thread);
    if (!hook)
        return false;
    // Twice: the first mark is taken once what was posted before it is handled; the second once
    // what that handling posted in turn (the characters of a key, a release) is handled too.
    bool settled = true;
    const ULONGLONG deadline = GetTickCount64() + SettleTimeout;
    for (int round = 0; round < 2 && settled; ++round) {
        const unsigned mark = ++lastMark;
        // A failed post means the window is gone; settled stays true.
        if (!PostMessageW(window, MarkMessage(), mark, 0))
            break; // gone
        while (!MarkTaken(mark)) {
            if (!IsWindow(window))
                break;
            if (GetTickCount64() >= deadline) {
                settled = false;
                break;
            }
            Sleep(PollInterval / 4);
        }
        if (!IsWindow(window))
            break;
    }
    UnhookWindowsHookEx(hook);
    return settled;
}

bool DialogAnswerer::WaitUntil(const std::function<bool()>& done, DWORD timeoutMs) {
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    while (!done()) {
        if (GetTickCount64() >= deadline)
            return false;
        Sleep(PollInterval);
    }
    return true;
}

// EnumWindows goes through the top-level windows of the calling thread's desktop, in z order, and
// the callback keeps those of processId.
std::vector<HWND> DialogAnswerer::TopLevelWindowsOf(DWORD processId) {
    TopLevelSearch search{processId, {}};
    EnumWindows(CollectTopLevel, reinterpret_cast<LPARAM>(&search));
    return search.Found;
}

std::string DialogAnswerer::CaptionOf(HWND window) {
    return FromWide(StoredCaption(window));
}

std::string DialogAnswerer::TextOf(HWND window) {
    return ReadText(window);
}

std::string DialogAnswerer::ClassOf(HWND window) {
    return ReadClass(window);
}

HWND DialogAnswerer::FindVisible(const std::string& caption) {
    const std::wstring wanted = ToWide(caption);
    for (HWND w : TopLevelWindows())
        if (IsWindowVisible(w) && StoredCaption(w) == wanted)
            return w;
    return nullptr;
}

SeenDialog DialogAnswerer::Read(HWND window) {
    SeenDialog seen;
    seen.Found = true;
    seen.Handle = window;
    seen.Owner = GetWindow(window, GW_OWNER);
    seen.Caption = FromWide(StoredCaption(window));
    seen.ClassName = ReadClass(window);
    seen.Style = static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE));
    seen.ExStyle = static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE));
    GetWindowRect(window, &seen.Bounds);
    GetClientRect(window, &seen.ClientRect);
    // ClientOrigin starts at (0,0), so this gives the client area's top left corner on the screen.
    ClientToScreen(window, &seen.ClientOrigin);
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    // Focus stays null when the thread's GUI state cannot be read.
    if (GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info))
        seen.Focus = info.hwndFocus;
    std::vector<HWND> children;
    // EnumChildWindows goes through descendants at every depth, not only direct children.
    EnumChildWindows(window, CollectChild, reinterpret_cast<LPARAM>(&children));
    for (HWND child : children) {
        SeenControl c;
        c.Handle = child;
        c.ClassName = ReadClass(child);
        c.Text = ReadText(child);
        c.Id = GetDlgCtrlID(child);
        c.Style = static_cast<DWORD>(GetWindowLongW(child, GWL_STYLE));
        c.Visible = IsWindowVisible(child) != FALSE;
        c.Enabled = IsWindowEnabled(child) != FALSE;
        GetWindowRect(child, &c.Bounds);
        if (c.Id == 0xFFFF)
            seen.Message = c.Text;
        if (!c.Text.empty())
            seen.Texts.push_back(c.Text);
        seen.Controls.push_back(std::move(c));
    }
    return seen;
}

bool DialogAnswerer::PressButton(HWND window, const std::string& text) {
    const SeenDialog seen = Read(window);
    const SeenControl* target = nullptr;
    // A text match whose class contains "button" or "btn" wins at once; failing that, the first
    // text match of any class is used.
    for (const SeenControl& c : seen.Controls) {
        if (!SameText(c.Text, text))
            continue;
        std::string lower = c.ClassName;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](char ch) {
            return static_cast<char>(tolower(static_cast<unsigned char>(ch)));
        });
        if (lower.find("button") != std::string::npos || lower.find("btn") != std::string::npos) {
            target = &c;
            break;
        }
        if (!target)
            target = &c;
    }
    if (!target || !target->Enabled || !target->Visible)
        return false;
    // Sent to the control's own parent, which may be a panel rather than the window, as a button's
    // click notification would be.
    return PostMessageW(GetParent(target->Handle), WM_COMMAND, MAKEWPARAM(target->Id, BN_CLICKED),
                        reinterpret_cast<LPARAM>(target->Handle)) != FALSE;
}

bool DialogAnswerer::PressCommand(HWND window, int id) {
    HWND control = GetDlgItem(window, id);
    // A missing control still gets the command posted, with a null control handle; only a disabled
    // one is refused.
    if (control && !IsWindowEnabled(control))
        return false;
    return PostMessageW(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                        reinterpret_cast<LPARAM>(control)) != FALSE;
}

void DialogAnswerer::Close(HWND window) {
    PostMessageW(window, WM_CLOSE, 0, 0);
}

void DialogAnswerer::PostKey(HWND window, UINT key) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    HWND target = window;
    if (GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info) && info.hwndFocus)
        target = info.hwndFocus;
    const UINT scan = MapVirtualKeyW(key, MAPVK_VK_TO_VSC);
    // lParam holds a repeat count of 1 and the scan code in bits 16-23; the key-up also sets bits
    // 30 and 31 (key was down, key is being released).
    PostMessageW(target, WM_KEYDOWN, key, 1 | (static_cast<LPARAM>(scan) << 16));
    PostMessageW(target, WM_KEYUP, key, 1 | (static_cast<LPARAM>(scan) << 16) | (3u << 30));
}

bool DialogAnswerer::TypeText(HWND control, const std::string& text) {
    if (!control)
        return false;
    const std::wstring wide = ToWide(text);
    DWORD_PTR result = 0;
    // True only when the send succeeded in time and WM_SETTEXT returned nonzero.
    return SendMessageTimeoutW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()),
                               SMTO_NORMAL, ReadTimeout, &result) &&
           result;
}

HWND DialogAnswerer::FindEdit(HWND window, int n) {
    const SeenDialog seen = Read(window);
    for (const SeenControl& c : seen.Controls) {
        std::string lower = c.ClassName;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](char ch) {
            return static_cast<char>(tolower(static_cast<unsigned char>(ch)));
        });
        // n counts down only on visible edits, so n = 1 returns the second one in window order.
        if (c.Visible && lower.find("edit") != std::string::npos && n-- == 0)
            return c.Handle;
    }
    return nullptr;
}
