// Companion controls: the flat speed button with its drop-down menu and the check-list box.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "Buttons.h"
#include "Controls.h"
#include "Menus.h"
#include "StdCtrls.h"

enum TDropDownMenuPos { dmBelow, dmRight };

// A speed button (window class "TRxSpeedButton", painted by the control; its window text is the
// caption). It takes no focus and is no tab stop. Flat: no edge until the mouse is over it or it
// is pressed. With a DropDownMenu, pressing it (the mouse button going down, or a press from
// outside) drops the menu down below its left edge (dmBelow) or beside its right edge (dmRight)
// and shows the button pressed until the menu closes; a small arrow marks it (MarkDropDown).
// Without one, a click runs OnClick.
class TRxSpeedButton : public TWinControl {
public:
    explicit TRxSpeedButton(TComponent* owner);

    bool GetFlat() const { return FFlat; }
    void SetFlat(bool value);
    Property<&TRxSpeedButton::GetFlat, &TRxSpeedButton::SetFlat> Flat{this};
    TPopupMenu* DropDownMenu = nullptr;
    TDropDownMenuPos MenuPosition = dmBelow;
    bool GetMarkDropDown() const { return FMarkDropDown; }
    void SetMarkDropDown(bool value);
    Property<&TRxSpeedButton::GetMarkDropDown, &TRxSpeedButton::SetMarkDropDown> MarkDropDown{this};
    TGlyph GetGlyph() const { return FGlyph; }
    void SetGlyph(const TGlyph& value);
    Property<&TRxSpeedButton::GetGlyph, &TRxSpeedButton::SetGlyph> Glyph{this};

    void Click() override;
    // Shows DropDownMenu at the button as a press does; false when there is none.
    bool CheckMenuDropDown();
    bool MouseInControl() const { return FMouseInControl; }
    bool Pressed() const { return FPressed || FMenuShown; }

protected:
    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void Paint(HDC dc) override;
    void PaintBackground(HDC dc) override;
    bool CNCommand(WORD code) override;

private:
    bool FFlat = false;
    bool FMarkDropDown = true;
    TGlyph FGlyph;
    bool FMouseInControl = false;
    bool FPressed = false;
    bool FMenuShown = false;
};

enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };
using TCheckListEvent = std::function<void(TObject* Sender, int Index)>;

// A list box whose items carry check boxes (window class "TRxCheckListBox", an owner-drawn
// LISTBOX). Each item has its text, its object (Items.AddObject), a state (unchecked, checked,
// grayed) and whether it is enabled; a disabled item is grey and its box cannot be changed. The
// user changes a box with a click on it, a double click on the item, or Space on the selected
// item; each such change runs OnStateChange (with the item's index) and OnClickCheck. Setting a
// state from code runs neither. Columns and ItemHeight as the list box's.
class TRxCheckListBox : public TCustomListBox {
public:
    explicit TRxCheckListBox(TComponent* owner);

    TCheckBoxState GetState(int index) const;
    void SetState(int index, TCheckBoxState state);
    bool GetChecked(int index) const { return GetState(index) == cbChecked; }
    void SetChecked(int index, bool checked) { SetState(index, checked ? cbChecked : cbUnchecked); }
    bool GetEnabledItem(int index) const;
    void SetEnabledItem(int index, bool enabled);
    // Three states by clicks (unchecked, checked, grayed) instead of two.
    bool AllowGrayed = false;

    // Where the check box of an item is drawn, in client coordinates.
    RECT CheckRect(int index) const;
    // The user's change of an item's box: the next state, then the events.
    void ToggleItem(int index);

    TCheckListEvent OnStateChange;
    TNotifyEvent OnClickCheck;

protected:
    bool OwnerDrawn() const override { return true; }
    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    bool CNDrawItem(DRAWITEMSTRUCT* item) override;

private:
    struct ItemState {
        TCheckBoxState State = cbUnchecked;
        bool Enabled = true;
    };
    void ItemsChanged(TListStrings::TChange change, int index) override;
    std::vector<ItemState> FStates;
};
