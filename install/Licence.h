// The licence agreement: the text of a file in a read-only rich-text box, accepted or declined.
#pragma once

#include <string>

#include "Buttons.h"
#include "ExtCtrls.h"
#include "Forms.h"

class TRichEdit;

class TfrmLicence : public TForm {
public:
    explicit TfrmLicence(TComponent* owner);

    TPanel* Panel2;
    TRichEdit* Text;
    TPanel* Panel1;
    TBitBtn* OKBtn;
    TBitBtn* BitBtn2;
};

extern TfrmLicence* frmLicence;

// True when the user accepts the licence in FileName ("&Принимаю"), or when there is no such
// file; "&Не принимаю" and the close box decline. The file is deleted once it has been read.
bool ShowLicence(const std::string& FileName);
