#include "platform/Numbers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <system_error>

#include <fast_float/fast_float.h>
#include <fmt/format.h>

namespace platform {

namespace {

// inf, -inf, nan, -nan: what the standard functions write, whichever library formats the rest.
bool appendNonFinite(std::string& out, double value) {
    if (std::isfinite(value)) return false;
    if (std::signbit(value)) out.push_back('-');
    out.append(std::isnan(value) ? "nan" : "inf");
    return true;
}

// A nonzero finite double's shortest digits, without leading or trailing zeros, and the power of
// ten of the first of them: 1.5e-07 is {"15", -7}.
struct ShortestDigits {
    char digits[40];
    int count = 0;
    int exponent = 0;
};

// From {fmt}'s shortest text, read back rather than taken as it is: where it switches to
// scientific form differs from std::to_chars (and may differ between its versions), its digits
// do not.
ShortestDigits shortestDigits(double value) {
    char text[40];
    const auto written = fmt::format_to_n(text, sizeof text, "{}", value);
    const size_t length = std::min(written.size, sizeof text);
    ShortestDigits shortest;
    int integerDigits = 0;
    int leadingZeros = 0;
    bool afterPoint = false;
    size_t at = text[0] == '-' ? 1 : 0;
    for (; at < length && text[at] != 'e'; ++at) {
        const char c = text[at];
        if (c == '.') {
            afterPoint = true;
            continue;
        }
        if (!afterPoint) ++integerDigits;
        if (shortest.count == 0 && c == '0') {
            ++leadingZeros;
        } else if (shortest.count < static_cast<int>(sizeof shortest.digits)) {
            shortest.digits[shortest.count++] = c;
        }
    }
    int exponent = 0;
    if (at < length) {  // e, a sign, digits
        const bool negative = text[++at] == '-';
        if (text[at] == '-' || text[at] == '+') ++at;
        for (; at < length; ++at) exponent = exponent * 10 + (text[at] - '0');
        if (negative) exponent = -exponent;
    }
    while (shortest.count > 0 && shortest.digits[shortest.count - 1] == '0') --shortest.count;
    shortest.exponent = integerDigits - 1 - leadingZeros + exponent;
    return shortest;
}

void appendExponent(std::string& out, int exponent) {
    out.push_back('e');
    out.push_back(exponent < 0 ? '-' : '+');
    const int magnitude = std::abs(exponent);
    if (magnitude >= 100) out.push_back(static_cast<char>('0' + magnitude / 100));
    out.push_back(static_cast<char>('0' + magnitude / 10 % 10));
    out.push_back(static_cast<char>('0' + magnitude % 10));
}

// The power of ten of the first nonzero digit of a decimal number's text ("0.004" is -3,
// "12e5" is 6), saturated far beyond any double's; absent when every digit is zero.
std::optional<int64_t> decimalMagnitude(const char* first, const char* last) {
    constexpr int64_t kFar = 1'000'000'000;
    if (first < last && *first == '-') ++first;
    int64_t integerDigits = 0;
    int64_t position = 0;  // of the digit at hand, counted over integer and fraction digits
    std::optional<int64_t> firstNonzero;
    bool afterPoint = false;
    for (; first < last && *first != 'e' && *first != 'E'; ++first) {
        if (*first == '.') {
            afterPoint = true;
            continue;
        }
        if (!afterPoint && integerDigits < kFar) ++integerDigits;
        if (!firstNonzero && *first != '0') firstNonzero = position;
        if (position < kFar) ++position;
    }
    if (!firstNonzero) return std::nullopt;
    int64_t exponent = 0;
    if (first < last) {
        ++first;
        const bool negative = first < last && *first == '-';
        if (first < last && (*first == '-' || *first == '+')) ++first;
        for (; first < last; ++first) exponent = std::min(kFar, exponent * 10 + (*first - '0'));
        if (negative) exponent = -exponent;
    }
    return integerDigits - 1 - *firstNonzero + exponent;
}

}  // namespace

void appendShortest(std::string& out, double value) {
    if (appendNonFinite(out, value)) return;
    if (value == 0) {
        out.append(std::signbit(value) ? "-0" : "0");
        return;
    }
    const ShortestDigits shortest = shortestDigits(value);
    const int n = shortest.count;
    const int e = shortest.exponent;
    const int scientificLength = n + (n > 1 ? 1 : 0) + 2 + (std::abs(e) >= 100 ? 3 : 2);
    const int fixedLength = e >= n - 1 ? e + 1 : e >= 0 ? n + 1 : n + 1 - e;
    if (value < 0) out.push_back('-');
    if (fixedLength > scientificLength) {
        out.push_back(shortest.digits[0]);
        if (n > 1) {
            out.push_back('.');
            out.append(shortest.digits + 1, static_cast<size_t>(n - 1));
        }
        appendExponent(out, e);
    } else if (e >= n) {
        // An integer past its shortest digits: std::to_chars writes its exact value, as %.0f
        // would (2^60 is 1152921504606846976, not 1152921504606847000).
        fmt::format_to(std::back_inserter(out), "{:.0f}", std::fabs(value));
    } else if (e == n - 1) {
        out.append(shortest.digits, static_cast<size_t>(n));
    } else if (e >= 0) {
        out.append(shortest.digits, static_cast<size_t>(e + 1));
        out.push_back('.');
        out.append(shortest.digits + e + 1, static_cast<size_t>(n - e - 1));
    } else {
        out.append("0.");
        out.append(static_cast<size_t>(-e - 1), '0');
        out.append(shortest.digits, static_cast<size_t>(n));
    }
}

void appendFixed(std::string& out, double value, int decimals) {
    if (appendNonFinite(out, value)) return;
    fmt::format_to(std::back_inserter(out), "{:.{}f}", value, decimals);
}

void appendGeneral(std::string& out, double value, int significantDigits) {
    if (appendNonFinite(out, value)) return;
    fmt::format_to(std::back_inserter(out), "{:.{}g}", value, significantDigits);
}

ParsedNumber parseNumber(std::string_view text) {
    const char* first = text.data();
    const char* last = first + text.size();
    double value = 0;
    const auto result = fast_float::from_chars(first, last, value);
    if (result.ec != std::errc() && result.ec != std::errc::result_out_of_range) {
        return {0, first, NumberStatus::Invalid};
    }
    // Infinities and NaN are read as they are written; only a decimal number can be out of range.
    const char* number = first < last && *first == '-' ? first + 1 : first;
    const bool decimal = number < last && (*number == '.' || (*number >= '0' && *number <= '9'));
    // Older fast_float versions give ±infinity or ±0 without reporting the range; newer ones report
    // it. Either way the text itself tells a true zero, and overflow from underflow.
    if (!decimal || (result.ec == std::errc() && std::isfinite(value) && value != 0)) {
        return {value, result.ptr, NumberStatus::Ok};
    }
    const std::optional<int64_t> magnitude = decimalMagnitude(first, result.ptr);
    const bool negative = *first == '-';
    if (!magnitude) return {negative ? -0.0 : 0.0, result.ptr, NumberStatus::Ok};
    if (*magnitude > 0) {
        return {negative ? -HUGE_VAL : HUGE_VAL, result.ptr, NumberStatus::Overflow};
    }
    return {negative ? -0.0 : 0.0, result.ptr, NumberStatus::Underflow};
}

}  // namespace platform
