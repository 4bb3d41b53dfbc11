#include "CType.h"

#include <array>

uint16_t ConvFromCP = 0;
uint16_t ConvToCP = 0;

namespace {

using Table = std::array<unsigned char, 128>;

// Index: code - 128. Only the Russian letters and the number sign are mapped.
constexpr Table Make1251To866() {
    Table t{};
    for (int c = 0xC0; c <= 0xDF; ++c)
        t[c - 128] = static_cast<unsigned char>(0x80 + (c - 0xC0));
    for (int c = 0xE0; c <= 0xEF; ++c)
        t[c - 128] = static_cast<unsigned char>(0xA0 + (c - 0xE0));
    for (int c = 0xF0; c <= 0xFF; ++c)
        t[c - 128] = static_cast<unsigned char>(0xE0 + (c - 0xF0));
    t[0xA8 - 128] = 0xF0;
    t[0xB8 - 128] = 0xF1;
    t[0xB9 - 128] = 0xFC;
    return t;
}

constexpr Table Invert(const Table& forward) {
    Table t{};
    for (int i = 0; i < 128; ++i)
        if (forward[i] != 0)
            t[forward[i] - 128] = static_cast<unsigned char>(i + 128);
    return t;
}

constexpr Table To866 = Make1251To866();
constexpr Table To1251 = Invert(To866);

} // namespace

bool IsSupportedCodePage(uint16_t codePage) {
    return codePage == 866 || codePage == 1251;
}

void SetCodePages(uint16_t fromCP, uint16_t toCP) {
    if (IsSupportedCodePage(fromCP) && IsSupportedCodePage(toCP) && fromCP != toCP) {
        ConvFromCP = fromCP;
        ConvToCP = toCP;
    }
}

char ConvertHighChar(char c) {
    unsigned char code = static_cast<unsigned char>(c);
    if (ConvFromCP == 1251 && ConvToCP == 866)
        return static_cast<char>(To866[code - 128]);
    if (ConvFromCP == 866 && ConvToCP == 1251)
        return static_cast<char>(To1251[code - 128]);
    return c;
}

char ConvertChar(char c) {
    if (static_cast<unsigned char>(c) < 128)
        return c;
    char converted = ConvertHighChar(c);
    return converted == 0 ? c : converted;
}

std::string ConvertString(const std::string& s) {
    std::string result = s;
    for (char& c : result)
        c = ConvertChar(c);
    return result;
}
