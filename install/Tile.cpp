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
    Fill->Align = alClient;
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
}

void TfrmTile::FormShow(TObject*) {
    WindowState = wsMaximized;
    Fill->Caption = IniTitle;
}

HWND TfrmTile::Behind() const {
    TForm* wizard = Application.MainForm;
    if (wizard && wizard != this && wizard->HandleAllocated())
        return wizard->Handle;
    return HWND_BOTTOM;
}

LRESULT TfrmTile::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_WINDOWPOSCHANGING) {
        // However it is raised (its showing, the display system's own restacking), it stays
        // behind the wizard.
        auto* pos = reinterpret_cast<WINDOWPOS*>(lParam);
        if (!(pos->flags & SWP_NOZORDER))
            pos->hwndInsertAfter = Behind();
    }
    return TForm::WndProc(message, wParam, lParam);
}

void ShowBackdrop(int32_t Color) {
    if (Color == 0)
        return;
    // The window that is active now (the wizard, when it is on the screen) gets it back.
    HWND active = GetActiveWindow();
    frmTile = new TfrmTile(&Application);
    frmTile->Fill->ColorStart = Color;
    if (Color == clLime)
        frmTile->Fill->Font.Color = clYellow;
    frmTile->Show();
    if (active && active != frmTile->Handle && IsWindowVisible(active))
        SetActiveWindow(active);
}
