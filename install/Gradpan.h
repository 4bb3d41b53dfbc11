// The gradient panel: a panel that paints its own background (a flat colour, linear or symmetric
// colour bands, a stretched or tiled picture) and its caption with a 3-D text effect, optionally
// turned by 90 or 270 degrees. Moveable, it answers the hit test so that the user can move and
// resize it with the mouse.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "ExtCtrls.h"
#include "Graphics.h"

enum TDirection {
    bdFlat,
    bdStretchImage,
    bdTileImage,
    bdUp,
    bdDown,
    bdLeft,
    bdRight,
    bdHorzIn,
    bdHorzOut,
    bdVertIn,
    bdVertOut
};
enum TVertAlign { vlTop, vlCenter, VlBottom };
enum TTextEffect { tenone, teShadow, teRaised, teLowered, teEmbossed };
enum TTextRotation { trNone, TrUp, TrDown };
// Colour values of the bands.
using TGrArray = std::vector<int32_t>;

// The panel's picture: a 32-bit bitmap, rows from the top. Width or height 0 is no picture.
// OnChange runs after every change made through its methods; after drawing into DC(), call
// Changed().
class TGradBitmap {
public:
    TGradBitmap() = default;
    TGradBitmap(int width, int height);
    TGradBitmap(const TGradBitmap& other);
    TGradBitmap& operator=(const TGradBitmap& other);
    ~TGradBitmap();

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    bool Empty() const { return FWidth <= 0 || FHeight <= 0; }

    // New size; the picture becomes white. A size of 0 (either way) drops the picture.
    void SetSize(int width, int height);
    // Copies the other picture (its pixels, not its OnChange).
    void Assign(const TGradBitmap& other);
    // Reads a .bmp file; false (picture unchanged) when it cannot.
    bool LoadFromFile(const std::string& fileName);

    // Colours as RGB values (0x00BBGGRR); outside the picture Pixel answers clNone.
    TColor Pixel(int x, int y) const;
    void SetPixel(int x, int y, TColor color);
    void Fill(TColor color);
    // A memory device context with the picture selected, for drawing with GDI; null when empty.
    HDC DC() const;
    void Changed();

    // The picture with its top left corner at (x, y), or stretched into r.
    void Draw(HDC dc, int x, int y) const;
    void StretchDraw(HDC dc, const RECT& r) const;

    std::function<void()> OnChange;

private:
    void Drop();

    int FWidth = 0, FHeight = 0;
    HBITMAP FHandle = nullptr;
    uint32_t* FBits = nullptr;
    mutable HDC FDC = nullptr;
    mutable HGDIOBJ FOldBitmap = nullptr;
};

class TGradPan : public TPanel {
public:
    explicit TGradPan(TComponent* owner);
    ~TGradPan() override;

    // The owned picture; setting it copies the given one.
    TGradBitmap* GetBitmap() const { return FBitmap; }
    void SetBitmap(TGradBitmap* const& value);
    Property<&TGradPan::GetBitmap, &TGradPan::SetBitmap> Bitmap{this};

    TDirection GetBackGroundEffect() const { return FBackGroundEffect; }
    void SetBackGroundEffect(const TDirection& value);
    Property<&TGradPan::GetBackGroundEffect, &TGradPan::SetBackGroundEffect> BackGroundEffect{this};
    // 16..256; any other value becomes 128. Does not repaint.
    int GetColorCount() const { return FColorCount; }
    void SetColorCount(const int& value);
    Property<&TGradPan::GetColorCount, &TGradPan::SetColorCount> ColorCount{this};
    TColor GetColorEnd() const { return FColorEnd; }
    void SetColorEnd(const TColor& value);
    Property<&TGradPan::GetColorEnd, &TGradPan::SetColorEnd> ColorEnd{this};
    TColor GetColorShadow() const { return FColorShadow; }
    void SetColorShadow(const TColor& value);
    Property<&TGradPan::GetColorShadow, &TGradPan::SetColorShadow> ColorShadow{this};
    TColor GetColorStart() const { return FColorStart; }
    void SetColorStart(const TColor& value);
    Property<&TGradPan::GetColorStart, &TGradPan::SetColorStart> ColorStart{this};
    // Insets the pictures and draws the border frames.
    bool GetCtl3D() const { return FCtl3D; }
    void SetCtl3D(const bool& value);
    Property<&TGradPan::GetCtl3D, &TGradPan::SetCtl3D> Ctl3D{this};
    TTextEffect GetTextEffect() const { return FTextEffect; }
    void SetTextEffect(const TTextEffect& value);
    Property<&TGradPan::GetTextEffect, &TGradPan::SetTextEffect> TextEffect{this};
    TTextRotation GetTextRotation() const { return FTextRotation; }
    void SetTextRotation(const TTextRotation& value);
    Property<&TGradPan::GetTextRotation, &TGradPan::SetTextRotation> TextRotation{this};
    TVertAlign GetVertAlign() const { return FVertAlign; }
    void SetVertAlign(const TVertAlign& value);
    Property<&TGradPan::GetVertAlign, &TGradPan::SetVertAlign> VertAlign{this};

    // Width of the resize borders of the hit test.
    int Marge = 6;
    // Called when the control's window moves.
    TNotifyEvent OnPanelMove;
    // Turns the hit test on.
    bool Moveable = false;

    // The caption's anchor and the device context's text alignment (TA_...) as Paint uses them,
    // for a text height of textHeight (that of "^_" in the font).
    struct TCaptionPlace {
        int X = 0, Y = 0;
        UINT Align = TA_LEFT | TA_TOP;
    };
    TCaptionPlace CaptionPlace(int textHeight) const;

protected:
    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void Paint(HDC dc) override;

private:
    void BuildColorTable(TColor a, TColor b, int n);
    void DrawRotatedText(HDC dc, int x, int y, const std::wstring& text, int angle);
    void FillSolid(HDC dc);
    void DrawHorzBands(HDC dc);
    void DrawVertBands(HDC dc);
    void DrawHorzBandsSymmetric(HDC dc);
    void DrawVertBandsSymmetric(HDC dc);
    void DrawLinear(HDC dc, int kind);
    void DrawSymmetric(HDC dc, bool reverse, bool vertical);
    void DrawBitmap(HDC dc);
    void DrawBevels(HDC dc);
    void DrawCaption(HDC dc);
    void BitmapChanged();
    // Store, repaint: every write repaints at once, changed or not.
    void Changed();
    LRESULT WMNCHitTest(LPARAM lParam);
    int ClientW() const;
    int ClientH() const;

    TGradBitmap* FBitmap = nullptr;
    TDirection FBackGroundEffect = bdVertIn;
    int FColorCount = 128;
    TColor FColorEnd = clWhite;
    TColor FColorShadow = clGray;
    TColor FColorStart = clTeal;
    bool FCtl3D = false;
    TTextEffect FTextEffect = teShadow;
    TTextRotation FTextRotation = trNone;
    TVertAlign FVertAlign = vlCenter;
    TGrArray ColorTable;
};
