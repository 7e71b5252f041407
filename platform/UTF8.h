#pragma once
// UTF-8 decoding that reports invalid input (the platform's text-from-bytes conversion).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Strict UTF-8: no overlong forms, no surrogates (U+D800..U+DFFF), nothing above U+10FFFF, no
// truncated sequences, no lone continuation bytes.
bool isValidUTF8(std::string_view bytes);

// Text from bytes: the same bytes when they are valid UTF-8, absent otherwise.
std::optional<std::string> stringFromUTF8Bytes(const uint8_t* bytes, size_t length);

// The length of valid UTF-8 text in UTF-16 code units, as the platform's strings measure it: one per
// character, two for a character outside the Basic Multilingual Plane.
size_t utf16Length(std::string_view text);

}  // namespace platform
