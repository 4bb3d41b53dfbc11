// The list of what could not be removed.
#pragma once

#include "Buttons.h"
#include "Forms.h"
#include "StdCtrls.h"

class TfrmFault : public TForm {
public:
    explicit TfrmFault(TComponent* owner);

    TListBox* List;
    TBitBtn* BitBtn1;

    void BitBtn1Click(TObject* Sender);
    // Escape alone (no Shift, Ctrl, Alt, no mouse button) closes the list.
    void FormKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
};

extern TfrmFault* frmFault;

// Shows FaultList, its first item selected, modally.
void ShowFaultList();
