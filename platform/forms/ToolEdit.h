// Edits with a browse button: the file-name edit (the system's open-file dialog) and the folder
// edit (the system's folder browser).
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "Buttons.h"
#include "StdCtrls.h"

class TCustomComboEdit;

// The browse button inside the edit (window class "TEditButton", caption "...").
class TEditButton : public TBitBtn {
public:
    explicit TEditButton(TCustomComboEdit* edit);
};

// An edit with a small browse button at its right end, inside its border. The button, or the
// ClickKey typed in the edit (F3 by default, with no Shift, Ctrl or Alt), runs ButtonClick.
class TCustomComboEdit : public TEdit {
public:
    explicit TCustomComboEdit(TComponent* owner);

    TEditButton* Button() const { return FButton; }
    // The virtual-key code that presses the button from the keyboard; 0 for none.
    WORD ClickKey = VK_F3;
    // Runs what the button does.
    void DoClick() { ButtonClick(); }
    bool DoKeyDown(WORD& key, TShiftState shift) override;

protected:
    virtual void ButtonClick() {}
    void CreateWndDone() override;
    void BoundsChanged() override;

private:
    void PlaceButton();

    TEditButton* FButton;
};

// Before the dialog: Name is what it starts from, Action false cancels it. After it: Name is the
// chosen file or folder (to be taken into the edit), Action false keeps the edit as it was.
using TExecOpenDialogEvent = std::function<void(TObject* Sender, std::string& Name, bool& Action)>;

// Filter: "caption|mask|caption|mask..." pairs; the dialog starts in the folder of the edit's text
// (the text itself when it ends in "\" or is a folder), or InitialDir when the text has none.
class TFilenameEdit : public TCustomComboEdit {
public:
    explicit TFilenameEdit(TComponent* owner);

    std::string Filter;
    std::string InitialDir;
    std::string DialogTitle;
    std::string DefaultExt;

    // The folder the dialog opens in, for the text as it is now.
    std::string DialogFolder() const;

    TExecOpenDialogEvent OnBeforeDialog;
    TExecOpenDialogEvent OnAfterDialog;

    // The filter as the open-file dialog takes it: pairs separated by NULs, ending in two.
    static std::wstring DialogFilter(const std::string& filter);

protected:
    void ButtonClick() override;
};

enum TDirDialogKind { dkVCL, dkWin32 };

// A folder edit: the button opens the system's folder browser (both kinds) with DialogText above
// the tree, starting at the folder of the edit's text (the nearest existing folder of it, or
// InitialDir). A folder chosen there becomes the text, without a trailing backslash unless it is
// a drive's root; Cancel leaves the text as it was. Whatever is typed stays as typed: the folder
// need not exist.
class TDirectoryEdit : public TCustomComboEdit {
public:
    explicit TDirectoryEdit(TComponent* owner);

    TDirDialogKind DialogKind = dkWin32;
    std::string DialogText;
    std::string InitialDir;

    // The folder the browser starts at, for the text as it is now ("" for the browser's own).
    std::string DialogFolder() const;

    TExecOpenDialogEvent OnBeforeDialog;
    TExecOpenDialogEvent OnAfterDialog;

protected:
    void ButtonClick() override;
};
