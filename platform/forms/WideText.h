// The one place where the interface's texts change form: every text of the programs is 1251, every
// window call of the forms layer takes UTF-16. Code page 1251 is named, not the machine's ANSI code
// page, so the interface reads the same on any system.
#pragma once

#include <windows.h>

#include <string>

constexpr UINT InterfaceCodePage = 1251;

std::wstring ToWide(const std::string& text);
// Characters that 1251 lacks become '?'.
std::string FromWide(const wchar_t* text, int length = -1);
std::string FromWide(const std::wstring& text);

// A window's text through WM_GETTEXT / WM_SETTEXT in UTF-16.
std::string GetWindowText1251(HWND window);
bool SetWindowText1251(HWND window, const std::string& text);
