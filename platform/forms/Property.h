// Field-like members with a getter and a setter, so that code reads as the class library's does:
// `Form->Caption = "..."; if (Button->Enabled) ...; Label->Left = Label->Left + 8;`
#pragma once

#include <type_traits>

namespace property_detail {

template <class M> struct Getter;
template <class C, class R> struct Getter<R (C::*)() const> {
    using Class = C;
    using Type = std::remove_cvref_t<R>;
};

} // namespace property_detail

// Get is `T (C::*)() const`, Set is `void (C::*)(const T&)` or `void (C::*)(T)`; both may be
// virtual. The property is bound to its object at construction (`Property<...> Caption{this};`)
// and cannot be copied: assigning one property to another copies the value.
template <auto Get, auto Set> class Property {
    using Class = typename property_detail::Getter<decltype(Get)>::Class;

public:
    using Type = typename property_detail::Getter<decltype(Get)>::Type;

    explicit Property(Class* owner) : Owner(owner) {}
    Property(const Property&) = delete;

    Property& operator=(const Property& other) {
        (Owner->*Set)(other.Value());
        return *this;
    }
    Property& operator=(const Type& value) {
        (Owner->*Set)(value);
        return *this;
    }

    Type Value() const { return (Owner->*Get)(); }
    operator Type() const { return Value(); }
    // Explicit read, for templates and member calls: `Form->Caption().size()`.
    Type operator()() const { return Value(); }
    Type operator->() const requires std::is_pointer_v<Type> { return Value(); }

    template <class U> Property& operator+=(const U& value) {
        (Owner->*Set)(Value() + value);
        return *this;
    }
    template <class U> Property& operator-=(const U& value) {
        (Owner->*Set)(Value() - value);
        return *this;
    }

    // Class types (texts, sets) do not take part in built-in operators through the conversion.
    friend bool operator==(const Property& p, const Type& value) requires std::is_class_v<Type> {
        return p.Value() == value;
    }
    friend Type operator+(const Property& p, const Type& value) requires std::is_class_v<Type> {
        return p.Value() + value;
    }
    friend Type operator+(const Type& value, const Property& p) requires std::is_class_v<Type> {
        return value + p.Value();
    }

private:
    Class* Owner;
};

// A property that can only be read.
template <auto Get> class ReadOnlyProperty {
    using Class = typename property_detail::Getter<decltype(Get)>::Class;

public:
    using Type = typename property_detail::Getter<decltype(Get)>::Type;

    explicit ReadOnlyProperty(Class* owner) : Owner(owner) {}
    ReadOnlyProperty(const ReadOnlyProperty&) = delete;
    ReadOnlyProperty& operator=(const ReadOnlyProperty&) = delete;

    Type Value() const { return (Owner->*Get)(); }
    operator Type() const { return Value(); }
    Type operator()() const { return Value(); }
    Type operator->() const requires std::is_pointer_v<Type> { return Value(); }
    friend bool operator==(const ReadOnlyProperty& p,
                           const Type& value) requires std::is_class_v<Type> {
        return p.Value() == value;
    }

private:
    Class* Owner;
};
