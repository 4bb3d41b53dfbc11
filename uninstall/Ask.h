// The question before a shared file whose count reached zero is deleted.
#pragma once

#include <string>

#include "Buttons.h"
#include "Forms.h"
#include "StdCtrls.h"

enum TSharedFileAnswer { saYes = 1, saYesToAll = 2, saNo = 3, saNoToAll = 4 };

// The last answer, 0 at the start; saYesToAll and saNoToAll stop every later question.
extern int AskAnswer;

class TfrmAsk : public TForm {
public:
    explicit TfrmAsk(TComponent* owner);

    TLabel* Msg;
    TBitBtn* BitBtn1; // "Да"
    TBitBtn* BitBtn2; // "Да для всех"
    TBitBtn* BitBtn3; // "Нет"
    TBitBtn* BitBtn4; // "Нет для всех"

    // Every button: its Tag becomes the form's, and the dialog ends with OK.
    void BitBtn1Click(TObject* Sender);
    // Only a button ends the dialog: the close box and Alt+F4 do nothing.
    void FormCloseQuery(TObject* Sender, bool& CanClose);
};

extern TfrmAsk* frmAsk;

// Whether the shared file may go; the remembered "for all" answer without asking.
TSharedFileAnswer AskDeleteShared(const std::string& path);
