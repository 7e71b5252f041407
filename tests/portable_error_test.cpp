// The platform's error object (its localized texts and text form) and the text form of values that
// log lines write for user information.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/Error.h"
#include "platform/Value.h"
#include "support/CommaLocale.h"

namespace {

using platform::Value;

// With an empty user-information map, every text comes from the domain and the code alone. The
// description falls back to a generic sentence, while the suggestion and the reason have no
// fallback and answer nullopt, so a caller can tell "none given" from an empty text.
TEST(Error, WithoutUserInformationHasThePlatformsGenericDescriptionAndNoOtherTexts) {
    const platform::Error error("GKErrorDomain", 3);
    EXPECT_EQ(error.code(), 3);
    EXPECT_EQ(error.domain(), "GKErrorDomain");
    EXPECT_TRUE(error.userInfo().empty());
    // The apostrophe is U+2019, not the ASCII one. The comparison is exact, so typing a plain '
    // here would fail.
    EXPECT_EQ(error.localizedDescription(),
              "The operation couldn\u2019t be completed. (GKErrorDomain error 3.)");
    EXPECT_EQ(error.localizedRecoverySuggestion(), std::nullopt);
    EXPECT_EQ(error.localizedFailureReason(), std::nullopt);
    // The text form ends after the quoted description: an empty map adds no " UserInfo={}".
    EXPECT_EQ(error.description(),
              "Error Domain=GKErrorDomain Code=3 \"The operation couldn\u2019t be completed. (GKErrorDomain "
              "error 3.)\"");
}

// A given description replaces the whole generic sentence, so neither the domain nor the code 6
// shows in localizedDescription().
TEST(Error, TakesItsLocalizedTextsFromTheUserInformation) {
    const platform::Error error(
        "GKErrorDomain", 6,
        {{"NSLocalizedDescription", Value("The requested operation could not be completed "
                                          "because local player has not been authenticated.")},
         {"NSLocalizedRecoverySuggestion", Value("Sign in.")},
         {"NSLocalizedFailureReason", Value("Not signed in.")}});
    EXPECT_EQ(
        error.localizedDescription(),
        "The requested operation could not be completed because local player has not been authenticated.");
    EXPECT_EQ(error.localizedRecoverySuggestion(), "Sign in.");
    EXPECT_EQ(error.localizedFailureReason(), "Not signed in.");
}

// An entry of the wrong type counts as absent. The integer 5 is not turned into "5" and an array
// holding a text is not unwrapped, so the description falls back and the reason stays nullopt.
TEST(Error, IgnoresLocalizedEntriesThatAreNotTexts) {
    const platform::Error error("D", -1,
                                {{"NSLocalizedDescription", Value(int64_t{5})},
                                 {"NSLocalizedFailureReason", Value(Value::Array{Value("x")})}});
    EXPECT_EQ(error.localizedDescription(), "The operation couldn\u2019t be completed. (D error -1.)");
    EXPECT_EQ(error.localizedFailureReason(), std::nullopt);
}

TEST(Error, DescriptionShowsCodeDomainDescriptionAndUserInformationInOrder) {
    // Neither key is one of the localized ones, so the generic sentence is used and both entries
    // appear only in the UserInfo part. A key with a space stays unquoted there, unlike in
    // platform::describe.
    const platform::Error error("com.example.game", -1,
                                {{"Error reason", Value("abc")}, {"count", Value(int64_t{2})}});
    EXPECT_EQ(
        error.description(),
        "Error Domain=com.example.game Code=-1 \"The operation couldn\u2019t be completed. (com.example.game "
        "error -1.)\" UserInfo={Error reason=abc, count=2}");
    // The lowest code has no positive counterpart in int64_t, so writing it by negating first
    // would overflow. The empty domain keeps its following space, which gives "( error".
    const platform::Error extreme("", INT64_MIN);
    EXPECT_EQ(extreme.localizedDescription(),
              "The operation couldn\u2019t be completed. ( error -9223372036854775808.)");
}

TEST(ValueDescription, WritesTheTextFormLogLinesShow) {
    EXPECT_EQ(platform::describe(Value()), "<null>");
    EXPECT_EQ(platform::describe(Value(true)), "1");
    EXPECT_EQ(platform::describe(Value(false)), "0");
    EXPECT_EQ(platform::describe(Value(int64_t{-7})), "-7");
    EXPECT_EQ(platform::describe(Value(0.5)), "0.5");
    EXPECT_EQ(platform::describe(Value(0.1)), "0.1");
    // A text stands for itself at the top; inside a collection it is quoted unless it is a plain word.
    EXPECT_EQ(platform::describe(Value("two words")), "two words");
    // Empty collections have no inner space, whereas filled ones are padded as in "( a.b )".
    EXPECT_EQ(platform::describe(Value(Value::Array{})), "()");
    EXPECT_EQ(platform::describe(Value(Value::Dictionary{})), "{}");
    EXPECT_EQ(platform::describe(
                  Value(Value::Array{Value("coins"), Value("two words"), Value(""), Value(int64_t{3})})),
              "( coins, \"two words\", \"\", 3 )");
    // Each dictionary entry ends in ";", the last one included, while array elements are only
    // separated by commas. The quote and the newline are escaped, which keeps the text on one
    // line. "keys" precedes "inner", so entries keep the order given and are not sorted.
    EXPECT_EQ(
        platform::describe(Value(Value::Dictionary{{"Error reason", Value("say \"hi\"\n")},
                                                   {"keys", Value(Value::Array{Value("a.b")})},
                                                   {"inner", Value(Value::Dictionary{{"k", Value(1.5)}})}})),
        "{ \"Error reason\" = \"say \\\"hi\\\"\\n\"; keys = ( a.b ); inner = { k = 1.5; }; }");
}

// The comma locale lasts as long as this object. Without the assertion, a host lacking such a
// locale would let the test pass while proving nothing.
TEST(ValueDescription, WritesAPointWhateverTheHostsLocale) {
    qztest::CommaLocale comma;
    ASSERT_TRUE(comma.active());
    EXPECT_EQ(platform::describe(Value(Value::Dictionary{{"volume", Value(0.25)}})), "{ volume = 0.25; }");
}

}  // namespace
