#include <windows.h>

#include "ExtCtrls.h"

#include <map>

namespace {

// Live timers by id; a WM_TIMER of a timer already gone finds nothing. Never freed.
std::map<UINT_PTR, TTimer*>& Timers() {
    static auto* timers = new std::map<UINT_PTR, TTimer*>;
    return *timers;
}

} // namespace

// ---- TTimer ----

TTimer::TTimer(TComponent* owner) : TComponent(owner) {
    UpdateTimer();
}

TTimer::~TTimer() {
    FEnabled = false;
    UpdateTimer();
}

void TTimer::SetEnabled(bool value) {
    if (value != FEnabled) {
        FEnabled = value;
        UpdateTimer();
    }
}

void TTimer::SetInterval(UINT value) {
    if (value != FInterval) {
        FInterval = value;
        UpdateTimer();
    }
}

void TTimer::UpdateTimer() {
    if (FId) {
        KillTimer(nullptr, FId);
        Timers().erase(FId);
        FId = 0;
    }
    if (FEnabled && FInterval > 0) {
        FId = SetTimer(nullptr, 0, FInterval, TimerProc);
        if (FId)
            Timers()[FId] = this;
    }
}

void TTimer::Timer() {
    if (OnTimer) {
        TNotifyEvent handler = OnTimer;
        handler(this);
    }
}

void CALLBACK TTimer::TimerProc(HWND, UINT, UINT_PTR id, DWORD) {
    auto& timers = Timers();
    auto it = timers.find(id);
    if (it == timers.end())
        return;
    TTimer* timer = it->second;
    Guard([timer] { timer->Timer(); });
}

// ---- TImage ----

TImage::TImage(TComponent* owner) : TWinControl(owner) {
    FWidth = 32;
    FHeight = 32;
    SetParentColor(true);
}

void TImage::SetIcon(HICON icon) {
    FIcon = icon;
    Invalidate();
}

void TImage::SetCenter(bool value) {
    FCenter = value;
    Invalidate();
}

LRESULT TImage::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == STM_GETICON)
        return reinterpret_cast<LRESULT>(FIcon);
    return TWinControl::WndProc(message, wParam, lParam);
}

void TImage::PaintBackground(HDC dc) {
    PaintParentBackground(dc);
}

void TImage::Paint(HDC dc) {
    if (!FIcon)
        return;
    int x = 0, y = 0;
    if (FCenter) {
        RECT r;
        GetClientRect(FHandle, &r);
        x = (r.right - GetSystemMetrics(SM_CXICON)) / 2;
        y = (r.bottom - GetSystemMetrics(SM_CYICON)) / 2;
    }
    DrawIconEx(dc, x, y, FIcon, 0, 0, 0, nullptr, DI_NORMAL | DI_DEFAULTSIZE);
}
