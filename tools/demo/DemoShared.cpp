/*
 * Exports DemoGreeting, which returns one fixed string literal to callers.
 */
#include "DemoShared.h"

extern "C" const char* WINAPI DemoGreeting() {
    return "Здравствуйте! Эту программу установил install.exe.";
}
