/*
 * Implements timers, an icon image, a bevelled panel, bevel lines and a notebook of pages. Timers
 * are thread timers with no window: a global map from timer id to object routes each timer
 * callback, and UpdateTimer kills and registers the timer again whenever Enabled or Interval
 * changes. The other controls are windows of our own classes that paint themselves; TImage and
 * TBevel paint their parent's background beneath them. A TNotebook keeps its TPage children in
 * FPages, shows only the one at FPageIndex and sizes every page to its client area whenever its
 * window is resized.
 */
#include <windows.h>

#include "ExtCtrls.h"

#include "WideText.h"

#include <algorithm>
#include <map>

namespace {

// Live timers by id; a WM_TIMER of a timer already gone finds nothing. Never freed.
std::map<UINT_PTR, TTimer*>& Timers() {
    // Allocated and never deleted, so the map still exists when timers are destroyed during static
    // destruction and can erase themselves.
    static auto* timers = new std::map<UINT_PTR, TTimer*>;
    return *timers;
}

} // namespace

// ---- TTimer ----

TTimer::TTimer(TComponent* owner) : TComponent(owner) {
    // Starts the timer at once if the defaults leave it enabled with a nonzero interval.
    UpdateTimer();
}

TTimer::~TTimer() {
    // With FEnabled cleared, UpdateTimer only kills the timer and drops it from the map, so no
    // callback can reach the destroyed object.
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

// Every change gives a new timer id: the old one is killed and erased first, so the map never
// keeps a pointer under a dead id. When disabled or with interval 0, FId stays 0; if SetTimer
// fails it returns 0 and nothing is registered.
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
        // Calls a copy, so the handler may reassign OnTimer without destroying the callable that
        // is running.
        TNotifyEvent handler = OnTimer;
        handler(this);
    }
}

void CALLBACK TTimer::TimerProc(HWND, UINT, UINT_PTR id, DWORD) {
    auto& timers = Timers();
    auto it = timers.find(id);
    // A timer message already queued when the timer was killed can still arrive; its id is no
    // longer in the map and is ignored.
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
    // Centring uses the system icon size, the size DI_DEFAULTSIZE draws with when width and height
    // are 0: a client 50 wide with a 32-pixel icon gives x = 9.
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
    // BevelWidth is kept at 1 or more and BorderWidth at 0 or more, so a negative value cannot
    // widen the inner rectangle.
    FBevelWidth = value < 1 ? 1 : value;
    Invalidate();
}

void TPanel::SetBorderWidth(const int& value) {
    FBorderWidth = value < 0 ? 0 : value;
    Invalidate();
}

// The inset adds the border and each bevel that is not bvNone, matching the order Paint draws
// them; border 2 with both bevels of width 1 gives inset 4, so 185 by 41 yields {4, 4, 181, 37}.
RECT TPanel::InnerRect(int width, int height) const {
    int inset = FBorderWidth;
    if (FBevelOuter != bvNone)
        inset += FBevelWidth;
    if (FBevelInner != bvNone)
        inset += FBevelWidth;
    return RECT{inset, inset, width - inset, height - inset};
}

void TPanel::CreateParams(TCreateParams& params) {
    TWinControl::CreateParams(params);
    // Tab goes on into the panel's controls.
    params.ExStyle |= WS_EX_CONTROLPARENT;
}

LRESULT TPanel::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The whole panel is repainted on resize, because the bevels follow the edges and the caption
    // is aligned within the inner area.
    if (message == WM_SIZE)
        Invalidate();
    return TWinControl::WndProc(message, wParam, lParam);
}

namespace {

// A bevel of the given width around r, which then lies inside it.
void Bevel(HDC dc, RECT& r, TBevelCut cut, int width) {
    // Each pass draws one ring of one pixel and shrinks r by one, so r comes out inset by width;
    // bvSpace only shrinks r, drawing nothing. Lowered puts the dark colour at top and left.
    if (cut == bvNone)
        return;
    const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT), dark = GetSysColor(COLOR_BTNSHADOW);
    const COLORREF topLeft = cut == bvLowered ? dark : light;
    const COLORREF bottomRight = cut == bvLowered ? light : dark;
    for (int i = 0; i < width; ++i) {
        if (cut != bvSpace) {
            // Brushes are made and deleted on every ring, so no GDI object outlives the call.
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
    // The border is left as blank space between the outer and inner bevel.
    InflateRect(&r, -FBorderWidth, -FBorderWidth);
    Bevel(dc, r, FBevelInner, FBevelWidth);
    const std::wstring text = ToWide(FText);
    if (text.empty())
        return;
    HGDIOBJ old = SelectObject(dc, Font.GetHandle());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, FEnabled ? ColorToRGB(Font.GetColor()) : GetSysColor(COLOR_GRAYTEXT));
    UINT flags = DT_SINGLELINE | DT_VCENTER | DT_EXPANDTABS;
    // The caption is one line, vertically centred in the rectangle left after the bevels and
    // border.
    flags |= FAlignment == taCenter ? DT_CENTER : FAlignment == taRightJustify ? DT_RIGHT : DT_LEFT;
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, flags);
    SelectObject(dc, old);
}

// ---- TBevel ----

TBevel::TBevel(TComponent* owner) : TWinControl(owner) {
    FWidth = 50;
    FHeight = 50;
    SetParentColor(true);
}

void TBevel::SetShape(const TBevelShape& value) {
    FShape = value;
    Invalidate();
}

void TBevel::SetStyle(const TBevelStyle& value) {
    FStyle = value;
    Invalidate();
}

void TBevel::CreateParams(TCreateParams& params) {
    TWinControl::CreateParams(params);
    // Together with the HWND_BOTTOM placement in CreateWndDone, this lets siblings beneath it
    // paint first, so the bevel appears drawn on top of them.
    params.ExStyle |= WS_EX_TRANSPARENT;
}

void TBevel::CreateWndDone() {
    // Beneath the siblings, as a line drawn on the parent would be.
    SetWindowPos(FHandle, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

LRESULT TBevel::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_NCHITTEST:
        // The mouse passes through to the window beneath, and dialog navigation treats the bevel
        // as a static that takes no focus.
        return HTTRANSPARENT;
    case WM_GETDLGCODE:
        return DLGC_STATIC;
    case WM_SIZE:
        // The lines lie along the edges, so a resize must repaint the whole window and not only
        // the uncovered part.
        Invalidate();
        break;
    }
    return TWinControl::WndProc(message, wParam, lParam);
}

void TBevel::PaintBackground(HDC dc) {
    PaintParentBackground(dc);
}

void TBevel::Paint(HDC dc) {
    RECT r;
    GetClientRect(FHandle, &r);
    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW), light = GetSysColor(COLOR_BTNHIGHLIGHT);
    // Lowered draws the shadow colour first (top or left) and the highlight second; any other
    // style swaps them.
    const COLORREF first = FStyle == bsLowered ? shadow : light;
    const COLORREF second = FStyle == bsLowered ? light : shadow;
    auto fill = [dc](int l, int t, int rr, int b, COLORREF c) {
        // Empty rectangles are skipped, so a bevel only 1 or 2 pixels in some direction draws no
        // inverted areas.
        if (rr <= l || b <= t)
            return;
        HBRUSH brush = CreateSolidBrush(c);
        RECT area{l, t, rr, b};
        FillRect(dc, &area, brush);
        DeleteObject(brush);
    };
    const int w = r.right, h = r.bottom;
    switch (FShape) {
    case bsBox:
        // Lowered: dark top and left, light bottom and right; raised the other way round.
        fill(0, 0, w, 1, first);
        fill(0, 0, 1, h, first);
        fill(0, h - 1, w, h, second);
        fill(w - 1, 0, w, h, second);
        break;
    case bsFrame:
        // Etched: a dark frame with a light one one pixel inside and lower right.
        fill(0, 0, w - 1, 1, first);
        fill(0, 0, 1, h - 1, first);
        fill(0, h - 2, w - 1, h - 1, first);
        fill(w - 2, 0, w - 1, h - 1, first);
        fill(1, 1, w - 2, 2, second);
        fill(1, 1, 2, h - 2, second);
        fill(0, h - 1, w, h, second);
        fill(w - 1, 0, w, h, second);
        break;
    case bsTopLine:
        fill(0, 0, w, 1, first);
        fill(0, 1, w, 2, second);
        break;
    case bsBottomLine:
        fill(0, h - 2, w, h - 1, first);
        fill(0, h - 1, w, h, second);
        break;
    case bsLeftLine:
        fill(0, 0, 1, h, first);
        fill(1, 0, 2, h, second);
        break;
    case bsRightLine:
        fill(w - 2, 0, w - 1, h, first);
        fill(w - 1, 0, w, h, second);
        break;
    case bsSpacer:
        break;
    }
}

// ---- TPage, TNotebook ----

TPage::TPage(TNotebook* notebook, const std::string& name)
    : TWinControl(notebook), FNotebook(notebook) {
    // A page starts hidden, its name held as its caption; AddPage shows only the first one.
    FText = name;
    FVisible = false;
    SetParentColor(true);
}

int TPage::PageIndex() const {
    // -1 for a page not in the list, as for the old pages while SetPages frees them after swapping
    // FPages empty.
    const auto& pages = FNotebook->FPages;
    const auto it = std::find(pages.begin(), pages.end(), this);
    return it == pages.end() ? -1 : static_cast<int>(it - pages.begin());
}

TNotebook::TNotebook(TComponent* owner) : TWinControl(owner) {
    FWidth = 150;
    FHeight = 150;
    SetParentColor(true);
}

// The page is parented before it is sized, and only the first page added to an empty notebook
// becomes active and visible; later pages stay hidden.
TPage* TNotebook::AddPage(const std::string& name) {
    auto* page = new TPage(this, name);
    FPages.push_back(page);
    page->Parent = this;
    page->SetBounds(0, 0, GetClientWidth(), GetClientHeight());
    if (FPageIndex < 0) {
        FPageIndex = 0;
        page->SetVisible(true);
    }
    return page;
}

void TNotebook::SetPages(const std::vector<std::string>& names) {
    std::vector<TPage*> old;
    // FPages is emptied and FPageIndex reset before the old pages are freed, so nothing finds a
    // freed page, and the first new name becomes the active page; an empty list leaves no page and
    // FPageIndex -1.
    old.swap(FPages);
    FPageIndex = -1;
    for (TPage* p : old)
        p->Free();
    for (const std::string& name : names)
        AddPage(name);
}

TPage* TNotebook::Pages(int index) const {
    if (index < 0 || index >= PageCount())
        ListIndexError(index);
    return FPages[static_cast<size_t>(index)];
}

int TNotebook::IndexOfPage(const std::string& name) const {
    const std::wstring wanted = ToWide(name);
    // Names match case-insensitively in the user's locale; with duplicate names the first one
    // wins.
    for (size_t i = 0; i < FPages.size(); ++i)
        if (CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE,
                           ToWide(FPages[i]->GetCaption()).c_str(), -1, wanted.c_str(),
                           -1) == CSTR_EQUAL)
            return static_cast<int>(i);
    return -1;
}

TPage* TNotebook::PageByName(const std::string& name) const {
    const int i = IndexOfPage(name);
    return i < 0 ? nullptr : FPages[static_cast<size_t>(i)];
}

std::string TNotebook::GetActivePage() const {
    // Empty when there is no page.
    return FPageIndex < 0 ? std::string() : FPages[static_cast<size_t>(FPageIndex)]->GetCaption();
}

void TNotebook::SetActivePage(const std::string& value) {
    // An unknown name leaves the page as it is.
    const int i = IndexOfPage(value);
    if (i >= 0)
        SetPageIndex(i);
}

void TNotebook::SetPageIndex(const int& value) {
    // An index out of range or already active changes nothing and does not fire OnPageChanged.
    if (value < 0 || value >= PageCount() || value == FPageIndex)
        return;
    TPage* before = FPageIndex >= 0 ? FPages[static_cast<size_t>(FPageIndex)] : nullptr;
    TPage* after = FPages[static_cast<size_t>(value)];
    // The focus is checked before the old page is hidden, since hiding it would move the focus
    // away.
    const HWND focus = GetFocus();
    const bool focusOnPage = before && before->HandleAllocated() && focus &&
                             (focus == before->Handle() || IsChild(before->Handle(), focus));
    FPageIndex = value;
    // The new page is sized, shown and raised before the old one is hidden, so at no step is
    // neither page shown.
    after->SetBounds(0, 0, GetClientWidth(), GetClientHeight());
    after->SetVisible(true);
    if (FHandle && after->HandleAllocated())
        SetWindowPos(after->Handle(), HWND_TOP, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    if (before)
        before->SetVisible(false);
    if (focusOnPage && after->HandleAllocated()) {
        // Focus that was on the old page goes to the first tab stop inside the new page, else to
        // the form, so it is not left on a hidden window.
        HWND first = GetNextDlgTabItem(after->Handle(), nullptr, FALSE);
        if (first && first != after->Handle() && IsChild(after->Handle(), first))
            ::SetFocus(first);
        else if (TForm* form = GetParentForm(this); form && form->HandleAllocated())
            ::SetFocus(form->Handle);
    }
    if (OnPageChanged) {
        // Calls a copy, so the handler may reassign OnPageChanged while it runs.
        TNotifyEvent handler = OnPageChanged;
        handler(this);
    }
}

void TNotebook::PlacePages() {
    // ClientExtent also gives a size before the window exists.
    const SIZE client = ClientExtent();
    for (TPage* p : FPages)
        p->SetBounds(0, 0, client.cx, client.cy);
}

void TPage::CreateParams(TCreateParams& params) {
    TWinControl::CreateParams(params);
    // Children are clipped out of the page's painting, and Tab moves on into the page's controls.
    params.Style |= WS_CLIPCHILDREN;
    params.ExStyle |= WS_EX_CONTROLPARENT;
}

void TNotebook::CreateParams(TCreateParams& params) {
    TWinControl::CreateParams(params);
    params.Style |= WS_CLIPCHILDREN;
    params.ExStyle |= WS_EX_CONTROLPARENT;
}

LRESULT TNotebook::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SIZE) {
        // The base handling runs first, then every page is sized to the new client area.
        const LRESULT result = TWinControl::WndProc(message, wParam, lParam);
        PlacePages();
        return result;
    }
    return TWinControl::WndProc(message, wParam, lParam);
}
