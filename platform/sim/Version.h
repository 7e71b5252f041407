#pragma once
// Version texts of the machine and the bundle.

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/Foundation.h"

namespace platform::sim {

// "14.4.0", "10.15" or "11": one to three numbers; absent for anything else.
std::optional<OSVersion> parseSystemVersion(std::string_view text);
bool isAtLeast(const OSVersion& running, const OSVersion& wanted);

// CFBundleGetVersionNumber's packing of a bundle version into 32 bits: the major version as two BCD
// digits, the minor and bug-fix versions a nibble each, then the stage (0x20 development "d", 0x40
// alpha "a", 0x60 beta "b", 0x80 final "f" or none) and the build (0 to 255). "1.2.3" gives
// 0x01238000, "1.2.3b4" gives 0x01236004; a malformed text gives 0.
uint32_t packBundleVersion(std::string_view text);

}  // namespace platform::sim
