// The compact JSON writer that serialises the cloud store's change notifications.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "platform/JSON.h"
#include "support/CommaLocale.h"
#include "support/ParamName.h"

namespace {

using platform::Value;
using platform::writeJSON;

std::optional<std::string> json(const Value& value) {
    return writeJSON(value);
}
Value text(std::string s) {
    return Value(std::move(s));
}

struct Escape {
    std::string text;
    const char* written;
};

void PrintTo(const Escape& c, std::ostream* os) {
    *os << c.written;
}

class JSONStrings : public ::testing::TestWithParam<Escape> {};

TEST_P(JSONStrings, AreEscapedExactly) {
    EXPECT_EQ(json(text(GetParam().text)), GetParam().written);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, JSONStrings,
    ::testing::Values(Escape{"", R"("")"}, Escape{"plain words", R"("plain words")"},
                      Escape{"say \"hi\"", R"("say \"hi\"")"}, Escape{"C:\\dir\\", R"("C:\\dir\\")"},
                      Escape{"a/b", R"("a/b")"}, Escape{"\b\f\n\r\t", R"("\b\f\n\r\t")"},
                      Escape{std::string("\0", 1), R"("\u0000")"}, Escape{"\x01", R"("\u0001")"},
                      Escape{"\x0b", R"("\u000b")"}, Escape{"\x1b[0m", R"("\u001b[0m")"},
                      Escape{"\x1f", R"("\u001f")"}, Escape{"\x7f", R"("\u007f")"}, Escape{" ~", R"(" ~")"},
                      // Non-ASCII text is written as its own UTF-8 bytes, two to four per character.
                      Escape{"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
                             "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\""},
                      Escape{"\xe2\x80\xa8\xef\xbb\xbf", "\"\xe2\x80\xa8\xef\xbb\xbf\""}),
    qztest::PrintedName{});

TEST(JSONWriter, EveryControlCharacterReadsBackThroughAnotherParser) {
    for (int c = 0; c < 0x20; ++c) {
        // The string is built from a count and a character so that the zero byte is kept, and the
        // brackets show whether anything around it was lost.
        const std::string original = "<" + std::string(1, static_cast<char>(c)) + ">";
        const auto written = json(text(original));
        ASSERT_TRUE(written) << c;
        // Read as unsigned, since a plain char may be signed and bytes from 0x80 up would then
        // compare as negative.
        for (unsigned char byte : *written) EXPECT_GE(byte, 0x20) << "raw control byte written for " << c;
        EXPECT_EQ(nlohmann::json::parse(*written).get<std::string>(), original) << c;
    }
}

// One bad string refuses the whole document, whether it is a value, an array element, a dictionary
// key or nested deeper. The cases are a byte UTF-8 never uses, a cut-off sequence, an encoded
// surrogate, an overlong form and a stray continuation byte.
TEST(JSONWriter, RefusesTextThatIsNotUTF8WhereverItIs) {
    EXPECT_EQ(json(text("\xff")), std::nullopt);
    EXPECT_EQ(json(text("ok \xc3")), std::nullopt);
    EXPECT_EQ(json(Value(Value::Array{text("ok"), text("\xed\xa0\x80")})), std::nullopt);
    EXPECT_EQ(json(Value(Value::Dictionary{{"key\xc0\xaf", text("value")}})), std::nullopt);
    EXPECT_EQ(json(Value(Value::Dictionary{{"a", Value(Value::Dictionary{{"b", text("\x80")}})}})),
              std::nullopt);
}

// JSON has no notation for NaN or infinity, so a single one anywhere leaves no text at all, not a
// null in its place.
TEST(JSONWriter, RefusesNonFiniteNumbersWhereverTheyAre) {
    const double kInfinity = std::numeric_limits<double>::infinity();
    EXPECT_EQ(json(Value(std::nan(""))), std::nullopt);
    EXPECT_EQ(json(Value(kInfinity)), std::nullopt);
    EXPECT_EQ(json(Value(-kInfinity)), std::nullopt);
    EXPECT_EQ(json(Value(Value::Array{Value(1.0), Value(kInfinity)})), std::nullopt);
    EXPECT_EQ(json(Value(Value::Dictionary{{"volume", Value(std::nan(""))}})), std::nullopt);
}

TEST(JSONWriter, WritesIntegersExactlyAndRealsAsTheShortestTextThatReadsBack) {
    EXPECT_EQ(json(Value(int64_t{0})), "0");
    EXPECT_EQ(json(Value(int64_t{-42})), "-42");
    EXPECT_EQ(json(Value(std::numeric_limits<int64_t>::max())), "9223372036854775807");
    EXPECT_EQ(json(Value(std::numeric_limits<int64_t>::min())), "-9223372036854775808");
    // This is 2^53 + 1. Passing it through a double would give 9007199254740992, so integers need
    // a path of their own.
    EXPECT_EQ(json(Value(int64_t{9007199254740993})), "9007199254740993");  // not a double
    EXPECT_EQ(json(Value(0.5)), "0.5");
    EXPECT_EQ(json(Value(0.1)), "0.1");
    // A whole real is written without a point, so a reader cannot tell it from an integer.
    EXPECT_EQ(json(Value(-2.0)), "-2");
    EXPECT_EQ(json(Value(1e300)), "1e+300");
    // Widening the float keeps its error, and the resulting double is not the one nearest 0.3.
    // Writing 0.3 would read back as a different number.
    EXPECT_EQ(json(Value(static_cast<double>(0.3f))), "0.30000001192092896");
    EXPECT_EQ(json(Value(true)), "true");
    EXPECT_EQ(json(Value(false)), "false");
    EXPECT_EQ(json(Value()), "null");
}

TEST(JSONWriter, WritesAPointWhateverTheHostsLocale) {
    // A game's runtime may switch the C locale to one with a decimal comma; JSON must not follow it.
    qztest::CommaLocale comma;
    ASSERT_TRUE(comma.active());
    char printed[16];
    std::snprintf(printed, sizeof printed, "%.1f", 0.5);
    // Proves that the C library really prints a comma now; otherwise the check below would pass
    // without testing anything.
    ASSERT_STREQ(printed, "0,5");
    // In an array a decimal comma would still be valid JSON: 0,5 would silently read as two
    // numbers.
    EXPECT_EQ(json(Value(Value::Array{Value(0.5), Value(-1.25), Value(1e-7)})), "[0.5,-1.25,1e-07]");
}

TEST(JSONWriter, NestsCompactlyAndKeepsTheMapsOrder) {
    EXPECT_EQ(json(Value(Value::Array{})), "[]");
    EXPECT_EQ(json(Value(Value::Dictionary{})), "{}");
    const Value change(Value::Dictionary{
        {"NSUbiquitousKeyValueStoreChangeReasonKey", Value(int64_t{0})},
        {"NSUbiquitousKeyValueStoreChangedKeysKey", Value(Value::Array{text("coins"), text("name")})}});
    EXPECT_EQ(
        json(change),
        R"({"NSUbiquitousKeyValueStoreChangeReasonKey":0,"NSUbiquitousKeyValueStoreChangedKeysKey":["coins","name"]})");
    // With "z" ahead of "a", this value shows that keys keep the order they were given in. The
    // keys of the notification above would come out the same if sorted.
    const Value nested(Value::Dictionary{
        {"z", Value(Value::Array{Value(int64_t{1}), Value(Value::Dictionary{{"b", Value()}}),
                                 Value(Value::Array{})})},
        {"a \"q\"", text("d\n")}});
    EXPECT_EQ(json(nested), R"({"z":[1,{"b":null},[]],"a \"q\"":"d\n"})");
    // nlohmann's default object type sorts its keys, so this compares content only; the exact text
    // above is what checks the order.
    EXPECT_EQ(nlohmann::json::parse(*json(nested)),
              nlohmann::json::parse(R"({"z":[1,{"b":null},[]],"a \"q\"":"d\n"})"));
}

}  // namespace
