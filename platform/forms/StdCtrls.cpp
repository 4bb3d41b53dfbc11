#include <windows.h>

#include "StdCtrls.h"

#include "WideText.h"

// ---- TLabel ----

TLabel::TLabel(TComponent* owner) : TWinControl(owner) {
    FWidth = 65;
    FHeight = 13;
    SetParentColor(true);
}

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
    if (!FShowAccelChar)
        params.Style |= SS_NOPREFIX;
}

LRESULT TLabel::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_GETDLGCODE)
        return DLGC_STATIC;
    return TWinControl::WndProc(message, wParam, lParam);
}

void TLabel::PaintBackground(HDC dc) {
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
    const std::wstring text = ToWide(FText.empty() ? std::string(" ") : FText);
    HDC dc = GetDC(nullptr);
    HGDIOBJ oldFont = SelectObject(dc, Font.GetHandle());
    RECT r{0, 0, FWordWrap ? FWidth : 0, 0};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DrawFlags() | DT_CALCRECT);
    SelectObject(dc, oldFont);
    ReleaseDC(nullptr, dc);
    SetBounds(FLeft, FTop, FWordWrap ? FWidth : static_cast<int>(r.right),
              static_cast<int>(r.bottom));
}

void TLabel::TextChanged() {
    TWinControl::TextChanged();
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
    params.Style |= FDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
    FLookDefault = FDefault;
}

void TButton::SetLook(bool asDefault) {
    if (FHandle && asDefault != FLookDefault) {
        FLookDefault = asDefault;
        ApplyLook();
    }
}

void TButton::ApplyLook() {
    SendMessageW(FHandle, BM_SETSTYLE, FLookDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
}

void TButton::SetDefault(bool value) {
    FDefault = value;
    TWinControl* focused = FindControl(GetFocus());
    if (focused && GetParentForm(focused) != GetParentForm(this))
        focused = nullptr;
    FocusChanged(focused);
}

void TButton::FocusChanged(TWinControl* focused) {
    auto* button = dynamic_cast<TButton*>(focused);
    SetLook(button ? button == this : FDefault);
}

void TButton::Click() {
    if (ModalResult != mrNone)
        if (TForm* form = GetParentForm(this))
            form->ModalResult = ModalResult;
    TWinControl::Click();
}

bool TButton::DialogChar(wchar_t ch) {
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
    Click();
    return true;
}

// ---- TEdit ----

TEdit::TEdit(TComponent* owner) : TWinControl(owner) {
    FWidth = 121;
    FHeight = 21;
    SetTabStop(true);
    Color = clWindow;
}

void TEdit::CreateParams(TCreateParams& params) {
    TWinControl::CreateParams(params);
    params.BaseClass = L"EDIT";
    params.Style |= ES_AUTOHSCROLL | (FReadOnly ? ES_READONLY : 0);
    params.ExStyle |= WS_EX_CLIENTEDGE;
}

void TEdit::CreateWndDone() {
    SendMessageW(FHandle, EM_LIMITTEXT, static_cast<WPARAM>(FMaxLength), 0);
}

void TEdit::SetReadOnly(bool value) {
    FReadOnly = value;
    if (FHandle)
        SendMessageW(FHandle, EM_SETREADONLY, value, 0);
}

void TEdit::SetMaxLength(const int& value) {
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
    params.Style |= BS_CHECKBOX;
}

void TCheckBox::CreateWndDone() {
    SendMessageW(FHandle, BM_SETCHECK, FChecked ? BST_CHECKED : BST_UNCHECKED, 0);
}

bool TCheckBox::GetChecked() const {
    if (FHandle)
        return SendMessageW(FHandle, BM_GETCHECK, 0, 0) == BST_CHECKED;
    return FChecked;
}

void TCheckBox::SetChecked(bool value) {
    if (value == GetChecked())
        return;
    FChecked = value;
    if (FHandle)
        SendMessageW(FHandle, BM_SETCHECK, value ? BST_CHECKED : BST_UNCHECKED, 0);
    Click();
}

bool TCheckBox::CNCommand(WORD code) {
    if (code != BN_CLICKED)
        return false;
    for (const TWinControl* c = this; c; c = c->GetParent())
        if (!c->GetEnabled())
            return true;
    SetChecked(!GetChecked());
    return true;
}

bool TCheckBox::DialogChar(wchar_t ch) {
    if (!IsAccel(ch, FText) || !CanFocus())
        return false;
    SetFocus();
    SetChecked(!GetChecked());
    return true;
}
