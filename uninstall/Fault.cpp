#include <windows.h>

#include "Fault.h"

#include "Main.h"

TfrmFault* frmFault = nullptr;

TfrmFault::TfrmFault(TComponent* owner) : TForm(owner) {
    Caption = "Список элементов, которые не удалось удалить";
    BorderStyle = bsToolWindow;
    Position = poDesktopCenter;
    Font.Name = "MS Sans Serif";
    Font.Height = -11;
    ClientWidth = 365;
    ClientHeight = 167;
    KeyPreview = true;

    List = new TListBox(this);
    List->Parent = this;
    List->SetBounds(4, 4, 357, 133);
    List->ItemHeight = 13;
    List->TabStop = true;

    BitBtn1 = new TBitBtn(this);
    BitBtn1->Parent = this;
    BitBtn1->SetBounds(284, 140, 75, 25);
    BitBtn1->Kind = bkOK;
    BitBtn1->TabStop = true;
    BitBtn1->OnClick = Method(this, &TfrmFault::BitBtn1Click);

    ActiveControl = List;
    OnKeyDown = Method(this, &TfrmFault::FormKeyDown);
}

void TfrmFault::BitBtn1Click(TObject* /*Sender*/) {
    Close();
}

void TfrmFault::FormKeyDown(TObject* /*Sender*/, WORD& Key, TShiftState Shift) {
    if (Key == VK_ESCAPE && Shift.Empty())
        Close();
}

void ShowFaultList() {
    frmFault = new TfrmFault(&Application);
    TfrmFault* form = frmFault;
    try {
        if (FaultList)
            for (const std::string& line : FaultList->Items)
                form->List->Items.Add(line);
        if (form->List->Items.Count() > 0)
            form->List->ItemIndex = 0;
        form->ShowModal();
    } catch (...) {
        form->Release();
        frmFault = nullptr;
        throw;
    }
    form->Release();
    frmFault = nullptr;
}
