// The file-name edit: an edit with a small browse button at its right that opens the system's
// open-file dialog.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "Buttons.h"
#include "StdCtrls.h"

class TFilenameEdit;

// The browse button inside the edit (window class "TEditButton", caption "...").
class TEditButton : public TBitBtn {
public:
    explicit TEditButton(TFilenameEdit* edit);
};

// Before the dialog: Name is what it starts from, Action false cancels it. After it: Name is the
// chosen file (to be taken into the edit), Action false keeps the edit as it was.
using TExecOpenDialogEvent = std::function<void(TObject* Sender, std::string& Name, bool& Action)>;

// Filter: "caption|mask|caption|mask..." pairs; the dialog starts in the folder of the edit's text
// (the text itself when it ends in "\" or is a folder), or InitialDir when the text has none.
class TFilenameEdit : public TEdit {
public:
    explicit TFilenameEdit(TComponent* owner);

    std::string Filter;
    std::string InitialDir;
    std::string DialogTitle;
    std::string DefaultExt;
    // A tooltip over the control (shown when ShowHint).
    std::string Hint;
    bool ShowHint = false;

    TEditButton* Button() const { return FButton; }
    // The folder the dialog opens in, for the text as it is now.
    std::string DialogFolder() const;
    // Runs the dialog as the button does.
    void DoClick();

    TExecOpenDialogEvent OnBeforeDialog;
    TExecOpenDialogEvent OnAfterDialog;

    // The filter as the open-file dialog takes it: pairs separated by NULs, ending in two.
    static std::wstring DialogFilter(const std::string& filter);

protected:
    void CreateWndDone() override;
    void BoundsChanged() override;

private:
    void PlaceButton();

    TEditButton* FButton;
    HWND FToolTip = nullptr;
};
