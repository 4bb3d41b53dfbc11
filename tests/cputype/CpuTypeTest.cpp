/*
 * Checks how processor facts are sorted into a class from 0 to 9, and how each class maps to a
 * processor type number. The builders Win95, Win9x and NT each fill a TCpuFacts the way one family
 * of Windows reports it. The parameterised table feeds these facts through CpuClassOf and compares
 * the result with the expected class. The last test reads the real machine's facts and checks that
 * GetCpuClass and CpuTypeNumber agree with the pure functions applied to those facts.
 */
#include <windows.h>

#include "CpuType.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <ostream>
#include <string>

namespace {

// Short aliases for the Windows architecture constants, so that each table row fits on one line.
constexpr WORD Intel = PROCESSOR_ARCHITECTURE_INTEL;
constexpr WORD Mips = PROCESSOR_ARCHITECTURE_MIPS;
constexpr WORD Alpha = PROCESSOR_ARCHITECTURE_ALPHA;
constexpr WORD Ppc = PROCESSOR_ARCHITECTURE_PPC;
constexpr WORD X64 = PROCESSOR_ARCHITECTURE_AMD64;
constexpr WORD Ia64 = PROCESSOR_ARCHITECTURE_IA64;

// One table row: What names the case in failure output and in the test name, Facts is the input,
// and Class is the class expected back.
struct CpuCase {
    const char* What;
    TCpuFacts Facts;
    int Class;
};

// Printing only the description keeps gtest failure messages readable, instead of a byte dump of
// the struct.
std::ostream& operator<<(std::ostream& out, const CpuCase& c) {
    return out << c.What;
}

// gtest accepts only letters, digits and underscores in test names, so every other character
// becomes '_'. For example, "95 type 386" becomes "95_type_386". The descriptions must stay
// distinct after this mapping.
std::string CaseName(const ::testing::TestParamInfo<CpuCase>& info) {
    std::string name;
    for (const char* p = info.param.What; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

// Windows 95: the processor type decides; the level and the flags play no part.
TCpuFacts Win95(DWORD type, WORD level = 0) {
    // Fields not set here keep whatever TCpuFacts gives them by default.
    TCpuFacts f;
    f.MinorVersion = 0;
    f.ProcessorType = type;
    f.ProcessorLevel = level;
    f.HasFeatureQuery = true; // ignored off NT
    f.HasMMX = true;
    return f;
}

// Windows 98 (4.10) and Me (4.90): the level decides, without the feature flags.
TCpuFacts Win9x(DWORD minor, WORD level, DWORD type = 0) {
    TCpuFacts f;
    f.MinorVersion = minor;
    f.ProcessorLevel = level;
    f.ProcessorType = type;
    f.HasFeatureQuery = true; // ignored off NT
    f.HasMMX = true;
    return f;
}

// ProcessorType stays 0, so only the level, the flags, the architecture and the minor version can
// decide the class. By default the architecture is Intel and the minor version is 0.
TCpuFacts NT(WORD level, bool query, bool emulated = false, bool mmx = false, WORD arch = Intel,
             DWORD minor = 0) {
    TCpuFacts f;
    f.IsNT = true;
    f.MinorVersion = minor;
    f.ProcessorArchitecture = arch;
    f.ProcessorLevel = level;
    f.ProcessorType = 0;
    f.HasFeatureQuery = query;
    f.FloatingPointEmulated = emulated;
    f.HasMMX = mmx;
    return f;
}

class CpuClass : public ::testing::TestWithParam<CpuCase> {};

TEST_P(CpuClass, FollowsTheFacts) {
    const CpuCase& c = GetParam();
    EXPECT_EQ(CpuClassOf(c.Facts), c.Class);
}

// The rows show the classes in pairs: 386 is 0 with an FPU and 1 without, 486 is 2 and 3, and 586
// is 4 and 5 with MMX. 686 is 6, and any higher level is 7. A non-x86 architecture gives 8, and an
// unknown level or type gives 9. On NT without a feature query, the code assumes no FPU and no
// MMX: level 3 gives 1, not 0. Off NT, 98 level 4 gives 3 and level 5 gives 4, even though HasMMX
// is set. x64 follows the level just as Intel does.
INSTANTIATE_TEST_SUITE_P(
    Table, CpuClass,
    ::testing::Values(
        CpuCase{"95 type 386", Win95(386), 0}, CpuCase{"95 type 486", Win95(486), 2},
        CpuCase{"95 type 586", Win95(586), 4}, CpuCase{"95 type 686", Win95(686), 6},
        CpuCase{"95 type 786", Win95(786), 7}, CpuCase{"95 type 0", Win95(0), 9},
        CpuCase{"95 type 2200 (Alpha)", Win95(2200), 9},
        CpuCase{"95 OSR2 type 586 level 6", Win95(586, 6), 4},
        CpuCase{"95 minor 9 type 486", Win9x(9, 6, 486), 2},

        CpuCase{"98 level 3", Win9x(10, 3), 1}, CpuCase{"98 level 4", Win9x(10, 4), 3},
        CpuCase{"98 level 5 (no MMX flag off NT)", Win9x(10, 5), 4},
        CpuCase{"98 level 6", Win9x(10, 6), 6}, CpuCase{"98 level 7", Win9x(10, 7), 7},
        CpuCase{"98 level 15", Win9x(10, 15), 7},
        CpuCase{"98 level 2 type 586", Win9x(10, 2, 586), 9},
        CpuCase{"Me level 6", Win9x(90, 6), 6},

        CpuCase{"NT level 3 FPU", NT(3, true), 0},
        CpuCase{"NT level 3 FP emulated", NT(3, true, true), 1},
        CpuCase{"NT level 3 no feature query", NT(3, false), 1},
        CpuCase{"NT level 4 FPU", NT(4, true), 2},
        CpuCase{"NT level 4 FP emulated", NT(4, true, true), 3},
        CpuCase{"NT level 4 no feature query", NT(4, false), 3},
        CpuCase{"NT level 5 MMX", NT(5, true, false, true), 5},
        CpuCase{"NT level 5 no MMX", NT(5, true), 4},
        CpuCase{"NT level 5 MMX unknown without query", NT(5, false, false, true), 4},
        CpuCase{"NT level 6", NT(6, true, false, true), 6},
        CpuCase{"NT level 6 no query", NT(6, false), 6}, CpuCase{"NT level 7", NT(7, true), 7},
        CpuCase{"NT level 15", NT(15, true), 7}, CpuCase{"NT level 2", NT(2, true), 9},
        CpuCase{"NT level 0", NT(0, false), 9},

        CpuCase{"NT Alpha", NT(21064, true, false, false, Alpha), 8},
        CpuCase{"NT MIPS", NT(4, true, false, false, Mips), 8},
        CpuCase{"NT PowerPC", NT(6, false, false, false, Ppc), 8},
        CpuCase{"NT Itanium", NT(6, true, false, false, Ia64), 8},
        CpuCase{"x64 level 6", NT(6, true, false, true, X64, 2), 6},
        CpuCase{"x64 level 25", NT(25, true, false, true, X64, 2), 7},
        CpuCase{"x64 level 23", NT(23, true, false, true, X64, 2), 7},
        CpuCase{"x64 level 5 MMX", NT(5, true, false, true, X64), 5},
        CpuCase{"x64 level 2", NT(2, true, false, true, X64, 2), 9}),
    CaseName);

// Each class pairs with a type number: 0 and 1 give 386, 2 and 3 give 486, 4 and 5 give 586, 6
// gives 686 and 7 gives 786. Classes 8 and 9 give 0.
TEST(CpuTypeNumber, OfEachClass) {
    const int32_t expected[] = {386, 386, 486, 486, 586, 586, 686, 786, 0, 0};
    for (int cls = 0; cls < 10; ++cls)
        EXPECT_EQ(CpuTypeNumberOf(static_cast<uint8_t>(cls)), expected[cls]) << cls;
    // Classes outside 0 to 9 also give 0.
    EXPECT_EQ(CpuTypeNumberOf(10), 0);
    EXPECT_EQ(CpuTypeNumberOf(255), 0);
}

// Whatever processor this machine has, the class follows from the facts the system reports.
TEST(CpuTypeNumber, ThisMachinesClassFollowsItsFacts) {
    // This test expects a 64-bit NT host that offers the feature query.
    const TCpuFacts facts = GetCpuFacts();
    EXPECT_TRUE(facts.IsNT);
    EXPECT_EQ(facts.ProcessorArchitecture, X64);
    EXPECT_TRUE(facts.HasFeatureQuery);

    const uint8_t cls = GetCpuClass();
    EXPECT_EQ(cls, CpuClassOf(facts));
    // The machine's class must fall between 3 and 7, which spans every x86 class from 486 without
    // an FPU up to levels above 686.
    EXPECT_GE(cls, 3);
    EXPECT_LE(cls, 7);
    const int32_t number = CpuTypeNumber();
    EXPECT_EQ(number, CpuTypeNumberOf(cls));
}

} // namespace
