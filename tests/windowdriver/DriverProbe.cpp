// A small program for the window driver's tests: a window of class "KestrumDriverProbe" with an
// edit, a check box and buttons. "Готово" writes the edit's text and the check state into the
// caption ("text|1"); "Вопрос" asks a question and writes the answer into the caption; "Выход"
// ends with exit code 7, the close box with 3. The client area's top half is red, the rest blue.
// The first argument, when given, is the caption.
#include <windows.h>

#include <string>

namespace {

// Ids count up from 101 in this order, so IdCheck is 102, IdDone 103, IdAsk 104, IdExit 105 and
// IdDisabled 106. The tests find controls by these numbers.
enum : int { IdEdit = 101, IdCheck, IdDone, IdAsk, IdExit, IdDisabled };

// These are the fill colours of the client area's two halves. The picture test compares pixels
// against the same values, so both places must change together.
const COLORREF Top = RGB(200, 40, 20);
const COLORREF Bottom = RGB(20, 40, 200);

// The buffer holds the text's length plus a terminating null, and the resize drops that null. For
// an empty edit n is 0, the buffer holds one null, and an empty string comes back.
std::wstring TextOf(HWND window) {
    const int n = GetWindowTextLengthW(window);
    std::wstring text(static_cast<size_t>(n) + 1, L'\0');
    GetWindowTextW(window, text.data(), n + 1);
    text.resize(static_cast<size_t>(n));
    return text;
}

// The control id is passed in the menu-handle slot. GetDlgItem and SendDlgItemMessageW later find
// the child by that id.
void Make(HWND parent, const wchar_t* cls, const wchar_t* text, DWORD style, int id, int x, int y,
          int w, int h) {
    CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, x, y, w, h, parent,
                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr),
                    nullptr);
}

// WM_CREATE builds the controls. Button commands become caption changes or an exit, and the
// background is painted here. Everything else goes to DefWindowProcW.
LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        Make(window, L"Edit", L"", WS_BORDER | ES_AUTOHSCROLL, IdEdit, 10, 10, 200, 22);
        Make(window, L"Button", L"&Отметка", BS_AUTOCHECKBOX, IdCheck, 10, 40, 120, 20);
        Make(window, L"Button", L"&Готово", BS_PUSHBUTTON, IdDone, 10, 70, 90, 25);
        Make(window, L"Button", L"&Вопрос", BS_PUSHBUTTON, IdAsk, 110, 70, 90, 25);
        Make(window, L"Button", L"В&ыход", BS_PUSHBUTTON, IdExit, 210, 70, 90, 25);
        Make(window, L"Button", L"Нельзя", BS_PUSHBUTTON | WS_DISABLED, IdDisabled, 310, 70, 90,
             25);
        return 0;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IdDone: {
            // Only BST_CHECKED counts as ticked; any other state writes "0".
            const bool checked =
                SendDlgItemMessageW(window, IdCheck, BM_GETCHECK, 0, 0) == BST_CHECKED;
            SetWindowTextW(
                window,
                (TextOf(GetDlgItem(window, IdEdit)) + L"|" + (checked ? L"1" : L"0")).c_str());
            return 0;
        }
        case IdAsk: {
            // MessageBoxW is modal and owned by this window. It returns only once the box is
            // answered, and until then the box runs its own message loop on this thread.
            const int answer =
                MessageBoxW(window, L"Продолжить?", L"Пробный вопрос", MB_YESNO | MB_ICONQUESTION);
            SetWindowTextW(window, answer == IDYES ? L"Да" : L"Нет");
            return 0;
        }
        case IdExit:
            DestroyWindow(window);
            // The code passed here becomes msg.wParam of the final WM_QUIT, and so the process's
            // exit code.
            PostQuitMessage(7);
            return 0;
        }
        break;
    // Handled here rather than by DefWindowProcW so that the close box gives its own exit code, 3,
    // distinct from the Выход button's 7.
    case WM_CLOSE:
        DestroyWindow(window);
        PostQuitMessage(3);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        RECT r;
        GetClientRect(window, &r);
        // With a client height of 271, middle is 135, so rows 0 to 134 are red and rows 135 on are
        // blue.
        const int middle = r.bottom / 2;
        RECT top{0, 0, r.right, middle};
        RECT bottom{0, middle, r.right, r.bottom};
        HBRUSH red = CreateSolidBrush(Top);
        HBRUSH blue = CreateSolidBrush(Bottom);
        FillRect(dc, &top, red);
        FillRect(dc, &bottom, blue);
        // Each paint makes fresh brushes and frees them before EndPaint, so no brush outlives the
        // message.
        DeleteObject(red);
        DeleteObject(blue);
        EndPaint(window, &ps);
        return 0;
    }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    // argv[0] is the program itself. A quoted first argument that contains spaces arrives as one
    // caption.
    const std::wstring caption = argc > 1 ? argv[1] : L"Проба";
    // wc{} leaves the background brush zero, so only WM_PAINT fills the client area.
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = Proc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
    wc.lpszClassName = L"KestrumDriverProbe";
    RegisterClassExW(&wc);
    HWND window = CreateWindowExW(0, wc.lpszClassName, caption.c_str(),
                                  WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, 40, 40, 440, 300,
                                  nullptr, nullptr, instance, nullptr);
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    MSG msg;
    // GetMessageW returns 0 on WM_QUIT and -1 on error, and the loop stops on either.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        // IsDialogMessageW gives this plain top-level window dialog keyboard handling. Tab then
        // moves between the WS_TABSTOP children. Messages it handles are not dispatched a second
        // time.
        if (!IsDialogMessageW(window, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    // After WM_QUIT, wParam holds the code given to PostQuitMessage.
    return static_cast<int>(msg.wParam);
}
