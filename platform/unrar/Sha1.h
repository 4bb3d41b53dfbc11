// SHA-1 (FIPS 180), with the archiver's in-place variant that the key derivation depends on.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace rar {

class Sha1 {
public:
    Sha1() { Reset(); }
    ~Sha1();
    Sha1(const Sha1&) = default;
    Sha1& operator=(const Sha1&) = default;

    void Reset();
    void Update(const void* data, size_t size);
    // As Update, but every whole 64-byte block that is hashed straight from data (not through
    // the context's own buffer) is overwritten with the last 16 words of its message schedule,
    // each stored little-endian. This is how the archiver hashes the password: later rounds of
    // the key derivation hash the changed bytes. With 64 bytes or fewer nothing is changed.
    void UpdateInPlace(uint8_t* data, size_t size);

    // The five state words after the final padding, taken from a copy: this context goes on.
    std::array<uint32_t, 5> Peek() const;
    // The 20-byte digest (the state words big-endian), taken from a copy.
    std::array<uint8_t, 20> Digest() const;

    // Wipes the context.
    void Clear();

private:
    void Feed(const uint8_t* data, size_t size, bool inPlace);
    void Finish();

    uint32_t state_[5];
    uint64_t count_; // bytes hashed so far
    uint8_t buffer_[64];
};

// One block step: state updated from block; when writeBack is set, block is overwritten with
// the schedule words W[64..79], little-endian.
void Sha1Block(uint32_t state[5], uint8_t block[64], bool writeBack);

// count consecutive blocks in one call. When schedule is given, the words W[64..79] of block k
// go to schedule + 64 * k, little-endian; it may be blocks itself.
void Sha1Blocks(uint32_t state[5], const uint8_t* blocks, size_t count,
                uint8_t* schedule = nullptr);

// The two ways of Sha1Blocks: portable code everywhere, the SHA instructions only where
// HasShaInstructions says the processor has them.
void Sha1BlocksPortable(uint32_t state[5], const uint8_t* blocks, size_t count, uint8_t* schedule);
void Sha1BlocksNative(uint32_t state[5], const uint8_t* blocks, size_t count, uint8_t* schedule);
bool HasShaInstructions();

} // namespace rar
