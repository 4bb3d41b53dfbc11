// A library that loads but exports neither "ShouldBe" nor "Install".
#include <windows.h>

extern "C" __declspec(dllexport) int WINAPI Nothing() {
    return 1;
}
