// Timers and images.
#pragma once

#include <windows.h>

#include "Controls.h"
#include "StdCtrls.h"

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

enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };

// A panel (window class "TPanel"): a container painted in its colour with an outer and an inner
// bevel, its caption centred vertically, aligned by Alignment. The window text is the caption.
class TPanel : public TWinControl {
public:
    explicit TPanel(TComponent* owner);

    TAlignment GetAlignment() const { return FAlignment; }
    void SetAlignment(const TAlignment& value);
    Property<&TPanel::GetAlignment, &TPanel::SetAlignment> Alignment{this};
    TBevelCut GetBevelInner() const { return FBevelInner; }
    void SetBevelInner(const TBevelCut& value);
    Property<&TPanel::GetBevelInner, &TPanel::SetBevelInner> BevelInner{this};
    TBevelCut GetBevelOuter() const { return FBevelOuter; }
    void SetBevelOuter(const TBevelCut& value);
    Property<&TPanel::GetBevelOuter, &TPanel::SetBevelOuter> BevelOuter{this};
    int GetBevelWidth() const { return FBevelWidth; }
    void SetBevelWidth(const int& value);
    Property<&TPanel::GetBevelWidth, &TPanel::SetBevelWidth> BevelWidth{this};
    // Space between the outer and the inner bevel.
    int GetBorderWidth() const { return FBorderWidth; }
    void SetBorderWidth(const int& value);
    Property<&TPanel::GetBorderWidth, &TPanel::SetBorderWidth> BorderWidth{this};

    // The area inside the bevels, in client coordinates, of a panel of the given size.
    RECT InnerRect(int width, int height) const;

protected:
    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void Paint(HDC dc) override;

private:
    TAlignment FAlignment = taCenter;
    TBevelCut FBevelInner = bvNone;
    TBevelCut FBevelOuter = bvRaised;
    int FBevelWidth = 1;
    int FBorderWidth = 0;
};
