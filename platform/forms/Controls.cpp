/*
 * Binds C++ control objects to Win32 windows and keeps component ownership, parent/child links and
 * alignment layout in step. Window classes are registered on demand, one per class name and base;
 * when a system class is extended, StdWndProc runs first and forwards to the saved base procedure.
 * The object is tied to its window through GWLP_USERDATA on the window's first message, which is
 * found through creatingControl. Handles are made lazily by HandleNeeded, ancestors first, and
 * CreateWnd then creates child windows and realigns. A parent reflects WM_COMMAND, WM_NOTIFY,
 * WM_DRAWITEM and WM_CTLCOLOR* messages to the child object that FindControl resolves from the
 * sending window.
 */
#include <windows.h>
#include <windowsx.h>
#include <commctrl.h>

#include "Controls.h"

#include "Forms.h"
#include "WideText.h"

#include <algorithm>
#include <cstdlib>
#include <cxxabi.h>
#include <map>
#include <typeinfo>

namespace {

// One registered class: base is the system class it extends (empty for a plain class), and
// baseProc is where unhandled messages go (DefWindowProcW for a plain class).
struct WindowClass {
    std::wstring base;
    WNDPROC baseProc;
};

// Our window classes by name, and the system procedure behind each by class atom. Never freed:
// windows may still be destroyed while the program's statics go away.
std::map<std::wstring, WindowClass>& ClassesByName() {
    static auto* classes = new std::map<std::wstring, WindowClass>;
    return *classes;
}

// Keyed by class atom so that FindControl can tell our windows from foreign ones, and so that
// ClassProc can route messages for windows that have no object bound.
std::map<ATOM, WNDPROC>& ProcsByAtom() {
    static auto* procs = new std::map<ATOM, WNDPROC>;
    return *procs;
}

// The control whose window is being made: its first messages come before CreateWindowExW returns.
TWinControl* creatingControl = nullptr;

// IDs run from 1000 to 57343 (0xE000 - 1). On reaching 0xE000 the counter restarts at 1000, so
// numbers repeat only after 56344 controls.
int NextControlId() {
    static int next = 1000;
    if (next >= 0xE000)
        next = 1000;
    return next++;
}

// Used when no object is bound to the window, for example after Detach. An atom we did not
// register falls back to DefWindowProcW.
WNDPROC ClassProc(HWND window) {
    const auto& procs = ProcsByAtom();
    auto it = procs.find(static_cast<ATOM>(GetClassWord(window, GCW_ATOM)));
    return it == procs.end() ? DefWindowProcW : it->second;
}

} // namespace

// ---- TObject, TComponent ----

std::string TObject::ClassName() const {
    // Demangles through the Itanium C++ ABI and keeps the mangled name if that fails. Template
    // arguments are cut first, and then namespaces, so any "::" inside the arguments is never
    // matched. For example "app::TBox<std::string>" becomes "app::TBox" and then "TBox". This name
    // is the default window class name in CreateParams.
    const char* mangled = typeid(*this).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : mangled;
    // __cxa_demangle returns a malloc'd buffer; free of a null pointer does nothing.
    std::free(demangled);
    const size_t angle = name.find('<');
    if (angle != std::string::npos)
        name.erase(angle);
    const size_t colons = name.rfind("::");
    if (colons != std::string::npos)
        name.erase(0, colons + 2);
    return name;
}

// The owner records this component and frees it with itself in DestroyComponents.
TComponent::TComponent(TComponent* owner) {
    if (owner)
        owner->InsertComponent(this);
}

// FDestroying is set first, so a Free reaching this object from now on skips BeforeDestruction.
// Owned components are freed before this one leaves its owner's list.
TComponent::~TComponent() {
    FDestroying = true;
    DestroyComponents();
    if (FOwner)
        FOwner->RemoveComponent(this);
}

// A component belongs to at most one owner. Inserting it again into the same owner removes it and
// appends it, which moves it to the end instead of adding a duplicate.
void TComponent::InsertComponent(TComponent* component) {
    if (component->FOwner)
        component->FOwner->RemoveComponent(component);
    component->FOwner = this;
    FComponents.push_back(component);
}

void TComponent::RemoveComponent(TComponent* component) {
    auto it = std::find(FComponents.begin(), FComponents.end(), component);
    if (it != FComponents.end())
        FComponents.erase(it);
    component->FOwner = nullptr;
}

// Each child is popped and unlinked before Free, so its destructor's RemoveComponent does not
// touch this list. The last-inserted child goes first.
void TComponent::DestroyComponents() {
    while (!FComponents.empty()) {
        TComponent* c = FComponents.back();
        FComponents.pop_back();
        c->FOwner = nullptr;
        c->Free();
    }
}

// BeforeDestruction runs at most once, inside Guard, so an exception from it does not stop the
// delete.
void TComponent::Free() {
    if (!FDestroying) {
        FDestroying = true;
        Guard([this] { BeforeDestruction(); });
    }
    delete this;
}

// ---- TControl ----

TControl::TControl(TComponent* owner) : TComponent(owner) {
    // A font change made from outside turns ParentFont off. While ParentFontChanged copies the
    // parent's font, FTakingParentFont is set, so inherited changes keep ParentFont on.
    Font.OnChange = [this] {
        if (!FTakingParentFont)
            FParentFont = false;
        FontChanged();
    };
}

TControl::~TControl() {
    // Clearing the callback stops font changes made during teardown from reaching this object
    // through the lambda.
    Font.OnChange = nullptr;
    if (FParent)
        FParent->RemoveControl(this);
}

// When a control moves, it leaves its old parent first; for a windowed control that destroys its
// window, and InsertControl makes a new one under the new parent if that parent has a handle.
void TControl::SetParent(TWinControl* parent) {
    if (parent == FParent)
        return;
    if (parent == this)
        throw EInvalidOperation("Элемент управления не может быть родителем самому себе");
    if (FParent)
        FParent->RemoveControl(this);
    if (parent)
        parent->InsertControl(this);
}

// An unchanged rectangle returns early. This matters because Realign calls SetBounds on every
// aligned child.
void TControl::SetBounds(int left, int top, int width, int height) {
    if (left == FLeft && top == FTop && width == FWidth && height == FHeight)
        return;
    FLeft = left;
    FTop = top;
    FWidth = width;
    FHeight = height;
    BoundsChanged();
    if (FParent)
        FParent->ControlChanged(this);
}

// The parent is told so that a shown or hidden aligned control frees or takes its strip.
void TControl::SetVisible(bool value) {
    if (value != FVisible) {
        FVisible = value;
        VisibleChanged();
        if (FParent)
            FParent->ControlChanged(this);
    }
}

// Only the parent's layout changes; this control's own window moves through the SetBounds calls
// that Realign makes.
void TControl::SetAlign(const TAlign& value) {
    if (value == FAlign)
        return;
    FAlign = value;
    if (FParent)
        FParent->Realign();
}

void TControl::SetHint(const std::string& value) {
    FHint = value;
    HintChanged();
}

void TControl::SetShowHint(bool value) {
    FShowHint = value;
    HintChanged();
}

void TControl::SetEnabled(bool value) {
    if (value != FEnabled) {
        FEnabled = value;
        EnabledChanged();
    }
}

void TControl::SetCaption(const std::string& value) {
    FText = value;
    TextChanged();
}

// ParentColor is cleared even when the value is the same, so an explicit color always stops
// inheritance.
void TControl::SetColor(TColor value) {
    FParentColor = false;
    if (value != FColor) {
        FColor = value;
        ColorChanged();
    }
}

void TControl::SetParentColor(bool value) {
    FParentColor = value;
    ParentColorChanged();
}

void TControl::SetParentFont(bool value) {
    FParentFont = value;
    ParentFontChanged();
}

void TControl::ParentFontChanged() {
    if (FParentFont && FParent) {
        FTakingParentFont = true;
        Font.Assign(FParent->Font);
        FTakingParentFont = false;
    }
}

// The color is copied only when it differs. For a windowed control, ColorChanged then pushes it to
// its children, so inheritance runs down until a child has its own color.
void TControl::ParentColorChanged() {
    if (FParentColor && FParent && FParent->FColor != FColor) {
        FColor = FParent->FColor;
        ColorChanged();
    }
}

void TControl::FontChanged() {}

void TControl::ColorChanged() {}

// The handler is copied before the call, so the callable stays alive if the handler reassigns
// OnClick while it runs.
void TControl::Click() {
    if (OnClick) {
        TNotifyEvent handler = OnClick;
        handler(this);
    }
}

// ---- TWinControl ----

TWinControl::TWinControl(TComponent* owner) : TControl(owner) {}

// The window goes first. Children are only unlinked, not freed: freeing them is the owner's task
// through TComponent.
TWinControl::~TWinControl() {
    DestroyHandle();
    for (TControl* c : FControls)
        c->FParent = nullptr;
    FControls.clear();
    if (FBrush)
        DeleteObject(FBrush);
}

// The window is created on first access, even from a const method.
HWND TWinControl::GetHandle() const {
    const_cast<TWinControl*>(this)->HandleNeeded();
    return FHandle;
}

// Ancestors get their windows first. FHandle is checked again because the parent's CreateWnd runs
// CreateChildren, which may already have made this window.
void TWinControl::HandleNeeded() {
    if (FHandle)
        return;
    if (GetParent())
        GetParent()->HandleNeeded();
    if (!FHandle)
        CreateWnd();
}

// A new child takes the parent's font and color (unless it opted out). If the parent already has a
// window, the child's window is made at once.
void TWinControl::InsertControl(TControl* control) {
    FControls.push_back(control);
    control->FParent = this;
    control->ParentFontChanged();
    control->ParentColorChanged();
    if (FHandle)
        if (auto* w = dynamic_cast<TWinControl*>(control))
            w->HandleNeeded();
    ControlChanged(control);
}

// The form's active control is cleared if it is the removed control or any of its descendants: the
// walk goes up from the active control.
void TWinControl::RemoveControl(TControl* control) {
    if (TForm* form = GetParentForm(this)) {
        for (TWinControl* a = form->FActiveControl; a; a = a->GetParent())
            if (a == control) {
                form->FActiveControl = nullptr;
                break;
            }
    }
    auto it = std::find(FControls.begin(), FControls.end(), control);
    if (it != FControls.end())
        FControls.erase(it);
    control->FParent = nullptr;
    // The child object survives; only its window is destroyed, and it gets a new one when it is
    // parented again.
    if (auto* w = dynamic_cast<TWinControl*>(control))
        w->DestroyHandle();
    if (!Destroying())
        ControlChanged(control);
}

// FAligning stops the SetBounds calls inside Realign from starting Realign again.
void TWinControl::ControlChanged(TControl* control) {
    if (!FAligning && control->FAlign != alNone)
        Realign();
}

RECT TWinControl::AlignRect() const {
    const SIZE client = ClientExtent();
    return RECT{0, 0, client.cx, client.cy};
}

// Controls are placed in this order: all alTop, then alBottom, alLeft, alRight, and last alClient.
// Each takes a strip off the remaining rectangle r. Example with a 300x200 client area, a top
// control 30 high and a left control 50 wide: the top control gets (0,0,300,30), the left control
// (0,30,50,170), and the client control the remaining 250x170 at (50,30). Each pass walks a copy
// of the list, so changes to the list during SetBounds do not disturb the loop.
void TWinControl::Realign() {
    if (FAligning)
        return;
    bool any = false;
    for (TControl* c : FControls)
        any = any || (c->FAlign != alNone && c->FVisible);
    if (!any)
        return;
    FAligning = true;
    RECT r = AlignRect();
    for (TAlign a : {alTop, alBottom, alLeft, alRight, alClient}) {
        const std::vector<TControl*> children = FControls;
        for (TControl* c : children) {
            if (c->FAlign != a || !c->FVisible)
                continue;
            // Strips can overrun the area, and widths and heights clamp at 0. Two top controls of
            // 150 in a height of 200 leave the client control 0 high.
            const int w = std::max(0L, r.right - r.left), h = std::max(0L, r.bottom - r.top);
            switch (a) {
            case alTop:
                c->SetBounds(r.left, r.top, w, c->FHeight);
                r.top += c->FHeight;
                break;
            case alBottom:
                c->SetBounds(r.left, r.bottom - c->FHeight, w, c->FHeight);
                r.bottom -= c->FHeight;
                break;
            case alLeft:
                c->SetBounds(r.left, r.top, c->FWidth, h);
                r.left += c->FWidth;
                break;
            case alRight:
                c->SetBounds(r.right - c->FWidth, r.top, c->FWidth, h);
                r.right -= c->FWidth;
                break;
            default:
                c->SetBounds(r.left, r.top, w, h);
                break;
            }
        }
    }
    FAligning = false;
}

// The defaults come from the stored bounds and flags. Subclasses override this to set a base
// class, class style or extra styles.
void TWinControl::CreateParams(TCreateParams& params) {
    params.WinClassName = ClassName();
    params.Style = WS_CHILD | WS_CLIPSIBLINGS;
    if (FVisible)
        params.Style |= WS_VISIBLE;
    if (FTabStop)
        params.Style |= WS_TABSTOP;
    if (!FEnabled)
        params.Style |= WS_DISABLED;
    params.X = FLeft;
    params.Y = FTop;
    params.Width = FWidth;
    params.Height = FHeight;
    params.WndParent = GetParent() ? GetParent()->FHandle : nullptr;
}

// A child needs its parent's window, so this runs only after HandleNeeded on the parent, or from
// CreateChildren.
void TWinControl::CreateWnd() {
    TCreateParams params;
    CreateParams(params);
    const bool child = (params.Style & WS_CHILD) != 0;
    if (child && !params.WndParent)
        throw EInvalidOperation("Элемент управления '" + Name + "' не имеет родительского окна");

    // Our class of this name, registered once; a system base class is extended (its procedure
    // runs behind ours).
    std::wstring className = ToWide(params.WinClassName);
    const std::wstring base = params.BaseClass ? params.BaseClass : L"";
    auto& classes = ClassesByName();
    auto found = classes.find(className);
    // The same class name asked for with another base gets a suffix, such as "TFoo.Window" for a
    // plain class, so both variants stay registered side by side.
    if (found != classes.end() && found->second.base != base) {
        className += L"." + (base.empty() ? std::wstring(L"Window") : base);
        found = classes.find(className);
    }
    if (found == classes.end()) {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        WNDPROC baseProc = DefWindowProcW;
        // Copies the base class's settings and keeps its procedure behind ours. CS_GLOBALCLASS is
        // removed because the new class is local to this module.
        if (!base.empty()) {
            if (!GetClassInfoExW(nullptr, base.c_str(), &wc))
                throw EInvalidOperation("Нет класса окна " + FromWide(base));
            baseProc = wc.lpfnWndProc;
            wc.style &= ~CS_GLOBALCLASS;
        } else {
            wc.style = params.ClassStyle;
            wc.hCursor = LoadCursorW(nullptr, ResourceIdW(IDC_ARROW));
        }
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = StdWndProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = className.c_str();
        wc.lpszMenuName = nullptr;
        const ATOM atom = RegisterClassExW(&wc);
        if (!atom)
            throw EInvalidOperation("Не удалось зарегистрировать класс окна " +
                                    params.WinClassName);
        // Once the atom is recorded, FindControl accepts windows of this class.
        ProcsByAtom()[atom] = baseProc;
        found = classes.emplace(className, WindowClass{base, baseProc}).first;
    }
    FBaseProc = found->second.baseProc;

    // The ID is given once and kept across RecreateWnd, so WM_COMMAND IDs from the new window
    // match GetDlgCtrlID.
    if (child && FControlId == 0)
        FControlId = NextControlId();
    // Messages sent during CreateWindowExW reach StdWndProc before the handle is returned; it
    // takes this pointer on the first of them. The pointer is reset afterwards in case no message
    // came.
    creatingControl = this;
    HWND window =
        CreateWindowExW(params.ExStyle, className.c_str(), ToWide(FText).c_str(), params.Style,
                        params.X, params.Y, params.Width, params.Height, params.WndParent,
                        child ? reinterpret_cast<HMENU>(static_cast<INT_PTR>(FControlId)) : nullptr,
                        GetModuleHandleW(nullptr), nullptr);
    creatingControl = nullptr;
    if (!window)
        throw EInvalidOperation("Не удалось создать окно " + params.WinClassName);
    FHandle = window;
    if (!OwnPainted())
        SendMessageW(FHandle, WM_SETFONT, reinterpret_cast<WPARAM>(Font.GetHandle()), FALSE);
    // The order matters: bounds are read back (the system may adjust them), then the subclass hook
    // and the tooltip run, then the children are made (they need this window as parent), and last
    // the layout is applied.
    UpdateBoundsFromWindow();
    CreateWndDone();
    UpdateToolTip();
    CreateChildren();
    Realign();
}

// The tooltip window is created only once a hint is wanted. After that it stays, and is
// deactivated rather than destroyed when the hint is emptied or ShowHint is off. The text buffer
// only has to last through each SendMessageW.
void TWinControl::UpdateToolTip() {
    if (!FHandle)
        return;
    const bool wanted = GetShowHint() && !GetHint().empty();
    if (!wanted && !FToolTip)
        return;
    std::wstring text = ToWide(GetHint());
    TTTOOLINFOW info{};
    info.cbSize = sizeof info;
    info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    info.hwnd = FHandle;
    info.uId = reinterpret_cast<UINT_PTR>(FHandle);
    info.lpszText = text.data();
    if (!FToolTip) {
        // Owned by the control's window, so it goes with it.
        FToolTip =
            CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                            CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, FHandle,
                            nullptr, GetModuleHandleW(nullptr), nullptr);
        if (!FToolTip)
            return;
        SendMessageW(FToolTip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
    } else {
        SendMessageW(FToolTip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&info));
    }
    SendMessageW(FToolTip, TTM_ACTIVATE, wanted, 0);
}

HWND TWinControl::ToolTipHandle() const {
    return FToolTip;
}

void TWinControl::HintChanged() {
    UpdateToolTip();
}

// Returns true when the handler zeroed the key, which marks it as consumed.
bool TWinControl::DoKeyDown(WORD& key, TShiftState shift) {
    if (OnKeyDown) {
        TKeyEvent handler = OnKeyDown;
        handler(this, key, shift);
    }
    return key == 0;
}

bool TWinControl::DoKeyUp(WORD& key, TShiftState shift) {
    if (OnKeyUp) {
        TKeyEvent handler = OnKeyUp;
        handler(this, key, shift);
    }
    return key == 0;
}

bool TWinControl::DoKeyPress(wchar_t& key) {
    if (OnKeyPress) {
        TKeyPressEvent handler = OnKeyPress;
        handler(this, key);
    }
    return key == 0;
}

// A copy of the list is walked because creating a window can run code that changes FControls.
void TWinControl::CreateChildren() {
    const std::vector<TControl*> children = FControls;
    for (TControl* c : children)
        if (auto* w = dynamic_cast<TWinControl*>(c))
            if (!w->FHandle)
                w->CreateWnd();
}

// User data is cleared in the whole subtree, so messages during DestroyWindow go through ClassProc
// instead of reaching objects. FToolTip is only forgotten: it is owned by the window being
// destroyed.
void TWinControl::Detach() {
    for (TControl* c : FControls)
        if (auto* w = dynamic_cast<TWinControl*>(c))
            w->Detach();
    if (FHandle) {
        SetWindowLongPtrW(FHandle, GWLP_USERDATA, 0);
        FHandle = nullptr;
    }
    FToolTip = nullptr;
}

void TWinControl::DestroyHandle() {
    HWND window = FHandle;
    if (!window)
        return;
    // The windows go without calling back into objects that are on their way out.
    Detach();
    DestroyWindow(window);
}

// The caption, focus and z-order slot are saved first, because DestroyHandle loses them. The new
// window is then put back behind the same sibling.
void TWinControl::RecreateWnd() {
    if (!FHandle)
        return;
    FText = GetCaption();
    const bool focused = Focused();
    HWND previous = GetWindow(FHandle, GW_HWNDPREV);
    DestroyHandle();
    HandleNeeded();
    SetWindowPos(FHandle, previous ? previous : HWND_TOP, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    if (focused)
        ::SetFocus(FHandle);
}

// The screen rectangle is mapped into the parent's client coordinates. A minimized window is
// skipped because its iconic rectangle is not its real size. The fields are written directly, so
// no SetWindowPos loop starts.
void TWinControl::UpdateBoundsFromWindow() {
    if (!FHandle || IsIconic(FHandle))
        return;
    RECT r;
    GetWindowRect(FHandle, &r);
    HWND parent = (GetWindowLongW(FHandle, GWL_STYLE) & WS_CHILD) ? ::GetParent(FHandle) : nullptr;
    if (parent)
        MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&r), 2);
    FLeft = r.left;
    FTop = r.top;
    FWidth = r.right - r.left;
    FHeight = r.bottom - r.top;
}

// Without a window, the frame that CreateParams would give is subtracted. For example, a 1-pixel
// border gives r = {-1,-1,1,1}, so 100x50 becomes 98x48.
SIZE TWinControl::ClientExtent() const {
    if (FHandle) {
        RECT r;
        GetClientRect(FHandle, &r);
        return {r.right, r.bottom};
    }
    TCreateParams params;
    const_cast<TWinControl*>(this)->CreateParams(params);
    RECT r{0, 0, 0, 0};
    AdjustWindowRectEx(&r, params.Style & ~WS_VISIBLE, FALSE, params.ExStyle);
    return {FWidth - (r.right - r.left), FHeight - (r.bottom - r.top)};
}

int TWinControl::GetClientWidth() const {
    return ClientExtent().cx;
}

int TWinControl::GetClientHeight() const {
    return ClientExtent().cy;
}

// The frame is kept. Width 100 with client 96, asked for 200, becomes 204.
void TWinControl::SetClientWidth(int value) {
    SetWidth(FWidth - GetClientWidth() + value);
}

void TWinControl::SetClientHeight(int value) {
    SetHeight(FHeight - GetClientHeight() + value);
}

std::string TWinControl::GetCaption() const {
    return FHandle ? GetWindowText1251(FHandle) : FText;
}

void TWinControl::Invalidate() {
    if (FHandle)
        InvalidateRect(FHandle, nullptr, TRUE);
}

void TWinControl::Update() {
    if (FHandle)
        UpdateWindow(FHandle);
}

// A control can take focus only if it and every ancestor are visible and enabled.
bool TWinControl::CanFocus() const {
    for (const TWinControl* c = this; c; c = c->GetParent())
        if (!c->FVisible || !c->FEnabled)
            return false;
    return true;
}

bool TWinControl::Focused() const {
    return FHandle && GetFocus() == FHandle;
}

// The call goes through the form so the form records its active control; a form or a control with
// no form focuses directly.
void TWinControl::SetFocus() {
    if (TForm* form = GetParentForm(this); form && form != this) {
        form->SetActiveControl(this);
        return;
    }
    HandleNeeded();
    ::SetFocus(FHandle);
}

LRESULT TWinControl::Perform(UINT message, WPARAM wParam, LPARAM lParam) {
    return SendMessageW(GetHandle(), message, wParam, lParam);
}

// Only windows of this process with a class atom we registered are trusted to hold an object
// pointer in user data; any other window gives null.
TWinControl* TWinControl::FindControl(HWND window) {
    if (!window)
        return nullptr;
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != GetCurrentProcessId())
        return nullptr;
    const auto& procs = ProcsByAtom();
    if (procs.find(static_cast<ATOM>(GetClassWord(window, GCW_ATOM))) == procs.end())
        return nullptr;
    return reinterpret_cast<TWinControl*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

void TWinControl::PaintBackground(HDC dc) {
    RECT r;
    GetClientRect(FHandle, &r);
    FillRect(dc, &r, Brush());
}

// The viewport is shifted by this control's offset in the parent, so the parent paints its
// background at the matching place. A control at (10,20) gets origin (-10,-20).
void TWinControl::PaintParentBackground(HDC dc) {
    TWinControl* parent = GetParent();
    if (!parent || !parent->FHandle) {
        PaintBackground(dc);
        return;
    }
    POINT offset{0, 0};
    MapWindowPoints(FHandle, parent->FHandle, &offset, 1);
    POINT old;
    OffsetViewportOrgEx(dc, -offset.x, -offset.y, &old);
    parent->PaintBackground(dc);
    SetViewportOrgEx(dc, old.x, old.y, nullptr);
}

// The brush is created lazily and cached until ColorChanged deletes it.
HBRUSH TWinControl::Brush() const {
    if (!FBrush)
        FBrush = CreateSolidBrush(ColorToRGB(GetColor()));
    return FBrush;
}

// Answers reflected WM_CTLCOLOR* messages. The returned brush stays owned and cached by this
// control.
HBRUSH TWinControl::CNCtlColor(HDC dc, UINT /*message*/) {
    SetTextColor(dc, ColorToRGB(Font.GetColor()));
    SetBkColor(dc, ColorToRGB(GetColor()));
    return Brush();
}

void TWinControl::SetTabStop(bool value) {
    FTabStop = value;
    SetStyleBit(WS_TABSTOP, value);
}

// Does nothing until there is a window; CreateParams reads the stored flags then. The style is
// written only if it changes.
void TWinControl::SetStyleBit(DWORD bit, bool on) {
    if (!FHandle)
        return;
    const DWORD style = static_cast<DWORD>(GetWindowLongW(FHandle, GWL_STYLE));
    const DWORD updated = on ? (style | bit) : (style & ~bit);
    if (updated != style)
        SetWindowLongW(FHandle, GWL_STYLE, static_cast<LONG>(updated));
}

// Without a window there is nothing to move, but the children are still laid out from the stored
// size through ClientExtent.
void TWinControl::BoundsChanged() {
    if (FHandle)
        SetWindowPos(FHandle, nullptr, FLeft, FTop, FWidth, FHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    else
        Realign();
}

void TWinControl::VisibleChanged() {
    if (FHandle)
        ShowWindow(FHandle, FVisible ? SW_SHOWNA : SW_HIDE);
}

void TWinControl::EnabledChanged() {
    if (FHandle) {
        EnableWindow(FHandle, FEnabled);
        Invalidate();
    }
}

void TWinControl::TextChanged() {
    if (FHandle) {
        SetWindowText1251(FHandle, FText);
        if (OwnPainted())
            Invalidate();
    }
}

void TWinControl::FontChanged() {
    if (FHandle) {
        if (OwnPainted())
            Invalidate();
        else
            SendMessageW(FHandle, WM_SETFONT, reinterpret_cast<WPARAM>(Font.GetHandle()), TRUE);
    }
    const std::vector<TControl*> children = FControls;
    for (TControl* c : children)
        c->ParentFontChanged();
}

// The brush is dropped so the next Brush() call builds one in the new color.
void TWinControl::ColorChanged() {
    if (FBrush) {
        DeleteObject(FBrush);
        FBrush = nullptr;
    }
    Invalidate();
    const std::vector<TControl*> children = FControls;
    for (TControl* c : children)
        c->ParentColorChanged();
}

LRESULT TWinControl::DefaultHandler(UINT message, WPARAM wParam, LPARAM lParam) {
    return CallWindowProcW(FBaseProc ? FBaseProc : DefWindowProcW, FHandle, message, wParam,
                           lParam);
}

// Notifications sent to this parent are passed to the child object they came from. A child's CN*
// method returning true means handled. WM_COMMAND also requires the sender's ID to match, so
// commands from foreign IDs fall through.
LRESULT TWinControl::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        if (lParam) {
            HWND from = reinterpret_cast<HWND>(lParam);
            TWinControl* child = FindControl(from);
            if (child && child != this && GetDlgCtrlID(from) == LOWORD(wParam) &&
                child->CNCommand(HIWORD(wParam)))
                return 0;
        }
        break;
    case WM_NOTIFY:
        if (auto* header = reinterpret_cast<NMHDR*>(lParam)) {
            TWinControl* child = FindControl(header->hwndFrom);
            LRESULT result = 0;
            if (child && child != this && child->CNNotify(header, result))
                return result;
        }
        break;
    case WM_DRAWITEM:
        if (auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
            item && item->CtlType != ODT_MENU) {
            TWinControl* child = FindControl(item->hwndItem);
            if (child && child != this && child->CNDrawItem(item))
                return TRUE;
        }
        break;
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSCROLLBAR:
        if (TWinControl* child = FindControl(reinterpret_cast<HWND>(lParam));
            child && child != this)
            return reinterpret_cast<LRESULT>(
                child->CNCtlColor(reinterpret_cast<HDC>(wParam), message));
        break;
    case WM_ERASEBKGND:
        if (OwnPainted()) {
            PaintBackground(reinterpret_cast<HDC>(wParam));
            return 1;
        }
        break;
    case WM_PAINT:
        if (OwnPainted()) {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(FHandle, &ps);
            Paint(dc);
            EndPaint(FHandle, &ps);
            return 0;
        }
        break;
    case WM_PRINTCLIENT:
        if (OwnPainted()) {
            PaintBackground(reinterpret_cast<HDC>(wParam));
            Paint(reinterpret_cast<HDC>(wParam));
            return 0;
        }
        break;
    case WM_GETFONT:
        if (OwnPainted())
            return reinterpret_cast<LRESULT>(Font.GetHandle());
        break;
    case WM_SETCURSOR:
        if (Screen.GetCursor() != crDefault) {
            ::SetCursor(Screen.CursorHandle(Screen.GetCursor()));
            return TRUE;
        }
        break;
    // The base procedure runs first, then the real rectangle is copied back into the fields.
    case WM_WINDOWPOSCHANGED: {
        const LRESULT result = DefaultHandler(message, wParam, lParam);
        UpdateBoundsFromWindow();
        return result;
    }
    case WM_SIZE: {
        const LRESULT result = DefaultHandler(message, wParam, lParam);
        if (wParam != SIZE_MINIMIZED)
            Realign();
        return result;
    }
    case WM_SETFOCUS: {
        const LRESULT result = DefaultHandler(message, wParam, lParam);
        if (TForm* form = GetParentForm(this); form && form != this)
            form->ControlFocused(this);
        return result;
    }
    case WM_KILLFOCUS: {
        const LRESULT result = DefaultHandler(message, wParam, lParam);
        if (OnExit) {
            TNotifyEvent handler = OnExit;
            handler(this);
        }
        return result;
    }
    // Owner-painted controls make their own clicks: the mouse is captured on press, and Click runs
    // only if the button is released inside the client area. Losing capture cancels the click.
    case WM_LBUTTONDOWN:
        if (OwnPainted()) {
            FMouseDown = true;
            SetCapture(FHandle);
        }
        break;
    case WM_LBUTTONUP:
        if (OwnPainted() && FMouseDown) {
            FMouseDown = false;
            ReleaseCapture();
            RECT r;
            GetClientRect(FHandle, &r);
            const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            if (PtInRect(&r, p))
                Click();
            return 0;
        }
        break;
    case WM_CAPTURECHANGED:
        FMouseDown = false;
        break;
    }
    return DefaultHandler(message, wParam, lParam);
}

// Binds the object on the window's first message through creatingControl. Windows with no object
// use their class's system procedure.
LRESULT CALLBACK TWinControl::StdWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* control = reinterpret_cast<TWinControl*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!control && creatingControl) {
        control = creatingControl;
        creatingControl = nullptr;
        control->FHandle = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(control));
    }
    if (!control)
        return CallWindowProcW(ClassProc(window), window, message, wParam, lParam);

    // WM_NCDESTROY is the last message, so the object is unbound after the base procedure has
    // handled it.
    if (message == WM_NCDESTROY) {
        const LRESULT result = control->DefaultHandler(message, wParam, lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        control->FHandle = nullptr;
        return result;
    }
    // CM_RELEASE frees the form object behind this window unless an abort is pending; other
    // controls ignore it.
    if (message == CM_RELEASE) {
        if (!barrier_detail::AbortPending())
            if (auto* form = dynamic_cast<TForm*>(control))
                form->Free();
        return 0;
    }
    // While the program is being ended, its windows only do what their classes do.
    if (barrier_detail::AbortPending())
        return control->DefaultHandler(message, wParam, lParam);

    LRESULT result = 0;
    // When Guard reports failure the result is 0. For WM_PAINT the region is validated, so the
    // system does not keep sending WM_PAINT for a window whose painting failed.
    if (!Guard([&] { result = control->WndProc(message, wParam, lParam); })) {
        result = 0;
        if (message == WM_PAINT)
            ValidateRect(window, nullptr);
    }
    return result;
}

// ---- free routines ----

TShiftState KeyShiftState() {
    // A set high bit, which makes the value negative, means the key or mouse button is down right
    // now.
    TShiftState shift;
    if (GetKeyState(VK_SHIFT) < 0)
        shift << ssShift;
    if (GetKeyState(VK_CONTROL) < 0)
        shift << ssCtrl;
    if (GetKeyState(VK_MENU) < 0)
        shift << ssAlt;
    if (GetKeyState(VK_LBUTTON) < 0)
        shift << ssLeft;
    if (GetKeyState(VK_RBUTTON) < 0)
        shift << ssRight;
    if (GetKeyState(VK_MBUTTON) < 0)
        shift << ssMiddle;
    return shift;
}

// Depth-first and pre-order: a parent is visited before its children. Each level's children are
// copied first, so f may change the lists.
void ForEachControl(TWinControl* root, const std::function<void(TControl*)>& f) {
    if (!root)
        return;
    const int n = root->ControlCount();
    std::vector<TControl*> children;
    for (int i = 0; i < n; ++i)
        children.push_back(root->Controls(i));
    for (TControl* c : children) {
        f(c);
        if (auto* w = dynamic_cast<TWinControl*>(c))
            ForEachControl(w, f);
    }
}

// Only the first single '&' counts, and "&&" is a literal ampersand. The comparison ignores case.
// "Save && &Quit" matches 'q'. A trailing '&' is never a marker.
bool IsAccel(wchar_t ch, const std::string& caption) {
    const std::wstring text = ToWide(caption);
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != L'&')
            continue;
        if (text[i + 1] == L'&') {
            ++i;
            continue;
        }
        wchar_t a[2] = {text[i + 1], 0}, b[2] = {ch, 0};
        CharUpperW(a);
        CharUpperW(b);
        return a[0] == b[0];
    }
    return false;
}

// Walks to the topmost ancestor and returns it only if it is a TForm. An unparented non-form
// control gives null.
TForm* GetParentForm(TControl* control) {
    if (!control)
        return nullptr;
    while (control->GetParent())
        control = control->GetParent();
    return dynamic_cast<TForm*>(control);
}
