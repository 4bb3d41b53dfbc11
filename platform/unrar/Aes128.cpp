/*
 * AES-128 runs on 32-bit lookup tables built at compile time, and CBC chaining over whole blocks
 * comes in two forms: portable table code and AES-NI intrinsics. SetKey must run before any block
 * operation. It expands the key into encryption round keys and equivalent-inverse-cipher round
 * keys, each kept as big-endian words for the table code and as bytes for the intrinsics. AesCbc
 * owns one Aes128 and the chaining value. On each call it takes the native path when CpuFeatures
 * reports AES-NI and the portable one otherwise. Both paths update the chaining value the same
 * way, so calls can follow one another.
 */
#include <windows.h>

#include "Aes128.h"
#include "CpuFeatures.h"

#include <wmmintrin.h>

#include <array>
#include <cstring>

namespace rar {

namespace {

constexpr uint8_t Xtime(uint8_t x) {
    // Multiplies by x in GF(2^8); when the top bit shifts out, 0x1B reduces by the AES polynomial.
    // For example, 0x80 becomes 0x1B.
    return static_cast<uint8_t>((x << 1) ^ ((x & 0x80) ? 0x1B : 0));
}

constexpr uint8_t Mul(uint8_t a, uint8_t b) {
    // Shift-and-add: for each set bit of b the current a is added (XOR), and a is doubled after
    // each step. {57}·{13} gives {FE}.
    uint8_t r = 0;
    while (b) {
        if (b & 1)
            r ^= a;
        a = Xtime(a);
        b >>= 1;
    }
    return r;
}

struct Tables {
    std::array<uint8_t, 256> sbox{};
    std::array<uint8_t, 256> inv{};
    std::array<uint32_t, 256> te{}; // column (2s, s, s, 3s), first row in the high byte
    std::array<uint32_t, 256> td{}; // column (14s', 9s', 13s', 11s') of the inverse S-box value
};

constexpr Tables MakeTables() {
    Tables t;
    for (int x = 0; x < 256; ++x) {
        // Multiplicative inverse in GF(2^8) (0 for 0), then the affine transform.
        uint8_t invx = 0;
        // Searches by brute force for the y with x·y = 1. This runs only at compile time, and 0
        // has no inverse, so it keeps 0.
        for (int y = 1; y < 256 && x != 0; ++y)
            if (Mul(static_cast<uint8_t>(x), static_cast<uint8_t>(y)) == 1) {
                invx = static_cast<uint8_t>(y);
                break;
            }
        uint8_t s = invx;
        // The affine step XORs the inverse with its left rotations by 1 to 4 bits, then adds 0x63.
        for (int k = 1; k < 5; ++k)
            s ^= static_cast<uint8_t>((invx << k) | (invx >> (8 - k)));
        s ^= 0x63;
        t.sbox[x] = s;
        // The S-box is a permutation, so writing each value's source fills every entry of inv
        // exactly once.
        t.inv[s] = static_cast<uint8_t>(x);
    }
    for (int x = 0; x < 256; ++x) {
        const uint8_t s = t.sbox[x];
        // The other three rows of MixColumns are this word rotated right by 8, 16 and 24 bits, so
        // one table serves all four rows.
        t.te[x] = static_cast<uint32_t>(Mul(s, 2)) << 24 | static_cast<uint32_t>(s) << 16 |
                  static_cast<uint32_t>(s) << 8 | Mul(s, 3);
        const uint8_t v = t.inv[x];
        t.td[x] = static_cast<uint32_t>(Mul(v, 14)) << 24 | static_cast<uint32_t>(Mul(v, 9)) << 16 |
                  static_cast<uint32_t>(Mul(v, 13)) << 8 | Mul(v, 11);
    }
    return t;
}

constexpr Tables T = MakeTables();

// Called only with 8, 16 or 24, so neither shift is ever by 32.
inline uint32_t Ror(uint32_t x, int n) {
    return (x >> n) | (x << (32 - n));
}

// Loads big-endian, so byte 0 of a column lands in the high byte, where te and td keep row 0.
inline uint32_t Load(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | static_cast<uint32_t>(p[3]);
}

inline void Store(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

inline uint32_t SubWord(uint32_t w) {
    return static_cast<uint32_t>(T.sbox[w >> 24]) << 24 |
           static_cast<uint32_t>(T.sbox[(w >> 16) & 0xFF]) << 16 |
           static_cast<uint32_t>(T.sbox[(w >> 8) & 0xFF]) << 8 | T.sbox[w & 0xFF];
}

// InvMixColumns of one round-key column: td of the S-box value undoes the inverse S-box.
inline uint32_t InvMixColumn(uint32_t w) {
    return T.td[T.sbox[w >> 24]] ^ Ror(T.td[T.sbox[(w >> 16) & 0xFF]], 8) ^
           Ror(T.td[T.sbox[(w >> 8) & 0xFF]], 16) ^ Ror(T.td[T.sbox[w & 0xFF]], 24);
}

} // namespace

void Aes128::SetKey(const uint8_t key[16]) {
    for (int i = 0; i < 4; ++i)
        enc_[i] = Load(key + 4 * i);
    // Doubled by Xtime each time it is used: 01, 02, 04 … 80, 1B, 36 over the ten rounds.
    uint32_t rcon = 0x01;
    for (int i = 4; i < 44; ++i) {
        uint32_t temp = enc_[i - 1];
        if (i % 4 == 0) {
            // Every fourth word is rotated left by one byte, substituted, and has rcon added to
            // its top byte.
            temp = SubWord((temp << 8) | (temp >> 24)) ^ (rcon << 24);
            rcon = Xtime(static_cast<uint8_t>(rcon));
        }
        enc_[i] = enc_[i - 4] ^ temp;
    }
    // Equivalent inverse cipher: round keys in reverse order, the inner ones through
    // InvMixColumns.
    for (int round = 0; round <= 10; ++round)
        for (int c = 0; c < 4; ++c) {
            // dec_ round r is enc_ round 10 − r, so dec_[0..3] are enc_[40..43]. Only the nine
            // middle rounds go through InvMixColumns.
            const uint32_t w = enc_[4 * (10 - round) + c];
            dec_[4 * round + c] = (round == 0 || round == 10) ? w : InvMixColumn(w);
        }
    for (int i = 0; i < 44; ++i) {
        // Stored big-endian so the byte arrays keep the key's own byte order, which is what the
        // intrinsics load. The first 16 bytes of encBytes_ are the key itself.
        Store(encBytes_ + 4 * i, enc_[i]);
        Store(decBytes_ + 4 * i, dec_[i]);
    }
}

void Aes128::Clear() {
    // SecureZeroMemory is used so the compiler cannot drop the clearing of key material that is
    // not read again.
    SecureZeroMemory(enc_, sizeof enc_);
    SecureZeroMemory(dec_, sizeof dec_);
    SecureZeroMemory(encBytes_, sizeof encBytes_);
    SecureZeroMemory(decBytes_, sizeof decBytes_);
}

void Aes128::EncryptBlock(const uint8_t in[16], uint8_t out[16]) const {
    uint32_t s0 = Load(in) ^ enc_[0], s1 = Load(in + 4) ^ enc_[1], s2 = Load(in + 8) ^ enc_[2],
             s3 = Load(in + 12) ^ enc_[3];
    // rk starts at round key 1 and, after the nine full rounds, points at round key 10 for the
    // last round.
    const uint32_t* rk = enc_ + 4;
    for (int round = 1; round < 10; ++round, rk += 4) {
        // Each output column takes row 0 from its own column and rows 1 to 3 from the next three
        // columns, which is ShiftRows. The rotations put each table word in its row.
        const uint32_t t0 = T.te[s0 >> 24] ^ Ror(T.te[(s1 >> 16) & 0xFF], 8) ^
                            Ror(T.te[(s2 >> 8) & 0xFF], 16) ^ Ror(T.te[s3 & 0xFF], 24) ^ rk[0];
        const uint32_t t1 = T.te[s1 >> 24] ^ Ror(T.te[(s2 >> 16) & 0xFF], 8) ^
                            Ror(T.te[(s3 >> 8) & 0xFF], 16) ^ Ror(T.te[s0 & 0xFF], 24) ^ rk[1];
        const uint32_t t2 = T.te[s2 >> 24] ^ Ror(T.te[(s3 >> 16) & 0xFF], 8) ^
                            Ror(T.te[(s0 >> 8) & 0xFF], 16) ^ Ror(T.te[s1 & 0xFF], 24) ^ rk[2];
        const uint32_t t3 = T.te[s3 >> 24] ^ Ror(T.te[(s0 >> 16) & 0xFF], 8) ^
                            Ror(T.te[(s1 >> 8) & 0xFF], 16) ^ Ror(T.te[s2 & 0xFF], 24) ^ rk[3];
        s0 = t0;
        s1 = t1;
        s2 = t2;
        s3 = t3;
    }
    // The last round has no MixColumns, so it uses plain S-box bytes with the same ShiftRows
    // pattern.
    const auto last = [](uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t k) {
        return (static_cast<uint32_t>(T.sbox[a >> 24]) << 24 |
                static_cast<uint32_t>(T.sbox[(b >> 16) & 0xFF]) << 16 |
                static_cast<uint32_t>(T.sbox[(c >> 8) & 0xFF]) << 8 | T.sbox[d & 0xFF]) ^
               k;
    };
    Store(out, last(s0, s1, s2, s3, rk[0]));
    Store(out + 4, last(s1, s2, s3, s0, rk[1]));
    Store(out + 8, last(s2, s3, s0, s1, rk[2]));
    Store(out + 12, last(s3, s0, s1, s2, rk[3]));
}

void Aes128::DecryptBlock(const uint8_t in[16], uint8_t out[16]) const {
    uint32_t s0 = Load(in) ^ dec_[0], s1 = Load(in + 4) ^ dec_[1], s2 = Load(in + 8) ^ dec_[2],
             s3 = Load(in + 12) ^ dec_[3];
    const uint32_t* rk = dec_ + 4;
    for (int round = 1; round < 10; ++round, rk += 4) {
        // InvShiftRows moves rows the other way, so row 1 comes from the previous column (s3 for
        // s0), row 2 from two back, and row 3 from three back.
        const uint32_t t0 = T.td[s0 >> 24] ^ Ror(T.td[(s3 >> 16) & 0xFF], 8) ^
                            Ror(T.td[(s2 >> 8) & 0xFF], 16) ^ Ror(T.td[s1 & 0xFF], 24) ^ rk[0];
        const uint32_t t1 = T.td[s1 >> 24] ^ Ror(T.td[(s0 >> 16) & 0xFF], 8) ^
                            Ror(T.td[(s3 >> 8) & 0xFF], 16) ^ Ror(T.td[s2 & 0xFF], 24) ^ rk[1];
        const uint32_t t2 = T.td[s2 >> 24] ^ Ror(T.td[(s1 >> 16) & 0xFF], 8) ^
                            Ror(T.td[(s0 >> 8) & 0xFF], 16) ^ Ror(T.td[s3 & 0xFF], 24) ^ rk[2];
        const uint32_t t3 = T.td[s3 >> 24] ^ Ror(T.td[(s2 >> 16) & 0xFF], 8) ^
                            Ror(T.td[(s1 >> 8) & 0xFF], 16) ^ Ror(T.td[s0 & 0xFF], 24) ^ rk[3];
        s0 = t0;
        s1 = t1;
        s2 = t2;
        s3 = t3;
    }
    const auto last = [](uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t k) {
        return (static_cast<uint32_t>(T.inv[a >> 24]) << 24 |
                static_cast<uint32_t>(T.inv[(b >> 16) & 0xFF]) << 16 |
                static_cast<uint32_t>(T.inv[(c >> 8) & 0xFF]) << 8 | T.inv[d & 0xFF]) ^
               k;
    };
    // The last round uses inverse S-box bytes with the InvShiftRows pattern.
    Store(out, last(s0, s3, s2, s1, rk[0]));
    Store(out + 4, last(s1, s0, s3, s2, rk[1]));
    Store(out + 8, last(s2, s1, s0, s3, rk[2]));
    Store(out + 12, last(s3, s2, s1, s0, rk[3]));
}

void Aes128::EncryptCbcPortable(const uint8_t* in, uint8_t* out, size_t size,
                                uint8_t iv[16]) const {
    uint8_t block[16];
    // Only whole blocks are processed; a tail under 16 bytes is left untouched, and size 0 leaves
    // iv unchanged.
    for (size_t pos = 0; pos + 16 <= size; pos += 16) {
        for (int k = 0; k < 16; ++k)
            block[k] = in[pos + k] ^ iv[k];
        EncryptBlock(block, out + pos);
        // Each ciphertext becomes the chaining value XORed into the next plaintext.
        std::memcpy(iv, out + pos, 16);
    }
    SecureZeroMemory(block, sizeof block);
}

void Aes128::DecryptCbcPortable(const uint8_t* in, uint8_t* out, size_t size,
                                uint8_t iv[16]) const {
    uint8_t cipher[16], plain[16];
    for (size_t pos = 0; pos + 16 <= size; pos += 16) {
        // The ciphertext is copied first so that in and out can be the same buffer. The out block
        // is overwritten before iv takes the old ciphertext.
        std::memcpy(cipher, in + pos, 16);
        DecryptBlock(cipher, plain);
        for (int k = 0; k < 16; ++k)
            out[pos + k] = plain[k] ^ iv[k];
        std::memcpy(iv, cipher, 16);
    }
    // plain held decrypted data; cipher only ever held input ciphertext.
    SecureZeroMemory(plain, sizeof plain);
}

namespace {

NATIVE_CODE("aes,sse2") inline __m128i LoadBlock(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

NATIVE_CODE("aes,sse2") inline void StoreBlock(uint8_t* p, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

NATIVE_CODE("aes,sse2")
void EncryptCbcAesNi(const uint8_t* keys, const uint8_t* in, uint8_t* out, size_t size,
                     uint8_t iv[16]) {
    // All 11 round keys are loaded once for the whole call.
    __m128i k[11];
    for (int r = 0; r < 11; ++r)
        k[r] = LoadBlock(keys + 16 * r);
    __m128i chain = LoadBlock(iv);
    for (size_t pos = 0; pos + 16 <= size; pos += 16) {
        // Encryption is serial: each block needs the previous ciphertext, so there is no lane
        // parallelism here.
        __m128i b = _mm_xor_si128(_mm_xor_si128(LoadBlock(in + pos), chain), k[0]);
        for (int r = 1; r < 10; ++r)
            b = _mm_aesenc_si128(b, k[r]);
        chain = _mm_aesenclast_si128(b, k[10]);
        StoreBlock(out + pos, chain);
    }
    // iv receives the last ciphertext, or stays as it was when there is no whole block.
    StoreBlock(iv, chain);
    SecureZeroMemory(k, sizeof k);
}

// Decryption of CBC blocks does not depend on one another: eight at a time keep the AES unit
// busy.
NATIVE_CODE("aes,sse2")
void DecryptCbcAesNi(const uint8_t* keys, const uint8_t* in, uint8_t* out, size_t size,
                     uint8_t iv[16]) {
    constexpr int Lanes = 8;
    __m128i k[11];
    for (int r = 0; r < 11; ++r)
        k[r] = LoadBlock(keys + 16 * r);
    __m128i chain = LoadBlock(iv);
    size_t pos = 0;
    // Eight blocks per pass, then single blocks for the rest. For example, size 160 runs one pass
    // of 128 bytes and two single blocks.
    for (; pos + 16 * Lanes <= size; pos += 16 * Lanes) {
        __m128i c[Lanes], b[Lanes];
        for (int j = 0; j < Lanes; ++j) {
            c[j] = LoadBlock(in + pos + 16 * j);
            // Each ciphertext is kept in c before anything is written, because every output needs
            // the previous ciphertext, and in may be the same buffer as out.
            b[j] = _mm_xor_si128(c[j], k[0]);
        }
        for (int r = 1; r < 10; ++r)
            for (int j = 0; j < Lanes; ++j)
                b[j] = _mm_aesdec_si128(b[j], k[r]);
        for (int j = 0; j < Lanes; ++j)
            b[j] = _mm_aesdeclast_si128(b[j], k[10]);
        // Block 0 chains with the ciphertext from before this pass (iv or the last pass); the
        // others chain with c[j − 1].
        StoreBlock(out + pos, _mm_xor_si128(b[0], chain));
        for (int j = 1; j < Lanes; ++j)
            StoreBlock(out + pos + 16 * j, _mm_xor_si128(b[j], c[j - 1]));
        chain = c[Lanes - 1];
    }
    for (; pos + 16 <= size; pos += 16) {
        const __m128i c = LoadBlock(in + pos);
        __m128i b = _mm_xor_si128(c, k[0]);
        for (int r = 1; r < 10; ++r)
            b = _mm_aesdec_si128(b, k[r]);
        StoreBlock(out + pos, _mm_xor_si128(_mm_aesdeclast_si128(b, k[10]), chain));
        chain = c;
    }
    StoreBlock(iv, chain);
    SecureZeroMemory(k, sizeof k);
}

} // namespace

void Aes128::EncryptCbcNative(const uint8_t* in, uint8_t* out, size_t size, uint8_t iv[16]) const {
    // encBytes_ holds the forward round keys that aesenc takes.
    EncryptCbcAesNi(encBytes_, in, out, size, iv);
}

void Aes128::DecryptCbcNative(const uint8_t* in, uint8_t* out, size_t size, uint8_t iv[16]) const {
    // decBytes_ holds the equivalent-inverse-cipher round keys, the form aesdec expects.
    DecryptCbcAesNi(decBytes_, in, out, size, iv);
}

bool Aes128::HasAesInstructions() {
    // Checked at every call, but CpuFeatures asks the processor only on the first one.
    return CpuFeatures().Aes;
}

AesCbc::AesCbc(const uint8_t key[16], const uint8_t iv[16]) : aes_(key) {
    std::memcpy(iv_, iv, sizeof iv_);
}

AesCbc::~AesCbc() {
    // Zeroes the chaining value; the key schedule is cleared by the Aes128 destructor of aes_.
    SecureZeroMemory(iv_, sizeof iv_);
}

void AesCbc::Encrypt(const uint8_t* in, uint8_t* out, size_t size) {
    // The choice is made on every call, and both branches update iv_ the same way.
    if (Aes128::HasAesInstructions())
        aes_.EncryptCbcNative(in, out, size, iv_);
    else
        aes_.EncryptCbcPortable(in, out, size, iv_);
}

void AesCbc::Decrypt(const uint8_t* in, uint8_t* out, size_t size) {
    if (Aes128::HasAesInstructions())
        aes_.DecryptCbcNative(in, out, size, iv_);
    else
        aes_.DecryptCbcPortable(in, out, size, iv_);
}

} // namespace rar
