#include "QZMacCore/Format.h"

#include <cinttypes>
#include <cstdio>

#include "platform/Numbers.h"

namespace qz::detail {

std::string render(std::string_view format, const Arg* args, size_t count) {
    std::string out;
    out.reserve(format.size() + 16 * count);
    size_t next = 0;
    char number[64];
    for (size_t i = 0; i < format.size(); ++i) {
        char c = format[i];
        if (c != '%') {
            out.push_back(c);
            continue;
        }
        char placeholder = format[++i];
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
                std::snprintf(number, sizeof number, "%" PRId64, arg.signedValue);
                out.append(number);
                break;
            case Arg::Unsigned:
                std::snprintf(number, sizeof number, "%" PRIu64, arg.unsignedValue);
                out.append(number);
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
