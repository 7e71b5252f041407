/*
 * Checks and measures UTF-8 by its lead bytes. isValidUTF8 decodes each sequence to a code point
 * to judge it, stringFromUTF8Bytes copies bytes only after that check, and utf16Length counts
 * without checking, so its text must already be valid.
 */
#include "platform/UTF8.h"

namespace platform {

bool isValidUTF8(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t n = bytes.size();
    size_t i = 0;
    while (i < n) {
        unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t extra;
        uint32_t code;
        uint32_t minimum;
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1, code = c & 0x1F, minimum = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2, code = c & 0x0F, minimum = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3, code = c & 0x07, minimum = 0x10000;
        } else {
            return false;  // continuation byte, overlong lead (C0, C1) or beyond U+10FFFF
        }
        // n - i counts the lead byte too, so it must exceed extra: E2 82 at the end leaves 2 with
        // extra 2, and is refused before p[i + k] could read past the end.
        if (n - i <= extra) return false;
        for (size_t k = 1; k <= extra; ++k) {
            unsigned char next = p[i + k];
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        // The lead byte alone can't rule these out: E0 80 80 decodes to 0, below 0x800, and ED A0
        // 80 to the surrogate 0xD800.
        if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

std::optional<std::string> stringFromUTF8Bytes(const uint8_t* bytes, size_t length) {
    // Returns before the pointer is used, so bytes may be null when length is 0.
    if (length == 0) return std::string();
    std::string_view view(reinterpret_cast<const char*>(bytes), length);
    if (!isValidUTF8(view)) return std::nullopt;
    return std::string(view);
}

size_t utf16Length(std::string_view text) {
    size_t units = 0;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) == 0x80) continue;  // a continuation byte belongs to the unit before
        units += byte >= 0xF0 ? 2 : 1;        // four-byte sequences are surrogate pairs
    }
    return units;
}

}  // namespace platform
