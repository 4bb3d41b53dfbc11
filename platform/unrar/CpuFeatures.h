// The processor instructions the library uses where the processor has them. The functions that
// use them are compiled for them (NATIVE_CODE) whatever the rest of the build targets, and are
// called only when the check below says so; the portable code serves everywhere else.
#pragma once

// A 32-bit caller may leave the stack aligned to 4 bytes only; the vector registers spilled there
// need 16.
#if defined(__i386__)
#define NATIVE_CODE(features) __attribute__((target(features), force_align_arg_pointer))
#else
#define NATIVE_CODE(features) __attribute__((target(features)))
#endif

namespace rar {

struct TCpuFeatures {
    bool Aes = false;   // AES-NI with SSE2
    bool Clmul = false; // carry-less multiplication with SSE4.1
    bool Sha = false;   // the SHA extensions with SSSE3 and SSE4.1
};

// Asked of the processor once.
const TCpuFeatures& CpuFeatures();

} // namespace rar
