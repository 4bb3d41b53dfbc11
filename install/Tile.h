// The backdrop: a borderless, disabled window over the whole screen behind the wizard, a colour
// gradient from the script's colour at the top towards black, the product title at its top left.
#pragma once

#include <windows.h>

#include <cstdint>

#include "Forms.h"
#include "Gradpan.h"

class TfrmTile : public TForm {
public:
    explicit TfrmTile(TComponent* owner);

    TGradPan* Fill;

    // Maximises the window and writes the product title.
    void FormShow(TObject* Sender);

protected:
    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    // The window the backdrop goes behind: the wizard, or the bottom when there is none.
    HWND Behind() const;
};

// The backdrop shown by ShowBackdrop; null until then. It stays for the rest of the run.
extern TfrmTile* frmTile;

// Shows the backdrop in the colour (an RGB value); 0 shows nothing. The window that was active
// (the wizard) keeps the input focus.
void ShowBackdrop(int32_t Color);
