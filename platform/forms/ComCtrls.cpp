/*
 * Implements the progress bar and the rich edit of the forms layer. Both keep their settings in
 * fields and push them to the window whenever it exists, and again in CreateWndDone once it is
 * made. Text given to the rich edit before its window exists waits in FPending, marked as RTF or
 * plain. RTF is streamed in through EM_STREAMIN. The Lines object keeps no list of its own: each
 * call splits the current text again, and each change writes the whole text back.
 */
#include <windows.h>
#include <commctrl.h>
#include <richedit.h>

#include "ComCtrls.h"

#include "FileUtil.h"
#include "SysUtils.h"
#include "WideText.h"

#include <algorithm>
#include <sstream>

TProgressBar::TProgressBar(TComponent* owner) : TWinControl(owner) {
    FWidth = 150;
    FHeight = 16;
}

void TProgressBar::CreateParams(TCreateParams& params) {
    TWinControl::CreateParams(params);
    params.BaseClass = PROGRESS_CLASSW;
}

// Settings made before the window existed reach it here.
void TProgressBar::CreateWndDone() {
    Apply();
}

void TProgressBar::Apply() {
    if (!FHandle)
        return;
    // The control divides by the range's width: an empty range is shown as 0 of 1.
    const bool empty = FMax <= FMin;
    // With Min 5 and Max 5 the control gets the range 0..1 at position 0, an empty bar.
    SendMessageW(FHandle, PBM_SETRANGE32, static_cast<WPARAM>(empty ? 0 : FMin),
                 static_cast<LPARAM>(empty ? 1 : FMax));
    SendMessageW(FHandle, PBM_SETPOS, static_cast<WPARAM>(empty ? 0 : FPosition), 0);
}

void TProgressBar::SetMin(const int& value) {
    FMin = value;
    // Max is raised to meet a larger Min, and the position is clamped again: with Min 0, Max 100
    // and Position 50, SetMin(80) leaves Max 100 and Position 80.
    if (FMax < FMin)
        FMax = FMin;
    SetPosition(FPosition);
    Apply();
}

void TProgressBar::SetMax(const int& value) {
    FMax = value;
    // Likewise a Max below Min pulls Min down: with Min 20, SetMax(10) gives Min 10, Max 10 and
    // Position 10.
    if (FMin > FMax)
        FMin = FMax;
    SetPosition(FPosition);
    Apply();
}

void TProgressBar::SetPosition(const int& value) {
    FPosition = value < FMin ? FMin : (value > FMax ? FMax : value);
    Apply();
}

// ---- TRichEdit ----

namespace {

// The rich edit's window class comes with its library, loaded when the first one is made.
const wchar_t* RichEditClass() {
    // The library is loaded on the first call only; if it fails to load, the control falls back to
    // a multiline EDIT.
    static const bool loaded = LoadLibraryA("riched20.dll") != nullptr;
    return loaded ? RICHEDIT_CLASSW : L"EDIT";
}

struct StreamSource {
    const std::string* data;
    size_t at;
};

// EM_STREAMIN calls this repeatedly for up to size bytes; a call that gives 0 bytes ends the
// stream, and returning 0 reports no error.
DWORD CALLBACK ReadStream(DWORD_PTR cookie, LPBYTE buffer, LONG size, LONG* got) {
    auto* source = reinterpret_cast<StreamSource*>(cookie);
    // at never passes the size, since it grows only by n, which is at most what is left.
    const size_t left = source->data->size() - source->at;
    const size_t n = std::min(left, static_cast<size_t>(size));
    std::copy_n(source->data->data() + source->at, n, buffer);
    source->at += n;
    *got = static_cast<LONG>(n);
    return 0;
}

bool IsRtf(const std::string& data) {
    // A string shorter than five characters compares unequal and is not taken as RTF.
    return data.compare(0, 5, "{\\rtf") == 0;
}

} // namespace

TRichEdit::TRichEdit(TComponent* owner) : TWinControl(owner) {
    FWidth = 185;
    FHeight = 89;
    SetTabStop(true);
    Color = clWindow;
}

void TRichEdit::CreateParams(TCreateParams& params) {
    TWinControl::CreateParams(params);
    params.BaseClass = RichEditClass();
    params.Style |= ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN;
    // A multiline edit without ES_AUTOHSCROLL wraps at its right edge.
    if (!FWordWrap)
        params.Style |= ES_AUTOHSCROLL;
    if (FReadOnly)
        params.Style |= ES_READONLY;
    if (FScrollBars == ssVertical || FScrollBars == ssBoth)
        params.Style |= WS_VSCROLL;
    if (FScrollBars == ssHorizontal || FScrollBars == ssBoth)
        params.Style |= WS_HSCROLL;
    if (FBorderStyle == bsSingle)
        params.ExStyle |= WS_EX_CLIENTEDGE;
}

void TRichEdit::CreateWndDone() {
    // The background is set by message, and the text limit is raised from the control's default to
    // 0x7FFFFFFE characters.
    SendMessageW(FHandle, EM_SETBKGNDCOLOR, 0, static_cast<LPARAM>(ColorToRGB(GetColor())));
    SendMessageW(FHandle, EM_EXLIMITTEXT, 0, 0x7FFFFFFE);
    if (!FPending.empty()) {
        // The field is cleared after the move because a moved-from string is left in an
        // unspecified state.
        const std::string data = std::move(FPending);
        FPending.clear();
        if (FPendingRich)
            LoadRichText(data);
        else
            SetWindowText1251(FHandle, data);
    }
}

void TRichEdit::Recreate() {
    if (!FHandle)
        return;
    // The formatting goes with the window: the plain text is what comes back.
    RecreateWnd();
}

void TRichEdit::SetReadOnly(bool value) {
    // Read-only can change on a live window; scroll bars, wrapping and border are creation styles,
    // so their setters go through Recreate.
    FReadOnly = value;
    if (FHandle)
        SendMessageW(FHandle, EM_SETREADONLY, value, 0);
}

void TRichEdit::SetScrollBars(const TScrollStyle& value) {
    if (value != FScrollBars) {
        FScrollBars = value;
        Recreate();
    }
}

void TRichEdit::SetWordWrap(bool value) {
    if (value != FWordWrap) {
        FWordWrap = value;
        Recreate();
    }
}

void TRichEdit::SetBorderStyle(const TBorderStyle& value) {
    // Any style other than bsNone counts as bsSingle, so switching between two such values
    // recreates nothing.
    const TBorderStyle style = value == bsNone ? bsNone : bsSingle;
    if (style != FBorderStyle) {
        FBorderStyle = style;
        Recreate();
    }
}

void TRichEdit::ColorChanged() {
    TWinControl::ColorChanged();
    if (FHandle)
        SendMessageW(FHandle, EM_SETBKGNDCOLOR, 0, static_cast<LPARAM>(ColorToRGB(GetColor())));
}

void TRichEdit::TextChanged() {
    // Dropping pending text means an RTF load still waiting for the window gives way to this plain
    // text.
    FPending.clear();
    if (FHandle)
        SetWindowText1251(FHandle, FText);
    else {
        FPending = FText;
        FPendingRich = false;
    }
}

std::string TRichEdit::GetCaption() const {
    if (FHandle)
        return GetWindowText1251(FHandle);
    // Pending RTF reads as FText, which LoadRichText set empty, so the RTF source never shows as
    // the caption.
    return FPendingRich ? FText : FPending;
}

void TRichEdit::LoadRichText(const std::string& data) {
    // PlainText loads even RTF data as plain text.
    const bool rich = !PlainText && IsRtf(data);
    if (!FHandle) {
        // Without a window the data waits for CreateWndDone.
        FPending = data;
        FPendingRich = rich;
        FText = rich ? std::string() : data;
        return;
    }
    if (!rich) {
        SetWindowText1251(FHandle, data);
        return;
    }
    StreamSource source{&data, 0};
    EDITSTREAM stream{};
    stream.dwCookie = reinterpret_cast<DWORD_PTR>(&source);
    stream.pfnCallback = ReadStream;
    // source can live on this frame because SendMessage returns only after the stream has been
    // read.
    SendMessageW(FHandle, EM_STREAMIN, SF_RTF, reinterpret_cast<LPARAM>(&stream));
    // The caret moves to the start and is scrolled into view, so the loaded text shows from its
    // top.
    SendMessageW(FHandle, EM_SETSEL, 0, 0);
    SendMessageW(FHandle, EM_SCROLLCARET, 0, 0);
}

int TRichEdit::FirstVisibleLine() const {
    return FHandle ? static_cast<int>(SendMessageW(FHandle, EM_GETFIRSTVISIBLELINE, 0, 0)) : 0;
}

// Nothing is cached: each call splits the window's current text anew, so a loop over Count and Get
// splits it once per call.
std::vector<std::string> TRichEdit::TRichEditStrings::Split() const {
    TStringList list;
    list.SetText(FEdit->GetCaption());
    return list.Items;
}

TStringList TRichEdit::TRichEditStrings::ToStringList() const {
    TStringList list;
    list.Items = Split();
    return list;
}

int TRichEdit::TRichEditStrings::Count() const {
    return static_cast<int>(Split().size());
}

std::string TRichEdit::TRichEditStrings::Get(int index) const {
    const std::vector<std::string> lines = Split();
    CheckIndex(index, static_cast<int>(lines.size()));
    return lines[static_cast<size_t>(index)];
}

void TRichEdit::TRichEditStrings::Put(int index, const std::string& s) {
    TStringList list;
    list.Items = Split();
    CheckIndex(index, list.Count());
    list.Items[static_cast<size_t>(index)] = s;
    // The whole text is rebuilt and written back through Text.
    SetText(list.Text());
}

void TRichEdit::TRichEditStrings::InsertObject(int index, const std::string& s, TObject*) {
    TStringList list;
    list.Items = Split();
    // The index may equal the count, which appends a line.
    CheckIndex(index, list.Count() + 1);
    list.Insert(index, s);
    SetText(list.Text());
}

void TRichEdit::TRichEditStrings::Delete(int index) {
    TStringList list;
    list.Items = Split();
    CheckIndex(index, list.Count());
    list.Delete(index);
    SetText(list.Text());
}

void TRichEdit::TRichEditStrings::Clear() {
    FEdit->Text = "";
}

std::string TRichEdit::TRichEditStrings::GetText() const {
    return FEdit->GetCaption();
}

void TRichEdit::TRichEditStrings::SetText(const std::string& text) {
    FEdit->Text = text;
}

void TRichEdit::TRichEditStrings::LoadFromFile(const std::string& fileName) {
    FEdit->LoadRichText(ReadFileBytes(fileName));
}

void TRichEdit::TRichEditStrings::LoadFromStream(std::istream& stream) {
    std::ostringstream data;
    // The rest of the stream is read whole and then treated like a file's bytes, loaded as RTF
    // when it starts with the RTF header.
    data << stream.rdbuf();
    FEdit->LoadRichText(data.str());
}
