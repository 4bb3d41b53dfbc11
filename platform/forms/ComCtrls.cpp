#include <windows.h>
#include <commctrl.h>

#include "ComCtrls.h"

TProgressBar::TProgressBar(TComponent* owner) : TWinControl(owner) {
    FWidth = 150;
    FHeight = 16;
}

void TProgressBar::CreateParams(TCreateParams& params) {
    TWinControl::CreateParams(params);
    params.BaseClass = PROGRESS_CLASSW;
}

void TProgressBar::CreateWndDone() {
    Apply();
}

void TProgressBar::Apply() {
    if (!FHandle)
        return;
    // The control divides by the range's width: an empty range is shown as 0 of 1.
    const bool empty = FMax <= FMin;
    SendMessageW(FHandle, PBM_SETRANGE32, static_cast<WPARAM>(empty ? 0 : FMin),
                 static_cast<LPARAM>(empty ? 1 : FMax));
    SendMessageW(FHandle, PBM_SETPOS, static_cast<WPARAM>(empty ? 0 : FPosition), 0);
}

void TProgressBar::SetMin(const int& value) {
    FMin = value;
    if (FMax < FMin)
        FMax = FMin;
    SetPosition(FPosition);
    Apply();
}

void TProgressBar::SetMax(const int& value) {
    FMax = value;
    if (FMin > FMax)
        FMin = FMax;
    SetPosition(FPosition);
    Apply();
}

void TProgressBar::SetPosition(const int& value) {
    FPosition = value < FMin ? FMin : (value > FMax ? FMax : value);
    Apply();
}
