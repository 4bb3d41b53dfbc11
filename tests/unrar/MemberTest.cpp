// Members of one archive: headers, extraction, test and skip, callbacks, damaged and odd archives.
#include <windows.h>

#include "RarTestKit.h"

#include <gtest/gtest.h>

using namespace rartest;

namespace {

// 2019-06-15 10:20:30 as an MS-DOS date and time.
constexpr uint32_t SomeTime =
    (39u << 25) | (6u << 21) | (15u << 16) | (10u << 11) | (20u << 5) | 15u;

// Returns 0 when the file's attributes cannot be read, which never equals SomeTime, so a missing
// file fails the time check instead of passing by accident; otherwise it converts the last write
// time with the same RarWriter::DosTime the writer uses.
uint32_t DosTimeOfFile(const std::string& ansi) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(ansi.c_str(), GetFileExInfoStandard, &data))
        return 0;
    return rar::RarWriter::DosTime(data.ftLastWriteTime);
}

// Each TwoMembers call rewrites the same test.rar, so tests that call it inside a loop start every
// pass from an undamaged archive.
class MemberTest : public RarTest {
protected:
    // One member "readme.txt" with data, then "after.txt".
    std::string TwoMembers(const std::string& data) {
        rar::RarWriter w(Path("test.rar"));
        w.AddFile("readme.txt", data);
        w.AddFile("after.txt", "after");
        w.Close();
        return Path("test.rar");
    }
};

} // namespace

// A stored member (method 0x30) of 150000 bytes: PackSize equals UnpSize because the data is
// written as is, and the attributes and DOS time given to AddFile must come back unchanged both in
// the header and on the extracted file.
TEST_F(MemberTest, StoredMemberRoundTrip) {
    const std::string data = Pattern(150000);
    const uint32_t attributes =
        FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE;
    {
        rar::RarWriter w(Path("test.rar"));
        w.AddFile("readme.txt", data, attributes, SomeTime);
        w.Close();
    }
    OpenArchive a(Path("test.rar"));
    ASSERT_EQ(a.Result, 0u);
    ASSERT_NE(a.Handle, nullptr);
    ASSERT_EQ(a.Next(), ERAR_SUCCESS);
    EXPECT_STREQ(a.Header.ArcName, Path("test.rar").c_str());
    EXPECT_STREQ(a.Header.FileName, "readme.txt");
    EXPECT_EQ(a.Header.UnpSize, data.size());
    EXPECT_EQ(a.Header.PackSize, data.size());
    EXPECT_EQ(a.Header.FileCRC, Crc(data));
    EXPECT_EQ(a.Header.Method, 0x30u);
    EXPECT_EQ(a.Header.HostOS, 2u);
    EXPECT_EQ(a.Header.UnpVer, 20u);
    EXPECT_EQ(a.Header.FileTime, SomeTime);
    EXPECT_EQ(a.Header.FileAttr, attributes);
    EXPECT_EQ(a.Header.Flags, 0x8000u) << "no split, encryption or folder bits";

    ASSERT_EQ(a.Process(RAR_EXTRACT, Out()), ERAR_SUCCESS);
    const std::string file = Out() + "readme.txt";
    EXPECT_EQ(TempDir::Read(file), data);
    // The mask 0x27 keeps the read-only, hidden, system and archive bits (0x01, 0x02, 0x04, 0x20),
    // so attributes the file system adds on its own are ignored while a stray system bit still
    // fails against 0x23.
    EXPECT_EQ(GetFileAttributesA(file.c_str()) & 0x27, attributes);
    EXPECT_EQ(DosTimeOfFile(file), SomeTime);
    EXPECT_EQ(Tree(Out()), std::vector<std::string>{"readme.txt"}) << "no temporary file left";

    // Reading past the last member keeps answering ERAR_END_ARCHIVE on every later call rather
    // than an error.
    EXPECT_EQ(a.Next(), ERAR_END_ARCHIVE);
    EXPECT_EQ(a.Next(), ERAR_END_ARCHIVE);
}

TEST_F(MemberTest, MembersInOrderAtTheirStoredPaths) {
    const std::string cyrillic = Oem("Папка\\Файл.txt");
    {
        rar::RarWriter w(Path("test.rar"));
        w.AddFile("empty.txt", "");
        w.AddFile(cyrillic, "данные");
        w.AddFile("sub\\deep\\b.bin", Pattern(70000, 2));
        w.Close();
    }
    OpenArchive a(Path("test.rar"));
    ASSERT_EQ(a.Result, 0u);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"empty.txt", ""}, {cyrillic, "данные"}, {"sub\\deep\\b.bin", Pattern(70000, 2)}};
    // Next, Process, Next, Process in turn: each Process works on the header the Next before it
    // returned, so the members must come back in the order they were added.
    for (const auto& [name, data] : expected) {
        ASSERT_EQ(a.Next(), ERAR_SUCCESS);
        EXPECT_EQ(std::string(a.Header.FileName), name) << "the OEM name as stored";
        EXPECT_EQ(a.Header.UnpSize, data.size());
        EXPECT_EQ(a.Process(RAR_EXTRACT, Out()), ERAR_SUCCESS) << name;
    }
    EXPECT_EQ(a.Next(), ERAR_END_ARCHIVE);
    EXPECT_EQ(TempDir::Read(Out() + "empty.txt"), "");
    // The empty member must still produce a file on disk; a zero-length read alone would not show
    // that.
    EXPECT_TRUE(FileThere(Out() + "empty.txt"));
    EXPECT_EQ(TempDir::Read(Out() + "Папка\\Файл.txt"), "данные");
    EXPECT_EQ(TempDir::Read(Out() + "sub\\deep\\b.bin"), Pattern(70000, 2));
}

// A folder entry carries the folder bits 0x00E0 in Flags and a size of 0; testing it succeeds
// without making even Out(), and extracting it makes the folder.
TEST_F(MemberTest, DirectoryEntry) {
    {
        rar::RarWriter w(Path("test.rar"));
        w.AddDirectory("docs\\empty", FILE_ATTRIBUTE_DIRECTORY, SomeTime);
        w.AddFile("docs\\file.txt", "text");
        w.Close();
    }
    {
        OpenArchive a(Path("test.rar"));
        ASSERT_EQ(a.Next(), ERAR_SUCCESS);
        EXPECT_STREQ(a.Header.FileName, "docs\\empty");
        EXPECT_EQ(a.Header.Flags & 0x00E0, 0x00E0u);
        EXPECT_EQ(a.Header.FileAttr, static_cast<unsigned>(FILE_ATTRIBUTE_DIRECTORY));
        EXPECT_EQ(a.Header.UnpSize, 0u);
        EXPECT_EQ(a.Process(RAR_TEST), ERAR_SUCCESS);
        EXPECT_FALSE(FolderThere(Out())) << "testing creates nothing";
    }
    // A second handle is opened because the first one already moved past the folder entry with
    // RAR_TEST.
    OpenArchive a(Path("test.rar"));
    ASSERT_EQ(a.Next(), ERAR_SUCCESS);
    EXPECT_EQ(a.Process(RAR_EXTRACT, Out()), ERAR_SUCCESS);
    EXPECT_TRUE(FolderThere(Out() + "docs\\empty"));
    ASSERT_EQ(a.Next(), ERAR_SUCCESS);
    EXPECT_EQ(a.Process(RAR_EXTRACT, Out()), ERAR_SUCCESS);
    EXPECT_EQ(Tree(Out()), (std::vector<std::string>{"docs\\", "docs\\empty\\", "docs\\file.txt"}));
}

TEST_F(MemberTest, DestNameIsExactlyTheFile) {
    {
        rar::RarWriter w(Path("test.rar"));
        w.AddFile("sub\\x.txt", "exact");
        w.Close();
    }
    OpenArchive a(Path("test.rar"));
    ASSERT_EQ(a.Next(), ERAR_SUCCESS);
    // DestName wins over DestPath; its folders are made.
    EXPECT_EQ(a.Process(RAR_EXTRACT, Out(), Path("other\\renamed.dat")), ERAR_SUCCESS);
    EXPECT_EQ(TempDir::Read(Path("other\\renamed.dat")), "exact");
    EXPECT_EQ(Tree(Path("other\\")), std::vector<std::string>{"renamed.dat"});
    // Out() is passed as DestPath but stays uncreated, so DestPath plays no part once DestName is
    // given.
    EXPECT_FALSE(FolderThere(Out()));
}

TEST_F(MemberTest, TestAndSkipWriteNothing) {
    const std::string data = Pattern(200000, 3);
    TwoMembers(data);
    OpenArchive a(Path("test.rar"));
    // Attach routes the data callback of this handle into Callbacks, which collects the bytes in
    // Data and counts calls in DataBlocks.
    Callbacks::Attach(a);
    ASSERT_EQ(a.Next(), ERAR_SUCCESS);
    EXPECT_EQ(a.Process(RAR_TEST, Out()), ERAR_SUCCESS);
    EXPECT_EQ(Callbacks::Data, data) << "the data callback sees every byte in order";
    // 200000 bytes must arrive in at least three calls, so the member is not handed over in one
    // piece.
    EXPECT_GE(Callbacks::DataBlocks, 3) << "in blocks";
    ASSERT_EQ(a.Next(), ERAR_SUCCESS);
    EXPECT_STREQ(a.Header.FileName, "after.txt");
    EXPECT_EQ(a.Process(RAR_SKIP, Out()), ERAR_SUCCESS);
    EXPECT_EQ(Callbacks::Data, data) << "skipping reads nothing out";
    EXPECT_EQ(a.Next(), ERAR_END_ARCHIVE);
    // The whole test folder holds only the archive: neither Out() nor any temporary file was made
    // by testing or skipping.
    EXPECT_EQ(Tree(dir.Path), std::vector<std::string>{"test.rar"});
}

TEST_F(MemberTest, SkipThenExtractTheNext) {
    TwoMembers(Pattern(5000));
    OpenArchive a(Path("test.rar"));
    ASSERT_EQ(a.Next(), ERAR_SUCCESS);
    // Skipping the first member must leave the handle positioned so the next Next finds after.txt.
    ASSERT_EQ(a.Process(RAR_SKIP), ERAR_SUCCESS);
    ASSERT_EQ(a.Next(), ERAR_SUCCESS);
    ASSERT_EQ(a.Process(RAR_EXTRACT, Out()), ERAR_SUCCESS);
    EXPECT_EQ(Tree(Out()), std::vector<std::string>{"after.txt"});
    EXPECT_EQ(TempDir::Read(Out() + "after.txt"), "after");
    // Processing twice without a header between has no member to work on.
    EXPECT_EQ(a.Process(RAR_EXTRACT, Out()), ERAR_UNKNOWN);
}

TEST_F(MemberTest, ListModeOnlyReadsHeaders) {
    TwoMembers("data");
    // Opened in RAR_OM_LIST, extraction is accepted with ERAR_SUCCESS yet writes nothing, and the
    // handle still moves on to the next header.
    OpenArchive a(Path("test.rar"), RAR_OM_LIST);
    ASSERT_EQ(a.Result, 0u);
    ASSERT_EQ(a.Next(), ERAR_SUCCESS);
    EXPECT_EQ(a.Process(RAR_EXTRACT, Out()), ERAR_SUCCESS);
    ASSERT_EQ(a.Next(), ERAR_SUCCESS);
    EXPECT_STREQ(a.Header.FileName, "after.txt");
    EXPECT_EQ(a.Next(), ERAR_END_ARCHIVE);
    EXPECT_FALSE(FolderThere(Out()));
}

TEST_F(MemberTest, ExistingFileReplacedOnlyByGoodData) {
    const std::string data = Pattern(3000);
    const std::string archive = TwoMembers(data);
    const std::string target = Out() + "readme.txt";
    // The old file is made read-only as well, so the final extraction shows a good member replaces
    // even a read-only target.
    CreateDirectoryA(Out().c_str(), nullptr);
    WriteBytes(target, "old contents");
    SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_READONLY);
    {
        rar::RarWriter w(Path("bad.rar"));
        w.AddFile("readme.txt", data);
        w.Close();
        // The flipped byte lies 1234 bytes into the stored data of readme.txt (3000 bytes long),
        // so the header stays valid and only the data check can fail.
        FlipByte(Path("bad.rar"), w.Parts()[0].DataOffset + 1234);
    }
    {
        OpenArchive bad(Path("bad.rar"));
        ASSERT_EQ(bad.Next(), ERAR_SUCCESS);
        EXPECT_EQ(bad.Process(RAR_EXTRACT, Out()), ERAR_BAD_DATA);
        // A failed extraction leaves the old contents and no temporary file next to it.
        EXPECT_EQ(TempDir::Read(target), "old contents");
        EXPECT_EQ(Tree(Out()), std::vector<std::string>{"readme.txt"});
    }
    OpenArchive a(archive);
    ASSERT_EQ(a.Next(), ERAR_SUCCESS);
    EXPECT_EQ(a.Process(RAR_EXTRACT, Out()), ERAR_SUCCESS);
    EXPECT_EQ(TempDir::Read(target), data);
}

// Folder names compare without regard to case: a destination written in other letters than the
// folders on disk goes into those folders, and no second folder is made.
TEST_F(MemberTest, FoldersInAnotherLetterCase) {
    {
        rar::RarWriter w(Path("test.rar"));
        w.AddFile("Sub\\Deeper\\x.txt", "x");
        w.AddFile("named.txt", "n");
        w.Close();
    }
    // The folders are made in lower case first; the member's Sub\Deeper must go into them.
    CreateDirectoryA(Out().c_str(), nullptr);
    CreateDirectoryA((Out() + "sub").c_str(), nullptr);
    CreateDirectoryA((Out() + "sub\\deeper").c_str(), nullptr);
    OpenArchive a(Path("test.rar"));
    ASSERT_EQ(a.Next(), ERAR_SUCCESS);
    EXPECT_EQ(a.Process(RAR_EXTRACT, Out()), ERAR_SUCCESS);
    ASSERT_EQ(a.Next(), ERAR_SUCCESS);
    // The destination name's folders in upper case resolve to the existing lower-case folders,
    // while the file keeps the letter case given, Named.txt.
    EXPECT_EQ(a.Process(RAR_EXTRACT, "", Out() + "SUB\\DEEPER\\Named.txt"), ERAR_SUCCESS);
    EXPECT_EQ(Tree(Out()),
              (std::vector<std::string>{"sub\\", "sub\\deeper\\", "sub\\deeper\\Named.txt",
                                        "sub\\deeper\\x.txt"}));
}

TEST_F(MemberTest, SomethingInTheWayIsACreateError) {
    {
        rar::RarWriter w(Path("test.rar"));
        w.AddFile("sub\\x.txt", Pattern(5000));
        w.AddFile("after.txt", "after");
        w.Close();
    }
    struct Case {
        const char* what;
        // Captureless lambdas convert to this plain function pointer; each one builds the obstacle
        // under the given output folder.
        void (*arrange)(const std::string& out);
        // Expected sorted listing of Out() after both members, folders with a trailing backslash.
        std::vector<std::string> tree; // Out() afterwards
    } cases[] = {
        {"a folder where the file goes",
         [](const std::string& out) {
             CreateDirectoryA(out.c_str(), nullptr);
             CreateDirectoryA((out + "sub").c_str(), nullptr);
             CreateDirectoryA((out + "sub\\x.txt").c_str(), nullptr);
             WriteBytes(out + "sub\\x.txt\\inner.txt", "inner");
         },
         {"after.txt", "sub\\", "sub\\x.txt\\", "sub\\x.txt\\inner.txt"}},
        {"a file where its folder goes",
         [](const std::string& out) {
             CreateDirectoryA(out.c_str(), nullptr);
             WriteBytes(out + "sub", "a file");
         },
         {"after.txt", "sub"}},
    };
    // Each case opens a fresh handle; the first member must fail with ERAR_ECREATE without
    // touching the obstacle, and the handle must still extract after.txt.
    for (const auto& c : cases) {
        c.arrange(Out());
        OpenArchive a(Path("test.rar"));
        ASSERT_EQ(a.Next(), ERAR_SUCCESS);
        EXPECT_EQ(a.Process(RAR_EXTRACT, Out()), ERAR_ECREATE) << c.what;
        ASSERT_EQ(a.Next(), ERAR_SUCCESS);
        EXPECT_EQ(a.Process(RAR_EXTRACT, Out()), ERAR_SUCCESS) << c.what;
        EXPECT_EQ(Tree(Out()), c.tree) << c.what << ": left as it was, no temporary file";
        // Out() is removed after each case so the next obstacle starts from nothing.
        TempDir::RemoveTree(Out());
    }
}

TEST_F(MemberTest, DataCallbackStopsTheCall) {
    TwoMembers(Pattern(200000));
    for (int operation : {RAR_TEST, RAR_EXTRACT}) {
        for (int stopAt : {1, 2}) {
            // Reset clears the counts and data of the pass before, since Callbacks keeps them
            // across handles.
            Callbacks::Reset();
            // The callback refuses the block with this number, 1 for the first call and 2 for the
            // second, which ends the call with ERAR_UNKNOWN.
            Callbacks::StopAtBlock = stopAt;
            OpenArchive a(Path("test.rar"));
            Callbacks::Attach(a);
            ASSERT_EQ(a.Next(), ERAR_SUCCESS);
            EXPECT_EQ(a.Process(operation, Out()), ERAR_UNKNOWN) << operation << " " << stopAt;
            EXPECT_EQ(Callbacks::DataBlocks, stopAt) << "no block after the stop";
            // Even for RAR_EXTRACT, the part already written before the stop must not be left in
            // Out().
            EXPECT_TRUE(Tree(Out()).empty()) << "no file left";
            // The archive goes on with the next member.
            ASSERT_EQ(a.Next(), ERAR_SUCCESS);
            EXPECT_STREQ(a.Header.FileName, "after.txt");
        }
    }
}

TEST_F(MemberTest, DamagedDataIsBadDataAndLeavesNoFile) {
    const std::string data = Pattern(100000);
    TwoMembers(data);
    // 62 bytes in all, the same value as dataStart in TruncatedArchives: 20 for the marker and
    // main header plus 42 for the header of readme.txt.
    const uint64_t dataOffset = 20 + 32 + 10; // marker, main header, file header of readme.txt
    // The first and last of the 100000 data bytes, and the bytes on both sides of the 65536 mark.
    for (uint64_t at : {dataOffset, dataOffset + 65535, dataOffset + 65536, dataOffset + 99999}) {
        // The archive is rewritten each pass so only one byte is ever flipped.
        TwoMembers(data);
        FlipByte(Path("test.rar"), at);
        for (int operation : {RAR_TEST, RAR_EXTRACT}) {
            OpenArchive a(Path("test.rar"));
            ASSERT_EQ(a.Next(), ERAR_SUCCESS) << "the header is fine";
            EXPECT_EQ(a.Process(operation, Out()), ERAR_BAD_DATA) << at;
            // Checked before after.txt is extracted, so the damaged member alone must leave
            // nothing.
            EXPECT_TRUE(Tree(Out()).empty()) << at;
            ASSERT_EQ(a.Next(), ERAR_SUCCESS);
            EXPECT_EQ(a.Process(operation, Out()), ERAR_SUCCESS) << "the next member is whole";
        }
        // Removed only after both operations: RAR_TEST writes nothing, and the RAR_EXTRACT pass
        // leaves after.txt behind.
        TempDir::RemoveTree(Out());
    }
}

TEST_F(MemberTest, DamagedHeaders) {
    struct Case {
        uint64_t offset; // of the byte flipped
        unsigned openResult;
        const char* what;
    } cases[] = {
        {8, ERAR_BAD_DATA, "main header CRC"}, {10, ERAR_BAD_DATA, "main header flags"},
        {20, ERAR_SUCCESS, "file header CRC"}, {27, ERAR_SUCCESS, "file header PACK_SIZE"},
        {56, ERAR_SUCCESS, "file name"},
    };
    for (const auto& c : cases) {
        TwoMembers("hello");
        FlipByte(Path("test.rar"), c.offset);
        OpenArchive a(Path("test.rar"));
        ASSERT_EQ(a.Result, c.openResult) << c.what;
        if (c.openResult != ERAR_SUCCESS) {
            // A failed open hands back no handle.
            EXPECT_EQ(a.Handle, nullptr);
            continue;
        }
        EXPECT_EQ(a.Next(), ERAR_BAD_DATA) << c.what;
        // Once a header is bad, later reads keep failing rather than jumping to after.txt.
        EXPECT_EQ(a.Next(), ERAR_BAD_DATA) << c.what << ": the archive stays broken";
        EXPECT_NE(a.Process(RAR_EXTRACT, Out()), ERAR_SUCCESS);
        EXPECT_FALSE(FolderThere(Out()));
    }
}

TEST_F(MemberTest, TruncatedArchives) {
    const std::string data = Pattern(1000);
    // The header of readme.txt is 42 bytes, so its data runs from 62 to 1062.
    const uint64_t header = 20, dataStart = 20 + 42, dataEnd = dataStart + 1000;
    // 1108: 41 bytes for the header of after.txt (32 plus its 9-letter name) and its 5 data bytes;
    // the end block adds 7 more.
    const uint64_t second = dataEnd + 41 + 5; // after.txt, then the end block
    struct Case {
        uint64_t size;
        unsigned openResult;
        int first; // RARReadHeader of the first member
    } cases[] = {
        {3, ERAR_BAD_ARCHIVE, 0},
        {7, ERAR_BAD_ARCHIVE, 0},
        {15, ERAR_BAD_ARCHIVE, 0},
        {header + 5, ERAR_SUCCESS, ERAR_BAD_DATA},
        {header + 30, ERAR_SUCCESS, ERAR_BAD_DATA},
        {dataStart + 500, ERAR_SUCCESS, ERAR_BAD_DATA},
        {dataEnd - 1, ERAR_SUCCESS, ERAR_BAD_DATA},
    };
    for (const auto& c : cases) {
        TwoMembers(data);
        // Makes sure the layout worked out above matches the written archive, so the cut offsets
        // land where the table means.
        ASSERT_EQ(TempDir::Read(Path("test.rar")).size(), second + 7);
        Truncate(Path("test.rar"), c.size);
        OpenArchive a(Path("test.rar"));
        ASSERT_EQ(a.Result, c.openResult) << c.size;
        if (c.openResult == ERAR_SUCCESS) {
            EXPECT_EQ(a.Next(), c.first) << c.size;
        }
    }
    // Cut inside the end block: the members are whole, the end is damaged.
    TwoMembers(data);
    Truncate(Path("test.rar"), second + 3);
    {
        OpenArchive a(Path("test.rar"));
        ASSERT_EQ(a.Next(), ERAR_SUCCESS);
        ASSERT_EQ(a.Next(), ERAR_SUCCESS);
        EXPECT_EQ(a.Process(RAR_TEST), ERAR_SUCCESS);
        // The damaged end block is reported as ERAR_BAD_DATA, unlike a file with no end block at
        // all (ArchiveWithoutEndBlock).
        EXPECT_EQ(a.Next(), ERAR_BAD_DATA);
    }
    // Cut right after a member: an archive may end so.
    TwoMembers(data);
    // Cut exactly at 1062, the end of the first member's data: the file then ends on a block
    // boundary and Next reports the end instead of damage.
    Truncate(Path("test.rar"), dataEnd);
    OpenArchive a(Path("test.rar"));
    ASSERT_EQ(a.Next(), ERAR_SUCCESS);
    EXPECT_EQ(a.Process(RAR_EXTRACT, Out()), ERAR_SUCCESS);
    EXPECT_EQ(TempDir::Read(Out() + "readme.txt"), data);
    EXPECT_EQ(a.Next(), ERAR_END_ARCHIVE);
}

TEST_F(MemberTest, NotAnArchive) {
    // None of these reaches a main header after the seven-byte marker "Rar!\x1A\x07\x00": empty
    // input, plain text, a marker one byte short, a marker ending in 0x01 0x00, a non-RAR start,
    // and a correct marker followed directly by a file block.
    const std::string cases[] = {
        "",
        "hello, world",
        std::string("Rar!\x1A\x07", 6),
        std::string("Rar!\x1A\x07\x01\x00", 8) + std::string(40, '\0'),
        std::string("MZ") + std::string(100, '\x90'),
        std::string("Rar!\x1A\x07\x00", 7) + HandMember("a.txt", "a"),
    };
    for (const auto& bytes : cases) {
        WriteBytes(Path("x.rar"), bytes);
        OpenArchive a(Path("x.rar"));
        // The size of the bytes names the failing case in the message.
        EXPECT_EQ(a.Result, static_cast<unsigned>(ERAR_BAD_ARCHIVE)) << bytes.size();
        EXPECT_EQ(a.Handle, nullptr);
    }
}

TEST_F(MemberTest, MissingFileIsAnOpenError) {
    OpenArchive a(Path("nowhere.rar"));
    EXPECT_EQ(a.Result, static_cast<unsigned>(ERAR_EOPEN));
    EXPECT_EQ(a.Handle, nullptr);
    // Opening a folder fails as an open error too, not as a bad archive.
    OpenArchive folder(dir.Path);
    EXPECT_EQ(folder.Result, static_cast<unsigned>(ERAR_EOPEN));

    // A zeroed RAROpenArchiveData has no archive name; the call fails but still fills OpenResult.
    RAROpenArchiveData data{};
    EXPECT_EQ(RAROpenArchive(&data), nullptr) << "no name";
    EXPECT_EQ(data.OpenResult, static_cast<unsigned>(ERAR_EOPEN));
    EXPECT_EQ(RAROpenArchive(nullptr), nullptr);
    // Closing a null handle reports ERAR_ECLOSE.
    EXPECT_EQ(RARCloseArchive(nullptr), ERAR_ECLOSE);
}

TEST_F(MemberTest, CompressedMembersAreUnknownFormat) {
    // Methods 0x31 to 0x35: their headers read normally, but testing and extracting report
    // ERAR_UNKNOWN_FORMAT, while skipping only moves past the 3000 packed bytes and succeeds.
    for (uint8_t method = 0x31; method <= 0x35; ++method) {
        {
            rar::RarWriter w(Path("test.rar"));
            rar::RawMember m;
            m.Name = "packed.bin";
            m.Packed = Pattern(3000);
            m.UnpSize = 10000;
            m.FileCrc = 0x12345678;
            m.Method = method;
            m.UnpVer = 29;
            w.AddRaw(m);
            w.AddFile("plain.txt", "plain");
            w.Close();
        }
        // A fresh handle per operation, and the plain member after it must still extract each
        // time.
        for (int operation : {RAR_TEST, RAR_EXTRACT, RAR_SKIP}) {
            OpenArchive a(Path("test.rar"));
            ASSERT_EQ(a.Next(), ERAR_SUCCESS);
            EXPECT_EQ(a.Header.Method, method);
            EXPECT_EQ(a.Header.PackSize, 3000u);
            EXPECT_EQ(a.Header.UnpSize, 10000u);
            EXPECT_EQ(a.Process(operation, Out()),
                      operation == RAR_SKIP ? ERAR_SUCCESS : ERAR_UNKNOWN_FORMAT);
            EXPECT_TRUE(Tree(Out()).empty());
            ASSERT_EQ(a.Next(), ERAR_SUCCESS);
            EXPECT_STREQ(a.Header.FileName, "plain.txt");
            EXPECT_EQ(a.Process(RAR_EXTRACT, Out()), ERAR_SUCCESS);
            EXPECT_EQ(TempDir::Read(Out() + "plain.txt"), "plain");
            TempDir::RemoveTree(Out());
        }
    }
}

TEST_F(MemberTest, EscapingNamesAreRefused) {
    // Parent steps, rooted paths, drive letters with and without a backslash, a UNC path, forward
    // slashes, and folder names made of dots and spaces; every one must be refused on extraction.
    const char* names[] = {
        "..\\evil.txt",        "..\\..\\evil.txt",
        "a\\..\\..\\evil.txt", "a\\..\\..\\..\\evil.txt",
        "a/../../evil.txt",    "..",
        "\\evil.txt",          "/evil.txt",
        "C:\\evil.txt",        "C:evil.txt",
        "Z:\\evil.txt",        "\\\\server\\share\\evil.txt",
        "a\\. .\\evil.txt",    "a\\...\\..\\evil.txt",
    };
    const std::string dest = Path("dest\\inner\\");
    // The current directory and its drive prefix (std::string(cwd, 2)) are checked later, since
    // names such as "C:evil.txt" or "\\evil.txt" would land relative to them.
    char cwd[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, cwd);
    for (const char* name : names) {
        {
            rar::RarWriter w(Path("test.rar"));
            rar::RawMember m;
            m.Name = name;
            m.Packed = "evil";
            m.UnpSize = 4;
            m.FileCrc = Crc("evil");
            w.AddRaw(m);
            w.AddFile("good.txt", "good");
            w.Close();
        }
        OpenArchive a(Path("test.rar"));
        ASSERT_EQ(a.Next(), ERAR_SUCCESS);
        EXPECT_STREQ(a.Header.FileName, name);
        // Testing ignores the destination, so even an escaping name succeeds there.
        EXPECT_EQ(a.Process(RAR_TEST, dest), ERAR_SUCCESS) << name << ": testing writes nothing";
        OpenArchive b(Path("test.rar"));
        ASSERT_EQ(b.Next(), ERAR_SUCCESS);
        // A second handle, because a has already processed the member; extraction refuses the name
        // with ERAR_ECREATE and writes nothing.
        EXPECT_EQ(b.Process(RAR_EXTRACT, dest), ERAR_ECREATE) << name;
        ASSERT_EQ(b.Next(), ERAR_SUCCESS);
        EXPECT_EQ(b.Process(RAR_EXTRACT, dest), ERAR_SUCCESS) << name;
        // Only the good member appears, under dest\inner\, and nothing escaped into the test
        // folder.
        EXPECT_EQ(Tree(dir.Path), (std::vector<std::string>{"dest\\", "dest\\inner\\",
                                                            "dest\\inner\\good.txt", "test.rar"}))
            << name;
        EXPECT_FALSE(FileThere("C:\\evil.txt"));
        EXPECT_FALSE(FileThere("Z:\\evil.txt"));
        EXPECT_FALSE(FileThere(std::string(cwd) + "\\evil.txt"));
        EXPECT_FALSE(FileThere(std::string(cwd, 2) + "\\evil.txt"));
        TempDir::RemoveTree(Path("dest\\"));
    }
}

TEST_F(MemberTest, DestNameIgnoresTheStoredPath) {
    {
        rar::RarWriter w(Path("test.rar"));
        rar::RawMember m;
        m.Name = "..\\..\\evil.txt";
        m.Packed = "named";
        m.UnpSize = 5;
        m.FileCrc = Crc("named");
        w.AddRaw(m);
        w.Close();
    }
    OpenArchive a(Path("test.rar"));
    ASSERT_EQ(a.Next(), ERAR_SUCCESS);
    EXPECT_EQ(a.Process(RAR_EXTRACT, "", Out() + "chosen.txt"), ERAR_SUCCESS);
    // The stored name is dropped entirely: with an empty DestPath the file lands at the given
    // DestName, inside the out folder of the test folder.
    EXPECT_EQ(Tree(dir.Path), (std::vector<std::string>{"out\\", "out\\chosen.txt", "test.rar"}));
}

TEST_F(MemberTest, LyingHeadersFailSafely) {
    struct Case {
        const char* what;
        // Raw bytes written between MarkerAndMain and EndBlock.
        std::string blocks; // after the marker and main header
        int read;           // RARReadHeader
        // Only checked when read is ERAR_SUCCESS; 0 marks cases that fail at the header.
        int process;        // RARProcessFile(RAR_TEST) when the header was read
    };
    // A correct header body for 5 bytes of "hello" named a.txt, used where only the flags or
    // lengths lie.
    const std::string body = FileBody(5, 5, Crc("hello"), "a.txt");
    const Case cases[] = {
        {"PACK_SIZE beyond the file",
         HandBlock(0x74, 0x8000, FileBody(1000000, 5, 0, "a.txt")) + "hello", ERAR_BAD_DATA, 0},
        {"PACK_SIZE of 4 GB and more",
         HandBlock(0x74, 0x8100, body.substr(0, 25) + Le32(1) + Le32(0) + "a.txt") + "hello",
         ERAR_BAD_DATA, 0},
        {"UNP_SIZE larger than the data",
         HandBlock(0x74, 0x8000, FileBody(5, 0xFFFFFFFF, 0, "a.txt")) + "hello", ERAR_SUCCESS,
         ERAR_BAD_DATA},
        {"UNP_SIZE of many GB",
         HandBlock(0x74, 0x8100, body.substr(0, 25) + Le32(0) + Le32(0x7FFFFFFF) + "a.txt") +
             "hello",
         ERAR_SUCCESS, ERAR_BAD_DATA},
        {"UNP_SIZE smaller than the data",
         HandBlock(0x74, 0x8000, FileBody(5, 4, Crc("hell"), "a.txt")) + "hello", ERAR_SUCCESS,
         ERAR_BAD_DATA},
        {"NAME_SIZE beyond the header",
         HandBlock(0x74, 0x8000, FileBody(5, 5, 0, "a.txt", 0x30, 0x7FFF)) + "hello", ERAR_BAD_DATA,
         0},
        {"salt beyond the header", HandBlock(0x74, 0x8400, body) + "hello", ERAR_BAD_DATA, 0},
        {"HEAD_SIZE below 7", HandBlock(0x74, 0x8000, body, 5) + "hello", ERAR_BAD_DATA, 0},
        {"file header too short", HandBlock(0x74, 0x8000, body.substr(0, 10)), ERAR_BAD_DATA, 0},
        {"HEAD_SIZE beyond the file", HandBlock(0x74, 0x8000, body, 60000), ERAR_BAD_DATA, 0},
        {"ADD_SIZE beyond the file", HandBlock(0x7A, 0x8000, Le32(0xFFFFFFF0) + "abcd"),
         ERAR_BAD_DATA, 0},
        {"encrypted data not in whole blocks",
         HandBlock(0x74, 0x8004, body.substr(0, 17) + std::string(1, 29) + body.substr(18)) +
             "hello",
         ERAR_SUCCESS, ERAR_BAD_DATA},
    };
    for (const auto& c : cases) {
        WriteBytes(Path("x.rar"), MarkerAndMain + c.blocks + EndBlock);
        OpenArchive a(Path("x.rar"));
        ASSERT_EQ(a.Result, 0u) << c.what;
        // The password is set before reading so encrypted members get past the password check and
        // reach the data.
        a.Password("pw");
        ASSERT_EQ(a.Next(), c.read) << c.what;
        if (c.read == ERAR_SUCCESS) {
            EXPECT_EQ(a.Process(RAR_TEST), c.process) << c.what;
            // Extraction runs on a fresh handle, because a has already processed the member, and
            // must fail the same way and leave Out() empty.
            OpenArchive b(Path("x.rar"));
            b.Password("pw");
            ASSERT_EQ(b.Next(), ERAR_SUCCESS);
            EXPECT_EQ(b.Process(RAR_EXTRACT, Out()), c.process) << c.what;
            EXPECT_TRUE(Tree(Out()).empty()) << c.what;
        }
    }
}

TEST_F(MemberTest, BlocksItDoesNotUseAreSkipped) {
    // Blocks of type 0x7A with flag 0x8000 carry ADD_SIZE data after the header, which the reader
    // must step over by that size; the 0x75 block and the 0xC000 block are passed over as well,
    // and bytes after the end block are never read.
    const std::string archive =
        MarkerAndMain + HandBlock(0x7A, 0x8000, Le32(6) + "CMT", -1) + "123456" +
        HandMember("one.txt", "first") + HandBlock(0x75, 0x0000, "old comment") +
        HandBlock(0x7A, 0xC000, Le32(3) + "RR") + "xyz" + HandMember("two.txt", "second") +
        EndBlock + "anything after the end";
    WriteBytes(Path("x.rar"), archive);
    OpenArchive a(Path("x.rar"));
    ASSERT_EQ(a.Result, 0u);
    ASSERT_EQ(a.Next(), ERAR_SUCCESS);
    EXPECT_STREQ(a.Header.FileName, "one.txt");
    EXPECT_EQ(a.Process(RAR_EXTRACT, Out()), ERAR_SUCCESS);
    ASSERT_EQ(a.Next(), ERAR_SUCCESS);
    EXPECT_STREQ(a.Header.FileName, "two.txt");
    EXPECT_EQ(a.Process(RAR_EXTRACT, Out()), ERAR_SUCCESS);
    EXPECT_EQ(a.Next(), ERAR_END_ARCHIVE);
    EXPECT_EQ(TempDir::Read(Out() + "one.txt"), "first");
    EXPECT_EQ(TempDir::Read(Out() + "two.txt"), "second");
}

TEST_F(MemberTest, UnicodeNamePartIsCutOff) {
    // 0x0200: the OEM name, a zero byte, then the encoded Unicode form.
    const std::string stored = std::string("uni.txt\0\x01\x02\x03", 11);
    WriteBytes(Path("x.rar"), MarkerAndMain +
                                  HandBlock(0x74, 0x8200, FileBody(2, 2, Crc("ok"), stored)) +
                                  "ok" + EndBlock);
    OpenArchive a(Path("x.rar"));
    ASSERT_EQ(a.Next(), ERAR_SUCCESS);
    // FileName stops at the zero byte, and the file on disk is named from that part alone.
    EXPECT_STREQ(a.Header.FileName, "uni.txt");
    EXPECT_EQ(a.Process(RAR_EXTRACT, Out()), ERAR_SUCCESS);
    EXPECT_EQ(Tree(Out()), std::vector<std::string>{"uni.txt"});
}

TEST_F(MemberTest, ArchiveWithoutEndBlock) {
    {
        rar::RarWriter w(Path("test.rar"));
        // With no end block the file ends right after b.txt, and reading past it must give
        // ERAR_END_ARCHIVE, not an error.
        w.SetEndBlock(false);
        w.AddFile("a.txt", "a");
        w.AddFile("b.txt", "b");
        w.Close();
    }
    OpenArchive a(Path("test.rar"));
    ASSERT_EQ(a.Next(), ERAR_SUCCESS);
    ASSERT_EQ(a.Next(), ERAR_SUCCESS);
    EXPECT_STREQ(a.Header.FileName, "b.txt");
    EXPECT_EQ(a.Process(RAR_TEST), ERAR_SUCCESS);
    EXPECT_EQ(a.Next(), ERAR_END_ARCHIVE);
}

TEST_F(MemberTest, ExportsByPlainName) {
    // The test binary links unrar.dll at load time, so the module is already mapped and
    // GetModuleHandleA needs no LoadLibrary.
    HMODULE dll = GetModuleHandleA("unrar.dll");
    ASSERT_NE(dll, nullptr) << "imported at load time";
    // Each API must be found under its plain name, with no decoration.
    for (const char* name : {"RAROpenArchive", "RARCloseArchive", "RARReadHeader", "RARProcessFile",
                             "RARSetChangeVolProc", "RARSetProcessDataProc", "RARSetPassword"})
        EXPECT_NE(reinterpret_cast<void*>(GetProcAddress(dll, name)), nullptr) << name;
}

namespace {

std::wstring Wide(const std::string& ansi) {
    // The first call only measures; the second converts into a string of exactly that length.
    // Empty input gives n of 0 and an empty result.
    const int n =
        MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), out.data(), n);
    return out;
}

// The extended-length form of an absolute ANSI path: files beyond MAX_PATH are reached so.
std::wstring Long(const std::string& ansi) {
    // The prefix switches off path normalization, so the path must already be absolute and use
    // backslashes.
    return L"\\\\?\\" + Wide(ansi);
}

std::string ReadLong(const std::wstring& file) {
    const DWORD attributes = GetFileAttributesW(file.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return "(missing)";
    return TempDir::Read(file);
}

// Names in one folder (with a trailing backslash), sorted.
std::vector<std::wstring> ListLong(const std::wstring& dir) {
    std::vector<std::wstring> out;
    WIN32_FIND_DATAW data;
    // dir must end with a backslash, since "*" is appended directly; a missing folder yields an
    // empty list.
    HANDLE h = FindFirstFileW((dir + L"*").c_str(), &data);
    if (h == INVALID_HANDLE_VALUE)
        return out;
    do {
        const std::wstring name = data.cFileName;
        // The "." and ".." entries are dropped so only real names are listed.
        if (name != L"." && name != L"..")
            out.push_back(name);
    } while (FindNextFileW(h, &data));
    FindClose(h);
    std::sort(out.begin(), out.end());
    return out;
}

// Depth-first: contents go first so RemoveDirectoryW meets an empty folder; dir must end with a
// backslash.
void RemoveLongTree(const std::wstring& dir) {
    for (const auto& name : ListLong(dir)) {
        const std::wstring full = dir + name;
        const DWORD a = GetFileAttributesW(full.c_str());
        if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY)) {
            RemoveLongTree(full + L"\\");
        } else {
            // Attributes are cleared first because DeleteFileW fails on read-only files.
            SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileW(full.c_str());
        }
    }
    RemoveDirectoryW(dir.c_str());
}

// The test folder's own removal works within MAX_PATH: the long trees go first.
class LongPathTest : public RarTest {
protected:
    void TearDown() override {
        // Runs before the base TearDown, whose removal works within MAX_PATH and could not reach
        // these files.
        RemoveLongTree(Long(Out()));
        RarTest::TearDown();
    }
};

} // namespace

TEST_F(LongPathTest, LongPathsExtractOrFailCleanly) {
    const std::string a200(200, 'A'), b200(200, 'B');
    // A folder below Out() that makes Out() + folder + "\x.txt" exactly size characters, in
    // names of up to 100 letters.
    const auto folderFor = [&](size_t size) {
        // 6 is the length of "\x.txt". The subtraction is unsigned, so Out() must be shorter than
        // size minus 6, under 194 characters for size 200. For an Out() of 40 and size 260, the
        // folder is 214 long: 100 C, backslash at 100, 100 C, backslash at 201, 12 C.
        std::string folder(size - Out().size() - 6, 'C');
        // Stopping before the last position keeps the folder from ending in a backslash or an
        // empty name.
        for (size_t at = 100; at < folder.size() - 1; at += 101)
            folder[at] = '\\';
        return folder;
    };
    struct Case {
        std::string what;
        std::string stored;   // OEM name in the archive
        std::string destPath; // ANSI, empty for none
        std::string destName; // ANSI, empty for none
        // Empty means the member is expected nowhere, as for the ERAR_ECREATE cases.
        std::string file;     // where the data is expected, below Out(); empty: nowhere
        int result;
    };
    std::vector<Case> cases = {
        {"long stored path into a short folder", a200 + "\\" + b200 + "\\x.txt", Out(), "",
         a200 + "\\" + b200 + "\\x.txt", ERAR_SUCCESS},
        {"short name into a long folder", "x.txt", Out() + a200 + "\\" + b200 + "\\", "",
         a200 + "\\" + b200 + "\\x.txt", ERAR_SUCCESS},
        {"long destination name", "x.txt", "", Out() + a200 + "\\" + b200 + "\\named.txt",
         a200 + "\\" + b200 + "\\named.txt", ERAR_SUCCESS},
        {"long name with dots to resolve", a200 + "\\.\\" + b200 + "\\x.txt", Out(), "",
         a200 + "\\" + b200 + "\\x.txt", ERAR_SUCCESS},
        {"folder name longer than a file system takes", std::string(300, 'D') + "\\x.txt", Out(),
         "", "", ERAR_ECREATE},
        {"file name longer than a file system takes", std::string(300, 'E'), Out(), "", "",
         ERAR_ECREATE},
        {"path longer than the system takes", std::string(40000, 'F') + "\\x.txt", Out(), "", "",
         ERAR_ECREATE},
    };
    // Around MAX_PATH, where the temporary name and the folders of the target reach it first.
    for (size_t size : {200u, 230u, 250u, 259u, 260u, 261u, 276u, 300u}) {
        const std::string folder = folderFor(size);
        cases.push_back({"destination name of " + std::to_string(size) + " characters", "x.txt", "",
                         Out() + folder + "\\x.txt", folder + "\\x.txt", ERAR_SUCCESS});
        cases.push_back({"stored path making " + std::to_string(size) + " characters",
                         folder + "\\x.txt", Out(), "", folder + "\\x.txt", ERAR_SUCCESS});
    }
    const std::string data = Pattern(100000, 9);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            rar::RarWriter w(Path("test.rar"));
            w.AddFile(c.stored, data);
            w.AddFile("after.txt", "after");
            w.Close();
        }
        OpenArchive a(Path("test.rar"));
        ASSERT_EQ(a.Next(), ERAR_SUCCESS);
        // An empty destPath or destName is passed on as none.
        EXPECT_EQ(a.Process(RAR_EXTRACT, c.destPath, c.destName), c.result);
        if (!c.file.empty()) {
            const std::wstring file = Long(Out() + c.file);
            EXPECT_TRUE(ReadLong(file) == data) << "the member's data at its place";
            // The folder holding the expected file must contain that file alone.
            const std::wstring folder = file.substr(0, file.rfind(L'\\') + 1);
            EXPECT_EQ(ListLong(folder), std::vector<std::wstring>{file.substr(folder.size())})
                << "no temporary file left";
        }
        // The handle goes on working, with the next member.
        ASSERT_EQ(a.Next(), ERAR_SUCCESS);
        EXPECT_STREQ(a.Header.FileName, "after.txt");
        EXPECT_EQ(a.Process(RAR_EXTRACT, Out()), ERAR_SUCCESS);
        EXPECT_EQ(TempDir::Read(Out() + "after.txt"), "after");
        // Only the top level of Out() is listed, where a temporary file named by a stored path
        // such as a 300-letter name would be made.
        for (const auto& name : ListLong(Long(Out())))
            EXPECT_EQ(name.find(L".tmp"), std::wstring::npos) << "no temporary file left";
        // Cleared each case, and asserted gone, so the next case starts with no Out().
        RemoveLongTree(Long(Out()));
        ASSERT_FALSE(FolderThere(Out()));
    }
}

TEST_F(LongPathTest, LongFolderEntries) {
    const std::string a200(200, 'A'), b200(200, 'B');
    {
        rar::RarWriter w(Path("test.rar"));
        // A folder entry more than 400 characters below Out(), then a file inside it.
        w.AddDirectory(a200 + "\\" + b200 + "\\empty");
        w.AddFile(a200 + "\\" + b200 + "\\empty\\x.txt", "inside");
        w.Close();
    }
    OpenArchive a(Path("test.rar"));
    ASSERT_EQ(a.Next(), ERAR_SUCCESS);
    EXPECT_EQ(a.Process(RAR_EXTRACT, Out()), ERAR_SUCCESS);
    const std::wstring folder = Long(Out() + a200 + "\\" + b200 + "\\empty");
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    // The folder itself must exist, not merely a file under that name.
    EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY));
    ASSERT_EQ(a.Next(), ERAR_SUCCESS);
    EXPECT_EQ(a.Process(RAR_EXTRACT, Out()), ERAR_SUCCESS);
    EXPECT_EQ(ReadLong(folder + L"\\x.txt"), "inside");
}
