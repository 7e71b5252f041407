#pragma once
// Standard base64 (RFC 4648, with padding, no line breaks).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

std::string base64Encode(const uint8_t* bytes, size_t length);
// The bytes of padded base64 text; absent for anything else (a wrong length, a character outside the
// alphabet, data after the padding).
std::optional<std::vector<uint8_t>> base64Decode(const std::string& text);

}  // namespace platform
