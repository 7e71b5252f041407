// UTF-8 validation (text from bytes) and base64, the encoding of image payloads.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Base64.h"
#include "platform/UTF8.h"
#include "support/ParamName.h"

namespace {

// The label is needed because many rows hold bytes that cannot be printed, and std::string because
// one row has a NUL in the middle.
struct Bytes {
    const char* what;
    std::string bytes;
    bool valid;
};

void PrintTo(const Bytes& c, std::ostream* os) {
    *os << c.what;
}

class UTF8Validation : public ::testing::TestWithParam<Bytes> {};

// Both entry points must agree on each row: valid bytes come back unchanged as text, and invalid
// ones give nullopt, with no replacement characters and no partial text.
TEST_P(UTF8Validation, MatchesTheStrictDefinition) {
    const Bytes& c = GetParam();
    EXPECT_EQ(platform::isValidUTF8(c.bytes), c.valid);
    // The length is passed explicitly, so the row "a\0b" is judged on all 3 bytes and not cut at
    // the NUL.
    const auto decoded =
        platform::stringFromUTF8Bytes(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size());
    EXPECT_EQ(decoded, c.valid ? std::optional<std::string>(c.bytes) : std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Table, UTF8Validation,
    ::testing::Values(
        // Valid forms of every length, at both ends of each length's range.
        Bytes{"empty", "", true}, Bytes{"ASCII", "abc", true},
        Bytes{"NUL byte", std::string("a\0b", 3), true}, Bytes{"DEL", "\x7f", true},
        Bytes{"two bytes U+0080", "\xc2\x80", true}, Bytes{"two bytes U+07FF", "\xdf\xbf", true},
        Bytes{"three bytes U+0800", "\xe0\xa0\x80", true}, Bytes{"three bytes U+D7FF", "\xed\x9f\xbf", true},
        Bytes{"three bytes U+E000", "\xee\x80\x80", true}, Bytes{"three bytes U+FFFF", "\xef\xbf\xbf", true},
        Bytes{"four bytes U+10000", "\xf0\x90\x80\x80", true},
        Bytes{"four bytes U+10FFFF", "\xf4\x8f\xbf\xbf", true},
        Bytes{"mixed text", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80!", true},
        // Lone continuation bytes.
        Bytes{"lone 0x80", "\x80", false}, Bytes{"lone 0xBF", "a\xbf", false},
        Bytes{"continuation after a complete character", "\xc3\xa9\xa9", false},
        // Overlong forms.
        Bytes{"overlong C0 80 (NUL)", "\xc0\x80", false}, Bytes{"overlong C1 BF", "\xc1\xbf", false},
        Bytes{"overlong three-byte slash", "\xe0\x80\xaf", false},
        Bytes{"overlong three-byte U+07FF", "\xe0\x9f\xbf", false},
        Bytes{"overlong four-byte U+FFFF", "\xf0\x8f\xbf\xbf", false},
        // UTF-16 surrogates.
        Bytes{"surrogate U+D800", "\xed\xa0\x80", false}, Bytes{"surrogate U+DFFF", "\xed\xbf\xbf", false},
        Bytes{"surrogate pair", "\xed\xa0\xbd\xed\xb8\x80", false},
        // Truncated sequences, at the end and in the middle.
        Bytes{"two-byte lead alone", "\xc3", false}, Bytes{"three-byte lead and one", "\xe2\x82", false},
        Bytes{"four-byte lead and two", "\xf0\x9f\x98", false},
        Bytes{"truncated before ASCII", "\xe2\x82z", false},
        Bytes{"lead followed by a lead", "\xc3\xc3\xa9", false},
        // Beyond U+10FFFF and bytes that never occur.
        Bytes{"U+110000", "\xf4\x90\x80\x80", false}, Bytes{"F5 lead", "\xf5\x80\x80\x80", false},
        Bytes{"F8 five-byte lead", "\xf8\x88\x80\x80\x80", false}, Bytes{"FE", "\xfe", false},
        Bytes{"FF", "\xff", false}),
    qztest::PrintedName{});

// A null pointer is accepted when the length is 0, and the result is an engaged optional. Callers
// can thus tell empty input from invalid input.
TEST(UTF8Validation, EmptyBytesAreTheEmptyTextNotNone) {
    EXPECT_EQ(platform::stringFromUTF8Bytes(nullptr, 0), std::optional<std::string>(""));
}

struct Encoded {
    std::vector<uint8_t> bytes;
    const char* text;
};

// The empty row would otherwise print as nothing in a failure report.
void PrintTo(const Encoded& c, std::ostream* os) {
    *os << (*c.text ? c.text : "(empty)");
}

class Base64 : public ::testing::TestWithParam<Encoded> {};

// For the empty row data() may be null, so the encoder has to cope with a null pointer and length
// 0.
TEST_P(Base64, EncodesWithPadding) {
    const Encoded& c = GetParam();
    EXPECT_EQ(platform::base64Encode(c.bytes.data(), c.bytes.size()), c.text);
}

// Copies the characters without a terminating NUL, which would change both the length and the
// padding.
std::vector<uint8_t> ascii(const std::string& s) {
    return {s.begin(), s.end()};
}

INSTANTIATE_TEST_SUITE_P(
    Vectors, Base64,
    ::testing::Values(
        // RFC 4648 section 10.
        Encoded{ascii(""), ""}, Encoded{ascii("f"), "Zg=="}, Encoded{ascii("fo"), "Zm8="},
        Encoded{ascii("foo"), "Zm9v"}, Encoded{ascii("foob"), "Zm9vYg=="},
        Encoded{ascii("fooba"), "Zm9vYmE="}, Encoded{ascii("foobar"), "Zm9vYmFy"},
        // Lengths 1 to 4 of zero bytes and of high bytes, and the two last letters of the alphabet.
        Encoded{{0}, "AA=="}, Encoded{{0, 0}, "AAA="}, Encoded{{0, 0, 0}, "AAAA"},
        Encoded{{0, 0, 0, 0}, "AAAAAA=="}, Encoded{{0xff}, "/w=="}, Encoded{{0xff, 0xff}, "//8="},
        Encoded{{0xff, 0xff, 0xff}, "////"}, Encoded{{0xfb, 0xef, 0xbe}, "++++"},
        Encoded{{0x89, 'P', 'N', 'G'}, "iVBORw=="}),
    qztest::PrintedName{});

TEST(Base64, EncodesEveryByteValueWithoutLineBreaks) {
    std::vector<uint8_t> all(256);
    for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);
    const std::string text = platform::base64Encode(all.data(), all.size());
    // 256 bytes are 85 full triples and one byte over, so 86 groups of 4 letters.
    EXPECT_EQ(text.size(), 344u);
    EXPECT_EQ(text.substr(0, 16), "AAECAwQFBgcICQoL");
    // The last triple FC FD FE gives "/P3+", and the single FF left over gives "/w==".
    EXPECT_EQ(text.substr(text.size() - 8), "/P3+/w==");
    // The allowed set has no CR or LF, so a line break inserted anywhere would be found here.
    EXPECT_EQ(text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
              std::string::npos);
}

}  // namespace
