#include <windows.h>

#include "LogFormat.h"

#include "Classes.h"

#include "../common/TempDir.h"

#include <gmock/gmock.h>

namespace {

using namespace LogFormat;
using Bytes = std::vector<unsigned char>;

Bytes Text(const std::string& s) {
    Bytes b(s.begin(), s.end());
    b.push_back(0);
    return b;
}

TEST(OldValueLine, EveryKindOfOldData) {
    struct {
        const char* name;
        DWORD type;
        Bytes data;
        std::string line;
    } cases[] = {
        {"Path", REG_SZ, Text("C:\\Программа, вторая"), "RegOldValue=Path,S,C:\\Программа, вторая"},
        {"", REG_EXPAND_SZ, Text("%windir%\\x"),
         "RegOldValue=,X,2:25.77.69.6E.64.69.72.25.5C.78.00"},
        {"N", REG_DWORD, {0xFE, 0xFF, 0xFF, 0xFF}, "RegOldValue=N,D,-2"},
        {"N", REG_DWORD, {0x01, 0x00, 0x00, 0x80}, "RegOldValue=N,D,-2147483647"},
        {"B", REG_BINARY, {10, 255, 0}, "RegOldValue=B,B,0A.FF.00"},
        {"B", REG_BINARY, {}, "RegOldValue=B,B,"},
        // Data that would break the line, and types without a letter: the exact bytes.
        {"T", REG_SZ, Text("a\r\nb"), "RegOldValue=T,X,1:61.0D.0A.62.00"},
        {"M", REG_MULTI_SZ, {'a', 0, 0}, "RegOldValue=M,X,7:61.00.00"},
        {"Q", REG_QWORD, {1, 0, 0, 0, 0, 0, 0, 0}, "RegOldValue=Q,X,11:01.00.00.00.00.00.00.00"},
        {"D", REG_DWORD, {1, 2}, "RegOldValue=D,X,4:01.02"},
        {"E", REG_NONE, {}, "RegOldValue=E,X,0:"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OldValueLine(c.name, c.type, c.data), c.line);
}

TEST(KeyLine, RootsAsUnsignedNumbers) {
    EXPECT_EQ(KeyLine(lkRegOpenKey, "Software\\A", HKEY_LOCAL_MACHINE),
              "RegOpenKey=Software\\A,2147483650");
    EXPECT_EQ(KeyLine(lkRegCreateKey, "B", HKEY_CLASSES_ROOT), "RegCreateKey=B,2147483648");
    EXPECT_EQ(KeyLine(lkRegCreateKey, "B", nullptr), "RegCreateKey=B,0");
    for (HKEY root : {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS})
        EXPECT_EQ(RootOfNumber(RootNumber(root)), root);
    EXPECT_EQ(RootOfNumber(0), nullptr);
    EXPECT_EQ(RootOfNumber(2147483652u), nullptr);
}

TEST(RegistrationErrorLine, WordsByResult) {
    EXPECT_EQ(RegistrationErrorLine(false, "C:\\a.ocx", 1), "Error (OCX=C:\\a.ocx), code LoadFail");
    EXPECT_EQ(RegistrationErrorLine(true, "C:\\a.tlb", 2),
              "Error (TLB=C:\\a.tlb), code ProcNotFound");
    EXPECT_EQ(RegistrationErrorLine(false, "x", 3), "Error (OCX=x), code RegFail");
    EXPECT_EQ(RegistrationErrorLine(false, "x", 5), "Error (OCX=x), code OleError");
    for (int quiet : {0, 4, 6, 7})
        EXPECT_EQ(RegistrationErrorLine(false, "x", quiet), "");
}

// A log of every kind, written with the writers, saved and read back as the uninstaller reads it.
TEST(LogRoundTrip, EveryLineKindComesBackAsWritten) {
    const std::string longPath = "C:\\" + std::string(1500, 'd') + "\\f.txt";
    struct Written {
        std::string line;
        TLogKind kind;
        std::string value;
    };
    const Written written[] = {
        {Line(lkDir, "C:\\Программа"), lkDir, "C:\\Программа"},
        {Line(lkFile, longPath), lkFile, longPath},
        {Line(lkRegSharedIncrement, "C:\\Windows\\System\\a.dll"), lkRegSharedIncrement,
         "C:\\Windows\\System\\a.dll"},
        {KeyLine(lkRegOpenKey, "Software\\Склад, Ltd", HKEY_CURRENT_USER), lkRegOpenKey,
         "Software\\Склад, Ltd,2147483649"},
        {KeyLine(lkRegCreateKey, "Software\\N", HKEY_LOCAL_MACHINE), lkRegCreateKey,
         "Software\\N,2147483650"},
        {OldValueLine("", REG_SZ, Text("a,b")), lkRegOldValue, ",S,a,b"},
        {Line(lkRegWriteValue, ""), lkRegWriteValue, ""},
        {Keyword(lkUseBDE), lkUseBDE, ""},
        {Line(lkRegEntry, "Склад"), lkRegEntry, "Склад"},
        {Line(lkShellFolder, "C:\\Меню\\Склад"), lkShellFolder, "C:\\Меню\\Склад"},
        {Line(lkShellLink, "C:\\Меню\\Склад\\Склад.lnk"), lkShellLink,
         "C:\\Меню\\Склад\\Склад.lnk"},
        {Line(lkOCX, "C:\\a.ocx"), lkOCX, "C:\\a.ocx"},
        {Line(lkTLB, "C:\\a.tlb"), lkTLB, "C:\\a.tlb"},
        {RegistrationErrorLine(false, "C:\\b.ocx", 3), lkError, " (OCX=C:\\b.ocx), code RegFail"},
    };
    TStringList log;
    log.Add(Header);
    log.Add("Склад 1.0");
    for (const Written& w : written)
        log.Add(w.line);
    TempDir dir;
    log.SaveToFile(dir.Path + "install.log");

    TStringList read;
    read.LoadFromFile(dir.Path + "install.log");
    ASSERT_EQ(read.Count(), log.Count());
    EXPECT_EQ(read[0], Header);
    EXPECT_EQ(read[1], "Склад 1.0");
    for (size_t i = 0; i < std::size(written); ++i) {
        const TLogLine parsed = ParseLine(read[static_cast<int>(i) + 2]);
        EXPECT_EQ(parsed.Kind, written[i].kind) << written[i].line;
        EXPECT_EQ(parsed.Value, written[i].value) << written[i].line;
    }
}

TEST(ParseLine, KeywordsIgnoreTheCaseOfAsciiLettersOnly) {
    struct {
        const char* line;
        TLogKind kind;
        const char* value;
    } cases[] = {
        {"dir=C:\\A", lkDir, "C:\\A"},
        {"FILE=x", lkFile, "x"},
        {"usebde", lkUseBDE, ""},
        {"UseBDE ", lkUnknown, "UseBDE "},
        {"UseBDEx", lkUnknown, "UseBDEx"},
        {"Info=anything", lkInfo, "anything"},
        {"ERROR whatever", lkError, " whatever"},
        {"", lkUnknown, ""},
        {"Dir", lkUnknown, "Dir"},
        {"Папка=C:\\", lkUnknown, "Папка=C:\\"},
    };
    for (const auto& c : cases) {
        const TLogLine parsed = ParseLine(c.line);
        EXPECT_EQ(parsed.Kind, c.kind) << c.line;
        EXPECT_EQ(parsed.Value, c.value) << c.line;
    }
}

TEST(ParseKeyLine, KeyUpToTheLastCommaThenTheRoot) {
    TKeyLine key;
    ASSERT_TRUE(ParseKeyLine("Software\\A, B,2147483650", key));
    EXPECT_EQ(key.Key, "Software\\A, B");
    EXPECT_EQ(key.Root, 2147483650u);
    ASSERT_TRUE(ParseKeyLine(",0", key));
    EXPECT_EQ(key.Key, "");
    EXPECT_EQ(key.Root, 0u);
    for (const char* bad : {"Software", "Software,", "Software,-1", "Software,4294967296", "A,1x"})
        EXPECT_FALSE(ParseKeyLine(bad, key)) << bad;
}

// Every form the writer makes is read back to the same type and bytes.
TEST(ParseOldValue, ReadsBackWhatTheWriterWrote) {
    struct {
        DWORD type;
        Bytes data;
        DWORD readType;
    } cases[] = {
        {REG_SZ, Text("C:\\Программа, вторая"), REG_SZ},
        {REG_SZ, Text(""), REG_SZ},
        {REG_EXPAND_SZ, Text("%windir%"), REG_EXPAND_SZ},
        {REG_DWORD, {0xFE, 0xFF, 0xFF, 0xFF}, REG_DWORD},
        {REG_DWORD, {0x00, 0x00, 0x00, 0x80}, REG_DWORD},
        {REG_BINARY, {10, 255, 0}, REG_BINARY},
        {REG_BINARY, {}, REG_BINARY},
        {REG_SZ, Text("a\r\nb"), REG_SZ},
        {REG_MULTI_SZ, {'a', 0, 'b', 0, 0}, REG_MULTI_SZ},
        {REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8}, REG_QWORD},
        {REG_NONE, {}, REG_NONE},
    };
    for (const auto& c : cases) {
        const std::string line = OldValueLine("Имя", c.type, c.data);
        const TLogLine parsed = ParseLine(line);
        ASSERT_EQ(parsed.Kind, lkRegOldValue);
        TOldValue old;
        ASSERT_TRUE(ParseOldValue(parsed.Value, old)) << line;
        EXPECT_EQ(old.Name, "Имя");
        EXPECT_EQ(old.Type, c.readType) << line;
        EXPECT_EQ(old.Data, c.data) << line;
    }
}

TEST(ParseOldValue, RefusesWhatTheWriterNeverMakes) {
    TOldValue old;
    for (const char* bad : {"", "Name", "Name,", "Name,S", "Name,SX", "Name,Q,1", "N,D,", "N,D,1.5",
                            "N,D,2147483648", "N,D,--1", "N,B,0A..FF", "N,B,100", "N,B,G0", "N,X,1",
                            "N,X,:00", "N,X,1:0A.", "N,X,-1:00"})
        EXPECT_FALSE(ParseOldValue(bad, old)) << bad;
    ASSERT_TRUE(ParseOldValue("N,D,-2147483648", old));
    EXPECT_EQ(old.Data, (Bytes{0, 0, 0, 0x80}));
}

} // namespace
