#include "QZMacCore/Format.h"

#include <algorithm>
#include <charconv>

#include "platform/Numbers.h"

namespace qz::detail {

std::string render(std::string_view format, const Arg* args, size_t count) {
    std::string out;
    out.reserve(format.size() + 16 * count);
    size_t next = 0;
    char number[24];  // the longest 64-bit integer, with its sign
    size_t i = 0;
    while (i < format.size()) {
        // The text up to the next placeholder in one piece.
        const size_t percent = std::min(format.find('%', i), format.size());
        out.append(format.substr(i, percent - i));
        if (percent == format.size()) break;
        // The format was checked at compile time: a '%' is never its last character.
        const char placeholder = format[percent + 1];
        i = percent + 2;
        if (placeholder == '%') {
            out.push_back('%');
            continue;
        }
        if (placeholder == 'l') ++i;  // %ld and %lu: the argument already carries its width
        const Arg& arg = args[next++];
        switch (arg.kind) {
            case Arg::Text:
                out.append(arg.text);
                break;
            case Arg::Absent:
                out.append("(null)");
                break;
            case Arg::Signed:
                out.append(number, std::to_chars(number, number + sizeof number, arg.signedValue).ptr);
                break;
            case Arg::Unsigned:
                out.append(number, std::to_chars(number, number + sizeof number, arg.unsignedValue).ptr);
                break;
            case Arg::Real:
                // Not printf: the host may have set a locale whose decimal separator is not a point.
                platform::appendFixed(out, arg.realValue, 6);
                break;
        }
    }
    (void)count;
    return out;
}

}  // namespace qz::detail
