// The question for the folder of the next volume of the data archive.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

#include "Buttons.h"
#include "Forms.h"
#include "StdCtrls.h"
#include "ToolEdit.h"

class TAskForm : public TForm {
public:
    explicit TAskForm(TComponent* owner);

    TLabel* AskLabel;
    TFilenameEdit* NextDisk;
    TBitBtn* OKBtn;
    TBitBtn* CancelBtn;

    // OK closes the form only when the volume is in the folder of NextDisk (and its path fits the
    // buffer); otherwise it beeps.
    void FormCloseQuery(TObject* Sender, bool& CanClose);
    // The browse dialog yields a file: its folder goes into the edit.
    void NextDiskAfterDialog(TObject* Sender, std::string& Name, bool& Action);

    // The volume's path in the folder that NextDisk shows.
    std::string ChosenPath() const;

private:
    std::string FileName;
    size_t FBufferSize = 0;

    friend bool AskNextVolume(char* volumePath, size_t bufferSize);
};

extern TAskForm* AskForm;

// volumePath holds the path of the volume the unpacking library misses, in a buffer of
// bufferSize bytes. A folder named "disk<k>" leads to its sibling "Disk<k+1>" when the volume is
// there; otherwise the user is asked for the folder. True (and the path rewritten) when a place
// is known; a path that would not fit the buffer is never written.
bool AskNextVolume(char* volumePath, size_t bufferSize);
