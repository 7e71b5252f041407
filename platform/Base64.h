#pragma once
// Standard base64 (RFC 4648, with padding, no line breaks).

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

std::string base64Encode(const uint8_t* bytes, size_t length);

}  // namespace platform
