#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>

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
    static const auto open = [] {
        HMODULE comdlg = LoadLibraryA("comdlg32.dll");
        return comdlg ? reinterpret_cast<OpenFunction>(
                            reinterpret_cast<void*>(GetProcAddress(comdlg, "GetOpenFileNameW")))
                      : nullptr;
    }();
    return open && open(ofn);
}

} // namespace

TEditButton::TEditButton(TFilenameEdit* edit) : TBitBtn(edit) {
    Caption = "...";
    SetTabStop(false);
    Parent = edit;
}

TFilenameEdit::TFilenameEdit(TComponent* owner) : TEdit(owner) {
    FButton = new TEditButton(this);
    FButton->OnClick = [this](TObject*) { DoClick(); };
    PlaceButton();
}

void TFilenameEdit::PlaceButton() {
    // Inside the edit's border, at its right end, as high as the text area.
    const int border = 2;
    const int inner = FHeight - 2 * border;
    const int size = inner > 4 ? inner : 4;
    FButton->SetBounds(FWidth - 2 * border - size, 0, size, size);
    if (FHandle)
        SendMessageW(FHandle, EM_SETMARGINS, EC_RIGHTMARGIN, MAKELPARAM(0, size + 2));
}

void TFilenameEdit::BoundsChanged() {
    TEdit::BoundsChanged();
    PlaceButton();
}

void TFilenameEdit::CreateWndDone() {
    TEdit::CreateWndDone();
    SetStyleBit(WS_CLIPCHILDREN, true);
    PlaceButton();
    if (ShowHint && !Hint.empty()) {
        FToolTip =
            CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                            CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, FHandle,
                            nullptr, GetModuleHandleW(nullptr), nullptr);
        if (FToolTip) {
            std::wstring text = ToWide(Hint);
            TTTOOLINFOW info{};
            info.cbSize = sizeof info;
            info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
            info.hwnd = FHandle;
            info.uId = reinterpret_cast<UINT_PTR>(FHandle);
            info.lpszText = text.data();
            SendMessageW(FToolTip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
        }
    }
}

std::wstring TFilenameEdit::DialogFilter(const std::string& filter) {
    std::wstring wide = ToWide(filter);
    for (wchar_t& c : wide)
        if (c == L'|')
            c = L'\0';
    wide.push_back(L'\0');
    wide.push_back(L'\0');
    return wide;
}

std::string TFilenameEdit::DialogFolder() const {
    const std::string text = GetCaption();
    if (text.empty())
        return InitialDir;
    if (text.back() == '\\' || DirectoryExists(text))
        return text;
    const std::string folder = ExtractFilePath(text);
    return folder.empty() ? InitialDir : folder;
}

void TFilenameEdit::DoClick() {
    std::string name = GetCaption();
    bool action = true;
    if (OnBeforeDialog) {
        auto handler = OnBeforeDialog;
        handler(this, name, action);
    }
    if (!action)
        return;

    const std::wstring filter = DialogFilter(Filter);
    const std::wstring folder = ToWide(DialogFolder());
    const std::wstring title = ToWide(DialogTitle);
    const std::wstring ext = ToWide(DefaultExt);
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
    ofn.lpstrFilter = Filter.empty() ? nullptr : filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = static_cast<DWORD>(file.size());
    ofn.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    ofn.lpstrTitle = title.empty() ? nullptr : title.c_str();
    ofn.lpstrDefExt = ext.empty() ? nullptr : ext.c_str();
    ofn.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST |
                OFN_NOCHANGEDIR | OFN_ENABLESIZING;
    if (!OpenFileDialog(&ofn))
        return;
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
