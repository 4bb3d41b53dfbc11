// The engine's step of the removal through Kestrum.exe: a log without "UseBDE", an engine key that
// is missing or read-only, use counts that are no number, each with the state it leaves: whether
// the question comes, and the engine's keys afterwards.
#include <windows.h>

#include "KestrumFixture.h"

#include "../bde/BDEMachine.h"

#include "../common/RegKeys.h"

#include <cctype>
#include <functional>

namespace {

// Read, delete and change the rights: nothing else.
constexpr char ReadOnlyRights[] = "D:(A;;KR;;;WD)(A;;SD;;;WD)(A;;WD;;;WD)";
constexpr char AllRights[] = "D:(A;;KA;;;WD)";

struct TEngineCase {
    const char* What;
    bool LogUsesEngine;
    // The engine's keys before the run (the machine's are put aside).
    std::function<void()> Arrange;
    bool ReadOnly;          // the engine's key refuses writes
    bool Question;          // the removal question comes (and is answered No)
    const char* CountAfter; // the text of "UseCount" afterwards; nullptr: as it was
};

void PrintTo(const TEngineCase& c, std::ostream* os) {
    *os << c.What;
}

void EngineWithCount(const char* count) {
    bde::SetText(bde::EngineKey, "UseCount", count);
    bde::SetText(bde::EngineKey, "DLLPATH", "C:\\Engine");
}

const TEngineCase EngineCases[] = {
    {"no UseBDE line, a count of 1", false, [] { EngineWithCount("1"); }, false, false, nullptr},
    {"no UseBDE line, a count of 3", false, [] { EngineWithCount("3"); }, false, false, nullptr},
    {"no Borland key at all", true, [] {}, false, false, nullptr},
    {"Borland's key without the engine's", true,
     [] { bde::SetText(bde::LangKey, "BLAPIPATH", "C:\\Lang"); }, false, false, nullptr},
    {"a count of 2 becomes 1", true, [] { EngineWithCount("2"); }, false, false, "1"},
    {"a count of 0", true, [] { EngineWithCount("0"); }, false, true, nullptr},
    {"a count below zero", true, [] { EngineWithCount("-1"); }, false, true, nullptr},
    {"no count", true, [] { bde::SetText(bde::EngineKey, "DLLPATH", "C:\\Engine"); }, false, true,
     nullptr},
    {"an empty count", true, [] { EngineWithCount(""); }, false, true, nullptr},
    {"a count with letters behind", true, [] { EngineWithCount("3x"); }, false, true, nullptr},
    {"a count that is a number value, not text", true,
     [] {
         bde::SetDword(bde::EngineKey, "UseCount", 3);
         bde::SetText(bde::EngineKey, "DLLPATH", "C:\\Engine");
     },
     false, true, nullptr},
    // The key does not open for writing: the step is skipped, as for a key that is missing.
    {"a read-only key with a count of 3", true, [] { EngineWithCount("3"); }, true, false, nullptr},
    {"a read-only key with a count of 1", true, [] { EngineWithCount("1"); }, true, false, nullptr},
};

class KestrumEngineStep : public KestrumFixture,
                          public ::testing::WithParamInterface<TEngineCase> {};

TEST_P(KestrumEngineStep, LeavesTheEngineAsItsCountSays) {
    const TEngineCase& c = GetParam();
    bde::TBDEMachine machine;
    c.Arrange();
    if (c.ReadOnly) {
        ASSERT_TRUE(regkeys::SetKeyRights(HKEY_LOCAL_MACHINE, bde::EngineKey, ReadOnlyRights));
        HKEY probe = nullptr;
        ASSERT_NE(RegOpenKeyExA(HKEY_LOCAL_MACHINE, bde::EngineKey, 0, KEY_SET_VALUE, &probe),
                  ERROR_SUCCESS)
            << "the system opened a read-only key for writing";
    }
    const bde::TKeyTree was = bde::ReadTree(HKEY_LOCAL_MACHINE, bde::BorlandKey);
    Install({c.LogUsesEngine ? "UseBDE" : "Info=без ядра"});

    TProgram program = StartFromEntry();
    WindowDriver driver(program);
    ASSERT_TRUE(Confirm(driver, IDYES));
    int questions = 0;
    HWND window = WaitForResultAnswering(driver, {"TfrmBDE", "Удаление Borland Database Engine"},
                                         "Нет", questions);
    if (c.ReadOnly) {
        EXPECT_TRUE(regkeys::SetKeyRights(HKEY_LOCAL_MACHINE, bde::EngineKey, AllRights));
    }
    ASSERT_NE(window, nullptr) << "the removal showed no result";
    const SeenDialog seen = WindowDriver::Read(window);
    EXPECT_NE(seen.Find("Программа успешно удалена..."), nullptr);
    EXPECT_TRUE(WindowDriver::Press(window, "OK"));
    EXPECT_EQ(program.WaitForExit(), 0u);
    EXPECT_EQ(questions, c.Question ? 1 : 0);

    bde::TKeyTree expected = was;
    if (c.CountAfter) {
        const std::string count = c.CountAfter;
        std::vector<unsigned char> bytes(count.begin(), count.end());
        bytes.push_back(0);
        expected.SubKeys["Database Engine"].Values["UseCount"] = {REG_SZ, bytes};
    }
    EXPECT_TRUE(bde::ReadTree(HKEY_LOCAL_MACHINE, bde::BorlandKey) == expected)
        << "the engine's keys changed otherwise than the count says";
    EXPECT_EQ(bde::KeyExists(bde::EngineKey), was.SubKeys.count("Database Engine") > 0);
}

std::string EngineCaseName(const ::testing::TestParamInfo<TEngineCase>& info) {
    std::string name;
    for (const char* p = info.param.What; *p; ++p)
        name += (std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, KestrumEngineStep, ::testing::ValuesIn(EngineCases),
                         EngineCaseName);

} // namespace
