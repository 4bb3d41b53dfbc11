/*
 * Queries CPUID once, on first call, into a function-local static. Leaf 1 gives the AES, SSE and
 * PCLMUL bits, and leaf 7 gives SHA only when reported. All flags stay false without leaf 1.
 */
#include "CpuFeatures.h"

#include <cpuid.h>

namespace rar {

const TCpuFeatures& CpuFeatures() {
    static const TCpuFeatures features = [] {
        TCpuFeatures f;
        unsigned a = 0, b = 0, c = 0, d = 0;
        if (!__get_cpuid(1, &a, &b, &c, &d))
            return f;
        f.Aes = (c & bit_AES) && (d & bit_SSE2);
        f.Clmul = (c & bit_PCLMUL) && (c & bit_SSE4_1);
        const bool sse = (c & bit_SSE4_1) && (c & bit_SSSE3);
        f.Sha = sse && __get_cpuid_max(0, nullptr) >= 7 &&
                __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & bit_SHA);
        return f;
    }();
    return features;
}

} // namespace rar
