// AES-128 (FIPS 197) and its CBC mode, as the archive format encrypts members.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rar {

class Aes128 {
public:
    Aes128() = default;
    explicit Aes128(const uint8_t key[16]) { SetKey(key); }
    ~Aes128() { Clear(); }
    Aes128(const Aes128&) = delete;
    Aes128& operator=(const Aes128&) = delete;

    void SetKey(const uint8_t key[16]);
    void EncryptBlock(const uint8_t in[16], uint8_t out[16]) const;
    void DecryptBlock(const uint8_t in[16], uint8_t out[16]) const;
    void Clear();

    // CBC over size bytes (whole blocks) with iv as the chaining value, which is updated.
    // Portable: the table code; Native: the processor's AES instructions, only where
    // HasAesInstructions(). AesCbc takes the faster; both are here for the tests.
    void EncryptCbcPortable(const uint8_t* in, uint8_t* out, size_t size, uint8_t iv[16]) const;
    void DecryptCbcPortable(const uint8_t* in, uint8_t* out, size_t size, uint8_t iv[16]) const;
    void EncryptCbcNative(const uint8_t* in, uint8_t* out, size_t size, uint8_t iv[16]) const;
    void DecryptCbcNative(const uint8_t* in, uint8_t* out, size_t size, uint8_t iv[16]) const;
    static bool HasAesInstructions();

private:
    uint32_t enc_[44] = {}; // round keys of the cipher
    uint32_t dec_[44] = {}; // round keys of the equivalent inverse cipher
    // The same round keys as the bytes the AES instructions take.
    uint8_t encBytes_[176] = {};
    uint8_t decBytes_[176] = {};
};

// CBC over whole 16-byte blocks; iv is the chaining value, updated so that calls may follow
// one another over a longer stream. size must be a multiple of 16; in and out may be the same.
class AesCbc {
public:
    AesCbc(const uint8_t key[16], const uint8_t iv[16]);
    ~AesCbc();
    AesCbc(const AesCbc&) = delete;
    AesCbc& operator=(const AesCbc&) = delete;

    void Encrypt(const uint8_t* in, uint8_t* out, size_t size);
    void Decrypt(const uint8_t* in, uint8_t* out, size_t size);

private:
    Aes128 aes_;
    uint8_t iv_[16];
};

} // namespace rar
