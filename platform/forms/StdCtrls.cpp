/*
 * Implements standard controls on top of Win32 window classes: a self-painted label, BUTTON, EDIT,
 * LISTBOX and multiline EDIT controls, a self-painted group box, check boxes and radio buttons,
 * plus string lists that feed the list box and the memo. Each control adds its window class and
 * style bits in CreateParams from its fields. CreateWndDone sends the values that only a message
 * can set once the window exists. Setters store the field and, when a handle exists, send the
 * matching message or recreate the window. Command notification codes arrive in CNCommand and
 * become Click or OnChange. TListStrings reports each edit through OnChange, which the list box
 * mirrors into its window, while TMemoStrings reads and writes lines through the memo's caption.
 */
#include <windows.h>

#include "StdCtrls.h"

#include "WideText.h"

#include <algorithm>
#include <sstream>

// ---- TLabel ----

TLabel::TLabel(TComponent* owner) : TWinControl(owner) {
    // Default size before AdjustBounds, which changes it only when AutoSize is on.
    FWidth = 65;
    FHeight = 13;
    SetParentColor(true);
}

// Paint and AdjustBounds share these flags, so the measured size matches what is drawn. For
// example, word wrap on, accelerator off and centred gives DT_EXPANDTABS | DT_WORDBREAK |
// DT_NOPREFIX | DT_CENTER.
UINT TLabel::DrawFlags() const {
    UINT flags = DT_EXPANDTABS;
    if (FWordWrap)
        flags |= DT_WORDBREAK;
    if (!FShowAccelChar)
        flags |= DT_NOPREFIX;
    if (FAlignment == taCenter)
        flags |= DT_CENTER;
    else if (FAlignment == taRightJustify)
        flags |= DT_RIGHT;
    return flags;
}

void TLabel::CreateParams(TCreateParams& params) {
    TWinControl::CreateParams(params);
    // Keeps the window style in step with DT_NOPREFIX in DrawFlags; SetShowAccelChar changes it
    // later through SetStyleBit.
    if (!FShowAccelChar)
        params.Style |= SS_NOPREFIX;
}

LRESULT TLabel::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // DLGC_STATIC tells dialog key handling that the label takes no keys.
    if (message == WM_GETDLGCODE)
        return DLGC_STATIC;
    return TWinControl::WndProc(message, wParam, lParam);
}

void TLabel::PaintBackground(HDC dc) {
    // A transparent label shows the parent's background under its text instead of filling with its
    // own color.
    if (FTransparent)
        PaintParentBackground(dc);
    else
        TWinControl::PaintBackground(dc);
}

void TLabel::Paint(HDC dc) {
    RECT r;
    GetClientRect(FHandle, &r);
    const std::wstring text = ToWide(FText);
    HGDIOBJ oldFont = SelectObject(dc, Font.GetHandle());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, FEnabled ? ColorToRGB(Font.GetColor()) : GetSysColor(COLOR_GRAYTEXT));
    const UINT flags = DrawFlags();
    // For a centred or bottom layout, the text is measured on a copy of the rect and the top is
    // moved down by the free space, or by half of it when centred. For example, a client height of
    // 40 and a text height of 13 leave 27 free, so centring moves the top down by 13 and bottom
    // layout moves it by 27.
    if (FLayout != tlTop) {
        RECT need = r;
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &need, flags | DT_CALCRECT);
        const int free = (r.bottom - r.top) - (need.bottom - need.top);
        r.top += FLayout == tlCenter ? free / 2 : free;
    }
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, flags);
    SelectObject(dc, oldFont);
}

void TLabel::AdjustBounds() {
    if (!FAutoSize)
        return;
    // Empty text is measured as one space, so an autosized empty label keeps one line of height
    // instead of collapsing to zero.
    const std::wstring text = ToWide(FText.empty() ? std::string(" ") : FText);
    // A screen DC is used because the label may not have a window yet.
    HDC dc = GetDC(nullptr);
    HGDIOBJ oldFont = SelectObject(dc, Font.GetHandle());
    // With word wrap the width is fixed and only the height is measured. Without it, a right edge
    // of 0 lets DT_CALCRECT widen the rect to fit the text.
    RECT r{0, 0, FWordWrap ? FWidth : 0, 0};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DrawFlags() | DT_CALCRECT);
    SelectObject(dc, oldFont);
    ReleaseDC(nullptr, dc);
    // Only width and height change; left and top stay where they are.
    SetBounds(FLeft, FTop, FWordWrap ? FWidth : static_cast<int>(r.right),
              static_cast<int>(r.bottom));
}

void TLabel::TextChanged() {
    TWinControl::TextChanged();
    // The text and font changes both re-measure after the base class has handled them.
    AdjustBounds();
}

void TLabel::FontChanged() {
    TWinControl::FontChanged();
    AdjustBounds();
}

void TLabel::SetAlignment(const TAlignment& value) {
    FAlignment = value;
    Invalidate();
}

void TLabel::SetLayout(const TTextLayout& value) {
    FLayout = value;
    Invalidate();
}

void TLabel::SetWordWrap(bool value) {
    FWordWrap = value;
    // Wrapping changes both the autosized bounds and the drawing, so both are redone.
    AdjustBounds();
    Invalidate();
}

void TLabel::SetAutoSize(bool value) {
    FAutoSize = value;
    AdjustBounds();
}

void TLabel::SetTransparent(bool value) {
    FTransparent = value;
    Invalidate();
}

void TLabel::SetShowAccelChar(bool value) {
    FShowAccelChar = value;
    // Keeps SS_NOPREFIX in the live window in line with the new value, as CreateParams does at
    // creation.
    SetStyleBit(SS_NOPREFIX, !value);
    AdjustBounds();
    Invalidate();
}

// ---- TButton ----

TButton::TButton(TComponent* owner) : TWinControl(owner) {
    FWidth = 75;
    FHeight = 25;
    SetTabStop(true);
    SetParentColor(true);
}

void TButton::CreateParams(TCreateParams& params) {
    TWinControl::CreateParams(params);
    params.BaseClass = L"BUTTON";
    // FLookDefault records the style the window is created with, so that SetLook sends BM_SETSTYLE
    // only when the look really changes.
    params.Style |= FDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
    FLookDefault = FDefault;
}

void TButton::SetLook(bool asDefault) {
    // Without a handle there is nothing to restyle; CreateParams sets FLookDefault when the window
    // is made.
    if (FHandle && asDefault != FLookDefault) {
        FLookDefault = asDefault;
        ApplyLook();
    }
}

void TButton::ApplyLook() {
    // A TRUE lParam makes the button redraw with the new style at once.
    SendMessageW(FHandle, BM_SETSTYLE, FLookDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
}

void TButton::SetDefault(bool value) {
    FDefault = value;
    // Focus held by a control on another form is treated as no focus, so the look then follows
    // FDefault alone.
    TWinControl* focused = FindControl(GetFocus());
    if (focused && GetParentForm(focused) != GetParentForm(this))
        focused = nullptr;
    FocusChanged(focused);
}

void TButton::FocusChanged(TWinControl* focused) {
    // When a button has focus, only that button looks default. When focus is on some other control
    // or on none, the look follows FDefault.
    auto* button = dynamic_cast<TButton*>(focused);
    SetLook(button ? button == this : FDefault);
}

void TButton::Click() {
    // A ModalResult other than mrNone is copied to the parent form before the base Click runs.
    // Without a parent form, the press is only a click.
    if (ModalResult != mrNone)
        if (TForm* form = GetParentForm(this))
            form->ModalResult = ModalResult;
    TWinControl::Click();
}

bool TButton::DialogChar(wchar_t ch) {
    // Returns false when the character is not this button's accelerator or the button cannot take
    // focus, so the character can go on to other controls.
    if (!IsAccel(ch, FText) || !CanFocus())
        return false;
    Click();
    return true;
}

bool TButton::CNCommand(WORD code) {
    if (code != BN_CLICKED)
        return false;
    // A press that reaches a disabled button (posted from outside) is not one.
    for (const TWinControl* c = this; c; c = c->GetParent())
        if (!c->GetEnabled())
            return true;
    // Reached only when the button and every ancestor are enabled.
    Click();
    return true;
}

// ---- TEdit ----

TEdit::TEdit(TComponent* owner) : TWinControl(owner) {
    FWidth = 121;
    FHeight = 21;
    SetTabStop(true);
    // Uses the window color rather than taking the parent's color as labels and buttons do.
    Color = clWindow;
}

void TEdit::CreateParams(TCreateParams& params) {
    TWinControl::CreateParams(params);
    params.BaseClass = L"EDIT";
    // ES_AUTOHSCROLL lets the text scroll past the visible width. Read-only is set here at
    // creation and later through EM_SETREADONLY.
    params.Style |= ES_AUTOHSCROLL | (FReadOnly ? ES_READONLY : 0);
    params.ExStyle |= WS_EX_CLIENTEDGE;
}

void TEdit::CreateWndDone() {
    // The length limit can only be sent once the window exists. In Win32, a limit of 0 means the
    // control's default maximum.
    SendMessageW(FHandle, EM_LIMITTEXT, static_cast<WPARAM>(FMaxLength), 0);
}

void TEdit::SetReadOnly(bool value) {
    FReadOnly = value;
    if (FHandle)
        SendMessageW(FHandle, EM_SETREADONLY, value, 0);
}

void TEdit::SetMaxLength(const int& value) {
    // Negative lengths are clamped to 0.
    FMaxLength = value < 0 ? 0 : value;
    if (FHandle)
        SendMessageW(FHandle, EM_LIMITTEXT, static_cast<WPARAM>(FMaxLength), 0);
}

void TEdit::SelectAll() {
    if (FHandle)
        SendMessageW(FHandle, EM_SETSEL, 0, -1);
}

bool TEdit::CNCommand(WORD code) {
    if (code != EN_CHANGE)
        return false;
    // The window owns the text while it exists, so FText is read back through GetWindowText1251
    // before handlers see it.
    FText = GetWindowText1251(FHandle);
    Change();
    return true;
}

void TEdit::TextChanged() {
    TWinControl::TextChanged();
    // With a window, the window tells of the change.
    if (!FHandle)
        Change();
}

void TEdit::Change() {
    if (OnChange) {
        // The handler is called through a local copy, so it runs on its own copy even if it
        // reassigns OnChange.
        TNotifyEvent handler = OnChange;
        handler(this);
    }
}

// ---- TCheckBox ----

TCheckBox::TCheckBox(TComponent* owner) : TWinControl(owner) {
    FWidth = 97;
    FHeight = 17;
    SetTabStop(true);
    SetParentColor(true);
}

void TCheckBox::CreateParams(TCreateParams& params) {
    TWinControl::CreateParams(params);
    params.BaseClass = L"BUTTON";
    // BS_CHECKBOX does not toggle itself, so all toggling goes through SetChecked in CNCommand and
    // DialogChar.
    params.Style |= BS_CHECKBOX;
}

void TCheckBox::CreateWndDone() {
    // Pushes the state stored before creation into the new window.
    SendMessageW(FHandle, BM_SETCHECK, FChecked ? BST_CHECKED : BST_UNCHECKED, 0);
}

bool TCheckBox::GetChecked() const {
    // While the window exists it holds the state; FChecked is used only when there is no handle.
    if (FHandle)
        return SendMessageW(FHandle, BM_GETCHECK, 0, 0) == BST_CHECKED;
    return FChecked;
}

void TCheckBox::SetChecked(bool value) {
    // Setting the current state again does nothing and fires no Click.
    if (value == GetChecked())
        return;
    FChecked = value;
    if (FHandle)
        SendMessageW(FHandle, BM_SETCHECK, value ? BST_CHECKED : BST_UNCHECKED, 0);
    // Click fires on every real change, including changes made from code.
    Click();
}

bool TCheckBox::CNCommand(WORD code) {
    if (code != BN_CLICKED)
        return false;
    for (const TWinControl* c = this; c; c = c->GetParent())
        if (!c->GetEnabled())
            return true;
    // Toggling goes through SetChecked, so a click from the window raises Click like one made from
    // code.
    SetChecked(!GetChecked());
    return true;
}

bool TCheckBox::DialogChar(wchar_t ch) {
    if (!IsAccel(ch, FText) || !CanFocus())
        return false;
    // Focus moves first, then the box toggles, as a mouse click would do.
    SetFocus();
    SetChecked(!GetChecked());
    return true;
}

// ---- TStrings ----

TObject* TStrings::GetObject(int index) const {
    // The base class stores no objects: it checks the index and always returns null.
    CheckIndex(index, Count());
    return nullptr;
}

void TStrings::PutObject(int index, TObject*) {
    // Only checks the index; the object is dropped.
    CheckIndex(index, Count());
}

void TStrings::CheckIndex(int index, int count) const {
    // ListIndexError is raised for any index outside 0..count-1. Inserts pass Count() + 1 as the
    // count so that appending at the end is allowed.
    if (index < 0 || index >= count)
        ListIndexError(index);
}

int TStrings::AddObject(const std::string& s, TObject* object) {
    // The new item goes at the old Count, and that index is returned.
    const int index = Count();
    InsertObject(index, s, object);
    return index;
}

void TStrings::AddStrings(const TStringList& list) {
    for (const std::string& s : list.Items)
        Add(s);
}

void TStrings::Assign(const TStringList& list) {
    // Replaces the contents: everything is cleared, then each line of the list is added.
    Clear();
    AddStrings(list);
}

// Copies every line through Get into a TStringList, so IndexOf, GetText and SaveToFile reuse that
// class. Each call builds the whole copy anew.
TStringList TStrings::ToStringList() const {
    TStringList list;
    const int n = Count();
    for (int i = 0; i < n; ++i)
        list.Add(Get(i));
    return list;
}

int TStrings::IndexOf(const std::string& s) const {
    return ToStringList().IndexOf(s);
}

int TStrings::IndexOfObject(const TObject* object) const {
    const int n = Count();
    // Searches linearly and returns the first match. In the base class every object is null, so a
    // null search returns 0 for any non-empty list.
    for (int i = 0; i < n; ++i)
        if (GetObject(i) == object)
            return i;
    return -1;
}

std::string TStrings::GetText() const {
    return ToStringList().Text();
}

void TStrings::SetText(const std::string& text) {
    TStringList list;
    // TStringList splits the text into lines, and Assign then replaces the contents with them.
    list.SetText(text);
    Assign(list);
}

void TStrings::LoadFromFile(const std::string& fileName) {
    TStringList list;
    list.LoadFromFile(fileName);
    // The file is read whole through TStringList, and its text is then applied through SetText.
    SetText(list.Text());
}

void TStrings::LoadFromStream(std::istream& stream) {
    std::ostringstream data;
    // Reads the whole stream into memory before splitting it into lines.
    data << stream.rdbuf();
    SetText(data.str());
}

void TStrings::SaveToFile(const std::string& fileName) const {
    ToStringList().SaveToFile(fileName);
}

// ---- TListStrings ----

std::string TListStrings::Get(int index) const {
    CheckIndex(index, Count());
    // Each item holds its text and an object pointer that the list does not manage.
    return FItems[static_cast<size_t>(index)].Text;
}

void TListStrings::Put(int index, const std::string& s) {
    CheckIndex(index, Count());
    FItems[static_cast<size_t>(index)].Text = s;
    // OnChange passes the kind of change and the index, so an observer can update just that row.
    // Whole-list changes pass chReset with -1.
    if (OnChange)
        OnChange(chPut, index);
}

TObject* TListStrings::GetObject(int index) const {
    CheckIndex(index, Count());
    return FItems[static_cast<size_t>(index)].Object;
}

void TListStrings::PutObject(int index, TObject* object) {
    CheckIndex(index, Count());
    FItems[static_cast<size_t>(index)].Object = object;
}

void TListStrings::InsertObject(int index, const std::string& s, TObject* object) {
    // The index may equal Count, which appends.
    CheckIndex(index, Count() + 1);
    FItems.insert(FItems.begin() + index, Item{s, object});
    if (OnChange)
        OnChange(chInsert, index);
}

void TListStrings::Delete(int index) {
    CheckIndex(index, Count());
    FItems.erase(FItems.begin() + index);
    if (OnChange)
        OnChange(chDelete, index);
}

void TListStrings::Clear() {
    FItems.clear();
    if (OnChange)
        OnChange(chReset, -1);
}

void TListStrings::SetText(const std::string& text) {
    TStringList list;
    list.SetText(text);
    // Replaces every item with objects set to null and sends one chReset instead of one insert per
    // line.
    FItems.clear();
    for (const std::string& s : list.Items)
        FItems.push_back(Item{s, nullptr});
    if (OnChange)
        OnChange(chReset, -1);
}

// ---- TCustomListBox ----

TCustomListBox::TCustomListBox(TComponent* owner) : TWinControl(owner) {
    FWidth = 121;
    FHeight = 97;
    SetTabStop(true);
    Color = clWindow;
    // Every change to Items is mirrored into the window by ItemsChanged. The lambda captures this,
    // so the destructor clears it.
    Items.OnChange = [this](TListStrings::TChange change, int index) {
        ItemsChanged(change, index);
    };
}

TCustomListBox::~TCustomListBox() {
    // Clearing it stops Items, which is destroyed after this body, from calling back into the list
    // box.
    Items.OnChange = nullptr;
}

void TCustomListBox::CreateParams(TCreateParams& params) {
    TWinControl::CreateParams(params);
    params.BaseClass = L"LISTBOX";
    // LBS_NOTIFY makes the window send the LBN_SELCHANGE and LBN_DBLCLK codes that CNCommand
    // handles. LBS_NOINTEGRALHEIGHT keeps the exact height that was set.
    params.Style |= WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT;
    if (FColumns > 0)
        params.Style |= LBS_MULTICOLUMN | WS_HSCROLL;
    if (OwnerDrawn())
        params.Style |= LBS_OWNERDRAWFIXED | LBS_HASSTRINGS;
    if (FBorderStyle == bsSingle)
        params.ExStyle |= WS_EX_CLIENTEDGE;
}

void TCustomListBox::CreateWndDone() {
    // Sets the item height, then fills the window from Items, then sets the column width, which
    // depends on the client size.
    SendMessageW(FHandle, LB_SETITEMHEIGHT, 0, MAKELPARAM(FItemHeight, 0));
    // The qualified call runs this class's version directly, without virtual dispatch.
    TCustomListBox::ItemsChanged(TListStrings::chReset, -1);
    ApplyColumnWidth();
}

void TCustomListBox::ItemsChanged(TListStrings::TChange change, int index) {
    // Without a window only FItemIndex is checked: an index past the new count becomes -1.
    if (!FHandle) {
        if (FItemIndex >= Items.Count())
            FItemIndex = -1;
        return;
    }
    // The selection is taken before the change so that a replaced row can be selected again.
    const int selected = GetItemIndex();
    switch (change) {
    case TListStrings::chPut:
        // A put is a delete followed by the insert below at the same index. Deleting the row drops
        // its selection, so it is restored when that row was selected. For example, with row 2
        // selected, Put(2) deletes row 2, inserts the new text at 2 and selects 2 again.
        SendMessageW(FHandle, LB_DELETESTRING, static_cast<WPARAM>(index), 0);
        [[fallthrough]];
    case TListStrings::chInsert: {
        const std::wstring text = ToWide(Items.Get(index));
        SendMessageW(FHandle, LB_INSERTSTRING, static_cast<WPARAM>(index),
                     reinterpret_cast<LPARAM>(text.c_str()));
        if (change == TListStrings::chPut && selected == index)
            SendMessageW(FHandle, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
        break;
    }
    case TListStrings::chDelete:
        SendMessageW(FHandle, LB_DELETESTRING, static_cast<WPARAM>(index), 0);
        break;
    case TListStrings::chReset: {
        // Redraw is off during the refill, so the window does not repaint once per added item.
        SendMessageW(FHandle, WM_SETREDRAW, FALSE, 0);
        SendMessageW(FHandle, LB_RESETCONTENT, 0, 0);
        const int n = Items.Count();
        for (int i = 0; i < n; ++i) {
            const std::wstring text = ToWide(Items.Get(i));
            SendMessageW(FHandle, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        }
        SendMessageW(FHandle, WM_SETREDRAW, TRUE, 0);
        // The index kept from before the refill selects its row again if it is still in range.
        if (FItemIndex >= 0 && FItemIndex < n)
            SendMessageW(FHandle, LB_SETCURSEL, static_cast<WPARAM>(FItemIndex), 0);
        Invalidate();
        break;
    }
    }
    // After every change the index is read back from the window, so inserts and deletes before the
    // selection move it the way the control does.
    FItemIndex = GetItemIndex();
}

int TCustomListBox::GetItemIndex() const {
    if (FHandle) {
        const LRESULT i = SendMessageW(FHandle, LB_GETCURSEL, 0, 0);
        // LB_ERR means nothing is selected, which is reported as -1.
        return i == LB_ERR ? -1 : static_cast<int>(i);
    }
    return FItemIndex;
}

void TCustomListBox::SetItemIndex(const int& value) {
    // Any value out of range, including -1, clears the selection. A WPARAM of -1 clears it in the
    // window too.
    FItemIndex = value >= 0 && value < Items.Count() ? value : -1;
    if (FHandle)
        SendMessageW(FHandle, LB_SETCURSEL, static_cast<WPARAM>(FItemIndex), 0);
}

void TCustomListBox::SetItemHeight(const int& value) {
    // Heights below 1 are clamped to 1.
    FItemHeight = value < 1 ? 1 : value;
    if (FHandle) {
        SendMessageW(FHandle, LB_SETITEMHEIGHT, 0, MAKELPARAM(FItemHeight, 0));
        Invalidate();
    }
}

void TCustomListBox::SetColumns(const int& value) {
    const int columns = value < 0 ? 0 : value;
    if (columns == FColumns)
        return;
    // Only a change between zero and a positive count adds or removes LBS_MULTICOLUMN, which needs
    // a new window. For example, 0 to 2 recreates the window, while 2 to 3 only resets the column
    // width.
    const bool restyle = (columns > 0) != (FColumns > 0);
    // The selection is saved before the window may be destroyed, so the chReset in CreateWndDone
    // can select it again.
    FItemIndex = GetItemIndex();
    FColumns = columns;
    if (restyle)
        RecreateWnd();
    else
        ApplyColumnWidth();
}

void TCustomListBox::SetBorderStyle(const TBorderStyle& value) {
    // Any value other than bsNone is treated as bsSingle, and the window is always recreated, even
    // when the style is unchanged.
    FBorderStyle = value == bsNone ? bsNone : bsSingle;
    FItemIndex = GetItemIndex();
    RecreateWnd();
}

int TCustomListBox::GetTopIndex() const {
    // Reports 0 while there is no window.
    return FHandle ? static_cast<int>(SendMessageW(FHandle, LB_GETTOPINDEX, 0, 0)) : 0;
}

void TCustomListBox::SetTopIndex(const int& value) {
    if (FHandle)
        SendMessageW(FHandle, LB_SETTOPINDEX, static_cast<WPARAM>(value), 0);
}

int TCustomListBox::ItemAtPos(POINT p) const {
    if (!FHandle)
        return -1;
    RECT client;
    GetClientRect(FHandle, &client);
    // Points outside the client area are rejected first, because LB_ITEMFROMPOINT still returns
    // the nearest item for them.
    if (!PtInRect(&client, p))
        return -1;
    const LRESULT r = SendMessageW(FHandle, LB_ITEMFROMPOINT, 0, MAKELPARAM(p.x, p.y));
    // A nonzero high word means the point lies outside every item.
    if (HIWORD(r) != 0)
        return -1;
    const int index = LOWORD(r);
    // Indexes past the last item are rejected as well.
    return index < Items.Count() ? index : -1;
}

RECT TCustomListBox::ItemRect(int index) const {
    RECT r{0, 0, 0, 0};
    // Returns an empty rect while there is no window.
    if (FHandle)
        SendMessageW(FHandle, LB_GETITEMRECT, static_cast<WPARAM>(index),
                     reinterpret_cast<LPARAM>(&r));
    return r;
}

void TCustomListBox::ApplyColumnWidth() {
    if (!FHandle || FColumns <= 0)
        return;
    RECT r;
    GetClientRect(FHandle, &r);
    // Each column gets an equal share of the client width, and at least 1. For example, a width of
    // 250 and 3 columns give 83.
    const int width = r.right / FColumns;
    SendMessageW(FHandle, LB_SETCOLUMNWIDTH, static_cast<WPARAM>(width > 0 ? width : 1), 0);
}

void TCustomListBox::BoundsChanged() {
    TWinControl::BoundsChanged();
    // A resize changes the client width, so the column width is computed again.
    ApplyColumnWidth();
}

bool TCustomListBox::CNCommand(WORD code) {
    switch (code) {
    case LBN_SELCHANGE:
        // The stored index is refreshed before Click, so handlers read the new selection.
        FItemIndex = GetItemIndex();
        Click();
        return true;
    case LBN_DBLCLK:
        if (OnDblClick) {
            TNotifyEvent handler = OnDblClick;
            handler(this);
        }
        return true;
    }
    // All other notification codes are left unhandled.
    return false;
}

// ---- TMemo ----

TMemo::TMemo(TComponent* owner) : TWinControl(owner) {
    FWidth = 185;
    FHeight = 89;
    SetTabStop(true);
    Color = clWindow;
}

void TMemo::CreateParams(TCreateParams& params) {
    TWinControl::CreateParams(params);
    params.BaseClass = L"EDIT";
    // ES_AUTOHSCROLL is added only without word wrap; with wrap the edit breaks lines at its
    // width.
    params.Style |= ES_MULTILINE | ES_AUTOVSCROLL;
    if (!FWordWrap)
        params.Style |= ES_AUTOHSCROLL;
    if (WantReturns)
        params.Style |= ES_WANTRETURN;
    if (FReadOnly)
        params.Style |= ES_READONLY;
    if (FAlignment == taCenter)
        params.Style |= ES_CENTER;
    else if (FAlignment == taRightJustify)
        params.Style |= ES_RIGHT;
    if (FScrollBars == ssVertical || FScrollBars == ssBoth)
        params.Style |= WS_VSCROLL;
    if (FScrollBars == ssHorizontal || FScrollBars == ssBoth)
        params.Style |= WS_HSCROLL;
    if (FBorderStyle == bsSingle)
        params.ExStyle |= WS_EX_CLIENTEDGE;
}

void TMemo::CreateWndDone() {
    // Applies the stored length limit once the window exists, as TEdit does.
    SendMessageW(FHandle, EM_LIMITTEXT, static_cast<WPARAM>(FMaxLength), 0);
}

void TMemo::Recreate() {
    RecreateWnd();
}

void TMemo::SetReadOnly(bool value) {
    FReadOnly = value;
    if (FHandle)
        SendMessageW(FHandle, EM_SETREADONLY, value, 0);
}

void TMemo::SetWordWrap(bool value) {
    // Word wrap, scroll bars, alignment and border are style bits fixed at creation, so these
    // setters recreate the window, and only when the value really changes.
    if (value != FWordWrap) {
        FWordWrap = value;
        Recreate();
    }
}

void TMemo::SetScrollBars(const TScrollStyle& value) {
    if (value != FScrollBars) {
        FScrollBars = value;
        Recreate();
    }
}

void TMemo::SetAlignment(const TAlignment& value) {
    if (value != FAlignment) {
        FAlignment = value;
        Recreate();
    }
}

void TMemo::SetBorderStyle(const TBorderStyle& value) {
    // Normalized as in the list box; here the window is recreated only when the style changes.
    const TBorderStyle style = value == bsNone ? bsNone : bsSingle;
    if (style != FBorderStyle) {
        FBorderStyle = style;
        Recreate();
    }
}

void TMemo::SetMaxLength(const int& value) {
    FMaxLength = value < 0 ? 0 : value;
    if (FHandle)
        SendMessageW(FHandle, EM_LIMITTEXT, static_cast<WPARAM>(FMaxLength), 0);
}

void TMemo::SelectAll() {
    if (FHandle)
        SendMessageW(FHandle, EM_SETSEL, 0, -1);
}

int TMemo::FirstVisibleLine() const {
    return FHandle ? static_cast<int>(SendMessageW(FHandle, EM_GETFIRSTVISIBLELINE, 0, 0)) : 0;
}

LRESULT TMemo::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_GETDLGCODE) {
        // The edit asks for every key; Tab and Esc stay the form's unless wanted, Enter too when
        // the memo does not take it.
        LRESULT code = DefaultHandler(message, wParam, lParam);
        code &= ~static_cast<LRESULT>(DLGC_WANTALLKEYS | DLGC_WANTTAB | DLGC_WANTMESSAGE);
        code |= DLGC_WANTARROWS | DLGC_WANTCHARS | DLGC_HASSETSEL;
        if (WantTabs)
            code |= DLGC_WANTTAB;
        // lParam points to the message being checked, or is null. Only an Enter key-down claims
        // it, and only when WantReturns is set.
        if (auto* msg = reinterpret_cast<MSG*>(lParam);
            msg && msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN && WantReturns)
            code |= DLGC_WANTMESSAGE;
        return code;
    }
    return TWinControl::WndProc(message, wParam, lParam);
}

bool TMemo::CNCommand(WORD code) {
    if (code != EN_CHANGE)
        return false;
    // As in TEdit, FText is read from the window before OnChange runs.
    FText = GetWindowText1251(FHandle);
    if (OnChange) {
        TNotifyEvent handler = OnChange;
        handler(this);
    }
    return true;
}

void TMemo::TextChanged() {
    TWinControl::TextChanged();
    // Without a window no EN_CHANGE will come, so the event is raised here instead.
    if (!FHandle && OnChange) {
        TNotifyEvent handler = OnChange;
        handler(this);
    }
}

namespace {

// Lines of a text: breaks at CR LF, LF or CR; a break at the very end starts no line.
std::vector<std::string> SplitLines(const std::string& text) {
    // For example, "a\r\nb\n" gives {"a", "b"}, "a\n\nb" gives {"a", "", "b"}, "\n" gives {""} and
    // "" gives no lines.
    std::vector<std::string> lines;
    std::string line;
    bool open = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(line);
            line.clear();
            open = false;
            // The LF after a CR is skipped, so CR LF counts as one break.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            line += c;
            open = true;
        }
    }
    if (open)
        lines.push_back(line);
    return lines;
}

// Puts CR LF between the lines but none after the last. So "a\nb\n" split and joined becomes
// "a\r\nb".
std::string JoinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i)
            text += "\r\n";
        text += lines[i];
    }
    return text;
}

} // namespace

// Every access splits the current caption again; nothing is cached, so each Count or Get costs a
// full split.
std::vector<std::string> TMemo::TMemoStrings::Split() const {
    return SplitLines(FMemo->GetCaption());
}

void TMemo::TMemoStrings::Join(const std::vector<std::string>& lines) {
    FMemo->SetCaption(JoinLines(lines));
}

int TMemo::TMemoStrings::Count() const {
    return static_cast<int>(Split().size());
}

std::string TMemo::TMemoStrings::Get(int index) const {
    const std::vector<std::string> lines = Split();
    CheckIndex(index, static_cast<int>(lines.size()));
    return lines[static_cast<size_t>(index)];
}

void TMemo::TMemoStrings::Put(int index, const std::string& s) {
    std::vector<std::string> lines = Split();
    CheckIndex(index, static_cast<int>(lines.size()));
    lines[static_cast<size_t>(index)] = s;
    // Any edit rebuilds the whole text and sets it as the caption.
    Join(lines);
}

void TMemo::TMemoStrings::InsertObject(int index, const std::string& s, TObject*) {
    std::vector<std::string> lines = Split();
    CheckIndex(index, static_cast<int>(lines.size()) + 1);
    // An append while the window exists goes through EM_REPLACESEL; every other case splices the
    // lines and sets the whole text.
    if (index == static_cast<int>(lines.size()) && FMemo->FHandle) {
        // At the end: added to the window's text where it is, without setting it all again.
        const std::string text = FMemo->GetCaption();
        std::string add = s;
        // A separator is added only when the text is not empty and does not already end in a
        // break. For example, appending "b" to "a" inserts "\r\nb", while appending it to "a\r\n"
        // inserts just "b".
        if (!lines.empty() || !text.empty())
            add = (text.empty() || text.back() == '\n' || text.back() == '\r' ? "" : "\r\n") + s;
        const int length = GetWindowTextLengthW(FMemo->FHandle);
        // A zero-length selection at the end puts the caret there, so EM_REPLACESEL inserts at the
        // end.
        SendMessageW(FMemo->FHandle, EM_SETSEL, static_cast<WPARAM>(length), length);
        const std::wstring wide = ToWide(add);
        SendMessageW(FMemo->FHandle, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(wide.c_str()));
        // The caption was changed by a message rather than SetCaption, so FText is read back from
        // the window.
        FMemo->FText = GetWindowText1251(FMemo->FHandle);
        return;
    }
    lines.insert(lines.begin() + index, s);
    Join(lines);
}

void TMemo::TMemoStrings::Delete(int index) {
    std::vector<std::string> lines = Split();
    CheckIndex(index, static_cast<int>(lines.size()));
    lines.erase(lines.begin() + index);
    Join(lines);
}

void TMemo::TMemoStrings::Clear() {
    FMemo->SetCaption("");
}

std::string TMemo::TMemoStrings::GetText() const {
    return FMemo->GetCaption();
}

// Any break form becomes CR LF, and a trailing break is dropped. For example, "a\nb\n" becomes
// "a\r\nb".
void TMemo::TMemoStrings::SetText(const std::string& text) {
    // The edit control breaks lines at CR LF only.
    FMemo->SetCaption(JoinLines(SplitLines(text)));
}

// ---- TGroupBox ----

TGroupBox::TGroupBox(TComponent* owner) : TWinControl(owner) {
    FWidth = 185;
    FHeight = 105;
    SetParentColor(true);
}

namespace {

// Measures on a screen DC, so AlignRect can work outside of painting.
int FontHeight(const TFont& font) {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font.GetHandle());
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return tm.tmHeight;
}

} // namespace

void TGroupBox::CreateParams(TCreateParams& params) {
    TWinControl::CreateParams(params);
    // WS_CLIPCHILDREN keeps the box's own painting off its child controls.
    params.Style |= WS_CLIPCHILDREN;
    // Tab goes on into the box's controls.
    params.ExStyle |= WS_EX_CONTROLPARENT;
}

RECT TGroupBox::AlignRect() const {
    // Children are kept 2 pixels inside the sides and the bottom, and one font height below the
    // top, so they stay clear of the caption. For example, a base rect of 0,0,185,105 and a
    // 13-pixel font give 2,13,183,103.
    RECT r = TWinControl::AlignRect();
    r.left += 2;
    r.right -= 2;
    r.bottom -= 2;
    r.top += FontHeight(Font);
    return r;
}

LRESULT TGroupBox::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The frame and caption are drawn from the full client size, so a resize repaints all of it.
    if (message == WM_SIZE)
        Invalidate();
    return TWinControl::WndProc(message, wParam, lParam);
}

void TGroupBox::Paint(HDC dc) {
    RECT r;
    GetClientRect(FHandle, &r);
    HGDIOBJ old = SelectObject(dc, Font.GetHandle());
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    RECT frame = r;
    // The frame starts half a line down, so the caption's middle lies on the top edge.
    frame.top += tm.tmHeight / 2;
    DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
    const std::wstring text = ToWide(FText);
    if (!text.empty()) {
        // The caption is measured starting 8 pixels in. A strip 2 pixels wider on each side is
        // filled with the box's brush to cut the frame line away behind the text.
        RECT t{8, 0, r.right - 8, tm.tmHeight};
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &t, DT_SINGLELINE | DT_CALCRECT);
        RECT back{t.left - 2, t.top, t.right + 2, t.bottom};
        FillRect(dc, &back, Brush());
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, FEnabled ? ColorToRGB(Font.GetColor()) : GetSysColor(COLOR_GRAYTEXT));
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &t, DT_SINGLELINE);
    }
    SelectObject(dc, old);
}

// ---- TRadioButton ----

TRadioButton::TRadioButton(TComponent* owner) : TWinControl(owner) {
    FWidth = 113;
    FHeight = 17;
    SetParentColor(true);
}

void TRadioButton::CreateParams(TCreateParams& params) {
    TWinControl::CreateParams(params);
    params.BaseClass = L"BUTTON";
    // BS_RADIOBUTTON does not check itself, so grouping is done by SetChecked.
    params.Style |= BS_RADIOBUTTON;
}

void TRadioButton::CreateWndDone() {
    SendMessageW(FHandle, BM_SETCHECK, FChecked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void TRadioButton::SetParent(TWinControl* parent) {
    // The old parent is remembered because the group left behind needs its tab stops recomputed.
    // Asking one remaining radio button is enough, since UpdateTabStops handles all of its
    // siblings.
    TWinControl* before = GetParent();
    TWinControl::SetParent(parent);
    if (before && before != parent)
        for (int i = 0; i < before->ControlCount(); ++i)
            if (auto* r = dynamic_cast<TRadioButton*>(before->Controls(i))) {
                r->UpdateTabStops();
                break;
            }
    UpdateTabStops();
}

void TRadioButton::UpdateTabStops() {
    TWinControl* parent = GetParent();
    if (!parent)
        return;
    std::vector<TRadioButton*> group;
    bool anyChecked = false;
    // The group is every radio button that shares this parent.
    for (int i = 0; i < parent->ControlCount(); ++i)
        if (auto* r = dynamic_cast<TRadioButton*>(parent->Controls(i))) {
            group.push_back(r);
            anyChecked = anyChecked || r->FChecked;
        }
    // Tab comes into the group at its checked button, or at its first when none is.
    for (size_t i = 0; i < group.size(); ++i)
        group[i]->SetTabStop(anyChecked ? group[i]->FChecked : i == 0);
}

void TRadioButton::SetChecked(bool value) {
    if (value == FChecked)
        return;
    // Siblings are unchecked directly rather than through SetChecked, so they fire no Click and
    // start no further sibling pass.
    FChecked = value;
    if (FHandle)
        SendMessageW(FHandle, BM_SETCHECK, value ? BST_CHECKED : BST_UNCHECKED, 0);
    if (value)
        if (TWinControl* parent = GetParent())
            for (int i = 0; i < parent->ControlCount(); ++i)
                if (auto* r = dynamic_cast<TRadioButton*>(parent->Controls(i));
                    r && r != this && r->FChecked) {
                    r->FChecked = false;
                    if (r->FHandle)
                        SendMessageW(r->FHandle, BM_SETCHECK, BST_UNCHECKED, 0);
                }
    // Tab stops are recomputed after every change, so Tab enters the group at its checked button.
    UpdateTabStops();
    // Click fires only when the button becomes checked.
    if (value)
        Click();
}

bool TRadioButton::CNCommand(WORD code) {
    if (code != BN_CLICKED)
        return false;
    for (const TWinControl* c = this; c; c = c->GetParent())
        if (!c->GetEnabled())
            return true;
    // A click always checks the button. SetChecked returns early for a button that is already
    // checked, so that case fires no Click.
    SetChecked(true);
    return true;
}

bool TRadioButton::DialogChar(wchar_t ch) {
    if (!IsAccel(ch, FText) || !CanFocus())
        return false;
    SetFocus();
    SetChecked(true);
    return true;
}

bool TRadioButton::DoKeyDown(WORD& key, TShiftState shift) {
    // The base class gets the key first; if it handles the key, the arrows are not processed.
    if (TWinControl::DoKeyDown(key, shift))
        return true;
    const bool next = key == VK_DOWN || key == VK_RIGHT;
    const bool prior = key == VK_UP || key == VK_LEFT;
    TWinControl* parent = GetParent();
    // Only unmodified arrow keys move within the group.
    if ((!next && !prior) || !parent || !shift.Empty())
        return false;
    std::vector<TRadioButton*> group;
    for (int i = 0; i < parent->ControlCount(); ++i)
        if (auto* r = dynamic_cast<TRadioButton*>(parent->Controls(i)))
            group.push_back(r);
    const auto self = std::find(group.begin(), group.end(), this) - group.begin();
    const auto n = static_cast<std::ptrdiff_t>(group.size());
    for (std::ptrdiff_t step = 1; step < n; ++step) {
        // The index wraps in both directions. For example, with 4 buttons, at index 0 moving back:
        // (0 - 1) % 4 is -1, plus 4 is 3, and 3 % 4 gives 3.
        TRadioButton* r = group[static_cast<size_t>(((self + (next ? step : -step)) % n + n) % n)];
        // Buttons that cannot take focus are skipped, trying at most n - 1 others; if none
        // qualifies, focus stays put.
        if (r->CanFocus()) {
            r->SetFocus();
            r->SetChecked(true);
            break;
        }
    }
    // The arrow is consumed even when no other button could take focus.
    key = 0;
    return true;
}
