/*
 * These tests check `FileAge`, which returns a file's last-write time as local time packed in DOS
 * form: the date in the high 16 bits, the time in the low 16 bits, and `-1` for a folder or a
 * missing path. Each parameter case stamps a temporary file through `SetLocalWriteTime` and
 * compares both halves with the expected packed values. A further test brackets a fresh write
 * between two clock readings.
 */
#include <windows.h>

#include "FileUtil.h"

#include "../common/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>

namespace {

// Sets the last-write time of a file to a local time, with the same bias that
// FileTimeToLocalFileTime applies when FileAge reads it back.
bool SetLocalWriteTime(const std::string& file, const SYSTEMTIME& local) {
    FILETIME localStamp, stamp;
    // The local time is turned into UTC here, so that the conversion back to local time yields the
    // same fields.
    if (!SystemTimeToFileTime(&local, &localStamp) || !LocalFileTimeToFileTime(&localStamp, &stamp))
        return false;
    HANDLE h = CreateFileA(file.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    // Only the last-write time is set; the null arguments leave creation and access times as they
    // were.
    const bool ok = SetFileTime(h, nullptr, nullptr, &stamp) != FALSE;
    CloseHandle(h);
    return ok;
}

struct AgeCase {
    WORD Year, Month, Day, Hour, Minute, Second;
    // The expected packed halves, each worked out in the instantiation below.
    uint16_t Date, Time;
};

std::ostream& operator<<(std::ostream& out, const AgeCase& c) {
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", c.Year, c.Month, c.Day,
                  c.Hour, c.Minute, c.Second);
    return out << text;
}

class FileAgeOf : public ::testing::TestWithParam<AgeCase> {};

TEST_P(FileAgeOf, PacksTheLocalTimeAsDos) {
    const AgeCase& c = GetParam();
    TempDir dir;
    const std::string file = dir.Write("stamped.txt", "x");
    SYSTEMTIME local{};
    local.wYear = c.Year;
    local.wMonth = c.Month;
    local.wDay = c.Day;
    local.wHour = c.Hour;
    local.wMinute = c.Minute;
    local.wSecond = c.Second;
    ASSERT_TRUE(SetLocalWriteTime(file, local));
    const int32_t age = FileAge(file);
    EXPECT_EQ(static_cast<uint32_t>(age) >> 16, c.Date);
    EXPECT_EQ(static_cast<uint32_t>(age) & 0xFFFF, c.Time);
    EXPECT_EQ(age, static_cast<int32_t>((static_cast<uint32_t>(c.Date) << 16) | c.Time));
}

INSTANTIATE_TEST_SUITE_P(
    Stamps, FileAgeOf,
    ::testing::Values(
        AgeCase{2024, 3, 5, 14, 30, 22, ((2024 - 1980) << 9) | (3 << 5) | 5,
                (14 << 11) | (30 << 5) | (22 / 2)},
        // Odd seconds drop to the even second below.
        AgeCase{1999, 12, 31, 23, 59, 59, ((1999 - 1980) << 9) | (12 << 5) | 31,
                (23 << 11) | (59 << 5) | 29},
        AgeCase{1980, 1, 1, 0, 0, 0, (1 << 5) | 1, 0},
        // A year past 2043 sets the top bit: the value reads as negative, yet is no error.
        AgeCase{2050, 7, 15, 8, 5, 2, ((2050 - 1980) << 9) | (7 << 5) | 15,
                (8 << 11) | (5 << 5) | 1}),
    [](const ::testing::TestParamInfo<AgeCase>& info) {
        // Test names are built from the date, so every case needs a distinct date.
        char name[32];
        std::snprintf(name, sizeof name, "Y%04u_%02u_%02u", info.param.Year, info.param.Month,
                      info.param.Day);
        return std::string(name);
    });

TEST(FileAge, FolderAndMissingFileGiveMinusOne) {
    TempDir dir;
    EXPECT_EQ(FileAge(dir.Path), -1);
    EXPECT_EQ(FileAge(dir.Path.substr(0, dir.Path.size() - 1)), -1);
    EXPECT_EQ(FileAge(dir.Path + "absent.txt"), -1);
    EXPECT_EQ(FileAge(dir.Path + "absent\\deeper.txt"), -1);
}

uint32_t DosDateOf(const SYSTEMTIME& t) {
    // This packs the date in the same layout as `FileAge`'s high half.
    return ((t.wYear - 1980u) << 9) | (t.wMonth << 5) | t.wDay;
}

TEST(FileAge, FollowsANewWrite) {
    TempDir dir;
    SYSTEMTIME before, after;
    GetLocalTime(&before);
    const std::string file = dir.Write("fresh.txt", "x");
    const int32_t age = FileAge(file);
    GetLocalTime(&after);
    ASSERT_NE(age, -1);
    // The day may turn between the clock readings.
    const uint32_t date = static_cast<uint32_t>(age) >> 16;
    EXPECT_TRUE(date == DosDateOf(before) || date == DosDateOf(after)) << date;
}

} // namespace
