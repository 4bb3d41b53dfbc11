// Timers, images, panels, bevels and notebooks.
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
    void CreateParams(TCreateParams& params) override;
    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void Paint(HDC dc) override;

private:
    TAlignment FAlignment = taCenter;
    TBevelCut FBevelInner = bvNone;
    TBevelCut FBevelOuter = bvRaised;
    int FBevelWidth = 1;
    int FBorderWidth = 0;
};

enum TBevelShape { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };
enum TBevelStyle { bsLowered, bsRaised };

// A bevel (window class "TBevel"): lines that set off parts of a form, drawn over the parent's
// background. bsBox: a sunken or raised rectangle; bsFrame: an etched frame; bsTopLine ...
// bsRightLine: one etched line (a dark and a light one) along that edge; bsSpacer: nothing. It
// takes no input (the mouse goes to what lies below) and lies below its sibling controls.
class TBevel : public TWinControl {
public:
    explicit TBevel(TComponent* owner);

    TBevelShape GetShape() const { return FShape; }
    void SetShape(const TBevelShape& value);
    Property<&TBevel::GetShape, &TBevel::SetShape> Shape{this};
    TBevelStyle GetStyle() const { return FStyle; }
    void SetStyle(const TBevelStyle& value);
    Property<&TBevel::GetStyle, &TBevel::SetStyle> Style{this};

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWndDone() override;
    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void Paint(HDC dc) override;
    void PaintBackground(HDC dc) override;

private:
    TBevelShape FShape = bsBox;
    TBevelStyle FStyle = bsLowered;
};

class TNotebook;

// One page of a notebook (window class "TPage"): a container as large as the notebook, shown
// while it is the active page. Its caption is the page's name.
class TPage : public TWinControl {
public:
    TPage(TNotebook* notebook, const std::string& name);

    TNotebook* Notebook() const { return FNotebook; }
    // The page's place among the notebook's pages.
    int PageIndex() const;

protected:
    void CreateParams(TCreateParams& params) override;

private:
    TNotebook* FNotebook;
};

// A notebook (window class "TNotebook"): pages of controls on top of each other, one shown at a
// time. Pages are made with AddPage (or SetPages) and found by index or name; each page's
// controls are put on it (`control->Parent = NB->PageByName("Start")`). Setting PageIndex (or
// ActivePage, by name) to another page shows that page, hides the one before, and then runs
// OnPageChanged; an index outside the pages, or the page already shown, changes nothing. The
// first page added is shown first. The focus, when it was on the page left, goes to the first
// control of the page shown.
class TNotebook : public TWinControl {
public:
    explicit TNotebook(TComponent* owner);

    TPage* AddPage(const std::string& name);
    // Makes pages of these names, replacing the ones there were (and their controls).
    void SetPages(const std::vector<std::string>& names);
    int PageCount() const { return static_cast<int>(FPages.size()); }
    TPage* Pages(int index) const;
    // The page of this name (compared without regard to case), or null.
    TPage* PageByName(const std::string& name) const;
    int IndexOfPage(const std::string& name) const;

    int GetPageIndex() const { return FPageIndex; }
    void SetPageIndex(const int& value);
    Property<&TNotebook::GetPageIndex, &TNotebook::SetPageIndex> PageIndex{this};
    std::string GetActivePage() const;
    void SetActivePage(const std::string& value);
    Property<&TNotebook::GetActivePage, &TNotebook::SetActivePage> ActivePage{this};

    TNotifyEvent OnPageChanged;

protected:
    void CreateParams(TCreateParams& params) override;
    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void PlacePages();

    std::vector<TPage*> FPages;
    int FPageIndex = -1;

    friend class TPage;
};
