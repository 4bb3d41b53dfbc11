/*
 * Implements top-level forms, a vertically scrolling box, the application object and the screen
 * object. Every form is owned by the application's hidden window, and PumpMessage hands each
 * message to DispatchOne. DispatchOne gives a form's key messages to the key handlers, then to
 * FormChar as accelerators, then to the dialog manager, and only then translates and dispatches
 * them. Modal work (ShowModal and the message boxes) disables the thread's other visible, enabled
 * top-level windows and later re-enables exactly those. An abort requested through the barrier
 * ends the Run and ShowModal loops, and CheckAbort turns it into an EAbortProgram exception after
 * many public calls.
 */
#include <windows.h>
#include <commctrl.h>

#include "Forms.h"

#include "StdCtrls.h"
#include "WideText.h"

#include <algorithm>
#include <stdexcept>

// The screen first: it is used while the application object goes away.
TScreen Screen;
TApplication Application;

namespace {

// Callback for EnumThreadWindows: the list's first element is the window to leave out, and every
// other window that is visible and enabled is appended. Exceptions must not cross the system
// callback, so a failing push_back ends the enumeration by returning FALSE.
BOOL CALLBACK CollectEnabled(HWND window, LPARAM data) {
    auto* list = reinterpret_cast<std::vector<HWND>*>(data);
    try {
        if (window != list->front() && IsWindowVisible(window) && IsWindowEnabled(window))
            list->push_back(window);
        return TRUE;
    } catch (...) {
        return FALSE;
    }
}

// Disables the visible top-level windows of this thread but one; returns them.
std::vector<HWND> DisableThreadWindows(HWND except) {
    // The excluded window travels as the first element so the callback can see it without another
    // parameter. It is erased before disabling, so the returned list holds only windows this call
    // disabled.
    std::vector<HWND> list{except};
    EnumThreadWindows(GetCurrentThreadId(), CollectEnabled, reinterpret_cast<LPARAM>(&list));
    list.erase(list.begin());
    for (HWND w : list)
        EnableWindow(w, FALSE);
    return list;
}

// Windows destroyed while they were disabled are skipped.
void EnableWindows(const std::vector<HWND>& list) {
    for (HWND w : list)
        if (IsWindow(w))
            EnableWindow(w, TRUE);
}

// A message box owned by the application window, the rest of the program disabled meanwhile.
int OwnedBox(const std::string& text, const std::string& caption, UINT flags) {
    // Activation is remembered because closing the box can leave another window active; it is
    // restored only if that window still exists.
    HWND active = GetActiveWindow();
    HWND owner = Application.GetHandle();
    // The owner is left out of the disabling so the box has an enabled owner.
    const std::vector<HWND> disabled = DisableThreadWindows(owner);
    const int result = MessageBoxW(owner, ToWide(text).c_str(), ToWide(caption).c_str(), flags);
    EnableWindows(disabled);
    if (active && IsWindow(active))
        SetActiveWindow(active);
    return result;
}

} // namespace

// ---- TForm ----

TForm::TForm(TComponent* owner) : TWinControl(owner) {
    // Forms start hidden at 320 by 240; they appear through Show, ShowModal or Visible.
    FVisible = false;
    FWidth = 320;
    FHeight = 240;
}

TForm::~TForm() {
    // Forgets this form as the main form, so the application never closes a destroyed form.
    Application.FormDestroyed(this);
}

void TForm::BeforeDestruction() {
    if (OnDestroy) {
        // The handler is copied before the call, so a handler that reassigns or clears OnDestroy
        // does not destroy the callable while it is running. The same pattern is used for every
        // event below.
        TNotifyEvent handler = OnDestroy;
        handler(this);
    }
}

void TForm::DoCreate() {
    // Show and ShowModal both call this; FCreated makes OnCreate run at most once per form.
    if (FCreated)
        return;
    FCreated = true;
    if (OnCreate) {
        TNotifyEvent handler = OnCreate;
        handler(this);
    }
}

void TForm::CreateParams(TCreateParams& params) {
    params.WinClassName = ClassName();
    params.ClassStyle = CS_DBLCLKS;
    DWORD style = WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
    DWORD exStyle = WS_EX_CONTROLPARENT;
    // Maps the border style to window styles, for example bsSizeable to a caption plus a thick
    // frame, and bsDialog to a popup caption with the modal-dialog frame.
    switch (FBorderStyle) {
    case bsNone:
        style |= WS_POPUP;
        break;
    case bsSingle:
        style |= WS_CAPTION;
        break;
    case bsSizeable:
        style |= WS_CAPTION | WS_THICKFRAME;
        break;
    case bsDialog:
        style |= WS_POPUP | WS_CAPTION;
        exStyle |= WS_EX_DLGMODALFRAME;
        break;
    case bsToolWindow:
        style |= WS_CAPTION;
        exStyle |= WS_EX_TOOLWINDOW;
        break;
    case bsSizeToolWin:
        style |= WS_CAPTION | WS_THICKFRAME;
        exStyle |= WS_EX_TOOLWINDOW;
        break;
    }
    // Borderless forms get no system menu. Minimize and maximize boxes are added only for bsSingle
    // and bsSizeable, so dialog and tool-window forms never get them, even when BorderIcons asks
    // for them.
    if (FBorderStyle != bsNone && FBorderIcons.Contains(biSystemMenu)) {
        style |= WS_SYSMENU;
        if (FBorderStyle == bsSingle || FBorderStyle == bsSizeable) {
            if (FBorderIcons.Contains(biMinimize))
                style |= WS_MINIMIZEBOX;
            if (FBorderIcons.Contains(biMaximize))
                style |= WS_MAXIMIZEBOX;
        }
    }
    if (!FEnabled)
        style |= WS_DISABLED;
    if (FFormStyle == fsStayOnTop)
        exStyle |= WS_EX_TOPMOST;
    // Forms are owned by the application window (WndParent below); the main form alone is flagged
    // as an application window.
    if (this == Application.FMainForm)
        exStyle |= WS_EX_APPWINDOW;
    params.Style = style;
    params.ExStyle = exStyle;
    params.X = FLeft;
    params.Y = FTop;
    params.Width = FWidth;
    params.Height = FHeight;
    params.WndParent = Application.GetHandle();
}

void TForm::CreateWndDone() {
    if (FFormStyle == fsStayOnTop)
        SetWindowPos(FHandle, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void TForm::UpdateFrame() {
    if (!FHandle)
        return;
    TCreateParams params;
    CreateParams(params);
    // The style is rebuilt from CreateParams, but the visible, minimized, maximized and disabled
    // bits are kept from the live window. The disabled bit from the parameters is masked off, so
    // the window's current enabled state is what counts. SWP_FRAMECHANGED then makes the system
    // recompute the frame.
    const DWORD keep = static_cast<DWORD>(GetWindowLongW(FHandle, GWL_STYLE)) &
                       (WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE | WS_DISABLED);
    SetWindowLongW(FHandle, GWL_STYLE, static_cast<LONG>((params.Style & ~WS_DISABLED) | keep));
    SetWindowLongW(FHandle, GWL_EXSTYLE, static_cast<LONG>(params.ExStyle));
    SetWindowPos(FHandle, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void TForm::SetBorderStyle(const TFormBorderStyle& value) {
    FBorderStyle = value;
    UpdateFrame();
}

void TForm::SetBorderIcons(const TBorderIcons& value) {
    FBorderIcons = value;
    UpdateFrame();
}

void TForm::SetFormStyle(const TFormStyle& value) {
    FFormStyle = value;
    // Without a handle only the field changes; CreateParams applies WS_EX_TOPMOST when the window
    // is made.
    if (FHandle)
        SetWindowPos(FHandle, value == fsStayOnTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

TWindowState TForm::GetWindowState() const {
    // With a handle, the live state wins. A hidden window that is neither minimized nor maximized
    // falls back to the stored state.
    if (FHandle) {
        if (IsIconic(FHandle))
            return wsMinimized;
        if (IsZoomed(FHandle))
            return wsMaximized;
        if (IsWindowVisible(FHandle))
            return wsNormal;
    }
    return FWindowState;
}

void TForm::SetWindowState(const TWindowState& value) {
    FWindowState = value;
    // A visible but disabled form goes through ShowInactive, so changing its state never activates
    // it.
    if (FHandle && FVisible && !FEnabled)
        ShowInactive();
    else if (FHandle && FVisible)
        ShowWindow(FHandle, value == wsMinimized   ? SW_MINIMIZE
                            : value == wsMaximized ? SW_MAXIMIZE
                                                   : SW_RESTORE);
}

void TForm::SetActiveControl(TWinControl* const& control) {
    FActiveControl = control;
    // Focus moves at once only when this form is the active window and the control can take focus.
    // Otherwise the control is only remembered, and FocusFirstControl uses it on the next
    // activation.
    if (control && FHandle && GetActiveWindow() == FHandle && control->CanFocus()) {
        control->HandleNeeded();
        ::SetFocus(control->FHandle);
    }
}

bool TForm::Active() const {
    return FHandle && GetActiveWindow() == FHandle;
}

void TForm::BringToFront() {
    // A disabled form comes to the front without being activated.
    if (FHandle && FVisible)
        SetWindowPos(FHandle, HWND_TOP, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | (FEnabled ? 0 : SWP_NOACTIVATE));
}

void TForm::ApplyPosition() {
    // The target area is the primary screen by default; poScreenCenter keeps it, and
    // poDesktopCenter widens it to the virtual screen across all monitors. The owner and main-form
    // positions use that form's window rectangle when it is visible. Any other position leaves the
    // bounds as set.
    RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    switch (FPosition) {
    case poScreenCenter:
        break;
    case poDesktopCenter:
        area.left = GetSystemMetrics(SM_XVIRTUALSCREEN);
        area.top = GetSystemMetrics(SM_YVIRTUALSCREEN);
        area.right = area.left + GetSystemMetrics(SM_CXVIRTUALSCREEN);
        area.bottom = area.top + GetSystemMetrics(SM_CYVIRTUALSCREEN);
        break;
    case poMainFormCenter:
    case poOwnerFormCenter: {
        // For poOwnerFormCenter the owner must be a form; otherwise the main form is used. With no
        // visible other form, centring falls back to the primary screen.
        TForm* over = FPosition == poOwnerFormCenter ? dynamic_cast<TForm*>(GetOwner()) : nullptr;
        if (!over)
            over = Application.FMainForm;
        if (over && over != this && over->FHandle && IsWindowVisible(over->FHandle))
            GetWindowRect(over->FHandle, &area);
        break;
    }
    default:
        return;
    }
    // Example: an area 1920 wide and a form 320 wide give x = (1920 - 320) / 2 = 800. A form wider
    // than the area gets an x left of the area. That x is clamped to the area's left edge, except
    // when centring over another form, where the form may overhang both sides; y is always kept at
    // or below the area's top.
    int x = area.left + (area.right - area.left - FWidth) / 2;
    int y = area.top + (area.bottom - area.top - FHeight) / 2;
    if (x < area.left && FPosition != poMainFormCenter && FPosition != poOwnerFormCenter)
        x = area.left;
    if (y < area.top)
        y = area.top;
    SetBounds(x, y, FWidth, FHeight);
}

void TForm::VisibleChanged() {
    if (FVisible) {
        // The handle comes first so ApplyPosition and ShowWindow have a window. OnShow runs after
        // positioning but before the window appears, so size or position changes made by the
        // handler are already in place when it shows.
        HandleNeeded();
        ApplyPosition();
        if (OnShow) {
            TNotifyEvent handler = OnShow;
            handler(this);
        }
        if (!FEnabled)
            ShowInactive();
        else
            ShowWindow(FHandle, FWindowState == wsMaximized   ? SW_SHOWMAXIMIZED
                                : FWindowState == wsMinimized ? SW_SHOWMINIMIZED
                                                              : SW_SHOWNORMAL);
    } else {
        // The window is hidden before OnHide runs.
        if (FHandle)
            ShowWindow(FHandle, SW_HIDE);
        if (OnHide) {
            TNotifyEvent handler = OnHide;
            handler(this);
        }
    }
}

void TForm::ShowInactive() {
    // A disabled form takes no input, so it is never activated either: a maximized one is put over
    // its whole screen (a borderless one covers it all) without the system's activating maximize.
    if (FWindowState == wsMaximized) {
        // Maximizing through ShowWindow would activate the form, so the WS_MAXIMIZE bit is set by
        // hand. The window is then sized to the monitor's work area (the full monitor when
        // borderless) and shown without activation.
        MONITORINFO info{};
        info.cbSize = sizeof info;
        GetMonitorInfoW(MonitorFromWindow(FHandle, MONITOR_DEFAULTTOPRIMARY), &info);
        const RECT area = FBorderStyle == bsNone ? info.rcMonitor : info.rcWork;
        SetWindowLongW(FHandle, GWL_STYLE, GetWindowLongW(FHandle, GWL_STYLE) | WS_MAXIMIZE);
        SetWindowPos(FHandle, HWND_TOP, area.left, area.top, area.right - area.left,
                     area.bottom - area.top, SWP_NOACTIVATE | SWP_SHOWWINDOW | SWP_FRAMECHANGED);
    } else {
        // SW_SHOWNOACTIVATE restores a zoomed or iconic window to normal without activating it;
        // SW_SHOWNA would show it in its current state, so it is used only when the window is
        // already normal.
        if (IsZoomed(FHandle) || IsIconic(FHandle))
            ShowWindow(FHandle,
                       FWindowState == wsMinimized ? SW_SHOWMINNOACTIVE : SW_SHOWNOACTIVATE);
        else
            ShowWindow(FHandle, FWindowState == wsMinimized ? SW_SHOWMINNOACTIVE : SW_SHOWNA);
    }
}

// OnCreate runs once, then the form is shown and raised. An abort requested from any of the
// handlers then surfaces as an exception.
void TForm::Show() {
    DoCreate();
    SetVisible(true);
    BringToFront();
    Application.CheckAbort();
}

void TForm::Hide() {
    SetVisible(false);
    Application.CheckAbort();
}

bool TForm::CloseQuery() {
    bool canClose = true;
    if (OnCloseQuery) {
        TCloseQueryEvent handler = OnCloseQuery;
        handler(this, canClose);
    }
    return canClose;
}

void TForm::DoClose(TCloseAction& action) {
    if (OnClose) {
        TCloseEvent handler = OnClose;
        handler(this, action);
    }
}

void TForm::Close() {
    // While the form is modal, Close only sets mrCancel; the modal loop then runs CloseQuery and
    // OnClose through CloseModal.
    if (FModal) {
        FModalResult = mrCancel;
    } else if (CloseQuery()) {
        // A non-modal close asks CloseQuery, then OnClose with caHide as the default. caNone
        // cancels; the main form ends the application for any other action; caFree goes through
        // Release.
        TCloseAction action = caHide;
        DoClose(action);
        if (action != caNone) {
            if (this == Application.FMainForm)
                Application.Terminate();
            else if (action == caHide)
                SetVisible(false);
            else if (action == caMinimize)
                SetWindowState(wsMinimized);
            else
                Release();
        }
    }
    Application.CheckAbort();
}

void TForm::Release() {
    // Only posts CM_RELEASE to the form's own window; the work happens later, from the message
    // loop, after the current handler has returned.
    PostMessageW(GetHandle(), CM_RELEASE, 0, 0);
}

void TForm::CloseModal() {
    TCloseAction action = caNone;
    // An exception from CloseQuery or OnClose makes Guard report failure, and the form then stays
    // open.
    if (!Guard([&] {
            if (CloseQuery()) {
                action = caHide;
                DoClose(action);
            }
        }))
        action = caNone;
    // caNone (query refused, OnClose said no, or an error) puts the result back to mrNone so the
    // modal loop keeps running; caFree also schedules Release; caHide and caMinimize let the
    // result stand.
    if (action == caNone)
        FModalResult = mrNone;
    else if (action == caFree)
        Release();
}

TModalResult TForm::ShowModal() {
    Application.CheckAbort();
    // Refuses to make a form modal when it is visible, disabled or already modal.
    if (FVisible || !FEnabled || FModal)
        throw EInvalidOperation("Нельзя сделать видимое окно модальным");
    DoCreate();
    // Any mouse capture held elsewhere, such as a drag in progress, is cancelled so it does not
    // keep taking mouse input during the modal loop.
    if (HWND capture = GetCapture()) {
        SendMessageW(capture, WM_CANCELMODE, 0, 0);
        ReleaseCapture();
    }
    HandleNeeded();
    HWND activeBefore = GetActiveWindow();
    HWND focusBefore = GetFocus();
    // Runs after HandleNeeded, so the form's own new window is the one left enabled.
    const std::vector<HWND> disabled = DisableThreadWindows(FHandle);
    FModal = true;
    FModalResult = mrNone;

    // Runs on both a normal end and an exception. The disabled windows are re-enabled before the
    // form hides, so that activation can return to an enabled window.
    auto restore = [&] {
        FModal = false;
        EnableWindows(disabled);
        // Guarded so an exception from OnHide does not stop the rest of the restoring.
        Guard([this] { SetVisible(false); });
        if (FVisible) {
            // The handler of OnHide did not run: the window still goes.
            FVisible = false;
            if (FHandle)
                ShowWindow(FHandle, SW_HIDE);
        }
        if (activeBefore && IsWindow(activeBefore))
            SetActiveWindow(activeBefore);
        if (focusBefore && IsWindow(focusBefore))
            ::SetFocus(focusBefore);
    };
    try {
        SetVisible(true);
        for (;;) {
            // An application termination or a pending abort ends the loop with mrCancel.
            if (Application.Terminated || barrier_detail::AbortPending()) {
                FModalResult = mrCancel;
                break;
            }
            // A result set by a button or by Close goes through CloseModal. If CloseModal clears
            // the result, the loop waits for more messages; otherwise the loop ends with that
            // result.
            if (FModalResult != mrNone) {
                CloseModal();
                if (FModalResult != mrNone)
                    break;
                continue;
            }
            Application.PumpMessage(true);
        }
    } catch (...) {
        restore();
        throw;
    }
    restore();
    // After the windows are restored, a pending abort is thrown instead of returning the result.
    Application.CheckAbort();
    return FModalResult;
}

// The focused window wins if it is one of this form's buttons, so Enter presses the focused
// button. Otherwise the first focusable button with Default set, in ForEachControl order, is
// returned; the result is null when there is none.
TWinControl* TForm::DefaultButtonFor(HWND focus) const {
    if (TWinControl* focused = FindControl(focus);
        focused && dynamic_cast<TButton*>(focused) && IsChild(FHandle, focus))
        return focused;
    TWinControl* found = nullptr;
    ForEachControl(const_cast<TForm*>(this), [&](TControl* c) {
        if (auto* b = dynamic_cast<TButton*>(c); b && !found && b->GetDefault() && b->CanFocus())
            found = b;
    });
    return found;
}

// The first focusable button with Cancel set, or null.
TWinControl* TForm::CancelButton() const {
    TWinControl* found = nullptr;
    ForEachControl(const_cast<TForm*>(this), [&](TControl* c) {
        if (auto* b = dynamic_cast<TButton*>(c); b && !found && b->GetCancel() && b->CanFocus())
            found = b;
    });
    return found;
}

// The first windowed descendant with this control id, or null.
TWinControl* TForm::DescendantById(int id) const {
    TWinControl* found = nullptr;
    ForEachControl(const_cast<TForm*>(this), [&](TControl* c) {
        if (auto* w = dynamic_cast<TWinControl*>(c); w && !found && w->FControlId == id)
            found = w;
    });
    return found;
}

// Records the control and its window, so FocusFirstControl can return to them. It then tells every
// windowed control which control took focus (a scroll box scrolls it into view) and runs the
// control's OnEnter.
void TForm::ControlFocused(TWinControl* control) {
    FActiveControl = control;
    FFocusedWindow = control->FHandle;
    ForEachControl(this, [&](TControl* c) {
        if (auto* w = dynamic_cast<TWinControl*>(c))
            w->FocusChanged(control);
    });
    if (control->OnEnter) {
        TNotifyEvent handler = control->OnEnter;
        handler(control);
    }
}

// Controls are asked in ForEachControl order; once one DialogChar returns true, no later control
// is asked.
bool TForm::FormChar(wchar_t ch) {
    bool taken = false;
    ForEachControl(this, [&](TControl* c) {
        if (auto* w = dynamic_cast<TWinControl*>(c); w && !taken)
            taken = w->DialogChar(ch);
    });
    return taken;
}

// The order tried is: the window focused when the form last lost activation, if it is still a
// visible, enabled child; then ActiveControl; then the first tab stop. The result is false when
// none exists or only the form itself would take focus.
bool TForm::FocusFirstControl() {
    HWND target = nullptr;
    if (FFocusedWindow && IsWindow(FFocusedWindow) && IsChild(FHandle, FFocusedWindow) &&
        IsWindowVisible(FFocusedWindow) && IsWindowEnabled(FFocusedWindow))
        target = FFocusedWindow;
    else if (FActiveControl && FActiveControl->FHandle && FActiveControl->CanFocus())
        target = FActiveControl->FHandle;
    else
        target = GetNextDlgTabItem(FHandle, nullptr, FALSE);
    if (!target || target == FHandle)
        return false;
    if (GetFocus() != target)
        ::SetFocus(target);
    return true;
}

LRESULT TForm::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CLOSE:
        Close();
        return 0;
    case WM_ACTIVATE:
        // On deactivation the focused child is saved, so reactivation returns focus to it.
        if (LOWORD(wParam) == WA_INACTIVE) {
            HWND focus = GetFocus();
            if (focus && IsChild(FHandle, focus))
                FFocusedWindow = focus;
            if (OnDeactivate) {
                TNotifyEvent handler = OnDeactivate;
                handler(this);
            }
        } else {
            // With nothing to focus on it, the form itself takes the keys.
            if (!HIWORD(wParam) && !FocusFirstControl())
                ::SetFocus(FHandle);
            if (OnActivate) {
                TNotifyEvent handler = OnActivate;
                handler(this);
            }
        }
        return 0;
    case WM_SETFOCUS:
        FocusFirstControl();
        return 0;
    case DM_GETDEFID:
        // The dialog manager asks this when Enter is pressed and sends the returned id back as
        // WM_COMMAND; DC_HASDEFID marks the id as valid.
        if (TWinControl* d = DefaultButtonFor(GetFocus()))
            return MAKELRESULT(d->FControlId, DC_HASDEFID);
        return 0;
    case WM_COMMAND: {
        HWND from = reinterpret_cast<HWND>(lParam);
        if (from && GetDlgCtrlID(from) == LOWORD(wParam) && FindControl(from))
            break; // a control of ours: reflected below
        // Commands by id alone: the dialog keys, and presses from outside by control id.
        const int id = LOWORD(wParam);
        TWinControl* target = nullptr;
        // Example: Esc reaches the form as IDCANCEL through IsDialogMessage and finds the Cancel
        // button. Other ids are looked up among the descendants, and an unmatched IDOK falls back
        // to the default button. Only a focusable button is clicked; anything else goes on to the
        // base handler.
        if (id == IDCANCEL)
            target = CancelButton();
        if (!target)
            target = DescendantById(id);
        if (!target && id == IDOK)
            target = DefaultButtonFor(nullptr);
        if (auto* b = dynamic_cast<TButton*>(target); b && b->CanFocus()) {
            b->Click();
            return 0;
        }
        break;
    }
    case WM_SIZE: {
        // The base class handles the size first, so the new size is recorded before OnResize runs.
        const LRESULT result = TWinControl::WndProc(message, wParam, lParam);
        if (OnResize) {
            TNotifyEvent handler = OnResize;
            handler(this);
        }
        return result;
    }
    }
    return TWinControl::WndProc(message, wParam, lParam);
}

// ---- TScrollBox ----

TScrollBox::TScrollBox(TComponent* owner) : TWinControl(owner) {
    FWidth = 185;
    FHeight = 41;
}

void TScrollBox::SetBorderStyle(const TFormBorderStyle& value) {
    // Only bsNone and bsSingle are kept; any other border style becomes bsSingle. On a live window
    // the client edge is toggled and the frame recomputed.
    FBorderStyle = value == bsNone ? bsNone : bsSingle;
    if (FHandle) {
        LONG ex = GetWindowLongW(FHandle, GWL_EXSTYLE);
        ex = FBorderStyle == bsSingle ? (ex | WS_EX_CLIENTEDGE) : (ex & ~WS_EX_CLIENTEDGE);
        SetWindowLongW(FHandle, GWL_EXSTYLE, ex);
        SetWindowPos(FHandle, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    }
}

void TScrollBox::CreateParams(TCreateParams& params) {
    TWinControl::CreateParams(params);
    params.Style |= WS_CLIPCHILDREN;
    if (FBorderStyle == bsSingle)
        params.ExStyle |= WS_EX_CLIENTEDGE;
    params.ExStyle |= WS_EX_CONTROLPARENT;
}

void TScrollBox::CreateWndDone() {
    // Resets the scroll position and sets up the bar for the new window.
    FPosition = 0;
    UpdateScrollRange();
}

// Child tops are relative to the scrolled view, so adding FPosition gives their bottom in content
// terms. Example: with FPosition 50, a child at top -20 and height 100 ends at 130. Only visible
// children count, so an empty box gives 0.
int TScrollBox::ContentBottom() const {
    int bottom = 0;
    for (int i = 0; i < ControlCount(); ++i) {
        const TControl* c = Controls(i);
        if (c->GetVisible())
            bottom = std::max(bottom, c->GetTop() + c->GetHeight() + FPosition);
    }
    return bottom;
}

void TScrollBox::UpdateScrollRange() {
    // Reentry guard: moving children or changing the bar can lead back here through ControlChanged
    // or WM_SIZE.
    if (FUpdating)
        return;
    FUpdating = true;
    const int range = ContentBottom();
    const int page = GetClientHeight();
    // Example: content 500 high in a client 200 high gives a limit of 300, so a position of 350 is
    // pulled back to 300.
    const int limit = std::max(0, range - page);
    if (FPosition > limit) {
        FUpdating = false;
        ScrollTo(limit);
        FUpdating = true;
    }
    if (FHandle) {
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        // When the content fits, the info stays zeroed (range 0 to 0) and the bar is hidden.
        if (range > page) {
            info.nMax = range - 1;
            info.nPage = static_cast<UINT>(page);
            info.nPos = FPosition;
        }
        SetScrollInfo(FHandle, SB_VERT, &info, TRUE);
        ShowScrollBar(FHandle, SB_VERT, range > page);
    }
    FUpdating = false;
}

void TScrollBox::ScrollTo(int position) {
    const int limit = std::max(0, ContentBottom() - GetClientHeight());
    position = std::clamp(position, 0, limit);
    // A positive delta means scrolling toward the top, so children move down. Example: going from
    // 100 to 40 gives a delta of 60, and every child moves down 60 pixels.
    const int delta = FPosition - position;
    if (delta == 0)
        return;
    FPosition = position;
    const bool updating = FUpdating;
    // Set during the move, so the bound changes of the children do not rerun UpdateScrollRange
    // halfway; the previous value is put back afterwards.
    FUpdating = true;
    if (FHandle) {
        // SW_SCROLLCHILDREN moves the child windows; windowed children then reread their bounds,
        // and controls without a window are shifted by hand.
        ScrollWindowEx(FHandle, 0, delta, nullptr, nullptr, nullptr, nullptr,
                       SW_SCROLLCHILDREN | SW_INVALIDATE | SW_ERASE);
        for (TControl* c : FControls)
            if (auto* w = dynamic_cast<TWinControl*>(c); w && w->FHandle)
                w->UpdateBoundsFromWindow();
            else
                c->FTop += delta;
        SetScrollPos(FHandle, SB_VERT, FPosition, TRUE);
    } else {
        for (TControl* c : FControls)
            c->FTop += delta;
    }
    FUpdating = updating;
}

void TScrollBox::ScrollInView(TControl* control) {
    if (!control || control == this)
        return;
    // Starts from the stored bounds in the box's client coordinates. A windowed control with a
    // handle uses its real window rectangle mapped into the box, which also works for nested
    // descendants; a control without a window is handled only if it is a direct child.
    RECT r{control->GetLeft(), control->GetTop(), control->GetLeft() + control->GetWidth(),
           control->GetTop() + control->GetHeight()};
    auto* w = dynamic_cast<TWinControl*>(control);
    if (FHandle && w && w->FHandle) {
        GetWindowRect(w->FHandle, &r);
        MapWindowPoints(HWND_DESKTOP, FHandle, reinterpret_cast<POINT*>(&r), 2);
    } else if (control->GetParent() != this) {
        return;
    }
    const int page = GetClientHeight();
    // A control above the view scrolls up by exactly its overhang. One below it scrolls down
    // enough to show its bottom, but never so far that its top leaves the view. Example: page 200,
    // top 150, bottom 300 gives min(100, 150) = 100.
    if (r.top < 0)
        ScrollTo(FPosition + r.top);
    else if (r.bottom > page)
        ScrollTo(FPosition + std::min<int>(r.bottom - page, r.top));
}

void TScrollBox::FocusChanged(TWinControl* focused) {
    // Only focus changes inside this box scroll it.
    if (!focused || !FHandle || !focused->FHandle || !IsChild(FHandle, focused->FHandle))
        return;
    ScrollInView(focused);
}

void TScrollBox::ControlChanged(TControl* control) {
    TWinControl::ControlChanged(control);
    UpdateScrollRange();
}

void TScrollBox::BoundsChanged() {
    TWinControl::BoundsChanged();
    // With a handle, WM_SIZE updates the range; without one, this is the only notice of a size
    // change.
    if (!FHandle)
        UpdateScrollRange();
}

LRESULT TScrollBox::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_VSCROLL: {
        const int page = GetClientHeight();
        int target = FPosition;
        switch (LOWORD(wParam)) {
        case SB_LINEUP:
            target -= VertScrollBar.Increment;
            break;
        case SB_LINEDOWN:
            target += VertScrollBar.Increment;
            break;
        case SB_PAGEUP:
            target -= page;
            break;
        case SB_PAGEDOWN:
            target += page;
            break;
        case SB_TOP:
            target = 0;
            break;
        case SB_BOTTOM:
            // ScrollTo clamps this to the real limit.
            target = ContentBottom();
            break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: {
            SCROLLINFO info{};
            info.cbSize = sizeof info;
            // The 32-bit track position is read instead of the 16-bit value in wParam, so long
            // content scrolls correctly.
            info.fMask = SIF_TRACKPOS;
            GetScrollInfo(FHandle, SB_VERT, &info);
            target = info.nTrackPos;
            break;
        }
        default:
            return 0;
        }
        ScrollTo(target);
        return 0;
    }
    case WM_MOUSEWHEEL:
        // Each wheel notch of WHEEL_DELTA moves three increments; the integer division drops
        // partial notches, so a delta of 60 moves nothing. A negative delta (toward the user)
        // scrolls down.
        ScrollTo(FPosition -
                 GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA * 3 * VertScrollBar.Increment);
        return 0;
    case WM_SIZE: {
        const LRESULT result = TWinControl::WndProc(message, wParam, lParam);
        UpdateScrollRange();
        return result;
    }
    }
    return TWinControl::WndProc(message, wParam, lParam);
}

int TControlScrollBar::GetPosition() const {
    // The scroll bar object keeps no state of its own; it reads and drives its box.
    return FBox->FPosition;
}

void TControlScrollBar::SetPosition(const int& value) {
    FBox->ScrollTo(value);
}

int TControlScrollBar::GetRange() const {
    return FBox->ContentBottom();
}

bool TControlScrollBar::IsScrollBarVisible() const {
    // With a window, the real WS_VSCROLL bit is reported; without one, the result is predicted
    // from content height against client height.
    if (FBox->FHandle)
        return (GetWindowLongW(FBox->FHandle, GWL_STYLE) & WS_VSCROLL) != 0;
    return GetRange() > FBox->GetClientHeight();
}

// ---- TApplication ----

TApplication::TApplication() : TComponent(nullptr) {
    // The title is the executable's name without directory or extension: a module path ending in
    // Tool.exe gives Tool.
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring name(path, n);
    const size_t slash = name.find_last_of(L"\\/:");
    if (slash != std::wstring::npos)
        name.erase(0, slash + 1);
    const size_t dot = name.rfind(L'.');
    if (dot != std::wstring::npos)
        name.erase(dot);
    FTitle = FromWide(name);
}

TApplication::~TApplication() {
    // Owned components go first, while the owner window they are parented to still exists.
    DestroyComponents();
    if (FHandle)
        DestroyWindow(FHandle);
}

void TApplication::Initialize() {
    // Loaded here rather than imported: the library sets itself up on the desktop of the thread
    // that loads it, which is then the program's own.
    using InitFunction = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
    // If the library or the function cannot be found, initialisation is skipped, and the
    // application window is still created.
    if (HMODULE comctl = LoadLibraryA("comctl32.dll"))
        if (auto init = reinterpret_cast<InitFunction>(
                reinterpret_cast<void*>(GetProcAddress(comctl, "InitCommonControlsEx")))) {
            INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
            init(&icc);
        }
    GetHandle();
}

std::string TApplication::ExeName() const {
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    // n excludes the terminating null, so the string has no trailing zero.
    return FromWide(path, static_cast<int>(n));
}

void TApplication::SetTitle(const std::string& title) {
    FTitle = title;
    if (FHandle)
        SetWindowText1251(FHandle, title);
}

HWND TApplication::GetHandle() const {
    // Created on first use, centred on the screen with zero size; nothing here ever shows it, and
    // it serves only as the owner of forms and message boxes.
    if (!FHandle) {
        static const wchar_t className[] = L"TApplication";
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = AppWndProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursorW(nullptr, ResourceIdW(IDC_ARROW));
        wc.lpszClassName = className;
        RegisterClassExW(&wc);
        FHandle =
            CreateWindowExW(0, className, ToWide(FTitle).c_str(),
                            WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX,
                            GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 0,
                            0, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    }
    return FHandle;
}

LRESULT CALLBACK TApplication::AppWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Closing the application window closes the main form through its normal Close path; Guard
    // keeps a handler's exception out of the window procedure.
    if (message == WM_CLOSE) {
        Guard([] {
            if (Application.FMainForm)
                Application.FMainForm->Close();
        });
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

bool TApplication::PumpMessage(bool wait) {
    MSG msg;
    if (wait) {
        // A GetMessage error returns false and leaves Terminated unset. WM_QUIT sets Terminated
        // and is not dispatched.
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == -1)
            return false;
        if (got == 0) {
            Terminated = true;
            return true;
        }
    } else {
        // Without waiting, an empty queue returns false; ProcessMessages relies on this to stop.
        if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            return false;
        if (msg.message == WM_QUIT) {
            Terminated = true;
            return true;
        }
    }
    DispatchOne(msg);
    return true;
}

namespace {

bool IsKeyMessage(UINT message) {
    return message == WM_KEYDOWN || message == WM_SYSKEYDOWN || message == WM_KEYUP ||
           message == WM_SYSKEYUP || message == WM_CHAR || message == WM_SYSCHAR;
}

// The key events of a key message for a form's window: the form's first with KeyPreview, then
// the control's (the nearest of ours at or above the window). True when a handler swallowed it.
bool KeyEvents(TForm* form, MSG& msg) {
    TWinControl* target = nullptr;
    // Walks from the message's window up through child windows to the nearest wrapped control,
    // stopping at the first top-level window.
    for (HWND w = msg.hwnd; w && !target;
         w = (GetWindowLongW(w, GWL_STYLE) & WS_CHILD) ? GetParent(w) : nullptr)
        target = TWinControl::FindControl(w);
    bool swallowed = false;
    Guard([&] {
        if (msg.message == WM_CHAR || msg.message == WM_SYSCHAR) {
            auto key = static_cast<wchar_t>(msg.wParam);
            // With KeyPreview the form sees the key first, unless the form itself is the target,
            // which would otherwise get the key twice.
            if (form->KeyPreview && target != form)
                swallowed = form->DoKeyPress(key);
            if (!swallowed && target)
                swallowed = target->DoKeyPress(key);
            // Handlers may change the key, so it is written back for the dialog manager and the
            // dispatch that follow.
            msg.wParam = key;
            return;
        }
        auto key = static_cast<WORD>(msg.wParam);
        TShiftState shift = KeyShiftState();
        // Bit 29 of lParam is the context code, set when Alt is held.
        if ((msg.message == WM_SYSKEYDOWN || msg.message == WM_SYSKEYUP) &&
            (msg.lParam & (1 << 29)))
            shift << ssAlt;
        const bool down = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
        if (form->KeyPreview && target != form)
            swallowed = down ? form->DoKeyDown(key, shift) : form->DoKeyUp(key, shift);
        if (!swallowed && target)
            swallowed = down ? target->DoKeyDown(key, shift) : target->DoKeyUp(key, shift);
        msg.wParam = key;
    });
    // An abort requested inside a handler also stops the message from going further.
    return swallowed || barrier_detail::AbortPending();
}

} // namespace

void TApplication::DispatchOne(MSG& msg) {
    // Keys of a form's controls (Tab, Enter, Esc, accelerators) go through the dialog manager.
    if (msg.hwnd) {
        // Only windows whose root is one of this program's forms get this handling.
        HWND root = GetAncestor(msg.hwnd, GA_ROOT);
        if (auto* form = root ? dynamic_cast<TForm*>(TWinControl::FindControl(root)) : nullptr) {
            if (IsKeyMessage(msg.message) && KeyEvents(form, msg))
                return;
            // Accelerators: Alt+key, or the key alone where the focused control takes no text.
            if (msg.message == WM_SYSCHAR ||
                (msg.message == WM_CHAR && !(SendMessageW(msg.hwnd, WM_GETDLGCODE, msg.wParam,
                                                          reinterpret_cast<LPARAM>(&msg)) &
                                             (DLGC_WANTCHARS | DLGC_WANTMESSAGE)))) {
                bool taken = false;
                Guard([&] { taken = form->FormChar(static_cast<wchar_t>(msg.wParam)); });
                if (taken)
                    return;
            }
            // The dialog manager handles Tab, arrows, Enter and Esc; a message it takes is not
            // translated or dispatched again.
            if (IsDialogMessageW(root, &msg))
                return;
        }
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
}

void TApplication::Run() {
    GetHandle();
    if (FMainForm && ShowMainForm)
        Guard([this] { FMainForm->Show(); });
    while (!Terminated && !barrier_detail::AbortPending())
        PumpMessage(true);
    // After an abort, leftover quit messages are dropped and the abort is forgotten, so code
    // running after Run does not see them.
    if (barrier_detail::AbortPending()) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
        barrier_detail::ForgetAbort();
    }
}

void TApplication::ProcessMessages() {
    // Drains the queue without waiting and stops early on an abort; WM_QUIT only sets Terminated
    // and draining continues.
    while (!barrier_detail::AbortPending() && PumpMessage(false)) {
    }
    CheckAbort();
}

void TApplication::HandleMessage() {
    if (!barrier_detail::AbortPending())
        PumpMessage(true);
    CheckAbort();
}

void TApplication::Terminate() {
    // Only posts WM_QUIT; Terminated is set when a loop retrieves it.
    PostQuitMessage(0);
}

int TApplication::MsgBox(const std::string& text, const std::string& caption, UINT flags) {
    const int result = OwnedBox(text, caption, flags);
    CheckAbort();
    return result;
}

void TApplication::ExceptionBox(const std::exception* e) {
    std::string text = e ? e->what() : "Неизвестное исключение";
    // Adds a final period unless one is there; empty text stays empty.
    if (!text.empty() && text.back() != '.')
        text += '.';
    OwnedBox(text, FTitle, MB_OK | MB_ICONSTOP);
}

void TApplication::ShowException(const std::exception& e) {
    ExceptionBox(&e);
    CheckAbort();
}

// Nothing may escape: errors from the handler or the box are swallowed. A null exception reaches
// OnException as a runtime_error with the unknown-exception text.
void TApplication::HandleStray(const std::exception* e) noexcept {
    try {
        if (OnException) {
            const std::runtime_error unknown("Неизвестное исключение");
            auto handler = OnException;
            handler(this, e ? *e : unknown);
        } else {
            ExceptionBox(e);
        }
    } catch (...) {
    }
}

void TApplication::CheckAbort() {
    if (barrier_detail::AbortPending())
        throw EAbortProgram();
}

bool TApplication::AbortPending() const {
    return barrier_detail::AbortPending();
}

void TApplication::ClearAbort() {
    // Clears the abort and Terminated, then drops any queued WM_QUIT, so message loops can run
    // again.
    barrier_detail::ForgetAbort();
    Terminated = false;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
}

void TApplication::FormDestroyed(TForm* form) {
    if (FMainForm == form)
        FMainForm = nullptr;
}

// ---- TScreen ----

HCURSOR TScreen::CursorHandle(TCursor cursor) const {
    // crDefault and unlisted cursors give the arrow, and crNone gives a null cursor. Several
    // cursors share one system cursor, for example crVSplit and crSizeNS.
    LPCWSTR id = ResourceIdW(IDC_ARROW);
    switch (cursor) {
    case crNone:
        return nullptr;
    case crCross:
        id = ResourceIdW(IDC_CROSS);
        break;
    case crIBeam:
        id = ResourceIdW(IDC_IBEAM);
        break;
    case crSizeNESW:
        id = ResourceIdW(IDC_SIZENESW);
        break;
    case crSizeNS:
    case crVSplit:
        id = ResourceIdW(IDC_SIZENS);
        break;
    case crSizeNWSE:
        id = ResourceIdW(IDC_SIZENWSE);
        break;
    case crSizeWE:
    case crHSplit:
        id = ResourceIdW(IDC_SIZEWE);
        break;
    case crUpArrow:
        id = ResourceIdW(IDC_UPARROW);
        break;
    case crHourGlass:
    case crSQLWait:
        id = ResourceIdW(IDC_WAIT);
        break;
    case crNoDrop:
    case crNo:
        id = ResourceIdW(IDC_NO);
        break;
    case crAppStart:
        id = ResourceIdW(IDC_APPSTARTING);
        break;
    case crHelp:
        id = ResourceIdW(IDC_HELP);
        break;
    case crHandPoint:
        id = ResourceIdW(IDC_HAND);
        break;
    case crSizeAll:
        id = ResourceIdW(IDC_SIZEALL);
        break;
    default:
        break;
    }
    return LoadCursorW(nullptr, id);
}

void TScreen::SetCursor(TCursor cursor) {
    FCursor = cursor;
    if (cursor != crDefault) {
        ::SetCursor(CursorHandle(cursor));
        return;
    }
    // Back to the cursor of the window under the mouse.
    POINT p;
    GetCursorPos(&p);
    HWND window = WindowFromPoint(p);
    // A window of this thread is hit-tested and sent WM_SETCURSOR, so it sets its own cursor for
    // that spot; a window of another thread gets the arrow.
    if (window && GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId()) {
        const LRESULT hit = SendMessageW(window, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y));
        SendMessageW(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window),
                     MAKELPARAM(hit, WM_MOUSEMOVE));
    } else {
        ::SetCursor(LoadCursorW(nullptr, ResourceIdW(IDC_ARROW)));
    }
}

TForm* TScreen::GetActiveForm() const {
    // Null when the active window is not one of this program's forms.
    return dynamic_cast<TForm*>(TWinControl::FindControl(GetActiveWindow()));
}

TFont TScreen::MessageFont() const {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    // When the full structure is rejected, the call is retried with the structure size minus
    // iPaddedBorderWidth.
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0)) {
        metrics.cbSize = sizeof metrics - sizeof metrics.iPaddedBorderWidth;
        SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0);
    }
    TFont font;
    // An empty face name leaves the font at its defaults.
    if (metrics.lfMessageFont.lfFaceName[0])
        font.AssignLogFont(metrics.lfMessageFont);
    return font;
}
