/*
 * Keeps a tree of menu items in memory and turns it into a Windows pop-up menu each time one is
 * shown. Each item holds a list of children and a pointer to its single parent, and Insert, Remove
 * and the destructor keep the two in step. Popup runs OnPopup, rebuilds the system menu from the
 * tree, and runs it modally with TrackPopupMenuEx returning the chosen command. It then destroys
 * the menu and only afterwards runs the chosen leaf's Click. Leaf items get command ids counted
 * from 1 in build order, so the id 0 that a cancelled menu returns maps to no item.
 */
#include <windows.h>

#include "Menus.h"

#include "Forms.h"
#include "WideText.h"

#include <algorithm>

// ---- TMenuItem ----

TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner) {}

TMenuItem::~TMenuItem() {
    // Children are only detached here, not freed; clearing their FParent keeps their later
    // destructors from calling Remove on this item.
    for (TMenuItem* item : FItems)
        item->FParent = nullptr;
    FItems.clear();
    // Takes this item out of its parent's list so that list never holds a freed pointer.
    if (FParent)
        FParent->Remove(this);
}

void TMenuItem::Add(TMenuItem* item) {
    Insert(Count(), item);
}

void TMenuItem::Insert(int index, TMenuItem* item) {
    if (!item || item == this)
        return;
    // An index equal to Count() is allowed and appends.
    if (index < 0 || index > Count())
        ListIndexError(index);
    // An item lies in at most one parent, so it leaves its old one first, even when that is this
    // item: an item at position 2 given Insert(0, x) ends up at 0 and is listed once.
    if (item->FParent)
        item->FParent->Remove(item);
    FItems.insert(FItems.begin() + index, item);
    item->FParent = this;
}

void TMenuItem::Remove(TMenuItem* item) {
    auto it = std::find(FItems.begin(), FItems.end(), item);
    if (it != FItems.end()) {
        FItems.erase(it);
        item->FParent = nullptr;
    }
}

void TMenuItem::Delete(int index) {
    TMenuItem* item = Items(index);
    Remove(item);
    // Free runs after Remove, so the destructor finds FParent null and does not remove the item a
    // second time.
    item->Free();
}

void TMenuItem::Clear() {
    // Deleting from the end means no remaining pointers shift on each erase.
    while (!FItems.empty())
        Delete(Count() - 1);
}

TMenuItem* TMenuItem::Items(int index) const {
    if (index < 0 || index >= Count())
        ListIndexError(index);
    return FItems[static_cast<size_t>(index)];
}

int TMenuItem::IndexOf(const TMenuItem* item) const {
    auto it = std::find(FItems.begin(), FItems.end(), item);
    return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
}

void TMenuItem::Click() {
    if (Enabled && OnClick) {
        // The handler is copied so it keeps running even if it reassigns OnClick.
        TNotifyEvent handler = OnClick;
        handler(this);
    }
}

// ---- TPopupMenu ----

namespace {

// The system menu of the items below root; each chosen command is the index into `items` + 1.
HMENU BuildMenu(const TMenuItem* root, std::vector<TMenuItem*>& items) {
    HMENU menu = CreatePopupMenu();
    for (int i = 0; i < root->Count(); ++i) {
        TMenuItem* item = root->Items(i);
        if (!item->Visible)
            continue;
        // A caption of exactly "-" becomes a separator, which takes no command id.
        if (item->Caption == "-") {
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
            continue;
        }
        const std::wstring caption = ToWide(item->Caption);
        UINT flags = MF_STRING | (item->Enabled ? MF_ENABLED : MF_GRAYED) |
                     (item->Checked ? MF_CHECKED : MF_UNCHECKED);
        // An item with children becomes a sub-menu attached by its handle; only leaves get ids, so
        // a parent's OnClick cannot be chosen.
        if (item->Count() > 0) {
            HMENU sub = BuildMenu(item, items);
            AppendMenuW(menu, flags | MF_POPUP, reinterpret_cast<UINT_PTR>(sub), caption.c_str());
        } else {
            items.push_back(item);
            // The id is the new size, so the first leaf gets 1; the third leaf pushed sits at
            // items[2] and has id 3.
            AppendMenuW(menu, flags, items.size(), caption.c_str());
        }
    }
    return menu;
}

} // namespace

TPopupMenu::TPopupMenu(TComponent* owner) : TComponent(owner), FItems(new TMenuItem(this)) {}

void TPopupMenu::Popup(int x, int y) {
    // A call made while the menu is already tracking is ignored.
    if (FShowing)
        return;
    // OnPopup runs before the build, so it may change captions, states or items and the changes
    // show.
    if (OnPopup) {
        TNotifyEvent handler = OnPopup;
        handler(this);
    }
    std::vector<TMenuItem*> items;
    HMENU menu = BuildMenu(FItems, items);
    // The owner window is the form of PopupComponent when it is a control whose form has a window;
    // otherwise it is the application's window.
    HWND owner = nullptr;
    if (auto* control = dynamic_cast<TControl*>(PopupComponent))
        if (TForm* form = GetParentForm(control); form && form->HandleAllocated())
            owner = form->Handle;
    if (!owner)
        owner = Application.Handle;
    UINT flags = TPM_RETURNCMD | TPM_LEFTBUTTON | TPM_TOPALIGN;
    flags |= Alignment == paRight    ? TPM_RIGHTALIGN
             : Alignment == paCenter ? TPM_CENTERALIGN
                                     : TPM_LEFTALIGN;
    FShowing = true;
    const UINT chosen = static_cast<UINT>(TrackPopupMenuEx(menu, flags, x, y, owner, nullptr));
    FShowing = false;
    DestroyMenu(menu);
    // The menu's own loop has ended; the window that showed it gets its messages again.
    PostMessageW(owner, WM_NULL, 0, 0);
    // With TPM_RETURNCMD the chosen id is returned rather than posted; 0 means nothing was chosen,
    // and the range check rejects any id outside the built list.
    if (chosen > 0 && chosen <= items.size()) {
        TMenuItem* item = items[chosen - 1];
        // Click runs only after the menu is destroyed and FShowing is cleared, so a handler may
        // change the items or show a menu again.
        item->Click();
    }
    Application.CheckAbort();
}
