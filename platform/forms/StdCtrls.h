// Standard controls: labels and push buttons.
#pragma once

#include <windows.h>

#include "Controls.h"
#include "Forms.h"

enum TAlignment { taLeftJustify, taRightJustify, taCenter };
enum TTextLayout { tlTop, tlCenter, tlBottom };

// A text painted by the control itself, in a window of class "TLabel" whose window text is the
// caption (so other programs can read it). Takes its parent's colour by default; Transparent lets
// the parent's background show through.
class TLabel : public TWinControl {
public:
    explicit TLabel(TComponent* owner);

    TAlignment GetAlignment() const { return FAlignment; }
    void SetAlignment(const TAlignment& value);
    Property<&TLabel::GetAlignment, &TLabel::SetAlignment> Alignment{this};
    TTextLayout GetLayout() const { return FLayout; }
    void SetLayout(const TTextLayout& value);
    Property<&TLabel::GetLayout, &TLabel::SetLayout> Layout{this};
    bool GetWordWrap() const { return FWordWrap; }
    void SetWordWrap(bool value);
    Property<&TLabel::GetWordWrap, &TLabel::SetWordWrap> WordWrap{this};
    // On: the size follows the text (the width stays for WordWrap). Off by default.
    bool GetAutoSize() const { return FAutoSize; }
    void SetAutoSize(bool value);
    Property<&TLabel::GetAutoSize, &TLabel::SetAutoSize> AutoSize{this};
    bool GetTransparent() const { return FTransparent; }
    void SetTransparent(bool value);
    Property<&TLabel::GetTransparent, &TLabel::SetTransparent> Transparent{this};
    // On (the default): "&x" underlines x; off: "&" is shown as it is.
    bool GetShowAccelChar() const { return FShowAccelChar; }
    void SetShowAccelChar(bool value);
    Property<&TLabel::GetShowAccelChar, &TLabel::SetShowAccelChar> ShowAccelChar{this};

    // DrawTextW flags of the text as painted.
    UINT DrawFlags() const;

protected:
    void CreateParams(TCreateParams& params) override;
    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void Paint(HDC dc) override;
    void PaintBackground(HDC dc) override;
    void TextChanged() override;
    void FontChanged() override;

private:
    void AdjustBounds();

    TAlignment FAlignment = taLeftJustify;
    TTextLayout FLayout = tlTop;
    bool FWordWrap = false;
    bool FAutoSize = false;
    bool FTransparent = false;
    bool FShowAccelChar = true;
};

// A push button (window class "TButton", a BUTTON underneath). Pressing it sets the form's
// ModalResult to its own (when not mrNone), then runs OnClick. Enter presses the Default button
// (or the focused button), Esc the Cancel button.
class TButton : public TWinControl {
public:
    explicit TButton(TComponent* owner);

    bool GetDefault() const { return FDefault; }
    void SetDefault(bool value);
    Property<&TButton::GetDefault, &TButton::SetDefault> Default{this};
    bool GetCancel() const { return FCancel; }
    void SetCancel(bool value) { FCancel = value; }
    Property<&TButton::GetCancel, &TButton::SetCancel> Cancel{this};

    TModalResult ModalResult = mrNone;

    void Click() override;

protected:
    void CreateParams(TCreateParams& params) override;
    bool CNCommand(WORD code) override;
    void FocusChanged(TWinControl* focused) override;
    bool DialogChar(wchar_t ch) override;
    // Shows the button as the one Enter presses, or not; FLookDefault holds the look.
    virtual void ApplyLook();
    bool FLookDefault = false;

private:
    void SetLook(bool asDefault);

    bool FDefault = false;
    bool FCancel = false;
};

// A one-line edit (window class "TEdit", an EDIT underneath). Text reads what the window holds;
// OnChange runs after every change of the text, typed or set.
class TEdit : public TWinControl {
public:
    explicit TEdit(TComponent* owner);

    bool GetReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool value);
    Property<&TEdit::GetReadOnly, &TEdit::SetReadOnly> ReadOnly{this};
    int GetMaxLength() const { return FMaxLength; }
    void SetMaxLength(const int& value);
    Property<&TEdit::GetMaxLength, &TEdit::SetMaxLength> MaxLength{this};

    void SelectAll();

    TNotifyEvent OnChange;

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWndDone() override;
    bool CNCommand(WORD code) override;
    void TextChanged() override;
    virtual void Change();

private:
    bool FReadOnly = false;
    int FMaxLength = 0;
};

// A check box (window class "TCheckBox", a BUTTON underneath). Clicking it toggles Checked and
// runs OnClick; setting Checked runs OnClick too.
class TCheckBox : public TWinControl {
public:
    explicit TCheckBox(TComponent* owner);

    bool GetChecked() const;
    void SetChecked(bool value);
    Property<&TCheckBox::GetChecked, &TCheckBox::SetChecked> Checked{this};

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWndDone() override;
    bool CNCommand(WORD code) override;
    bool DialogChar(wchar_t ch) override;

private:
    bool FChecked = false;
};
