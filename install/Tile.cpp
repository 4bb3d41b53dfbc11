#include <windows.h>

#include "Tile.h"

#include "Globals.h"

TfrmTile* frmTile = nullptr;

TfrmTile::TfrmTile(TComponent* owner) : TForm(owner) {
    Name = "frmTile";
    BorderStyle = bsNone;
    // It takes no input: the wizard in front of it keeps the mouse and the keyboard.
    Enabled = false;
    Color = clBtnFace;
    SetBounds(0, 0, 536, 348);
    ClientWidth = 536;
    ClientHeight = 348;
    OnShow = Method(this, &TfrmTile::FormShow);

    Fill = new TGradPan(this);
    Fill->Name = "Fill";
    Fill->Parent = this;
    Fill->SetBounds(0, 0, ClientWidth, ClientHeight);
    Fill->BackGroundEffect = bdUp;
    Fill->ColorStart = clBlue;
    Fill->ColorEnd = clBlack;
    Fill->ColorCount = 128;
    Fill->ColorShadow = clBlack;
    Fill->TextEffect = teShadow;
    Fill->Alignment = taLeftJustify;
    Fill->VertAlign = vlTop;
    Fill->BevelOuter = bvNone;
    Fill->Caption = "Title";
    Fill->Color = clNavy;
    Fill->Font.Name = "MS Sans Serif";
    Fill->Font.Height = -24;
    Fill->Font.Style = TFontStyles{fsItalic};
    Fill->Font.Color = clLime;
    OnResize = [this](TObject*) { Fill->SetBounds(0, 0, ClientWidth, ClientHeight); };
}

void TfrmTile::FormShow(TObject*) {
    WindowState = wsMaximized;
    Fill->Caption = IniTitle;
}

void ShowBackdrop(int32_t Color) {
    if (Color == 0)
        return;
    // The window that has the focus now (the wizard) gets it back once the backdrop is up.
    HWND active = GetActiveWindow();
    frmTile = new TfrmTile(&Application);
    frmTile->Fill->ColorStart = Color;
    if (Color == clLime)
        frmTile->Fill->Font.Color = clYellow;
    frmTile->Show();
    HWND backdrop = frmTile->Handle;
    TForm* wizard = Application.MainForm;
    if (wizard && wizard != frmTile && wizard->HandleAllocated()) {
        // Directly behind the wizard, whether the wizard is on the screen yet or not.
        SetWindowPos(backdrop, wizard->Handle, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        if (!active)
            active = wizard->Handle;
    } else {
        SetWindowPos(backdrop, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    if (active && active != backdrop && IsWindow(active))
        SetActiveWindow(active);
}
