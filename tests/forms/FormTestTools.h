// What the forms tests share: keys as a person presses them, the focused window, controls put on a
// form.
#pragma once

#include <windows.h>

#include "DialogAnswerer.h"

// Posts the key to the focused window of the window's thread and waits until it is handled.
inline void Key(HWND window, UINT key) {
    DialogAnswerer::PostKey(window, key);
    DialogAnswerer::Settle(window);
}

// The focused window of the window's thread.
inline HWND FocusOf(HWND window) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info);
    return info.hwndFocus;
}

// A new control of type T owned by the form and shown on it at the given bounds.
template <class T, class TOwnerForm>
T* AddControl(TOwnerForm* form, int left, int top, int width, int height) {
    auto* c = new T(form);
    c->Parent = form;
    c->SetBounds(left, top, width, height);
    return c;
}
