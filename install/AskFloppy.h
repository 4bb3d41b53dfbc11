// The question for the next diskette.
#pragma once

#include <windows.h>

#include "Forms.h"
#include "StdCtrls.h"

class TfrmAskFloppy : public TForm {
public:
    explicit TfrmAskFloppy(TComponent* owner);

    TLabel* Label1;
    TButton* Button1;
    TButton* Button2;
};

extern TfrmAskFloppy* frmAskFloppy;

// Asks for the next diskette; true when the user cancelled.
bool AskNextFloppy();
