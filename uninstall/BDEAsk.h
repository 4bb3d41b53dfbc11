// The question whether the database engine goes, once no application counts it any more.
#pragma once

#include "Buttons.h"
#include "Forms.h"
#include "StdCtrls.h"

class TfrmBDE : public TForm {
public:
    explicit TfrmBDE(TComponent* owner);

    TMemo* Memo1;
    TCheckBox* SQL;
    TBitBtn* BitBtn1; // "Да"
    TBitBtn* BitBtn2; // "Нет"
};

extern TfrmBDE* frmBDE;

// True for "Да"; removeSQLLinks then takes the check box's state. Every other way out of the
// dialog answers No and leaves it as it was.
bool AskRemoveBDE(bool& removeSQLLinks);
