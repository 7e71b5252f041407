// Changes made to the cloud store on another machine, as the game and the delegate hear of them.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "QZMacCore.h"
#include "QZMacCore/ModuleState.h"
#include "QZMacCore/QZCloud.h"
#include "QZMacCoreSim.h"
#include "platform/Platform.h"
#include "support/Timeline.h"

namespace {

using qztest::own;
using qztest::Timeline;
using Lines = std::vector<std::string>;

// This must stay equal to the ubiquityContainer in initialWorld, because changeLines builds its
// expected log lines from it.
constexpr const char* kContainer = "file:///Users/ann/Library/Mobile%20Documents/com~apple~CloudDocs/";
// The receiver's name is part of the prefix, so tests that use messageJSON have to initialise the
// bridge last with CloudReceiver.
constexpr const char* kMessagePrefix = "cloud CloudReceiver.Native_CloudDidChange(";

// It writes into the same timeline as the game's messages and the log, so one comparison of lines
// also checks the order in which the game and the delegate were told.
class RecordingDelegate : public qz::QZCloud_Delegate {
public:
    void cloudDidChange(const std::string& json) override { Timeline::get().add("delegate " + json); }
};

// The JSON of the one cloud message among the lines; fails the test when there is not exactly one.
std::string messageJSON(const Lines& lines) {
    std::vector<std::string> messages;
    for (const auto& line : lines) {
        if (line.rfind("cloud ", 0) == 0) messages.push_back(line);
    }
    // A non-fatal check is used because gtest's fatal assertions cannot stand in a function that
    // returns a value. The test therefore goes on, and the next condition guards the indexing.
    EXPECT_EQ(messages.size(), 1u) << ::testing::PrintToString(lines);
    if (messages.size() != 1 || messages[0].rfind(kMessagePrefix, 0) != 0 || messages[0].back() != ')')
        return "";
    // The prefix has 42 characters and the closing bracket one. A line of 45 characters that
    // carries {} gives 45 - 42 - 1 = 2 characters of JSON.
    return messages[0].substr(std::string(kMessagePrefix).size(),
                              messages[0].size() - std::string(kMessagePrefix).size() - 1);
}

// The order of the changed keys is not part of what the tests promise, so they are sorted before
// comparing.
std::vector<std::string> sorted(std::vector<std::string> keys) {
    std::sort(keys.begin(), keys.end());
    return keys;
}

class CloudChangeTest : public qztest::PluginTest {
protected:
    // Two keys are enough for the change below to overwrite one (coins), remove one (name) and add
    // one that is not here yet (level).
    const char* initialWorld() const override {
        return R"({"system": {"ubiquityContainer": "file:///Users/ann/Library/Mobile%20Documents/com~apple~CloudDocs/"},
                   "cloud": {"coins": 5, "name": "Ann"}})";
    }

    void changeFromAnotherMachine() {
        act(R"({"action": "changeCloudExternally", "values": {"coins": 7, "level": "forest"},
                "removed": ["name"], "reason": 0})");
        // Delivers whatever the change has queued, so callers can read the timeline as soon as
        // this returns.
        pump();
    }

    // The lines one change writes around its message, with the JSON it carried.
    static Lines changeLines(const std::string& json, bool sent) {
        // The order here is the order expected of the bridge: its own entry line, the container,
        // the message itself, then the line that describes the message. Without a callback only
        // the message drops out; the descriptive line stays.
        Lines lines{"log [QZCloud cloudDidChange:]",
                    std::string("log QZCloud iCloud available at: ") + kContainer};
        if (sent) lines.push_back(kMessagePrefix + json + ")");
        lines.push_back("log [QZCloud UnitySendMessage(CloudReceiver, Native_CloudDidChange, " +
                        std::string(kContainer) + ", " + json + ")]");
        return lines;
    }
};

TEST_F(CloudChangeTest, AChangeFromAnotherMachineReachesTheGameAsOneMessageOfStandardJSON) {
    ConnectCallback(&Timeline::cloudMessage);
    QZCloud_InitializeWithGameObjectName("CloudReceiver");
    // Reading the timeline also empties it, so this drops the initialisation's lines and leaves
    // only those of the change.
    timeline();

    changeFromAnotherMachine();
    const Lines lines = timeline();
    // The JSON is taken from the lines under test, so the comparison below proves the framing and
    // that message and log line carry the same text. The content is checked separately by parsing.
    const std::string json = messageJSON(lines);
    EXPECT_EQ(lines, changeLines(json, true));
    // Compact, and read back by a standard parser to the reason and the changed keys.
    EXPECT_EQ(json.find_first_of(" \n"), std::string::npos) << json;
    const nlohmann::json info = nlohmann::json::parse(json);
    EXPECT_EQ(info.at("NSUbiquitousKeyValueStoreChangeReasonKey"), 0);
    // A removed key is listed like a changed one, so name appears here. The message gives keys
    // without values, and the game has to read the store to learn what happened to each.
    EXPECT_EQ(sorted(info.at("NSUbiquitousKeyValueStoreChangedKeysKey").get<std::vector<std::string>>()),
              (std::vector<std::string>{"coins", "level", "name"}));

    // The store already holds the other machine's values.
    EXPECT_EQ(QZCloud_IntForKey("coins"), 7);
    EXPECT_EQ(own(QZCloud_StringForKey("level")), "forest");
    EXPECT_EQ(own(QZCloud_StringForKey("name")), "<NULL>");
}

TEST_F(CloudChangeTest, InitialisingTwiceReportsEachChangeOnceUnderTheSecondName) {
    ConnectCallback(&Timeline::cloudMessage);
    QZCloud_InitializeWithGameObjectName("FirstReceiver");
    // The second call has to replace the first registration. If both stayed, one change would
    // write two messages and messageJSON would fail on the count.
    QZCloud_InitializeWithGameObjectName("CloudReceiver");
    EXPECT_EQ(timeline(), (Lines{std::string("log QZCloud iCloud available at: ") + kContainer,
                                 "log [QZCloud initializeWithGameObjectName:`FirstReceiver`]",
                                 std::string("log QZCloud iCloud available at: ") + kContainer,
                                 "log [QZCloud initializeWithGameObjectName:`CloudReceiver`]"}));

    changeFromAnotherMachine();
    const Lines lines = timeline();
    // The expected lines contain CloudReceiver only, so a message still sent to FirstReceiver
    // would fail here.
    EXPECT_EQ(lines, changeLines(messageJSON(lines), true));
}

TEST_F(CloudChangeTest, InitialisingInANewWorldListensToThatWorldsStore) {
    ConnectCallback(&Timeline::cloudMessage);
    QZCloud_InitializeWithGameObjectName("CloudReceiver");
    // Loading a world brings a new store, and a listener tied to the old one would never hear it.
    // The second initialisation must therefore register again and not take the earlier
    // registration as good enough.
    loadWorld(initialWorld());
    QZCloud_InitializeWithGameObjectName("CloudReceiver");
    timeline();

    changeFromAnotherMachine();
    const Lines lines = timeline();
    EXPECT_EQ(lines, changeLines(messageJSON(lines), true));
}

TEST_F(CloudChangeTest, WithNoCallbackTheChangeIsStillLoggedAndReachesTheDelegate) {
    // Under the sanitizers this also shows that no copies are made for a receiver that is not there.
    auto delegate = std::make_shared<RecordingDelegate>();
    // No callback is connected in this test, so the delegate is the only receiver of the change.
    qz::QZCloud::setDelegate(delegate);
    QZCloud_InitializeWithGameObjectName("CloudReceiver");
    timeline();

    changeFromAnotherMachine();
    const Lines lines = timeline();
    // Three log lines and the delegate's line make four. The count must hold before lines[3] is
    // read.
    ASSERT_EQ(lines.size(), 4u) << ::testing::PrintToString(lines);
    ASSERT_EQ(lines[3].rfind("delegate ", 0), 0u) << lines[3];
    // messageJSON cannot help here because there is no cloud line, so the JSON comes from the
    // delegate's line.
    const std::string json = lines[3].substr(std::string("delegate ").size());
    Lines expected = changeLines(json, false);
    expected.push_back("delegate " + json);
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(nlohmann::json::parse(json).at("NSUbiquitousKeyValueStoreChangeReasonKey"), 0);
}

TEST_F(CloudChangeTest, TheDelegateHearsTheSameJSONAsTheGameUntilItIsGone) {
    ConnectCallback(&Timeline::cloudMessage);
    auto delegate = std::make_shared<RecordingDelegate>();
    qz::QZCloud::setDelegate(delegate);
    QZCloud_InitializeWithGameObjectName("CloudReceiver");
    timeline();

    changeFromAnotherMachine();
    Lines lines = timeline();
    std::string json = messageJSON(lines);
    Lines expected = changeLines(json, true);
    // The delegate is told last, after the game's message and its log line, and with the identical
    // text.
    expected.push_back("delegate " + json);
    EXPECT_EQ(lines, expected);

    // Held weakly: once its owner lets it go, changes reach only the game.
    delegate.reset();
    // The same change is made again. Its values are already in the store, yet it is still
    // reported, so the silence of the delegate is due to its being gone.
    changeFromAnotherMachine();
    lines = timeline();
    EXPECT_EQ(lines, changeLines(messageJSON(lines), true));
}

TEST_F(CloudChangeTest, OnlyTheStoresOwnNotificationIsHeard) {
    ConnectCallback(&Timeline::cloudMessage);
    QZCloud_InitializeWithGameObjectName("CloudReceiver");
    timeline();
    // The address of a local variable stands for a sender that is certainly not the store. The
    // notification's name is the right one, so silence here shows that the sender is compared too.
    int otherSender = 0;
    platform::current().defaultCenter().postNotification(
        platform::kUbiquitousKeyValueStoreDidChangeExternallyNotification, &otherSender, {});
    EXPECT_EQ(timeline(), Lines{});
}

TEST_F(CloudChangeTest, BeforeInitialisationAndAfterAResetNoChangeIsHeard) {
    // With the callback connected, silence can only mean that nothing is listening to the store
    // yet.
    ConnectCallback(&Timeline::cloudMessage);
    changeFromAnotherMachine();
    EXPECT_EQ(timeline(), Lines{});

    QZCloud_InitializeWithGameObjectName("CloudReceiver");
    qz::ResetCloudState();
    // Connected once more after the reset, so that a missing callback cannot be the reason for the
    // silence below.
    ConnectCallback(&Timeline::cloudMessage);
    timeline();
    changeFromAnotherMachine();
    EXPECT_EQ(timeline(), Lines{});
}

}  // namespace
