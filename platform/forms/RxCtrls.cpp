/*
 * Implements a self-painted speed button that can drop down a pop-up menu, and an owner-drawn list
 * box whose items carry check boxes. The button keeps three flags (mouse over it, button held,
 * menu shown) and repaints whenever one changes; Paint reads them through Pressed and
 * FMouseInControl to choose its edge. Dropping the menu sets the menu-shown flag and calls
 * TPopupMenu::Popup, which returns once the menu has closed; a scope guard then clears the flags
 * however Popup ends. The check-list box keeps one state record per string in FStates, which
 * ItemsChanged keeps in step. It turns a click on a box, a double click or Space into ToggleItem,
 * which sets the next state and then fires the events.
 */
#include <windows.h>
#include <windowsx.h>

#include "RxCtrls.h"

#include "Forms.h"
#include "WideText.h"

// ---- TRxSpeedButton ----

TRxSpeedButton::TRxSpeedButton(TComponent* owner) : TWinControl(owner) {
    FWidth = 25;
    FHeight = 25;
    SetParentColor(true);
}

void TRxSpeedButton::SetFlat(bool value) {
    // Each setter repaints, since the flat look, the arrow and the glyph are all drawn by Paint.
    FFlat = value;
    Invalidate();
}

void TRxSpeedButton::SetMarkDropDown(bool value) {
    FMarkDropDown = value;
    Invalidate();
}

void TRxSpeedButton::SetGlyph(const TGlyph& value) {
    FGlyph = value;
    Invalidate();
}

bool TRxSpeedButton::CheckMenuDropDown() {
    // With no menu, a menu already open, or no window handle this returns false, so Click falls
    // back to the plain OnClick path; the FMenuShown test also keeps the menu from opening twice.
    if (!DropDownMenu || FMenuShown || !FHandle)
        return false;
    RECT r;
    GetWindowRect(FHandle, &r);
    // The corners come from the window rectangle in screen coordinates: dmBelow puts the menu at
    // the button's bottom-left corner, dmRight at its top-right corner.
    const POINT at = MenuPosition == dmBelow ? POINT{r.left, r.bottom} : POINT{r.right, r.top};
    FMenuShown = true;
    // Repaint rather than Invalidate, so the pressed look is drawn before the modal menu loop
    // starts.
    Repaint();
    // Lets Popup take this button's form as the menu's owner window.
    DropDownMenu->PopupComponent = this;
    // The guard's destructor runs whether Popup returns or throws, so the button is never left
    // drawn pressed or blocked by FMenuShown.
    struct Reset {
        TRxSpeedButton* b;
        ~Reset() {
            b->FMenuShown = false;
            // FPressed is cleared as well, so the button is not left drawn down once the menu has
            // closed.
            b->FPressed = false;
            b->Invalidate();
        }
    } reset{this};
    DropDownMenu->Popup(at.x, at.y);
    return true;
}

void TRxSpeedButton::Click() {
    // With a menu, a click drops it down instead of running OnClick.
    if (!CheckMenuDropDown())
        TWinControl::Click();
}

bool TRxSpeedButton::CNCommand(WORD code) {
    if (code != BN_CLICKED)
        return false;
    // The click is swallowed but still reported as handled when this control or any of its parents
    // is disabled.
    for (const TWinControl* c = this; c; c = c->GetParent())
        if (!c->GetEnabled())
            return true;
    Click();
    return true;
}

LRESULT TRxSpeedButton::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_GETDLGCODE:
        // The dialog manager treats the button as a static, so it takes no focus from keyboard
        // navigation.
        return DLGC_STATIC;
    case BM_CLICK:
        // A BM_CLICK sent from outside counts only while the window is enabled.
        if (IsWindowEnabled(FHandle))
            Click();
        return 0;
    case WM_MOUSEMOVE:
        // TME_LEAVE asks for a single WM_MOUSELEAVE, so the request is made only on the first move
        // after the mouse enters.
        if (!FMouseInControl) {
            FMouseInControl = true;
            TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, FHandle, 0};
            TrackMouseEvent(&track);
            Invalidate();
        }
        break;
    case WM_MOUSELEAVE:
        FMouseInControl = false;
        Invalidate();
        break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        // The press is not passed on and FPressed stays false; the button still looks pressed
        // because Pressed() reads FMenuShown.
        if (DropDownMenu) {
            // The menu drops down while the button is held, as a menu bar's does.
            CheckMenuDropDown();
            return 0;
        }
        FPressed = true;
        Invalidate();
        break;
    case WM_LBUTTONUP:
    // Losing the capture ends the pressed look just as releasing the button does.
    case WM_CAPTURECHANGED:
        if (FPressed) {
            FPressed = false;
            Invalidate();
        }
        break;
    }
    return TWinControl::WndProc(message, wParam, lParam);
}

void TRxSpeedButton::PaintBackground(HDC dc) {
    // A flat button shows its parent's background behind it.
    if (FFlat)
        PaintParentBackground(dc);
    else
        TWinControl::PaintBackground(dc);
}

void TRxSpeedButton::Paint(HDC dc) {
    RECT r;
    GetClientRect(FHandle, &r);
    const bool down = Pressed();
    // A raised button always has an edge; a flat one has it only while pressed, or while hovered
    // and enabled. The edge is sunken when pressed.
    if (!FFlat || down || (FMouseInControl && FEnabled))
        DrawEdge(dc, &r, down ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
    RECT content = r;
    InflateRect(&content, -2, -2);
    if (DropDownMenu && FMarkDropDown) {
        // A small arrow at the right end marks the drop-down.
        const int cx = content.right - 6, cy = (r.top + r.bottom) / 2 - 1;
        HBRUSH brush =
            CreateSolidBrush(FEnabled ? ColorToRGB(Font.GetColor()) : GetSysColor(COLOR_GRAYTEXT));
        // Three rows, each narrower by one pixel on each side, form a down arrow of widths 5, 3
        // and 1 (columns cx-2 to cx+2, cx-1 to cx+1, then cx alone).
        for (int i = 0; i < 3; ++i) {
            RECT line{cx - 2 + i, cy + i, cx + 3 - i, cy + i + 1};
            FillRect(dc, &line, brush);
        }
        DeleteObject(brush);
        // 10 px are reserved for the arrow so the text stops before it.
        content.right -= 10;
    }
    // When pressed the content shifts 1 px right and down to look pushed in.
    if (down)
        OffsetRect(&content, 1, 1);
    int textLeft = content.left;
    if (!FGlyph.Empty()) {
        // The glyph is centred vertically, drawn 2 px in from the left, and the text starts 4 px
        // after it.
        const int gy = content.top + (content.bottom - content.top - FGlyph.Height()) / 2;
        FGlyph.Draw(dc, content.left + 2, gy, 0, 1);
        textLeft += FGlyph.Width() + 4;
    }
    const std::wstring text = ToWide(FText);
    HGDIOBJ old = SelectObject(dc, Font.GetHandle());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, FEnabled ? ColorToRGB(Font.GetColor()) : GetSysColor(COLOR_GRAYTEXT));
    RECT t{textLeft, content.top, content.right, content.bottom};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &t,
              DT_SINGLELINE | DT_VCENTER | (FGlyph.Empty() ? DT_CENTER : DT_LEFT));
    // Restores the font that was selected before, as GDI requires before the DC is released.
    SelectObject(dc, old);
}

// ---- TRxCheckListBox ----

TRxCheckListBox::TRxCheckListBox(TComponent* owner) : TCustomListBox(owner) {}

// Each change of Items is mirrored in FStates before the base class handles it, so both stay the
// same length with matching indexes. An inserted item starts unchecked and enabled, a reset
// discards every state, and replacing a string (chPut) keeps its state.
void TRxCheckListBox::ItemsChanged(TListStrings::TChange change, int index) {
    switch (change) {
    case TListStrings::chInsert:
        FStates.insert(FStates.begin() + index, ItemState{});
        break;
    case TListStrings::chDelete:
        FStates.erase(FStates.begin() + index);
        break;
    case TListStrings::chReset:
        FStates.assign(static_cast<size_t>(Items.Count()), ItemState{});
        break;
    case TListStrings::chPut:
        break;
    }
    TCustomListBox::ItemsChanged(change, index);
}

TCheckBoxState TRxCheckListBox::GetState(int index) const {
    // The index is checked against FStates, which matches Items because ItemsChanged keeps them in
    // step.
    if (index < 0 || index >= static_cast<int>(FStates.size()))
        ListIndexError(index);
    return FStates[static_cast<size_t>(index)].State;
}

void TRxCheckListBox::SetState(int index, TCheckBoxState state) {
    if (index < 0 || index >= static_cast<int>(FStates.size()))
        ListIndexError(index);
    FStates[static_cast<size_t>(index)].State = state;
    // Only that item's rectangle is repainted, and only once the window exists.
    if (FHandle) {
        const RECT r = ItemRect(index);
        InvalidateRect(FHandle, &r, TRUE);
    }
}

bool TRxCheckListBox::GetEnabledItem(int index) const {
    if (index < 0 || index >= static_cast<int>(FStates.size()))
        ListIndexError(index);
    return FStates[static_cast<size_t>(index)].Enabled;
}

void TRxCheckListBox::SetEnabledItem(int index, bool enabled) {
    if (index < 0 || index >= static_cast<int>(FStates.size()))
        ListIndexError(index);
    FStates[static_cast<size_t>(index)].Enabled = enabled;
    if (FHandle) {
        const RECT r = ItemRect(index);
        InvalidateRect(FHandle, &r, TRUE);
    }
}

RECT TRxCheckListBox::CheckRect(int index) const {
    const RECT item = ItemRect(index);
    // The box is 13 px square, or smaller when the item is shorter, and is centred vertically 2 px
    // in from the left edge. An item 17 px high starting at y 34 gets a box from y 36 to 49.
    const int size = std::min<int>(13, item.bottom - item.top);
    const int top = item.top + (item.bottom - item.top - size) / 2;
    return RECT{item.left + 2, top, item.left + 2 + size, top + size};
}

void TRxCheckListBox::ToggleItem(int index) {
    // An out-of-range index (such as -1 when nothing is selected) or a disabled item changes
    // nothing and fires no event.
    if (index < 0 || index >= static_cast<int>(FStates.size()) || !GetEnabledItem(index))
        return;
    const TCheckBoxState now = GetState(index);
    // Two-state cycle: checked becomes unchecked, and anything else, grayed included, becomes
    // checked.
    TCheckBoxState next = now == cbChecked ? cbUnchecked : cbChecked;
    if (AllowGrayed)
        next = now == cbUnchecked ? cbChecked : now == cbChecked ? cbGrayed : cbUnchecked;
    SetState(index, next);
    // The events run after SetState, so handlers read the new state.
    if (OnStateChange) {
        TCheckListEvent handler = OnStateChange;
        handler(this, index);
    }
    if (OnClickCheck) {
        TNotifyEvent handler = OnClickCheck;
        handler(this);
    }
}

LRESULT TRxCheckListBox::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_LBUTTONDOWN: {
        const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // The base handler runs first, so the selection has already moved to the clicked item when
        // it toggles.
        const LRESULT result = TCustomListBox::WndProc(message, wParam, lParam);
        const int index = ItemAtPos(p);
        if (index >= 0) {
            const RECT box = CheckRect(index);
            // A press counts as being on the box when it lands within 2 px of it horizontally;
            // ItemAtPos has already settled which row was hit.
            if (p.x >= box.left - 2 && p.x < box.right + 2)
                ToggleItem(index);
        }
        return result;
    }
    case WM_LBUTTONDBLCLK: {
        const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        const LRESULT result = TCustomListBox::WndProc(message, wParam, lParam);
        const int index = ItemAtPos(p);
        if (index >= 0) {
            const RECT box = CheckRect(index);
            // A double click sends a press and then this message. Inside the box the press has
            // already toggled, and outside it only this message does, so a double click toggles
            // exactly once wherever it lands.
            if (!(p.x >= box.left - 2 && p.x < box.right + 2))
                ToggleItem(index);
        }
        return result;
    }
    case WM_CHAR:
        // Space toggles the selected item, and the key is not passed on to the list box.
        if (wParam == L' ') {
            ToggleItem(GetItemIndex());
            return 0;
        }
        break;
    }
    return TCustomListBox::WndProc(message, wParam, lParam);
}

bool TRxCheckListBox::CNDrawItem(DRAWITEMSTRUCT* item) {
    HDC dc = item->hDC;
    RECT r = item->rcItem;
    const int index = static_cast<int>(item->itemID);
    // An itemID outside the list (-1 when the list is empty and only focus is drawn) gets the
    // background and, if focused, the focus rectangle.
    if (index < 0 || index >= Items.Count()) {
        FillRect(dc, &r, Brush());
        if (item->itemState & ODS_FOCUS)
            DrawFocusRect(dc, &r);
        return true;
    }
    const bool selected = (item->itemState & ODS_SELECTED) != 0;
    // An item is drawn disabled when either the whole list or that item is disabled.
    const bool enabled = FEnabled && GetEnabledItem(index);
    RECT box = CheckRect(index);
    // The box on the list's colour, the text beside it highlighted when selected.
    RECT left{r.left, r.top, box.right + 2, r.bottom};
    FillRect(dc, &left, Brush());
    UINT state = DFCS_BUTTONCHECK | DFCS_FLAT;
    const TCheckBoxState checkState = GetState(index);
    if (checkState == cbChecked)
        state |= DFCS_CHECKED;
    else if (checkState == cbGrayed)
        state = DFCS_BUTTON3STATE | DFCS_CHECKED | DFCS_FLAT;
    if (!enabled)
        state |= DFCS_INACTIVE;
    DrawFrameControl(dc, &box, DFC_BUTTON, state);
    RECT text{box.right + 2, r.top, r.right, r.bottom};
    HBRUSH back = selected ? GetSysColorBrush(COLOR_HIGHLIGHT) : Brush();
    FillRect(dc, &text, back);
    const std::wstring caption = ToWide(Items.Get(index));
    HGDIOBJ old = SelectObject(dc, Font.GetHandle());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, !enabled   ? GetSysColor(COLOR_GRAYTEXT)
                     : selected ? GetSysColor(COLOR_HIGHLIGHTTEXT)
                                : ColorToRGB(Font.GetColor()));
    RECT t = text;
    t.left += 2;
    // DT_NOPREFIX shows '&' literally instead of as an accelerator underline, and DT_END_ELLIPSIS
    // cuts long captions with "...".
    DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &t,
              DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    SelectObject(dc, old);
    if (item->itemState & ODS_FOCUS)
        DrawFocusRect(dc, &text);
    return true;
}
