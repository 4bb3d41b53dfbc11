// The message dialog: a form of our own with an icon, the message and a row of buttons.
#pragma once

#include <string>

#include "Forms.h"
#include "Sets.h"

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn {
    mbYes,
    mbNo,
    mbOK,
    mbCancel,
    mbAbort,
    mbRetry,
    mbIgnore,
    mbAll,
    mbNoToAll,
    mbYesToAll
};
using TMsgDlgButtons = TSet<TMsgDlgBtn>;

constexpr TMsgDlgButtons mbYesNoCancel{mbYes, mbNo, mbCancel};
constexpr TMsgDlgButtons mbYesAllNoAllCancel{mbYes, mbYesToAll, mbNo, mbNoToAll, mbCancel};
constexpr TMsgDlgButtons mbOKCancel{mbOK, mbCancel};
constexpr TMsgDlgButtons mbAbortRetryIgnore{mbAbort, mbRetry, mbIgnore};
constexpr TMsgDlgButtons mbAbortIgnore{mbAbort, mbIgnore};

// The dialog, not shown yet (window class "TMessageForm"): caption by type ("Предупреждение",
// "Ошибка", "Информация", "Подтверждение"; mtCustom: the application's title), the type's system
// icon at the left (none for mtCustom), the whole message word-wrapped beside it, the buttons in
// the order of TMsgDlgBtn centred below. Each button's ModalResult and control id are its result
// (mrYes ...). Default button: mbOK, else mbYes, else the first; cancel button (Esc): mbCancel,
// else mbNo, else mbOK. The buttons are 75 by 25 pixels, all widened to the widest caption in the
// dialog's font plus 8 where that is more. Centred on the screen, in the system's message font.
// The caller frees it.
TForm* CreateMessageDialog(const std::string& msg, TMsgDlgType type, TMsgDlgButtons buttons);

// Shows the dialog modally and returns the button's result; the close box gives mrCancel.
int MessageDlg(const std::string& msg, TMsgDlgType type, TMsgDlgButtons buttons, int helpCtx);
// The same at a given screen position (x or y below 0: centred in that direction).
int MessageDlgPos(const std::string& msg, TMsgDlgType type, TMsgDlgButtons buttons, int helpCtx,
                  int x, int y);
// The message with an OK button and the application's title.
void ShowMessage(const std::string& msg);
