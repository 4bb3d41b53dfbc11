// Key and initial vector of an encrypted member (AES-128 members of archive version 2.9),
// derived from the password and the member's salt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace rar {

struct RarKey {
    uint8_t Key[16];
    uint8_t Iv[16];
    void Clear();
};

constexpr size_t SaltSize = 8;
constexpr uint32_t KeyRounds = 0x40000;

// The password is taken as UTF-16 code units; salt may be null (a member without salt).
// The password's bytes are hashed with Sha1::UpdateInPlace, as the archiver does.
RarKey DeriveRarKey(const std::wstring& password, const uint8_t* salt);

// The password bytes of a text given in the system's ANSI code page, as UTF-16.
std::wstring AnsiPassword(const char* ansi);

} // namespace rar
