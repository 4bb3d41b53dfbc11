// Encrypted members: passwords right, wrong, missing, Cyrillic and long; salts; the known member.
#include <windows.h>

#include "Aes128.h"
#include "RarKey.h"
#include "RarTestKit.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace rartest;

namespace {

// The salt and packed data of a member encrypted with the password "test"; KnownMember writes them
// unchanged with AddRaw, so the archive holds these exact bytes.
const char KnownSaltHex[] = "c47c5bef0bbd1e98";
const char KnownPackedHex[] = "c5e987f81d316d9dcfdb6a1b27105ce63fca2c594da5aa2f6fdf2f65f50f0d66314f"
                              "8a09da875ae19d6c15636b65c815";

class PasswordTest : public RarTest {
protected:
    // Members one.txt (1000 bytes), two.txt (17 bytes) and empty.txt, all under password.
    void Encrypted(const std::string& password) {
        // Opening a writer on the same path replaces any earlier secret.rar, so LongPasswords can
        // call Encrypted once per password.
        rar::RarWriter w(Path("secret.rar"));
        w.SetPassword(password);
        w.AddFile("one.txt", Pattern(1000, 9));
        w.AddFile("two.txt", "seventeen bytes!!");
        w.AddFile("empty.txt", "");
        w.Close();
        // Parts() records where each member header lies in the file; SaltOf reads the salt
        // positions from it.
        parts = w.Parts();
    }

    // RARProcessFile results of every member, extracted into Out() with the password.
    std::vector<int> ExtractAll(const std::string& password) {
        std::vector<int> out;
        OpenArchive a(Path("secret.rar"));
        // An empty password leaves RARSetPassword uncalled, so the archive is read with no
        // password at all.
        if (!password.empty())
            a.Password(password);
        while (a.Next() == ERAR_SUCCESS)
            out.push_back(a.Process(RAR_EXTRACT, Out()));
        return out;
    }

    std::array<uint8_t, 8> SaltOf(size_t part) {
        const std::string bytes = TempDir::Read(Path("secret.rar"));
        const auto& p = parts[part];
        std::array<uint8_t, 8> salt{};
        // The salt is read as the last 8 bytes of the member's header, which ends at HeaderOffset
        // + HeaderSize.
        std::memcpy(salt.data(), bytes.data() + p.HeaderOffset + p.HeaderSize - 8, 8);
        return salt;
    }

    std::vector<rar::PartInfo> parts;
};

// ERAR_SUCCESS is 0 for each of the three members that Encrypted writes.
const std::vector<int> AllFine = {0, 0, 0};

} // namespace

TEST_F(PasswordTest, EncryptedRoundTrip) {
    Encrypted("secret");
    OpenArchive a(Path("secret.rar"));
    a.Password("secret");
    struct Expect {
        const char* name;
        std::string data;
        unsigned packSize;
    } expected[] = {
        {"one.txt", Pattern(1000, 9), 1008},
        {"two.txt", "seventeen bytes!!", 32},
        {"empty.txt", "", 0},
    };
    for (const auto& e : expected) {
        ASSERT_EQ(a.Next(), ERAR_SUCCESS);
        EXPECT_STREQ(a.Header.FileName, e.name);
        EXPECT_EQ(a.Header.Flags & 0x0404, 0x0404u) << "encrypted, with salt";
        EXPECT_EQ(a.Header.UnpVer, 29u);
        EXPECT_EQ(a.Header.PackSize, e.packSize) << "padded to whole blocks";
        EXPECT_EQ(a.Header.UnpSize, e.data.size());
        EXPECT_EQ(a.Header.FileCRC, Crc(e.data)) << "of the plain data";
        EXPECT_EQ(a.Process(RAR_EXTRACT, Out()), ERAR_SUCCESS) << e.name;
        EXPECT_EQ(TempDir::Read(Out() + e.name), e.data);
    }
    EXPECT_EQ(a.Next(), ERAR_END_ARCHIVE);
    const std::string raw = TempDir::Read(Path("secret.rar"));
    EXPECT_EQ(raw.find("seventeen"), std::string::npos) << "no plain text in the archive";
}

TEST_F(PasswordTest, WrongPasswordIsBadData) {
    Encrypted("secret");
    // The wrong passwords cover a change of case, an added trailing space, a prefix and a single
    // character; each must fail instead of matching.
    for (const char* wrong : {"Secret", "secret ", "secre", "x"}) {
        OpenArchive a(Path("secret.rar"));
        a.Password(wrong);
        ASSERT_EQ(a.Next(), ERAR_SUCCESS);
        // The first member is only tested and the second is extracted, so both RAR_TEST and
        // RAR_EXTRACT are shown to report ERAR_BAD_DATA.
        EXPECT_EQ(a.Process(RAR_TEST), ERAR_BAD_DATA) << wrong;
        ASSERT_EQ(a.Next(), ERAR_SUCCESS);
        EXPECT_EQ(a.Process(RAR_EXTRACT, Out()), ERAR_BAD_DATA) << wrong;
        // A failed extraction must leave no partial file behind; Tree returns empty even when the
        // out folder does not exist.
        EXPECT_TRUE(Tree(Out()).empty());
    }
}

TEST_F(PasswordTest, PasswordChangeTakesEffect) {
    Encrypted("secret");
    OpenArchive a(Path("secret.rar"));
    a.Password("wrong");
    ASSERT_EQ(a.Next(), ERAR_SUCCESS);
    EXPECT_EQ(a.Process(RAR_TEST), ERAR_BAD_DATA);
    // The members share a salt: a key kept from the old password would fail here.
    a.Password("secret");
    ASSERT_EQ(a.Next(), ERAR_SUCCESS);
    EXPECT_EQ(a.Process(RAR_EXTRACT, Out()), ERAR_SUCCESS);
    EXPECT_EQ(TempDir::Read(Out() + "two.txt"), "seventeen bytes!!");
    // RARSetPassword is called directly with nullptr, because Password("") would pass an empty
    // buffer instead of no password.
    RARSetPassword(a.Handle, nullptr);
    ASSERT_EQ(a.Next(), ERAR_SUCCESS);
    EXPECT_EQ(a.Process(RAR_TEST), ERAR_MISSING_PASSWORD);
}

TEST_F(PasswordTest, MissingPassword) {
    Encrypted("secret");
    for (int operation : {RAR_TEST, RAR_EXTRACT}) {
        // nullptr means Password is never called and "" means an empty password is set; both must
        // count as missing.
        for (const char* given : {static_cast<const char*>(nullptr), ""}) {
            OpenArchive a(Path("secret.rar"));
            if (given)
                a.Password(given);
            ASSERT_EQ(a.Next(), ERAR_SUCCESS);
            EXPECT_EQ(a.Process(operation, Out()), ERAR_MISSING_PASSWORD);
            // The library must refuse before creating the destination folder.
            EXPECT_FALSE(FolderThere(Out()));
            ASSERT_EQ(a.Next(), ERAR_SUCCESS);
            EXPECT_EQ(a.Process(RAR_SKIP), ERAR_SUCCESS) << "skipping needs no password";
        }
    }
}

TEST_F(PasswordTest, CyrillicPassword) {
    Encrypted("пароль");
    EXPECT_EQ(ExtractAll("пароль"), AllFine);
    EXPECT_EQ(TempDir::Read(Out() + "one.txt"), Pattern(1000, 9));
    TempDir::RemoveTree(Out());
    // The upper-case password fails on the two members that hold data. empty.txt has PackSize 0
    // and nothing to decrypt, so it still extracts with result 0.
    EXPECT_EQ(ExtractAll("ПАРОЛЬ"), (std::vector<int>{ERAR_BAD_DATA, ERAR_BAD_DATA, 0}));

    // A member encrypted here with the key of the UTF-16 password: the library must turn the
    // 1251 bytes into the same UTF-16 text.
    const uint8_t salt[8] = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE};
    const rar::RarKey key = rar::DeriveRarKey(L"\u043f\u0430\u0440\u043e\u043b\u044c", salt);
    const std::string plain = "Привет из архива, 2 блока";
    // 32 - plain.size() requires plain to be no longer than 32 bytes. The zeros fill the data to
    // two whole AES blocks, and UnpSize keeps the real length so the reader drops the padding.
    std::string packed = plain + std::string(32 - plain.size(), '\0');
    rar::AesCbc(key.Key, key.Iv)
        .Encrypt(reinterpret_cast<const uint8_t*>(packed.data()),
                 reinterpret_cast<uint8_t*>(packed.data()), packed.size());
    {
        rar::RarWriter w(Path("hand.rar"));
        rar::RawMember m;
        m.Name = "hello.txt";
        m.Packed = packed;
        m.UnpSize = plain.size();
        m.FileCrc = Crc(plain);
        m.UnpVer = 29;
        // This sets only the encrypted bit. The salt goes in through HasSalt and Salt.
        m.Flags = 0x0004;
        m.HasSalt = true;
        std::memcpy(m.Salt.data(), salt, 8);
        w.AddRaw(m);
        w.Close();
    }
    OpenArchive a(Path("hand.rar"));
    a.Password("пароль");
    ASSERT_EQ(a.Next(), ERAR_SUCCESS);
    EXPECT_EQ(a.Process(RAR_EXTRACT, Out()), ERAR_SUCCESS);
    EXPECT_EQ(TempDir::Read(Out() + "hello.txt"), plain);
}

TEST_F(PasswordTest, KnownMember) {
    {
        rar::RarWriter w(Path("known.rar"));
        rar::RawMember m;
        m.Name = "known.c";
        m.Packed = Hex(KnownPackedHex);
        m.UnpSize = 47;
        m.FileCrc = 0x53145F96;
        m.UnpVer = 29;
        m.Flags = 0x0004;
        m.HasSalt = true;
        const std::string salt = Hex(KnownSaltHex);
        std::memcpy(m.Salt.data(), salt.data(), 8);
        w.AddRaw(m);
        w.Close();
    }
    const std::string bytes = TempDir::Read(Path("known.rar"));
    // The CRC 0x53145F96 is stored little-endian, so its bytes appear in the file as 96 5f 14 53.
    EXPECT_NE(bytes.find(Hex("965f1453")), std::string::npos) << "FILE_CRC as stored";

    OpenArchive a(Path("known.rar"));
    // Attach makes the Block callback collect the unpacked bytes in Callbacks::Data, so they can
    // be checked apart from the written file.
    Callbacks::Attach(a);
    a.Password("test");
    ASSERT_EQ(a.Next(), ERAR_SUCCESS);
    EXPECT_EQ(a.Header.Flags, 0x8404u);
    // 47 bytes round up to three 16-byte blocks, which is 48.
    EXPECT_EQ(a.Header.PackSize, 48u);
    EXPECT_EQ(a.Header.UnpSize, 47u);
    EXPECT_EQ(a.Header.FileCRC, 0x53145F96u);
    EXPECT_EQ(a.Process(RAR_EXTRACT, Out()), ERAR_SUCCESS);
    // The callbacks must receive exactly UnpSize bytes, with the padding byte of the last block
    // cut off.
    EXPECT_EQ(Callbacks::Data.size(), 47u);
    EXPECT_EQ(Crc(Callbacks::Data), 0x53145F96u);
    EXPECT_EQ(TempDir::Read(Out() + "known.c"), Callbacks::Data);

    OpenArchive wrong(Path("known.rar"));
    wrong.Password("tesT");
    ASSERT_EQ(wrong.Next(), ERAR_SUCCESS);
    EXPECT_EQ(wrong.Process(RAR_TEST), ERAR_BAD_DATA);
}

TEST_F(PasswordTest, LongPasswords) {
    const std::string p40 = "a password of forty characters, exactly!";
    ASSERT_EQ(p40.size(), 40u);
    std::string cyrillic;
    for (int i = 0; i < 64; ++i)
        cyrillic += "Ж";
    for (const std::string& password :
         {p40, std::string("twenty-nine characters long!!"), cyrillic}) {
        Encrypted(password);
        EXPECT_EQ(ExtractAll(password), AllFine) << password.size();
        EXPECT_EQ(TempDir::Read(Out() + "one.txt"), Pattern(1000, 9));
        // The out folder is cleared after each extraction, so the next check cannot pass on files
        // left by the previous one.
        TempDir::RemoveTree(Out());
        // A reader that stops at 28 characters would take this one as well.
        EXPECT_EQ(ExtractAll(password.substr(0, 28)),
                  (std::vector<int>{ERAR_BAD_DATA, ERAR_BAD_DATA, 0}))
            << password.size();
        TempDir::RemoveTree(Out());
    }
}

TEST_F(PasswordTest, SaltsPerArchiveOrPerMember) {
    Encrypted("secret");
    // Without SetSaltPerMember, every member of one archive carries the same salt.
    EXPECT_EQ(SaltOf(0), SaltOf(1));
    EXPECT_EQ(SaltOf(1), SaltOf(2));
    const auto shared = SaltOf(0);

    {
        rar::RarWriter w(Path("secret.rar"));
        w.SetPassword("secret");
        w.SetSaltPerMember(true);
        w.AddFile("one.txt", Pattern(1000, 9));
        w.AddFile("two.txt", "seventeen bytes!!");
        w.AddFile("empty.txt", "");
        w.Close();
        parts = w.Parts();
    }
    // With SetSaltPerMember(true), neighbouring members get different salts, yet ExtractAll below
    // still succeeds. The reader must therefore derive a key for each salt.
    EXPECT_NE(SaltOf(0), SaltOf(1));
    EXPECT_NE(SaltOf(1), SaltOf(2));
    EXPECT_NE(SaltOf(0), shared) << "a new archive, a new salt";
    EXPECT_EQ(ExtractAll("secret"), AllFine);
    TempDir::RemoveTree(Out());

    const std::array<uint8_t, 8> fixed = {1, 2, 3, 4, 5, 6, 7, 8};
    {
        rar::RarWriter w(Path("secret.rar"));
        w.SetSalt(fixed);
        w.SetPassword("secret");
        w.AddFile("one.txt", Pattern(1000, 9));
        w.AddFile("two.txt", "seventeen bytes!!");
        w.AddFile("empty.txt", "");
        w.Close();
        parts = w.Parts();
    }
    EXPECT_EQ(SaltOf(0), fixed);
    // The empty member gets the fixed salt too, even though it has no data to encrypt.
    EXPECT_EQ(SaltOf(2), fixed);
    EXPECT_EQ(ExtractAll("secret"), AllFine);
}

TEST_F(PasswordTest, EncryptionOnlyWhereAPasswordWasSet) {
    {
        rar::RarWriter w(Path("secret.rar"));
        w.AddFile("open1.txt", "plain one");
        // A password applies to the members added after it is set, and setting "" stops encryption
        // again. The result is plain, encrypted, plain.
        w.SetPassword("secret");
        w.AddFile("closed.txt", "hidden");
        w.SetPassword("");
        w.AddFile("open2.txt", "plain two");
        w.Close();
    }
    OpenArchive a(Path("secret.rar"));
    const int expected[][2] = {
        {0, ERAR_SUCCESS}, {0x0004, ERAR_MISSING_PASSWORD}, {0, ERAR_SUCCESS}};
    for (const auto& e : expected) {
        ASSERT_EQ(a.Next(), ERAR_SUCCESS);
        EXPECT_EQ(a.Header.Flags & 0x0004, static_cast<unsigned>(e[0])) << a.Header.FileName;
        EXPECT_EQ(a.Process(RAR_EXTRACT, Out()), e[1]) << a.Header.FileName;
    }
    // Only the two plain members reach the disk.
    EXPECT_EQ(Tree(Out()), (std::vector<std::string>{"open1.txt", "open2.txt"}));
}

TEST_F(PasswordTest, OneDerivationServesMembersOfOneSalt) {
    {
        rar::RarWriter w(Path("secret.rar"));
        w.SetPassword("secret");
        for (int i = 0; i < 30; ++i)
            w.AddFile(Numbered("f", i, ".txt"), Pattern(100, i));
        w.Close();
    }
    LARGE_INTEGER frequency, t0, t1, t2;
    QueryPerformanceFrequency(&frequency);
    const uint8_t salt[8] = {};
    QueryPerformanceCounter(&t0);
    // This times one key derivation alone, as a yardstick for testing the archive below.
    rar::DeriveRarKey(L"secret", salt);
    QueryPerformanceCounter(&t1);
    std::vector<int> results;
    {
        OpenArchive a(Path("secret.rar"));
        a.Password("secret");
        while (a.Next() == ERAR_SUCCESS)
            results.push_back(a.Process(RAR_TEST));
    }
    QueryPerformanceCounter(&t2);
    EXPECT_EQ(results, std::vector<int>(30, 0));
    const double one = static_cast<double>(t1.QuadPart - t0.QuadPart) / frequency.QuadPart;
    const double all = static_cast<double>(t2.QuadPart - t1.QuadPart) / frequency.QuadPart;
    // Thirty derivations would take thirty times one.
    EXPECT_LT(all, one * 10) << all << " s for 30 members, " << one << " s for one derivation";
}
