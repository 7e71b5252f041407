// The leaderboard date formatter and the world reader's RFC 3339 parser against any text: no crash,
// and whatever parses writes back to a text that parses to the same whole second.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/ISO8601.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    platform::ISO8601DateFormatter formatter;
    if (auto date = formatter.dateFromString(text)) {
        auto written = formatter.stringFromDate(date);
        if (!written) std::abort();
        auto again = formatter.dateFromString(*written);
        if (!again || *again != std::floor(*date)) std::abort();
        (void)platform::dateDescription(*date);
    }
    if (auto precise = platform::parseRFC3339(text)) {
        auto written = platform::formatRFC3339Precise(*precise);
        auto again = platform::parseRFC3339(written);
        // Milliseconds, rounded: half a millisecond at most, and the rounding of a date near 2001 in
        // double precision on top.
        if (!again || std::fabs(*again - *precise) > 0.0005 + 1e-6) std::abort();
    }
    return 0;
}
