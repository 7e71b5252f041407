// Doubles to text and back (platform/Numbers.h): the texts std::to_chars and std::from_chars give,
// from {fmt} and fast_float. Expected texts run everywhere; where the C++ library has the
// floating-point std::to_chars and std::from_chars (libstdc++, MinGW's among them), a large fixed-seed
// random set and a table of edge values are compared with them as well.

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Numbers.h"
#include "support/CommaLocale.h"
#include "support/ParamName.h"

namespace {

using platform::NumberStatus;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kMax = std::numeric_limits<double>::max();
constexpr double kMinNormal = std::numeric_limits<double>::min();
constexpr double kMinDenormal = std::numeric_limits<double>::denorm_min();

std::string shortest(double value) {
    std::string out = "<";  // appending keeps what the string held
    platform::appendShortest(out, value);
    return out.substr(1);
}

std::string fixed(double value, int decimals) {
    std::string out = "<";
    platform::appendFixed(out, value, decimals);
    return out.substr(1);
}

std::string general(double value, int significantDigits) {
    std::string out = "<";
    platform::appendGeneral(out, value, significantDigits);
    return out.substr(1);
}

uint64_t bitsOf(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The double's exact bits, to name a failing value so that it can be tried again.
std::string named(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(bitsOf(value)));
    return text;
}

TEST(Numbers, AppendKeepsWhatTheTextHeld) {
    std::string out = "x=";
    platform::appendShortest(out, 0.5);
    out += " y=";
    platform::appendFixed(out, -2, 6);
    out += " z=";
    platform::appendGeneral(out, 1e20, 16);
    EXPECT_EQ(out, "x=0.5 y=-2.000000 z=1e+20");
}

struct ShortestCase {
    double value;
    const char* text;
};

TEST(Numbers, ShortestPicksTheShorterOfFixedAndScientific) {
    const ShortestCase cases[] = {
        {0.0, "0"},
        {-0.0, "-0"},
        {1, "1"},
        {-1.5, "-1.5"},
        {0.1, "0.1"},
        {1.0 / 3, "0.3333333333333333"},
        {1234.5, "1234.5"},
        {604800, "604800"},
        // A tie goes to fixed: 10000 and 1e+04, 0.001 and 1e-03 are as long.
        {10000, "10000"},
        {100000, "1e+05"},
        {0.001, "0.001"},
        {0.0001, "1e-04"},
        {0.00012, "0.00012"},
        {0.000012, "1.2e-05"},
        {1.5e-7, "1.5e-07"},
        {-2.5e-5, "-2.5e-05"},
        {1e15, "1e+15"},
        {1e16, "1e+16"},
        {1e22, "1e+22"},
        {1e23, "1e+23"},
        {123456789012, "123456789012"},
        {9007199254740992.0, "9007199254740992"},
        {12345678901234568.0, "12345678901234568"},
        // Past 2^53 an integer written in fixed form has every digit of its value, not the
        // shortest digits padded with zeros.
        {0x1p60, "1152921504606846976"},
        {-0x1p63, "-9223372036854775808"},
        {0x1p64, "18446744073709551616"},
        {0x1p70, "1180591620717411303424"},  // as long as 1.1805916207174113e+21
        {0x1p73, "9.44473296573929e+21"},
        {kMax, "1.7976931348623157e+308"},
        {-kMax, "-1.7976931348623157e+308"},
        {kMinNormal, "2.2250738585072014e-308"},
        {kMinDenormal, "5e-324"},
        {-kMinDenormal, "-5e-324"},
        {1e100, "1e+100"},
        {1e-100, "1e-100"},
        {1.25e-99, "1.25e-99"},
        {kInf, "inf"},
        {-kInf, "-inf"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
        {-std::numeric_limits<double>::quiet_NaN(), "-nan"},
    };
    for (const ShortestCase& c : cases) EXPECT_EQ(shortest(c.value), c.text) << named(c.value);
}

TEST(Numbers, FixedRoundsToNearestAtItsDecimals) {
    const ShortestCase sixDecimals[] = {
        {0.5, "0.500000"},
        {-1.25, "-1.250000"},
        {0.0, "0.000000"},
        {-0.0, "-0.000000"},
        {0.0000004, "0.000000"},
        {0.0000006, "0.000001"},
        {-0.0000001, "-0.000000"},
        // Exactly halfway in binary: to even, as printf does.
        {0.0078125, "0.007812"},
        {0.0234375, "0.023438"},
        {kMinDenormal, "0.000000"},
        {1e20, "100000000000000000000.000000"},
        {1e23, "99999999999999991611392.000000"},
        {0x1p60, "1152921504606846976.000000"},
        {kInf, "inf"},
        {-kInf, "-inf"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
    };
    for (const ShortestCase& c : sixDecimals) EXPECT_EQ(fixed(c.value, 6), c.text) << named(c.value);
    EXPECT_EQ(fixed(kMax, 6),
              "17976931348623157081452742373170435679807056752584499659891747680315726078002853876058955863276687"
              "81715404589535143824642343213268894641827684675467035375169860499105765512820762454900903893289440"
              "75868508455133942304583236903222948165808559332123348274797826204144723168738177180919299881250404"
              "026184124858368.000000");
    EXPECT_EQ(fixed(0.5, 0), "0");
    EXPECT_EQ(fixed(1.5, 0), "2");
    EXPECT_EQ(fixed(2.5, 0), "2");
    EXPECT_EQ(fixed(0.1, 20), "0.10000000000000000555");
}

TEST(Numbers, GeneralIsPrintfsSignificantDigits) {
    const ShortestCase sixteenDigits[] = {
        {604800, "604800"},
        {0.5, "0.5"},
        {-0.0, "-0"},
        {0.1, "0.1"},
        {0.30000000000000004, "0.3"},
        {1.0 / 3, "0.3333333333333333"},
        {2.0 / 3, "0.6666666666666666"},
        {123456789.123456789, "123456789.1234568"},
        {1e15, "1000000000000000"},
        {9999999999999998.0, "9999999999999998"},
        {1e16, "1e+16"},
        {1e20, "1e+20"},
        {0.0001, "0.0001"},
        {0.00001, "1e-05"},
        {kMax, "1.797693134862316e+308"},
        {kMinDenormal, "4.940656458412465e-324"},
        {0x1p60, "1.152921504606847e+18"},
        {kInf, "inf"},
        {-std::numeric_limits<double>::quiet_NaN(), "-nan"},
    };
    for (const ShortestCase& c : sixteenDigits) EXPECT_EQ(general(c.value, 16), c.text) << named(c.value);
    EXPECT_EQ(general(1234567, 6), "1.23457e+06");
    EXPECT_EQ(general(0.000123456, 3), "0.000123");
    EXPECT_EQ(general(2.5, 0), "2");
}

struct ParseCase {
    std::string text;
    NumberStatus status;
    size_t read;  // characters of the number
    double value;
};

void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << '"' << c.text.substr(0, 40) << (c.text.size() > 40 ? "...\"" : "\"");
}

class NumberParsing : public ::testing::TestWithParam<ParseCase> {};

TEST_P(NumberParsing, ReadsAsFromChars) {
    const ParseCase& c = GetParam();
    const platform::ParsedNumber parsed = platform::parseNumber(c.text);
    EXPECT_EQ(parsed.status, c.status);
    EXPECT_EQ(parsed.end - c.text.data(), static_cast<std::ptrdiff_t>(c.read));
    if (std::isnan(c.value)) {
        EXPECT_TRUE(std::isnan(parsed.value)) << parsed.value;
        EXPECT_EQ(std::signbit(parsed.value), std::signbit(c.value));
    } else {
        EXPECT_EQ(bitsOf(parsed.value), bitsOf(c.value)) << parsed.value << " for " << c.value;
    }
}

const std::string kZeros400(400, '0');

INSTANTIATE_TEST_SUITE_P(
    Table, NumberParsing,
    ::testing::Values(
        ParseCase{"0", NumberStatus::Ok, 1, 0.0}, ParseCase{"-0", NumberStatus::Ok, 2, -0.0},
        ParseCase{"42", NumberStatus::Ok, 2, 42}, ParseCase{"-2.5", NumberStatus::Ok, 4, -2.5},
        ParseCase{"1e3", NumberStatus::Ok, 3, 1000}, ParseCase{"1.5E+3", NumberStatus::Ok, 6, 1500},
        ParseCase{".5", NumberStatus::Ok, 2, 0.5}, ParseCase{"5.", NumberStatus::Ok, 2, 5},
        ParseCase{"-.5e-3", NumberStatus::Ok, 6, -0.0005}, ParseCase{"1.e5", NumberStatus::Ok, 4, 1e5},
        ParseCase{"0.1", NumberStatus::Ok, 3, 0.1},
        // An exponent without digits is not read.
        ParseCase{"1e", NumberStatus::Ok, 1, 1}, ParseCase{"1e+", NumberStatus::Ok, 1, 1},
        ParseCase{"1e-5x", NumberStatus::Ok, 4, 1e-5}, ParseCase{"2,5", NumberStatus::Ok, 1, 2},
        ParseCase{"0x10", NumberStatus::Ok, 1, 0},
        // Rounded to nearest, ties to even, however many digits decide it.
        ParseCase{"9007199254740993", NumberStatus::Ok, 16, 9007199254740992.0},
        ParseCase{"9007199254740995", NumberStatus::Ok, 16, 9007199254740996.0},
        ParseCase{"9007199254740993.00000000000000000000000000001", NumberStatus::Ok, 46, 9007199254740994.0},
        ParseCase{"12345678901234567890123", NumberStatus::Ok, 23, 12345678901234567890123.0},
        ParseCase{"1" + kZeros400 + "e-100", NumberStatus::Ok, 406, 1e300},
        ParseCase{"0." + kZeros400 + "1e350", NumberStatus::Ok, 407, 1e-51},
        // The ends of the range: the largest double, and a denormal down to half the smallest.
        ParseCase{"1.7976931348623158e308", NumberStatus::Ok, 22, kMax},
        ParseCase{"2.2250738585072014e-308", NumberStatus::Ok, 23, kMinNormal},
        ParseCase{"4e-320", NumberStatus::Ok, 6, 4e-320},
        ParseCase{"2.4703282292062328e-324", NumberStatus::Ok, 23, kMinDenormal},
        ParseCase{"-4.9406564584124654e-324", NumberStatus::Ok, 24, -kMinDenormal},
        // A zero is never out of range, whatever its exponent.
        ParseCase{"0e999999", NumberStatus::Ok, 8, 0.0},
        ParseCase{"-0.000e-99999999999999999999", NumberStatus::Ok, 28, -0.0},
        ParseCase{"0." + kZeros400, NumberStatus::Ok, 402, 0.0},
        // Out of range: infinity past the largest double, zero below half the smallest.
        ParseCase{"1.7976931348623159e308", NumberStatus::Overflow, 22, kInf},
        ParseCase{"1e400", NumberStatus::Overflow, 5, kInf},
        ParseCase{"-1e400", NumberStatus::Overflow, 6, -kInf},
        ParseCase{"1e99999999999999999999", NumberStatus::Overflow, 22, kInf},
        ParseCase{"1" + kZeros400, NumberStatus::Overflow, 401, kInf},
        ParseCase{"1" + kZeros400 + "e-10", NumberStatus::Overflow, 405, kInf},
        // Many zeros before the first digit, made up for by the exponent.
        ParseCase{"0." + std::string(1100, '0') + "1e1500", NumberStatus::Overflow, 1108, kInf},
        ParseCase{"-0." + std::string(1200, '0') + "1e1000", NumberStatus::Ok, 1209, -1e-201},
        ParseCase{"2.4703282292062327e-324", NumberStatus::Underflow, 23, 0.0},
        ParseCase{"1e-400", NumberStatus::Underflow, 6, 0.0},
        ParseCase{"-1e-400", NumberStatus::Underflow, 7, -0.0},
        ParseCase{"1e-99999999999999999999", NumberStatus::Underflow, 23, 0.0},
        ParseCase{"0." + kZeros400 + "1", NumberStatus::Underflow, 403, 0.0},
        ParseCase{"0.0001e-99999999999999999999999", NumberStatus::Underflow, 31, 0.0},
        // Infinities and NaN as from_chars reads them, in any case.
        ParseCase{"inf", NumberStatus::Ok, 3, kInf}, ParseCase{"-Infinity", NumberStatus::Ok, 9, -kInf},
        ParseCase{"INFx", NumberStatus::Ok, 3, kInf}, ParseCase{"infinit", NumberStatus::Ok, 3, kInf},
        ParseCase{"nan", NumberStatus::Ok, 3, std::numeric_limits<double>::quiet_NaN()},
        ParseCase{"-NaN", NumberStatus::Ok, 4, -std::numeric_limits<double>::quiet_NaN()},
        ParseCase{"nan(abc_1)", NumberStatus::Ok, 10, std::numeric_limits<double>::quiet_NaN()},
        ParseCase{"nan(", NumberStatus::Ok, 3, std::numeric_limits<double>::quiet_NaN()},
        // No number: nothing is read.
        ParseCase{"", NumberStatus::Invalid, 0, 0.0}, ParseCase{"-", NumberStatus::Invalid, 0, 0.0},
        ParseCase{".", NumberStatus::Invalid, 0, 0.0}, ParseCase{"-.e5", NumberStatus::Invalid, 0, 0.0},
        ParseCase{"e5", NumberStatus::Invalid, 0, 0.0}, ParseCase{"+1", NumberStatus::Invalid, 0, 0.0},
        ParseCase{" 1", NumberStatus::Invalid, 0, 0.0}, ParseCase{"--1", NumberStatus::Invalid, 0, 0.0},
        ParseCase{"in", NumberStatus::Invalid, 0, 0.0}, ParseCase{"x1", NumberStatus::Invalid, 0, 0.0}),
    qztest::PrintedName{});

TEST(Numbers, ReadsOnlyTheTextItIsGiven) {
    // The digits past the view's end are not part of the number.
    const std::string text = "12345e10";
    const platform::ParsedNumber parsed = platform::parseNumber(std::string_view(text).substr(0, 3));
    EXPECT_EQ(parsed.status, NumberStatus::Ok);
    EXPECT_EQ(parsed.end, text.data() + 3);
    EXPECT_EQ(parsed.value, 123);
}

TEST(Numbers, WriteAndReadAPointWhateverTheHostsLocale) {
    qztest::CommaLocale comma;
    ASSERT_TRUE(comma.active());
    EXPECT_EQ(shortest(-1.25), "-1.25");
    EXPECT_EQ(shortest(1.5e-7), "1.5e-07");
    EXPECT_EQ(fixed(0.5, 6), "0.500000");
    EXPECT_EQ(general(123456789.123456789, 16), "123456789.1234568");
    EXPECT_EQ(platform::parseNumber("2.5").value, 2.5);
    const std::string comma5 = "2,5";
    EXPECT_EQ(platform::parseNumber(comma5).end, comma5.data() + 1);
}

#if defined(__GLIBCXX__) && defined(__cpp_lib_to_chars)

double fromBits(uint64_t bits) {
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// What the standard library writes and reads, to compare with.
std::string standardShortest(double value) {
    char text[400];
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

std::string standardFixed(double value, int decimals) {
    char text[400];
    return std::string(text, std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals).ptr);
}

std::string standardGeneral(double value, int significantDigits) {
    char text[400];
    return std::string(
        text, std::to_chars(text, text + sizeof text, value, std::chars_format::general, significantDigits).ptr);
}

// Counts the differences of a comparison run and names the first few.
class Differences {
  public:
    explicit Differences(const char* what) : m_what(what) {}
    ~Differences() { EXPECT_EQ(m_count, 0u) << m_what << ": " << m_count << " of " << m_checked << " differ"; }
    Differences(const Differences&) = delete;
    Differences& operator=(const Differences&) = delete;

    void check(const std::string& subject, const std::string& expected, const std::string& actual) {
        ++m_checked;
        if (expected == actual) return;
        if (++m_count <= 10) ADD_FAILURE() << m_what << " of " << subject << ": " << expected << " expected, " << actual;
    }

  private:
    const char* m_what;
    size_t m_count = 0;
    size_t m_checked = 0;
};

// The three texts of a double against the standard library's: shortest, %.16g and %.6f, the forms
// the plug-in writes; %.6f for the first `fixedCount` values only, as a large double's every digit
// costs (a tenth of a millisecond under the sanitizers).
void compareTexts(const std::vector<double>& values, size_t fixedCount = SIZE_MAX) {
    Differences shortestTexts("shortest"), generalTexts("general 16"), fixedTexts("fixed 6");
    for (size_t i = 0; i < values.size(); ++i) {
        const double value = values[i];
        const std::string subject = named(value);
        shortestTexts.check(subject, standardShortest(value), shortest(value));
        generalTexts.check(subject, standardGeneral(value, 16), general(value, 16));
        if (i < fixedCount) fixedTexts.check(subject, standardFixed(value, 6), fixed(value, 6));
    }
}

std::vector<double> edgeValues() {
    std::vector<double> values = {0.0, -0.0, kMax, -kMax, kMinNormal, kMinDenormal, kInf, -kInf,
                                  std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN(),
                                  std::nextafter(kMinNormal, 0.0), 0x1p53, 0x1p53 + 2, 0x1p53 - 1};
    // Every power of two, and its neighbours.
    for (int e = -1074; e <= 1023; ++e) {
        const double power = std::ldexp(1.0, e);
        values.insert(values.end(), {power, std::nextafter(power, 0.0), std::nextafter(power, kInf)});
    }
    // Powers of ten and their neighbours, where the digit count and the form change; halves and
    // quarters of a millionth, where six decimals round.
    for (int e = -330; e <= 310; ++e) {
        const double power = std::pow(10.0, e);
        values.insert(values.end(), {power, -power, std::nextafter(power, 0.0), std::nextafter(power, kInf),
                                     5 * power, 9.5 * power, 1.25 * power});
    }
    for (int k = 0; k < 4000; ++k) values.push_back(k * 0x1p-20);
    // Integers on both sides of 2^53..2^80, each form written with every digit or the shortest.
    for (int e = 50; e <= 80; ++e) {
        const double power = std::ldexp(1.0, e);
        for (int step = -3; step <= 3; ++step) values.push_back(power + step * std::ldexp(1.0, e - 52));
    }
    return values;
}

TEST(NumbersAgainstTheStandardLibrary, EdgeValuesWriteTheSameTexts) {
    compareTexts(edgeValues());
}

TEST(NumbersAgainstTheStandardLibrary, RandomBitPatternsWriteTheSameTexts) {
    // Any bit pattern: every exponent alike, denormals, infinities and NaNs now and then. Every
    // exponent's %.6f is among the edge values already.
    std::mt19937_64 random(20240611);
    std::vector<double> values;
    for (int i = 0; i < 100000; ++i) values.push_back(fromBits(random()));
    compareTexts(values, 10000);
}

TEST(NumbersAgainstTheStandardLibrary, RandomNumbersOfGamesWriteTheSameTexts) {
    // The numbers games keep: few significant digits at a moderate scale, integers up to 2^80.
    std::mt19937_64 random(1789);
    std::vector<double> values;
    std::uniform_int_distribution<int> digits(1, 17), scale(-25, 25), bits(1, 80);
    for (int i = 0; i < 100000; ++i) {
        const uint64_t mantissa = random() % static_cast<uint64_t>(std::pow(10.0, digits(random)));
        values.push_back(static_cast<double>(mantissa) * std::pow(10.0, scale(random)));
        values.push_back(std::ldexp(static_cast<double>(random() >> 11), bits(random) - 53));
    }
    compareTexts(values);
}

std::string describeParse(const char* start, const char* end, std::errc error, double value) {
    if (error == std::errc::invalid_argument) return "invalid";
    std::string text = std::to_string(end - start) + " read, ";
    if (error == std::errc::result_out_of_range) return text + "out of range";
    char number[64];
    std::snprintf(number, sizeof number, "%016llx", static_cast<unsigned long long>(bitsOf(value)));
    return text + number;
}

// A text's reading by both, compared: status, characters read and the exact value. Out of range,
// the standard function leaves its value alone; the side (infinity or zero, with the text's sign)
// is checked against the side the text was made on, when it was made on one.
void compareReading(Differences& differences, const std::string& text, std::optional<bool> large = std::nullopt) {
    double standardValue = 0;
    const auto standard = std::from_chars(text.data(), text.data() + text.size(), standardValue);
    const platform::ParsedNumber parsed = platform::parseNumber(text);
    std::errc error = std::errc();
    if (parsed.status == NumberStatus::Invalid) error = std::errc::invalid_argument;
    if (parsed.status == NumberStatus::Overflow || parsed.status == NumberStatus::Underflow) {
        error = std::errc::result_out_of_range;
    }
    const std::string subject = '"' + text.substr(0, 60) + (text.size() > 60 ? "...\"" : "\"");
    differences.check(subject, describeParse(text.data(), standard.ptr, standard.ec, standardValue),
                      describeParse(text.data(), parsed.end, error, parsed.value));
    if (error == std::errc::result_out_of_range) {
        const bool negative = text[0] == '-';
        const double side = parsed.status == NumberStatus::Overflow ? kInf : 0.0;
        differences.check(subject + "'s value", named(negative ? -side : side), named(parsed.value));
        if (large) {
            differences.check(subject + "'s side", *large ? "overflow" : "underflow",
                              parsed.status == NumberStatus::Overflow ? "overflow" : "underflow");
        }
    }
}

TEST(NumbersAgainstTheStandardLibrary, ShortestTextsReadBackAsTheSameDoubles) {
    std::mt19937_64 random(7);
    Differences differences("reading");
    for (int i = 0; i < 300000; ++i) {
        const double value = fromBits(random());
        const std::string text = standardShortest(value);
        compareReading(differences, text);
        const platform::ParsedNumber parsed = platform::parseNumber(text);
        if (std::isnan(value)) {
            differences.check(text, "nan", std::isnan(parsed.value) ? "nan" : named(parsed.value));
        } else {
            differences.check(text, named(value), named(parsed.value));
        }
    }
}

TEST(NumbersAgainstTheStandardLibrary, EdgeTextsReadTheSame) {
    Differences differences("reading");
    for (const double value : edgeValues()) {
        compareReading(differences, standardShortest(value));
        compareReading(differences, standardGeneral(value, 17));
        compareReading(differences, standardFixed(value, 6));
        char scientific[64];
        *std::to_chars(scientific, scientific + sizeof scientific, value, std::chars_format::scientific, 25).ptr = 0;
        compareReading(differences, scientific);
    }
    // Exactly halfway between neighbouring doubles, and a little above: the last of hundreds of
    // digits decides the rounding. Long double holds the halfway points exactly.
    if constexpr (std::numeric_limits<long double>::digits >= 64) {
        for (const double value : {1.0, 0x1p53, 0x1p-1022, 0x1p-1074, 0x1.0000000000001p-1074, 0.1, 1e23, kMax}) {
            const long double ulp = std::ldexp(1.0L, std::ilogb(value) - 52 < -1074 ? -1074 : std::ilogb(value) - 52);
            const long double halfway = static_cast<long double>(value) + ulp / 2;
            char exact[1300];
            std::snprintf(exact, sizeof exact, "%.1100Le", halfway);
            std::string text = exact;
            compareReading(differences, text);
            text.insert(text.find('e'), "1");
            compareReading(differences, text);
        }
    }
    for (const char* text : {"inf", "-infinity", "NAN", "nan(0x1)", "nan(", "-", "+1", ".", "e1", "1e", "1e+x",
                             "0x1p3", "00012", "-000.000e-0", "1.7976931348623158e308", "1.7976931348623159e308",
                             "2.4703282292062327e-324", "2.4703282292062328e-324"}) {
        compareReading(differences, text);
    }
}

// A decimal text of random shape: sign, leading zeros, digits on either side of a point, an
// exponent of any size, something after it. With the power of ten of its first nonzero digit.
struct RandomText {
    std::string text;
    std::optional<int64_t> magnitude;
};

RandomText randomText(std::mt19937_64& random) {
    RandomText made;
    std::string& text = made.text;
    auto chance = [&](int percent) { return static_cast<int>(random() % 100) < percent; };
    auto digitsOf = [&](size_t count, bool zeros) {
        std::string digits;
        for (size_t i = 0; i < count; ++i) digits.push_back(zeros ? '0' : static_cast<char>('0' + random() % 10));
        return digits;
    };
    if (chance(30)) text += '-';
    const size_t longest = chance(5) ? 800 : 25;
    const std::string leading = chance(20) ? digitsOf(random() % 30, true) : "";
    std::string integer = chance(85) ? digitsOf(random() % longest, false) : "";
    std::string fraction;
    const bool point = chance(50);
    if (point) fraction = (chance(20) ? digitsOf(random() % 400, true) : "") + digitsOf(random() % longest, false);
    text += leading + integer;
    if (point) text += '.' + fraction;
    int64_t exponent = 0;
    if (chance(60)) {
        text += chance(50) ? 'e' : 'E';
        const int sign = static_cast<int>(random() % 3);
        if (sign == 1) text += '+';
        if (sign == 2) text += '-';
        const int64_t size = chance(5) ? static_cast<int64_t>(random() % 100000000) : static_cast<int64_t>(random() % 360);
        text += std::to_string(size);
        exponent = sign == 2 ? -size : size;
    }
    if (chance(20)) text += std::string("e.x-+ ")[random() % 6];
    // Where the number is: its first nonzero digit's place, when the exponent was written whole.
    const std::string digits = integer + fraction;
    const size_t first = digits.find_first_not_of('0');
    if (first != std::string::npos) {
        made.magnitude = static_cast<int64_t>(integer.size()) - 1 - static_cast<int64_t>(first) + exponent;
    }
    return made;
}

TEST(NumbersAgainstTheStandardLibrary, RandomDecimalTextsReadTheSame) {
    std::mt19937_64 random(424242);
    Differences differences("reading");
    for (int i = 0; i < 200000; ++i) {
        const RandomText made = randomText(random);
        std::optional<bool> large;
        if (made.magnitude) large = *made.magnitude > 0;
        compareReading(differences, made.text, large);
    }
}

#endif

}  // namespace
