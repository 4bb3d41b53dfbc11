/*
 * Builds the message dialog as a form of its own and runs it modally. CreateMessageDialog selects
 * the form's font into a screen DC, measures the message and every button caption there, and
 * derives dialog units from the average letter width and the font height. From those it sizes the
 * client area, then adds the icon, the label and the buttons in that order; any exception frees
 * the half-built form and is rethrown. MessageDlgPos optionally places the built form, runs
 * ShowModal and frees the form on both paths; MessageDlg and ShowMessage pass -1 for both
 * coordinates, which keeps the screen-centred position.
 */
#include <windows.h>

#include "Dialogs.h"

#include "ExtCtrls.h"
#include "StdCtrls.h"
#include "WideText.h"

#include <algorithm>

namespace {

// A class of its own, so that ClassName, and with it the window class, is "TMessageForm" and not
// that of a plain form.
class TMessageForm : public TForm {
public:
    explicit TMessageForm(TComponent* owner) : TForm(owner) {}
};

// One button the dialog can have: the set member that asks for it, its component name, its caption
// with its & accelerator, and the modal result it returns and also uses as its control id.
struct ButtonKind {
    TMsgDlgBtn button;
    const char* name;
    const char* caption;
    TModalResult result;
};

// The buttons appear left to right in this table's order, because CreateMessageDialog walks the
// table and only tests the set for each entry.
const ButtonKind ButtonKinds[] = {
    {mbYes, "Yes", "&Да", mrYes},
    {mbNo, "No", "&Нет", mrNo},
    {mbOK, "OK", "OK", mrOk},
    {mbCancel, "Cancel", "Отменить", mrCancel},
    {mbAbort, "Abort", "&Прервать", mrAbort},
    {mbRetry, "Retry", "&Повторить", mrRetry},
    {mbIgnore, "Ignore", "П&ропустить", mrIgnore},
    {mbAll, "All", "&Все", mrAll},
    {mbNoToAll, "NoToAll", "Н&ет для всех", mrNoToAll},
    {mbYesToAll, "YesToAll", "Д&а для всех", mrYesToAll},
};

// mtCustom, and any other value, falls to the default branch and takes the application's title.
std::string TypeCaption(TMsgDlgType type) {
    switch (type) {
    case mtWarning:
        return "Предупреждение";
    case mtError:
        return "Ошибка";
    case mtInformation:
        return "Информация";
    case mtConfirmation:
        return "Подтверждение";
    default:
        return Application.GetTitle();
    }
}

// Null means no icon: CreateMessageDialog then makes no TImage and starts the text at the left
// margin.
LPCWSTR TypeIcon(TMsgDlgType type) {
    switch (type) {
    case mtWarning:
        return ResourceIdW(IDI_EXCLAMATION);
    case mtError:
        return ResourceIdW(IDI_HAND);
    case mtInformation:
        return ResourceIdW(IDI_ASTERISK);
    case mtConfirmation:
        return ResourceIdW(IDI_QUESTION);
    default:
        return nullptr;
    }
}

// Spacing in dialog units of the font, as dialogs are laid out.
struct Metrics {
    int unitX, unitY;
    // A horizontal dialog unit is a quarter of the average character width and a vertical one an
    // eighth of the font height; with unitX 7, X(8) = MulDiv(8, 7, 4) = 14 pixels.
    int X(int units) const { return MulDiv(units, unitX, 4); }
    int Y(int units) const { return MulDiv(units, unitY, 8); }
};

// A button is at least this wide; a wider caption widens every button to its width and the
// margin, measured in the dialog's font as the class library does.
constexpr int ButtonWidth = 75;
constexpr int ButtonTextMargin = 8;
constexpr int ButtonHeight = 25;

} // namespace

TForm* CreateMessageDialog(const std::string& msg, TMsgDlgType type, TMsgDlgButtons buttons) {
    auto* form = new TMessageForm(&Application);
    try {
        form->BorderStyle = bsDialog;
        form->Position = poScreenCenter;
        form->Font = Screen.MessageFont();
        form->Caption = TypeCaption(type);

        HDC dc = GetDC(nullptr);
        HGDIOBJ oldFont = SelectObject(dc, form->Font.GetHandle());
        static const wchar_t letters[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
        SIZE size;
        GetTextExtentPoint32W(dc, letters, 52, &size);
        TEXTMETRICW tm;
        GetTextMetricsW(dc, &tm);
        // size.cx / 26 is twice the average width of the 52 letters, so adding 1 and halving
        // rounds it: cx 380 gives 380 / 26 = 14, then (14 + 1) / 2 = 7.
        const Metrics m{(size.cx / 26 + 1) / 2, static_cast<int>(tm.tmHeight)};

        const std::wstring text = ToWide(msg);
        auto* label = new TLabel(form);
        label->Name = "Message";
        label->WordWrap = true;
        label->ShowAccelChar = false;
        // The width is capped at half the screen; DT_CALCRECT grows the bottom to the wrapped
        // height and can narrow the right edge to the widest line. The flags come from the label
        // after WordWrap and ShowAccelChar are set above.
        RECT textRect{0, 0, Screen.GetWidth() / 2, 0};
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &textRect,
                  label->DrawFlags() | DT_CALCRECT);

        std::vector<const ButtonKind*> kinds;
        int buttonWidth = ButtonWidth;
        // Without DT_NOPREFIX the & in a caption is taken as a prefix and not measured. One wide
        // caption widens every button: a caption of 90 pixels makes all buttons 98 wide.
        for (const ButtonKind& k : ButtonKinds)
            if (buttons.Contains(k.button)) {
                kinds.push_back(&k);
                const std::wstring caption = ToWide(k.caption);
                RECT r{0, 0, 0, 0};
                DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &r,
                          DT_CALCRECT | DT_SINGLELINE);
                buttonWidth = std::max(buttonWidth, static_cast<int>(r.right) + ButtonTextMargin);
            }
        // The old font goes back into the DC before it is released; nothing below measures text.
        SelectObject(dc, oldFont);
        ReleaseDC(nullptr, dc);

        const int hMargin = m.X(8), vMargin = m.Y(8);
        const int hSpacing = m.X(10), vSpacing = m.Y(10), buttonSpacing = m.X(4);
        const LPCWSTR iconId = TypeIcon(type);
        // The icon is square, so SM_CXICON serves as both its width and its height.
        const int iconSize = iconId ? GetSystemMetrics(SM_CXICON) : 0;
        const int textLeft = hMargin + (iconId ? iconSize + hSpacing : 0);
        const int textWidth = static_cast<int>(textRect.right);
        const int textHeight = static_cast<int>(textRect.bottom);
        const int count = static_cast<int>(kinds.size());
        // Three buttons 75 wide with a spacing of 7 give 3 * 75 + 2 * 7 = 239; with no buttons the
        // row is 0.
        const int rowWidth = count > 0 ? count * buttonWidth + (count - 1) * buttonSpacing : 0;
        const int bodyHeight = std::max(textHeight, iconSize);
        // The wider of the icon-and-text block and the button row decides the width, each with a
        // margin on both sides.
        const int clientWidth = std::max(textLeft + textWidth + hMargin, rowWidth + 2 * hMargin);
        const int clientHeight = vMargin + bodyHeight + vSpacing + ButtonHeight + vMargin;
        form->ClientWidth = clientWidth;
        form->ClientHeight = clientHeight;

        if (iconId) {
            auto* image = new TImage(form);
            image->Name = "Image";
            image->Parent = form;
            image->SetBounds(hMargin, vMargin, iconSize, iconSize);
            image->Icon = LoadIconW(nullptr, iconId);
        }
        label->Parent = form;
        label->SetBounds(textLeft, vMargin, textWidth, textHeight);
        label->Caption = msg;

        // With an empty set no button is made, so the mbOK fallbacks match nothing.
        const TMsgDlgBtn defaultButton = buttons.Contains(mbOK)    ? mbOK
                                         : buttons.Contains(mbYes) ? mbYes
                                         : count > 0               ? kinds.front()->button
                                                                   : mbOK;
        // For a set without Cancel, No or OK, such as mbAbortRetryIgnore, no button gets Cancel.
        const TMsgDlgBtn cancelButton = buttons.Contains(mbCancel) ? mbCancel
                                        : buttons.Contains(mbNo)   ? mbNo
                                                                   : mbOK;
        // The row is centred, so when the text is wider than the row, both ends of the row keep
        // more than the margin.
        int x = (clientWidth - rowWidth) / 2;
        const int y = vMargin + bodyHeight + vSpacing;
        for (const ButtonKind* k : kinds) {
            auto* button = new TButton(form);
            button->Name = k->name;
            button->ControlId = k->result;
            button->Caption = k->caption;
            button->ModalResult = k->result;
            button->Default = k->button == defaultButton;
            button->Cancel = k->button == cancelButton;
            button->SetBounds(x, y, buttonWidth, ButtonHeight);
            button->Parent = form;
            if (k->button == defaultButton)
                form->ActiveControl = button;
            x += buttonWidth + buttonSpacing;
        }
    } catch (...) {
        form->Free();
        throw;
    }
    return form;
}

int MessageDlgPos(const std::string& msg, TMsgDlgType type, TMsgDlgButtons buttons, int /*helpCtx*/,
                  int x, int y) {
    Application.CheckAbort();
    TForm* form = CreateMessageDialog(msg, type, buttons);
    int result;
    try {
        // Giving either coordinate switches Position to poDesigned; the one not given is centred
        // on the form's outer size. Screen 1920 wide, form 400 wide, x -1 and y 100 give left 760,
        // top 100.
        if (x >= 0 || y >= 0) {
            const int left = x >= 0 ? x : (Screen.GetWidth() - form->GetWidth()) / 2;
            const int top = y >= 0 ? y : (Screen.GetHeight() - form->GetHeight()) / 2;
            form->Position = poDesigned;
            form->SetBounds(left, top, form->GetWidth(), form->GetHeight());
        }
        result = form->ShowModal();
    } catch (...) {
        form->Free();
        throw;
    }
    form->Free();
    return result;
}

int MessageDlg(const std::string& msg, TMsgDlgType type, TMsgDlgButtons buttons, int helpCtx) {
    return MessageDlgPos(msg, type, buttons, helpCtx, -1, -1);
}

void ShowMessage(const std::string& msg) {
    MessageDlg(msg, mtCustom, {mbOK}, 0);
}
