#include <windows.h>

#include "DialogAnswerer.h"
#include "Win32.h"

#include <gmock/gmock.h>

namespace {

bool CountsFreeSpace(char letter) {
    const char root[] = {letter, ':', '\\', 0};
    const UINT type = GetDriveTypeA(root);
    return type == DRIVE_FIXED || type == DRIVE_REMOTE;
}

// The system's own answer for every letter: the bytes free to this user, in kilobytes.
TFreeKBTable SystemAnswer() {
    TFreeKBTable table{};
    const DWORD drives = GetLogicalDrives();
    for (int i = 0; i < 26; ++i) {
        const char letter = static_cast<char>('A' + i);
        ULARGE_INTEGER available, total, free;
        if ((drives & (1u << i)) && CountsFreeSpace(letter) &&
            GetDiskFreeSpaceExW(std::wstring{wchar_t(letter), L':', L'\\'}.c_str(), &available,
                                &total, &free))
            table[static_cast<size_t>(i)] = static_cast<int64_t>(available.QuadPart / 1024);
    }
    return table;
}

// Other programs write to the same disks meanwhile: the table is compared at a moment when the
// system gives the same answer just before and just after it is filled.
TEST(DrivesFreeSpace, EachFixedDriveCountsTheKilobytesTheSystemSaysAreFree) {
    TFreeKBTable ours{}, before{}, after{};
    const bool steady = DialogAnswerer::WaitUntil([&] {
        before = SystemAnswer();
        ours.fill(-1);
        GetDrivesFreeSpace(ours);
        after = SystemAnswer();
        return before == after && ours == before;
    });
    for (int i = 0; i < 26; ++i)
        EXPECT_EQ(ours[static_cast<size_t>(i)], before[static_cast<size_t>(i)])
            << static_cast<char>('A' + i) << ":";
    EXPECT_TRUE(steady);
}

TEST(DrivesFreeSpace, LettersWithoutAFixedOrNetworkDriveCountZero) {
    TFreeKBTable ours;
    ours.fill(12345);
    GetDrivesFreeSpace(ours);
    const DWORD drives = GetLogicalDrives();
    int counted = 0;
    for (int i = 0; i < 26; ++i) {
        const char letter = static_cast<char>('A' + i);
        if (!(drives & (1u << i)) || !CountsFreeSpace(letter))
            EXPECT_EQ(ours[static_cast<size_t>(i)], 0) << letter << ":";
        else
            ++counted;
    }
    // Wine's C: is a fixed drive with room on it.
    EXPECT_GT(counted, 0);
    EXPECT_GT(ours[2], 0);
}

// No count wraps: each lies between 0 and the drive's size, however large the drive is.
TEST(DrivesFreeSpace, CountsStayWithinTheDrivesSize) {
    TFreeKBTable ours;
    GetDrivesFreeSpace(ours);
    for (int i = 0; i < 26; ++i) {
        const wchar_t root[] = {wchar_t(L'A' + i), L':', L'\\', 0};
        ULARGE_INTEGER available, total, free;
        if (ours[static_cast<size_t>(i)] == 0 ||
            !GetDiskFreeSpaceExW(root, &available, &total, &free))
            continue;
        EXPECT_GT(ours[static_cast<size_t>(i)], 0);
        EXPECT_LE(static_cast<uint64_t>(ours[static_cast<size_t>(i)]), total.QuadPart / 1024);
    }
}

} // namespace
