// Locale, language, country and client-code queries, the plug-in object name and the review prompt.

#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "QZMacCore.h"
#include "QZMacCore/CoreQueries.h"
#include "QZMacCoreSim.h"
#include "support/Timeline.h"

namespace {

using qztest::own;

// The simulator hands over a buffer the caller must free. It is parsed first, and the returned
// JSON owns its own text.
nlohmann::json snapshot() {
    char* text = QZSim_Snapshot();
    nlohmann::json state = nlohmann::json::parse(text);
    std::free(text);
    return state;
}

// The four queries share one signature, so a test can run the same check over all of them.
struct Query {
    const char* name;
    char* (*call)();
};

// The order matters: answers() follows it, and the expected lists below read locale, language,
// country, client code.
const Query kQueries[] = {
    {"Unity_GetLocaleString", &Unity_GetLocaleString},
    {"Unity_GetLanguageCode", &Unity_GetLanguageCode},
    {"Unity_GetISO2CountryCode", &Unity_GetISO2CountryCode},
    {"Unity_GetClientCode", &Unity_GetClientCode},
};

class CoreQueries : public qztest::PluginTest {
  protected:
    // The base set-up runs first so that the flag set here has the last word when the test body
    // starts.
    void SetUp() override {
        PluginTest::SetUp();
        // The queries log nothing, development build or not.
        SetDevelopmentBuild(1);
    }

    // The text is spliced in as it stands, so it must be a complete JSON object.
    void loadSystem(const std::string& system) { loadWorld(R"({"system": )" + system + "}"); }

    std::vector<std::string> answers() {
        std::vector<std::string> texts;
        for (const Query& query : kQueries) texts.push_back(own(query.call()));
        return texts;
    }
};

TEST_F(CoreQueries, AnswerTheMachinesLocaleLanguageCountryAndPackedBundleVersion) {
    // The locale uses an underscore and the language a hyphen, so an answer taken from the wrong
    // source would show. The second language must not appear.
    loadSystem(R"({"localeIdentifier": "fr_CA", "countryCode": "CA", "preferredLanguages": ["fr-CA", "en-GB"],
                   "bundleVersion": "1.2.3"})");
    // 1.2.3 packs as 0x01238000.
    EXPECT_EQ(answers(), (std::vector<std::string>{"fr_CA", "fr-CA", "CA", "19103744"}));
    EXPECT_EQ(timeline(), std::vector<std::string>{});
}

TEST_F(CoreQueries, ClientCodeIsUnsignedDecimalOfThePackedVersion) {
    struct Case {
        const char* bundleVersion;
        const char* clientCode;
    };
    // The major version takes two hexadecimal digits and the next two parts one each, all written
    // as decimal digits, so 99.9.9 begins 0x9999. Read as a signed int, 0x99998000 would print as
    // -1717993472.
    const Case cases[] = {
        {"1.2.3", "19103744"},     // 0x01238000
        {"2.0", "33587200"},       // 0x02008000
        {"99.9.9", "2576973824"},  // 0x99998000: above INT32_MAX, so it must not come out negative
        {"not a version", "0"},    // the platform packs a malformed version as 0
    };
    for (const Case& c : cases) {
        loadSystem(std::string(R"({"bundleVersion": ")") + c.bundleVersion + R"("})");
        EXPECT_EQ(own(Unity_GetClientCode()), c.clientCode) << c.bundleVersion;
    }
}

TEST_F(CoreQueries, MissingValuesAnswerNull) {
    // A locale without a country and an empty language list have no value to give.
    loadSystem(R"({"localeIdentifier": "en", "countryCode": null, "preferredLanguages": []})");
    // This world gives no bundle version, and the client code is still that of 1.2.3, the
    // simulator's default.
    EXPECT_EQ(answers(), (std::vector<std::string>{"en", "<NULL>", "<NULL>", "19103744"}));

    loadSystem(R"({"localeIdentifier": null})");
    EXPECT_EQ(own(Unity_GetLocaleString()), "<NULL>");
    EXPECT_EQ(timeline(), std::vector<std::string>{});
}

TEST_F(CoreQueries, TheFirstPreferredLanguageIsGivenAsThePlatformWritesIt) {
    // The script and region stay in the answer; it is not shortened to zh.
    loadSystem(R"({"preferredLanguages": ["zh-Hant-TW", "en"]})");
    EXPECT_EQ(own(Unity_GetLanguageCode()), "zh-Hant-TW");
}

TEST_F(CoreQueries, EveryCallGivesAFreshBufferWithEqualText) {
    for (const Query& query : kQueries) {
        char* first = query.call();
        char* second = query.call();
        ASSERT_NE(first, nullptr) << query.name;
        ASSERT_NE(second, nullptr) << query.name;
        // Both buffers are still held at this point, so different addresses really mean two
        // allocations. If the first were freed earlier, the allocator could hand out the same
        // address again.
        EXPECT_NE(first, second) << query.name;
        EXPECT_STREQ(first, second) << query.name;
        std::free(first);
        std::free(second);
    }
}

TEST_F(CoreQueries, EveryCallAsksThePlatformAfresh) {
    loadSystem(R"({"localeIdentifier": "en_GB", "countryCode": "GB", "preferredLanguages": ["en-GB"],
                   "bundleVersion": "1.2.3"})");
    EXPECT_EQ(answers(), (std::vector<std::string>{"en_GB", "en-GB", "GB", "19103744"}));
    // Every value differs from the first world's, so an answer remembered from the earlier calls
    // would be caught in any of the four.
    loadSystem(R"({"localeIdentifier": "de_AT", "countryCode": "AT", "preferredLanguages": ["de-AT"],
                   "bundleVersion": "2.0"})");
    EXPECT_EQ(answers(), (std::vector<std::string>{"de_AT", "de-AT", "AT", "33587200"}));
}

TEST_F(CoreQueries, InitialiseKeepsTheLastNameAndChangesNoAnswer) {
    EXPECT_EQ(qz::s_pluginObjectName, "");
    // Taken before a name is set, to show later that the name has no influence on the queries.
    const std::vector<std::string> before = answers();

    Unity_CoreInitialise("QZCore");
    EXPECT_EQ(qz::s_pluginObjectName, "QZCore");
    Unity_CoreInitialise("QZCoreAgain");
    EXPECT_EQ(qz::s_pluginObjectName, "QZCoreAgain");
    EXPECT_EQ(answers(), before);

    // A null or malformed name is the empty text, not a crash.
    Unity_CoreInitialise(nullptr);
    EXPECT_EQ(qz::s_pluginObjectName, "");
    // The bytes 0xFF and 0xFE never occur in valid UTF-8, so no text can be made from this name.
    Unity_CoreInitialise("\xff\xfe");
    EXPECT_EQ(qz::s_pluginObjectName, "");
    EXPECT_EQ(timeline(), std::vector<std::string>{});
}

// The bridge forwards each call and does not limit how often it asks, so the count goes 0, 1, 2.
// The request is passed on inside the call, which is why nothing is left in the queue.
TEST_F(CoreQueries, EveryReviewRequestReachesThePlatformOnceAndSaysNothing) {
    EXPECT_EQ(snapshot()["reviewRequests"], 0);
    Unity_RequestReview();
    EXPECT_EQ(snapshot()["reviewRequests"], 1);
    Unity_RequestReview();
    EXPECT_EQ(snapshot()["reviewRequests"], 2);
    EXPECT_EQ(QZSim_PendingCount(), 0);
    EXPECT_EQ(timeline(), std::vector<std::string>{});
}

}  // namespace
