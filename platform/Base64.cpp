/*
 * Encodes bytes as padded Base64 without line breaks, whole triples first, then a tail of one or
 * two bytes.
 */
#include "platform/Base64.h"

namespace platform {

std::string base64Encode(const uint8_t* bytes, size_t length) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Rounds up to whole groups: 4 bytes reserve 8 characters.
    out.reserve((length + 2) / 3 * 4);
    size_t i = 0;
    // Written as i + 2 because length - 2 would wrap around for lengths 0 and 1.
    for (; i + 2 < length; i += 3) {
        uint32_t triple = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        out.push_back(kAlphabet[(triple >> 18) & 63]);
        out.push_back(kAlphabet[(triple >> 12) & 63]);
        out.push_back(kAlphabet[(triple >> 6) & 63]);
        out.push_back(kAlphabet[triple & 63]);
    }
    if (size_t rest = length - i; rest > 0) {
        // Missing bytes count as zero bits: 0x4D alone gives "TQ==", 0x4D 0x61 gives "TWE=".
        uint32_t triple = uint32_t{bytes[i]} << 16;
        if (rest == 2) triple |= uint32_t{bytes[i + 1]} << 8;
        out.push_back(kAlphabet[(triple >> 18) & 63]);
        out.push_back(kAlphabet[(triple >> 12) & 63]);
        out.push_back(rest == 2 ? kAlphabet[(triple >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

}  // namespace platform
