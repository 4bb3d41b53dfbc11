// Components and controls: ownership, parents, bounds, texts, fonts, colours, events, and the
// window behind each control with its one window procedure.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "Barrier.h"
#include "Graphics.h"
#include "Property.h"
#include "Sets.h"
#include "SysUtils.h"

class TObject {
public:
    virtual ~TObject() = default;
    // The name of the object's class without namespaces: "TButton", "TfrmInstall". The windows of
    // controls get window classes of this name.
    std::string ClassName() const;
};

// A system resource id (IDC_ARROW, IDI_HAND ...) for the W functions.
inline LPCWSTR ResourceIdW(LPCSTR id) {
    return reinterpret_cast<LPCWSTR>(id);
}

using TNotifyEvent = std::function<void(TObject* Sender)>;

// Keys: the virtual-key code (a handler may set it to 0 to swallow the key) and the modifiers and
// mouse buttons held.
enum TShiftStateItem { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
using TShiftState = TSet<TShiftStateItem>;
using TKeyEvent = std::function<void(TObject* Sender, WORD& Key, TShiftState Shift)>;
using TKeyPressEvent = std::function<void(TObject* Sender, wchar_t& Key)>;
// The modifiers and mouse buttons as the thread's key state has them now.
TShiftState KeyShiftState();

// Where a control keeps itself inside its parent: alTop, alBottom, alLeft and alRight take the
// whole side (in that order, in the order the controls were put there), alClient what is left.
enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

// Binds a method to its object for an event: `Btn->OnClick = Method(this, &TfrmMain::BtnClick);`
template <class C, class R, class... A>
std::function<R(A...)> Method(C* object, R (C::*method)(A...)) {
    return [object, method](A... args) -> R { return (object->*method)(args...); };
}

class EInvalidOperation : public Exception {
public:
    using Exception::Exception;
};

// An object that owns others: destroying it destroys them. Destroy components with Free() (or let
// the owner do it), so that BeforeDestruction (OnDestroy) runs while the whole object still exists.
class TComponent : public TObject {
public:
    explicit TComponent(TComponent* owner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* GetOwner() const { return FOwner; }
    ReadOnlyProperty<&TComponent::GetOwner> Owner{this};

    int ComponentCount() const { return static_cast<int>(FComponents.size()); }
    TComponent* Components(int index) const { return FComponents.at(static_cast<size_t>(index)); }
    void InsertComponent(TComponent* component);
    void RemoveComponent(TComponent* component);
    // Frees every owned component, the last one first.
    void DestroyComponents();

    void Free();
    virtual void BeforeDestruction() {}
    bool Destroying() const { return FDestroying; }

    std::string Name;
    int Tag = 0;

private:
    TComponent* FOwner = nullptr;
    std::vector<TComponent*> FComponents;
    bool FDestroying = false;
};

// Frees the object and clears the pointer; nothing for a null pointer.
template <class T> void FreeAndNil(T*& object) {
    T* o = object;
    object = nullptr;
    if (o)
        o->Free();
}

class TWinControl;
class TForm;

// What every control has. The state lives here; TWinControl puts it on the window.
class TControl : public TComponent {
public:
    explicit TControl(TComponent* owner);
    ~TControl() override;

    TWinControl* GetParent() const { return FParent; }
    virtual void SetParent(TWinControl* parent);
    Property<&TControl::GetParent, &TControl::SetParent> Parent{this};

    int GetLeft() const { return FLeft; }
    void SetLeft(int value) { SetBounds(value, FTop, FWidth, FHeight); }
    int GetTop() const { return FTop; }
    void SetTop(int value) { SetBounds(FLeft, value, FWidth, FHeight); }
    int GetWidth() const { return FWidth; }
    void SetWidth(int value) { SetBounds(FLeft, FTop, value, FHeight); }
    int GetHeight() const { return FHeight; }
    void SetHeight(int value) { SetBounds(FLeft, FTop, FWidth, value); }
    virtual void SetBounds(int left, int top, int width, int height);
    Property<&TControl::GetLeft, &TControl::SetLeft> Left{this};
    Property<&TControl::GetTop, &TControl::SetTop> Top{this};
    Property<&TControl::GetWidth, &TControl::SetWidth> Width{this};
    Property<&TControl::GetHeight, &TControl::SetHeight> Height{this};

    virtual int GetClientWidth() const { return FWidth; }
    virtual void SetClientWidth(int value) { SetWidth(value); }
    virtual int GetClientHeight() const { return FHeight; }
    virtual void SetClientHeight(int value) { SetHeight(value); }
    Property<&TControl::GetClientWidth, &TControl::SetClientWidth> ClientWidth{this};
    Property<&TControl::GetClientHeight, &TControl::SetClientHeight> ClientHeight{this};

    bool GetVisible() const { return FVisible; }
    virtual void SetVisible(bool value);
    Property<&TControl::GetVisible, &TControl::SetVisible> Visible{this};
    bool GetEnabled() const { return FEnabled; }
    virtual void SetEnabled(bool value);
    Property<&TControl::GetEnabled, &TControl::SetEnabled> Enabled{this};

    // Caption and Text are the same text (1251).
    virtual std::string GetCaption() const { return FText; }
    virtual void SetCaption(const std::string& value);
    Property<&TControl::GetCaption, &TControl::SetCaption> Caption{this};
    Property<&TControl::GetCaption, &TControl::SetCaption> Text{this};

    TColor GetColor() const { return FColor; }
    void SetColor(TColor value);
    Property<&TControl::GetColor, &TControl::SetColor> Color{this};
    bool GetParentColor() const { return FParentColor; }
    void SetParentColor(bool value);
    Property<&TControl::GetParentColor, &TControl::SetParentColor> ParentColor{this};

    // Changing Font clears ParentFont; ParentFont (the default) follows the parent's font.
    TFont Font;
    bool GetParentFont() const { return FParentFont; }
    void SetParentFont(bool value);
    Property<&TControl::GetParentFont, &TControl::SetParentFont> ParentFont{this};

    TAlign GetAlign() const { return FAlign; }
    void SetAlign(const TAlign& value);
    Property<&TControl::GetAlign, &TControl::SetAlign> Align{this};

    // A tooltip shown over the control's window while ShowHint is on.
    std::string GetHint() const { return FHint; }
    void SetHint(const std::string& value);
    Property<&TControl::GetHint, &TControl::SetHint> Hint{this};
    bool GetShowHint() const { return FShowHint; }
    void SetShowHint(bool value);
    Property<&TControl::GetShowHint, &TControl::SetShowHint> ShowHint{this};

    virtual void Show() { SetVisible(true); }
    virtual void Hide() { SetVisible(false); }
    virtual void Invalidate() {}
    virtual void Update() {}
    void Repaint() {
        Invalidate();
        Update();
    }
    // Runs OnClick.
    virtual void Click();

    TNotifyEvent OnClick;

protected:
    // Hooks for TWinControl: the stored state has changed.
    virtual void BoundsChanged() {}
    virtual void VisibleChanged() {}
    virtual void EnabledChanged() {}
    virtual void TextChanged() {}
    virtual void FontChanged();
    virtual void ColorChanged();
    virtual void HintChanged() {}
    void ParentFontChanged();
    void ParentColorChanged();

    int FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
    bool FVisible = true;
    bool FEnabled = true;
    std::string FText;

private:
    TWinControl* FParent = nullptr;
    TColor FColor = clBtnFace;
    bool FParentColor = false;
    bool FParentFont = true;
    bool FTakingParentFont = false;
    TAlign FAlign = alNone;
    std::string FHint;
    bool FShowHint = false;

    friend class TWinControl;
    friend class TScrollBox;
};

// Window creation data of a control; CreateParams fills it in.
struct TCreateParams {
    std::string WinClassName;           // our window class, named after the control's class
    const wchar_t* BaseClass = nullptr; // a system class it extends ("BUTTON"), or our own class
    UINT ClassStyle = CS_DBLCLKS;
    DWORD Style = 0;
    DWORD ExStyle = 0;
    int X = 0, Y = 0, Width = 0, Height = 0;
    HWND WndParent = nullptr;
};

// A control with a window. The window is made when first needed (Handle, showing a form, a
// parent's window being made); properties set before are put on it then. Every message goes through
// one window procedure that runs WndProc inside the barrier. Messages that a child control sends
// its parent (WM_COMMAND, WM_NOTIFY, WM_DRAWITEM, WM_CTLCOLOR...) come back to the child's CN...
// methods.
class TWinControl : public TControl {
public:
    explicit TWinControl(TComponent* owner);
    ~TWinControl() override;

    HWND GetHandle() const;
    ReadOnlyProperty<&TWinControl::GetHandle> Handle{this};
    bool HandleAllocated() const { return FHandle != nullptr; }
    void HandleNeeded();

    int ControlCount() const { return static_cast<int>(FControls.size()); }
    TControl* Controls(int index) const { return FControls.at(static_cast<size_t>(index)); }

    bool GetTabStop() const { return FTabStop; }
    void SetTabStop(bool value);
    Property<&TWinControl::GetTabStop, &TWinControl::SetTabStop> TabStop{this};
    // The window's control id: given by the layer unless set before the window is made.
    int GetControlId() const { return FControlId; }
    void SetControlId(int value) { FControlId = value; }
    Property<&TWinControl::GetControlId, &TWinControl::SetControlId> ControlId{this};

    int GetClientWidth() const override;
    void SetClientWidth(int value) override;
    int GetClientHeight() const override;
    // The client area's size: the window's, or the one its style will give.
    SIZE ClientExtent() const;
    void SetClientHeight(int value) override;
    std::string GetCaption() const override;
    void Invalidate() override;
    void Update() override;

    virtual bool CanFocus() const;
    bool Focused() const;
    virtual void SetFocus();

    // The tooltip window that shows Hint, or null.
    HWND ToolTipHandle() const;

    // Sends a message to the window (made if needed).
    LRESULT Perform(UINT message, WPARAM wParam, LPARAM lParam);
    // The control of one of our windows, or null for a window of some other kind.
    static TWinControl* FindControl(HWND window);

    // What lies behind the children, in client coordinates; the colour by default. Transparent
    // children paint their parent's background through this.
    virtual void PaintBackground(HDC dc);
    // Paints the parent's background into dc, which is this control's.
    void PaintParentBackground(HDC dc);
    // Brush of the control's colour.
    HBRUSH Brush() const;

    // Places the aligned children (Align) inside the client area; runs by itself when the size
    // changes or an aligned child changes.
    void Realign();
    // The area the aligned children share, in client coordinates.
    virtual RECT AlignRect() const;

    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;
    // Keys typed into the control's window (after the form's, with its KeyPreview).
    TKeyEvent OnKeyDown;
    TKeyEvent OnKeyUp;
    TKeyPressEvent OnKeyPress;
    // A key for the control, as the message loop hands it over before the window sees it: the
    // handlers run; true when one swallowed it (set Key to 0).
    virtual bool DoKeyDown(WORD& key, TShiftState shift);
    virtual bool DoKeyUp(WORD& key, TShiftState shift);
    virtual bool DoKeyPress(wchar_t& key);

protected:
    virtual void CreateParams(TCreateParams& params);
    virtual void CreateWnd();
    // After the window is made: the state has been put on it, the children are not made yet.
    virtual void CreateWndDone() {}
    void DestroyHandle();
    // Makes the window again (for a style that only a new window takes), in the same place among
    // its siblings, with the text it had and the focus if it had it.
    void RecreateWnd();

    virtual LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam);
    // The window class's own handling (the system class's, or DefWindowProcW).
    LRESULT DefaultHandler(UINT message, WPARAM wParam, LPARAM lParam);
    // Our own classes paint through Paint; system classes paint themselves.
    bool OwnPainted() const { return FBaseProc == nullptr || FBaseProc == DefWindowProcW; }
    virtual void Paint(HDC /*dc*/) {}

    // Reflected notifications; true when handled.
    virtual bool CNCommand(WORD /*code*/) { return false; }
    virtual bool CNNotify(NMHDR* /*header*/, LRESULT& /*result*/) { return false; }
    virtual bool CNDrawItem(DRAWITEMSTRUCT* /*item*/) { return false; }
    virtual HBRUSH CNCtlColor(HDC dc, UINT message);

    // Focus moved to focused (one of the form's controls, or null).
    virtual void FocusChanged(TWinControl* /*focused*/) {}
    // An accelerator key typed on the form; true when this control took it.
    virtual bool DialogChar(wchar_t /*ch*/) { return false; }

    void BoundsChanged() override;
    void VisibleChanged() override;
    void EnabledChanged() override;
    void TextChanged() override;
    void FontChanged() override;
    void ColorChanged() override;
    void HintChanged() override;
    // A child was put here, taken away, moved, resized, shown or hidden.
    virtual void ControlChanged(TControl* control);

    void SetStyleBit(DWORD bit, bool on);

    HWND FHandle = nullptr;

private:
    static LRESULT CALLBACK StdWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void InsertControl(TControl* control);
    void RemoveControl(TControl* control);
    void CreateChildren();
    void Detach();
    void UpdateBoundsFromWindow();
    void UpdateToolTip();

    std::vector<TControl*> FControls;
    WNDPROC FBaseProc = nullptr;
    mutable HBRUSH FBrush = nullptr;
    bool FTabStop = false;
    int FControlId = 0;
    bool FMouseDown = false;
    bool FAligning = false;
    HWND FToolTip = nullptr;

    friend class TControl;
    friend class TForm;
    friend class TScrollBox;
    friend class TApplication;
};

// True when caption marks ch as its accelerator ("&Да" for 'д' or 'Д'), case not counting.
bool IsAccel(wchar_t ch, const std::string& caption);

// Calls f for every control below root (not root itself), parents before their children.
void ForEachControl(TWinControl* root, const std::function<void(TControl*)>& f);
// The form the control lies on (or is), or null.
TForm* GetParentForm(TControl* control);

// Layer-internal messages.
constexpr UINT CM_BASE = WM_APP + 0x3000;
constexpr UINT CM_RELEASE = CM_BASE + 1;
