#include "Crc32.h"
#include "CpuFeatures.h"

#include <immintrin.h>

#include <array>

namespace rar {

namespace {

// Slicing by eight: Table[k][b] is the CRC of byte b followed by k zero bytes.
constexpr std::array<std::array<uint32_t, 256>, 8> MakeTables() {
    std::array<std::array<uint32_t, 256>, 8> t{};
    for (uint32_t b = 0; b < 256; ++b) {
        uint32_t c = b;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        t[0][b] = c;
    }
    for (uint32_t b = 0; b < 256; ++b)
        for (int k = 1; k < 8; ++k)
            t[k][b] = (t[k - 1][b] >> 8) ^ t[0][t[k - 1][b] & 0xFF];
    return t;
}

constexpr auto Tables = MakeTables();

inline uint32_t Le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// The register after size more bytes (no inversions).
uint32_t Slices(uint32_t c, const uint8_t* p, size_t size) {
    while (size >= 8) {
        const uint32_t lo = c ^ Le32(p), hi = Le32(p + 4);
        c = Tables[7][lo & 0xFF] ^ Tables[6][(lo >> 8) & 0xFF] ^ Tables[5][(lo >> 16) & 0xFF] ^
            Tables[4][lo >> 24] ^ Tables[3][hi & 0xFF] ^ Tables[2][(hi >> 8) & 0xFF] ^
            Tables[1][(hi >> 16) & 0xFF] ^ Tables[0][hi >> 24];
        p += 8;
        size -= 8;
    }
    while (size-- > 0)
        c = (c >> 8) ^ Tables[0][(c ^ *p++) & 0xFF];
    return c;
}

// x^e modulo the polynomial, bit-reflected and shifted left by one as reflected carry-less
// products want it. Moving a 128-bit lane n bits on takes e = n + 32 for its first half and
// e = n - 32 for its second.
constexpr uint64_t FoldFactor(int e) {
    uint64_t r = 1;
    for (int k = 0; k < e; ++k) {
        r <<= 1;
        if (r & 0x100000000ull)
            r ^= 0x104C11DB7ull;
    }
    uint64_t reflected = 0;
    for (int bit = 0; bit < 32; ++bit)
        if (r & (1ull << bit))
            reflected |= 1ull << (31 - bit);
    return reflected << 1;
}

NATIVE_CODE("pclmul,sse4.1") inline __m128i Load(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// x moved on by the distance k stands for, added to next.
NATIVE_CODE("pclmul,sse4.1") inline __m128i Fold(__m128i x, __m128i k, __m128i next) {
    return _mm_xor_si128(
        _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

} // namespace

uint32_t Crc32Portable(const void* data, size_t size, uint32_t previous) {
    return ~Slices(~previous, static_cast<const uint8_t*>(data), size);
}

// Four 128-bit lanes are folded forward over the data, then into one; what is left is the
// CRC of those 16 bytes and the tail.
NATIVE_CODE("pclmul,sse4.1")
uint32_t Crc32Native(const void* data, size_t size, uint32_t previous) {
    const auto* p = static_cast<const uint8_t*>(data);
    if (size < 64)
        return Crc32Portable(p, size, previous);
    constexpr uint64_t by4First = FoldFactor(512 + 32), by4Second = FoldFactor(512 - 32);
    constexpr uint64_t by1First = FoldFactor(128 + 32), by1Second = FoldFactor(128 - 32);
    const __m128i by4 =
        _mm_set_epi64x(static_cast<long long>(by4Second), static_cast<long long>(by4First));
    const __m128i by1 =
        _mm_set_epi64x(static_cast<long long>(by1Second), static_cast<long long>(by1First));
    __m128i x0 = _mm_xor_si128(Load(p), _mm_cvtsi32_si128(static_cast<int>(~previous)));
    __m128i x1 = Load(p + 16), x2 = Load(p + 32), x3 = Load(p + 48);
    p += 64;
    size -= 64;
    for (; size >= 64; p += 64, size -= 64) {
        x0 = Fold(x0, by4, Load(p));
        x1 = Fold(x1, by4, Load(p + 16));
        x2 = Fold(x2, by4, Load(p + 32));
        x3 = Fold(x3, by4, Load(p + 48));
    }
    __m128i x = Fold(Fold(Fold(x0, by1, x1), by1, x2), by1, x3);
    for (; size >= 16; p += 16, size -= 16)
        x = Fold(x, by1, Load(p));
    alignas(16) uint8_t rest[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(rest), x);
    return ~Slices(Slices(0, rest, 16), p, size);
}

bool HasClmulInstructions() {
    return CpuFeatures().Clmul;
}

uint32_t Crc32(const void* data, size_t size, uint32_t previous) {
    if (HasClmulInstructions())
        return Crc32Native(data, size, previous);
    return Crc32Portable(data, size, previous);
}

} // namespace rar
