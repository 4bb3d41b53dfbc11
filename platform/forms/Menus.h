// Menus: items made at run time and the pop-up menu that shows them.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "Controls.h"

// One item of a menu: caption ("-" alone: a separator; "&x" marks the key), enabled and checked
// states, OnClick, and items below it (a sub-menu). An item is owned as a component (by whoever
// made it) and lies in at most one parent item; freeing it takes it out.
class TMenuItem : public TComponent {
public:
    explicit TMenuItem(TComponent* owner);
    ~TMenuItem() override;

    std::string Caption;
    bool Enabled = true;
    bool Visible = true;
    bool Checked = false;
    TNotifyEvent OnClick;

    void Add(TMenuItem* item);
    void Insert(int index, TMenuItem* item);
    // Takes the item out (it is not freed).
    void Remove(TMenuItem* item);
    // Takes out and frees the item at index.
    void Delete(int index);
    // Frees every item below this one.
    void Clear();
    int Count() const { return static_cast<int>(FItems.size()); }
    TMenuItem* Items(int index) const;
    int IndexOf(const TMenuItem* item) const;
    TMenuItem* GetParent() const { return FParent; }
    ReadOnlyProperty<&TMenuItem::GetParent> Parent{this};

    // Runs OnClick (when enabled).
    virtual void Click();

private:
    TMenuItem* FParent = nullptr;
    std::vector<TMenuItem*> FItems;
};

enum TPopupAlignment { paLeft, paRight, paCenter };

// A pop-up menu: the system's menu made from Items each time it is shown. Popup shows it at a
// screen point and returns once it is closed; the item chosen (by mouse or keys) then runs its
// OnClick. Hidden items are left out, disabled ones are grey and cannot be chosen.
class TPopupMenu : public TComponent {
public:
    explicit TPopupMenu(TComponent* owner);

    TMenuItem* GetItems() const { return FItems; }
    ReadOnlyProperty<&TPopupMenu::GetItems> Items{this};
    TPopupAlignment Alignment = paLeft;
    // The control that showed the menu (set by the control before Popup).
    TComponent* PopupComponent = nullptr;
    TNotifyEvent OnPopup;

    void Popup(int x, int y);
    // True while the menu is shown.
    bool Showing() const { return FShowing; }

private:
    TMenuItem* FItems;
    bool FShowing = false;
};
