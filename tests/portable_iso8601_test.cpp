// The leaderboard date formatter (ISO 8601 with default options), the world reader's RFC 3339
// parser and the platform's text form of dates in log lines.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>

#include "QZMacCore/Format.h"
#include "platform/ISO8601.h"
#include "support/ParamName.h"

namespace {

using platform::Date;
using platform::OptionalDate;

// Seconds since 2001-01-01T00:00:00Z of a few instants, worked out independently.
constexpr Date k20240304T090000 = 731235600;
// One second before the reference date, so the count is negative. Rounding mistakes that stay
// hidden above zero show up here.
constexpr Date k20001231T235959 = -1;
// 31 years of 365 days and 8 leap days make 11323 days, and 11323 * 86400 = 978307200.
constexpr Date k19700101 = -978307200;
// Noon on the leap day is 59.5 days into a year of 366, so 306.5 days remain until 2001: 306.5 *
// 86400 = 26481600.
constexpr Date k20000229T120000 = -26481600;
// The last whole second that a four-digit year can name; one more gives the year 10000.
constexpr Date k99991231T235959 = 252423993599;
// 2000 Gregorian years hold 730000 days and 485 leap days. A calendar that made every fourth year
// a leap year would count 500 and land 15 days off.
constexpr Date k00010101 = -63113904000;

const platform::ISO8601DateFormatter kFormatter;

// One row serves both directions, so the date must be a whole number of seconds: the written text
// has no fraction, and a fractional date would not come back equal.
struct Written {
    Date date;
    const char* text;
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// its struct. Without it a failure would show the raw bytes of the struct.
void PrintTo(const Written& c, std::ostream* os) {
    *os << c.text;
}

class FormatterWrites : public ::testing::TestWithParam<Written> {};

TEST_P(FormatterWrites, WholeSecondsInUTCWithZAndReadsItBack) {
    const Written& c = GetParam();
    EXPECT_EQ(kFormatter.stringFromDate(c.date), std::optional<std::string>(c.text));
    EXPECT_EQ(kFormatter.dateFromString(c.text), OptionalDate(c.date));
}

// 2000 is divisible by 400 and so keeps its 29 February, unlike 1900, which the refused texts
// below cover. The other rows stand at zero, on either side of it and near the ends of the
// four-digit years.
INSTANTIATE_TEST_SUITE_P(Dates, FormatterWrites,
                         ::testing::Values(Written{k20240304T090000, "2024-03-04T09:00:00Z"},
                                           Written{0, "2001-01-01T00:00:00Z"},
                                           Written{k20001231T235959, "2000-12-31T23:59:59Z"},
                                           Written{k19700101, "1970-01-01T00:00:00Z"},
                                           Written{k20000229T120000, "2000-02-29T12:00:00Z"},
                                           Written{k99991231T235959, "9999-12-31T23:59:59Z"},
                                           Written{k00010101, "0001-01-01T00:00:00Z"}),
                         qztest::PrintedName{});

TEST(DateFormatter, DropsTheFractionOfASecondInsteadOfRounding) {
    EXPECT_EQ(kFormatter.stringFromDate(k20240304T090000 + 0.6), "2024-03-04T09:00:00Z");
    EXPECT_EQ(kFormatter.stringFromDate(k20240304T090000 + 0.999), "2024-03-04T09:00:00Z");
    // Before the reference date too: the second that holds the instant, not the nearer one.
    EXPECT_EQ(kFormatter.stringFromDate(-0.4), "2000-12-31T23:59:59Z");
    // The count is -978307200.5. Its floor, -978307201, is the last second of 1969, while cutting
    // toward zero would give 1970-01-01T00:00:00Z.
    EXPECT_EQ(kFormatter.stringFromDate(k19700101 - 0.5), "1969-12-31T23:59:59Z");
}

TEST(DateFormatter, WritesNoTextForAnAbsentDateOrOneWithoutACalendarForm) {
    EXPECT_EQ(kFormatter.stringFromDate(std::nullopt), std::nullopt);
    EXPECT_EQ(kFormatter.stringFromDate(std::nan("")), std::nullopt);
    EXPECT_EQ(kFormatter.stringFromDate(std::numeric_limits<double>::infinity()), std::nullopt);
    EXPECT_EQ(kFormatter.stringFromDate(-std::numeric_limits<double>::infinity()), std::nullopt);
    // Finite, yet far beyond what a 64-bit count of seconds can hold. Converting such a double to
    // an integer is undefined in C++, so a check for NaN and infinity alone is not enough.
    EXPECT_EQ(kFormatter.stringFromDate(1e300), std::nullopt);
    // lowest() is the most negative double. min() would be a tiny positive number, which falls in
    // the first second of 2001 and has a text.
    EXPECT_EQ(kFormatter.stringFromDate(std::numeric_limits<double>::lowest()), std::nullopt);
}

struct Offset {
    const char* text;
    Date date;
};

void PrintTo(const Offset& c, std::ostream* os) {
    *os << c.text;
}

class FormatterReadsOffsets : public ::testing::TestWithParam<Offset> {};

// Only reading is checked, because the formatter writes UTC with a Z and would not give the offset
// text back.
TEST_P(FormatterReadsOffsets, AsTheSameInstantInUTC) {
    EXPECT_EQ(kFormatter.dateFromString(GetParam().text), OptionalDate(GetParam().date));
}

// The offset is subtracted from the local time: 10:00 at +01:00 and 03:30 at -05:30 are both 09:00
// UTC. In the last row 23:59 plus 23:59 is 47:58, which is 23:58 on the next day, 38 hours and 58
// minutes after 09:00.
INSTANTIATE_TEST_SUITE_P(Zones, FormatterReadsOffsets,
                         ::testing::Values(Offset{"2024-03-04T10:00:00+01:00", k20240304T090000},
                                           Offset{"2024-03-04T03:30:00-05:30", k20240304T090000},
                                           Offset{"2024-03-04T09:00:00+00:00", k20240304T090000},
                                           Offset{"2024-03-04T09:00:00-00:00", k20240304T090000},
                                           Offset{"2024-03-04T10:00:00+0100", k20240304T090000},
                                           // The offset moves the instant across a day and a year.
                                           Offset{"2001-01-01T00:59:59+01:00", k20001231T235959},
                                           Offset{"2024-03-04T23:59:00-23:59",
                                                  k20240304T090000 + 38 * 3600 + 58 * 60}),
                         qztest::PrintedName{});

class FormatterRefuses : public ::testing::TestWithParam<const char*> {};

TEST_P(FormatterRefuses, TextInAnyOtherFormOrAnImpossibleDate) {
    EXPECT_EQ(kFormatter.dateFromString(GetParam()), std::nullopt) << GetParam();
}

// Many rows differ from an accepted text in one detail, so each pins one rule. Second 60 is
// refused, which leaves no room for leap seconds, and the offsets +24:00 and +01:60 lie just past
// the largest hour and minute.
INSTANTIATE_TEST_SUITE_P(Texts, FormatterRefuses,
                         ::testing::Values(
                             // Impossible dates and times.
                             "2023-02-29T00:00:00Z", "1900-02-29T00:00:00Z", "2024-02-30T00:00:00Z",
                             "2024-04-31T00:00:00Z", "2024-13-01T00:00:00Z", "2024-00-10T00:00:00Z",
                             "2024-03-00T00:00:00Z", "2024-03-32T00:00:00Z", "2024-03-04T24:00:00Z",
                             "2024-03-04T09:60:00Z", "2024-03-04T09:00:60Z",
                             // Wrong forms.
                             "", "2024-03-04", "2024-03-04T09:00:00", "2024-03-04T09:00Z",
                             "2024-03-04 09:00:00Z", "2024-03-04t09:00:00Z", "2024-03-04T09:00:00z",
                             "2024-3-04T09:00:00Z", "24-03-04T09:00:00Z", "2024/03/04T09:00:00Z",
                             "20240304T090000Z", " 2024-03-04T09:00:00Z", "2024-03-04T09:00:00Z ",
                             "2024-03-04T09:00:00ZZ", "2024-03-04T09:00:00+01", "2024-03-04T09:00:00+1:00",
                             "2024-03-04T09:00:00+01:0", "2024-03-04T09:00:00+01:00x",
                             "2024-03-04T09:00:00+24:00", "2024-03-04T09:00:00+01:60",
                             "2024-03-04T09:00:00 +0000", "+2024-03-04T09:00:00Z", "2024-03-04T09:00:00.Z",
                             // The default form has no fraction of a second.
                             "2024-03-04T09:00:00.600Z", "2024-03-04T09:00:00.0Z", "2024-03-04T09:00:00,5Z",
                             // Text the log lines write for dates.
                             "2024-03-04 09:00:00 +0000", "(null)"),
                         qztest::PrintedName{});

TEST(DateFormatter, ReadsEveryDayOfALeapYearAndNoDayPastTheMonthsEnd) {
    static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // 730944000 is 2024-03-01T00:00:00Z. Going back the 31 days of January and 29 of February
    // gives 725760000, the start of the year.
    Date expected = 730944000 - 60 * 86400;  // 2024-01-01T00:00:00Z
    for (int month = 1; month <= 12; ++month) {
        // Running to 32 gives even the months of 31 days one day that must be refused.
        for (int day = 1; day <= 32; ++day) {
            char text[32];
            std::snprintf(text, sizeof text, "2024-%02d-%02dT00:00:00Z", month, day);
            if (day <= kDays[month - 1]) {
                EXPECT_EQ(kFormatter.dateFromString(text), OptionalDate(expected)) << text;
                EXPECT_EQ(kFormatter.stringFromDate(expected), text);
                // Advances only after a day that exists, so the refused days at a month's end
                // leave it on the first of the next month.
                expected += 86400;
            } else {
                EXPECT_EQ(kFormatter.dateFromString(text), std::nullopt) << text;
            }
        }
    }
    // The 366 accepted days have moved the count to the first instant of the next year; a wrong
    // entry in the table of month lengths would show here as well.
    EXPECT_EQ(kFormatter.stringFromDate(expected), "2025-01-01T00:00:00Z");
}

TEST(RFC3339Reader, AcceptsFractionsThatTheFormatterRefuses) {
    // The comparison is exact. Near 7.3e8 neighbouring doubles are about 1.2e-7 apart, so the
    // parser must arrive at the same rounded sum as the addition here.
    EXPECT_EQ(platform::parseRFC3339("2024-03-04T09:00:00.600Z"), OptionalDate(k20240304T090000 + 0.6));
    EXPECT_EQ(platform::parseRFC3339("2024-03-04T10:00:00.5+01:00"), OptionalDate(k20240304T090000 + 0.5));
    EXPECT_EQ(platform::parseRFC3339("2024-03-04T09:00:00Z"), OptionalDate(k20240304T090000));
    EXPECT_EQ(platform::parseRFC3339("2024-03-04T09:00:00.Z"), std::nullopt);
    EXPECT_EQ(platform::parseRFC3339("2023-02-29T00:00:00.5Z"), std::nullopt);
    EXPECT_EQ(platform::parseRFC3339("2024-03-04T09:00:00.5"), std::nullopt);
}

// Four-digit years are all either writer writes; a date read outside them could not be read again.
TEST(DateReaders, TakeOnlyInstantsInTheYears0000To9999InUTC) {
    struct Case {
        const char* text;
        const char* precise;  // what formatRFC3339Precise writes of what parseRFC3339 read; null: refused
        bool formatterReads;  // without a fraction, the formatter reads it too
    } cases[] = {
        {"0000-01-01T00:00:00Z", "0000-01-01T00:00:00Z", true},
        {"0000-01-01T01:01:00+01:01", "0000-01-01T00:00:00Z", true},
        {"9999-12-31T23:59:59Z", "9999-12-31T23:59:59Z", true},
        {"9999-12-31T22:59:59.999-01:00", "9999-12-31T23:59:59.999Z", false},
        {"0000-01-01T00:00:00+00:01", nullptr, false},
        {"0000-01-01T01:01:00.2+0203", nullptr, false},
        {"9999-12-31T23:59:59-00:01", nullptr, false},
        {"9999-12-31T23:59:59.9996Z", nullptr, false},  // rounds to 10000-01-01T00:00:00.000Z
    };
    for (const Case& c : cases) {
        const OptionalDate read = platform::parseRFC3339(c.text);
        // A refused row must be well formed, with only its UTC instant outside the years. For
        // example, 00:00 at +00:01 on the first day of year 0000 is 23:59 of the day before.
        if (!c.precise) {
            EXPECT_EQ(read, std::nullopt) << c.text;
            EXPECT_TRUE(platform::isRFC3339OutsideYears(c.text)) << c.text;
            EXPECT_EQ(kFormatter.dateFromString(c.text), std::nullopt) << c.text;
            continue;
        }
        // An assertion rather than an expectation, because the lines below dereference the result.
        // A failure ends the whole test, including the remaining rows.
        ASSERT_TRUE(read) << c.text;
        EXPECT_FALSE(platform::isRFC3339OutsideYears(c.text)) << c.text;
        EXPECT_EQ(platform::formatRFC3339Precise(*read), c.precise) << c.text;
        // Even at the end of year 9999 doubles are about 0.00003 seconds apart, fine enough for
        // the milliseconds to survive the round trip.
        EXPECT_EQ(platform::parseRFC3339(platform::formatRFC3339Precise(*read)), read) << c.text;
        EXPECT_EQ(kFormatter.dateFromString(c.text).has_value(), c.formatterReads) << c.text;
    }
    // Text that is malformed or names an impossible day is not reported as outside the years. A
    // false result therefore does not mean that the text can be read.
    EXPECT_FALSE(platform::isRFC3339OutsideYears("2024-02-30T00:00:00Z"));
    EXPECT_FALSE(platform::isRFC3339OutsideYears("yesterday"));
}

TEST(RFC3339Writer, WritesMillisecondsOnlyWhenThereIsAFraction) {
    EXPECT_EQ(platform::formatRFC3339Precise(k20240304T090000), "2024-03-04T09:00:00Z");
    EXPECT_EQ(platform::formatRFC3339Precise(k20240304T090000 + 0.6), "2024-03-04T09:00:00.600Z");
    // 0.4 milliseconds round to zero, and the fraction is then left out altogether instead of
    // being written as .000.
    EXPECT_EQ(platform::formatRFC3339Precise(k20240304T090000 + 0.0004), "2024-03-04T09:00:00Z");
    // A fraction that rounds to a whole millisecond count of 1000 carries into the next second.
    EXPECT_EQ(platform::formatRFC3339Precise(k20001231T235959 + 0.9996), "2001-01-01T00:00:00Z");
    // The fraction counts forward from the second that holds the instant: -0.25 is second -1 plus
    // 0.75, hence .750.
    EXPECT_EQ(platform::formatRFC3339Precise(-0.25), "2000-12-31T23:59:59.750Z");
    EXPECT_EQ(platform::parseRFC3339(platform::formatRFC3339Precise(k20240304T090000 + 0.6)),
              OptionalDate(k20240304T090000 + 0.6));
    // The result here is plain text even for a date without a calendar form, where stringFromDate
    // gives nullopt.
    EXPECT_EQ(platform::formatRFC3339Precise(std::nan("")), "(invalid date)");
}

TEST(DateDescription, IsThePlatformsLogFormInUTC) {
    EXPECT_EQ(platform::dateDescription(k20240304T090000), "2024-03-04 09:00:00 +0000");
    EXPECT_EQ(platform::dateDescription(k20240304T090000 + 0.999), "2024-03-04 09:00:00 +0000");
    EXPECT_EQ(platform::dateDescription(Date{0}), "2001-01-01 00:00:00 +0000");
    EXPECT_EQ(platform::dateDescription(-0.5), "2000-12-31 23:59:59 +0000");
    // An infinite date is present but has no calendar form, so it gets a text of its own, distinct
    // from the nullopt of an absent date.
    EXPECT_EQ(platform::dateDescription(std::numeric_limits<double>::infinity()), "(invalid date)");
    // Absent dates are written "(null)" by the log lines' formatter.
    EXPECT_EQ(platform::dateDescription(OptionalDate()), std::nullopt);
    EXPECT_EQ(qz::format("start %@, next %@", platform::dateDescription(OptionalDate(k20240304T090000)),
                         platform::dateDescription(OptionalDate())),
              "start 2024-03-04 09:00:00 +0000, next (null)");
}

}  // namespace
