// Achievements beyond reporting, as a game meets them on the local-player channel: the player's
// progress, the game's descriptions by macOS version, hidden achievements through reports and resets,
// images and placeholders, refusals, platform failures and answers that outlive the module.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "QZMacCore/GameCenterAchievements.h"
#include "localplayer_fixture.h"
#include "login_support.h"
#include "platform/sim/World.h"

namespace qztest {
namespace {

using Strings = std::vector<std::string>;

// Checks the achievement requests end to end through what the game receives. An accepted request
// sends its hash code at once and its answer waits for pump(), which sends the hash code again,
// then the loaded items, a log line and a Completed event. Reading the timeline empties it, so
// tests drain it after set-up and compare the rest exactly. In this shared world first_win fills
// nearly all description fields, secret is hidden and has the separator and a newline in its
// title, and bare has nothing but its identifier. The last tests cover field escaping and world
// validation.
constexpr const char* kAchievementWorld = R"({
  "localPlayer": {"gamePlayerID": "A:_ann", "teamPlayerID": "T:_ann", "alias": "ann", "displayName": "Ann"},
  "achievements": [
    {"id": "first_win", "title": "First Win", "achievedDescription": "You won.",
     "unachievedDescription": "Win a race.", "maximumPoints": 10, "groupIdentifier": "grp.racing",
     "rarityPercent": 42.5, "releaseState": 2, "activityIdentifier": "race",
     "activityProperties": {"track": "oval"}, "image": {"width": 64, "height": 32}},
    {"id": "secret", "title": "Secret|Lap\nTwo", "hidden": true, "replayable": true, "maximumPoints": 20},
    "bare",
    {"id": "ten_wins", "title": "Ten Wins", "maximumPoints": 5}]})";

// Spells a local-player channel event as the timeline records it: lp("SetHashCode", "3") gives "lp
// SetHashCode(3)".
std::string lp(const std::string& name, const std::string& payload) {
    return "lp " + name + "(" + payload + ")";
}

class AchievementLoads : public LocalPlayerTest {
  protected:
    const char* initialWorld() const override { return kAchievementWorld; }

    // Initialises the module with that separator; the timeline is then empty.
    void start(const char* separator = "|") {
        initialise(separator);
        timeline();
    }
    // A platform answer: its hash code again, then its events.
    static Strings answer(const std::string& hash, Strings events) {
        // The hash code leads each answer because several requests may be outstanding, and it
        // tells the game which one the following events belong to.
        Strings all{lp("SetHashCode", hash)};
        all.insert(all.end(), events.begin(), events.end());
        return all;
    }
    // A request and its answer, with nothing else between.
    static Strings answered(const std::string& hash, Strings events) {
        // The hash code appears twice in the result, once from the request itself and once from
        // the head of its answer. Use answer() instead when the timeline was read between the two.
        Strings all{lp("SetHashCode", hash)};
        Strings rest = answer(hash, std::move(events));
        all.insert(all.end(), rest.begin(), rest.end());
        return all;
    }
    // The wording does not change with the number, so one achievement reads "1 achievements
    // loaded."
    static std::string loadedLine(size_t count) {
        return line("loadAchievementsWithCompletionHandler - " + std::to_string(count) + " achievements loaded.");
    }
    static std::string descriptionsLine(size_t count) {
        return line("loadAchievementDescriptionsWithCompletionHandler - " + std::to_string(count) +
                    " achievement descriptions loaded.");
    }
    // Pumps so that the report has taken effect before the next step. Its own timeline entries
    // stay behind, and the caller has to drain them before comparing.
    void report(const char* identifier, float percent) {
        QZReportAchievement(identifier, percent);
        pump();
    }
    // The description events of one load, in order.
    Strings descriptions() {
        // Runs a whole load under the fixed hash code 5 and empties the timeline. It also makes
        // these descriptions the last load, which an image request depends on.
        Unity_LoadAchievementDescriptions(5);
        pump();
        Strings joins;
        for (const std::string& entry : timeline()) {
            // The opening bracket is part of the prefix. Without it the image and Completed
            // events, whose names begin the same way, would match too.
            const std::string prefix = "lp LoadAchievementDescription(";
            // Cuts off the prefix and the closing bracket, leaving the bare join. Other entries,
            // such as hash codes and the log line, are dropped.
            if (entry.rfind(prefix, 0) == 0) joins.push_back(entry.substr(prefix.size(), entry.size() - prefix.size() - 1));
        }
        return joins;
    }
};

TEST_F(AchievementLoads, APlayerWhoReportedNothingLoadsNoAchievementAndTrue) {
    start();
    Unity_LoadAchievements(3);
    // Before the pump there is just the request's hash code, which shows that an accepted load
    // never answers from inside the call.
    EXPECT_EQ(timeline(), Strings{lp("SetHashCode", "3")});
    pump();
    EXPECT_EQ(timeline(), answer("3", {loadedLine(0), lp("LoadAchievementsCompleted", "true")}));
}

TEST_F(AchievementLoads, ProgressLoadsInFirstReportOrderKeptWithinZeroAndOneHundredCompletedOnlyAtOneHundred) {
    initialise();
    // A report of zero percent still counts as the first report, so secret leads the list although
    // its progress rises last.
    report("secret", 0.0f);
    act(R"({"action": "advanceClock", "seconds": 60})");
    report("first_win", 99.5f);
    report("ten_wins", 100.0f);
    // 150 is cut to 100 and so also counts as completed.
    report("bare", 150.0f);
    // Lower and equal reports count for nothing, their dates included; a later increase counts.
    act(R"({"action": "advanceClock", "seconds": 60})");
    // Traced through: first_win keeps 99.5 and its 12:01 date, because 50 is lower. ten_wins keeps
    // 12:01, because 100 is equal. secret rises from 0 to 12 and takes the new date, 12:02.
    report("first_win", 50.0f);
    report("ten_wins", 100.0f);
    report("secret", 12.0f);
    timeline();

    // A negative hash code must come back with its sign, in the request and in the answer.
    Unity_LoadAchievements(-4);
    pump();
    // The join reads identifier, percentage, completed, date of the last counted report,
    // completion banner and player. 99.5 is not rounded up, so first_win stays uncompleted.
    EXPECT_EQ(timeline(),
              answered("-4", {lp("LoadAchievement", "secret|12|false|2024-03-06T12:02:00Z|false|A:_ann"),
                              lp("LoadAchievement", "first_win|99.5|false|2024-03-06T12:01:00Z|false|A:_ann"),
                              lp("LoadAchievement", "ten_wins|100|true|2024-03-06T12:01:00Z|true|A:_ann"),
                              lp("LoadAchievement", "bare|100|true|2024-03-06T12:01:00Z|true|A:_ann"),
                              loadedLine(4), lp("LoadAchievementsCompleted", "true")}));
}

// Each join has twelve fields on all the versions tested. A member that the system or the
// achievement lacks leaves its field empty but keeps the separator, so the positions stay the same
// for the game. An undeclared release state reads 1 from 15.4 on, and absent activity properties
// read {} on 26.0.
TEST_F(AchievementLoads, DescriptionsCarryTheMembersTheRunningMacOSHasAndEscapeTheSeparator) {
    struct Case {
        const char* version;
        Strings joins;
    };
    // The title's separator is escaped, its newline passes as it is; rarity from 14.0, release state
    // from 15.4, the activity from 26.0.
    const Case cases[] = {
        {"10.14",
         {"first_win|grp.racing|First Win|You won.|Win a race.|10|false|false||||",
          "secret||Secret\\|Lap\nTwo|||20|true|true||||", "bare|||||0|false|false||||",
          "ten_wins||Ten Wins|||5|false|false||||"}},
        {"14.4",
         {"first_win|grp.racing|First Win|You won.|Win a race.|10|false|false|42.5|||",
          "secret||Secret\\|Lap\nTwo|||20|true|true||||", "bare|||||0|false|false||||",
          "ten_wins||Ten Wins|||5|false|false||||"}},
        {"15.4",
         {"first_win|grp.racing|First Win|You won.|Win a race.|10|false|false|42.5|2||",
          "secret||Secret\\|Lap\nTwo|||20|true|true||1||", "bare|||||0|false|false||1||",
          "ten_wins||Ten Wins|||5|false|false||1||"}},
        {"26.0",
         {R"(first_win|grp.racing|First Win|You won.|Win a race.|10|false|false|42.5|2|race|{"track":"oval"})",
          "secret||Secret\\|Lap\nTwo|||20|true|true||1||{}", "bare|||||0|false|false||1||{}",
          "ten_wins||Ten Wins|||5|false|false||1||{}"}},
    };
    initialise();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        // The version changes without a new initialise, so the available members have to be
        // decided at each load.
        setSystemVersion(c.version);
        EXPECT_EQ(descriptions(), c.joins);
    }
}

TEST_F(AchievementLoads, AHiddenAchievementShowsOnceReportedAndHidesAgainAfterAReset) {
    initialise();
    // Loads the descriptions afresh on each call and empties the timeline as a side effect.
    auto secretHidden = [&] {
        for (const std::string& join : descriptions()) {
            // The hidden flag comes right after the maximum points, so "|20|" anchors the search.
            // secret is replayable as well, and a search for "|true|" alone would still match once
            // it is no longer hidden.
            if (join.rfind("secret|", 0) == 0) return join.find("|20|true|") != std::string::npos;
        }
        // A missing description must not pass for one that is not hidden. The failure is recorded
        // here because the caller sees nothing but the returned false.
        ADD_FAILURE() << "no secret description";
        return false;
    };
    EXPECT_TRUE(secretHidden());
    report("secret", 0.0f);
    EXPECT_FALSE(secretHidden()) << "any report shows it";

    // A second achievement has progress too, so the empty load after the reset shows that the
    // reset covers the whole list and not just secret.
    report("first_win", 100.0f);
    timeline();
    Unity_ResetAchievements(9);
    EXPECT_EQ(timeline(), Strings{lp("SetHashCode", "9")});
    pump();
    EXPECT_EQ(timeline(), answer("9", {line("resetAchievementsWithCompletionHandler - Achievements reset."),
                                         lp("ResetAchievementsCompleted", "true")}));
    EXPECT_TRUE(secretHidden());
    Unity_LoadAchievements(10);
    pump();
    EXPECT_EQ(timeline(), answered("10", {loadedLine(0), lp("LoadAchievementsCompleted", "true")}));
    const nlohmann::json snapshot = logintest::Snapshot();
    // The load above asked through the plugin. The snapshot confirms the same from the simulator's
    // side, along with exactly one reset.
    EXPECT_EQ(snapshot["reportedAchievements"], nlohmann::json::array());
    EXPECT_EQ(snapshot["achievementResets"], 1);
}

// Runs the same four requests through three states: never initialised, deinitialised, and
// initialised but signed out. None of them pumps, so all expected entries must come from within
// the call.
TEST_F(AchievementLoads, RefusalsAnswerAtOnceWithTheirLineAndFalse) {
    struct Case {
        const char* what;
        std::function<void()> request;
        std::string function;
        std::string completed;
    };
    const Case cases[] = {
        {"progress", [] { Unity_LoadAchievements(1); }, "Unity_LoadAchievements", "LoadAchievementsCompleted"},
        {"descriptions", [] { Unity_LoadAchievementDescriptions(1); }, "Unity_LoadAchievementDescriptions",
         "LoadAchievementDescriptionsCompleted"},
        {"image", [] { Unity_LoadAchievementDescriptionImage(1, "first_win"); },
         "Unity_LoadAchievementDescriptionImage", "LoadAchievementDescriptionImageCompleted"},
        {"reset", [] { Unity_ResetAchievements(1); }, "Unity_ResetAchievements", "ResetAchievementsCompleted"},
    };
    // Before the first initialise there is no channel: only the line.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.request();
        EXPECT_EQ(timeline(), Strings{notInitialised(c.function)});
    }
    initialise();
    // The channel outlives the module here, so the game still gets the hash code and a Completed
    // event with false, around the same line as before the first initialise.
    Unity_DeinitialiseGameCenterLocalPlayer();
    timeline();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.request();
        EXPECT_EQ(timeline(), (Strings{lp("SetHashCode", "1"), notInitialised(c.function), lp(c.completed, "false")}));
    }
    initialise();
    act(R"({"action": "signOut"})");
    timeline();
    // The image request names a description that was not loaded in this state, yet the sign-in
    // error is what it reports. The sign-in check therefore comes before the identifier lookup.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.request();
        EXPECT_EQ(timeline(), (Strings{lp("SetHashCode", "1"),
                                       error(c.function + " - Player is not authenticated to GC."),
                                       lp(c.completed, "false")}));
    }
    // A refused request must leave no platform work behind, or a second answer would follow at the
    // next pump.
    EXPECT_EQ(QZSim_PendingCount(), 0);
}

TEST_F(AchievementLoads, AnImageNamesADescriptionOfTheLastLoad) {
    start();
    // first_win exists in the world, but no descriptions were loaded in this test. The lookup goes
    // by the last load, so it is not found.
    Unity_LoadAchievementDescriptionImage(2, "first_win");
    // A null identifier gets a line of its own and is not mixed up with an unknown one.
    Unity_LoadAchievementDescriptionImage(2, nullptr);
    EXPECT_EQ(timeline(),
              (Strings{lp("SetHashCode", "2"),
                       error("Unity_LoadAchievementDescriptionImage - Achievement description not found with "
                             "identifier:first_win."),
                       lp("LoadAchievementDescriptionImageCompleted", "false"), lp("SetHashCode", "2"),
                       error("Unity_LoadAchievementDescriptionImage - identifier is nil."),
                       lp("LoadAchievementDescriptionImageCompleted", "false")}));
    EXPECT_EQ(QZSim_PendingCount(), 0);
}

// "WIDTHxHEIGHT" of a base64 PNG, read from its IHDR chunk.
std::string pngSize(const std::string& payload) {
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<uint8_t> png;
    uint32_t buffer = 0;
    int bits = 0;
    for (char c : payload) {
        if (c == '=') break;
        const size_t value = alphabet.find(c);
        if (value == std::string::npos) return "not base64";
        // Each character adds six bits at the bottom. Old bits run off the top of the 32-bit
        // buffer, which does no harm because fewer than 14 of the low bits are ever needed.
        buffer = (buffer << 6) | static_cast<uint32_t>(value);
        bits += 6;
        // A byte is taken as soon as eight bits are waiting. For "iVBO" the count goes 6, 12 to 4,
        // 10 to 2, 8 to 0, which yields the three bytes 0x89, 'P' and 'N'.
        if (bits >= 8) {
            bits -= 8;
            png.push_back(static_cast<uint8_t>(buffer >> bits));
        }
    }
    static const uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // 24 bytes cover the 8-byte signature, the chunk length and type at 4 bytes each, and the two
    // 4-byte sizes. Testing the length first keeps both the comparison and the reads below inside
    // the vector.
    if (png.size() < 24 || !std::equal(std::begin(signature), std::end(signature), png.begin())) return "not a PNG";
    auto word = [&](size_t at) {
        // PNG stores numbers with the highest byte first. The bytes are widened to 32 unsigned
        // bits before shifting, since a byte of 0x80 or more shifted by 24 would not fit a signed
        // int.
        return (uint32_t{png[at]} << 24) | (uint32_t{png[at + 1]} << 16) | (uint32_t{png[at + 2]} << 8) | png[at + 3];
    };
    // The width starts at byte 16 and the height at byte 20.
    return std::to_string(word(16)) + "x" + std::to_string(word(20));
}

TEST_F(AchievementLoads, ADescriptionsImageArrivesAsPNGAndOneWithoutAnImageAnswersTrueWithNone) {
    initialise();
    // The image request finds its description in the last load, so this has to come first. The
    // returned joins are not needed.
    descriptions();
    Unity_LoadAchievementDescriptionImage(6, "first_win");
    pump();
    Strings got = timeline();
    // Five entries: two hash codes, the image, the log line and the Completed event. The assertion
    // stops the test before got[2] is read from a shorter list.
    ASSERT_EQ(got.size(), 5u);
    const std::string prefix = "lp LoadAchievementDescriptionImage(";
    ASSERT_EQ(got[2].rfind(prefix, 0), 0u);
    EXPECT_EQ(pngSize(got[2].substr(prefix.size(), got[2].size() - prefix.size() - 1)), "64x32");
    // The image payload has been checked by its size, so a short marker takes its place and the
    // whole sequence can still be compared exactly.
    got[2] = "image";
    EXPECT_EQ(got, answered("6", {"image", line("loadImageWithCompletionHandler - Achievement image loaded."),
                                  lp("LoadAchievementDescriptionImageCompleted", "true")}));
    EXPECT_EQ(Unity_GetLastAchievementImageLoadedPixelWidth(), 64);
    EXPECT_EQ(Unity_GetLastAchievementImageLoadedPixelHeight(), 32);

    // An achievement without an image is a success without an image event. It also clears the last
    // loaded image, so the width getter below returns 0 and logs an error instead of repeating 64.
    Unity_LoadAchievementDescriptionImage(7, "bare");
    pump();
    EXPECT_EQ(timeline(), answered("7", {line("loadImageWithCompletionHandler - Achievement image loaded."),
                                         lp("LoadAchievementDescriptionImageCompleted", "true")}));
    EXPECT_EQ(Unity_GetLastAchievementImageLoadedPixelWidth(), 0);
    EXPECT_EQ(timeline(),
              Strings{error("Unity_GetLastAchievementImageLoadedPixelWidth - m_lastLoadedAchievementImage is nil.")});
}

TEST_F(AchievementLoads, ThePlaceholdersAreTwoDifferentPNGs) {
    // Without a module the call returns null, which own() turns into the text "<NULL>" for the
    // comparison.
    EXPECT_EQ(own(Unity_GetAchievementPlaceholderImage(1)), "<NULL>");
    EXPECT_EQ(timeline(), Strings{notInitialised("Unity_GetAchievementPlaceholderImage")});
    start();
    const std::string completed = own(Unity_GetAchievementPlaceholderImage(1));
    const std::string incomplete = own(Unity_GetAchievementPlaceholderImage(0));
    EXPECT_EQ(pngSize(completed), "128x128");
    EXPECT_EQ(pngSize(incomplete), "128x128");
    // The sizes are equal, so this comparison is what proves that completed and incomplete
    // achievements get different pictures.
    EXPECT_NE(completed, incomplete);
    EXPECT_EQ(timeline(), Strings{});
}

TEST_F(AchievementLoads, PlatformFailuresAreLoggedWithTheErrorAndAnswerFalseAfterTheErrorCallback) {
    struct Case {
        const char* operation;
        std::function<void()> request;
        std::string logged;
        std::string completed;
    };
    const Case cases[] = {
        {"loadAchievements", [] { Unity_LoadAchievements(8); }, "loadAchievementsWithCompletionHandler",
         "LoadAchievementsCompleted"},
        {"loadAchievementDescriptions", [] { Unity_LoadAchievementDescriptions(8); },
         "loadAchievementDescriptionsWithCompletionHandler", "LoadAchievementDescriptionsCompleted"},
        {"loadImage", [] { Unity_LoadAchievementDescriptionImage(8, "first_win"); }, "loadImageWithCompletionHandler",
         "LoadAchievementDescriptionImageCompleted"},
        {"resetAchievements", [] { Unity_ResetAchievements(8); }, "resetAchievementsWithCompletionHandler",
         "ResetAchievementsCompleted"},
    };
    initialise();
    // The image request needs a loaded description, or it would be refused before it reached the
    // platform failure being tested.
    descriptions();
    // Gives the failing reset some progress that it could wrongly clear.
    report("first_win", 40.0f);
    // The callback writes into the same timeline as the channel events, so the comparison below
    // also fixes its place among them.
    QZRegisterRequestErrorCallback([](int32_t hashCode, const char* request, const char* domain, int64_t code,
                                      const char* description) {
        Timeline::get().add("error " + std::to_string(hashCode) + " " + request + " " + domain + " " +
                            std::to_string(code) + " " + description);
    });
    // Holds the same domain, code and description as the failure injected below, so that the
    // expected log line is formatted from an equal error.
    const platform::ErrorPtr down =
        platform::makeError("GKErrorDomain", 3, {{platform::kLocalizedDescriptionKey, std::string("Down.")}});
    timeline();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        act(std::string(R"({"action":"failNext","operation":")") + c.operation +
            R"(","error":{"domain":"GKErrorDomain","code":3,"description":"Down."}})");
        c.request();
        pump();
        // The callback names the request as the Completed event does, without that ending:
        // LoadAchievementsCompleted becomes LoadAchievements.
        const std::string request = c.completed.substr(0, c.completed.size() - std::string("Completed").size());
        // The order matters to the game: the log line, then the error details, then Completed with
        // false, so the details are known when the request ends.
        EXPECT_EQ(timeline(), answered("8", {logErrorLine(tag(c.logged + " - Operation finished with an error."), down),
                                             "error 8 " + request + " GKErrorDomain 3 Down.",
                                             lp(c.completed, "false")}));
    }
    EXPECT_EQ(logintest::Snapshot()["achievementProgress"], (nlohmann::json{{"first_win", 40.0}}))
        << "a failed reset keeps the progress";
}

TEST_F(AchievementLoads, AnAbsentListIsAnEmptyOne) {
    initialise();
    act(R"({"action": "answerNothingNext", "operation": "loadAchievements"})");
    act(R"({"action": "answerNothingNext", "operation": "loadAchievementDescriptions"})");
    // With 10 percent reported, an ordinary load would return one achievement. The zero below can
    // therefore come only from the absent list.
    report("first_win", 10.0f);
    timeline();
    Unity_LoadAchievements(1);
    Unity_LoadAchievementDescriptions(2);
    pump();
    // Both requests are outstanding at once, so their hash codes come first, and then each answer
    // repeats its own before its events. No list is not an error, and both end with true.
    EXPECT_EQ(timeline(), (Strings{lp("SetHashCode", "1"), lp("SetHashCode", "2"), lp("SetHashCode", "1"),
                                   loadedLine(0), lp("LoadAchievementsCompleted", "true"), lp("SetHashCode", "2"),
                                   descriptionsLine(0), lp("LoadAchievementDescriptionsCompleted", "true")}));
}

TEST_F(AchievementLoads, ASignOutBetweenRequestAndAnswerStillDeliversTheAnswerTheRequestGot) {
    initialise();
    report("ten_wins", 100.0f);
    timeline();
    Unity_LoadAchievements(11);
    // The request was accepted while the player was signed in. Signing out before the pump neither
    // refuses it nor empties its answer.
    act(R"({"action": "signOut"})");
    pump();
    EXPECT_EQ(timeline(),
              answered("11", {lp("LoadAchievement", "ten_wins|100|true|2024-03-06T12:00:00Z|true|A:_ann"),
                              loadedLine(1), lp("LoadAchievementsCompleted", "true")}));
}

TEST_F(AchievementLoads, ALoadOutstandingAcrossDeinitialiseAndInitialiseAnswersOnTheChannelWithItsSeparator) {
    initialise();
    Unity_LoadAchievementDescriptions(12);
    Unity_DeinitialiseGameCenterLocalPlayer();
    // The load was requested under "|" and is answered under "#". The separator is read when the
    // answer is sent, not when the request is made.
    initialise("#");
    timeline();
    pump();
    Strings got = timeline();
    // The request's own hash code was drained above. What remains is one hash code, four
    // descriptions, the log line and the Completed event.
    ASSERT_EQ(got.size(), 7u);
    EXPECT_EQ(got[1], lp("LoadAchievementDescription", "first_win#grp.racing#First Win#You won.#Win a race.#10#false#"
                                                       "false#42.5###"));
    EXPECT_EQ(got[6], lp("LoadAchievementDescriptionsCompleted", "true"));
    // The answer belonged to the earlier initialisation: its descriptions name nothing now.
    Unity_LoadAchievementDescriptionImage(13, "first_win");
    EXPECT_EQ(timeline(), (Strings{lp("SetHashCode", "13"),
                                   error("Unity_LoadAchievementDescriptionImage - Achievement description not found "
                                         "with identifier:first_win."),
                                   lp("LoadAchievementDescriptionImageCompleted", "false")}));
}

// The game's reading of a join: a '\' takes the character after it as it is, any other occurrence of
// the separator ends a field.
Strings splitEscaped(const std::string& join, const std::string& separator) {
    // There is one field from the start, so an empty join reads as a single empty field and not as
    // none.
    Strings fields{""};
    for (size_t i = 0; i < join.size();) {
        // Escapes are looked at before the separator, which is what makes an escaped separator
        // plain text. A backslash at the very end has nothing to take and falls through to the
        // last branch, where it is kept.
        if (join[i] == '\\' && i + 1 < join.size()) {
            fields.back() += join[i + 1];
            i += 2;
        } else if (!separator.empty() && join.compare(i, separator.size(), separator) == 0) {
            fields.emplace_back();
            i += separator.size();
        } else {
            fields.back() += join[i++];
        }
    }
    return fields;
}

TEST(AchievementJoinFields, EveryFieldReadsBackWhateverItHoldsAndWhateverTheSeparator) {
    // Covers separators of one and several characters, one made of two UTF-8 bytes, and a newline.
    const Strings separators = {"|", "||", "::", "\xC2\xA6", ", ", "\n"};
    // The awkward cases: a field ending in a backslash would swallow the separator after it if the
    // backslash were not escaped. In "a|||b" under "||", one escape before the first bar would
    // still leave a whole separator behind it.
    const Strings fields = {"plain", "a|b", "a|||b", "back\\slash\\", "::x:", "\xC2\xA6\xC2\xA6", "", ", ,",
                            "line\nbreak", "\\|"};
    for (const std::string& separator : separators) {
        SCOPED_TRACE(separator);
        std::string join;
        for (size_t i = 0; i < fields.size(); ++i) {
            // Real separators go in unescaped and just between fields, so ten fields take nine of
            // them.
            if (i) join += separator;
            qz::AppendEscapedJoinField(join, fields[i], separator);
        }
        EXPECT_EQ(splitEscaped(join, separator), fields) << join;
    }
    std::string plain;
    qz::AppendEscapedJoinField(plain, "First Win", "|");
    EXPECT_EQ(plain, "First Win") << "a text without either character is sent as it is";
}

// Each world breaks one rule. Loading must fail, and the error must name the path of the offending
// value, counting from zero, so the second "a" is reported at achievements[1].
TEST(AchievementWorlds, TheWorldRefusesWhatAppStoreConnectWouldNot) {
    struct Case {
        const char* achievements;
        const char* refusal;
    };
    const Case cases[] = {
        {R"([{"id": "a", "maximumPoints": 101}])", "achievements[0].maximumPoints: expected points from 0 to 100"},
        {R"([{"id": "a", "releaseState": 3}])",
         "achievements[0].releaseState: expected 0 (unknown), 1 (released) or 2 (prereleased)"},
        {R"([{"id": "a", "rarityPercent": 100.5}])", "achievements[0].rarityPercent: expected a percentage from 0 to 100"},
        {R"([{"id": "a", "progress": {"percentComplete": -1}}])",
         "achievements[0].progress.percentComplete: expected a percentage from 0 to 100"},
        {R"(["a", {"id": "a"}])", "achievements[1]: the achievement a is listed twice"},
        {R"([{"title": "No id"}])", "achievements[0].id: missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.achievements);
        EXPECT_FALSE(QZSim_LoadWorld((std::string(R"({"achievements": )") + c.achievements + "}").c_str()));
        EXPECT_EQ(std::string(QZSim_LastError()), c.refusal);
    }
    std::string many = "[";
    // Eleven achievements of 100 points each, with different identifiers so that the duplicate
    // rule does not fire first. The first ten add up to exactly 1000, which is allowed, and the
    // one at index 10 goes over.
    for (int i = 0; i < 11; ++i) many += std::string(i ? "," : "") + R"({"id": "a)" + std::to_string(i) + R"(", "maximumPoints": 100})";
    EXPECT_FALSE(QZSim_LoadWorld((R"({"achievements": )" + many + "]}").c_str()));
    EXPECT_EQ(std::string(QZSim_LastError()), "achievements[10]: more than 1000 points for the game's achievements");
}

TEST_F(AchievementLoads, ProgressMadeOnAnotherMachineCountsAsAReportDoes) {
    start();
    act(R"({"action": "reportAchievementElsewhere", "identifier": "secret", "percentComplete": 30})");
    // Lower than the 30 already counted, so it is ignored as a whole. The banner flag in the load
    // below stays false as well.
    act(R"({"action": "reportAchievementElsewhere", "identifier": "secret", "percentComplete": 20,
            "showsCompletionBanner": true})");
    Unity_LoadAchievements(15);
    pump();
    EXPECT_EQ(timeline(), answered("15", {lp("LoadAchievement", "secret|30|false|2024-03-06T12:00:00Z|false|A:_ann"),
                                          loadedLine(1), lp("LoadAchievementsCompleted", "true")}));
    // Progress from elsewhere shows up in loads but is kept apart from the list of reports this
    // game made.
    EXPECT_EQ(logintest::Snapshot()["achievementReports"], nlohmann::json::array()) << "none of the game's";
    // An unknown identifier and a value above 100 are refused as actions. This is stricter than a
    // report from the game, where 150 is cut to 100.
    for (const char* refused : {R"({"action": "reportAchievementElsewhere", "identifier": "nope", "percentComplete": 1})",
                                R"({"action": "reportAchievementElsewhere", "identifier": "bare", "percentComplete": 101})"}) {
        EXPECT_FALSE(QZSim_Act(refused)) << refused;
    }
}

TEST_F(AchievementLoads, AWorldsProgressLoadsWithItsDate) {
    loadWorld(R"({"achievements": [{"id": "a", "progress": {"percentComplete": 30,
                  "lastReportedDate": "2024-01-02T03:04:05Z", "showsCompletionBanner": true}}, "b"]})");
    start();
    Unity_LoadAchievements(14);
    pump();
    // The date comes from the world and not from the simulated clock, and the banner flag is true
    // although 30 percent is not completed. b has no progress and is left out, so the count is 1.
    EXPECT_EQ(timeline(), answered("14", {lp("LoadAchievement", "a|30|false|2024-01-02T03:04:05Z|true|A:_ann"),
                                          loadedLine(1), lp("LoadAchievementsCompleted", "true")}));
}

}  // namespace
}  // namespace qztest
