/*
 * Parses version texts by walking an index over the characters, without locale or exceptions.
 * System versions become three numbers that compare in order, while bundle versions are packed
 * into one integer. Both parsers must consume the whole text, so trailing characters make it
 * malformed.
 */
#include "platform/sim/Version.h"

#include <cctype>
#include <tuple>

namespace platform::sim {

namespace {

// The cast matters: isdigit is undefined for a negative char.
bool isDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

}  // namespace

std::optional<OSVersion> parseSystemVersion(std::string_view text) {
    int parts[3] = {0, 0, 0};
    size_t at = 0;
    for (int part = 0; part < 3; ++part) {
        size_t digits = 0;
        int value = 0;
        while (at < text.size() && isDigit(text[at])) {
            // Four digits at most keep the value below 10000, so it cannot overflow.
            if (++digits > 4) return std::nullopt;
            value = value * 10 + (text[at] - '0');
            ++at;
        }
        if (digits == 0) return std::nullopt;
        parts[part] = value;
        if (at == text.size()) return OSVersion{parts[0], parts[1], parts[2]};
        if (text[at] != '.' || part == 2) return std::nullopt;
        ++at;
    }
    return std::nullopt;
}

bool isAtLeast(const OSVersion& running, const OSVersion& wanted) {
    return std::tie(running.major, running.minor, running.patch) >= std::tie(wanted.major, wanted.minor, wanted.patch);
}

uint32_t packBundleVersion(std::string_view text) {
    // The longest valid form, such as "12.3.4f255", has ten characters.
    if (text.empty() || text.size() > 10) return 0;
    size_t at = 0;
    auto more = [&] { return at < text.size(); };

    // Major: one or two digits; a text may start with "." for major version 0.
    uint32_t major1 = 0, major2 = 0;
    if (more() && isDigit(text[at])) {
        major2 = static_cast<uint32_t>(text[at++] - '0');
        if (more() && isDigit(text[at])) {
            // A second digit moves the first to the tens: "10" gives 1 and 0.
            major1 = major2;
            major2 = static_cast<uint32_t>(text[at++] - '0');
        }
        if (more() && isDigit(text[at])) return 0;
    } else if (!(more() && text[at] == '.')) {
        return 0;
    }

    // Minor and bug-fix: one digit each, each after a ".".
    uint32_t minor = 0, bugFix = 0;
    for (uint32_t* part : {&minor, &bugFix}) {
        if (!(more() && text[at] == '.')) break;
        ++at;
        if (!(more() && isDigit(text[at]))) return 0;
        *part = static_cast<uint32_t>(text[at++] - '0');
        if (more() && isDigit(text[at])) return 0;
    }

    uint32_t stage = 0x80, build = 0;
    if (more()) {
        switch (text[at++]) {
            case 'd': stage = 0x20; break;
            case 'a': stage = 0x40; break;
            case 'b': stage = 0x60; break;
            case 'f': stage = 0x80; break;
            default: return 0;
        }
        size_t digits = 0;
        while (more() && isDigit(text[at])) {
            if (++digits > 3) return 0;
            build = build * 10 + static_cast<uint32_t>(text[at++] - '0');
        }
        // A stage letter without digits means build 0; "1.2.3b256" is refused.
        if (more() || build > 255) return 0;
    }
    // "12.3.4" packs to 0x12348000.
    return (major1 << 28) | (major2 << 24) | (minor << 20) | (bugFix << 16) | (stage << 8) | build;
}

}  // namespace platform::sim
