// Processor class of the machine, from the Windows version and the processor facts.
#pragma once

#include <windows.h>

#include <cstdint>

// What Windows tells about itself and the processor; the class is a function of these alone.
struct TCpuFacts {
    bool IsNT = false;      // the NT platform (VER_PLATFORM_WIN32_NT)
    DWORD MinorVersion = 0; // dwMinorVersion: 0 on Windows 95, 10 on Windows 98 ...
    WORD ProcessorArchitecture = PROCESSOR_ARCHITECTURE_INTEL;
    WORD ProcessorLevel = 0;            // 3, 4, 5, 6 ... (NT and Windows 98)
    DWORD ProcessorType = 0;            // 386, 486, 586 ... (Windows 95)
    bool HasFeatureQuery = false;       // IsProcessorFeaturePresent exists
    bool FloatingPointEmulated = false; // PF_FLOATING_POINT_EMULATED
    bool HasMMX = false;                // PF_MMX_INSTRUCTIONS_AVAILABLE
};

// Classes: 0 386 with a coprocessor, 1 386, 2 486 with a coprocessor, 3 486 (SX), 4 Pentium,
// 5 Pentium MMX, 6 Pentium Pro/II and later, 7 newer generations, 8 not an Intel processor,
// 9 unknown.
uint8_t CpuClassOf(const TCpuFacts& facts);
// The facts of this machine, as Windows gives them.
TCpuFacts GetCpuFacts();
uint8_t GetCpuClass();

// 386, 486, 586, 686 or 786 for a class; 0 for a class not of that family.
int32_t CpuTypeNumberOf(uint8_t cpuClass);
int32_t CpuTypeNumber();
