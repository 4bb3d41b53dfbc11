/*
 * Tests of the unpacker's checksums and ciphers: CRC-32 and the 16-bit header check, SHA-1 with
 * its in-place update, AES-128 with CBC chaining, and the key derived from a password and salt.
 * Where the processor has carry-less multiplication, SHA or AES instructions, the native routine
 * is checked against known answers and against the portable routine on the same data. Without
 * them, the comparison tests are skipped. Local helpers supply independent references: a bitwise
 * CRC, SHA-1 padding done by hand, and two key derivations. One derivation uses plain SHA-1; the
 * other rewrites hashed blocks as the archiver does, so long passwords can be told apart from
 * short ones.
 */
#include <windows.h>

#include "Aes128.h"
#include "Crc32.h"
#include "RarKey.h"
#include "RarTestKit.h"
#include "Sha1.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

using namespace rartest;

namespace {

// Lower-case hex, two characters per byte, high nibble first; n of zero gives an empty string.
std::string HexOf(const uint8_t* p, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out += digits[p[i] >> 4];
        out += digits[p[i] & 15];
    }
    return out;
}

// Digest does not end the context (see PeekLeavesTheContextGoingOn), so this can be called between
// updates.
std::string DigestHex(const rar::Sha1& sha) {
    const auto d = sha.Digest();
    return HexOf(d.data(), d.size());
}

// The salt and the 48-byte packed member, three AES blocks, used by the RarKey tests.
const uint8_t KnownSalt[8] = {0xc4, 0x7c, 0x5b, 0xef, 0x0b, 0xbd, 0x1e, 0x98};
const char KnownPacked[] = "c5e987f81d316d9dcfdb6a1b27105ce63fca2c594da5aa2f6fdf2f65f50f0d66314f8a0"
                           "9da875ae19d6c15636b65c815";

// The key derivation with a standard SHA-1 throughout, the password bytes never changed.
rar::RarKey PlainDerive(const std::wstring& password, const uint8_t* salt) {
    // Each UTF-16 unit becomes two bytes, low byte first, followed by the 8 salt bytes. Every
    // round hashes that whole string, then the round number as three little-endian bytes.
    std::string raw;
    for (wchar_t c : password) {
        raw += static_cast<char>(c & 0xFF);
        raw += static_cast<char>(c >> 8);
    }
    raw.append(reinterpret_cast<const char*>(salt), 8);
    rar::Sha1 sha;
    rar::RarKey out{};
    // The context runs on across all rounds and is never reset, so the final digest covers every
    // round.
    for (uint32_t i = 0; i < rar::KeyRounds; ++i) {
        sha.Update(raw.data(), raw.size());
        const uint8_t n[3] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8),
                              static_cast<uint8_t>(i >> 16)};
        sha.Update(n, 3);
        // Rounds 0, 0x4000, 0x8000 and so on each set IV byte i / 0x4000 from the low byte of the
        // fifth digest word so far.
        if (i % 0x4000 == 0)
            out.Iv[i / 0x4000] = static_cast<uint8_t>(sha.Peek()[4]);
    }
    const auto d = sha.Peek();
    // The key is digest words 0 to 3, each written low byte first: word 0 gives key bytes 0 to 3.
    for (int k = 0; k < 16; ++k)
        out.Key[k] = static_cast<uint8_t>(d[k / 4] >> (8 * (k % 4)));
    return out;
}

// Rotate left by one, the step of the SHA-1 message schedule.
uint32_t Rol1(uint32_t x) {
    return (x << 1) | (x >> 31);
}

// The archiver's way, written out: the hash itself is standard, but after every update of the
// password bytes, each whole block that was hashed straight from them (those starting at
// 64 - used, 128 - used, ... where used is what the context held before) is replaced by the
// last sixteen schedule words of that block, little-endian.
rar::RarKey ReferenceDerive(const std::wstring& password, const uint8_t* salt) {
    std::string raw;
    for (wchar_t c : password) {
        raw += static_cast<char>(c & 0xFF);
        raw += static_cast<char>(c >> 8);
    }
    raw.append(reinterpret_cast<const char*>(salt), 8);
    rar::Sha1 sha;
    // count tracks every byte the context has taken, so used is what sits in its buffer before
    // each update.
    uint64_t count = 0;
    rar::RarKey out{};
    for (uint32_t i = 0; i < rar::KeyRounds; ++i) {
        const size_t used = count % 64;
        sha.Update(raw.data(), raw.size());
        count += raw.size();
        // Blocks are hashed straight from raw only once the buffer plus this update fill a block,
        // and the first such block starts at 64 - used. Example: a 29-character password gives 58
        // + 8 = 66 bytes, and each round adds 69 to count. In round 38, used is 69 * 38 % 64 = 62,
        // so at = 2 and bytes 2 to 65 are rewritten. Whenever used is below 62, nothing is
        // rewritten.
        if (used + raw.size() > 63) {
            for (size_t at = 64 - used; at + 64 <= raw.size(); at += 64) {
                uint32_t w[80];
                // Words 0 to 15 are the block read big-endian, as SHA-1 reads it, and the rest
                // follow from the usual expansion.
                for (int t = 0; t < 16; ++t) {
                    const auto* p = reinterpret_cast<const uint8_t*>(raw.data() + at + 4 * t);
                    w[t] = static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
                }
                for (int t = 16; t < 80; ++t)
                    w[t] = Rol1(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16]);
                // The changes stay in raw, so every later round hashes the rewritten bytes and can
                // rewrite them again.
                for (int t = 0; t < 16; ++t)
                    raw.replace(at + 4 * t, 4, Le32(w[64 + t]));
            }
        }
        const uint8_t n[3] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8),
                              static_cast<uint8_t>(i >> 16)};
        sha.Update(n, 3);
        // The round number is counted too, so used stays in step with the context's buffer.
        count += 3;
        if (i % 0x4000 == 0)
            out.Iv[i / 0x4000] = static_cast<uint8_t>(sha.Peek()[4]);
    }
    const auto d = sha.Peek();
    for (int k = 0; k < 16; ++k)
        out.Key[k] = static_cast<uint8_t>(d[k / 4] >> (8 * (k % 4)));
    return out;
}

// Keys match only when all 16 key bytes and all 16 IV bytes match.
bool SameKey(const rar::RarKey& a, const rar::RarKey& b) {
    return std::memcmp(a.Key, b.Key, 16) == 0 && std::memcmp(a.Iv, b.Iv, 16) == 0;
}

} // namespace

TEST(Crc32, CheckValues) {
    EXPECT_EQ(rar::Crc32("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(rar::Crc32("", 0), 0u);
    EXPECT_EQ(rar::Crc32("a", 1), 0xE8B7BE43u);
    // The third argument continues from an earlier CRC. Any split of the data, including at 0 and
    // at the very end, must give the CRC of the whole.
    const std::string data = Pattern(1000);
    for (size_t split : {0u, 1u, 3u, 4u, 5u, 999u, 1000u})
        EXPECT_EQ(
            rar::Crc32(data.data() + split, data.size() - split, rar::Crc32(data.data(), split)),
            Crc(data))
            << split;
}

namespace {

// Reflected CRC-32, one bit at a time, with polynomial 0xEDB88320. previous is inverted on the way
// in and the result on the way out, so BitwiseCrc(b, n, BitwiseCrc(a, m)) is the CRC of a followed
// by b.
uint32_t BitwiseCrc(const uint8_t* p, size_t size, uint32_t previous = 0) {
    uint32_t c = ~previous;
    for (size_t i = 0; i < size; ++i) {
        c ^= p[i];
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    }
    return ~c;
}

// The two ways of the CRC: the table code everywhere, carry-less multiplication where the
// processor has it.
struct CrcWay {
    const char* name;
    uint32_t (*crc)(const void*, size_t, uint32_t);
};

// The portable way is always first; the native way is added only when HasClmulInstructions reports
// the instructions.
std::vector<CrcWay> CrcWays() {
    std::vector<CrcWay> ways = {{"portable", &rar::Crc32Portable}};
    if (rar::HasClmulInstructions())
        ways.push_back({"carry-less multiplication", &rar::Crc32Native});
    return ways;
}

} // namespace

TEST(Crc32, AgreesWithTheBitwiseDefinition) {
    std::printf("Carry-less multiplication: %s\n", rar::HasClmulInstructions() ? "yes" : "no");
    const std::string data = Pattern(700, 4);
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
    for (const auto& way : CrcWays()) {
        // Every length past a few 64-byte folding steps, from every start within 16 bytes,
        // continuing from a CRC before them.
        for (size_t start = 0; start < 16; ++start)
            for (size_t size = 0; start + size <= data.size() && size <= 600; ++size) {
                // A starting CRC that changes with size, zero only for size 0, so continuing from
                // an earlier value is tested as well as starting from zero.
                const uint32_t previous = size * 2654435761u;
                EXPECT_EQ(way.crc(bytes + start, size, 0), BitwiseCrc(bytes + start, size))
                    << way.name << " " << start << " " << size;
                EXPECT_EQ(way.crc(bytes + start, size, previous),
                          BitwiseCrc(bytes + start, size, previous))
                    << way.name << " " << start << " " << size;
            }
        // 70001 bytes take many folding steps and leave an uneven tail. The second check continues
        // after 3 bytes, so the rest starts unaligned.
        const std::string big = Pattern(70001, 5);
        const auto* b = reinterpret_cast<const uint8_t*>(big.data());
        EXPECT_EQ(way.crc(b, big.size(), 0), BitwiseCrc(b, big.size())) << way.name;
        EXPECT_EQ(way.crc(b + 3, big.size() - 3, way.crc(b, 3, 0)), BitwiseCrc(b, big.size()))
            << way.name;
    }
    // All-zero and all-0xFF runs go through rar::Crc32 itself rather than a chosen way.
    const std::string zeros(4096, '\0'), ones(4096, '\xFF');
    for (const std::string* s : {&zeros, &ones})
        EXPECT_EQ(rar::Crc32(s->data(), s->size()),
                  BitwiseCrc(reinterpret_cast<const uint8_t*>(s->data()), s->size()));
}

TEST(Crc32, HeaderChecksOfTheCommonBlocks) {
    // The main header of a plain archive and the end block, as every archiver writes them.
    const std::string main = Hex("7300000d00000000000000");
    // The header check is 16 bits wide, as the expected values show.
    EXPECT_EQ(rar::HeaderCrc(main.data(), main.size()), 0x90CF);
    const std::string end = Hex("7b00400700");
    EXPECT_EQ(rar::HeaderCrc(end.data(), end.size()), 0x3DC4);
}

TEST(Sha1, StandardVectors) {
    struct Case {
        std::string text;
        const char* digest;
    } cases[] = {
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    for (const auto& c : cases) {
        rar::Sha1 whole;
        whole.Update(c.text.data(), c.text.size());
        EXPECT_EQ(DigestHex(whole), c.digest) << c.text.size();
        // In uneven pieces through the context's buffer.
        rar::Sha1 pieces;
        // The steps run 1, 14, 27, up to 105, then wrap to 21, 34, and so on. Pieces therefore
        // cross block and buffer boundaries at many offsets, and the last piece is cut to what is
        // left.
        for (size_t at = 0, step = 1; at < c.text.size(); at += step, step = step % 97 + 13)
            pieces.Update(c.text.data() + at, std::min(step, c.text.size() - at));
        EXPECT_EQ(DigestHex(pieces), c.digest) << c.text.size();
    }
}

// A digest taken after "ab" must not end the context: after "c" is added, the digest is that of
// "abc".
TEST(Sha1, PeekLeavesTheContextGoingOn) {
    rar::Sha1 sha;
    sha.Update("ab", 2);
    const std::string early = DigestHex(sha);
    sha.Update("c", 1);
    EXPECT_EQ(DigestHex(sha), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_NE(early, DigestHex(sha));
}

TEST(Sha1, InPlaceUpdateChangesOnlyBlocksHashedFromTheCallersBytes) {
    // Up to 64 bytes nothing is hashed from the caller's bytes directly.
    for (size_t size : {1u, 20u, 63u, 64u}) {
        for (size_t before : {0u, 10u, 63u}) {
            std::string data = Pattern(size, static_cast<unsigned>(size));
            const std::string original = data;
            rar::Sha1 a, b;
            a.Update(Pattern(before).data(), before);
            b.Update(Pattern(before).data(), before);
            a.UpdateInPlace(reinterpret_cast<uint8_t*>(data.data()), data.size());
            b.Update(original.data(), original.size());
            // With 64 bytes or fewer, the caller's bytes stay as they were and the hash equals
            // that of a plain update.
            EXPECT_EQ(data, original) << size << " " << before;
            EXPECT_EQ(DigestHex(a), DigestHex(b));
        }
    }
    // 200 bytes after 10 held: 54 go to the buffer, then blocks at 54 and 118 come straight
    // from the data, and 182..199 wait in the buffer.
    std::string data = Pattern(200, 7);
    const std::string original = data;
    rar::Sha1 a, b;
    a.Update("0123456789", 10);
    b.Update("0123456789", 10);
    a.UpdateInPlace(reinterpret_cast<uint8_t*>(data.data()), data.size());
    b.Update(original.data(), original.size());
    EXPECT_EQ(DigestHex(a), DigestHex(b)) << "the hash itself is the standard one";
    EXPECT_EQ(data.substr(0, 54), original.substr(0, 54));
    EXPECT_NE(data.substr(54, 64), original.substr(54, 64));
    EXPECT_NE(data.substr(118, 64), original.substr(118, 64));
    EXPECT_EQ(data.substr(182), original.substr(182));
}

namespace {

// The two ways of hashing blocks: the portable code everywhere, the SHA instructions where the
// processor has them.
struct Sha1Way {
    const char* name;
    // blocks takes the five state words, the data, a count of 64-byte blocks, and an output for
    // the schedule words. That output may be null, as in WholeDigest, or the data itself, as in
    // WaysAgreeOnRandomData.
    void (*blocks)(uint32_t*, const uint8_t*, size_t, uint8_t*);
};

// The portable way is always at index 0; the native way is added only when HasShaInstructions
// reports the instructions.
std::vector<Sha1Way> Sha1Ways() {
    std::vector<Sha1Way> ways = {{"portable", &rar::Sha1BlocksPortable}};
    if (rar::HasShaInstructions())
        ways.push_back({"SHA instructions", &rar::Sha1BlocksNative});
    return ways;
}

// The digest of text padded here and hashed in one call of the way's block function.
std::string WholeDigest(const Sha1Way& way, const std::string& text) {
    // Standard SHA-1 padding: 0x80, then zeros up to 56 mod 64, then the bit length as 8
    // big-endian bytes. "abc" fills one 64-byte block; the 56-byte case needs two.
    std::string padded = text + '\x80';
    while (padded.size() % 64 != 56)
        padded += '\0';
    const uint64_t bits = static_cast<uint64_t>(text.size()) * 8;
    for (int k = 7; k >= 0; --k)
        padded += static_cast<char>(bits >> (8 * k));
    // The standard SHA-1 initial state. The digest is the five words written out big-endian.
    uint32_t state[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    way.blocks(state, reinterpret_cast<const uint8_t*>(padded.data()), padded.size() / 64, nullptr);
    uint8_t digest[20];
    for (int k = 0; k < 20; ++k)
        digest[k] = static_cast<uint8_t>(state[k / 4] >> (24 - 8 * (k % 4)));
    return HexOf(digest, 20);
}

} // namespace

TEST(Sha1, KnownAnswersBothWays) {
    std::printf("SHA instructions: %s\n", rar::HasShaInstructions() ? "yes" : "no");
    struct Case {
        std::string text;
        const char* digest;
    } cases[] = {
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        // 448 bits: the padding takes a second block.
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrl"
         "mnopqrsmnopqrstnopqrstu",
         "a49b2446a02c645bf419f995b67091253a04a259"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    // Each case goes through each available way in a single call of the block function, with
    // nothing buffered.
    for (const auto& way : Sha1Ways())
        for (const auto& c : cases)
            EXPECT_EQ(WholeDigest(way, c.text), c.digest) << way.name << " " << c.text.size();
}

TEST(Sha1, WaysAgreeOnRandomData) {
    const std::vector<Sha1Way> ways = Sha1Ways();
    if (ways.size() < 2)
        GTEST_SKIP() << "this processor has no SHA instructions";
    // State and schedule words after runs of blocks, from uneven states, written elsewhere
    // and in place.
    for (unsigned seed = 1; seed <= 4; ++seed)
        for (size_t blocks : {1u, 2u, 3u, 5u, 16u, 33u, 257u}) {
            // The start state is 20 pattern bytes rather than the SHA-1 initial words, so the ways
            // are compared from uneven states.
            const std::string data =
                Pattern(64 * blocks, seed * 31 + static_cast<unsigned>(blocks));
            const std::string start = Pattern(20, seed);
            uint32_t state[2][5];
            std::string schedule[2], inPlace[2];
            for (size_t w = 0; w < 2; ++w) {
                std::memcpy(state[w], start.data(), 20);
                schedule[w] = std::string(data.size(), '\0');
                // First the schedule goes to a separate buffer. Then the same run is repeated with
                // the data as its own output, and both the state and the bytes must match the
                // first run.
                ways[w].blocks(state[w], reinterpret_cast<const uint8_t*>(data.data()), blocks,
                               reinterpret_cast<uint8_t*>(schedule[w].data()));
                inPlace[w] = data;
                auto* bytes = reinterpret_cast<uint8_t*>(inPlace[w].data());
                uint32_t again[5];
                std::memcpy(again, start.data(), 20);
                ways[w].blocks(again, bytes, blocks, bytes);
                EXPECT_EQ(std::memcmp(again, state[w], 20), 0) << ways[w].name;
                // Writing the schedule over the input must give the same bytes as writing it
                // elsewhere.
                EXPECT_TRUE(inPlace[w] == schedule[w]) << ways[w].name << " " << blocks;
            }
            EXPECT_EQ(std::memcmp(state[0], state[1], 20), 0) << seed << " " << blocks;
            EXPECT_TRUE(schedule[0] == schedule[1]) << seed << " " << blocks;
        }
    // Whole messages of every length over a few blocks, and some long ones.
    std::vector<size_t> sizes;
    // Every length from 0 to 300 covers each padding case, over several block counts.
    for (size_t size = 0; size <= 300; ++size)
        sizes.push_back(size);
    for (size_t size : {1000u, 4095u, 4096u, 4097u, 65536u + 17u})
        sizes.push_back(size);
    for (size_t size : sizes) {
        const std::string text = Pattern(size, static_cast<unsigned>(size) + 5);
        EXPECT_EQ(WholeDigest(ways[0], text), WholeDigest(ways[1], text)) << size;
    }
}

TEST(Sha1, ContextAgreesWithThePortableBlocks) {
    // Through the context's buffer in uneven pieces, whichever way the blocks go.
    const Sha1Way portable = Sha1Ways()[0];
    for (size_t size : {0u, 1u, 55u, 56u, 63u, 64u, 65u, 127u, 128u, 129u, 1000u, 20000u}) {
        const std::string text = Pattern(size, static_cast<unsigned>(size) + 9);
        // A piece of 20000 passes each text in a single update.
        for (size_t piece : {1u, 3u, 64u, 100u, 20000u}) {
            rar::Sha1 sha;
            for (size_t at = 0; at < size; at += piece)
                sha.Update(text.data() + at, std::min(piece, size - at));
            EXPECT_EQ(DigestHex(sha), WholeDigest(portable, text)) << size << " " << piece;
        }
    }
}

TEST(Aes128, StandardVectors) {
    struct Case {
        const char* key;
        const char* plain;
        const char* cipher;
    } cases[] = {
        {"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
         "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {"2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734",
         "3925841d02dc09fbdc118597196a0b32"},
    };
    // Each case is encrypted and then decrypted back with the same key schedule.
    for (const auto& c : cases) {
        const std::string key = Hex(c.key), plain = Hex(c.plain);
        rar::Aes128 aes(reinterpret_cast<const uint8_t*>(key.data()));
        uint8_t out[16], back[16];
        aes.EncryptBlock(reinterpret_cast<const uint8_t*>(plain.data()), out);
        EXPECT_EQ(HexOf(out, 16), c.cipher);
        aes.DecryptBlock(out, back);
        EXPECT_EQ(HexOf(back, 16), c.plain);
    }
}

TEST(Aes128, CbcVectorAndChainingOverCalls) {
    const std::string key = Hex("2b7e151628aed2a6abf7158809cf4f3c");
    const std::string iv = Hex("000102030405060708090a0b0c0d0e0f");
    const std::string plain =
        Hex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51");
    const auto* k = reinterpret_cast<const uint8_t*>(key.data());
    const auto* v = reinterpret_cast<const uint8_t*>(iv.data());
    uint8_t cipher[32];
    rar::AesCbc enc(k, v);
    // Two one-block calls must chain as a single 32-byte call would, so AesCbc keeps the last
    // cipher block between calls.
    enc.Encrypt(reinterpret_cast<const uint8_t*>(plain.data()), cipher, 16);
    enc.Encrypt(reinterpret_cast<const uint8_t*>(plain.data()) + 16, cipher + 16, 16);
    EXPECT_EQ(HexOf(cipher, 32),
              "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2");
    uint8_t back[32];
    rar::AesCbc dec(k, v);
    dec.Decrypt(cipher, back, 32);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(back), 32), plain);
}

namespace {

// The two ways of running CBC: the table code everywhere, the AES instructions where the
// processor has them.
struct CbcWay {
    const char* name;
    // Member pointers taking the input, the output, a byte length, and a 16-byte chaining value
    // that the call updates.
    void (rar::Aes128::*encrypt)(const uint8_t*, uint8_t*, size_t, uint8_t*) const;
    void (rar::Aes128::*decrypt)(const uint8_t*, uint8_t*, size_t, uint8_t*) const;
};

std::vector<CbcWay> CbcWays() {
    std::vector<CbcWay> ways = {
        {"portable", &rar::Aes128::EncryptCbcPortable, &rar::Aes128::DecryptCbcPortable}};
    if (rar::Aes128::HasAesInstructions())
        ways.push_back(
            {"AES instructions", &rar::Aes128::EncryptCbcNative, &rar::Aes128::DecryptCbcNative});
    return ways;
}

// Views a string's bytes as the uint8_t input the ciphers take.
const uint8_t* Bytes(const std::string& s) {
    return reinterpret_cast<const uint8_t*>(s.data());
}

} // namespace

TEST(Aes128, CbcKnownAnswersBothWays) {
    struct Case {
        const char* key;
        const char* iv;
        const char* plain;
        const char* cipher;
    } cases[] = {
        // One block with a zero chaining value is the cipher itself (FIPS 197, C.1).
        {"000102030405060708090a0b0c0d0e0f", "00000000000000000000000000000000",
         "00112233445566778899aabbccddeeff", "69c4e0d86a7b0430d8cdb78070b4c55a"},
        // CBC-AES128 (NIST SP 800-38A, F.2.1 and F.2.2).
        {"2b7e151628aed2a6abf7158809cf4f3c", "000102030405060708090a0b0c0d0e0f",
         "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
         "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710",
         "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
         "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"},
    };
    std::printf("AES instructions: %s\n", rar::Aes128::HasAesInstructions() ? "yes" : "no");
    for (const auto& way : CbcWays()) {
        for (const auto& c : cases) {
            const std::string key = Hex(c.key), iv = Hex(c.iv), plain = Hex(c.plain);
            const rar::Aes128 aes(Bytes(key));
            std::string out(plain.size(), '\0');
            uint8_t chain[16];
            // chain starts as the IV and, after encryption, holds the last cipher block, which is
            // what lets a later call continue the chain.
            std::memcpy(chain, iv.data(), 16);
            (aes.*way.encrypt)(Bytes(plain), reinterpret_cast<uint8_t*>(out.data()), out.size(),
                               chain);
            EXPECT_EQ(HexOf(Bytes(out), out.size()), c.cipher) << way.name;
            // Hex of the last block: for the 64-byte case, out.size() * 2 - 32 = 96, so the last
            // 32 of 128 hex characters.
            EXPECT_EQ(HexOf(chain, 16), std::string(c.cipher).substr(out.size() * 2 - 32))
                << way.name << ": the chaining value is the last cipher block";
            // chain is reset to the IV before decrypting, and decryption writes over its own
            // input.
            std::memcpy(chain, iv.data(), 16);
            (aes.*way.decrypt)(Bytes(out), reinterpret_cast<uint8_t*>(out.data()), out.size(),
                               chain);
            EXPECT_EQ(out, plain) << way.name << ": in place";
        }
    }
}

TEST(Aes128, CbcWaysAgreeOnRandomData) {
    const std::vector<CbcWay> ways = CbcWays();
    if (ways.size() < 2)
        GTEST_SKIP() << "this processor has no AES instructions";
    // Lengths around the eight blocks the AES instructions decrypt at once, and long runs cut
    // into uneven calls that must chain.
    const size_t blockCounts[] = {0, 1, 7, 8, 9, 15, 16, 17, 63, 4096 + 5};
    for (unsigned seed = 1; seed <= 3; ++seed) {
        const std::string key = Pattern(16, seed * 11), iv = Pattern(16, seed * 13);
        const rar::Aes128 aes(Bytes(key));
        for (size_t blocks : blockCounts) {
            const std::string plain = Pattern(16 * blocks, seed + static_cast<unsigned>(blocks));
            std::string cipher[2], back[2];
            for (size_t w = 0; w < 2; ++w) {
                cipher[w] = back[w] = std::string(plain.size(), '\0');
                uint8_t chain[16];
                std::memcpy(chain, iv.data(), 16);
                // Calls of 1, 2, 3, ... blocks.
                for (size_t at = 0, step = 1; at < blocks; at += step, ++step) {
                    const size_t n = 16 * std::min(step, blocks - at);
                    (aes.*ways[w].encrypt)(Bytes(plain) + 16 * at,
                                           reinterpret_cast<uint8_t*>(cipher[w].data()) + 16 * at,
                                           n, chain);
                }
                std::memcpy(chain, iv.data(), 16);
                // Decryption calls take 9, 12, 15 blocks, then step % 13 + 3 wraps to 5, 8, and so
                // on, so its call boundaries differ from those of encryption.
                for (size_t at = 0, step = 9; at < blocks; at += step, step = step % 13 + 3) {
                    const size_t n = 16 * std::min(step, blocks - at);
                    (aes.*ways[w].decrypt)(Bytes(cipher[w]) + 16 * at,
                                           reinterpret_cast<uint8_t*>(back[w].data()) + 16 * at, n,
                                           chain);
                }
            }
            // The ciphertexts are compared between the ways, and each way's decryption is checked
            // against the plain text.
            EXPECT_TRUE(cipher[0] == cipher[1]) << seed << " " << blocks;
            EXPECT_TRUE(back[0] == plain) << seed << " " << blocks;
            EXPECT_TRUE(back[1] == plain) << seed << " " << blocks;
        }
    }
}

TEST(RarKey, KnownMemberDecrypts) {
    // The derived key must decrypt the packed bytes to 47 bytes of printable text with the
    // expected CRC, plus one zero padding byte.
    const rar::RarKey key = rar::DeriveRarKey(L"test", KnownSalt);
    const std::string packed = Hex(KnownPacked);
    ASSERT_EQ(packed.size(), 48u);
    uint8_t plain[48];
    rar::AesCbc(key.Key, key.Iv)
        .Decrypt(reinterpret_cast<const uint8_t*>(packed.data()), plain, 48);
    // The CRC covers the 47 text bytes only, not the padding byte.
    EXPECT_EQ(rar::Crc32(plain, 47), 0x53145F96u);
    EXPECT_EQ(plain[47], 0) << "zero padding";
    const std::string text(reinterpret_cast<char*>(plain), 47);
    for (char c : text)
        EXPECT_TRUE((c >= 0x20 && c < 0x7F) || c == '\n' || c == '\r' || c == '\t') << text;
    // The short password shows no difference from a plain SHA-1.
    EXPECT_TRUE(SameKey(key, PlainDerive(L"test", KnownSalt)));
}

TEST(RarKey, SaltAndPasswordBothMatter) {
    const uint8_t other[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const rar::RarKey a = rar::DeriveRarKey(L"test", KnownSalt);
    EXPECT_FALSE(SameKey(a, rar::DeriveRarKey(L"test", other)));
    EXPECT_FALSE(SameKey(a, rar::DeriveRarKey(L"Test", KnownSalt)));
    // A null salt must give a key different from the one for KnownSalt.
    EXPECT_FALSE(SameKey(a, rar::DeriveRarKey(L"test", nullptr)));
    EXPECT_TRUE(SameKey(a, rar::DeriveRarKey(L"test", KnownSalt)));
}

TEST(RarKey, PasswordsUpTo28CharactersArePlainSha1) {
    const uint8_t salt[8] = {3, 1, 4, 1, 5, 9, 2, 6};
    for (size_t size : {0u, 1u, 5u, 13u, 27u}) {
        std::wstring p;
        for (size_t k = 0; k < size; ++k)
            p += static_cast<wchar_t>(0x41 + 0x3FB * k);
        EXPECT_TRUE(SameKey(rar::DeriveRarKey(p, salt), PlainDerive(p, salt))) << size;
    }
}

TEST(RarKey, LongPasswordsDifferFromPlainSha1) {
    const uint8_t salt[8] = {9, 8, 7, 6, 5, 4, 3, 2};
    // 28 characters: 56 + 8 = 64 bytes, the last length where nothing is rewritten.
    const std::wstring p28 = L"abcdefghijklmnopqrstuvwxyz01";
    ASSERT_EQ(p28.size(), 28u);
    EXPECT_TRUE(SameKey(rar::DeriveRarKey(p28, salt), PlainDerive(p28, salt)));
    for (const std::wstring& p :
         {p28 + L"2", std::wstring(L"a password that is clearly longer than 28"),
          std::wstring(100, L'\u0436')}) {
        const rar::RarKey key = rar::DeriveRarKey(p, salt);
        EXPECT_FALSE(SameKey(key, PlainDerive(p, salt))) << p.size();
        EXPECT_TRUE(SameKey(key, ReferenceDerive(p, salt))) << p.size();
    }
}

TEST(RarKey, AnsiPasswordUsesTheAnsiCodePage) {
    ASSERT_EQ(GetACP(), 1251u) << "the tests expect the Russian code pages";
    // The Cyrillic bytes become UTF-16 through code page 1251. An empty string and a null pointer
    // both give an empty wide string.
    EXPECT_EQ(rar::AnsiPassword("пароль"), L"\u043f\u0430\u0440\u043e\u043b\u044c");
    EXPECT_EQ(rar::AnsiPassword(""), L"");
    EXPECT_EQ(rar::AnsiPassword(nullptr), L"");
}
