#pragma once
// The plug-in's one formatter for log and event texts. It understands the platform's placeholders
// %@ (a text; an absent one is written "(null)"), %d, %ld (signed), %u, %lu (unsigned), %f (six
// decimals) and %%. Placeholders and arguments are checked against each other at compile time, so
// every format string in the code can be read against its documented line as it stands.

#include <array>
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace qz {

namespace detail {

enum class Placeholder : uint8_t { Object, Int, Long, ULong, UInt, Real };

template <class T>
inline constexpr bool kIsText =
    std::is_convertible_v<const T&, std::string_view> || std::is_same_v<T, std::optional<std::string>> ||
    std::is_same_v<T, const char*> || std::is_same_v<T, char*>;

template <class T>
constexpr bool accepts(Placeholder placeholder) {
    using U = std::remove_cvref_t<T>;
    constexpr bool isInteger = std::is_integral_v<U> && !std::is_same_v<U, bool> && !std::is_same_v<U, char>;
    switch (placeholder) {
        case Placeholder::Object:
            return kIsText<std::decay_t<U>>;
        case Placeholder::Int:
            return isInteger && std::is_signed_v<U> && sizeof(U) <= 4;
        case Placeholder::Long:
            return isInteger && std::is_signed_v<U> && sizeof(U) == 8;
        case Placeholder::UInt:
            return isInteger && std::is_unsigned_v<U> && sizeof(U) <= 4;
        case Placeholder::ULong:
            return isInteger && std::is_unsigned_v<U> && sizeof(U) == 8;
        case Placeholder::Real:
            return std::is_floating_point_v<U>;
    }
    return false;
}

// Not constexpr: reaching it during constant evaluation is what turns a bad format into a compile error.
void formatStringDoesNotMatchItsArguments();

struct Parsed {
    std::array<Placeholder, 16> placeholders{};
    size_t count = 0;
};

constexpr Parsed parse(std::string_view text) {
    Parsed parsed;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') continue;
        if (i + 1 >= text.size()) formatStringDoesNotMatchItsArguments();
        char c = text[++i];
        Placeholder placeholder{};
        if (c == '%') continue;
        if (c == '@') {
            placeholder = Placeholder::Object;
        } else if (c == 'd') {
            placeholder = Placeholder::Int;
        } else if (c == 'u') {
            placeholder = Placeholder::UInt;
        } else if (c == 'f') {
            placeholder = Placeholder::Real;
        } else if (c == 'l' && i + 1 < text.size() && (text[i + 1] == 'd' || text[i + 1] == 'u')) {
            placeholder = text[++i] == 'd' ? Placeholder::Long : Placeholder::ULong;
        } else {
            formatStringDoesNotMatchItsArguments();
        }
        if (parsed.count == parsed.placeholders.size()) formatStringDoesNotMatchItsArguments();
        parsed.placeholders[parsed.count++] = placeholder;
    }
    return parsed;
}

template <class... Args, size_t... I>
constexpr bool allAccepted(const Parsed& parsed, std::index_sequence<I...>) {
    return (accepts<Args>(parsed.placeholders[I]) && ...);
}

struct Arg {
    enum Kind : uint8_t { Text, Absent, Signed, Unsigned, Real } kind;
    std::string_view text;
    int64_t signedValue = 0;
    uint64_t unsignedValue = 0;
    double realValue = 0;
};

template <class T>
Arg makeArg(const T& value) {
    using U = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<U, std::optional<std::string>>) {
        return value ? Arg{Arg::Text, *value} : Arg{Arg::Absent, {}};
    } else if constexpr (std::is_array_v<U>) {
        return Arg{Arg::Text, std::string_view(value)};  // a literal or buffer: never null, ends at its NUL
    } else if constexpr (std::is_same_v<std::decay_t<U>, const char*> ||
                         std::is_same_v<std::decay_t<U>, char*>) {
        return value ? Arg{Arg::Text, std::string_view(value)} : Arg{Arg::Absent, {}};
    } else if constexpr (std::is_convertible_v<const U&, std::string_view>) {
        return Arg{Arg::Text, std::string_view(value)};
    } else if constexpr (std::is_floating_point_v<U>) {
        return Arg{Arg::Real, {}, 0, 0, static_cast<double>(value)};
    } else if constexpr (std::is_signed_v<U>) {
        return Arg{Arg::Signed, {}, static_cast<int64_t>(value)};
    } else {
        return Arg{Arg::Unsigned, {}, 0, static_cast<uint64_t>(value)};
    }
}

std::string render(std::string_view format, const Arg* args, size_t count);

}  // namespace detail

template <class... Args>
struct FormatString {
    template <class S>
    requires std::convertible_to<const S&, std::string_view>
    consteval FormatString(const S& s) : text(s) {
        const detail::Parsed parsed = detail::parse(std::string_view(s));
        if (parsed.count != sizeof...(Args) ||
            !detail::allAccepted<Args...>(parsed, std::index_sequence_for<Args...>{})) {
            detail::formatStringDoesNotMatchItsArguments();
        }
    }
    std::string_view text;
};

// Formats the arguments into the format's placeholders.
template <class... Args>
std::string format(FormatString<std::type_identity_t<Args>...> fmt, const Args&... args) {
    if constexpr (sizeof...(Args) == 0) {
        return detail::render(fmt.text, nullptr, 0);
    } else {
        const detail::Arg rendered[] = {detail::makeArg(args)...};
        return detail::render(fmt.text, rendered, sizeof...(Args));
    }
}

// The texts the platform's formatting writes for booleans in the plug-in's lines.
inline const char* YesNo(bool value) {
    return value ? "YES" : "NO";
}
inline const char* TrueFalseUpper(bool value) {
    return value ? "TRUE" : "FALSE";
}
inline const char* TrueFalse(bool value) {
    return value ? "true" : "false";
}

}  // namespace qz
