// Small helpers of tests with real windows: message pumping until a state holds (with a generous
// limit: a busy machine may be slow, only a fault takes that long), and owning pointers that
// destroy components with Free (so OnDestroy runs).
#pragma once

#include <windows.h>

#include "Forms.h"

#include <algorithm>
#include <functional>
#include <memory>

// Handles the test thread's messages (through Application.ProcessMessages, so a pending
// EAbortProgram is thrown) until done() holds or the time is up; true when it held in time.
inline bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 30000) {
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    for (;;) {
        Application.ProcessMessages();
        if (done())
            return true;
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline)
            return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE,
                                  static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, 10)),
                                  QS_ALLINPUT);
    }
}

// Handles messages for the given time: only for showing that something does not happen.
inline void PumpFor(DWORD ms) {
    PumpUntil([] { return false; }, ms);
}

namespace forms_testing_detail {
inline BOOL CALLBACK FindUnpainted(HWND window, LPARAM found) {
    if (IsWindowVisible(window) && GetUpdateRect(window, nullptr, FALSE)) {
        *reinterpret_cast<bool*>(found) = true;
        return FALSE;
    }
    return TRUE;
}
} // namespace forms_testing_detail

// Handles messages until the window of this thread and its children have nothing left to paint.
inline bool PumpUntilPainted(HWND window) {
    return PumpUntil([window] {
        bool unpainted = GetUpdateRect(window, nullptr, FALSE) != FALSE;
        if (!unpainted)
            EnumChildWindows(window, forms_testing_detail::FindUnpainted,
                             reinterpret_cast<LPARAM>(&unpainted));
        return !unpainted;
    });
}

struct FreeComponent {
    void operator()(TComponent* c) const {
        if (c)
            c->Free();
    }
};

// A component freed at the end of the scope: `Freed<TForm> form(new TForm(nullptr));`
template <class T> using Freed = std::unique_ptr<T, FreeComponent>;
