/*
 * Shows a licence text in a modal dialog and reports whether the user accepts it. The constructor
 * builds the form in code: a heading panel, a read-only rich edit filling the client, and a bottom
 * panel with an accept button (mrOk) and a decline button (mrCancel). ShowLicence creates the form
 * in the global, loads the file into it, deletes the file and runs the dialog; without a file it
 * answers true.
 */
#include <windows.h>

#include "Licence.h"

#include "ComCtrls.h"
#include "FileUtil.h"

// Set only while ShowLicence runs, null otherwise.
TfrmLicence* frmLicence = nullptr;

TfrmLicence::TfrmLicence(TComponent* owner) : TForm(owner) {
    Name = "frmLicence";
    Caption = "Лицензионное соглашение";
    BorderStyle = bsToolWindow;
    Position = poDesktopCenter;
    ClientWidth = 496;
    ClientHeight = 348;

    Panel2 = new TPanel(this);
    Panel2->Name = "Panel2";
    Panel2->Parent = this;
    Panel2->Align = alTop;
    Panel2->Height = 22;
    Panel2->BevelOuter = bvNone;
    Panel2->Alignment = taLeftJustify;
    Panel2->Caption = "Внимательно ознакомтесь с данным ЛИЦЕНЗИОННЫМ СОГЛАШЕНИЕМ";

    Panel1 = new TPanel(this);
    Panel1->Name = "Panel1";
    Panel1->Parent = this;
    Panel1->Align = alBottom;
    Panel1->Height = 31;

    Text = new TRichEdit(this);
    Text->Name = "Text";
    Text->Parent = this;
    Text->Align = alClient;
    Text->ReadOnly = true;
    Text->ScrollBars = ssVertical;
    Text->Color = clBtnFace;

    OKBtn = new TBitBtn(Panel1);
    OKBtn->Name = "OKBtn";
    OKBtn->Parent = Panel1;
    OKBtn->Kind = bkOK;
    OKBtn->Caption = "&Принимаю";
    OKBtn->ModalResult = mrOk;
    OKBtn->SetBounds(233, 4, 125, 25);

    BitBtn2 = new TBitBtn(Panel1);
    BitBtn2->Name = "BitBtn2";
    BitBtn2->Parent = Panel1;
    BitBtn2->Caption = "&Не принимаю";
    BitBtn2->ModalResult = mrCancel;
    BitBtn2->SetBounds(369, 4, 125, 25);
}

bool ShowLicence(const std::string& FileName) {
    // No licence file counts as accepted.
    if (!FileExists(FileName))
        return true;
    // The dialog goes however it ends (an answer, or an exception from its loop).
    struct Dialog {
        Dialog() { frmLicence = new TfrmLicence(&Application); }
        // FreeAndNil also sets the global back to null.
        ~Dialog() { FreeAndNil(frmLicence); }
    } dialog;
    frmLicence->Text->Lines.LoadFromFile(FileName);
    // The licence is not left behind in the temporary folder.
    DeleteFileA(FileName.c_str());
    // Any result but mrOk, including closing the window, counts as refusal.
    return frmLicence->ShowModal() == mrOk;
}
