// QZOutput: the development-build flag, progress lines, error reports and the log listeners.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "QZMacCore.h"
#include "QZMacCore/QZOutput.h"
#include "support/Timeline.h"

namespace {

using qz::QZOutput;
using qztest::logErrorLine;
using qztest::Timeline;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// The platform writes a text inside a map bare when it is one plain word, else in quotes (the
// messages here hold no quotes of their own).
std::string described(const std::string& message) {
    // An empty message passes through the loop untouched and comes back bare. "abc" stays bare as
    // well, while "failed here" is quoted because of its space.
    for (char c : message) {
        // The cast matters because isalnum is undefined for negative values, which a plain char
        // can hold for non-ASCII bytes.
        if (!std::isalnum(static_cast<unsigned char>(c))) return "\"" + message + "\"";
    }
    return message;
}

// The text GetErrorString: gives for the error LogError: builds around a message.
std::string wrapped(const std::string& message, const std::string& domain = "com.example.game") {
    // The domain appears twice, once as a field and once inside the description derived from
    // domain and code. Recovery suggestion and failure reason print as (null) because the built
    // error carries neither.
    return "code: -1, domain: " + domain + ", userInfo: { \"Error reason\" = " + described(message) +
           "; }, localizedDescription: The operation couldn\u2019t be completed. (" + domain +
           " error -1.), localizedRecoverySuggestion: (null), localizedFailureReason: (null)";
}

// This uses the default domain, so it fits errors that LogError builds itself. A platform error
// handed in by the caller has its own code and domain and is spelled out in the test.
std::string heard(const std::string& listener, const std::string& message) {
    return "listener " + listener + ": " + message + " [" + wrapped(message) + "]";
}

// The tests rely on starting with the flag off and no listeners registered, and on timeline()
// returning just the entries since it was last read.
class Output : public qztest::PluginTest {};

// The expected line is written out in full and not built with wrapped(), so a mistake in that
// helper cannot hide a change of the real text.
TEST_F(Output, LogErrorInADevelopmentBuildWritesTheMessageAndTheErrorItBuilt) {
    SetDevelopmentBuild(1);
    QZOutput::LogError("abc");
    EXPECT_THAT(
        timeline(),
        ElementsAre("log abc code: -1, domain: com.example.game, userInfo: { \"Error reason\" = abc; }, "
                    "localizedDescription: The operation couldn\u2019t be completed. (com.example.game error "
                    "-1.), localizedRecoverySuggestion: (null), localizedFailureReason: (null)"));
}

// The message appears twice in the line: unquoted at the front, and in quotes inside the user
// information because it holds spaces and brackets.
TEST_F(Output, LogErrorQuotesAMessageThatIsNotAPlainWordInsideTheUserInformation) {
    SetDevelopmentBuild(1);
    QZOutput::LogError(
        "[GameCenterLeaderboard] [Native] Unity_LoadLeaderboards - Player is not authenticated to GC.");
    EXPECT_THAT(
        timeline(),
        ElementsAre("log [GameCenterLeaderboard] [Native] Unity_LoadLeaderboards - Player is not "
                    "authenticated to GC. code: -1, domain: com.example.game, userInfo: { \"Error reason\" = "
                    "\"[GameCenterLeaderboard] [Native] Unity_LoadLeaderboards - Player is not authenticated "
                    "to GC.\"; }, localizedDescription: The operation couldn\u2019t be completed. "
                    "(com.example.game error -1.), localizedRecoverySuggestion: (null), "
                    "localizedFailureReason: (null)"));
}

TEST_F(Output, TheFlagIsOffWhenLoadedAndAnyNonZeroByteTurnsItOn) {
    EXPECT_FALSE(QZOutput::IsDevelopmentBuild());
    QZOutput::Log("hidden %d", 1);
    QZOutput::LogError("hidden error");
    // A comparison with 1 would fail for 2, and a test for a positive signed byte would fail for
    // 0x80 and 0xff. The flag is cleared at the start of each round, so a true answer comes from
    // that round's value and not from the one before.
    for (uint8_t flag : {uint8_t{1}, uint8_t{2}, uint8_t{0x80}, uint8_t{0xff}}) {
        SetDevelopmentBuild(0);
        QZOutput::Log("off %u", unsigned{flag});
        SetDevelopmentBuild(flag);
        EXPECT_TRUE(QZOutput::IsDevelopmentBuild());
        QZOutput::Log("on %u", unsigned{flag});
    }
    SetDevelopmentBuild(0);
    QZOutput::Log("off again");
    EXPECT_THAT(timeline(), ElementsAre("log on 1", "log on 2", "log on 128", "log on 255"));
}

// A text argument that counts how often it is read, to see whether a line was formatted.
struct CountedText {
    // The counter is reached through a pointer, so reads are counted even if the formatter works
    // on a copy of the argument.
    int* reads;
    operator std::string_view() const {
        ++*reads;
        return "counted";
    }
};

// The count stays 0 after the first call, so Log checks the flag before it touches its arguments.
// With the flag on it reads the text exactly once.
TEST_F(Output, LogFormatsNothingWhenTheFlagIsOff) {
    int reads = 0;
    QZOutput::Log("value %@", CountedText{&reads});
    EXPECT_EQ(reads, 0);
    SetDevelopmentBuild(1);
    QZOutput::Log("value %@", CountedText{&reads});
    EXPECT_EQ(reads, 1);
    EXPECT_THAT(timeline(), ElementsAre("log value counted"));
}

// The flag gates the written log, not the listeners. Log has no listener path, so "progress"
// vanishes, while both errors are heard. The message is passed on formatted: "failed %@" arrives
// as "failed here".
TEST_F(Output, WithTheFlagOffListenersStillHearEveryErrorAndNothingIsWritten) {
    auto first = Timeline::listener("first");
    QZOutput::RegisterLogListener(first);
    QZOutput::Log("progress");
    QZOutput::LogError("failed %@", "here");
    // A platform error keeps its code 3 and its own domain, and its empty user information prints
    // as {}.
    auto gk = platform::makeError("GKErrorDomain", 3);
    QZOutput::LogError("platform failure", gk);
    EXPECT_THAT(timeline(),
                ElementsAre(heard("first", "failed here"),
                            "listener first: platform failure [code: 3, domain: GKErrorDomain, userInfo: "
                            "{}, localizedDescription: The operation couldn\u2019t be completed. "
                            "(GKErrorDomain error 3.), localizedRecoverySuggestion: (null), "
                            "localizedFailureReason: (null)]"));
}

TEST_F(Output, LogErrorWithAPlatformErrorWritesItsTextsAndPassesTheSameObjectOn) {
    // Keeping the shared pointer itself lets the test compare object identity later, which the
    // text written by a timeline listener could not show.
    struct Keeper : qz::LogListener {
        std::vector<std::pair<std::string, platform::ErrorPtr>> calls;
        void LogError(const std::string& message, const platform::ErrorPtr& error) override {
            calls.emplace_back(message, error);
        }
    };
    auto keeper = std::make_shared<Keeper>();
    QZOutput::RegisterLogListener(keeper);
    SetDevelopmentBuild(1);
    // These three entries feed the localized texts: the given description replaces the one derived
    // from domain and code, and the other two fields no longer print (null).
    auto error = platform::makeError("GKErrorDomain", 6,
                                     {{"NSLocalizedDescription", platform::Value("Not authenticated.")},
                                      {"NSLocalizedRecoverySuggestion", platform::Value("Sign in.")},
                                      {"NSLocalizedFailureReason", platform::Value("No player.")}});
    QZOutput::LogError(
        "[GameCenterLeaderboard] [Native] Unity_LoadLeaderboards - Error loading leaderboards.", error);
    EXPECT_THAT(
        timeline(),
        ElementsAre("log [GameCenterLeaderboard] [Native] Unity_LoadLeaderboards - Error loading "
                    "leaderboards. code: 6, domain: GKErrorDomain, userInfo: { NSLocalizedDescription = "
                    "\"Not authenticated.\"; NSLocalizedRecoverySuggestion = \"Sign in.\"; "
                    "NSLocalizedFailureReason = \"No player.\"; }, localizedDescription: Not authenticated., "
                    "localizedRecoverySuggestion: Sign in., localizedFailureReason: No player."));
    // An assertion that stops the test, since calls[0] below must exist.
    ASSERT_EQ(keeper->calls.size(), 1u);
    EXPECT_EQ(keeper->calls[0].second, error);  // the very object, not a copy
}

// The parts of the built error are checked one by one, through the object a listener receives. The
// flag stays off, so nothing here depends on the written log.
TEST_F(Output, LogErrorBuildsAnErrorOfCodeMinusOneInTheBundlesDomain) {
    struct Keeper : qz::LogListener {
        platform::ErrorPtr error;
        void LogError(const std::string&, const platform::ErrorPtr& e) override { error = e; }
    };
    auto keeper = std::make_shared<Keeper>();
    QZOutput::RegisterLogListener(keeper);
    QZOutput::LogError("abc");
    ASSERT_NE(keeper->error, nullptr);
    EXPECT_EQ(keeper->error->code(), -1);
    EXPECT_EQ(keeper->error->domain(), "com.example.game");
    // The message is the sole entry of the user information, so indexing element 0 below needs
    // this size to hold.
    ASSERT_EQ(keeper->error->userInfo().size(), 1u);
    EXPECT_EQ(keeper->error->userInfo()[0].first, "Error reason");
    EXPECT_EQ(keeper->error->userInfo()[0].second, platform::Value("abc"));
    EXPECT_EQ(keeper->error->localizedRecoverySuggestion(), std::nullopt);
}

// The identifier is changed after the fixture is set up but before the error is built, so a domain
// read once and remembered would show the old name.
TEST_F(Output, LogErrorTakesTheDomainOfTheBundleOfTheMoment) {
    loadWorld(R"({"system": {"bundleIdentifier": "org.other.app"}})");
    SetDevelopmentBuild(1);
    QZOutput::LogError("abc");
    EXPECT_THAT(timeline(), ElementsAre("log abc " + wrapped("abc", "org.other.app")));
}

// The error is still built and logged. With an empty domain the description reads "( error -1.)",
// with nothing before the space.
TEST_F(Output, LogErrorWithoutABundleIdentifierUsesTheEmptyDomain) {
    loadWorld(R"({"system": {"bundleIdentifier": null}})");
    SetDevelopmentBuild(1);
    QZOutput::LogError("abc");
    EXPECT_THAT(timeline(), ElementsAre("log abc " + wrapped("abc", "")));
}

// Refusals on registering go through Log, so they are plain lines without error text and the
// listener already present does not hear them. The refused duplicate has no effect either: "once"
// is heard a single time.
TEST_F(Output, RegisterRefusesNullAndASecondRegistrationThroughLogOnly) {
    SetDevelopmentBuild(1);
    auto first = Timeline::listener("first");
    QZOutput::RegisterLogListener(nullptr);
    QZOutput::RegisterLogListener(first);
    QZOutput::RegisterLogListener(first);
    QZOutput::LogError("once");
    EXPECT_THAT(timeline(), ElementsAre("log Log listener is nil.", "log Log listener is already registered.",
                                        logErrorLine("once"), heard("first", "once")));

    // In a release build the same refusals leave no trace at all.
    SetDevelopmentBuild(0);
    QZOutput::RegisterLogListener(nullptr);
    QZOutput::RegisterLogListener(first);
    EXPECT_THAT(timeline(), IsEmpty());
}

// With no listeners the refusal still reaches the written log, as an error line and not as the
// plain line that registering would give.
TEST_F(Output, UnregisterBeforeAnyRegisterReportsNotRegistered) {
    SetDevelopmentBuild(1);
    QZOutput::UnregisterLogListener(Timeline::listener("stranger"));
    EXPECT_THAT(timeline(), ElementsAre(logErrorLine("Log listener is not registered.")));
}

// Refusals on unregistering go through LogError, so with the flag off the remaining listener hears
// them although nothing is written. With the flag on, the log line comes first and the listener
// follows.
TEST_F(Output, UnregisterRefusalsAreErrorsThatReachTheRemainingListeners) {
    auto first = Timeline::listener("first");
    QZOutput::RegisterLogListener(first);
    QZOutput::UnregisterLogListener(nullptr);
    QZOutput::UnregisterLogListener(Timeline::listener("stranger"));
    EXPECT_THAT(timeline(), ElementsAre(heard("first", "Log listener is nil."),
                                        heard("first", "Log listener is not registered.")));

    SetDevelopmentBuild(1);
    QZOutput::UnregisterLogListener(nullptr);
    EXPECT_THAT(timeline(),
                ElementsAre(logErrorLine("Log listener is nil."), heard("first", "Log listener is nil.")));
}

// After first leaves, "after" reaches second alone. The swap then registers first before removing
// second, and that successful removal leaves no entry, so "last" is heard by first alone.
TEST_F(Output, AnUnregisteredListenerHearsNothingMoreAndCanRegisterAgain) {
    auto first = Timeline::listener("first");
    auto second = Timeline::listener("second");
    QZOutput::RegisterLogListener(first);
    QZOutput::RegisterLogListener(second);
    QZOutput::UnregisterLogListener(first);
    QZOutput::LogError("after");
    QZOutput::UnregisterLogListener(first);  // now a stranger: reported to the one that is left
    QZOutput::RegisterLogListener(first);
    QZOutput::UnregisterLogListener(second);
    QZOutput::LogError("last");
    EXPECT_THAT(timeline(),
                ElementsAre(heard("second", "after"), heard("second", "Log listener is not registered."),
                            heard("first", "last")));
}

// Both listeners carry the same name, yet the second is not refused as a duplicate. The two
// expected entries are equal, so the order of the calls does not matter here.
TEST_F(Output, ListenersAreComparedByIdentityNotByWhatTheyAre) {
    auto one = Timeline::listener("twin");
    auto other = Timeline::listener("twin");
    QZOutput::RegisterLogListener(one);
    QZOutput::RegisterLogListener(other);
    QZOutput::LogError("x");
    EXPECT_THAT(timeline(), ElementsAre(heard("twin", "x"), heard("twin", "x")));
}

TEST_F(Output, TheSetHoldsItsListenersAlive) {
    std::weak_ptr<qz::LogListener> watch;
    {
        auto temporary = Timeline::listener("kept");
        watch = temporary;
        QZOutput::RegisterLogListener(temporary);
    }
    // Once the block has ended, the registration is what keeps the listener alive. Had it expired,
    // lock() below would give null and the removal would be refused.
    ASSERT_FALSE(watch.expired());
    QZOutput::LogError("still here");
    // The pointer from lock() is a temporary that ends with this statement, so the listener can be
    // gone by the next check.
    QZOutput::UnregisterLogListener(watch.lock());
    EXPECT_TRUE(watch.expired());
    EXPECT_THAT(timeline(), ElementsAre(heard("kept", "still here")));
}

TEST_F(Output, TestNativeLogErrorReachesEveryListener) {
    QZOutput::RegisterLogListener(Timeline::listener("first"));
    QZOutput::RegisterLogListener(Timeline::listener("second"));
    QZOutput::RegisterLogListener(Timeline::listener("third"));
    SetDevelopmentBuild(1);
    Unity_TestNativeLogError();
    const std::vector<std::string> entries = timeline();
    // The size is asserted first because entries[0] and begin() + 1 below need at least one
    // element.
    ASSERT_EQ(entries.size(), 4u);
    // The written line has a fixed place ahead of the listener calls; only the order among the
    // listeners is left open.
    EXPECT_EQ(entries[0], logErrorLine("Test Native LogError"));
    // The set has no order of its own.
    EXPECT_THAT(
        std::vector<std::string>(entries.begin() + 1, entries.end()),
        UnorderedElementsAre(heard("first", "Test Native LogError"), heard("second", "Test Native LogError"),
                             heard("third", "Test Native LogError")));
}

// An error with no listener to hear it and the flag off must pass without a trace.
TEST_F(Output, TestNativeLogErrorWithoutListenersOrFlagDoesNothing) {
    Unity_TestNativeLogError();
    EXPECT_THAT(timeline(), IsEmpty());
}

// A null error is accepted and described with the same (null) that the formatter writes for an
// absent text.
TEST_F(Output, GetErrorStringOfNoErrorIsNull) {
    EXPECT_EQ(QZOutput::GetErrorString(nullptr), "(null)");
}

}  // namespace
