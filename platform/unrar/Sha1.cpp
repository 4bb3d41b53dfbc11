#include <windows.h>

#include "Sha1.h"

#include <cstring>

namespace rar {

namespace {

inline uint32_t Rol(uint32_t x, int n) {
    return (x << n) | (x >> (32 - n));
}

inline uint32_t LoadBE(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | static_cast<uint32_t>(p[3]);
}

inline void StoreLE(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

} // namespace

void Sha1Block(uint32_t state[5], uint8_t block[64], bool writeBack) {
    uint32_t w[80];
    for (int t = 0; t < 16; ++t)
        w[t] = LoadBE(block + 4 * t);
    for (int t = 16; t < 80; ++t)
        w[t] = Rol(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);

    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    for (int t = 0; t < 80; ++t) {
        uint32_t f, k;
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

    if (writeBack)
        for (int t = 0; t < 16; ++t)
            StoreLE(block + 4 * t, w[64 + t]);
    SecureZeroMemory(w, sizeof w);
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

void Sha1::Feed(const uint8_t* data, size_t size, bool inPlace) {
    size_t used = static_cast<size_t>(count_ & 63);
    count_ += size;
    size_t i = 0;
    if (used + size > 63) {
        i = 64 - used;
        std::memcpy(buffer_ + used, data, i);
        Sha1Block(state_, buffer_, false);
        uint8_t block[64];
        for (; i + 63 < size; i += 64) {
            if (inPlace) {
                // Only the in-place variant ever writes into the caller's bytes.
                Sha1Block(state_, const_cast<uint8_t*>(data) + i, true);
            } else {
                std::memcpy(block, data + i, 64);
                Sha1Block(state_, block, false);
            }
        }
        SecureZeroMemory(block, sizeof block);
        used = 0;
    }
    std::memcpy(buffer_ + used, data + i, size - i);
}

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

std::array<uint32_t, 5> Sha1::Peek() const {
    Sha1 copy(*this);
    copy.Finish();
    return {copy.state_[0], copy.state_[1], copy.state_[2], copy.state_[3], copy.state_[4]};
}

std::array<uint8_t, 20> Sha1::Digest() const {
    const auto words = Peek();
    std::array<uint8_t, 20> out{};
    for (int k = 0; k < 20; ++k)
        out[k] = static_cast<uint8_t>(words[k / 4] >> (24 - 8 * (k % 4)));
    return out;
}

} // namespace rar
