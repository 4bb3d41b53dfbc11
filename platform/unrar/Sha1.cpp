/*
 * Computes SHA-1 over 64-byte blocks in two ways: portable code, or the processor's SHA
 * instructions when CpuFeatures reports them, and Sha1Blocks picks one on every call. The Sha1
 * context keeps partial input in buffer_ and the total byte count in count_. Feed completes the
 * buffered block first and then hashes whole blocks straight from the caller's memory; only in the
 * in-place variant does it overwrite those blocks with their schedule words W[64..79]. Peek and
 * Digest pad and finish a copy, so a caller can read intermediate results and keep updating the
 * same context.
 */
#include <windows.h>

#include "Sha1.h"
#include "CpuFeatures.h"

#include <immintrin.h>

#include <cstring>

namespace rar {

namespace {

// Called only with n of 1, 5 or 30; an n of 0 would shift by 32 bits.
inline uint32_t Rol(uint32_t x, int n) {
    return (x << n) | (x >> (32 - n));
}

// SHA-1 reads message words big-endian: bytes 01 02 03 04 give 0x01020304.
inline uint32_t LoadBE(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | static_cast<uint32_t>(p[3]);
}

// Write-back words are stored little-endian, the opposite of how LoadBE reads them.
inline void StoreLE(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

} // namespace

// schedule may be blocks itself, because block n is read completely into w before its 64 bytes are
// overwritten, and later blocks are not touched.
void Sha1BlocksPortable(uint32_t state[5], const uint8_t* blocks, size_t count, uint8_t* schedule) {
    uint32_t w[80];
    for (size_t n = 0; n < count; ++n) {
        const uint8_t* block = blocks + 64 * n;
        for (int t = 0; t < 16; ++t)
            w[t] = LoadBE(block + 4 * t);
        for (int t = 16; t < 80; ++t)
            w[t] = Rol(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);

        uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
        for (int t = 0; t < 80; ++t) {
            uint32_t f, k;
            // Choice, parity, majority and parity again, each over 20 rounds with its own
            // constant.
            if (t < 20) {
                f = (b & c) | (~b & d);
                k = 0x5A827999;
            } else if (t < 40) {
                f = b ^ c ^ d;
                k = 0x6ED9EBA1;
            } else if (t < 60) {
                f = (b & c) | (b & d) | (c & d);
                k = 0x8F1BBCDC;
            } else {
                f = b ^ c ^ d;
                k = 0xCA62C1D6;
            }
            const uint32_t temp = Rol(a, 5) + f + e + k + w[t];
            e = d;
            d = c;
            c = Rol(b, 30);
            b = a;
            a = temp;
        }
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;

        // W[64..79] are the last 16 words of the expanded schedule.
        if (schedule)
            for (int t = 0; t < 16; ++t)
                StoreLE(schedule + 64 * n + 4 * t, w[64 + t]);
    }
    // w holds words derived from the message, which can be password bytes.
    SecureZeroMemory(w, sizeof w);
}

namespace {

// Rounds 4i..4i+3. ew holds E plus the schedule words W[4i..4i+3]; w[j % 4] holds the words
// of group j for the four groups up to i. On return ew is ready for group i + 1 (and for the
// last group it is the state at its start, for the final E).
template <int I>
NATIVE_CODE("sha,sse4.1")
inline void Sha1Group(__m128i& abcd, __m128i& ew, __m128i w[4]) {
    // The A at the start of these rounds, rotated by 30, becomes the next group's E; sha1nexte
    // derives it from start.
    const __m128i start = abcd;
    // I / 5 chooses the function and constant: groups 0..4 use 0, and group 7 (rounds 28..31) uses
    // 1, parity.
    abcd = _mm_sha1rnds4_epu32(abcd, ew, I / 5);
    if constexpr (I < 19) {
        constexpr int next = (I + 1) % 4;
        // Group j is built from groups j-4..j-1, which are kept in w[next], w[(I+2)%4], w[(I+3)%4]
        // and w[I%4]; groups 0..3 come straight from the block.
        if constexpr (I + 1 >= 4)
            w[next] = _mm_sha1msg2_epu32(
                _mm_xor_si128(_mm_sha1msg1_epu32(w[next], w[(I + 2) % 4]), w[(I + 3) % 4]),
                w[I % 4]);
        ew = _mm_sha1nexte_epu32(start, w[next]);
    } else {
        // After the last group no words remain to add, so only the rotated A is passed out; the
        // caller adds the block's starting E to it.
        ew = start;
    }
}

} // namespace

// The words sit in the vector registers with the first one in the highest lane.
NATIVE_CODE("sha,sse4.1")
void Sha1BlocksNative(uint32_t state[5], const uint8_t* blocks, size_t count, uint8_t* schedule) {
    // The mask reverses all 16 bytes, turning big-endian words into lanes with the first word
    // highest; shuffle 0x1B does the same for the state, putting A in the top lane.
    const __m128i byteSwap = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
    __m128i abcd =
        _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
    // The instructions take E from the top lane only, so the other lanes stay zero.
    __m128i e = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);
    for (size_t n = 0; n < count; ++n) {
        const auto* in = reinterpret_cast<const __m128i*>(blocks + 64 * n);
        __m128i w[4];
        for (int k = 0; k < 4; ++k)
            w[k] = _mm_shuffle_epi8(_mm_loadu_si128(in + k), byteSwap);
        // Kept for the feed-forward addition after the 80 rounds.
        const __m128i abcdStart = abcd, eStart = e;
        __m128i ew = _mm_add_epi32(e, w[0]);
        Sha1Group<0>(abcd, ew, w);
        Sha1Group<1>(abcd, ew, w);
        Sha1Group<2>(abcd, ew, w);
        Sha1Group<3>(abcd, ew, w);
        Sha1Group<4>(abcd, ew, w);
        Sha1Group<5>(abcd, ew, w);
        Sha1Group<6>(abcd, ew, w);
        Sha1Group<7>(abcd, ew, w);
        Sha1Group<8>(abcd, ew, w);
        Sha1Group<9>(abcd, ew, w);
        Sha1Group<10>(abcd, ew, w);
        Sha1Group<11>(abcd, ew, w);
        Sha1Group<12>(abcd, ew, w);
        Sha1Group<13>(abcd, ew, w);
        Sha1Group<14>(abcd, ew, w);
        Sha1Group<15>(abcd, ew, w);
        Sha1Group<16>(abcd, ew, w);
        Sha1Group<17>(abcd, ew, w);
        Sha1Group<18>(abcd, ew, w);
        Sha1Group<19>(abcd, ew, w);
        // Final E: the rotated A from the start of group 19 plus the block's starting E.
        e = _mm_sha1nexte_epu32(ew, eStart);
        abcd = _mm_add_epi32(abcd, abcdStart);
        // Group j sits in w[j % 4], so after group 19 w[k] holds group 16 + k.
        if (schedule) {
            // Groups 16..19 are W[64..79]: back to memory order, first word lowest.
            auto* out = reinterpret_cast<__m128i*>(schedule + 64 * n);
            for (int k = 0; k < 4; ++k)
                _mm_storeu_si128(out + k, _mm_shuffle_epi32(w[k], 0x1B));
        }
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1B));
    state[4] = static_cast<uint32_t>(_mm_extract_epi32(e, 3));
}

// Checked on every call to Sha1Blocks.
bool HasShaInstructions() {
    return CpuFeatures().Sha;
}

void Sha1Blocks(uint32_t state[5], const uint8_t* blocks, size_t count, uint8_t* schedule) {
    if (HasShaInstructions())
        Sha1BlocksNative(state, blocks, count, schedule);
    else
        Sha1BlocksPortable(state, blocks, count, schedule);
}

// With writeBack set, the schedule goes into the block's own bytes.
void Sha1Block(uint32_t state[5], uint8_t block[64], bool writeBack) {
    Sha1Blocks(state, block, 1, writeBack ? block : nullptr);
}

Sha1::~Sha1() {
    Clear();
}

void Sha1::Reset() {
    state_[0] = 0x67452301;
    state_[1] = 0xEFCDAB89;
    state_[2] = 0x98BADCFE;
    state_[3] = 0x10325476;
    state_[4] = 0xC3D2E1F0;
    count_ = 0;
    std::memset(buffer_, 0, sizeof buffer_);
}

// Leaves the state zeroed, not at its initial values: the context needs Reset before it hashes
// again.
void Sha1::Clear() {
    SecureZeroMemory(state_, sizeof state_);
    SecureZeroMemory(buffer_, sizeof buffer_);
    count_ = 0;
}

void Sha1::Update(const void* data, size_t size) {
    Feed(static_cast<const uint8_t*>(data), size, false);
}

void Sha1::UpdateInPlace(uint8_t* data, size_t size) {
    Feed(data, size, true);
}

// The first block always goes through buffer_, so write-back only reaches blocks after it.
// Example: with used 0 and size 64, all 64 bytes are copied and hashed from buffer_, and nothing
// is rewritten. With size 128, bytes 64..127 are hashed in place and rewritten.
void Sha1::Feed(const uint8_t* data, size_t size, bool inPlace) {
    size_t used = static_cast<size_t>(count_ & 63);
    count_ += size;
    size_t i = 0;
    if (used + size > 63) {
        i = 64 - used;
        std::memcpy(buffer_ + used, data, i);
        Sha1Blocks(state_, buffer_, 1);
        const size_t blocks = (size - i) / 64;
        if (blocks > 0) {
            // Only the in-place variant ever writes into the caller's bytes.
            Sha1Blocks(state_, data + i, blocks,
                       inPlace ? const_cast<uint8_t*>(data) + i : nullptr);
            i += 64 * blocks;
        }
        used = 0;
    }
    // The tail, or the whole input when no block filled up, waits in buffer_.
    std::memcpy(buffer_ + used, data + i, size - i);
}

// bits is taken before the padding changes count_. Example: for 3 bytes, 0x80 is added, then 52
// zeros bring the count to 56, and the 8 length bytes complete one block.
void Sha1::Finish() {
    const uint64_t bits = count_ * 8;
    uint8_t pad = 0x80;
    Update(&pad, 1);
    pad = 0;
    while ((count_ & 63) != 56)
        Update(&pad, 1);
    uint8_t length[8];
    for (int k = 0; k < 8; ++k)
        length[k] = static_cast<uint8_t>(bits >> (56 - 8 * k));
    Update(length, 8);
}

// The copy's destructor wipes its state.
std::array<uint32_t, 5> Sha1::Peek() const {
    Sha1 copy(*this);
    copy.Finish();
    return {copy.state_[0], copy.state_[1], copy.state_[2], copy.state_[3], copy.state_[4]};
}

// State words are emitted big-endian, as in the standard digest.
std::array<uint8_t, 20> Sha1::Digest() const {
    const auto words = Peek();
    std::array<uint8_t, 20> out{};
    for (int k = 0; k < 20; ++k)
        out[k] = static_cast<uint8_t>(words[k / 4] >> (24 - 8 * (k % 4)));
    return out;
}

} // namespace rar
