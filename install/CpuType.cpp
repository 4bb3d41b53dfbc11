#include <windows.h>

#include "CpuType.h"

namespace {

constexpr DWORD FeatureFloatingPointEmulated = 1; // PF_FLOATING_POINT_EMULATED
constexpr DWORD FeatureMMX = 3;                   // PF_MMX_INSTRUCTIONS_AVAILABLE

bool IsIntel(WORD architecture) {
    return architecture == PROCESSOR_ARCHITECTURE_INTEL ||
           architecture == PROCESSOR_ARCHITECTURE_AMD64;
}

} // namespace

uint8_t CpuClassOf(const TCpuFacts& facts) {
    uint8_t cls = 9;
    bool hasFloatingPoint = false;
    bool hasMMX = false;
    if (facts.IsNT) {
        if (!IsIntel(facts.ProcessorArchitecture))
            return 8;
        if (facts.HasFeatureQuery) {
            hasFloatingPoint = !facts.FloatingPointEmulated;
            hasMMX = facts.HasMMX;
        }
    }
    if (facts.IsNT || facts.MinorVersion >= 10) {
        switch (facts.ProcessorLevel) {
        case 3:
            cls = hasFloatingPoint ? 0 : 1;
            break;
        case 4:
            cls = hasFloatingPoint ? 2 : 3;
            break;
        case 5:
            cls = hasMMX ? 5 : 4;
            break;
        case 6:
            cls = 6;
            break;
        default:
            // Later generations report levels such as 15, 23 or 25.
            if (facts.ProcessorLevel >= 7)
                cls = 7;
            break;
        }
    } else {
        switch (facts.ProcessorType) {
        case 386:
            cls = 0;
            break;
        case 486:
            cls = 2;
            break;
        case 586:
            cls = 4;
            break;
        case 686:
            cls = 6;
            break;
        case 786:
            cls = 7;
            break;
        default:
            break;
        }
    }
    return cls;
}

TCpuFacts GetCpuFacts() {
    TCpuFacts facts;
    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof version;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    const BOOL gotVersion = GetVersionExA(&version);
#pragma GCC diagnostic pop
    if (gotVersion) {
        facts.IsNT = version.dwPlatformId == VER_PLATFORM_WIN32_NT;
        facts.MinorVersion = version.dwMinorVersion;
    }

    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    facts.ProcessorArchitecture = info.wProcessorArchitecture;
    facts.ProcessorLevel = info.wProcessorLevel;
    facts.ProcessorType = info.dwProcessorType;

    using FeatureQuery = BOOL(WINAPI*)(DWORD);
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    if (!kernel)
        kernel = LoadLibraryA("kernel32.dll");
    if (kernel) {
        auto query = reinterpret_cast<FeatureQuery>(
            reinterpret_cast<void*>(GetProcAddress(kernel, "IsProcessorFeaturePresent")));
        if (query) {
            facts.HasFeatureQuery = true;
            facts.FloatingPointEmulated = query(FeatureFloatingPointEmulated) != FALSE;
            facts.HasMMX = query(FeatureMMX) != FALSE;
        }
    }
    return facts;
}

uint8_t GetCpuClass() {
    return CpuClassOf(GetCpuFacts());
}

int32_t CpuTypeNumberOf(uint8_t cpuClass) {
    switch (cpuClass) {
    case 0:
    case 1:
        return 386;
    case 2:
    case 3:
        return 486;
    case 4:
    case 5:
        return 586;
    case 6:
        return 686;
    case 7:
        return 786;
    default:
        return 0;
    }
}

int32_t CpuTypeNumber() {
    return CpuTypeNumberOf(GetCpuClass());
}
