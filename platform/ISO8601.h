#pragma once
// The ISO 8601 date formatter with default options (NSISO8601DateFormatter): the internet date-time
// form of RFC 3339, in UTC, whole seconds, zone written as Z: 2024-03-04T09:00:00Z.

#include <optional>
#include <string>
#include <string_view>

#include "platform/Foundation.h"

namespace platform {

class ISO8601DateFormatter {
  public:
    // The date in the formatter's form; the fraction of a second is dropped, not rounded.
    // An absent date gives no text, as does one with no calendar form (NaN, infinite, absurdly far).
    std::optional<std::string> stringFromDate(OptionalDate date) const;
    // The same text appended to out; false, with nothing appended, where stringFromDate gives none.
    bool appendString(std::string& out, OptionalDate date) const;
    // The same text written at out, which has room for kMaxStringLength characters: its length, 0
    // where stringFromDate gives none.
    static constexpr size_t kMaxStringLength = 48;
    size_t writeString(char* out, OptionalDate date) const;
    // Accepts YYYY-MM-DDTHH:MM:SS with a zone of Z or a numeric offset (+01:00, -0530), whose
    // instant in UTC falls in the years 0000 to 9999 (what it writes); anything else gives no date.
    OptionalDate dateFromString(std::string_view text) const;
};

// Parses RFC 3339 text the same way, with an optional fraction of a second, for the world reader;
// absent for any other form, and for an instant in UTC outside the years 0000 to 9999 (rounded to
// milliseconds, as formatRFC3339Precise writes it).
OptionalDate parseRFC3339(std::string_view text);
// Whether the text is in RFC 3339 form and refused only for its instant's year.
bool isRFC3339OutsideYears(std::string_view text);
// RFC 3339 in UTC with milliseconds when the date has a fraction: 2024-03-04T09:00:00.600Z;
// "(invalid date)" for a date with no calendar form.
std::string formatRFC3339Precise(Date date);

// The platform's text form of a date, as "%@" writes it in log lines: 2024-03-04 09:00:00 +0000;
// "(invalid date)" for a date with no calendar form.
std::string dateDescription(Date date);
// The same, or absent for an absent date (so that "%@" writes "(null)").
std::optional<std::string> dateDescription(OptionalDate date);

}  // namespace platform
