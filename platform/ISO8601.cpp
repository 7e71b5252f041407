/*
 * Turns UTC dates into ISO 8601 and RFC 3339 text and back, with a date held as seconds from
 * 2001-01-01, fraction included. Reading runs through parse, which checks the fields, applies the
 * zone offset and then refuses instants that the writers could not give in four-digit years.
 * Writing first asks hasCalendarForm, then shifts to 1970-based whole seconds and splits them with
 * civilFromUnixSeconds. No state is kept between calls, so they may come in any order.
 */
#include "platform/ISO8601.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace platform {

namespace {

// Seconds between 1970-01-01 and the platform's reference date 2001-01-01.
constexpr double kReferenceDateOffset = 978307200.0;

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian calendar).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, which puts the leap day last: 2000-02-29 becomes day 365 of
    // the year 1999.
    y -= m <= 2;
    // Integer division truncates toward zero, so negative years are shifted first to get the
    // floor: year -1 falls in era -1 with yoe 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Months from March repeat in groups of five with 153 days, hence the 153 and 5. The unsigned
    // sum with -3 wraps round to m - 3.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days, and 719468 days separate 0000-03-01 from 1970-01-01.
    // For 1970-01-01, era 4 and doe 135080 give 584388 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

struct Civil {
    int64_t year;
    unsigned month, day, hour, minute, second;
};

Civil civilFromUnixSeconds(int64_t seconds) {
    // Rounds down so that rest stays within 0 to 86399: -1 gives day -1 and rest 86399, which is
    // 1969-12-31 23:59:59.
    int64_t days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
    int64_t rest = seconds - days * 86400;
    int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days before dividing by 365. Without the corrections the last day of an
    // era, 146096, would give year 400 instead of 399.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    Civil c{};
    c.day = doy - (153 * mp + 2) / 5 + 1;
    c.month = mp < 10 ? mp + 3 : mp - 9;
    // January and February close the March-based year, so they belong to the next civil year.
    c.year = static_cast<int64_t>(yoe) + era * 400 + (c.month <= 2);
    c.hour = static_cast<unsigned>(rest / 3600);
    c.minute = static_cast<unsigned>(rest % 3600 / 60);
    c.second = static_cast<unsigned>(rest % 60);
    return c;
}

bool isLeap(int64_t y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

unsigned daysInMonth(int64_t y, unsigned m) {
    static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : kDays[m - 1];
}

// The first and the last second the four-digit form can hold: 0000-01-01T00:00:00Z and
// 9999-12-31T23:59:59Z, in seconds since 1970.
constexpr int64_t kFirstWritableSecond = -62167219200;
constexpr int64_t kLastWritableSecond = 253402300799;

// Whether both writers give a four-digit year for the date: the formatter drops the fraction, the
// precise writer rounds it to milliseconds (which can carry into the next second). A date read
// outside these years could not be read again once written.
bool writesInFourDigits(Date date) {
    const double seconds = date + kReferenceDateOffset;
    double whole = std::floor(seconds);
    if (whole < static_cast<double>(kFirstWritableSecond)) return false;
    if (std::lround((seconds - whole) * 1000) == 1000) whole += 1;
    return whole <= static_cast<double>(kLastWritableSecond);
}

// OutsideYears means well-formed text whose instant, once in UTC, leaves the years 0000 to 9999,
// as 9999-12-31T23:59:59-01:00 does.
enum class Parsed { Date, OutsideYears, Malformed };

// Reads exactly count ASCII digits, and fails if the text ends sooner. The value may be partly
// overwritten on failure.
bool digits(std::string_view text, size_t at, size_t count, unsigned& value) {
    if (at + count > text.size()) return false;
    value = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + static_cast<unsigned>(text[i] - '0');
    }
    return true;
}

Parsed parse(std::string_view text, bool allowFraction, Date& result) {
    unsigned year, month, day, hour, minute, second;
    // The length test must precede the direct indexing. The shortest valid text has 20 characters,
    // ending in Z, so text[19] exists below as well.
    if (!digits(text, 0, 4, year) || text.size() < 20 || text[4] != '-' || !digits(text, 5, 2, month) ||
        text[7] != '-' || !digits(text, 8, 2, day) || text[10] != 'T' || !digits(text, 11, 2, hour) ||
        text[13] != ':' || !digits(text, 14, 2, minute) || text[16] != ':' || !digits(text, 17, 2, second)) {
        return Parsed::Malformed;
    }
    // The month is checked before daysInMonth, which indexes its table with it. A leap second,
    // written as 60, is refused.
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59 ||
        second > 59) {
        return Parsed::Malformed;
    }
    size_t at = 19;
    double fraction = 0;
    if (text[at] == '.') {
        if (!allowFraction) return Parsed::Malformed;
        size_t start = ++at;
        double scale = 0.1;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            fraction += (text[at] - '0') * scale;
            scale /= 10;
            ++at;
        }
        if (at == start) return Parsed::Malformed;
    }
    // A fraction can run to the end of the text, leaving no zone to read.
    if (at >= text.size()) return Parsed::Malformed;
    int64_t offset = 0;
    if (text[at] == 'Z') {
        ++at;
    } else if (text[at] == '+' || text[at] == '-') {
        int sign = text[at] == '+' ? 1 : -1;
        unsigned oh, om;
        if (!digits(text, at + 1, 2, oh)) return Parsed::Malformed;
        size_t minutesAt = at + 3;
        // The colon is optional: +05:30 and +0530 both give 19800 seconds.
        if (minutesAt < text.size() && text[minutesAt] == ':') ++minutesAt;
        if (!digits(text, minutesAt, 2, om) || oh > 23 || om > 59) return Parsed::Malformed;
        offset = sign * (static_cast<int64_t>(oh) * 3600 + om * 60);
        at = minutesAt + 2;
    } else {
        return Parsed::Malformed;
    }
    if (at != text.size()) return Parsed::Malformed;
    // The offset is subtracted to reach UTC: 2001-01-01T01:00:00+01:00 gives 978307200, hence a
    // result of 0.
    int64_t unixSeconds =
        daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second - offset;
    result = static_cast<double>(unixSeconds) - kReferenceDateOffset + fraction;
    return writesInFourDigits(result) ? Parsed::Date : Parsed::OutsideYears;
}

OptionalDate parsed(std::string_view text, bool allowFraction) {
    Date date = 0;
    if (parse(text, allowFraction, date) != Parsed::Date) return std::nullopt;
    return date;
}

// Dates whose seconds fit the calendar arithmetic (about 30 million years either side); NaN, the
// infinities and anything beyond have no calendar form.
bool hasCalendarForm(Date date) {
    // The bound also keeps the later conversions to int64_t defined.
    return std::isfinite(date) && std::fabs(date) < 1e15;
}

Civil civilOf(Date date) {
    // Floor matters before 1970: half a second earlier must give 23:59:59, where truncation would
    // give midnight of the next day.
    return civilFromUnixSeconds(static_cast<int64_t>(std::floor(date + kReferenceDateOffset)));
}

// Two digits of a value below 100 at out.
void putTwoDigits(char* out, unsigned value) {
    out[0] = static_cast<char>('0' + value / 10);
    out[1] = static_cast<char>('0' + value % 10);
}

}  // namespace

std::optional<std::string> ISO8601DateFormatter::stringFromDate(OptionalDate date) const {
    std::string text;
    if (!appendString(text, date)) return std::nullopt;
    return text;
}

// A date that is absent or has no calendar form leaves out unchanged and answers false.
bool ISO8601DateFormatter::appendString(std::string& out, OptionalDate date) const {
    char text[kMaxStringLength];
    const size_t length = writeString(text, date);
    out.append(text, length);
    return length > 0;
}

// Returns the number of characters written, 0 for none. The caller must go by this length, as the
// four-digit path adds no terminating null.
size_t ISO8601DateFormatter::writeString(char* text, OptionalDate date) const {
    if (!date || !hasCalendarForm(*date)) return 0;
    const Civil c = civilOf(*date);
    if (c.year < 0 || c.year > 9999) {
        // Beyond four digits (or before year 0): printf's padding and sign, rare enough to cost it.
        const int length =
            std::snprintf(text, kMaxStringLength, "%04lld-%02u-%02uT%02u:%02u:%02uZ",
                          static_cast<long long>(c.year), c.month, c.day, c.hour, c.minute, c.second);
        // snprintf reports the length it needed, not what fitted. Within hasCalendarForm a year
        // takes up to eight digits and a sign, so the buffer needs 26 characters with the null.
        return static_cast<size_t>(length);
    }
    // Entry joins write one date each: fixed width, digit by digit.
    const unsigned year = static_cast<unsigned>(c.year);
    putTwoDigits(text, year / 100);
    putTwoDigits(text + 2, year % 100);
    text[4] = '-';
    putTwoDigits(text + 5, c.month);
    text[7] = '-';
    putTwoDigits(text + 8, c.day);
    text[10] = 'T';
    putTwoDigits(text + 11, c.hour);
    text[13] = ':';
    putTwoDigits(text + 14, c.minute);
    text[16] = ':';
    putTwoDigits(text + 17, c.second);
    text[19] = 'Z';
    return 20;
}

OptionalDate ISO8601DateFormatter::dateFromString(std::string_view text) const {
    return parsed(text, false);
}

OptionalDate parseRFC3339(std::string_view text) {
    return parsed(text, true);
}

// Separates out-of-range dates from malformed text, both of which parseRFC3339 answers with no
// date.
bool isRFC3339OutsideYears(std::string_view text) {
    Date date = 0;
    return parse(text, true, date) == Parsed::OutsideYears;
}

std::string formatRFC3339Precise(Date date) {
    if (!hasCalendarForm(date)) return "(invalid date)";
    double whole = std::floor(date + kReferenceDateOffset);
    // Rounding can reach 1000: 12.9996 seconds must become 13, not 12 with a four-digit fraction.
    int millis = static_cast<int>(std::lround((date + kReferenceDateOffset - whole) * 1000));
    if (millis == 1000) {
        whole += 1;
        millis = 0;
    }
    Civil c = civilFromUnixSeconds(static_cast<int64_t>(whole));
    char buffer[48];
    // Whole seconds are written without a fraction, so dateFromString can read them too.
    if (millis == 0) {
        std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02uT%02u:%02u:%02uZ",
                      static_cast<long long>(c.year), c.month, c.day, c.hour, c.minute, c.second);
    } else {
        std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02uT%02u:%02u:%02u.%03dZ",
                      static_cast<long long>(c.year), c.month, c.day, c.hour, c.minute, c.second, millis);
    }
    return buffer;
}

std::string dateDescription(Date date) {
    if (!hasCalendarForm(date)) return "(invalid date)";
    Civil c = civilOf(date);
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02u %02u:%02u:%02u +0000",
                  static_cast<long long>(c.year), c.month, c.day, c.hour, c.minute, c.second);
    return buffer;
}

std::optional<std::string> dateDescription(OptionalDate date) {
    if (!date) return std::nullopt;
    // Dereferencing selects the Date overload, so this does not call itself. A date present but
    // not finite gives "(invalid date)", not an empty optional.
    return dateDescription(*date);
}

}  // namespace platform
