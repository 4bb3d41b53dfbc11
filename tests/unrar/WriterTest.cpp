// The archive writer: its bytes, volume sizes, files from disk, misuse.
#include <windows.h>

#include "RarTestKit.h"

#include <gtest/gtest.h>

using namespace rartest;

namespace {

// Adds nothing to RarTest; the tests use its Path, Out and dir helpers.
class WriterTest : public RarTest {};

} // namespace

TEST_F(WriterTest, EmptyArchiveHasTheCommonBytes) {
    {
        // Without a volume size the writer makes a single file, and Volumes still lists it.
        rar::RarWriter w(Path("empty.rar"));
        w.Close();
        EXPECT_EQ(w.Volumes(), std::vector<std::string>{Path("empty.rar")});
    }
    // Closing with no members writes only these fixed bytes; the opened archive then reports
    // ERAR_END_ARCHIVE on the first read.
    EXPECT_EQ(TempDir::Read(Path("empty.rar")), Hex("526172211a0700"
                                                    "cf907300000d00000000000000"
                                                    "c43d7b00400700"));
    OpenArchive a(Path("empty.rar"));
    ASSERT_EQ(a.Result, 0u);
    EXPECT_EQ(a.Next(), ERAR_END_ARCHIVE);
}

TEST_F(WriterTest, MemberBytesAsTheFormatSays) {
    {
        rar::RarWriter w(Path("one.rar"));
        w.AddFile("a.txt", "hello", FILE_ATTRIBUTE_ARCHIVE, 0x12345678);
        w.Close();
        ASSERT_EQ(w.Parts().size(), 1u);
        // The member header starts after the first 20 bytes, and its 5 data bytes follow the
        // 37-byte header at 20 + 37 = 57.
        EXPECT_EQ(w.Parts()[0].HeaderOffset, 20u);
        EXPECT_EQ(w.Parts()[0].HeaderSize, 37u);
        EXPECT_EQ(w.Parts()[0].DataOffset, 57u);
        EXPECT_EQ(w.Parts()[0].DataSize, 5u);
    }
    const std::string bytes = TempDir::Read(Path("one.rar"));
    // 69 bytes in all: 20 before the header, 37 of header, 5 of data and 7 after the data.
    ASSERT_EQ(bytes.size(), 20u + 37u + 5u + 7u);
    const std::string header = bytes.substr(20, 37);
    // Everything after the two CRC bytes is compared, with the data CRC built from Crc("hello") so
    // the expected text holds no CRC constant.
    EXPECT_EQ(header.substr(2), Hex("74"
                                    "0080"
                                    "2500"
                                    "05000000"
                                    "05000000"
                                    "02") +
                                    Le32(Crc("hello")) +
                                    Hex("78563412"
                                        "14"
                                        "30"
                                        "0500"
                                        "20000000") +
                                    "a.txt");
    // The header CRC covers the 35 bytes that follow it, 37 - 2.
    EXPECT_EQ(header.substr(0, 2), Le16(rar::HeaderCrc(header.data() + 2, 35)));
    EXPECT_EQ(bytes.substr(57, 5), "hello");
}

TEST_F(WriterTest, VolumesNeverExceedTheirSize) {
    const std::vector<std::string> data = {Pattern(1), Pattern(700, 2), "", Pattern(5000, 3),
                                           Pattern(64, 4)};
    // Volume sizes from 100 to 4096, with and without a password, over members that include an
    // empty one and one longer than any volume.
    for (uint64_t size : {100u, 257u, 1000u, 4096u}) {
        for (bool encrypted : {false, true}) {
            std::vector<std::string> volumes;
            {
                rar::RarWriter w(Path("v.000"), size);
                if (encrypted)
                    w.SetPassword("pw");
                for (size_t i = 0; i < data.size(); ++i)
                    w.AddFile(Numbered("m", i), data[i]);
                w.Close();
                volumes = w.Volumes();
                for (const auto& p : w.Parts()) {
                    // Every part ends inside its volume, and its data starts right after its
                    // header.
                    EXPECT_LE(p.DataOffset + p.DataSize, size);
                    EXPECT_EQ(p.DataOffset, p.HeaderOffset + p.HeaderSize);
                }
            }
            for (size_t v = 0; v < volumes.size(); ++v) {
                const std::string bytes = TempDir::Read(volumes[v]);
                EXPECT_LE(bytes.size(), size) << volumes[v];
                // Main header flags: a volume; the first one says so.
                EXPECT_EQ(static_cast<uint8_t>(bytes[10]), 0x01);
                EXPECT_EQ(static_cast<uint8_t>(bytes[11]), v == 0 ? 0x01 : 0x00);
            }
            OpenArchive a(Path("v.000"));
            if (encrypted)
                a.Password("pw");
            // Reading back through all volumes checks that no split point corrupts a member.
            for (size_t i = 0; i < data.size(); ++i) {
                ASSERT_EQ(a.Next(), ERAR_SUCCESS) << size << " " << i;
                EXPECT_EQ(a.Process(RAR_EXTRACT, Out()), ERAR_SUCCESS) << size << " " << i;
                EXPECT_EQ(TempDir::Read(Out() + Numbered("m", i)), data[i]) << size;
            }
            EXPECT_EQ(a.Next(), ERAR_END_ARCHIVE);
            TempDir::RemoveTree(Out());
        }
    }
}

TEST_F(WriterTest, VolumeTooSmallForAHeader) {
    rar::RarWriter w(Path("v.000"), 60);
    // A 60-byte volume has no room for this header, so AddFile throws RarWriterError instead of
    // writing a member that cannot fit.
    EXPECT_THROW(w.AddFile("a rather long name for such a small volume.txt", "x"),
                 rar::RarWriterError);
}

TEST_F(WriterTest, FileFromDiskKeepsTimeAndAttributes) {
    const std::string source = dir.Write("source.bin", Pattern(200000, 8));
    // Read-only plus archive, so attributes other than the default must be carried into the
    // header.
    SetFileAttributesA(source.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
    WIN32_FILE_ATTRIBUTE_DATA info;
    ASSERT_TRUE(GetFileAttributesExA(source.c_str(), GetFileExInfoStandard, &info));
    for (bool encrypted : {false, true}) {
        {
            rar::RarWriter w(Path("disk.rar"));
            if (encrypted)
                w.SetPassword("disk");
            // The name inside the archive is given in the OEM code page; extraction writes it back
            // under the ANSI path in Out.
            w.AddFileFromDisk(Oem("Каталог\\source.bin"), source);
            w.Close();
        }
        OpenArchive a(Path("disk.rar"));
        // Set on both passes; the unencrypted archive must still extract with a password set.
        a.Password("disk");
        ASSERT_EQ(a.Next(), ERAR_SUCCESS);
        // The stored time is the source's last write time in DOS form.
        EXPECT_EQ(a.Header.FileTime, rar::RarWriter::DosTime(info.ftLastWriteTime));
        EXPECT_EQ(a.Header.FileAttr,
                  static_cast<unsigned>(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE));
        EXPECT_EQ(a.Header.UnpSize, 200000u);
        EXPECT_EQ(a.Process(RAR_EXTRACT, Out()), ERAR_SUCCESS);
        EXPECT_EQ(TempDir::Read(Out() + "Каталог\\source.bin"), Pattern(200000, 8));
        TempDir::RemoveTree(Out());
    }
    rar::RarWriter w(Path("missing.rar"));
    EXPECT_THROW(w.AddFileFromDisk("x", Path("no such file")), rar::RarWriterError);
}

TEST_F(WriterTest, ClosedWriterTakesNoMembers) {
    rar::RarWriter w(Path("c.rar"));
    w.AddFile("a", "a");
    w.Close();
    // A second Close is accepted; only adding a member after Close throws.
    w.Close();
    EXPECT_THROW(w.AddFile("b", "b"), rar::RarWriterError);
    // The constructor throws when the archive's folder does not exist.
    EXPECT_THROW(rar::RarWriter(Path("no folder\\x.rar")), rar::RarWriterError);
}

TEST_F(WriterTest, NamesInTheOemCodePage) {
    // Needs OEM code page 866 on this machine, since the expected bytes below hold only for it.
    ASSERT_EQ(GetOEMCP(), 866u);
    EXPECT_EQ(rar::RarWriter::AnsiToOem("Файл.txt"), "\x94\xA0\xA9\xAB.txt");
    // ASCII text and backslashes pass through unchanged.
    EXPECT_EQ(rar::RarWriter::AnsiToOem("plain\\path"), "plain\\path");
}
