// Small helpers of tests with real windows: message pumping with a time limit, and owning pointers
// that destroy components with Free (so OnDestroy runs).
#pragma once

#include <windows.h>

#include "Forms.h"

#include <algorithm>
#include <functional>
#include <memory>

// Handles the test thread's messages (through Application.ProcessMessages, so a pending
// EAbortProgram is thrown) until done() holds or the time is up; true when it held in time.
inline bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 5000) {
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

// Handles messages for the given time.
inline void PumpFor(DWORD ms) {
    PumpUntil([] { return false; }, ms);
}

struct FreeComponent {
    void operator()(TComponent* c) const {
        if (c)
            c->Free();
    }
};

// A component freed at the end of the scope: `Freed<TForm> form(new TForm(nullptr));`
template <class T> using Freed = std::unique_ptr<T, FreeComponent>;
