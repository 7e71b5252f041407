#pragma once
// Doubles to text and back, in the C locale whatever the host's locale is, on every target the
// plug-in builds for: the macOS bundle's C++ library has no floating-point std::to_chars before
// macOS 13.3 and no floating-point std::from_chars at all. Each function writes what the standard
// functions named beside it write.

#include <string>
#include <string_view>

namespace platform {

// Shortest text that reads back as the same double, as std::to_chars(first, last, value) writes
// it: fixed or scientific, whichever is shorter (fixed on a tie), the exponent printf's way
// (1e+20, 1.5e-07), an integer with every digit of its value (1152921504606846976 for 2^60);
// inf, -inf, nan, -nan.
void appendShortest(std::string& out, double value);

// printf's %.Nf: exactly `decimals` decimals, rounded to nearest (std::chars_format::fixed).
void appendFixed(std::string& out, double value, int decimals);

// printf's %.Ng: `significantDigits` significant digits without trailing zeros, fixed or
// scientific by printf's rule (std::chars_format::general).
void appendGeneral(std::string& out, double value, int significantDigits);

enum class NumberStatus {
    Ok,
    Invalid,    // no number starts the text
    Overflow,   // beyond the largest double: value is ±infinity
    Underflow,  // a nonzero number below the smallest denormal: value is ±0
};

struct ParsedNumber {
    double value;
    // Past the last character of the number; the text's start when it is Invalid.
    const char* end;
    NumberStatus status;
};

// Reads a double at the start of the text as std::from_chars(first, last, value) does: an
// optional '-', then a decimal number (digits with an optional point, an optional exponent),
// inf, infinity, nan or nan(...); no white space, no '+', no hexadecimal. Rounds to nearest. A
// number out of range reports Overflow or Underflow (std::from_chars's result_out_of_range) and
// still gives the value strtod would.
ParsedNumber parseNumber(std::string_view text);

}  // namespace platform
