/*
 * These tests check `TRegistry` and the root-key helpers against the Windows registry, reading
 * results back through the system's own `Reg*` functions rather than through the class under test.
 * Each fixture test works under its own `HKEY_CURRENT_USER` key, named from the suite, the test
 * and the process id. `SetUp` clears that key and `TearDown` removes it from both
 * `HKEY_CURRENT_USER` and `HKEY_LOCAL_MACHINE`. One test swaps the program's `RegFlushKey` import
 * with `ImportHook` so it can count flushes. Another watches the value of a freshly opened handle
 * to catch leaked handles.
 */
#include <windows.h>

#include "Registry.h"
#include "SysUtils.h"

#include "ImportHook.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

Bytes ToBytes(const std::string& s) {
    // No terminator is added, so tests append `'\0'` themselves where the stored value includes
    // one.
    return Bytes(s.begin(), s.end());
}

// The error text of a call, or "no error".
template <class F> std::string ErrorOf(F f) {
    // Only `ERegistryException` is caught; any other exception escapes and fails the test. The
    // `"no error"` sentinel never matches a message the tests expect.
    try {
        f();
    } catch (const ERegistryException& e) {
        return e.Message;
    }
    return "no error";
}

bool RawKeyExists(HKEY root, const std::string& path) {
    HKEY key;
    // Any open failure counts as absent, including a denied open as well as a missing key.
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// A value read with the system's functions alone.
bool RawValue(HKEY root, const std::string& path, const std::string& name, DWORD& type,
              Bytes& bytes) {
    HKEY key;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    DWORD size = 0;
    // The first query passes no buffer and learns only the type and size.
    LONG rc = RegQueryValueExA(key, name.c_str(), nullptr, &type, nullptr, &size);
    // One spare byte keeps `data()` pointing at real storage even when the value is empty.
    bytes.assign(size + 1, 0);
    if (rc == ERROR_SUCCESS)
        rc = RegQueryValueExA(key, name.c_str(), nullptr, &type, bytes.data(), &size);
    // This trims to the length that the last query reported, so comparisons see exactly the stored
    // bytes, including the terminator of string values.
    bytes.resize(size);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

// The UTF-16 text the registry holds for a string value.
std::wstring StoredText(HKEY root, const std::string& path, const wchar_t* name) {
    HKEY key;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return L"<no key>";
    wchar_t buffer[256] = {};
    // The buffer is 256 wide characters, or 512 bytes. The 510 offered leave the last character
    // zero, so `std::wstring(buffer)` always ends. A longer value fails the query and gives `"<no
    // value>"`.
    DWORD size = sizeof buffer - sizeof(wchar_t);
    // The wide query shows the UTF-16 text as held, whichever narrow call wrote it.
    LONG rc = RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS ? std::wstring(buffer) : L"<no value>";
}

void RemoveTestKey(HKEY root, const std::string& path) {
    // Both results are ignored: at `SetUp` the key is normally absent already.
    RegDeleteTreeA(root, path.c_str());
    RegDeleteKeyA(root, path.c_str());
    // The shared parent stays: the system makes nested keys one level at a time, so removing it
    // would break another test that is making its key just then.
}

// A key of its own per test under Software\KestrumTests, removed afterwards from both roots.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id keeps two processes running the same test apart.
        Path = std::string("Software\\KestrumTests\\") + info->test_suite_name() + "." +
               info->name() + "." + std::to_string(GetCurrentProcessId());
        // The leading backslash makes `OpenKey` treat the path as starting at the root, as the
        // tests below show.
        Abs = "\\" + Path;
        // Leftovers of a run that stopped before `TearDown` are cleared so they cannot affect this
        // one.
        RemoveTestKey(HKEY_CURRENT_USER, Path);
    }
    void TearDown() override {
        RemoveTestKey(HKEY_CURRENT_USER, Path);
        // `LocalMachineRoundTrip` writes the same path under `HKEY_LOCAL_MACHINE`.
        RemoveTestKey(HKEY_LOCAL_MACHINE, Path);
    }

    std::string Path; // from the root
    std::string Abs;  // the same with a leading "\"
};

TEST(Registry, Defaults) {
    TRegistry reg;
    EXPECT_EQ(reg.RootKey(), HKEY_CURRENT_USER);
    EXPECT_EQ(reg.CurrentKey(), nullptr);
    EXPECT_EQ(reg.CurrentPath(), "");
    EXPECT_EQ(reg.Access, static_cast<REGSAM>(KEY_ALL_ACCESS));
    EXPECT_TRUE(reg.LazyWrite);
    EXPECT_EQ(TRegistry(KEY_READ).Access, static_cast<REGSAM>(KEY_READ));
}

TEST_F(RegistryTest, AbsoluteAndRelativeOpenKey) {
    TRegistry reg;
    // With create set, every missing level of the absolute path is made.
    ASSERT_TRUE(reg.OpenKey(Abs, true));
    EXPECT_NE(reg.CurrentKey(), nullptr);
    EXPECT_EQ(reg.CurrentPath(), Path);

    // Relative to the open key: the path grows.
    ASSERT_TRUE(reg.OpenKey("Один\\Два", true));
    EXPECT_EQ(reg.CurrentPath(), Path + "\\Один\\Два");
    reg.WriteString("Где", "во втором");
    ASSERT_TRUE(reg.OpenKey("Три", true));
    EXPECT_EQ(reg.CurrentPath(), Path + "\\Один\\Два\\Три");

    // Absolute while a key is open: from the root, nothing made below the open key.
    ASSERT_TRUE(reg.OpenKey(Abs + "\\Один", true));
    EXPECT_EQ(reg.CurrentPath(), Path + "\\Один");
    reg.WriteInteger("Уровень", 1);
    // Had the absolute path been joined to the open key, this nested key would now exist.
    EXPECT_FALSE(RawKeyExists(HKEY_CURRENT_USER, Path + "\\Один\\Два\\Три\\Software"));

    DWORD type;
    Bytes bytes;
    ASSERT_TRUE(RawValue(HKEY_CURRENT_USER, Path + "\\Один\\Два", "Где", type, bytes));
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    // The narrow query returns the text with its terminating zero.
    EXPECT_EQ(bytes, ToBytes(std::string("во втором") + '\0'));
    ASSERT_TRUE(RawValue(HKEY_CURRENT_USER, Path + "\\Один", "Уровень", type, bytes));
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));

    // With no key open a relative path goes from the root.
    reg.CloseKey();
    EXPECT_EQ(reg.CurrentKey(), nullptr);
    EXPECT_EQ(reg.CurrentPath(), "");
    ASSERT_TRUE(reg.OpenKey(Path + "\\Один", false));
    EXPECT_EQ(reg.CurrentPath(), Path + "\\Один");
    EXPECT_EQ(reg.ReadInteger("Уровень"), 1);
}

TEST_F(RegistryTest, OpenWithoutCreateFailsOnMissingKey) {
    TRegistry fresh;
    // A failed open without create leaves the key absent and no key current.
    EXPECT_FALSE(fresh.OpenKey(Abs, false));
    EXPECT_EQ(fresh.CurrentKey(), nullptr);
    EXPECT_FALSE(RawKeyExists(HKEY_CURRENT_USER, Path));

    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(Abs, true));
    const HKEY open = reg.CurrentKey();
    EXPECT_FALSE(reg.OpenKey("Нет", false));
    EXPECT_FALSE(reg.OpenKey(Abs + "\\Нет\\Глубже", false));
    EXPECT_FALSE(reg.OpenKeyReadOnly("Нет"));
    // The open key stays open and current.
    EXPECT_EQ(reg.CurrentKey(), open);
    EXPECT_EQ(reg.CurrentPath(), Path);
    EXPECT_FALSE(RawKeyExists(HKEY_CURRENT_USER, Path + "\\Нет"));
    EXPECT_FALSE(reg.KeyExists("Нет"));
    // Writes after the failed opens still go to the key that stayed open.
    reg.WriteString("Всё ещё", "здесь");
    EXPECT_EQ(reg.ReadString("Всё ещё"), "здесь");
}

TEST_F(RegistryTest, CreateNestedLevels) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(Abs + "\\А\\Б\\В", true));
    EXPECT_EQ(reg.CurrentPath(), Path + "\\А\\Б\\В");
    EXPECT_TRUE(RawKeyExists(HKEY_CURRENT_USER, Path + "\\А"));
    EXPECT_TRUE(RawKeyExists(HKEY_CURRENT_USER, Path + "\\А\\Б"));
    EXPECT_TRUE(RawKeyExists(HKEY_CURRENT_USER, Path + "\\А\\Б\\В"));

    // CreateKey makes the key but leaves the open key as it is.
    reg.CloseKey();
    EXPECT_TRUE(reg.CreateKey(Abs + "\\Г\\Д"));
    EXPECT_EQ(reg.CurrentKey(), nullptr);
    EXPECT_TRUE(RawKeyExists(HKEY_CURRENT_USER, Path + "\\Г\\Д"));

    ASSERT_TRUE(reg.OpenKey(Abs, false));
    EXPECT_TRUE(reg.CreateKey("Е\\Ж"));
    EXPECT_EQ(reg.CurrentPath(), Path);
    EXPECT_TRUE(RawKeyExists(HKEY_CURRENT_USER, Path + "\\Е\\Ж"));

    EXPECT_TRUE(reg.KeyExists("Е\\Ж"));
    EXPECT_TRUE(reg.KeyExists("А\\Б\\В"));
    EXPECT_TRUE(reg.KeyExists(Abs + "\\Г\\Д"));
    // `Д` exists only under `Г`, not directly under the open key.
    EXPECT_FALSE(reg.KeyExists("Д"));
    // The leading backslash makes this a lookup of `Д` directly under the root.
    EXPECT_FALSE(reg.KeyExists("\\Д"));

    // A key name longer than the system allows.
    const std::string tooLong(300, 'я');
    // A key name is limited to 255 characters. `CreateKey` raises on this name, while `OpenKey`
    // with create reports the same failure as false.
    EXPECT_EQ(ErrorOf([&] { reg.CreateKey(tooLong); }), "Failed to create key " + tooLong);
    EXPECT_FALSE(reg.OpenKey(tooLong, true));
}

TEST_F(RegistryTest, ReadsOfMissingValuesAndOtherTypes) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(Abs, true));
    reg.WriteInteger("Число", 7);
    reg.WriteString("Текст", "семь");
    // The explicit length keeps the embedded zeros that a C string would cut off.
    reg.WriteRaw("Строки", REG_MULTI_SZ, ToBytes(std::string("а\0б\0\0", 5)));
    reg.WriteBinaryData("Пусто", nullptr, 0);

    // A missing value reads as `""` without raising, unlike `ReadInteger` below.
    EXPECT_EQ(reg.ReadString("Нет такого"), "");
    // An empty value of any type reads as "".
    EXPECT_EQ(reg.ReadString("Пусто"), "");

    // The 16 bytes are larger than any DWORD, so the failures below come from the type, not the
    // size.
    int32_t big[4];
    struct Case {
        std::string error;
        std::string expected;
    };
    // Each `ErrorOf` runs while the array is built, so all calls happen before any comparison. A
    // wrong type gives "Invalid data type" and a missing value gives "Failed to get data".
    const Case cases[] = {
        {ErrorOf([&] { reg.ReadString("Число"); }), "Invalid data type for 'Число'"},
        {ErrorOf([&] { reg.ReadString("Строки"); }), "Invalid data type for 'Строки'"},
        {ErrorOf([&] { reg.ReadInteger("Текст"); }), "Invalid data type for 'Текст'"},
        {ErrorOf([&] { reg.ReadBool("Пусто"); }), "Invalid data type for 'Пусто'"},
        {ErrorOf([&] { reg.ReadInteger("Нет"); }), "Failed to get data for 'Нет'"},
        {ErrorOf([&] { reg.ReadBinaryData("Текст", big, sizeof big); }),
         "Invalid data type for 'Текст'"},
        {ErrorOf([&] { reg.ReadBinaryData("Число", big, sizeof big); }),
         "Invalid data type for 'Число'"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.error, c.expected);

    // The errors are the registry's own, and the runtime's root class.
    try {
        reg.ReadString("Число");
        FAIL() << "no error";
    } catch (const Exception& e) {
        // Caught through the base class, the object is still the registry exception, and `what()`
        // carries the same text as `Message`.
        EXPECT_NE(dynamic_cast<const ERegistryException*>(&e), nullptr);
        EXPECT_STREQ(e.what(), "Invalid data type for 'Число'");
    }
}

TEST_F(RegistryTest, StringRoundTrips) {
    const std::string longText = [] {
        std::string s;
        // 500 repeats make a value far longer than the 256-character buffer in `StoredText`.
        for (int i = 0; i < 500; ++i)
            s += "Съешь ещё ";
        return s;
    }();
    const std::string texts[] = {
        "Привет, мир", "", "ёЁ№«»—", "C:\\Программы\\Кестрём\\Kestrum.exe", longText,
    };
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(Abs, true));
    for (const std::string& text : texts) {
        reg.WriteString("Значение", text);
        EXPECT_EQ(reg.ReadString("Значение"), text);
        EXPECT_EQ(reg.GetDataType("Значение"), rdString);
        // The size counts the terminator: the empty text reports 1.
        EXPECT_EQ(reg.GetDataSize("Значение"), static_cast<int>(text.size() + 1));
    }

    // The 1251 bytes reach the registry as the Unicode letters they stand for.
    reg.WriteString("Имя", "Привет, мир");
    EXPECT_EQ(StoredText(HKEY_CURRENT_USER, Path, L"Имя"), L"Привет, мир");

    reg.WriteExpandString("Путь", "%SystemRoot%\\Папка");
    // The stored text comes back with `%SystemRoot%` unexpanded.
    EXPECT_EQ(reg.ReadString("Путь"), "%SystemRoot%\\Папка");
    EXPECT_EQ(reg.GetDataType("Путь"), rdExpandString);
    DWORD type;
    Bytes bytes;
    ASSERT_TRUE(RawValue(HKEY_CURRENT_USER, Path, "Путь", type, bytes));
    EXPECT_EQ(type, static_cast<DWORD>(REG_EXPAND_SZ));
    EXPECT_EQ(StoredText(HKEY_CURRENT_USER, Path, L"Путь"), L"%SystemRoot%\\Папка");

    // A value stored with text after its end reads up to the end.
    reg.WriteRaw("Хвост", REG_SZ, ToBytes(std::string("до\0после\0", 10)));
    EXPECT_EQ(reg.ReadString("Хвост"), "до");
}

TEST_F(RegistryTest, IntegerAndBoolRoundTrips) {
    // The extremes check that all 32 bits survive, including the sign bit.
    const int32_t numbers[] = {0, 1, -1, 7, INT32_MIN, INT32_MAX, 0x12345678};
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(Abs, true));
    for (int32_t n : numbers) {
        reg.WriteInteger("Число", n);
        EXPECT_EQ(reg.ReadInteger("Число"), n);
        // Any non-zero value reads as true, `-1` and `INT32_MIN` included.
        EXPECT_EQ(reg.ReadBool("Число"), n != 0);
        EXPECT_EQ(reg.GetDataType("Число"), rdInteger);
        EXPECT_EQ(reg.GetDataSize("Число"), 4);
        DWORD type;
        Bytes bytes;
        ASSERT_TRUE(RawValue(HKEY_CURRENT_USER, Path, "Число", type, bytes));
        EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
        const auto u = static_cast<uint32_t>(n);
        // A DWORD is stored low byte first, so `0x12345678` is held as 78 56 34 12 and `-1` as FF
        // FF FF FF.
        EXPECT_EQ(bytes, (Bytes{static_cast<unsigned char>(u), static_cast<unsigned char>(u >> 8),
                                static_cast<unsigned char>(u >> 16),
                                static_cast<unsigned char>(u >> 24)}));
    }
    // Booleans are stored as the integers 1 and 0.
    reg.WriteBool("Флаг", true);
    EXPECT_EQ(reg.ReadInteger("Флаг"), 1);
    EXPECT_TRUE(reg.ReadBool("Флаг"));
    reg.WriteBool("Флаг", false);
    EXPECT_EQ(reg.ReadInteger("Флаг"), 0);
    EXPECT_FALSE(reg.ReadBool("Флаг"));
}

TEST_F(RegistryTest, BinaryRoundTrips) {
    Bytes data;
    // All 256 byte values, zero included, must pass through unchanged.
    for (int i = 0; i < 256; ++i)
        data.push_back(static_cast<unsigned char>(i));
    for (unsigned char c : std::string("Двоичные данные"))
        data.push_back(c);

    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(Abs, true));
    reg.WriteBinaryData("Данные", data.data(), static_cast<int>(data.size()));
    EXPECT_EQ(reg.GetDataType("Данные"), rdBinary);
    EXPECT_EQ(reg.GetDataSize("Данные"), static_cast<int>(data.size()));

    // The 10 spare bytes are filled with 0xCC, so a write past the data's length would show.
    Bytes buffer(data.size() + 10, 0xCC);
    EXPECT_EQ(reg.ReadBinaryData("Данные", buffer.data(), static_cast<int>(buffer.size())),
              static_cast<int>(data.size()));
    EXPECT_TRUE(std::equal(data.begin(), data.end(), buffer.begin()));
    EXPECT_EQ(buffer[data.size()], 0xCC);

    // Exactly the size fits; one byte less does not.
    Bytes exact(data.size());
    EXPECT_EQ(reg.ReadBinaryData("Данные", exact.data(), static_cast<int>(exact.size())),
              static_cast<int>(data.size()));
    EXPECT_EQ(exact, data);
    // A buffer that is too small gives the same message as a wrong type.
    EXPECT_EQ(ErrorOf([&] {
                  reg.ReadBinaryData("Данные", exact.data(), static_cast<int>(exact.size()) - 1);
              }),
              "Invalid data type for 'Данные'");

    DWORD type;
    Bytes raw;
    ASSERT_TRUE(RawValue(HKEY_CURRENT_USER, Path, "Данные", type, raw));
    EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(raw, data);

    // A missing value gives 0 bytes instead of raising.
    EXPECT_EQ(reg.ReadBinaryData("Нет", buffer.data(), static_cast<int>(buffer.size())), 0);

    // Types without a data type of their own read as binary.
    const Bytes qword{1, 2, 3, 4, 5, 6, 7, 8};
    reg.WriteRaw("Большое", REG_QWORD, qword);
    unsigned char eight[8] = {};
    EXPECT_EQ(reg.ReadBinaryData("Большое", eight, sizeof eight), 8);
    EXPECT_EQ(Bytes(eight, eight + 8), qword);
}

TEST_F(RegistryTest, WritesIntoReadOnlyKeyRaise) {
    {
        TRegistry writer;
        ASSERT_TRUE(writer.OpenKey(Abs, true));
        writer.WriteString("Имя", "Значение");
    }
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(Abs));
    EXPECT_EQ(reg.CurrentPath(), Path);
    // Opening read-only also sets `Access` to `KEY_READ`.
    EXPECT_EQ(reg.Access, static_cast<REGSAM>(KEY_READ));
    EXPECT_EQ(reg.ReadString("Имя"), "Значение");

    const unsigned char byte = 1;
    // Every kind of write raises the same message once the key refuses it.
    const std::string errors[] = {
        ErrorOf([&] { reg.WriteString("Имя", "другое"); }),
        ErrorOf([&] { reg.WriteExpandString("Имя", "другое"); }),
        ErrorOf([&] { reg.WriteInteger("Имя", 1); }),
        ErrorOf([&] { reg.WriteBool("Имя", true); }),
        ErrorOf([&] { reg.WriteBinaryData("Имя", &byte, 1); }),
        ErrorOf([&] { reg.WriteRaw("Имя", REG_QWORD, Bytes(8, 0)); }),
    };
    for (const std::string& e : errors)
        EXPECT_EQ(e, "Failed to set data for 'Имя'");
    EXPECT_EQ(reg.ReadString("Имя"), "Значение");
    // A refused delete reports false without raising, and the value stays.
    EXPECT_FALSE(reg.DeleteValue("Имя"));
    EXPECT_TRUE(reg.ValueExists("Имя"));

    // No key open at all.
    TRegistry none;
    EXPECT_EQ(ErrorOf([&] { none.WriteString("x", "y"); }), "Failed to set data for 'x'");
    EXPECT_EQ(ErrorOf([&] { none.ReadInteger("x"); }), "Failed to get data for 'x'");
    // With no key open, `ReadString` still returns `""` instead of raising.
    EXPECT_EQ(none.ReadString("x"), "");
    EXPECT_FALSE(none.ValueExists("x"));
}

TEST_F(RegistryTest, DeleteKeyWithSubkeys) {
    TRegistry reg;
    // The tree built here is `Корень` holding the branches `А\Б\В`, `Г\Д` and `Е`, with the
    // sibling `Сосед\Ребёнок` beside it.
    ASSERT_TRUE(reg.OpenKey(Abs + "\\Корень\\А\\Б\\В", true));
    reg.WriteString("Внизу", "лист");
    ASSERT_TRUE(reg.OpenKey(Abs + "\\Корень\\А", false));
    reg.WriteInteger("Посередине", 2);
    ASSERT_TRUE(reg.CreateKey(Abs + "\\Корень\\Г\\Д"));
    ASSERT_TRUE(reg.CreateKey(Abs + "\\Корень\\Е"));
    ASSERT_TRUE(reg.CreateKey(Abs + "\\Сосед\\Ребёнок"));

    ASSERT_TRUE(reg.OpenKey(Abs, false));
    // One call removes the whole subtree, whatever its depth. The sibling survives, and a second
    // delete of the same key reports false.
    EXPECT_TRUE(reg.DeleteKey("Корень"));
    EXPECT_FALSE(RawKeyExists(HKEY_CURRENT_USER, Path + "\\Корень"));
    EXPECT_TRUE(RawKeyExists(HKEY_CURRENT_USER, Path + "\\Сосед\\Ребёнок"));
    EXPECT_FALSE(reg.DeleteKey("Корень"));
    EXPECT_FALSE(reg.KeyExists("Корень"));

    // Absolute, and from the root with no key open.
    ASSERT_TRUE(reg.CreateKey("Второй\\Внутри"));
    EXPECT_TRUE(reg.DeleteKey(Abs + "\\Сосед"));
    EXPECT_FALSE(RawKeyExists(HKEY_CURRENT_USER, Path + "\\Сосед"));
    reg.CloseKey();
    // With no key open, this relative path starts at the root.
    EXPECT_TRUE(reg.DeleteKey(Path + "\\Второй"));
    EXPECT_FALSE(RawKeyExists(HKEY_CURRENT_USER, Path + "\\Второй"));

    // An empty name would be the open key or the root itself.
    ASSERT_TRUE(reg.OpenKey(Abs, false));
    EXPECT_FALSE(reg.DeleteKey(""));
    EXPECT_FALSE(reg.DeleteKey("\\"));
    EXPECT_TRUE(RawKeyExists(HKEY_CURRENT_USER, Path));
}

TEST_F(RegistryTest, KeyAndValueNames) {
    const std::string longName(1000, 'я');
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(Abs, true));
    ASSERT_TRUE(reg.CreateKey("Альфа\\Вложенный"));
    ASSERT_TRUE(reg.CreateKey("Бета"));
    ASSERT_TRUE(reg.CreateKey("gamma"));
    reg.WriteString("", "по умолчанию");
    reg.WriteString("Имя", "значение");
    reg.WriteInteger("Число", 3);
    reg.WriteBinaryData("Двоичное", "\x01", 1);
    // Value names may be far longer than the 255 characters allowed for key names.
    reg.WriteInteger(longName, 4);

    // The stale entry checks that listing replaces the vector's contents rather than appending to
    // them.
    std::vector<std::string> names{"останется?"};
    reg.GetKeyNames(names);
    // The order the system lists names in is not relied on, so both sides are sorted the same way.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"gamma", "Альфа", "Бета"}));

    reg.GetValueNames(names);
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected{"", "Имя", "Число", "Двоичное", longName};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);

    TRegKeyInfo info;
    ASSERT_TRUE(reg.GetKeyInfo(info));
    // Only direct subkeys count, not `Вложенный` under `Альфа`: 3.
    EXPECT_EQ(info.NumSubKeys, 3u);
    // Five values, the default value written under `""` included.
    EXPECT_EQ(info.NumValues, 5u);
    EXPECT_TRUE(reg.HasSubKeys());

    ASSERT_TRUE(reg.OpenKey("Бета", false));
    EXPECT_FALSE(reg.HasSubKeys());
    reg.GetKeyNames(names);
    EXPECT_TRUE(names.empty());
    reg.GetValueNames(names);
    EXPECT_TRUE(names.empty());

    TRegistry none;
    names = {"x"};
    // With no key open, the list is emptied.
    none.GetKeyNames(names);
    EXPECT_TRUE(names.empty());
    EXPECT_FALSE(none.HasSubKeys());
}

// Plain globals, because the hook needs a `WINAPI` function pointer that can capture nothing.
std::vector<HKEY> flushed;
void* realFlush = nullptr;

LONG WINAPI CountingFlush(HKEY key) {
    flushed.push_back(key);
    // The replacement records the handle, then calls the saved function so the flush still
    // happens.
    return reinterpret_cast<LONG(WINAPI*)(HKEY)>(realFlush)(key);
}

TEST_F(RegistryTest, LazyWriteOffFlushesOnClose) {
    ImportHook hook("RegFlushKey", reinterpret_cast<void*>(&CountingFlush));
    // The hook sees only calls that go through this program's import table, and stops the test if
    // the import is not found.
    ASSERT_TRUE(hook.Installed());
    // This must be set before any flush reaches `CountingFlush`, which forwards to it.
    realFlush = hook.Original;
    flushed.clear();

    {
        TRegistry lazy;
        ASSERT_TRUE(lazy.OpenKey(Abs, true));
        lazy.WriteInteger("Лениво", 1);
        lazy.CloseKey();
        ASSERT_TRUE(lazy.OpenKey(Abs, false));
    }
    // With `LazyWrite` left on, closing, reopening and destroying the object flush nothing.
    EXPECT_TRUE(flushed.empty());

    HKEY first, second;
    {
        TRegistry reg;
        reg.LazyWrite = false;
        ASSERT_TRUE(reg.OpenKey(Abs, true));
        first = reg.CurrentKey();
        reg.WriteString("Сразу", "на диск");
        reg.CloseKey();
        // One flush, on exactly the handle being closed.
        EXPECT_EQ(flushed, std::vector<HKEY>{first});
        EXPECT_EQ(reg.CurrentKey(), nullptr);

        // Opening another key and the end of the object close through the flush too.
        ASSERT_TRUE(reg.OpenKey(Abs, false));
        first = reg.CurrentKey();
        ASSERT_TRUE(reg.OpenKey("Дочерний", true));
        second = reg.CurrentKey();
        EXPECT_EQ(flushed.size(), 2u);
        // Opening the child flushed the parent handle before replacing it.
        EXPECT_EQ(flushed.back(), first);
    }
    ASSERT_EQ(flushed.size(), 3u);
    // The destructor closed the child handle through a flush as well.
    EXPECT_EQ(flushed.back(), second);

    DWORD type;
    Bytes bytes;
    ASSERT_TRUE(RawValue(HKEY_CURRENT_USER, Path, "Сразу", type, bytes));
    EXPECT_EQ(bytes, ToBytes(std::string("на диск") + '\0'));
}

TEST_F(RegistryTest, RawRoundTripsKeepTypeAndBytes) {
    struct Case {
        DWORD type;
        Bytes bytes;
    };
    const Case cases[] = {
        {REG_MULTI_SZ, ToBytes(std::string("один\0два\0\0", 10))},
        {REG_QWORD, {0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23, 0x01}},
        {REG_NONE, {}},
        {REG_NONE, {0, 1, 2}},
        {REG_BINARY, {}},
        {REG_DWORD_BIG_ENDIAN, {0, 0, 0, 5}},
        {REG_DWORD, {1, 0, 0, 0}},
        {REG_SZ, ToBytes(std::string("Текст\0", 6))},
        {REG_EXPAND_SZ, ToBytes(std::string("%TEMP%\\Файл\0", 12))},
        {REG_LINK, {1, 2, 3, 4}},
        {0x12345, {9, 8, 7}},
    };
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(Abs, true));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        reg.WriteRaw("Сырое", c.type, c.bytes);
        DWORD type = 0;
        // The pre-filled byte shows that `ReadRaw` replaces the vector instead of appending to it.
        Bytes bytes{42};
        ASSERT_TRUE(reg.ReadRaw("Сырое", type, bytes));
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(bytes, c.bytes);
        EXPECT_TRUE(reg.ValueExists("Сырое"));
        EXPECT_EQ(reg.GetDataSize("Сырое"), static_cast<int>(c.bytes.size()));

        DWORD rawType;
        Bytes raw;
        ASSERT_TRUE(RawValue(HKEY_CURRENT_USER, Path, "Сырое", rawType, raw));
        EXPECT_EQ(rawType, c.type);
        EXPECT_EQ(raw, c.bytes);
    }
    // The last case left the undefined type `0x12345`, which maps to `rdUnknown`.
    EXPECT_EQ(reg.GetDataType("Сырое"), rdUnknown);

    // An undo: the old value comes back with its own type after another type replaced it.
    reg.WriteString("Прежнее", "старое значение");
    DWORD type;
    Bytes saved;
    ASSERT_TRUE(reg.ReadRaw("Прежнее", type, saved));
    reg.WriteInteger("Прежнее", 5);
    reg.WriteRaw("Прежнее", type, saved);
    EXPECT_EQ(reg.GetDataType("Прежнее"), rdString);
    EXPECT_EQ(reg.ReadString("Прежнее"), "старое значение");
    EXPECT_EQ(StoredText(HKEY_CURRENT_USER, Path, L"Прежнее"), L"старое значение");

    type = REG_SZ;
    saved = {1};
    // A missing value reports false without raising, resets the type to `REG_NONE` and empties the
    // bytes.
    EXPECT_FALSE(reg.ReadRaw("Нет", type, saved));
    EXPECT_EQ(type, static_cast<DWORD>(REG_NONE));
    EXPECT_TRUE(saved.empty());

    TRegistry none;
    // With no key open, `ReadRaw` raises where a missing value did not.
    EXPECT_EQ(ErrorOf([&] { none.ReadRaw("x", type, saved); }), "Failed to get data for 'x'");
    EXPECT_EQ(ErrorOf([&] { none.WriteRaw("x", REG_NONE, {}); }), "Failed to set data for 'x'");
}

struct RootCase {
    HKEY key;
    // The predefined handle's value as a 32-bit number; `shortName` is null where no short form is
    // checked.
    uint32_t number;
    const char* name;
    const char* shortName;
};

// The numbers run from `0x80000000` to `0x80000006` in the order of the predefined keys.
const RootCase rootCases[] = {
    {HKEY_CLASSES_ROOT, 2147483648u, "HKEY_CLASSES_ROOT", "HKCR"},
    {HKEY_CURRENT_USER, 2147483649u, "HKEY_CURRENT_USER", "hkcu"},
    {HKEY_LOCAL_MACHINE, 2147483650u, "HKEY_LOCAL_MACHINE", "HKLM"},
    {HKEY_USERS, 2147483651u, "HKEY_USERS", "HKU"},
    {HKEY_PERFORMANCE_DATA, 2147483652u, "HKEY_PERFORMANCE_DATA", nullptr},
    {HKEY_CURRENT_CONFIG, 2147483653u, "HKEY_CURRENT_CONFIG", "HKCC"},
    {HKEY_DYN_DATA, 2147483654u, "HKEY_DYN_DATA", nullptr},
};

TEST(RegistryRoots, NumbersAndNames) {
    for (const RootCase& c : rootCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RootKeyToNumber(c.key), c.number);
        EXPECT_EQ(RootKeyFromNumber(c.number), c.key);
        EXPECT_EQ(RootKeyFromNumber(RootKeyToNumber(c.key)), c.key);
        EXPECT_EQ(RootKeyName(c.key), c.name);
        HKEY key = nullptr;
        EXPECT_TRUE(RootKeyByName(c.name, key));
        EXPECT_EQ(key, c.key);
        if (c.shortName != nullptr) {
            key = nullptr;
            EXPECT_TRUE(RootKeyByName(c.shortName, key));
            EXPECT_EQ(key, c.key);
        }
    }
    // The predefined keys are sign-extended pointers in a 64-bit build.
    if (sizeof(void*) == 8) {
        EXPECT_EQ(
            static_cast<uint64_t>(reinterpret_cast<uintptr_t>(RootKeyFromNumber(2147483650u))),
            0xFFFFFFFF80000002ull);
    }
    HKEY key = HKEY_USERS;
    EXPECT_FALSE(RootKeyByName("HKEY_NOWHERE", key));
    // A failed lookup leaves the output argument as it was.
    EXPECT_EQ(key, HKEY_USERS);
    // A handle that is not a predefined key has an empty name.
    EXPECT_EQ(RootKeyName(reinterpret_cast<HKEY>(0x1234)), "");
}

TEST_F(RegistryTest, LocalMachineRoundTrip) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(Abs, true));
    // Setting the same root keeps the key; another root closes it.
    reg.SetRootKey(HKEY_CURRENT_USER);
    EXPECT_NE(reg.CurrentKey(), nullptr);
    // The root is given as a number here, so the number-to-key conversion gets used in real calls.
    reg.SetRootKey(RootKeyFromNumber(2147483650u));
    EXPECT_EQ(reg.RootKey(), HKEY_LOCAL_MACHINE);
    EXPECT_EQ(reg.CurrentKey(), nullptr);
    EXPECT_EQ(reg.CurrentPath(), "");
    RemoveTestKey(HKEY_CURRENT_USER, Path);

    ASSERT_TRUE(reg.OpenKey(Abs, true));
    reg.WriteString("Продукт", "Кестрём");
    reg.WriteInteger("Версия", 3);
    reg.CloseKey();

    DWORD type;
    Bytes bytes;
    ASSERT_TRUE(RawValue(HKEY_LOCAL_MACHINE, Path, "Продукт", type, bytes));
    EXPECT_EQ(bytes, ToBytes(std::string("Кестрём") + '\0'));
    EXPECT_FALSE(RawKeyExists(HKEY_CURRENT_USER, Path));

    TRegistry reader;
    reader.SetRootKey(RootKeyFromNumber(RootKeyToNumber(HKEY_LOCAL_MACHINE)));
    ASSERT_TRUE(reader.OpenKeyReadOnly(Abs));
    EXPECT_EQ(reader.ReadString("Продукт"), "Кестрём");
    EXPECT_EQ(reader.ReadInteger("Версия"), 3);

    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    // The absolute path deletes the whole test key under the new root.
    EXPECT_TRUE(reg.DeleteKey(Abs));
    EXPECT_FALSE(RawKeyExists(HKEY_LOCAL_MACHINE, Path));
}

bool IsOpenHandle(HKEY key) {
    // The query succeeds only on a handle that is still open.
    return RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

TEST_F(RegistryTest, ClosesTheKeysItLeaves) {
    HKEY last;
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(Abs, true));
        const HKEY first = reg.CurrentKey();
        ASSERT_TRUE(reg.OpenKey("Дочерний", true));
        const HKEY second = reg.CurrentKey();
        // Opening the child closed the parent's handle.
        EXPECT_FALSE(IsOpenHandle(first));
        EXPECT_TRUE(IsOpenHandle(second));
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        // Changing the root closed the open key.
        EXPECT_FALSE(IsOpenHandle(second));
        reg.SetRootKey(HKEY_CURRENT_USER);
        ASSERT_TRUE(reg.OpenKeyReadOnly(Abs));
        last = reg.CurrentKey();
        EXPECT_TRUE(IsOpenHandle(last));
    }
    // The destructor closed the last key.
    EXPECT_FALSE(IsOpenHandle(last));
}

// The handle a fresh open gets; the system hands out the lowest free slot, so an operation that
// leaves a handle open moves it.
HKEY ProbeHandle() {
    HKEY key = nullptr;
    RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &key);
    RegCloseKey(key);
    return key;
}

TEST_F(RegistryTest, LeavesNoHandlesBehind) {
    {
        TRegistry setup;
        ASSERT_TRUE(setup.OpenKey(Abs + "\\Дерево\\Ветка\\Лист", true));
        setup.WriteString("Имя", "значение");
    }
    // The first exception of a process makes the C++ runtime open handles of its own.
    ErrorOf([] { throw ERegistryException("warm-up"); });
    // The baseline is taken after the setup and the warm-up, so only the steps below can move it.
    const HKEY probe = ProbeHandle();
    std::vector<std::string> names;
    DWORD type;
    Bytes bytes;
    struct Step {
        const char* what;
        std::function<void()> run;
    };
    // Each step's objects are destroyed before its check, so any handle still open afterwards is a
    // leak.
    const Step steps[] = {
        {"KeyExists", [&] { TRegistry().KeyExists(Abs + "\\Дерево"); }},
        {"KeyExists missing", [&] { TRegistry().KeyExists(Abs + "\\Нет"); }},
        {"CreateKey", [&] { TRegistry().CreateKey(Abs + "\\Новый\\Ключ"); }},
        {"OpenKey missing", [&] { TRegistry().OpenKey(Abs + "\\Нет", false); }},
        {"object with an open key", [&] { TRegistry().OpenKey(Abs + "\\Дерево", false); }},
        {"reads and names",
         [&] {
             TRegistry reg;
             reg.OpenKey(Abs + "\\Дерево\\Ветка\\Лист", false);
             reg.ReadString("Имя");
             reg.ReadRaw("Имя", type, bytes);
             reg.GetKeyNames(names);
             reg.GetValueNames(names);
             reg.HasSubKeys();
         }},
        {"DeleteKey", [&] { TRegistry().DeleteKey(Abs + "\\Дерево"); }},
        {"CreateKey failing",
         [&] { ErrorOf([] { TRegistry().CreateKey(std::string(300, 'x')); }); }},
    };
    for (const Step& step : steps) {
        step.run();
        EXPECT_EQ(ProbeHandle(), probe) << step.what;
    }
    // The `DeleteKey` step removed the tree that setup made.
    EXPECT_FALSE(RawKeyExists(HKEY_CURRENT_USER, Path + "\\Дерево"));
}

} // namespace
