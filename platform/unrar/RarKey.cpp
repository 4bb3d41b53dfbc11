#include <windows.h>

#include "RarKey.h"
#include "Sha1.h"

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
    for (uint32_t i = 0; i < KeyRounds; ++i) {
        sha.UpdateInPlace(raw.data(), raw.size());
        const uint8_t counter[3] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8),
                                    static_cast<uint8_t>(i >> 16)};
        sha.Update(counter, sizeof counter);
        if (i % (KeyRounds / 16) == 0)
            out.Iv[i / (KeyRounds / 16)] = static_cast<uint8_t>(sha.Peek()[4]);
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
