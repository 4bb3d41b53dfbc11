// Volume sets: members split over volumes, volume names, the volume callback.
#include <windows.h>

#include "RarTestKit.h"

#include <gtest/gtest.h>

using namespace rartest;

namespace {

using Calls = std::vector<std::pair<std::string, int>>;

// Turns the recorded volume callback calls into name and mode pairs, so a whole sequence of calls
// compares with one EXPECT_EQ and a mismatch prints both lists.
Calls VolumeCalls() {
    Calls out;
    for (const auto& c : Callbacks::VolumeCalls)
        out.emplace_back(c.Name, c.Mode);
    return out;
}

// Each test builds its set with ThreeVolumes or its own RarWriter, then reads it back through
// OpenArchive; the tests that compare VolumeCalls first attach Callbacks to that archive.
class VolumeTest : public RarTest {
protected:
    // "a.txt" whole in the first volume, "big.bin" over three volumes, "c.txt" in the last.
    std::vector<std::string> ThreeVolumes(const std::string& first = "data.000",
                                          bool endBlocks = true) {
        // With 1200-byte volumes the 3000-byte Big cannot fit in one volume;
        // MemberOverThreeVolumes checks that it ends up as three parts spread over data.000,
        // data.001 and data.002.
        rar::RarWriter w(Path(first), VolumeSize);
        w.SetEndBlock(endBlocks);
        w.AddFile("a.txt", "first");
        w.AddFile("big.bin", Big);
        w.AddFile("c.txt", "last");
        w.Close();
        // Kept for tests that need byte positions: in this set parts[0] is a.txt, parts[1] to
        // parts[3] are the pieces of big.bin and parts[4] is c.txt, as MemberOverThreeVolumes
        // asserts from the count of five and the sum of the middle sizes.
        parts = w.Parts();
        return w.Volumes();
    }

    // Extracts every member into Out(); the results of RARProcessFile by name.
    std::vector<std::pair<std::string, int>> ExtractAll(const std::string& first) {
        std::vector<std::pair<std::string, int>> out;
        OpenArchive a(Path(first));
        // EXPECT rather than ASSERT, since gtest's ASSERT cannot be used in a function that
        // returns a value.
        EXPECT_EQ(a.Result, 0u);
        // Attached before the first Next, so every volume switch during the run is recorded.
        Callbacks::Attach(a);
        // The loop stops at the first result other than ERAR_SUCCESS without telling the end from
        // an error; callers catch a run cut short by comparing the whole list with AllFine.
        while (a.Next() == ERAR_SUCCESS)
            out.emplace_back(a.Header.FileName, a.Process(RAR_EXTRACT, Out()));
        return out;
    }

    static constexpr uint64_t VolumeSize = 1200;
    const std::string Big = Pattern(3000, 5);
    std::vector<rar::PartInfo> parts;
};

// Result 0 is ERAR_SUCCESS for each of the three members, in archive order.
const std::vector<std::pair<std::string, int>> AllFine = {
    {"a.txt", 0}, {"big.bin", 0}, {"c.txt", 0}};

} // namespace

TEST_F(VolumeTest, MemberOverThreeVolumes) {
    const auto volumes = ThreeVolumes();
    ASSERT_EQ(volumes,
              (std::vector<std::string>{Path("data.000"), Path("data.001"), Path("data.002")}));
    for (const auto& v : volumes)
        EXPECT_LE(TempDir::Read(v).size(), VolumeSize) << v;
    ASSERT_EQ(parts.size(), 5u);
    // The three middle parts together carry all of Big, so nothing is stored twice or lost at the
    // volume edges.
    EXPECT_EQ(parts[1].DataSize + parts[2].DataSize + parts[3].DataSize, Big.size());

    OpenArchive a(Path("data.000"));
    Callbacks::Attach(a);
    ASSERT_EQ(a.Next(), ERAR_SUCCESS);
    EXPECT_STREQ(a.Header.FileName, "a.txt");
    EXPECT_EQ(a.Process(RAR_EXTRACT, Out()), ERAR_SUCCESS);

    ASSERT_EQ(a.Next(), ERAR_SUCCESS);
    EXPECT_STREQ(a.Header.FileName, "big.bin");
    // Bit 0x01, continued from a previous volume, must be clear on this first part, while 0x02
    // must be set.
    EXPECT_EQ(a.Header.Flags & 0x0003, 0x0002u) << "goes on in the next volume";
    EXPECT_EQ(a.Header.UnpSize, Big.size());
    // The header read from data.000 describes only its first part: PackSize is that part's size,
    // while UnpSize is the whole member.
    EXPECT_EQ(a.Header.PackSize, parts[1].DataSize);
    EXPECT_EQ(a.Header.FileCRC, Crc(Big.substr(0, parts[1].DataSize))) << "this part's CRC";
    // No volume is opened while the headers are read; the switches to data.001 and data.002 happen
    // inside Process as big.bin's data is read.
    EXPECT_TRUE(VolumeCalls().empty());
    EXPECT_EQ(a.Process(RAR_EXTRACT, Out()), ERAR_SUCCESS);
    EXPECT_EQ(TempDir::Read(Out() + "big.bin"), Big);
    EXPECT_EQ(VolumeCalls(),
              (Calls{{Path("data.001"), RAR_VOL_NOTIFY}, {Path("data.002"), RAR_VOL_NOTIFY}}));

    ASSERT_EQ(a.Next(), ERAR_SUCCESS);
    EXPECT_STREQ(a.Header.FileName, "c.txt");
    // After big.bin the archive stays on data.002, so c.txt's header is reported with the last
    // volume's name.
    EXPECT_STREQ(a.Header.ArcName, Path("data.002").c_str());
    EXPECT_EQ(a.Process(RAR_EXTRACT, Out()), ERAR_SUCCESS);
    EXPECT_EQ(a.Next(), ERAR_END_ARCHIVE);
    EXPECT_EQ(Tree(Out()), (std::vector<std::string>{"a.txt", "big.bin", "c.txt"}));
    EXPECT_EQ(TempDir::Read(Out() + "c.txt"), "last");
}

// The expected names show the naming rules: a .rar first volume goes on as .r00 and .r01, and a
// numeric extension counts up keeping its digit count (08, 09, 10) and grows only when it runs out
// (998, 999, 1000).
TEST_F(VolumeTest, VolumeNames) {
    struct Case {
        const char* first;
        std::vector<std::string> names;
    } cases[] = {
        {"set.rar", {"set.rar", "set.r00", "set.r01"}},
        {"disk.08", {"disk.08", "disk.09", "disk.10"}},
        {"pack.1", {"pack.1", "pack.2", "pack.3"}},
        {"x.998", {"x.998", "x.999", "x.1000"}},
        // Archive and volume names are ANSI texts.
        {"Том.000", {"Том.000", "Том.001", "Том.002"}},
    };
    for (const auto& c : cases) {
        // Clears the calls of the previous case, since each case expects exactly two.
        Callbacks::Reset();
        const auto volumes = ThreeVolumes(c.first);
        std::vector<std::string> expected;
        for (const auto& n : c.names)
            expected.push_back(Path(n));
        ASSERT_EQ(volumes, expected);
        EXPECT_EQ(ExtractAll(c.first), AllFine) << c.first;
        EXPECT_EQ(TempDir::Read(Out() + "big.bin"), Big) << c.first;
        EXPECT_EQ(VolumeCalls(),
                  (Calls{{expected[1], RAR_VOL_NOTIFY}, {expected[2], RAR_VOL_NOTIFY}}));
        // So the next case extracts into an empty folder and Read sees only that case's files.
        TempDir::RemoveTree(Out());
    }
}

TEST_F(VolumeTest, MissingVolumeFoundWhereTheCallbackSays) {
    ThreeVolumes();
    const std::string elsewhere = Path("elsewhere\\");
    CreateDirectoryA(elsewhere.c_str(), nullptr);
    ASSERT_TRUE(MoveFileA(Path("data.001").c_str(), (elsewhere + "data.001").c_str()));
    ASSERT_TRUE(MoveFileA(Path("data.002").c_str(), (elsewhere + "data.002").c_str()));
    // RewriteTo is the name the callback supplies when asked for the missing data.001; AskAnswer 1
    // lets the search go on, where 0 in MissingVolumeAndTheCallbackStops ends it.
    Callbacks::RewriteTo = elsewhere + "data.001";
    Callbacks::AskAnswer = 1;
    EXPECT_EQ(ExtractAll("data.000"), AllFine);
    EXPECT_EQ(TempDir::Read(Out() + "big.bin"), Big);
    // The volume after the one found is looked for beside it.
    EXPECT_EQ(VolumeCalls(), (Calls{{Path("data.001"), RAR_VOL_ASK},
                                    {elsewhere + "data.001", RAR_VOL_NOTIFY},
                                    {elsewhere + "data.002", RAR_VOL_NOTIFY}}));
}

TEST_F(VolumeTest, MissingVolumePutInPlaceByTheCallback) {
    ThreeVolumes();
    // Static so the lambda given to OnAsk can use them without a capture list.
    static std::string hidden, wanted;
    hidden = Path("data.001.away");
    wanted = Path("data.001");
    ASSERT_TRUE(MoveFileA(wanted.c_str(), hidden.c_str()));
    // The file is moved back before the answer, so the same name is tried again and data.001 is
    // first asked for, then notified at its own place.
    Callbacks::OnAsk = [] { MoveFileA(hidden.c_str(), wanted.c_str()); };
    Callbacks::AskAnswer = 1;
    EXPECT_EQ(ExtractAll("data.000"), AllFine);
    EXPECT_EQ(VolumeCalls(), (Calls{{Path("data.001"), RAR_VOL_ASK},
                                    {Path("data.001"), RAR_VOL_NOTIFY},
                                    {Path("data.002"), RAR_VOL_NOTIFY}}));
}

TEST_F(VolumeTest, MissingVolumeAndTheCallbackStops) {
    ThreeVolumes();
    ASSERT_TRUE(DeleteFileA(Path("data.002").c_str()));
    // AskAnswer 0 turns down the request for data.002, so extraction of big.bin stops with
    // ERAR_EOPEN.
    Callbacks::AskAnswer = 0;
    OpenArchive a(Path("data.000"));
    Callbacks::Attach(a);
    ASSERT_EQ(a.Next(), ERAR_SUCCESS);
    // The second Next reaches big.bin, whose data runs into the deleted volume.
    ASSERT_EQ(a.Next(), ERAR_SUCCESS);
    EXPECT_EQ(a.Process(RAR_EXTRACT, Out()), ERAR_EOPEN);
    EXPECT_TRUE(Tree(Out()).empty()) << "no file left";
    EXPECT_EQ(VolumeCalls(),
              (Calls{{Path("data.001"), RAR_VOL_NOTIFY}, {Path("data.002"), RAR_VOL_ASK}}));
    // Once the set has run out, later reads keep failing with ERAR_EOPEN instead of reporting the
    // end.
    EXPECT_EQ(a.Next(), ERAR_EOPEN) << "the rest of the set is still missing";

    // Without a volume callback there is nobody to ask.
    OpenArchive b(Path("data.000"));
    // b has no callback attached, and the missing volume still gives ERAR_EOPEN.
    ASSERT_EQ(b.Next(), ERAR_SUCCESS);
    ASSERT_EQ(b.Next(), ERAR_SUCCESS);
    EXPECT_EQ(b.Process(RAR_TEST), ERAR_EOPEN);
}

TEST_F(VolumeTest, NextVolumeNotAnArchive) {
    ThreeVolumes();
    // data.001 still exists but holds plain text, so it is found and rejected as ERAR_BAD_ARCHIVE
    // rather than reported missing.
    WriteBytes(Path("data.001"), "this is no volume");
    OpenArchive a(Path("data.000"));
    ASSERT_EQ(a.Next(), ERAR_SUCCESS);
    ASSERT_EQ(a.Next(), ERAR_SUCCESS);
    EXPECT_EQ(a.Process(RAR_EXTRACT, Out()), ERAR_BAD_ARCHIVE);
    EXPECT_TRUE(Tree(Out()).empty());
}

TEST_F(VolumeTest, ListingShowsEachMemberOnce) {
    ThreeVolumes();
    OpenArchive a(Path("data.000"), RAR_OM_LIST);
    Callbacks::Attach(a);
    std::vector<std::string> names;
    int r;
    // In list mode big.bin is named once though its parts lie in three volumes; the two volume
    // calls show that skipping it still walks data.001 and data.002.
    while ((r = a.Next()) == ERAR_SUCCESS) {
        names.push_back(a.Header.FileName);
        EXPECT_EQ(a.Process(RAR_SKIP), ERAR_SUCCESS);
    }
    EXPECT_EQ(r, ERAR_END_ARCHIVE);
    EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "big.bin", "c.txt"}));
    EXPECT_EQ(VolumeCalls().size(), 2u);
}

TEST_F(VolumeTest, SkippingASplitMember) {
    ThreeVolumes();
    OpenArchive a(Path("data.000"));
    ASSERT_EQ(a.Next(), ERAR_SUCCESS);
    ASSERT_EQ(a.Next(), ERAR_SUCCESS);
    // Skipping the split member carries the reading past its last part to c.txt in data.002, and
    // only c.txt is written out.
    EXPECT_EQ(a.Process(RAR_SKIP), ERAR_SUCCESS);
    ASSERT_EQ(a.Next(), ERAR_SUCCESS);
    EXPECT_STREQ(a.Header.FileName, "c.txt");
    EXPECT_EQ(a.Process(RAR_EXTRACT, Out()), ERAR_SUCCESS);
    EXPECT_EQ(Tree(Out()), std::vector<std::string>{"c.txt"});
}

TEST_F(VolumeTest, DamagedPartsAreBadData) {
    struct Case {
        size_t part; // index in parts
        bool header; // the part's header instead of its data
        bool goesOn; // the member after it can still be read
    } cases[] = {
        {1, false, true},
        {2, false, true},
        {3, false, true},
        {2, true, false},
    };
    for (const auto& c : cases) {
        // ThreeVolumes runs anew for every case, so each case damages one byte of a set written
        // for it.
        ThreeVolumes();
        const auto& p = parts[c.part];
        // parts[1] to parts[3] are big.bin's pieces in data.000, data.001 and data.002; the
        // flipped byte is either the last byte of the part's header or the one at DataOffset +
        // DataSize / 2.
        FlipByte(Path(p.Volume == 0   ? "data.000"
                      : p.Volume == 1 ? "data.001"
                                      : "data.002"),
                 c.header ? p.HeaderOffset + p.HeaderSize - 1 : p.DataOffset + p.DataSize / 2);
        OpenArchive a(Path("data.000"));
        ASSERT_EQ(a.Next(), ERAR_SUCCESS);
        ASSERT_EQ(a.Next(), ERAR_SUCCESS);
        // Either kind of damage shows as ERAR_BAD_DATA for big.bin, and no output file is left
        // behind.
        EXPECT_EQ(a.Process(RAR_EXTRACT, Out()), ERAR_BAD_DATA) << c.part << c.header;
        EXPECT_TRUE(Tree(Out()).empty());
        // Only after damaged data is c.txt expected to be readable; with a damaged header the case
        // checks nothing further.
        if (c.goesOn) {
            ASSERT_EQ(a.Next(), ERAR_SUCCESS) << c.part;
            EXPECT_STREQ(a.Header.FileName, "c.txt");
            EXPECT_EQ(a.Process(RAR_EXTRACT, Out()), ERAR_SUCCESS);
        }
        TempDir::RemoveTree(Out());
    }
}

TEST_F(VolumeTest, SplitSetWithoutEndBlocks) {
    // Volumes written without end blocks must still extract to the same three members and the same
    // Big.
    ThreeVolumes("data.000", false);
    EXPECT_EQ(ExtractAll("data.000"), AllFine);
    EXPECT_EQ(TempDir::Read(Out() + "big.bin"), Big);
}

TEST_F(VolumeTest, VolumesEndingBetweenMembers) {
    // Each volume holds one whole member: the headers go on into the next volume.
    {
        // 100-byte volumes fit one 10-byte member each, so every part's DataSize is the whole
        // member, and three volumes mean two switches while extracting.
        rar::RarWriter w(Path("data.000"), 100);
        for (int i = 0; i < 3; ++i)
            w.AddFile(Numbered("n", i, ".txt"), "0123456789");
        w.Close();
        ASSERT_EQ(w.Volumes().size(), 3u);
        for (const auto& p : w.Parts())
            EXPECT_EQ(p.DataSize, 10u) << "no member split";
    }
    const auto results = ExtractAll("data.000");
    EXPECT_EQ(results, (std::vector<std::pair<std::string, int>>{
                           {"n0.txt", 0}, {"n1.txt", 0}, {"n2.txt", 0}}));
    EXPECT_EQ(VolumeCalls().size(), 2u);
}

TEST_F(VolumeTest, EncryptedMemberOverVolumes) {
    {
        // With 1000-byte volumes and a password Big needs four volumes; a part size that is not a
        // multiple of 16 means a 16-byte cipher block is cut at a volume edge and must be joined
        // when read.
        rar::RarWriter w(Path("data.000"), 1000);
        w.SetPassword("volume secret");
        w.AddFile("big.bin", Big);
        w.Close();
        ASSERT_EQ(w.Volumes().size(), 4u);
        bool uneven = false;
        for (const auto& p : w.Parts())
            uneven = uneven || p.DataSize % 16 != 0;
        EXPECT_TRUE(uneven) << "parts split inside cipher blocks";
    }
    OpenArchive a(Path("data.000"));
    a.Password("volume secret");
    ASSERT_EQ(a.Next(), ERAR_SUCCESS);
    EXPECT_EQ(a.Header.UnpSize, Big.size());
    EXPECT_EQ(a.Process(RAR_EXTRACT, Out()), ERAR_SUCCESS);
    EXPECT_EQ(TempDir::Read(Out() + "big.bin"), Big);

    OpenArchive wrong(Path("data.000"));
    // The wrong password differs only in the case of its last letter; Next still succeeds, so the
    // member header reads without it, and the mismatch shows only as ERAR_BAD_DATA when the data
    // is tested.
    wrong.Password("volume secreT");
    ASSERT_EQ(wrong.Next(), ERAR_SUCCESS);
    EXPECT_EQ(wrong.Process(RAR_TEST), ERAR_BAD_DATA);
}
