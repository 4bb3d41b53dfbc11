// The question whether a file already on disk is replaced, and the group's remembered answer.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

#include "Buttons.h"
#include "Forms.h"
#include "StdCtrls.h"

class TAskForOverwrite : public TForm {
public:
    explicit TAskForOverwrite(TComponent* owner);

    TLabel* Label1;
    TLabel* FLabel;
    TLabel* GrpLabel;
    TBitBtn* YesBtn;
    TBitBtn* YesToAllBtn;
    TBitBtn* NoBtn;
    TBitBtn* NoToAllBtn;

    // Only the four answers close the form.
    void FormCloseQuery(TObject* Sender, bool& CanClose);
};

extern TAskForOverwrite* AskForOverwrite;

// 2 (replace the file) or 0 (keep it) for file fileIndex of group groupIndex: the group's
// remembered answer, else the user's. "Да для всех" and "Нет для всех" are remembered.
int32_t PromptOverwrite(int32_t groupIndex, int32_t fileIndex);

// A path shortened to fit width pixels as measure() measures texts: the folders from the last
// one are replaced by "...\", then the file name is cut and ends in "...". Always ends; the
// shortest form is the drive, "\...\" and "...".
std::string ShortenFileLabel(const std::string& path, int width,
                             const std::function<int(const std::string&)>& measure);
