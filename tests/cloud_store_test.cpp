// Typed values in the cloud store as the game reads and writes them through the exports.

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "QZMacCore.h"
#include "QZMacCoreSim.h"
#include "support/Timeline.h"

namespace {

using qztest::own;
using Lines = std::vector<std::string>;

// Must match the ubiquityContainer text in initialWorld() character for character, because the
// initialisation line is expected to repeat it.
constexpr const char* kContainer = "file:///Users/ann/Library/Mobile%20Documents/com~apple~CloudDocs/";

// The snapshot is a C buffer the caller releases with free(), so it is parsed into its own JSON
// value first. at() throws if the world has no "cloud" part, instead of comparing against null.
nlohmann::json cloudSnapshot() {
    char* snapshot = QZSim_Snapshot();
    nlohmann::json world = nlohmann::json::parse(snapshot);
    std::free(snapshot);
    return world.at("cloud");
}

// The tests go through the exported QZCloud functions and check three things: the value returned
// to the game, the store's content in cloudSnapshot(), and the lines in timeline(). The starting
// world has one value of each kind, so a getter that wrongly returns a neutral value is noticed.
// Most tests call initialise() first, since the bridge does not touch the store before that.
// loadWorld() replaces the starting world where a test needs other settings.
class CloudStoreTest : public qztest::PluginTest {
protected:
    const char* initialWorld() const override {
        return R"({"system": {"ubiquityContainer": "file:///Users/ann/Library/Mobile%20Documents/com~apple~CloudDocs/"},
                   "cloud": {"coins": 5, "name": "Ann", "big": 4294967301, "flag": true}})";
    }

    // Initialises the bridge and forgets the initialisation's lines.
    void initialise() {
        // Logs two lines on every kind of build. Reading timeline() afterwards discards them, so
        // later checks list only the lines of the calls under test.
        QZCloud_InitializeWithGameObjectName("CloudReceiver");
        timeline();
    }
};

TEST_F(CloudStoreTest, InitialisationLogsTheContainerAndTheNameWithoutSynchronising) {
    QZCloud_InitializeWithGameObjectName("CloudReceiver");
    EXPECT_EQ(timeline(), (Lines{std::string("log QZCloud iCloud available at: ") + kContainer,
                                 "log [QZCloud initializeWithGameObjectName:`CloudReceiver`]"}));
    // A synchronisation started here would leave work in the queue.
    EXPECT_EQ(QZSim_PendingCount(), 0);
}

TEST_F(CloudStoreTest, WithoutICloudTheBridgeSaysSoAndStillUsesTheStore) {
    loadWorld(R"({"system": {"ubiquityContainer": null}, "cloud": {"coins": 5}})");
    // A null receiver name is accepted and logged as empty text between the backquotes.
    QZCloud_InitializeWithGameObjectName(nullptr);
    EXPECT_EQ(timeline(),
              (Lines{"log QZCloud iCloud not available", "log [QZCloud initializeWithGameObjectName:``]"}));
    EXPECT_EQ(QZCloud_IntForKey("coins"), 5);
    QZCloud_SetIntForKey(6, "coins");
    EXPECT_EQ(cloudSnapshot().at("coins"), 6);
    // The container is not the store: the store synchronises without one.
    EXPECT_EQ(QZCloud_Synchronize(), 1);
    EXPECT_EQ(timeline(), Lines{"log QZCloud synchronized:YES"});
}

TEST_F(CloudStoreTest, WithoutTheStoresEntitlementSynchronizeAnswersNoAndTheValuesStayOnThisMachine) {
    loadWorld(R"({"system": {"keyValueStoreEntitlement": false}, "cloud": {"coins": 5}})");
    initialise();
    // The answer tells only whether the store can synchronise; the write and read below still work
    // locally.
    EXPECT_EQ(QZCloud_Synchronize(), 0);
    QZCloud_SetIntForKey(6, "coins");
    EXPECT_EQ(QZCloud_IntForKey("coins"), 6);
    EXPECT_EQ(timeline(), Lines{"log QZCloud synchronized:NO"});
}

TEST_F(CloudStoreTest, EachTypeRoundTripsAndIsStoredAsItsPropertyListForm) {
    // The line for each getter and setter is written in development builds only, so this must be
    // on for the list below.
    SetDevelopmentBuild(1);
    initialise();

    QZCloud_SetIntForKey(-5, "lives");
    EXPECT_EQ(QZCloud_IntForKey("lives"), -5);
    // The lowest 32-bit value shows that the sign survives the trip through the store's 64-bit
    // integer.
    QZCloud_SetIntForKey(std::numeric_limits<int32_t>::min(), "lowest");
    EXPECT_EQ(QZCloud_IntForKey("lowest"), std::numeric_limits<int32_t>::min());
    QZCloud_SetFloatForKey(0.1f, "volume");
    EXPECT_EQ(QZCloud_FloatForKey("volume"), 0.1f);
    QZCloud_SetStringForKey("Zoë", "name");
    EXPECT_EQ(own(QZCloud_StringForKey("name")), "Zoë");
    // Any non-zero int counts as true: 2 is logged as YES, stored as JSON true and read back as 1.
    QZCloud_SetBoolForKey(2, "tutorialDone");
    EXPECT_EQ(QZCloud_BoolForKey("tutorialDone"), 1);
    // The flag starts as true in the loaded world, so reading 0 proves that the write replaced it.
    QZCloud_SetBoolForKey(0, "flag");
    EXPECT_EQ(QZCloud_BoolForKey("flag"), 0);

    // The order is the order of the calls. Only the string getter logs the value it found; the
    // other getters log just the key.
    EXPECT_EQ(timeline(), (Lines{
                              "log [QZCloud setInt:-5 forKey:`lives`]",
                              "log [QZCloud intForKey:`lives`]",
                              "log [QZCloud setInt:-2147483648 forKey:`lowest`]",
                              "log [QZCloud intForKey:`lowest`]",
                              "log [QZCloud setFloat:0.100000 forKey:`volume`]",
                              "log [QZCloud floatForKey:`volume`]",
                              "log [QZCloud setString:Zoë forKey:`name`]",
                              "log [QZCloud stringForKey:`name`, value:`Zoë`]",
                              "log [QZCloud setBool:YES forKey:`tutorialDone`]",
                              "log [QZCloud boolForKey:`tutorialDone`]",
                              "log [QZCloud setBool:NO forKey:`flag`]",
                              "log [QZCloud boolForKey:`flag`]",
                          }));

    const nlohmann::json cloud = cloudSnapshot();
    // The int sign-extended to a 64-bit integer, the float widened to the double nearest it.
    ASSERT_TRUE(cloud.at("lives").is_number_integer());
    EXPECT_EQ(cloud.at("lives").get<int64_t>(), -5);
    EXPECT_EQ(cloud.at("lowest").get<int64_t>(), -2147483648LL);
    ASSERT_TRUE(cloud.at("volume").is_number_float());
    // 0.1f widens to about 0.10000000149, which is not the double 0.1. The next check would catch
    // a conversion by way of decimal text.
    EXPECT_EQ(cloud.at("volume").get<double>(), static_cast<double>(0.1f));
    EXPECT_NE(cloud.at("volume").get<double>(), 0.1);
    EXPECT_EQ(cloud.at("name"), "Zoë");
    EXPECT_EQ(cloud.at("tutorialDone"), true);
    EXPECT_EQ(cloud.at("flag"), false);
    // A key that none of the writes named keeps its value.
    EXPECT_EQ(cloud.at("coins"), 5);
}

// The high half is dropped, not clamped: 4294967301 gives 5, where a saturating conversion would
// give 2147483647.
TEST_F(CloudStoreTest, AnIntegerWiderThan32BitsReadsAsItsLow32Bits) {
    initialise();
    // 2^32 + 5, written by a build that stored 64-bit values.
    EXPECT_EQ(QZCloud_IntForKey("big"), 5);
}

// A missing number or flag reads the same as a stored zero or false, so the game cannot tell them
// apart by these getters. Only the string getter has a separate answer for absence.
TEST_F(CloudStoreTest, AbsentKeysReadAsNeutralValuesAndTheStringLineShowsNull) {
    SetDevelopmentBuild(1);
    initialise();
    EXPECT_EQ(own(QZCloud_StringForKey("missing")), "<NULL>");
    EXPECT_EQ(QZCloud_FloatForKey("missing"), 0.0f);
    EXPECT_EQ(QZCloud_IntForKey("missing"), 0);
    EXPECT_EQ(QZCloud_BoolForKey("missing"), 0);
    EXPECT_EQ(timeline(), (Lines{"log [QZCloud stringForKey:`missing`, value:`(null)`]",
                                 "log [QZCloud floatForKey:`missing`]", "log [QZCloud intForKey:`missing`]",
                                 "log [QZCloud boolForKey:`missing`]"}));
}

TEST_F(CloudStoreTest, RemovalMakesTheKeyAbsent) {
    SetDevelopmentBuild(1);
    initialise();
    QZCloud_RemoveForKey("name");
    EXPECT_EQ(own(QZCloud_StringForKey("name")), "<NULL>");
    EXPECT_EQ(timeline(), (Lines{"log [QZCloud removeForKey:`name`]",
                                 "log [QZCloud stringForKey:`name`, value:`(null)`]"}));
    // The key itself is gone, rather than kept with an empty or null value.
    EXPECT_FALSE(cloudSnapshot().contains("name"));
    EXPECT_EQ(cloudSnapshot().at("coins"), 5);
}

// The world already holds coins 5, name Ann and flag true, so neutral answers here mean the store
// was not consulted.
TEST_F(CloudStoreTest, BeforeInitialisationEveryCallAnswersNeutrallyAndTouchesNothing) {
    SetDevelopmentBuild(1);
    EXPECT_EQ(QZCloud_Synchronize(), 0);
    EXPECT_EQ(own(QZCloud_RetrieveAllCloudKeys(";")), "<NULL>");
    EXPECT_EQ(own(QZCloud_StringForKey("name")), "<NULL>");
    EXPECT_EQ(QZCloud_IntForKey("coins"), 0);
    EXPECT_EQ(QZCloud_FloatForKey("coins"), 0.0f);
    EXPECT_EQ(QZCloud_BoolForKey("flag"), 0);
    QZCloud_SetIntForKey(9, "coins");
    QZCloud_SetFloatForKey(1.5f, "volume");
    QZCloud_SetStringForKey("Bob", "name");
    QZCloud_SetBoolForKey(0, "flag");
    QZCloud_RemoveForKey("big");
    // Development lines are written even though the calls have no effect, and a set line shows the
    // value that was passed, not one that was stored. Listing the keys is the one call here
    // without a line.
    EXPECT_EQ(timeline(), (Lines{
                              "log QZCloud synchronized:NO",
                              "log [QZCloud stringForKey:`name`, value:`(null)`]",
                              "log [QZCloud intForKey:`coins`]",
                              "log [QZCloud floatForKey:`coins`]",
                              "log [QZCloud boolForKey:`flag`]",
                              "log [QZCloud setInt:9 forKey:`coins`]",
                              "log [QZCloud setFloat:1.500000 forKey:`volume`]",
                              "log [QZCloud setString:Bob forKey:`name`]",
                              "log [QZCloud setBool:NO forKey:`flag`]",
                              "log [QZCloud removeForKey:`big`]",
                          }));
    // Compares the whole store, so a write or removal that slipped through under any of the keys
    // would show.
    EXPECT_EQ(cloudSnapshot(),
              nlohmann::json::parse(R"({"coins": 5, "name": "Ann", "big": 4294967301, "flag": true})"));
}

// The development flag is left off. Initialisation and synchronisation still log, while the set
// and get calls between them leave nothing.
TEST_F(CloudStoreTest, OutsideDevelopmentBuildsOnlyThePlatformLogLinesAppear) {
    QZCloud_InitializeWithGameObjectName("CloudReceiver");
    EXPECT_EQ(QZCloud_Synchronize(), 1);
    QZCloud_SetIntForKey(1, "coins");
    EXPECT_EQ(QZCloud_IntForKey("coins"), 1);
    EXPECT_EQ(own(QZCloud_StringForKey("name")), "Ann");
    EXPECT_EQ(timeline(), (Lines{std::string("log QZCloud iCloud available at: ") + kContainer,
                                 "log [QZCloud initializeWithGameObjectName:`CloudReceiver`]",
                                 "log QZCloud synchronized:YES"}));
}

TEST_F(CloudStoreTest, ListingJoinsTheStoresKeysWithTheSeparator) {
    loadWorld(R"({"cloud": {}})");
    initialise();
    // An empty store gives the same answer as a missing string, not an empty text.
    EXPECT_EQ(own(QZCloud_RetrieveAllCloudKeys(";")), "<NULL>");

    QZCloud_SetIntForKey(1, "a");
    QZCloud_SetStringForKey("two", "b");
    const std::string joined = own(QZCloud_RetrieveAllCloudKeys(";"));
    // The store promises no key order, so both are accepted. The later expectations are derived
    // from the order seen here, which must not change between calls while the keys stay the same.
    EXPECT_TRUE(joined == "a;b" || joined == "b;a") << joined;
    // The same order whatever the separator; a null one runs the keys together.
    const std::string expectedBare = joined == "a;b" ? "ab" : "ba";
    const std::string expectedLong = joined == "a;b" ? "a, b" : "b, a";
    EXPECT_EQ(own(QZCloud_RetrieveAllCloudKeys(nullptr)), expectedBare);
    EXPECT_EQ(own(QZCloud_RetrieveAllCloudKeys(", ")), expectedLong);
    // Listing writes no line.
    EXPECT_EQ(timeline(), Lines{});

    QZCloud_RemoveForKey("a");
    // With a single key left, no separator appears before or after it.
    EXPECT_EQ(own(QZCloud_RetrieveAllCloudKeys(";")), "b");
}

TEST_F(CloudStoreTest, AKeyTooLongForTheStoreIsRefusedAtOnceWithThePlatformsLine) {
    SetDevelopmentBuild(1);
    // Connects the game callback to the timeline, so an unwanted change message would appear as an
    // extra line below.
    ConnectCallback(&qztest::Timeline::cloudMessage);
    initialise();
    // Exactly at the limit. The added character is one UTF-16 code unit but two UTF-8 bytes, so
    // the test also tells which unit the store counts in.
    const std::string fits(128, 'k');
    const std::string tooLong = fits + "\xC3\xA9";  // 129 code units, 130 bytes
    QZCloud_SetIntForKey(1, fits.c_str());
    QZCloud_SetIntForKey(2, tooLong.c_str());
    EXPECT_EQ(QZCloud_IntForKey(fits.c_str()), 1);
    // A refused key reads as absent, and the read adds no line from the store, unlike the write
    // and the removal.
    EXPECT_EQ(QZCloud_IntForKey(tooLong.c_str()), 0);
    QZCloud_RemoveForKey(tooLong.c_str());
    const std::string line =
        " - a key of 129 UTF-16 code units is longer than the store's 128; nothing was stored.";
    // The key that fits is past the 64 bytes older systems take, which development builds are told;
    // the one refused anyway gets only the store's line.
    const std::string older = " - a key of 128 UTF-8 bytes: older systems refuse keys longer than 64 UTF-8 bytes";
    // For each call the bridge's own line comes first, then either the warning about older systems
    // or the store's refusal, not both.
    EXPECT_EQ(timeline(), (Lines{"log [QZCloud setInt:1 forKey:`" + fits + "`]",
                                 "log [QZCloud setInt:forKey:]" + older,
                                 "log [QZCloud setInt:2 forKey:`" + tooLong + "`]",
                                 "log [NSUbiquitousKeyValueStore setLongLong:forKey:]" + line,
                                 "log [QZCloud intForKey:`" + fits + "`]",
                                 "log [QZCloud intForKey:]" + older,
                                 "log [QZCloud intForKey:`" + tooLong + "`]",
                                 "log [QZCloud removeForKey:`" + tooLong + "`]",
                                 "log [NSUbiquitousKeyValueStore removeObjectForKey:]" + line}));
    // Refused, not over quota: no change notice follows.
    EXPECT_EQ(QZSim_PendingCount(), 0);
    EXPECT_FALSE(cloudSnapshot().contains(tooLong));
}

// On a system with the older limit of 64 UTF-8 bytes the store itself refuses a longer key, which the
// Apple backend's guard reports in place of the system's exception; development builds are told
// beforehand on every system, the guard's line is written always.
TEST_F(CloudStoreTest, AKeyPastTheOlderSystemsLimitIsWarnedOfAndRefusedWhereTheSystemHasIt) {
    // One byte past the older limit of 64 and far below the current 128, so the system's limit
    // alone decides whether the write succeeds.
    const std::string key(65, 'k');
    const std::string warning = " - a key of 65 UTF-8 bytes: older systems refuse keys longer than 64 UTF-8 bytes";
    // Begins with the closing bracket because the expected lines join it directly to a selector
    // such as "setLongLong:forKey:".
    const std::string raised = "] - raised NSInvalidArgumentException: a key of 65 UTF-8 bytes is longer than the store's 64";
    struct Case {
        const char* name;
        const char* limit;
        bool development;
        Lines expected;
        // 3 when the write was stored, 0 when it was refused; the loop also uses it to decide
        // whether the key must be present.
        int read;  // what QZCloud_IntForKey gives after the write
    } cases[] = {
        {"current system, development build", "128 UTF-16", true,
         {"log [QZCloud setInt:3 forKey:`" + key + "`]", "log [QZCloud setInt:forKey:]" + warning,
          "log [QZCloud intForKey:`" + key + "`]", "log [QZCloud intForKey:]" + warning},
         3},
        {"current system, release build", "128 UTF-16", false, {}, 3},
        {"older system, development build", "64 UTF-8", true,
         {"log [QZCloud setInt:3 forKey:`" + key + "`]", "log [QZCloud setInt:forKey:]" + warning,
          "log [NSUbiquitousKeyValueStore setLongLong:forKey:" + raised, "log [QZCloud intForKey:`" + key + "`]",
          "log [QZCloud intForKey:]" + warning, "log [NSUbiquitousKeyValueStore longLongForKey:" + raised},
         0},
        {"older system, release build", "64 UTF-8", false,
         {"log [NSUbiquitousKeyValueStore setLongLong:forKey:" + raised,
          "log [NSUbiquitousKeyValueStore longLongForKey:" + raised},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh world for each case, so a key stored by the previous case cannot satisfy the
        // read in this one.
        loadWorld((std::string(R"({"system": {"keyValueStoreKeyLimit": ")") + c.limit + R"("}, "cloud": {"a": 1}})").c_str());
        // Set in both directions, because release cases follow development cases.
        SetDevelopmentBuild(c.development ? 1 : 0);
        initialise();
        QZCloud_SetIntForKey(3, key.c_str());
        EXPECT_EQ(QZCloud_IntForKey(key.c_str()), c.read);
        EXPECT_EQ(timeline(), c.expected);
        // A refusal is not a quota violation: nothing is reported later, and nothing was stored.
        EXPECT_EQ(QZSim_PendingCount(), 0);
        // Works because the written value is 3: a non-zero read means stored, zero means refused.
        EXPECT_EQ(cloudSnapshot().contains(key), c.read != 0);
    }
    // 64 bytes are fine everywhere: no warning, no refusal.
    SetDevelopmentBuild(1);
    // The last case leaves the older system loaded, so this key is tried right at the stricter
    // limit, where 64 bytes must still pass.
    const std::string fits(64, 'k');
    QZCloud_SetIntForKey(4, fits.c_str());
    EXPECT_EQ(QZCloud_IntForKey(fits.c_str()), 4);
    EXPECT_EQ(timeline(), (Lines{"log [QZCloud setInt:4 forKey:`" + fits + "`]", "log [QZCloud intForKey:`" + fits + "`]"}));
}

// The store refuses writes past its limits and reports the violation later, as iCloud does; the
// values the game already had stay as they were.
struct LimitCase {
    // Becomes the end of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    // The test adds "coins" to these, so the store starts with one key more than this number.
    int keysBefore;     // keys k0... holding 1, before the refused write
    size_t valueBytes;  // 0: write an int, else a string of that many bytes
};

// GoogleTest finds this by argument type and prints the case's name in its output in place of the
// raw bytes of the struct.
void PrintTo(const LimitCase& c, std::ostream* os) {
    *os << c.name;
}

// Keeps the fixture's initialise() and adds GetParam(), so one test body serves both limits.
class CloudStoreLimitTest : public CloudStoreTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(CloudStoreLimitTest, AWriteOverTheLimitStoresNothingAndIsReportedAsAQuotaViolation) {
    const LimitCase& c = GetParam();
    // Used twice: as the content of the loaded world and, after the refused write, as the exact
    // content expected.
    nlohmann::json cloud = nlohmann::json::object();
    for (int i = 0; i < c.keysBefore; ++i) cloud["k" + std::to_string(i)] = 1;
    cloud["coins"] = 5;
    // No container is set, which decides the availability line expected when the change notice
    // arrives.
    loadWorld(nlohmann::json{{"system", {{"ubiquityContainer", nullptr}}}, {"cloud", cloud}}.dump());
    ConnectCallback(&qztest::Timeline::cloudMessage);
    initialise();

    if (c.valueBytes == 0) {
        QZCloud_SetIntForKey(7, "extra");
    } else {
        // The text is one byte over 1 MiB, so the value alone is past the total size, whatever
        // else is stored.
        QZCloud_SetStringForKey(std::string(c.valueBytes, 'x').c_str(), "extra");
    }
    // Comparing everything shows that the new key was not added and that no existing value was
    // dropped to make room.
    EXPECT_EQ(cloudSnapshot(), cloud);
    EXPECT_EQ(QZCloud_IntForKey("coins"), 5);
    EXPECT_EQ(QZCloud_IntForKey("extra"), 0);

    // The report arrives through the queue, not inside the write.
    EXPECT_EQ(timeline(), Lines{});
    // At least one queued step; how many it takes to deliver the notice is left open.
    EXPECT_GE(pump(), 1);
    const Lines lines = timeline();
    // Must stop the test on failure, as the lines are indexed below.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "log [QZCloud cloudDidChange:]");
    EXPECT_EQ(lines[1], "log QZCloud iCloud not available");
    const std::string prefix = "cloud CloudReceiver.Native_CloudDidChange(";
    // A search from the end limited to position 0 matches only at the start, so this checks that
    // the line begins with the prefix.
    ASSERT_EQ(lines[2].rfind(prefix, 0), 0u) << lines[2];
    // Cuts off the prefix and the final closing parenthesis, leaving the JSON argument that the
    // game receives.
    const std::string json = lines[2].substr(prefix.size(), lines[2].size() - prefix.size() - 1);
    // 2 is the platform's change reason for a quota violation.
    EXPECT_EQ(nlohmann::json::parse(json).at("NSUbiquitousKeyValueStoreChangeReasonKey"), 2);
    // The log line must carry the very text that was sent, so it is built from the extracted JSON
    // rather than from a literal that would fix the order of its members.
    EXPECT_EQ(lines[3],
              "log [QZCloud UnitySendMessage(CloudReceiver, Native_CloudDidChange, (null), " + json + ")]");
}

// In the first case 1023 keys plus "coins" make 1024, so "extra" would be the 1025th. In the
// second, "coins" is the only key and the value of 1048577 bytes breaks the limit. The lambda
// names each test after its case instead of its index.
INSTANTIATE_TEST_SUITE_P(Limits, CloudStoreLimitTest,
                         ::testing::Values(LimitCase{"OneKeyPastTheKeyCount", 1023, 0},
                                           LimitCase{"AValuePastTheTotalSize", 0, 1024 * 1024 + 1}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
