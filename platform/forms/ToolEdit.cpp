/*
 * Implements the edits with a browse button. TCustomComboEdit makes a TEditButton child inside its
 * own right border and sends both the button's click and ClickKey to the virtual ButtonClick.
 * TFilenameEdit and TDirectoryEdit follow the same steps in ButtonClick: take the caption, let
 * OnBeforeDialog change the start name or cancel, run a system dialog loaded on first use, then
 * let OnAfterDialog reject or change the result before it becomes Text. The dialog's owner is the
 * parent form's window when there is one, and otherwise the edit's own window.
 */
#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
#include <objbase.h>
#include <shlobj.h>

#include "ToolEdit.h"

#include "FileUtil.h"
#include "SysUtils.h"
#include "WideText.h"

#include <vector>

namespace {

// The open dialog's library is loaded when first needed, not imported: it brings in the common
// controls, which set themselves up on the desktop of the thread that loads them (the program's
// own, by then), as Application.Initialize does for them.
BOOL OpenFileDialog(OPENFILENAMEW* ofn) {
    using OpenFunction = BOOL(WINAPI*)(OPENFILENAMEW*);
    // The static lambda runs once per process, and this code never frees the module. If the
    // library or the export is missing, open stays null and every call returns FALSE, the same
    // result as Cancel.
    static const auto open = [] {
        HMODULE comdlg = LoadLibraryA("comdlg32.dll");
        return comdlg ? reinterpret_cast<OpenFunction>(
                            reinterpret_cast<void*>(GetProcAddress(comdlg, "GetOpenFileNameW")))
                      : nullptr;
    }();
    return open && open(ofn);
}

} // namespace

// The edit is both the owner and the Parent, so the button is a child window of the edit. With no
// tab stop, Tab never lands on it.
TEditButton::TEditButton(TCustomComboEdit* edit) : TBitBtn(edit) {
    Caption = "...";
    SetTabStop(false);
    Parent = edit;
}

// ---- TCustomComboEdit ----

TCustomComboEdit::TCustomComboEdit(TComponent* owner) : TEdit(owner) {
    // The edit has no window yet at this point. PlaceButton runs again on each bounds change and
    // after the window is created.
    FButton = new TEditButton(this);
    FButton->OnClick = [this](TObject*) { ButtonClick(); };
    PlaceButton();
}

void TCustomComboEdit::PlaceButton() {
    // Inside the edit's border, at its right end, as high as the text area.
    const int border = 2;
    // For example, FHeight 21 gives inner 17 and a 17x17 button at x = FWidth - 21, so a width of
    // 121 puts it at x = 100. The size never goes below 4, however small the height.
    const int inner = FHeight - 2 * border;
    const int size = inner > 4 ? inner : 4;
    FButton->SetBounds(FWidth - 2 * border - size, 0, size, size);
    // The right margin is the button size plus 2, which keeps typed text from running under the
    // button. It can only be sent once the window exists, which is why CreateWndDone calls
    // PlaceButton again.
    if (FHandle)
        SendMessageW(FHandle, EM_SETMARGINS, EC_RIGHTMARGIN, MAKELPARAM(0, size + 2));
}

void TCustomComboEdit::BoundsChanged() {
    TEdit::BoundsChanged();
    PlaceButton();
}

void TCustomComboEdit::CreateWndDone() {
    TEdit::CreateWndDone();
    // This stops the edit's own painting from drawing over the button child.
    SetStyleBit(WS_CLIPCHILDREN, true);
    PlaceButton();
}

bool TCustomComboEdit::DoKeyDown(WORD& key, TShiftState shift) {
    // The base class handles the key first. ClickKey counts only with no Shift, Ctrl or Alt, so
    // Shift+F3 passes through. Setting key to 0 consumes the key.
    if (TEdit::DoKeyDown(key, shift))
        return true;
    if (ClickKey != 0 && key == ClickKey && (shift * TShiftState{ssShift, ssCtrl, ssAlt}).Empty()) {
        key = 0;
        ButtonClick();
        return true;
    }
    return false;
}

// ---- TFilenameEdit ----

TFilenameEdit::TFilenameEdit(TComponent* owner) : TCustomComboEdit(owner) {}

// For example, "a|*.txt|b|*.*" becomes "a\0*.txt\0b\0*.*\0\0", and the wstring's own terminator
// follows.
std::wstring TFilenameEdit::DialogFilter(const std::string& filter) {
    std::wstring wide = ToWide(filter);
    for (wchar_t& c : wide)
        if (c == L'|')
            c = L'\0';
    wide.push_back(L'\0');
    wide.push_back(L'\0');
    return wide;
}

// An empty text, or a bare name with no path part such as "a.txt", falls back to InitialDir.
std::string TFilenameEdit::DialogFolder() const {
    const std::string text = GetCaption();
    if (text.empty())
        return InitialDir;
    if (text.back() == '\\' || DirectoryExists(text))
        return text;
    const std::string folder = ExtractFilePath(text);
    return folder.empty() ? InitialDir : folder;
}

void TFilenameEdit::ButtonClick() {
    std::string name = GetCaption();
    bool action = true;
    if (OnBeforeDialog) {
        // The handler is copied before the call, so the handler can reassign the event while it is
        // running.
        auto handler = OnBeforeDialog;
        handler(this, name, action);
    }
    if (!action)
        return;

    const std::wstring filter = DialogFilter(Filter);
    const std::wstring folder = ToWide(DialogFolder());
    const std::wstring title = ToWide(DialogTitle);
    const std::wstring ext = ToWide(DefaultExt);
    // The buffer is zero-filled, so the start name is NUL-terminated. The name is placed only when
    // the text is not a folder and the name is shorter than the buffer.
    std::vector<wchar_t> file(MAX_PATH * 4, L'\0');
    if (!name.empty() && name.back() != '\\' && !DirectoryExists(name)) {
        const std::wstring start = ToWide(ExtractFileName(name));
        if (start.size() < file.size())
            std::copy(start.begin(), start.end(), file.begin());
    }
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    TForm* form = GetParentForm(this);
    ofn.hwndOwner = form ? form->Handle() : FHandle;
    // An empty Filter sends null, so the dialog shows no filter list. Index 1 selects the first
    // pair.
    ofn.lpstrFilter = Filter.empty() ? nullptr : filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = static_cast<DWORD>(file.size());
    ofn.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    ofn.lpstrTitle = title.empty() ? nullptr : title.c_str();
    ofn.lpstrDefExt = ext.empty() ? nullptr : ext.c_str();
    // The file and its path must exist. OFN_NOCHANGEDIR keeps the process's current directory as
    // it was.
    ofn.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST |
                OFN_NOCHANGEDIR | OFN_ENABLESIZING;
    if (!OpenFileDialog(&ofn))
        return;
    // The conversion reads up to the first NUL, which ends the one chosen path.
    name = FromWide(file.data());
    action = true;
    if (OnAfterDialog) {
        auto handler = OnAfterDialog;
        handler(this, name, action);
    }
    if (action) {
        Text = name;
        SelectAll();
    }
}

// ---- TDirectoryEdit ----

namespace {

using BrowseFunction = LPITEMIDLIST(WINAPI*)(BROWSEINFOW*);
using PathFunction = BOOL(WINAPI*)(LPCITEMIDLIST, LPWSTR);
using InitFunction = HRESULT(WINAPI*)(LPVOID, DWORD);
using UninitFunction = void(WINAPI*)();
using FreeFunction = void(WINAPI*)(LPVOID);

// Returns null when the library or the export is missing. It is called only from static
// initializers, so each lookup runs once.
template <class F> F Function(const char* library, const char* name) {
    HMODULE module = LoadLibraryA(library);
    return module ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)))
                  : nullptr;
}

int CALLBACK BrowseCallback(HWND window, UINT message, LPARAM, LPARAM data) {
    // The data argument is the start path pointer. TRUE tells the browser it is a path string, and
    // the string lives until the browse call returns.
    if (message == BFFM_INITIALIZED && data)
        SendMessageW(window, BFFM_SETSELECTIONW, TRUE, data);
    return 0;
}

// The folder browser (loaded when first needed, as the open dialog is); the chosen folder, or
// false for Cancel.
bool BrowseForFolder(HWND owner, const std::wstring& title, const std::wstring& start,
                     std::wstring& chosen) {
    static const auto browse = Function<BrowseFunction>("shell32.dll", "SHBrowseForFolderW");
    static const auto path = Function<PathFunction>("shell32.dll", "SHGetPathFromIDListW");
    static const auto init = Function<InitFunction>("ole32.dll", "CoInitializeEx");
    static const auto uninit = Function<UninitFunction>("ole32.dll", "CoUninitialize");
    static const auto free = Function<FreeFunction>("ole32.dll", "CoTaskMemFree");
    // Without browse or path the result is false, the same as Cancel. The ole32 functions are
    // optional.
    if (!browse || !path)
        return false;
    // Both S_OK and S_FALSE succeed and each is paired with uninit. A failed initialization skips
    // uninit.
    const bool initialized = init && SUCCEEDED(init(nullptr, COINIT_APARTMENTTHREADED));
    BROWSEINFOW info{};
    info.hwndOwner = owner;
    info.lpszTitle = title.empty() ? nullptr : title.c_str();
    info.ulFlags = BIF_RETURNONLYFSDIRS;
    info.lpfn = BrowseCallback;
    info.lParam = start.empty() ? 0 : reinterpret_cast<LPARAM>(start.c_str());
    bool ok = false;
    if (LPITEMIDLIST list = browse(&info)) {
        wchar_t buffer[MAX_PATH * 2] = {};
        // An empty path counts as no choice.
        ok = path(list, buffer) && buffer[0];
        if (ok)
            chosen = buffer;
        if (free)
            free(list);
    }
    if (initialized && uninit)
        uninit();
    return ok;
}

} // namespace

TDirectoryEdit::TDirectoryEdit(TComponent* owner) : TCustomComboEdit(owner) {}

std::string TDirectoryEdit::DialogFolder() const {
    // For example, "D:\a\b" where only "D:\a" exists stops at "D:\a". If nothing under D: exists,
    // the text becomes "D:", then "D:\", and is cleared when that root is missing too.
    std::string folder = GetCaption();
    // The nearest folder of the text that exists.
    while (!folder.empty() && !DirectoryExists(folder)) {
        if (folder.size() <= 3 && folder.size() >= 2 && folder[1] == ':') {
            folder.clear(); // a drive that is not there
            break;
        }
        const size_t slash = folder.find_last_of('\\');
        // A text with no backslash, or one only at the front (such as "\x"), has no folder to
        // climb to.
        if (slash == std::string::npos || slash == 0) {
            folder.clear();
            break;
        }
        folder.erase(slash);
        // "D:" on its own means the drive's current folder, so the root needs its backslash back.
        if (folder.size() == 2 && folder[1] == ':')
            folder += '\\';
    }
    if (folder.empty())
        return InitialDir;
    return folder;
}

void TDirectoryEdit::ButtonClick() {
    std::string name = GetCaption();
    bool action = true;
    if (OnBeforeDialog) {
        auto handler = OnBeforeDialog;
        handler(this, name, action);
    }
    if (!action)
        return;
    TForm* form = GetParentForm(this);
    std::wstring chosen;
    if (!BrowseForFolder(form ? form->Handle() : FHandle, ToWide(DialogText),
                         ToWide(DialogFolder()), chosen))
        return;
    name = FromWide(chosen);
    // A folder without its last backslash, a drive's root with it.
    if (name.size() > 3 && name.back() == '\\')
        name.pop_back();
    action = true;
    if (OnAfterDialog) {
        auto handler = OnAfterDialog;
        handler(this, name, action);
    }
    if (action) {
        Text = name;
        SelectAll();
    }
}
