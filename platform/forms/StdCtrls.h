// Standard controls: labels, buttons, edits, check and radio buttons, list boxes, memos, group
// boxes.
#pragma once

#include <windows.h>

#include "Controls.h"
#include "Forms.h"

#include "Classes.h"

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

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

// Control borders: bsNone or bsSingle.
using TBorderStyle = TFormBorderStyle;
enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

// Lines or items of a control: a list of texts, each with an object the caller owns. Reads and
// changes go to the control (its window once there is one). An index outside 0..Count-1 raises
// EStringListError.
class TStrings {
public:
    virtual ~TStrings() = default;

    virtual int Count() const = 0;
    virtual std::string Get(int index) const = 0;
    virtual void Put(int index, const std::string& s) = 0;
    virtual TObject* GetObject(int index) const;
    virtual void PutObject(int index, TObject* object);
    virtual void InsertObject(int index, const std::string& s, TObject* object) = 0;
    virtual void Delete(int index) = 0;
    virtual void Clear() = 0;

    std::string operator[](int index) const { return Get(index); }
    void Insert(int index, const std::string& s) { InsertObject(index, s, nullptr); }
    int Add(const std::string& s) { return AddObject(s, nullptr); }
    int AddObject(const std::string& s, TObject* object);
    void AddStrings(const TStringList& list);
    void Assign(const TStringList& list);
    // First index whose text equals s without regard to case, or -1.
    int IndexOf(const std::string& s) const;
    int IndexOfObject(const TObject* object) const;

    // The lines joined, each followed by CR LF; setting it splits at CR LF, LF or CR.
    virtual std::string GetText() const;
    virtual void SetText(const std::string& text);
    // The file's or stream's bytes as 1251 lines (see SetText). A missing file raises EFOpenError.
    virtual void LoadFromFile(const std::string& fileName);
    virtual void LoadFromStream(std::istream& stream);
    void SaveToFile(const std::string& fileName) const;
    TStringList ToStringList() const;

protected:
    void CheckIndex(int index, int count) const;
};

// Lines of one control of the text-and-object kind kept here, told to the control on each change.
class TListStrings : public TStrings {
public:
    int Count() const override { return static_cast<int>(FItems.size()); }
    std::string Get(int index) const override;
    void Put(int index, const std::string& s) override;
    TObject* GetObject(int index) const override;
    void PutObject(int index, TObject* object) override;
    void InsertObject(int index, const std::string& s, TObject* object) override;
    void Delete(int index) override;
    void Clear() override;
    void SetText(const std::string& text) override;

    // Told after every change: index of the item changed, inserted or deleted; -1 for all.
    enum TChange { chPut, chInsert, chDelete, chReset };
    std::function<void(TChange change, int index)> OnChange;

private:
    struct Item {
        std::string Text;
        TObject* Object = nullptr;
    };
    std::vector<Item> FItems;
};

// A list box (window class "TListBox", a LISTBOX underneath): Items, ItemIndex (-1: none), a
// fixed ItemHeight, Columns (0: one column that scrolls vertically; n: n columns side by side, each
// a part of the width, scrolling sideways). The arrow keys, Home, End and the mouse move the
// selection, which runs OnClick; a double click runs OnDblClick.
class TCustomListBox : public TWinControl {
public:
    explicit TCustomListBox(TComponent* owner);
    ~TCustomListBox() override;

    TListStrings Items;

    int GetItemIndex() const;
    void SetItemIndex(const int& value);
    Property<&TCustomListBox::GetItemIndex, &TCustomListBox::SetItemIndex> ItemIndex{this};
    int GetItemHeight() const { return FItemHeight; }
    void SetItemHeight(const int& value);
    Property<&TCustomListBox::GetItemHeight, &TCustomListBox::SetItemHeight> ItemHeight{this};
    int GetColumns() const { return FColumns; }
    void SetColumns(const int& value);
    Property<&TCustomListBox::GetColumns, &TCustomListBox::SetColumns> Columns{this};
    TBorderStyle GetBorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(const TBorderStyle& value);
    Property<&TCustomListBox::GetBorderStyle, &TCustomListBox::SetBorderStyle> BorderStyle{this};
    // The first item shown.
    int GetTopIndex() const;
    void SetTopIndex(const int& value);
    Property<&TCustomListBox::GetTopIndex, &TCustomListBox::SetTopIndex> TopIndex{this};

    // The item at a point of the client area, or -1.
    int ItemAtPos(POINT p) const;
    // The item's rectangle in the client area.
    RECT ItemRect(int index) const;
    void Clear() { Items.Clear(); }

    TNotifyEvent OnDblClick;

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWndDone() override;
    bool CNCommand(WORD code) override;
    void BoundsChanged() override;
    // Owner-drawn kinds set these before the window is made.
    virtual bool OwnerDrawn() const { return false; }
    virtual void ItemsChanged(TListStrings::TChange change, int index);
    void ApplyColumnWidth();

private:
    int FItemIndex = -1;
    int FItemHeight = 13;
    int FColumns = 0;
    TBorderStyle FBorderStyle = bsSingle;
};

class TListBox : public TCustomListBox {
public:
    using TCustomListBox::TCustomListBox;
};

// A multi-line edit (window class "TMemo", an EDIT underneath). Lines are the text's lines (split
// at its line breaks, not where the words wrap). WordWrap (the default) wraps at the right edge and
// never scrolls sideways; ScrollBars adds the bars; Alignment places the lines.
class TMemo : public TWinControl {
public:
    explicit TMemo(TComponent* owner);

    class TMemoStrings : public TStrings {
    public:
        explicit TMemoStrings(TMemo* memo) : FMemo(memo) {}
        int Count() const override;
        std::string Get(int index) const override;
        void Put(int index, const std::string& s) override;
        void InsertObject(int index, const std::string& s, TObject* object) override;
        void Delete(int index) override;
        void Clear() override;
        std::string GetText() const override;
        void SetText(const std::string& text) override;

    private:
        std::vector<std::string> Split() const;
        void Join(const std::vector<std::string>& lines);
        TMemo* FMemo;
    };
    TMemoStrings Lines{this};

    bool GetReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool value);
    Property<&TMemo::GetReadOnly, &TMemo::SetReadOnly> ReadOnly{this};
    bool GetWordWrap() const { return FWordWrap; }
    void SetWordWrap(bool value);
    Property<&TMemo::GetWordWrap, &TMemo::SetWordWrap> WordWrap{this};
    TScrollStyle GetScrollBars() const { return FScrollBars; }
    void SetScrollBars(const TScrollStyle& value);
    Property<&TMemo::GetScrollBars, &TMemo::SetScrollBars> ScrollBars{this};
    TAlignment GetAlignment() const { return FAlignment; }
    void SetAlignment(const TAlignment& value);
    Property<&TMemo::GetAlignment, &TMemo::SetAlignment> Alignment{this};
    TBorderStyle GetBorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(const TBorderStyle& value);
    Property<&TMemo::GetBorderStyle, &TMemo::SetBorderStyle> BorderStyle{this};
    int GetMaxLength() const { return FMaxLength; }
    void SetMaxLength(const int& value);
    Property<&TMemo::GetMaxLength, &TMemo::SetMaxLength> MaxLength{this};
    // Off: Tab moves on to the next control (the default); on: it is typed into the text.
    bool WantTabs = false;
    // On (the default): Enter is typed into the text; off: it presses the form's default button.
    bool WantReturns = true;

    void SelectAll();
    void Clear() { Text = ""; }
    // The first line shown (of the lines as wrapped).
    int FirstVisibleLine() const;

    TNotifyEvent OnChange;

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWndDone() override;
    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    bool CNCommand(WORD code) override;
    void TextChanged() override;

private:
    void Recreate();

    bool FReadOnly = false;
    bool FWordWrap = true;
    TScrollStyle FScrollBars = ssNone;
    TAlignment FAlignment = taLeftJustify;
    TBorderStyle FBorderStyle = bsSingle;
    int FMaxLength = 0;
};

// A group box (window class "TGroupBox"): a container with an etched frame and its caption at the
// top left of the frame. Its controls' places count from its top left corner.
class TGroupBox : public TWinControl {
public:
    explicit TGroupBox(TComponent* owner);

    RECT AlignRect() const override;

protected:
    void CreateParams(TCreateParams& params) override;
    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void Paint(HDC dc) override;
};

// A radio button (window class "TRadioButton", a BUTTON underneath). The radio buttons of one
// parent form a group: checking one (a click, the arrow keys, Space, its accelerator, or setting
// Checked) unchecks the others. Only the checked one of a group is a tab stop. OnClick runs when
// a button becomes checked, not when it is unchecked.
class TRadioButton : public TWinControl {
public:
    explicit TRadioButton(TComponent* owner);

    bool GetChecked() const { return FChecked; }
    void SetChecked(bool value);
    Property<&TRadioButton::GetChecked, &TRadioButton::SetChecked> Checked{this};
    // The arrow keys move to the group's next or previous button and check it.
    bool DoKeyDown(WORD& key, TShiftState shift) override;

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWndDone() override;
    bool CNCommand(WORD code) override;
    bool DialogChar(wchar_t ch) override;
    void SetParent(TWinControl* parent) override;

private:
    void UpdateTabStops();

    bool FChecked = false;
};
