/*
 * Lets tests drive the windows of another program. TProgram starts and owns a process;
 * WindowDriver finds its visible top-level windows, polls for states, reads and works controls and
 * takes pictures; TScreenshot holds, compares, saves and loads those pictures. Waiting for the
 * other thread goes through the hook library: ThroughHook sets a WH_GETMESSAGE hook on the
 * window's thread, posts a numbered registered message and waits for the named event the hook sets
 * when the thread removes that message. Settle and CaptureThroughHook both build on it. Windows of
 * this process are settled through DialogAnswerer instead.
 */
#include <windows.h>

#include "WindowDriver.h"

#include "FormsTesting.h"
#include "SettleHookNames.h"
#include "WideText.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

// Milliseconds between polls in every wait loop here.
constexpr DWORD PollInterval = 20;
// Bound on each sent message and on each round trip through the hook.
constexpr UINT AnswerTimeout = 30000;

// "station\desktop" of the calling thread, as STARTUPINFO.lpDesktop takes it.
std::string ThreadDesktopName() {
    // The thread's desktop is used, not the process's, because a thread can be moved with
    // SetThreadDesktop. If the desktop name cannot be read, the result is empty and Start passes
    // no desktop name.
    char desktop[256] = "";
    char station[256] = "";
    DWORD needed = 0;
    if (!GetUserObjectInformationA(GetThreadDesktop(GetCurrentThreadId()), UOI_NAME, desktop,
                                   sizeof desktop, &needed))
        return {};
    // Without the station's name, the desktop's name alone is returned.
    if (!GetUserObjectInformationA(GetProcessWindowStation(), UOI_NAME, station, sizeof station,
                                   &needed))
        return desktop;
    return std::string(station) + "\\" + desktop;
}

bool CaptionMatches(const std::string& caption, const TWindowQuery& query) {
    // An empty caption matches every window. A caption shorter than the prefix compares fewer
    // characters and never matches.
    if (query.Caption.empty())
        return true;
    if (query.CaptionPrefix)
        return caption.compare(0, query.Caption.size(), query.Caption) == 0;
    return caption == query.Caption;
}

bool Painted(HWND window) {
    // Unpainted when the window itself, or any visible child, still has an update region.
    bool unpainted = GetUpdateRect(window, nullptr, FALSE) != FALSE;
    if (!unpainted)
        EnumChildWindows(window, forms_testing_detail::FindUnpainted,
                         reinterpret_cast<LPARAM>(&unpainted));
    return !unpainted;
}

// Both fields stay null when the library or its export could not be found.
struct SettleHook {
    HMODULE Module = nullptr;
    HOOKPROC Proc = nullptr;
};

// The hook library of this build, by its path (a Linux path seen through Wine's drive Z:).
const SettleHook& TheSettleHook() {
    // Loaded once per process. A failed load is kept too, so later calls do not retry it and
    // ThroughHook returns false.
    static const SettleHook hook = [] {
        SettleHook h;
        std::string path = KESTRUM_SETTLE_HOOK;
        // For example, "/build/SettleHook.dll" becomes "Z:\build\SettleHook.dll".
        if (!path.empty() && path[0] == '/') {
            std::replace(path.begin(), path.end(), '/', '\\');
            path = "Z:" + path;
        }
        h.Module = LoadLibraryA(path.c_str());
        if (h.Module) {
            FARPROC proc = GetProcAddress(h.Module, "SettleMarkHook");
            // The decorated name that a 32-bit stdcall export with 12 bytes of arguments gets.
            if (!proc)
                proc = GetProcAddress(h.Module, "SettleMarkHook@12");
            h.Proc = reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(proc));
        }
        return h;
    }();
    return hook;
}

} // namespace

// ---- TProgram ----

TProgram TProgram::Start(const std::string& exe, const std::string& arguments,
                         const std::string& dir) {
    // When CreateProcessA fails, the program keeps a null handle and an id of 0.
    TProgram program;
    std::string folder = dir;
    // With no folder given, the exe's folder is used: "C:\pkg\install.exe" gives "C:\pkg". A bare
    // file name gives none, so the child starts in the caller's current directory.
    if (folder.empty()) {
        const size_t slash = exe.find_last_of("\\/");
        if (slash != std::string::npos)
            folder = exe.substr(0, slash);
    }
    // Quoted so that an exe path with spaces stays one argument.
    std::string commandLine = "\"" + exe + "\"";
    if (!arguments.empty())
        commandLine += " " + arguments;
    std::string desktop = ThreadDesktopName();

    // Its standard handles are the null device: what it starts in turn then holds no pipe of
    // our caller's either.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    // The handle is made inheritable, and handles are inherited only when NUL was opened.
    HANDLE nul =
        CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    &inherit, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    // The child starts on the calling thread's desktop, so its windows share the test's desktop.
    startup.lpDesktop = desktop.empty() ? nullptr : desktop.data();
    if (nul != INVALID_HANDLE_VALUE) {
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = startup.hStdOutput = startup.hStdError = nul;
    }
    PROCESS_INFORMATION info{};
    if (CreateProcessA(exe.c_str(), commandLine.data(), nullptr, nullptr,
                       nul != INVALID_HANDLE_VALUE, 0, nullptr,
                       folder.empty() ? nullptr : folder.c_str(), &startup, &info)) {
        // Only the process handle is kept.
        CloseHandle(info.hThread);
        program.FProcess = info.hProcess;
        program.FId = info.dwProcessId;
    }
    // The child has its own inherited copy, so ours can be closed.
    if (nul != INVALID_HANDLE_VALUE)
        CloseHandle(nul);
    return program;
}

TProgram::~TProgram() {
    // A program still running is killed, so a failed test leaves no process behind.
    if (Running())
        Kill();
    if (FProcess)
        CloseHandle(FProcess);
}

TProgram::TProgram(TProgram&& other) noexcept : FProcess(other.FProcess), FId(other.FId) {
    // The source is emptied so that only one object closes the handle.
    other.FProcess = nullptr;
    other.FId = 0;
}

TProgram& TProgram::operator=(TProgram&& other) noexcept {
    if (this != &other) {
        // The program held before is killed and its handle closed before the other's is taken.
        if (Running())
            Kill();
        if (FProcess)
            CloseHandle(FProcess);
        FProcess = other.FProcess;
        FId = other.FId;
        other.FProcess = nullptr;
        other.FId = 0;
    }
    return *this;
}

bool TProgram::Running() const {
    // A zero-timeout wait: the handle is signalled once the process has ended.
    return FProcess && WaitForSingleObject(FProcess, 0) == WAIT_TIMEOUT;
}

DWORD TProgram::WaitForExit(DWORD timeoutMs) const {
    // NoExitCode is returned when there is no process or it has not ended in time.
    if (!FProcess || WaitForSingleObject(FProcess, timeoutMs) != WAIT_OBJECT_0)
        return NoExitCode;
    DWORD code = NoExitCode;
    GetExitCodeProcess(FProcess, &code);
    return code;
}

void TProgram::Kill() {
    if (!FProcess)
        return;
    // Ends with NoExitCode as its exit code, and waits up to DefaultTimeout for it to end.
    TerminateProcess(FProcess, NoExitCode);
    WaitForSingleObject(FProcess, DefaultTimeout);
}

// ---- TScreenshot ----

COLORREF TScreenshot::Pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= Width || y >= Height)
        return CLR_INVALID;
    // For width 10, pixel (2, 1) starts at (1 * 10 + 2) * 3 = 36, with bytes 36, 37 and 38 holding
    // blue, green and red.
    const size_t at = (static_cast<size_t>(y) * Width + x) * 3;
    return RGB(Bgr[at + 2], Bgr[at + 1], Bgr[at]);
}

bool TScreenshot::Uniform() const {
    // Every pixel is compared with the first. An empty or one-pixel picture counts as uniform.
    for (size_t i = 3; i < Bgr.size(); i += 3)
        if (Bgr[i] != Bgr[0] || Bgr[i + 1] != Bgr[1] || Bgr[i + 2] != Bgr[2])
            return false;
    return true;
}

bool TScreenshot::SaveBmp(const std::string& path) const {
    if (Empty())
        return false;
    // Rows are padded to 4 bytes: width 5 needs 15 bytes, so each row takes 16.
    const size_t stride = (static_cast<size_t>(Width) * 3 + 3) & ~size_t(3);
    BITMAPFILEHEADER file{};
    BITMAPINFOHEADER info{};
    info.biSize = sizeof info;
    info.biWidth = Width;
    info.biHeight = Height; // bottom-up, as most readers expect
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biCompression = BI_RGB;
    info.biSizeImage = static_cast<DWORD>(stride * Height);
    // The bitmap file signature.
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof file + sizeof info;
    file.bfSize = file.bfOffBits + info.biSizeImage;
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = fwrite(&file, sizeof file, 1, f) == 1 && fwrite(&info, sizeof info, 1, f) == 1;
    std::vector<uint8_t> row(stride, 0);
    // Rows are written bottom row first, with zeroed padding bytes.
    for (int y = Height - 1; ok && y >= 0; --y) {
        std::memcpy(row.data(), Bgr.data() + static_cast<size_t>(y) * Width * 3,
                    static_cast<size_t>(Width) * 3);
        ok = fwrite(row.data(), stride, 1, f) == 1;
    }
    // A failed fclose also fails the save, because buffered data may not have been written.
    return fclose(f) == 0 && ok;
}

TScreenshot TScreenshot::LoadBmp(const std::string& path) {
    TScreenshot shot;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        return shot;
    BITMAPFILEHEADER file{};
    BITMAPINFOHEADER info{};
    // Only uncompressed 24-bit files with a positive width are read. The sign of the height gives
    // the row order.
    if (fread(&file, sizeof file, 1, f) == 1 && fread(&info, sizeof info, 1, f) == 1 &&
        file.bfType == 0x4D42 && info.biBitCount == 24 && info.biCompression == BI_RGB &&
        info.biWidth > 0 && info.biHeight != 0 && fseek(f, file.bfOffBits, SEEK_SET) == 0) {
        const int width = info.biWidth;
        const int height = info.biHeight > 0 ? info.biHeight : -info.biHeight;
        const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t(3);
        std::vector<uint8_t> row(stride);
        std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 3);
        bool ok = true;
        for (int i = 0; ok && i < height; ++i) {
            ok = fread(row.data(), stride, 1, f) == 1;
            // A positive height means a bottom-up file: the i-th row read becomes row height - 1 -
            // i.
            const int y = info.biHeight > 0 ? height - 1 - i : i;
            std::memcpy(pixels.data() + static_cast<size_t>(y) * width * 3, row.data(),
                        static_cast<size_t>(width) * 3);
        }
        // A short file leaves the picture empty.
        if (ok) {
            shot.Width = width;
            shot.Height = height;
            shot.Bgr = std::move(pixels);
        }
    }
    fclose(f);
    return shot;
}

// ---- WindowDriver ----

WindowDriver::WindowDriver(const TProgram& program)
    : FProcessId(program.Id()), FProcess(program.Handle()) {}

// Without a handle, Running opens the process by id on each call.
WindowDriver::WindowDriver(DWORD processId, HANDLE process)
    : FProcessId(processId), FProcess(process) {}

bool WindowDriver::Running() const {
    if (FProcess)
        return WaitForSingleObject(FProcess, 0) == WAIT_TIMEOUT;
    // False when the process cannot be opened.
    HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, FProcessId);
    if (!h)
        return false;
    const bool running = WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
    CloseHandle(h);
    return running;
}

std::vector<HWND> WindowDriver::Windows() const {
    std::vector<HWND> visible;
    // Only the visible top-level windows, in the order TopLevelWindowsOf gives them.
    for (HWND w : DialogAnswerer::TopLevelWindowsOf(FProcessId))
        if (IsWindowVisible(w))
            visible.push_back(w);
    return visible;
}

HWND WindowDriver::Find(const TWindowQuery& query) const {
    // The first match wins; an empty class name matches any class.
    for (HWND w : Windows())
        if ((query.ClassName.empty() || DialogAnswerer::ClassOf(w) == query.ClassName) &&
            CaptionMatches(DialogAnswerer::CaptionOf(w), query))
            return w;
    return nullptr;
}

HWND WindowDriver::WaitForWindow(const TWindowQuery& query, DWORD timeoutMs) const {
    HWND found = nullptr;
    // The result of WaitUntil is not needed, because found holds the last lookup. The window is
    // settled, and may have gone meanwhile, hence the IsWindow check.
    WaitUntil([&] { return (found = Find(query)) != nullptr; }, timeoutMs);
    if (found)
        Settle(found);
    return found && IsWindow(found) ? found : nullptr;
}

bool WindowDriver::WaitUntilGone(HWND window, DWORD timeoutMs) const {
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    // A window that is hidden but not destroyed also counts as gone.
    while (IsWindow(window) && IsWindowVisible(window)) {
        if (GetTickCount64() >= deadline)
            return false;
        Sleep(PollInterval);
    }
    return true;
}

bool WindowDriver::WaitUntil(const std::function<bool()>& done, DWORD timeoutMs) const {
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    for (;;) {
        // Looked at once more after the program ended: its last state stays readable.
        const bool running = Running();
        if (done())
            return true;
        // Returns false at once when the program has ended, without waiting out the timeout.
        if (!running || GetTickCount64() >= deadline)
            return false;
        Sleep(PollInterval);
    }
}

HWND WindowDriver::Control(HWND window, int id) {
    // Read is called on each lookup, so the handle reflects the controls as they are now.
    for (const SeenControl& c : Read(window).Controls)
        if (c.Id == id)
            return c.Handle;
    return nullptr;
}

HWND WindowDriver::Control(HWND window, const std::string& text) {
    const SeenDialog seen = Read(window);
    const SeenControl* c = seen.Find(text);
    return c ? c->Handle : nullptr;
}

std::string WindowDriver::Text(HWND control) {
    return DialogAnswerer::TextOf(control);
}

bool WindowDriver::Checked(HWND control) {
    DWORD_PTR state = 0;
    // The timeout keeps a hung program from blocking the test. A timed-out send reads as
    // unchecked.
    return SendMessageTimeoutW(control, BM_GETCHECK, 0, 0, SMTO_NORMAL, AnswerTimeout, &state) &&
           state == BST_CHECKED;
}

bool WindowDriver::SetCheck(HWND window, const std::string& text, bool checked) {
    HWND control = Control(window, text);
    if (!control || !IsWindowEnabled(control) || !IsWindowVisible(control))
        return false;
    // Already in the wanted state: no click is made.
    if (Checked(control) == checked)
        return true;
    // The button's own click: it changes an automatic button's state itself and tells its
    // parent, whose handler changes any other kind.
    PostMessageW(control, BM_CLICK, 0, 0);
    // The click is only posted, so Settle waits until it has been handled before the state is read
    // again.
    Settle(control);
    return Checked(control) == checked;
}

void WindowDriver::Click(HWND control, int x, int y) {
    // Client coordinates of the control. The messages are posted, so the caller settles afterwards
    // to see their effect.
    const LPARAM at = MAKELPARAM(x, y);
    PostMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(control, WM_LBUTTONUP, 0, at);
}

void WindowDriver::PostKeyTo(HWND control, UINT key) {
    const UINT scan = MapVirtualKeyW(key, MAPVK_VK_TO_VSC);
    // lParam holds a repeat count of 1 and the scan code in bits 16 to 23. Key-up adds bits 30 and
    // 31: the key was down and is now released.
    PostMessageW(control, WM_KEYDOWN, key, 1 | (static_cast<LPARAM>(scan) << 16));
    PostMessageW(control, WM_KEYUP, key, 1 | (static_cast<LPARAM>(scan) << 16) | (3u << 30));
}

std::vector<std::string> WindowDriver::ListItems(HWND list) {
    std::vector<std::string> items;
    DWORD_PTR count = 0;
    // A failed count gives an empty list. A failure on an item stops the list there and keeps the
    // items before it.
    if (!SendMessageTimeoutW(list, LB_GETCOUNT, 0, 0, SMTO_NORMAL, AnswerTimeout, &count) ||
        static_cast<LRESULT>(count) == LB_ERR)
        return items;
    for (DWORD_PTR i = 0; i < count; ++i) {
        DWORD_PTR length = 0;
        if (!SendMessageTimeoutW(list, LB_GETTEXTLEN, i, 0, SMTO_NORMAL, AnswerTimeout, &length) ||
            static_cast<LRESULT>(length) == LB_ERR)
            break;
        // One more character for the terminating null that LB_GETTEXT writes.
        std::wstring text(length + 1, L'\0');
        DWORD_PTR got = 0;
        if (!SendMessageTimeoutW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text.data()),
                                 SMTO_NORMAL, AnswerTimeout, &got) ||
            static_cast<LRESULT>(got) == LB_ERR)
            break;
        // Cut to the returned length, dropping the null.
        text.resize(std::min<DWORD_PTR>(got, length));
        items.push_back(FromWide(text));
    }
    return items;
}

bool WindowDriver::SelectItem(HWND list, int index) {
    DWORD_PTR result = 0;
    // LB_SETCURSEL sends no LBN_SELCHANGE to the parent, so the program's own selection handler
    // does not run.
    return SendMessageTimeoutW(list, LB_SETCURSEL, static_cast<WPARAM>(index), 0, SMTO_NORMAL,
                               AnswerTimeout, &result) &&
           static_cast<LRESULT>(result) == index;
}

namespace {

// Numbers shared by marks and pictures. Each is new within this process, and the process id in
// every name keeps drivers in different processes apart.
std::atomic<unsigned> lastNumber{0};

// Posts the driver's message to the window, with our hook on its thread for the while, and waits
// until the hook has set the event: the thread has taken the message out of its queue and acted
// on it. False when that did not happen in time (or the hook could not be set); true too when
// the window went away.
bool ThroughHook(HWND window, DWORD thread, const wchar_t* messageName, unsigned number,
                 const std::wstring& eventName) {
    const SettleHook& hook = TheSettleHook();
    // The hook is set on that one thread only, for the length of one round trip.
    HHOOK installed =
        hook.Proc ? SetWindowsHookExW(WH_GETMESSAGE, hook.Proc, hook.Module, thread) : nullptr;
    if (!installed)
        return false;
    bool done = false;
    // The event is created before the post, so the hook's OpenEventW finds it.
    if (HANDLE event = CreateEventW(nullptr, TRUE, FALSE, eventName.c_str())) {
        const ULONGLONG deadline = GetTickCount64() + AnswerTimeout;
        // wParam carries the number and lParam our process id, from which the hook builds the same
        // names.
        if (PostMessageW(window, RegisterWindowMessageW(messageName), number,
                         static_cast<LPARAM>(GetCurrentProcessId()))) {
            for (;;) {
                if (WaitForSingleObject(event, PollInterval) == WAIT_OBJECT_0) {
                    done = true;
                    break;
                }
                // A destroyed window will never have its message taken out, so the wait ends as
                // done.
                if (!IsWindow(window)) {
                    done = true;
                    break;
                }
                if (GetTickCount64() >= deadline)
                    break;
            }
        }
        CloseHandle(event);
    }
    // The hook is removed on every path once it has been set.
    UnhookWindowsHookEx(installed);
    return done;
}

// A picture of a window of another process, taken by our hook in its thread from the window's
// own drawing surface: what the program drew, whatever lies over it on the screen.
TScreenshot CaptureThroughHook(HWND window, DWORD thread) {
    TScreenshot shot;
    RECT r{};
    if (!GetWindowRect(window, &r) || r.right <= r.left || r.bottom <= r.top)
        return shot;
    // Room for a window that grows a little meanwhile.
    const unsigned long long capacity =
        static_cast<unsigned long long>(r.right - r.left + 64) * (r.bottom - r.top + 64) * 3;
    const unsigned long long size = sizeof(settle_hook::TShotHeader) + capacity;
    const unsigned number = ++lastNumber;
    // A paging-file mapping that the hook opens by its name.
    HANDLE mapping = CreateFileMappingW(
        INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, static_cast<DWORD>(size >> 32),
        static_cast<DWORD>(size), settle_hook::ShotName(GetCurrentProcessId(), number).c_str());
    if (!mapping)
        return shot;
    auto* header =
        static_cast<settle_hook::TShotHeader*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0));
    if (header) {
        header->Capacity = capacity;
        // Zeroed so that a failed capture in the hook leaves an empty size.
        header->Width = header->Height = 0;
        // When the window was destroyed, ThroughHook still returns true but the size stays 0, so
        // the picture is empty.
        if (ThroughHook(window, thread, settle_hook::CaptureMessageName, number,
                        settle_hook::ShotEventName(GetCurrentProcessId(), number)) &&
            header->Width > 0 && header->Height > 0) {
            shot.Width = header->Width;
            shot.Height = header->Height;
            const auto* pixels = reinterpret_cast<const uint8_t*>(header + 1);
            shot.Bgr.assign(pixels, pixels + static_cast<size_t>(shot.Width) * shot.Height * 3);
        }
        UnmapViewOfFile(header);
    }
    CloseHandle(mapping);
    return shot;
}

} // namespace

bool WindowDriver::Settle(HWND window) {
    DWORD process = 0;
    const DWORD thread = GetWindowThreadProcessId(window, &process);
    // A zero thread means the window no longer exists, so there is nothing to wait for.
    if (!thread)
        return true;
    if (process == GetCurrentProcessId())
        return DialogAnswerer::Settle(window);
    // Another process: our hook runs in its thread and sets a named event when it takes our mark
    // out of its queue, behind everything posted before. Twice: the second mark waits for what
    // the handling of the first messages posted in turn. (Sent messages cannot tell this: the
    // thread handles them before anything posted.)
    for (int round = 0; round < 2 && IsWindow(window); ++round) {
        // Each round takes a new number, so its event name is new.
        const unsigned mark = ++lastNumber;
        if (!ThroughHook(window, thread, settle_hook::MarkMessageName, mark,
                         settle_hook::MarkEventName(GetCurrentProcessId(), mark)))
            return false;
    }
    return true;
}

TScreenshot WindowDriver::CaptureNow(HWND window) {
    DWORD process = 0;
    const DWORD thread = GetWindowThreadProcessId(window, &process);
    // Only top-level windows of another process go through the hook. The desktop, child windows
    // and our own windows are copied here.
    if (window != GetDesktopWindow() && GetAncestor(window, GA_ROOT) == window && thread &&
        process != GetCurrentProcessId())
        return CaptureThroughHook(window, thread);
    // The desktop from the screen; a window of ours from its own drawing.
    TScreenshot shot;
    RECT r{};
    if (!GetWindowRect(window, &r) || r.right <= r.left || r.bottom <= r.top)
        return shot;
    const bool desktop = window == GetDesktopWindow();
    HDC source = desktop ? GetDC(nullptr) : GetWindowDC(window);
    if (!source)
        return shot;
    std::vector<uint8_t> pixels(static_cast<size_t>(r.right - r.left) * (r.bottom - r.top) * 3);
    // The desktop is copied from the screen at its position; any other window from its window DC
    // at the origin, frame included.
    if (settle_hook::CopyFromDC(source, desktop ? r.left : 0, desktop ? r.top : 0, r.right - r.left,
                                r.bottom - r.top, pixels.data())) {
        shot.Width = r.right - r.left;
        shot.Height = r.bottom - r.top;
        shot.Bgr = std::move(pixels);
    }
    ReleaseDC(desktop ? nullptr : window, source);
    return shot;
}

TScreenshot WindowDriver::Capture(HWND window) {
    // What the program has drawn reaches the screen a while after it painted: the picture is
    // taken when nothing is left to paint, two pictures in a row agree and it is not all one
    // colour (as the screen is before the drawing arrived).
    const ULONGLONG deadline = GetTickCount64() + AnswerTimeout;
    TScreenshot last;
    while (IsWindow(window)) {
        Settle(window);
        if (Painted(window)) {
            TScreenshot now = CaptureNow(window);
            // First painted round: picture A is stored. Next round: if it equals A and is not one
            // colour, it is returned; if it differs, it becomes last. On timeout, the last picture
            // is returned, which may be empty or uniform.
            if (!now.Empty() && now == last && !now.Uniform())
                return now;
            last = std::move(now);
        }
        if (GetTickCount64() >= deadline)
            break;
        Sleep(PollInterval);
    }
    return last;
}

TScreenshot WindowDriver::CaptureUntil(HWND window,
                                       const std::function<bool(const TScreenshot&)>& shows,
                                       DWORD timeoutMs) {
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    TScreenshot shot;
    while (IsWindow(window)) {
        // Unlike Capture, this does not wait for painting; each round settles the window and takes
        // a picture.
        Settle(window);
        shot = CaptureNow(window);
        if (!shot.Empty() && shows(shot))
            break;
        if (GetTickCount64() >= deadline)
            break;
        Sleep(PollInterval);
    }
    // When shows never held, this is the last picture taken; it is empty if the window was gone
    // before the first round.
    return shot;
}
