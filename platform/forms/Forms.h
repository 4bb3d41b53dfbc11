// Forms, the application object and the screen object.
#pragma once

#include <windows.h>

#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "Barrier.h"
#include "Controls.h"

enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TBorderIcon { biSystemMenu, biMinimize, biMaximize };
using TBorderIcons = TSet<TBorderIcon>;
enum TPosition {
    poDesigned,
    poDefault,
    poDefaultPosOnly,
    poDefaultSizeOnly,
    poScreenCenter,
    poDesktopCenter,
    poMainFormCenter,
    poOwnerFormCenter
};
enum TFormStyle { fsNormal, fsStayOnTop };
enum TWindowState { wsNormal, wsMinimized, wsMaximized };
enum TCloseAction { caNone, caHide, caFree, caMinimize };

using TModalResult = int;
constexpr TModalResult mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5,
                       mrYes = 6, mrNo = 7, mrAll = 8, mrNoToAll = 9, mrYesToAll = 10;

using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;
using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;

// A top-level window of the program. Its window class is named after the C++ class
// ("TfrmInstall"); it is owned by the application window. Made hidden (Visible false).
// The default font is "MS Sans Serif", height -11; the colour clBtnFace.
class TForm : public TWinControl {
public:
    explicit TForm(TComponent* owner);
    ~TForm() override;

    TFormBorderStyle GetBorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(const TFormBorderStyle& value);
    Property<&TForm::GetBorderStyle, &TForm::SetBorderStyle> BorderStyle{this};
    TBorderIcons GetBorderIcons() const { return FBorderIcons; }
    void SetBorderIcons(const TBorderIcons& value);
    Property<&TForm::GetBorderIcons, &TForm::SetBorderIcons> BorderIcons{this};
    // Applied each time the form is shown.
    TPosition GetPosition() const { return FPosition; }
    void SetPosition(const TPosition& value) { FPosition = value; }
    Property<&TForm::GetPosition, &TForm::SetPosition> Position{this};
    TFormStyle GetFormStyle() const { return FFormStyle; }
    void SetFormStyle(const TFormStyle& value);
    Property<&TForm::GetFormStyle, &TForm::SetFormStyle> FormStyle{this};
    TWindowState GetWindowState() const;
    void SetWindowState(const TWindowState& value);
    Property<&TForm::GetWindowState, &TForm::SetWindowState> WindowState{this};

    // Setting it to non-zero while the form is modal ends ShowModal (after OnCloseQuery/OnClose).
    TModalResult GetModalResult() const { return FModalResult; }
    void SetModalResult(const TModalResult& value) { FModalResult = value; }
    Property<&TForm::GetModalResult, &TForm::SetModalResult> ModalResult{this};

    // On: the form's OnKeyDown, OnKeyUp and OnKeyPress see the keys of its controls first (a key
    // set to 0 goes no further, not even to the dialog keys Tab, Enter and Esc).
    bool KeyPreview = false;

    // The control that has (or gets, when the form is activated) the focus.
    TWinControl* GetActiveControl() const { return FActiveControl; }
    void SetActiveControl(TWinControl* const& control);
    Property<&TForm::GetActiveControl, &TForm::SetActiveControl> ActiveControl{this};

    void Show() override;
    void Hide() override;
    // A modal form: ModalResult = mrCancel. Otherwise OnCloseQuery, then OnClose with its action
    // (caHide by default); closing the main form ends the program's message loop.
    void Close();
    // Shows the form modally: the other windows of the thread are disabled until it closes, then
    // enabled again and the window that was active gets the focus back. Returns ModalResult; the
    // close box gives mrCancel.
    TModalResult ShowModal();
    // Destroys the form once the messages being handled now are done.
    void Release();
    virtual bool CloseQuery();
    bool Modal() const { return FModal; }
    bool Active() const;
    void BringToFront();

    // Runs OnCreate once. CreateForm does it at once; for a form made with new, the first Show or
    // ShowModal does.
    void DoCreate();
    void BeforeDestruction() override;

    TNotifyEvent OnCreate;
    TNotifyEvent OnDestroy;
    TNotifyEvent OnShow;
    TNotifyEvent OnHide;
    TNotifyEvent OnActivate;
    TNotifyEvent OnDeactivate;
    TNotifyEvent OnResize;
    TCloseEvent OnClose;
    TCloseQueryEvent OnCloseQuery;

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWndDone() override;
    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void VisibleChanged() override;
    virtual void DoClose(TCloseAction& action);

private:
    void ControlFocused(TWinControl* control);
    bool FormChar(wchar_t ch);
    bool FocusFirstControl();
    void ApplyPosition();
    void ShowInactive();
    void UpdateFrame();
    void CloseModal();
    TWinControl* DefaultButtonFor(HWND focus) const;
    TWinControl* CancelButton() const;
    TWinControl* DescendantById(int id) const;

    TFormBorderStyle FBorderStyle = bsSizeable;
    TBorderIcons FBorderIcons = {biSystemMenu, biMinimize, biMaximize};
    TPosition FPosition = poDesigned;
    TFormStyle FFormStyle = fsNormal;
    TWindowState FWindowState = wsNormal;
    TModalResult FModalResult = mrNone;
    TWinControl* FActiveControl = nullptr;
    HWND FFocusedWindow = nullptr;
    bool FModal = false;
    bool FCreated = false;

    friend class TWinControl;
    friend class TControl;
    friend class TApplication;
};

// The vertical scroll bar of a scroll box. Range is the height its controls need (their lowest
// bottom edge, scrolled or not); Position is how far the box is scrolled, 0..Range - client height.
class TScrollBox;
class TControlScrollBar {
public:
    explicit TControlScrollBar(TScrollBox* box) : FBox(box) {}
    TControlScrollBar(const TControlScrollBar&) = delete;
    TControlScrollBar& operator=(const TControlScrollBar&) = delete;

    int GetPosition() const;
    void SetPosition(const int& value);
    Property<&TControlScrollBar::GetPosition, &TControlScrollBar::SetPosition> Position{this};
    int GetRange() const;
    ReadOnlyProperty<&TControlScrollBar::GetRange> Range{this};
    // The bar is shown: the controls need more height than the box has.
    bool IsScrollBarVisible() const;
    // Pixels one arrow press scrolls.
    int Increment = 8;

private:
    TScrollBox* FBox;
};

// A container that scrolls its controls vertically (window class "TScrollBox"): a vertical scroll
// bar appears when they reach below its client area; there is never a horizontal one. No border by
// default (BorderStyle bsNone; bsSingle gives a sunken edge). The controls' Left and Top are where
// they are shown now, as the scrolling moves them. A control that gets the focus is scrolled into
// view; the mouse wheel scrolls too.
class TScrollBox : public TWinControl {
public:
    explicit TScrollBox(TComponent* owner);

    TFormBorderStyle GetBorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(const TFormBorderStyle& value);
    Property<&TScrollBox::GetBorderStyle, &TScrollBox::SetBorderStyle> BorderStyle{this};

    TControlScrollBar VertScrollBar{this};

    // Scrolls so that the control (one inside the box) is wholly visible, if it fits.
    void ScrollInView(TControl* control);
    // Puts the scroll bar in line with the controls (runs by itself on changes the box sees).
    void UpdateScrollRange();

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWndDone() override;
    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void FocusChanged(TWinControl* focused) override;
    void BoundsChanged() override;
    void ControlChanged(TControl* control) override;

private:
    int ContentBottom() const;
    void ScrollTo(int position);

    TFormBorderStyle FBorderStyle = bsNone;
    int FPosition = 0;
    bool FUpdating = false;

    friend class TControlScrollBar;
};

// The program: the hidden application window that owns the forms and message boxes, the message
// loops and the report of stray exceptions.
class TApplication : public TComponent {
public:
    TApplication();
    ~TApplication() override;

    // Makes the application window and registers the common controls.
    void Initialize();

    std::string GetTitle() const { return FTitle; }
    void SetTitle(const std::string& title);
    // 1251; the application window's text follows it. The executable's name by default.
    Property<&TApplication::GetTitle, &TApplication::SetTitle> Title{this};
    HWND GetHandle() const;
    ReadOnlyProperty<&TApplication::GetHandle> Handle{this};
    TForm* GetMainForm() const { return FMainForm; }
    ReadOnlyProperty<&TApplication::GetMainForm> MainForm{this};
    std::string ExeName() const;

    // Makes a form of class T owned by the application and stores it in reference; the first form
    // made so is the main form. Then runs its OnCreate.
    template <class T> void CreateForm(T*& reference) {
        T* form = new T(this);
        reference = form;
        if (!FMainForm)
            FMainForm = form;
        form->DoCreate();
    }

    // Shows the main form and handles messages until the program is terminated (the main form
    // closed, Terminate, or an EAbortProgram). Returns normally in every case.
    void Run();
    // Handles the waiting messages, then returns. Throws a pending EAbortProgram.
    void ProcessMessages();
    // Waits for one message and handles it. Throws a pending EAbortProgram.
    void HandleMessage();
    // Ends the message loops: the quit message sets Terminated when a loop takes it.
    void Terminate();
    bool Terminated = false;
    bool ShowMainForm = true;

    // MessageBoxW owned by the application window; the program's other windows are disabled
    // meanwhile. Returns the box's result. Throws a pending EAbortProgram afterwards.
    int MsgBox(const std::string& text, const std::string& caption, UINT flags);
    // The report of a stray exception: its text (with "." appended unless it ends in one) in a
    // box with the title as caption and the stop icon.
    void ShowException(const std::exception& e);
    // Replaces ShowException for the exceptions that reach the barrier.
    std::function<void(TObject* Sender, const std::exception& E)> OnException;

    // Rethrows an EAbortProgram that a barrier has stopped, for code that called into a library
    // whose callback ran into the barrier.
    void CheckAbort();
    bool AbortPending() const;
    // Forgets a pending EAbortProgram and its end of the loops (Run does this when it returns).
    void ClearAbort();

private:
    static LRESULT CALLBACK AppWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // One message: true when one was handled (or the quit message taken).
    bool PumpMessage(bool wait);
    void DispatchOne(MSG& msg);
    void ExceptionBox(const std::exception* e);
    void HandleStray(const std::exception* e) noexcept;
    void FormDestroyed(TForm* form);

    std::string FTitle;
    mutable HWND FHandle = nullptr;
    TForm* FMainForm = nullptr;

    friend class TForm;
    friend void barrier_detail::ExceptionCaught(const std::exception* e) noexcept;
};

extern TApplication Application;

using TCursor = int;
constexpr TCursor crDefault = 0, crNone = -1, crArrow = -2, crCross = -3, crIBeam = -4,
                  crSizeNESW = -6, crSizeNS = -7, crSizeNWSE = -8, crSizeWE = -9, crUpArrow = -10,
                  crHourGlass = -11, crDrag = -12, crNoDrop = -13, crHSplit = -14, crVSplit = -15,
                  crMultiDrag = -16, crSQLWait = -17, crNo = -18, crAppStart = -19, crHelp = -20,
                  crHandPoint = -21, crSizeAll = -22;

// The screen: the cursor the whole program shows, sizes, fonts.
class TScreen {
public:
    TScreen() = default;
    TScreen(const TScreen&) = delete;
    TScreen& operator=(const TScreen&) = delete;

    // Anything but crDefault shows that cursor over every window of the program at once;
    // crDefault gives each window its own again.
    TCursor GetCursor() const { return FCursor; }
    void SetCursor(TCursor cursor);
    Property<&TScreen::GetCursor, &TScreen::SetCursor> Cursor{this};
    HCURSOR CursorHandle(TCursor cursor) const;

    int GetWidth() const { return GetSystemMetrics(SM_CXSCREEN); }
    int GetHeight() const { return GetSystemMetrics(SM_CYSCREEN); }
    int GetPixelsPerInch() const { return ScreenPixelsPerInch(); }
    ReadOnlyProperty<&TScreen::GetWidth> Width{this};
    ReadOnlyProperty<&TScreen::GetHeight> Height{this};
    ReadOnlyProperty<&TScreen::GetPixelsPerInch> PixelsPerInch{this};
    TForm* GetActiveForm() const;
    ReadOnlyProperty<&TScreen::GetActiveForm> ActiveForm{this};

    // The system's message box font.
    TFont MessageFont() const;

private:
    TCursor FCursor = crDefault;
};

extern TScreen Screen;
