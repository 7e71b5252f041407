#pragma once
// Compact JSON writing (NSJSONSerialization dataWithJSONObject:options:0 error:).

#include <optional>
#include <string>

#include "platform/Value.h"

namespace platform {

// Every control character is escaped (\n, \t, ... or \u00XX), as are '"' and '\\'; other text,
// non-ASCII included, is written as its UTF-8 bytes. Integers are exact; reals use the shortest text
// that reads back as the same double. No text (a serialisation error) for a non-finite real or a
// string that is not valid UTF-8.
std::optional<std::string> writeJSON(const Value& value);

}  // namespace platform
