// The demo's shared library: a file several applications could use, counted in SharedDLLs.
#pragma once

#include <windows.h>

#ifdef KESTRUM_DEMO_SHARED_BUILD
#define KESTRUM_DEMO_SHARED __declspec(dllexport)
#else
#define KESTRUM_DEMO_SHARED __declspec(dllimport)
#endif

// A 1251 text.
extern "C" KESTRUM_DEMO_SHARED const char* WINAPI DemoGreeting();
