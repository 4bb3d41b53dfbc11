/*
 * Converts between 1251 byte strings and UTF-16 in two passes: the first call measures the result
 * and the second fills it. Empty input returns at once, because a zero-length call to the
 * conversion functions fails.
 */
#include <windows.h>

#include "WideText.h"

std::wstring ToWide(const std::string& text) {
    if (text.empty())
        return {};
    const int n = MultiByteToWideChar(InterfaceCodePage, 0, text.data(),
                                      static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(InterfaceCodePage, 0, text.data(), static_cast<int>(text.size()),
                        wide.data(), n);
    return wide;
}

std::string FromWide(const wchar_t* text, int length) {
    if (!text)
        return {};
    // A negative length means the text is NUL-terminated and is measured with wcslen.
    if (length < 0)
        length = static_cast<int>(wcslen(text));
    if (length == 0)
        return {};
    const int n =
        WideCharToMultiByte(InterfaceCodePage, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(InterfaceCodePage, 0, text, length, narrow.data(), n, nullptr, nullptr);
    return narrow;
}

std::string FromWide(const std::wstring& text) {
    return FromWide(text.data(), static_cast<int>(text.size()));
}

std::string GetWindowText1251(HWND window) {
    const int length = GetWindowTextLengthW(window);
    if (length <= 0)
        return {};
    // The buffer has one extra place for the terminator. Only the got characters are converted, in
    // case the text is shorter than measured.
    std::wstring buffer(static_cast<size_t>(length) + 1, L'\0');
    const int got = GetWindowTextW(window, buffer.data(), length + 1);
    return FromWide(buffer.data(), got);
}

bool SetWindowText1251(HWND window, const std::string& text) {
    return SetWindowTextW(window, ToWide(text).c_str()) != FALSE;
}
