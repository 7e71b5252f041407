// The leaderboard date formatter and the world reader's RFC 3339 parser against any text: no crash,
// and whatever parses writes back to a text that parses to the same whole second.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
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
        // Milliseconds, rounded: half a millisecond at most, plus what the double itself cannot hold
        // at that distance from 1970 (a few units in the last place of the seconds).
        const double slack = 4 * (std::fabs(*precise) + 1e9) * std::numeric_limits<double>::epsilon();
        if (!again || std::fabs(*again - *precise) > 0.0005 + slack) std::abort();
    }
    return 0;
}
