// The formatter of log and event texts: each placeholder, absent texts, %% and texts that hold
// placeholders of their own.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "QZMacCore/Format.h"
#include "support/CommaLocale.h"

namespace {

using qz::format;

// The brackets make an empty text visible: a present but empty text prints nothing between them,
// while a null pointer or empty optional prints (null).
TEST(Format, WritesTextsAsThemselvesAndAbsentTextsAsNull) {
    const std::string name = "weekly_best";
    const char* nothing = nullptr;
    char buffer[] = "mutable";
    EXPECT_EQ(format("[%@]", name), "[weekly_best]");
    EXPECT_EQ(format("[%@]", "literal"), "[literal]");
    EXPECT_EQ(format("[%@]", std::string_view("view")), "[view]");
    // The cast passes a pointer to non-const characters, a different argument type from the
    // literal and the array.
    EXPECT_EQ(format("[%@]", static_cast<char*>(buffer)), "[mutable]");
    EXPECT_EQ(format("[%@]", nothing), "[(null)]");
    EXPECT_EQ(format("[%@]", std::optional<std::string>("x")), "[x]");
    EXPECT_EQ(format("[%@]", std::optional<std::string>()), "[(null)]");
    EXPECT_EQ(format("[%@]", std::string()), "[]");
    EXPECT_EQ(format("[%@]", std::optional<std::string>("")), "[]");
}

TEST(Format, WritesIntegersInDecimalAtTheEndsOfTheirRanges) {
    EXPECT_EQ(format("%d %d %d", std::numeric_limits<int32_t>::min(), 0, std::numeric_limits<int32_t>::max()),
              "-2147483648 0 2147483647");
    // The full 64-bit range must come through even on platforms where long has 32 bits, such as
    // Windows.
    EXPECT_EQ(format("%ld %ld", std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()),
              "-9223372036854775808 9223372036854775807");
    EXPECT_EQ(format("%u %u", uint32_t{0}, std::numeric_limits<uint32_t>::max()), "0 4294967295");
    EXPECT_EQ(format("%lu", std::numeric_limits<uint64_t>::max()), "18446744073709551615");
    // uint8_t is a character type in C++, yet it has to print as the number 200, not as one
    // character.
    EXPECT_EQ(format("%d/%u", int16_t{-3}, uint8_t{200}), "-3/200");
}

TEST(Format, WritesRealsWithSixDecimals) {
    EXPECT_EQ(format("%f", 0.5), "0.500000");
    EXPECT_EQ(format("%f", -1.25f), "-1.250000");
    // Values are rounded, not cut: 0.0000004 goes down to zero and 0.0000006 up to 0.000001.
    EXPECT_EQ(format("%f", 0.0000004), "0.000000");
    EXPECT_EQ(format("%f", 0.0000006), "0.000001");
    EXPECT_EQ(format("%f", 1e20), "100000000000000000000.000000");
    // The largest double has 309 digits before the point; the point and six decimals add 7. A
    // small fixed buffer would not hold these 316 characters.
    EXPECT_EQ(format("%f", std::numeric_limits<double>::max()).size(), 309u + 7u);
    EXPECT_EQ(format("%f %f", std::numeric_limits<double>::infinity(), std::nan("")), "inf nan");
}

TEST(Format, WritesRealsWithAPointWhateverTheHostsLocale) {
    qztest::CommaLocale comma;
    // Without a comma locale in force the check below would pass without proving anything, so the
    // test stops here.
    ASSERT_TRUE(comma.active());
    EXPECT_EQ(format("%f", 12.5), "12.500000");
}

TEST(Format, WritesPercentSignsAndLeavesPlaceholdersInsideArgumentsAlone) {
    EXPECT_EQ(format("100%%"), "100%");
    // The first %% is used up as a pair, which leaves the following d as plain text; the 7
    // therefore goes to the later %d.
    EXPECT_EQ(format("%%d %d%%", 7), "%d 7%");
    // Inserted text is not scanned again. If it were, its %@ and %d would ask for arguments that
    // were not passed.
    EXPECT_EQ(format("%@", std::string("%@ %d %%")), "%@ %d %%");
    EXPECT_EQ(format("no placeholders"), "no placeholders");
    EXPECT_EQ(format(""), "");
}

TEST(Format, FillsPlaceholdersInOrderAndKeepsEmbeddedNULs) {
    EXPECT_EQ(format("%@%@%d%@", "a", std::string("b"), -1, std::optional<std::string>()), "ab-1(null)");
    // The expected length is 5: two brackets and three bytes, the NUL among them.
    EXPECT_EQ(format("[%@]", std::string("a\0b", 3)), std::string("[a\0b]", 5));
    EXPECT_EQ(format("%@ code %ld, %lu of %u", "x", int64_t{-1}, uint64_t{2}, 3u), "x code -1, 2 of 3");
}

}  // namespace
