// The viewer of the installed program's information file.
#pragma once

#include <string>

#include "Buttons.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "StdCtrls.h"

class TReadmeForm : public TForm {
public:
    explicit TReadmeForm(TComponent* owner);

    TMemo* Memo;
    TPanel* Panel2;
    TPanel* Panel3;
    TBitBtn* BitBtn1;
};

extern TReadmeForm* ReadmeForm;

// Shows the text file modally; nothing for a file that does not exist.
void ShowReadme(const std::string& FileName);
