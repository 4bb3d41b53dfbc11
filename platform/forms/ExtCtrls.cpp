#include <windows.h>

#include "ExtCtrls.h"

#include "WideText.h"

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

// ---- TPanel ----

TPanel::TPanel(TComponent* owner) : TWinControl(owner) {
    FWidth = 185;
    FHeight = 41;
}

void TPanel::SetAlignment(const TAlignment& value) {
    FAlignment = value;
    Invalidate();
}

void TPanel::SetBevelInner(const TBevelCut& value) {
    FBevelInner = value;
    Invalidate();
}

void TPanel::SetBevelOuter(const TBevelCut& value) {
    FBevelOuter = value;
    Invalidate();
}

void TPanel::SetBevelWidth(const int& value) {
    FBevelWidth = value < 1 ? 1 : value;
    Invalidate();
}

void TPanel::SetBorderWidth(const int& value) {
    FBorderWidth = value < 0 ? 0 : value;
    Invalidate();
}

RECT TPanel::InnerRect(int width, int height) const {
    int inset = FBorderWidth;
    if (FBevelOuter != bvNone)
        inset += FBevelWidth;
    if (FBevelInner != bvNone)
        inset += FBevelWidth;
    return RECT{inset, inset, width - inset, height - inset};
}

LRESULT TPanel::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SIZE)
        Invalidate();
    return TWinControl::WndProc(message, wParam, lParam);
}

namespace {

// A bevel of the given width around r, which then lies inside it.
void Bevel(HDC dc, RECT& r, TBevelCut cut, int width) {
    if (cut == bvNone)
        return;
    const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT), dark = GetSysColor(COLOR_BTNSHADOW);
    const COLORREF topLeft = cut == bvLowered ? dark : light;
    const COLORREF bottomRight = cut == bvLowered ? light : dark;
    for (int i = 0; i < width; ++i) {
        if (cut != bvSpace) {
            HBRUSH tl = CreateSolidBrush(topLeft), br = CreateSolidBrush(bottomRight);
            RECT top{r.left, r.top, r.right, r.top + 1}, left{r.left, r.top, r.left + 1, r.bottom};
            RECT bottom{r.left, r.bottom - 1, r.right, r.bottom};
            RECT right{r.right - 1, r.top, r.right, r.bottom};
            FillRect(dc, &top, tl);
            FillRect(dc, &left, tl);
            FillRect(dc, &bottom, br);
            FillRect(dc, &right, br);
            DeleteObject(tl);
            DeleteObject(br);
        }
        InflateRect(&r, -1, -1);
    }
}

} // namespace

void TPanel::Paint(HDC dc) {
    RECT r;
    GetClientRect(FHandle, &r);
    Bevel(dc, r, FBevelOuter, FBevelWidth);
    InflateRect(&r, -FBorderWidth, -FBorderWidth);
    Bevel(dc, r, FBevelInner, FBevelWidth);
    const std::wstring text = ToWide(FText);
    if (text.empty())
        return;
    HGDIOBJ old = SelectObject(dc, Font.GetHandle());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, FEnabled ? ColorToRGB(Font.GetColor()) : GetSysColor(COLOR_GRAYTEXT));
    UINT flags = DT_SINGLELINE | DT_VCENTER | DT_EXPANDTABS;
    flags |= FAlignment == taCenter ? DT_CENTER : FAlignment == taRightJustify ? DT_RIGHT : DT_LEFT;
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, flags);
    SelectObject(dc, old);
}
