#include <windows.h>

#include "RarKey.h"
#include "Sha1.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace rar {

void RarKey::Clear() {
    SecureZeroMemory(Key, sizeof Key);
    SecureZeroMemory(Iv, sizeof Iv);
}

RarKey DeriveRarKey(const std::wstring& password, const uint8_t* salt) {
    std::vector<uint8_t> raw;
    raw.reserve(password.size() * 2 + SaltSize);
    for (wchar_t c : password) {
        raw.push_back(static_cast<uint8_t>(c & 0xFF));
        raw.push_back(static_cast<uint8_t>((c >> 8) & 0xFF));
    }
    if (salt)
        raw.insert(raw.end(), salt, salt + SaltSize);

    RarKey out{};
    Sha1 sha;
    constexpr uint32_t IvStep = KeyRounds / 16;
    const size_t rawSize = raw.size();
    if (rawSize > 64) {
        // Whole blocks of the password bytes can be hashed straight from them, and are then
        // rewritten: each round goes through the context on its own.
        for (uint32_t i = 0; i < KeyRounds; ++i) {
            sha.UpdateInPlace(raw.data(), raw.size());
            const uint8_t counter[3] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8),
                                        static_cast<uint8_t>(i >> 16)};
            sha.Update(counter, sizeof counter);
            if (i % IvStep == 0)
                out.Iv[i / IvStep] = static_cast<uint8_t>(sha.Peek()[4]);
        }
    } else {
        // Up to 64 bytes are never rewritten: the rounds hash one fixed text with a counter
        // after it. Many rounds are laid out once and hashed in one update; only their
        // counters change.
        constexpr uint32_t Batch = 128;
        const size_t round = rawSize + 3;
        uint8_t rounds[Batch * (64 + 3)];
        for (uint32_t k = 0; k < Batch; ++k)
            std::memcpy(rounds + k * round, raw.data(), rawSize);
        for (uint32_t i = 0; i < KeyRounds;) {
            // Up to the next round whose state gives a byte of the initial vector.
            const uint32_t n = i % IvStep == 0 ? 1 : std::min(Batch, IvStep - i % IvStep);
            for (uint32_t k = 0; k < n; ++k) {
                uint8_t* counter = rounds + k * round + rawSize;
                const uint32_t r = i + k;
                counter[0] = static_cast<uint8_t>(r);
                counter[1] = static_cast<uint8_t>(r >> 8);
                counter[2] = static_cast<uint8_t>(r >> 16);
            }
            sha.Update(rounds, n * round);
            if (i % IvStep == 0)
                out.Iv[i / IvStep] = static_cast<uint8_t>(sha.Peek()[4]);
            i += n;
        }
        SecureZeroMemory(rounds, sizeof rounds);
    }
    const auto digest = sha.Peek();
    for (int w = 0; w < 4; ++w)
        for (int b = 0; b < 4; ++b)
            out.Key[4 * w + b] = static_cast<uint8_t>(digest[w] >> (8 * b));
    SecureZeroMemory(raw.data(), raw.size());
    return out;
}

std::wstring AnsiPassword(const char* ansi) {
    if (!ansi || !*ansi)
        return std::wstring();
    const int n = MultiByteToWideChar(CP_ACP, 0, ansi, -1, nullptr, 0);
    if (n <= 1)
        return std::wstring();
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, ansi, -1, out.data(), n);
    out.resize(static_cast<size_t>(n - 1));
    return out;
}

} // namespace rar
