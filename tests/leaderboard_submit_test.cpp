// Score submission: refusals in their order, both forms on both interface generations, platform
// errors, and the values reaching the platform unchanged.

#include <cstdint>
#include <limits>

#include "leaderboard_requests_fixture.h"

namespace qztest::requests {
namespace {

using Strings = std::vector<std::string>;

// Adds nothing to the fixture beyond a suite name and a base for the parameterised suite below.
// The inherited SetUp turns the development build on, which is why the expected timelines here
// hold log and error lines as well as events.
class SubmitScoreTest : public LeaderboardRequestTest {};

// Each call leaves the later preconditions broken too, so the one message that comes back shows
// which check ran first. Every timeline is read without a pump, because a refusal is reported
// before the call returns.
TEST_F(SubmitScoreTest, SeveralLeaderboardsAreRefusedInTheirOrder) {
    const std::string op = "Unity_SubmitScoreToLeaderboards - ";
    const std::string done = "SubmitScoreToLeaderboardsCompleted";
    signIn();
    timeline();

    // Never initialised: there is no channel to report on yet, only the line.
    Unity_SubmitScoreToLeaderboards(-30, 1, 2, nullptr, nullptr);
    EXPECT_EQ(timeline(), (Strings{err(kLB + op + "GameCenterLeaderboard is not initialised yet.")}));

    // Not initialised comes first, even with every argument missing.
    registerChannelOnly();
    // This is the same call as before, but the callback now outlives the deinitialisation. The
    // refusal is therefore framed by the request's hash code and a false completion instead of
    // being a lone log line.
    Unity_SubmitScoreToLeaderboards(-30, 1, 2, nullptr, nullptr);
    EXPECT_EQ(timeline(),
              (Strings{lb("SetHashCode", "-30"),
                       err(kLB + op + "GameCenterLeaderboard is not initialised yet."), lb(done, "false")}));

    // registerChannelOnly left the module uninitialised, so it has to be initialised again before
    // the sign-in check can be reached. The timeline is emptied after the sign-out so that only
    // the request's own lines are compared.
    initialiseLeaderboards();
    act(R"({"action":"signOut"})");
    timeline();
    Unity_SubmitScoreToLeaderboards(1, 1, 2, nullptr, nullptr);
    EXPECT_EQ(timeline(), (Strings{lb("SetHashCode", "1"),
                                   err(kLB + op + "Player is not authenticated to GC."), lb(done, "false")}));

    act(R"({"action":"signIn"})");
    pump();
    timeline();
    Unity_SubmitScoreToLeaderboards(2, 1, 2, nullptr, nullptr);
    EXPECT_EQ(timeline(),
              (Strings{lb("SetHashCode", "2"), err(kLB + op + "identifier is nil."), lb(done, "false")}));

    // The player is unknown as well, yet the missing join is what gets reported: both arguments
    // are checked for null before the identifier is looked up.
    Unity_SubmitScoreToLeaderboards(3, 1, 2, "nobody", nullptr);
    EXPECT_EQ(timeline(), (Strings{lb("SetHashCode", "3"), err(kLB + op + "leaderboardIDsJoin is nil."),
                                   lb(done, "false")}));

    Unity_SubmitScoreToLeaderboards(4, 1, 2, "nobody", "high_score");
    EXPECT_EQ(timeline(),
              (Strings{lb("SetHashCode", "4"), err(kLB + op + "Player not found with identifier:nobody."),
                       lb(done, "false")}));

    // Nothing was queued for the platform and nothing was recorded, so each refusal ended inside
    // the module.
    EXPECT_EQ(QZSim_PendingCount(), 0);
    EXPECT_TRUE(snapshot()["submissions"].empty());
}

TEST_F(SubmitScoreTest, OneLeaderboardIsRefusedInItsOrderAndChecksThePlayerBeforeTheLeaderboard) {
    const std::string op = "Unity_SubmitScoreToLeaderboard - ";
    const std::string done = "SubmitScoreToLeaderboardCompleted";
    signIn();
    timeline();

    registerChannelOnly();
    Unity_SubmitScoreToLeaderboard(5, 1, 2, nullptr, nullptr);
    EXPECT_EQ(timeline(),
              (Strings{lb("SetHashCode", "5"),
                       err(kLB + op + "GameCenterLeaderboard is not initialised yet."), lb(done, "false")}));

    // The leaderboards are loaded while the player is still signed in, because join() only
    // searches what loadLeaderboards collected and adds a test failure when the ID is missing.
    initialiseLeaderboards();
    loadLeaderboards();
    act(R"({"action":"signOut"})");
    timeline();
    Unity_SubmitScoreToLeaderboard(6, 1, 2, "A:_ann", join("high_score").c_str());
    EXPECT_EQ(timeline(), (Strings{lb("SetHashCode", "6"),
                                   err(kLB + op + "Player is not authenticated to GC."), lb(done, "false")}));

    act(R"({"action":"signIn"})");
    pump();
    timeline();
    Unity_SubmitScoreToLeaderboard(7, 1, 2, nullptr, join("high_score").c_str());
    EXPECT_EQ(timeline(),
              (Strings{lb("SetHashCode", "7"), err(kLB + op + "identifier is nil."), lb(done, "false")}));

    Unity_SubmitScoreToLeaderboard(8, 1, 2, "A:_ann", nullptr);
    EXPECT_EQ(timeline(),
              (Strings{lb("SetHashCode", "8"), err(kLB + op + "propertiesJoinToIdentifyLeaderboard is nil."),
                       lb(done, "false")}));

    // An unknown player and an unknown leaderboard: the player is named.
    Unity_SubmitScoreToLeaderboard(9, 1, 2, "nobody", "nothing|here");
    EXPECT_EQ(timeline(),
              (Strings{lb("SetHashCode", "9"), err(kLB + op + "Player not found with identifier:nobody."),
                       lb(done, "false")}));

    // With a known player the check order finally reaches the leaderboard lookup. The message
    // repeats the whole join as it was passed, not just its first field.
    Unity_SubmitScoreToLeaderboard(10, 1, 2, "A:_ann", "nothing|here");
    EXPECT_EQ(timeline(),
              (Strings{lb("SetHashCode", "10"),
                       err(kLB + op +
                           "Leaderboard not found with propertiesJoinToIdentifyLeaderboard:nothing|here."),
                       lb(done, "false")}));

    EXPECT_EQ(QZSim_PendingCount(), 0);
    EXPECT_TRUE(snapshot()["submissions"].empty());
}

// Both interface generations: what the game sees and what reaches Game Center.
struct Generation {
    // Passed to setSystemVersion before start(), so sign-in and loading already run on that
    // system. Its first two characters also choose the test name suffix.
    const char* version;
    const char* severalLine;  // the completion's log line of the several-leaderboard form
    const char* oneLine;      // ... of the one-leaderboard form
    const char* severalError;
    const char* oneError;
    // On 10.15.7 both forms fail through reportScores, although the single form's log lines name
    // reportScoreWithCompletionHandler. The operation to fail and the text to expect are therefore
    // separate fields.
    const char* severalOperation;  // the platform operation to fail
    const char* oneOperation;
};

class SubmitScoreGenerationTest : public SubmitScoreTest, public ::testing::WithParamInterface<Generation> {};

INSTANTIATE_TEST_SUITE_P(
    Generations, SubmitScoreGenerationTest,
    ::testing::Values(Generation{"14.4.0", "submitScore - Score %s submitted to leaderboards: %s.",
                                 "submitScore - Score %s submitted to leaderboard %s.",
                                 "submitScore - Operation finished with an error.",
                                 "submitScore - Operation finished with an error.", "submitScore",
                                 "submitScore"},
                      Generation{"10.15.7", "reportScores - Score %s submitted to leaderboards: %s.",
                                 "reportScoreWithCompletionHandler - Score %s submitted to leaderboard %s.",
                                 "reportScores - Operation finished with an error.",
                                 "reportScoreWithCompletionHandler - Operation finished with an error.",
                                 "reportScores", "reportScores"}),
    [](const ::testing::TestParamInfo<Generation>& info) {
        // GoogleTest allows no dots in a parameter name, so the version string cannot be used
        // directly. Names must also be unique: a further row whose version does not begin with 14
        // would get macOS10_15 again and needs its own case here.
        return std::string(info.param.version[0] == '1' && info.param.version[1] == '4' ? "macOS14"
                                                                                        : "macOS10_15");
    });

// Fills the two %s marks from left to right: the single-form pattern with 250 and high_score gives
// "Score 250 submitted to leaderboard high_score." The second search starts from the beginning
// again, so the first value must not contain %s itself. A pattern with fewer than two marks makes
// replace throw std::out_of_range.
std::string fill(const char* pattern, const std::string& a, const std::string& b) {
    std::string text(pattern);
    text.replace(text.find("%s"), 2, a);
    text.replace(text.find("%s"), 2, b);
    return text;
}

TEST_P(SubmitScoreGenerationTest, SeveralLeaderboardsTakeScoreAndContextUnchanged) {
    setSystemVersion(GetParam().version);
    start();
    // The extremes of both types expose any narrowing or change of sign on the way:
    // -9223372036854775808 for the score and 18446744073709551615 for the context, which would
    // turn into -1 in a signed 64-bit integer.
    const int64_t score = std::numeric_limits<int64_t>::min();
    const uint64_t context = std::numeric_limits<uint64_t>::max();

    Unity_SubmitScoreToLeaderboards(-7, score, context, "A:_ann", "high_score|weekly_best");
    // An accepted request announces its hash code at once. The completion announces it again
    // during the pump, just before its results, so the game can tell which request they belong to.
    EXPECT_EQ(timeline(), (Strings{lb("SetHashCode", "-7")}));
    pump();
    EXPECT_EQ(timeline(),
              (Strings{lb("SetHashCode", "-7"),
                       log(fill(GetParam().severalLine, std::to_string(score), "high_score|weekly_best")),
                       lb("SubmitScoreToLeaderboardsCompleted", "true")}));

    const nlohmann::json submissions = snapshot()["submissions"];
    // One call yields one submission per leaderboard, in the order of the joined IDs.
    ASSERT_EQ(submissions.size(), 2u);
    EXPECT_EQ(submissions[0]["leaderboard"], "high_score");
    EXPECT_EQ(submissions[1]["leaderboard"], "weekly_best");
    for (const auto& submission : submissions) {
        EXPECT_EQ(submission["player"], "A:_ann");
        EXPECT_EQ(submission["score"].get<int64_t>(), score);
        EXPECT_EQ(submission["context"].get<uint64_t>(), context);
    }
}

TEST_P(SubmitScoreGenerationTest, OneLeaderboardTakesScoreAndContextUnchanged) {
    setSystemVersion(GetParam().version);
    start();

    // The argument is the full properties join the game received, such as high_score|High Score|0
    // and so on for macOS 14, while the log line and the recorded submission carry only the
    // leaderboard ID.
    Unity_SubmitScoreToLeaderboard(3, 250, 9, "A:_ann", join("high_score").c_str());
    EXPECT_EQ(timeline(), (Strings{lb("SetHashCode", "3")}));
    pump();
    EXPECT_EQ(timeline(), (Strings{lb("SetHashCode", "3"), log(fill(GetParam().oneLine, "250", "high_score")),
                                   lb("SubmitScoreToLeaderboardCompleted", "true")}));

    const nlohmann::json submissions = snapshot()["submissions"];
    ASSERT_EQ(submissions.size(), 1u);
    EXPECT_EQ(submissions[0]["leaderboard"], "high_score");
    EXPECT_EQ(submissions[0]["player"], "A:_ann");
    EXPECT_EQ(submissions[0]["score"].get<int64_t>(), 250);
    EXPECT_EQ(submissions[0]["context"].get<uint64_t>(), 9u);
}

TEST_P(SubmitScoreGenerationTest, APlatformErrorEndsEitherFormWithFalse) {
    setSystemVersion(GetParam().version);
    start();

    // Each form gets its own armed failure directly before its call. The timeline is read only
    // after the pump, so both hash code events appear together: one from the call, one from the
    // completion.
    act(failNext(GetParam().severalOperation));
    Unity_SubmitScoreToLeaderboards(11, 1, 0, "A:_ann", "high_score");
    pump();
    EXPECT_EQ(timeline(), (Strings{lb("SetHashCode", "11"), lb("SetHashCode", "11"),
                                   err(kLB + GetParam().severalError, communicationsError()),
                                   lb("SubmitScoreToLeaderboardsCompleted", "false")}));

    act(failNext(GetParam().oneOperation));
    Unity_SubmitScoreToLeaderboard(12, 1, 0, "A:_ann", join("high_score").c_str());
    pump();
    EXPECT_EQ(timeline(), (Strings{lb("SetHashCode", "12"), lb("SetHashCode", "12"),
                                   err(kLB + GetParam().oneError, communicationsError()),
                                   lb("SubmitScoreToLeaderboardCompleted", "false")}));

    EXPECT_TRUE(snapshot()["submissions"].empty());
}

TEST_F(SubmitScoreTest, BeforeMacOS11AScoreObjectThePlatformDoesNotMakeEndsTheRequestWithoutReporting) {
    setSystemVersion("10.15.7");
    start();
    // The failNext actions below carry no error of their own, yet the log is expected to show this
    // one, with its own domain and code -1.
    const platform::ErrorPtr noScore =
        platform::makeError("QZMacCoreErrorDomain", -1,
                            {{platform::kLocalizedDescriptionKey, "The platform gave no score object."}});

    // A request whose score objects are all made reaches Game Center; one whose first score object
    // is not made reports neither of its two.
    Unity_SubmitScoreToLeaderboards(15, 1, 0, "A:_ann", "high_score|weekly_best");
    // Request 15 is deliberately not pumped. It stays pending so that the check near the end can
    // tell it apart from the two requests that never get that far.
    EXPECT_EQ(timeline(), (Strings{lb("SetHashCode", "15")}));
    act(R"({"action":"failNext","operation":"GKScore.initWithLeaderboardIdentifier"})");
    timeline();
    Unity_SubmitScoreToLeaderboards(16, 1, 0, "A:_ann", "high_score|weekly_best");
    // No pump is needed here: the false completion arrives within the call itself, still preceded
    // by a second hash code event.
    EXPECT_EQ(timeline(), (Strings{lb("SetHashCode", "16"), lb("SetHashCode", "16"),
                                   err(kLB + "reportScores - Operation finished with an error.", noScore),
                                   lb("SubmitScoreToLeaderboardsCompleted", "false")}));

    act(R"({"action":"failNext","operation":"GKScore.initWithLeaderboardIdentifier"})");
    Unity_SubmitScoreToLeaderboard(17, 1, 0, "A:_ann", join("high_score").c_str());
    EXPECT_EQ(
        timeline(),
        (Strings{lb("SetHashCode", "17"), lb("SetHashCode", "17"),
                 err(kLB + "reportScoreWithCompletionHandler - Operation finished with an error.", noScore),
                 lb("SubmitScoreToLeaderboardCompleted", "false")}));

    // Only the first request reached Game Center.
    EXPECT_EQ(snapshot()["pending"], nlohmann::json::array({"reportScores"}));
    // Pumping completes request 15 alone, and its two leaderboards account for both submissions.
    pump();
    EXPECT_EQ(snapshot()["submissions"].size(), 2u);
}

TEST_F(SubmitScoreTest, IdentifiersThatAreNotLoadedLeaderboardsAreLeftToThePlatform) {
    start();
    // The empty join names one leaderboard whose identifier is empty; Game Center judges it.
    Unity_SubmitScoreToLeaderboards(13, 1, 0, "A:_ann", "");
    EXPECT_EQ(timeline(), (Strings{lb("SetHashCode", "13")}));
    // The request passed the module's own checks and is waiting on the platform. The failure
    // therefore comes only with the pump, after a second hash code, unlike the immediate refusals
    // above.
    EXPECT_EQ(snapshot()["pending"], nlohmann::json::array({"submitScore"}));
    pump();
    const platform::ErrorPtr invalidParameter = platform::makeError(
        "GKErrorDomain", 17,
        {{platform::kLocalizedDescriptionKey,
          "The requested operation could not be completed because one or more parameters are invalid."}});
    EXPECT_EQ(timeline(),
              (Strings{lb("SetHashCode", "13"),
                       err(kLB + "submitScore - Operation finished with an error.", invalidParameter),
                       lb("SubmitScoreToLeaderboardsCompleted", "false")}));
}

TEST_F(SubmitScoreTest, TheCompletionReportsOnTheChannelRegisteredWhenItRuns) {
    start();
    Unity_SubmitScoreToLeaderboard(14, 1, 0, "A:_ann", join("high_score").c_str());
    // Deinitialising while the request is pending does not cancel it. The clearing that follows
    // drops the hash code event from the call, so the 14 seen after the pump comes from the
    // completion, which still reports true through the registered callback.
    Unity_DeinitialiseGameCenterLeaderboards();
    timeline();
    pump();
    EXPECT_EQ(timeline(), (Strings{lb("SetHashCode", "14"),
                                   log("submitScore - Score 1 submitted to leaderboard high_score."),
                                   lb("SubmitScoreToLeaderboardCompleted", "true")}));
}

}  // namespace
}  // namespace qztest::requests
