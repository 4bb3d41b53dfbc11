// Common controls: the progress bar.
#pragma once

#include <windows.h>

#include "Controls.h"

// A progress bar (window class "TProgressBar", the system's progress control underneath).
// Position stays within Min..Max; a range of no width (Max at or below Min) shows an empty bar.
class TProgressBar : public TWinControl {
public:
    explicit TProgressBar(TComponent* owner);

    int GetMin() const { return FMin; }
    void SetMin(const int& value);
    Property<&TProgressBar::GetMin, &TProgressBar::SetMin> Min{this};
    int GetMax() const { return FMax; }
    void SetMax(const int& value);
    Property<&TProgressBar::GetMax, &TProgressBar::SetMax> Max{this};
    int GetPosition() const { return FPosition; }
    void SetPosition(const int& value);
    Property<&TProgressBar::GetPosition, &TProgressBar::SetPosition> Position{this};
    int Step = 10;

    void StepIt() { SetPosition(FPosition + Step); }
    void StepBy(int delta) { SetPosition(FPosition + delta); }

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWndDone() override;

private:
    void Apply();

    int FMin = 0, FMax = 100, FPosition = 0;
};
