// Sets of enumeration values, as the class library's sets: `{mbYes, mbNo}`, `Font.Style =
// {fsBold}`.
#pragma once

#include <cstdint>
#include <initializer_list>

// E is an enumeration whose values lie in 0..63.
template <class E> class TSet {
public:
    constexpr TSet() = default;
    constexpr TSet(std::initializer_list<E> items) {
        for (E e : items)
            bits |= Bit(e);
    }

    constexpr bool Contains(E e) const { return (bits & Bit(e)) != 0; }
    constexpr bool Empty() const { return bits == 0; }
    constexpr uint64_t Bits() const { return bits; }

    constexpr TSet& Include(E e) {
        bits |= Bit(e);
        return *this;
    }
    constexpr TSet& Exclude(E e) {
        bits &= ~Bit(e);
        return *this;
    }
    constexpr TSet& operator<<(E e) { return Include(e); }
    constexpr TSet& operator>>(E e) { return Exclude(e); }

    constexpr TSet operator+(TSet other) const { return FromBits(bits | other.bits); }
    constexpr TSet operator-(TSet other) const { return FromBits(bits & ~other.bits); }
    constexpr TSet operator*(TSet other) const { return FromBits(bits & other.bits); }
    constexpr bool operator==(const TSet&) const = default;

private:
    static constexpr uint64_t Bit(E e) { return uint64_t(1) << static_cast<unsigned>(e); }
    static constexpr TSet FromBits(uint64_t b) {
        TSet s;
        s.bits = b;
        return s;
    }
    uint64_t bits = 0;
};
