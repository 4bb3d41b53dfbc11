// Timers and images.
#pragma once

#include <windows.h>

#include "Controls.h"

// Runs OnTimer every Interval milliseconds while Enabled (the default), inside the barrier.
class TTimer : public TComponent {
public:
    explicit TTimer(TComponent* owner);
    ~TTimer() override;

    bool GetEnabled() const { return FEnabled; }
    void SetEnabled(bool value);
    Property<&TTimer::GetEnabled, &TTimer::SetEnabled> Enabled{this};
    UINT GetInterval() const { return FInterval; }
    void SetInterval(UINT value);
    Property<&TTimer::GetInterval, &TTimer::SetInterval> Interval{this};

    TNotifyEvent OnTimer;

protected:
    virtual void Timer();

private:
    static void CALLBACK TimerProc(HWND window, UINT message, UINT_PTR id, DWORD time);
    void UpdateTimer();

    bool FEnabled = true;
    UINT FInterval = 1000;
    UINT_PTR FId = 0;
};

// Shows an icon (window class "TImage"; STM_GETICON gives the icon), over its parent's background.
class TImage : public TWinControl {
public:
    explicit TImage(TComponent* owner);

    HICON GetIcon() const { return FIcon; }
    void SetIcon(HICON icon);
    Property<&TImage::GetIcon, &TImage::SetIcon> Icon{this};
    bool GetCenter() const { return FCenter; }
    void SetCenter(bool value);
    Property<&TImage::GetCenter, &TImage::SetCenter> Center{this};

protected:
    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void Paint(HDC dc) override;
    void PaintBackground(HDC dc) override;

private:
    HICON FIcon = nullptr;
    bool FCenter = false;
};
