// World files and actions of the simulated platform: defaults, refusals naming the field, the
// completion queue, the snapshot and the machine's facts.

#include <string>
#include <vector>

#include "platform/sim/Version.h"
#include "sim_support.h"

namespace {

using simtest::SimTest;

// Checks the simulated platform from both sides: the tests change it with QZSim_LoadWorld and
// QZSim_Act, then read it back through p(), the platform interface, and through the JSON snapshot.
// The fixture loads the built-in default world before each test, so a test that needs other facts
// loads its own first. Requests made here with a callback queue a completion, and nothing calls
// back until pump() or QZSim_RunPending runs it. The refusal tests are tables of input and exact
// error text, with a snapshot taken beforehand to show that a refusal changed nothing.
class SimWorldTest : public SimTest {};

// An object with no fields is not the same as null: null loads the default world with its players
// and leaderboards, while "{}" gets a machine and a local player but empty lists.
TEST_F(SimWorldTest, AnEmptyWorldIsAPlausibleSignedInMachine) {
    load("{}");
    EXPECT_TRUE(p().isOperatingSystemAtLeastVersion({14, 4, 0}));
    // Together with the line above this pins the version to exactly 14.4.0: that one is reached,
    // the next patch is not.
    EXPECT_FALSE(p().isOperatingSystemAtLeastVersion({14, 4, 1}));
    EXPECT_EQ(p().mainBundleIdentifier(), "com.example.game");
    // The packed form of 1.2.3; the table in SimBundleVersionTest shows how the digits are laid
    // out.
    EXPECT_EQ(p().mainBundleVersionNumber(), 0x01238000u);
    EXPECT_EQ(p().currentLocaleIdentifier(), "en_GB");
    EXPECT_EQ(p().currentLocaleCountryCode(), "GB");
    EXPECT_EQ(p().preferredLanguages(), (std::vector<std::string>{"en-GB"}));
    // Asserted, not just expected, because the next line dereferences the window.
    ASSERT_TRUE(p().mainWindow());
    EXPECT_TRUE(p().mainWindow()->contentViewController());
    auto local = p().localPlayer();
    ASSERT_TRUE(local);
    EXPECT_TRUE(local->isAuthenticated());
    EXPECT_EQ(local->gamePlayerID(), "A:_ann");
    EXPECT_EQ(local->teamPlayerID(), "T:_ann");
    EXPECT_EQ(local->playerID(), "G:ann");
    EXPECT_EQ(local->alias(), "ann");
    EXPECT_EQ(local->displayName(), "Ann");
    // Asking again hands out the same object, so callers may compare players by identity as long
    // as the world is not replaced.
    EXPECT_EQ(p().localPlayer(), local);
    auto snap = simtest::snapshot();
    EXPECT_EQ(snap["now"], "2024-03-06T12:00:00Z");
    EXPECT_EQ(snap["systemVersion"], "14.4.0");
    // The signed-in player is not counted here: the list is empty although Ann exists.
    EXPECT_TRUE(snap["players"].empty());
    EXPECT_TRUE(snap["leaderboards"].empty());
    EXPECT_TRUE(snap["cloud"].empty());
    EXPECT_EQ(snap["accessPoint"]["frame"], nlohmann::json::array({20.0, 20.0, 48.0, 48.0}));
}

// Nothing is loaded here because SetUp has already loaded the default world, initialWorld() being
// null.
TEST_F(SimWorldTest, TheDefaultWorldHasPlayersFriendsLeaderboardsAndAchievements) {
    auto snap = simtest::snapshot();
    EXPECT_EQ(snap["systemVersion"], "14.4.0");
    EXPECT_TRUE(snap["localPlayer"]["authenticated"]);
    EXPECT_EQ(snap["players"].size(), 5u);
    EXPECT_EQ(snap["friends"], nlohmann::json::array({"A:_bob", "A:_cat"}));
    // The size is asserted before indexing: on a non-const array nlohmann's operator[] fills up
    // with nulls past the end instead of failing, which would blur the cause.
    ASSERT_EQ(snap["leaderboards"].size(), 2u);
    EXPECT_EQ(snap["leaderboards"][0]["type"], 0);
    EXPECT_EQ(snap["leaderboards"][1]["type"], 1);
    // Fractions of a second survive as milliseconds, while a whole second, such as "now" in the
    // test above, is written without a fraction.
    EXPECT_EQ(snap["leaderboards"][1]["startDate"], "2024-03-04T09:00:00.600Z");
    EXPECT_EQ(snap["leaderboards"][1]["previousOccurrences"].size(), 2u);
    EXPECT_EQ(snap["achievements"], nlohmann::json::array({"first_win", "ten_wins", "high_roller"}));
    EXPECT_TRUE(snap["pending"].empty());
}

// What a world leaves out follows from what it gives; Ann and the example game only fill a world that
// names no player or game of its own.
TEST_F(SimWorldTest, LeftOutFactsFollowFromTheWorldsOwnFacts) {
    // Each row gives a world and the facts expected from it. One bare name feeds whatever was left
    // out: from "T:_kit" the prefix goes and "kit" remains, which gives "G:kit", the alias "kit"
    // and the display name "Kit". A display name works backwards too, "Rex" giving "rex".
    struct Case {
        const char* world;
        // nullopt means the platform reports no value, which differs from an empty string: an
        // alias given as "" yields the ids "A:_" and "T:_". The container path percent-encodes the
        // name's UTF-8 bytes, so "zoë k" becomes "zo%C3%AB%20k", and turns the dots of the bundle
        // identifier into "~". Without a bundle identifier there is no container.
        std::optional<std::string> gamePlayerID, teamPlayerID, playerID, alias, displayName, container;
        // Milliseconds since 1970 of the world's "now": 2024-03-06T12:00:00Z is 1709726400000, and
        // the .250 of the 2025 row is kept as the final 250.
        uint64_t timestamp;  // of the identity signature
    } cases[] = {
        {"{}", "A:_ann", "T:_ann", "G:ann", "ann", "Ann",
         "file:///Users/ann/Library/Mobile%20Documents/iCloud~com~example~game/",
         1709726400000},
        {R"({"system": {"bundleIdentifier": "org.demo.racer"}, "localPlayer": {"alias": "zoë k"}})", "A:_zoë k",
         "T:_zoë k", "G:zoë k", "zoë k", "Zoë k",
         "file:///Users/zo%C3%AB%20k/Library/Mobile%20Documents/iCloud~org~demo~racer/",
         1709726400000},
        {R"({"now": "2025-01-01T00:00:00.250Z", "localPlayer": {"gamePlayerID": "A:_me"}})", "A:_me", "T:_me", "G:me",
         "me", "Me", "file:///Users/me/Library/Mobile%20Documents/iCloud~com~example~game/",
         1735689600250},
        // A given null stays absent and names nothing; the next given id does.
        {R"({"localPlayer": {"gamePlayerID": null, "teamPlayerID": "T:_kit"}})", std::nullopt, "T:_kit", "G:kit", "kit",
         "Kit", "file:///Users/kit/Library/Mobile%20Documents/iCloud~com~example~game/",
         1709726400000},
        {R"({"localPlayer": {"displayName": "Rex"}, "system": {"bundleIdentifier": null}})", "A:_rex", "T:_rex",
         "G:rex", "rex", "Rex", std::nullopt, 1709726400000},
        // What is given stays as given.
        {R"({"localPlayer": {"alias": "", "playerID": "G:old"},
             "system": {"ubiquityContainer": "file:///Volumes/x/"}})",
         "A:_", "T:_", "G:old", "", "", "file:///Volumes/x/", 1709726400000},
    };
    for (const Case& c : cases) {
        // Adds the row's world to every failure below, since the line number alone would not tell
        // the rows apart.
        SCOPED_TRACE(c.world);
        // The ASSERT inside load() leaves that helper, not this test: after a refusal the rest of
        // the row would run against the previous world, with the failure already recorded.
        load(c.world);
        // Fetched anew for each row, because a player obtained earlier belongs to the world just
        // replaced.
        auto local = p().localPlayer();
        EXPECT_EQ(local->gamePlayerID(), c.gamePlayerID);
        EXPECT_EQ(local->teamPlayerID(), c.teamPlayerID);
        EXPECT_EQ(local->playerID(), c.playerID);
        EXPECT_EQ(local->alias(), c.alias);
        EXPECT_EQ(local->displayName(), c.displayName);
        EXPECT_EQ(p().URLForUbiquityContainerIdentifier(), c.container);
        // Declared outside the callback, which fills them by reference during pump(); they stay
        // empty if it does not come.
        std::optional<platform::Bytes> signature, salt;
        uint64_t timestamp = 0;
        local->fetchItemsForIdentityVerificationSignature([&](auto, auto sig, auto s, uint64_t t, auto) {
            signature = sig;
            salt = s;
            timestamp = t;
        });
        // The callback runs here, not in the request above, so the checks must follow this line.
        pump();
        // Signed for real (sim_identity_test checks what): a 2048-bit RSA signature and a 32-byte salt.
        EXPECT_EQ(signature.value_or(platform::Bytes{}).size(), 256u);
        // An absent salt becomes an empty one, so a missing value fails the size check instead of
        // being dereferenced.
        EXPECT_EQ(salt.value_or(platform::Bytes{}).size(), 32u);
        EXPECT_EQ(timestamp, c.timestamp);
    }

    // An underage player is restricted from personalized communication unless the world says more.
    load(R"({"localPlayer": {"underage": true}})");
    EXPECT_TRUE(p().localPlayer()->isPersonalizedCommunicationRestricted());
    // The derived fact has to appear in the snapshot as well as through the platform interface.
    EXPECT_EQ(simtest::snapshot()["localPlayer"]["personalizedCommunicationRestricted"], true);
    // Stating the restriction explicitly is accepted when it agrees with the age. The
    // contradicting pair, underage with false, is in the table of refused worlds. The check is
    // load() itself, which fails the test on a refusal.
    load(R"({"localPlayer": {"underage": true, "personalizedCommunicationRestricted": true}})");
    load(R"({"localPlayer": {"underage": false, "personalizedCommunicationRestricted": true}})");
    // The implication runs one way: a player may be restricted without becoming underage.
    EXPECT_FALSE(p().localPlayer()->isUnderage());
}

// The country is the last part of the locale identifier and the language is the identifier with
// hyphens, both taken without anything from "@" on. So "zh_Hans_TW@calendar=chinese" gives "TW"
// and "zh-Hans-TW", and "en" has no country to give.
TEST_F(SimWorldTest, TheLocaleLeftOutFollowsFromTheLocaleGiven) {
    struct Case {
        // Just the value of the "system" field; the loop wraps it into a whole world.
        const char* system;
        std::optional<std::string> countryCode;
        // A list given as empty stays empty and is not filled from the locale, as the pt_BR row
        // shows.
        std::vector<std::string> languages;
    } cases[] = {
        {R"({"localeIdentifier": "fr_CA"})", "CA", {"fr-CA"}},
        {R"({"localeIdentifier": "zh_Hans_TW@calendar=chinese"})", "TW", {"zh-Hans-TW"}},
        {R"({"localeIdentifier": "es_419"})", "419", {"es-419"}},
        {R"({"localeIdentifier": "en"})", std::nullopt, {"en"}},
        {R"({"localeIdentifier": "de_AT", "countryCode": "CH", "preferredLanguages": ["fr-CH", "de-AT"]})", "CH",
         {"fr-CH", "de-AT"}},
        {R"({"localeIdentifier": "pt_BR", "countryCode": null, "preferredLanguages": []})", std::nullopt, {}},
        // Nothing to follow from: the defaults.
        {R"({"localeIdentifier": null})", "GB", {"en-GB"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.system);
        // The joined string is a temporary that lives until load() has returned, so its c_str() is
        // valid for the whole call.
        load((std::string(R"({"system": )") + c.system + "}").c_str());
        EXPECT_EQ(p().currentLocaleCountryCode(), c.countryCode);
        EXPECT_EQ(p().preferredLanguages(), c.languages);
    }
}

// An error starts with the path to the offending value, with zero-based indexes: "friends[0]" or
// "leaderboards[0].entries[2].score". A problem with the outermost value is reported under
// "world".
TEST_F(SimWorldTest, MalformedWorldsAreRefusedNamingTheFieldAndLeaveTheWorldAsItWas) {
    struct Case {
        // Date limits apply after conversion to UTC: 0000-01-01T01:01:00.2+0203 looks like year 0,
        // but taking off 2 h 3 min lands at 22:58:00.2 on the day before, so it is out of range.
        const char* world;
        const char* error;
    } cases[] = {
        {R"({"now": 5})", "now: expected a date in RFC 3339 form, like 2024-03-06T12:00:00Z"},
        {R"({"now": "yesterday"})", "now: expected a date in RFC 3339 form, like 2024-03-06T12:00:00Z"},
        {R"({"now": "0000-01-01T01:01:00.2+0203"})",
         "now: expected a date from 0000-01-01T00:00:00Z to 9999-12-31T23:59:59.999Z (in UTC)"},
        {R"({"nwo": "2024-03-06T12:00:00Z"})", "nwo: unknown field"},
        {R"([1, 2])", "world: expected an object"},
        {R"({"system": {"version": "fourteen"}})", "system.version: expected a version like 14.4.0"},
        {R"({"system": {"mainWindow": {"frame": [0, 0, -5, 10]}}})",
         "system.mainWindow.frame: a width or height must not be negative"},
        {R"({"system": {"preferredLanguages": ["en", 3]}})", "system.preferredLanguages[1]: expected a string"},
        {R"({"localPlayer": {"signIn": "maybe"}})",
         "localPlayer.signIn: expected \"silent\", \"viewController\", \"error\" or \"never\""},
        {R"({"localPlayer": {"underage": true, "personalizedCommunicationRestricted": false}})",
         "localPlayer.personalizedCommunicationRestricted: an underage player is always restricted from "
         "personalized communication (isPersonalizedCommunicationRestricted is true whenever isUnderage is)"},
        {R"({"system": {"keyValueStoreEntitlement": "yes"}})", "system.keyValueStoreEntitlement: expected a boolean"},
        {R"({"localPlayer": {"photo": {"width": -64, "height": 64}}})",
         "localPlayer.photo.width: expected a size from 1 to 4096 pixels"},
        {R"({"localPlayer": {"identityVerification": {"salt": "not base64!"}}})",
         "localPlayer.identityVerification.salt: expected base64 text (RFC 4648, with padding)"},
        {R"({"players": [{"alias": "nobody"}]})", "players[0].gamePlayerID: missing"},
        {R"({"players": [{"gamePlayerID": "A:_ann"}]})", "players[0]: the id \"A:_ann\" is already used by another player"},
        {R"({"friends": ["A:_zed"]})", "friends[0]: no player has the id \"A:_zed\""},
        {R"({"leaderboards": [{"id": "x", "type": 4}]})", "leaderboards[0].type: unknown leaderboard type 4 (0 classic, 1 recurring)"},
        {R"({"leaderboards": [{"id": "x", "entries": [{"player": "A:_ann", "score": 1}, {"player": "A:_ann", "score": 2},
             {"player": "A:_ann", "score": 1.5}]}]})",
         "leaderboards[0].entries[2].score: expected an integer"},
        {R"({"leaderboards": [{"id": "x", "entries": [{"player": "A:_bob", "score": 1}]}]})",
         "leaderboards[0].entries[0].player: no player has the id \"A:_bob\""},
        {R"({"leaderboards": [{"id": "x", "entries": [{"player": "A:_ann", "score": 1, "context": -1}]}]})",
         "leaderboards[0].entries[0].context: expected an integer that is not negative"},
        {R"({"leaderboards": [{"id": "x", "startDate": "2024-03-04T09:00:00Z"}]})",
         "leaderboards[0].startDate: a classic leaderboard has no start date"},
        {R"({"leaderboards": [{"id": "w", "type": 1, "duration": -1}]})",
         "leaderboards[0].duration: a duration must not be negative"},
        {R"({"leaderboards": [{"id": "w", "type": 1, "previousOccurrences": [{"startDate": "2024-13-01T00:00:00Z"}]}]})",
         "leaderboards[0].previousOccurrences[0].startDate: expected a date in RFC 3339 form, like 2024-03-06T12:00:00Z"},
        {R"({"leaderboards": [{"id": "x"}, {"id": "x"}]})", "leaderboards[1].id: another leaderboard has the id \"x\""},
        {R"({"cloud": {"coins": null}})", "cloud.coins: expected a string, number, boolean, array or object"},
        {R"({"failures": [{"operation": "loadEverything"}]})", "failures[0].operation: unknown operation \"loadEverything\""},
        {R"({"failures": [{"operation": "loadImage", "error": {"domain": "GKErrorDomain"}}]})",
         "failures[0].error.code: missing"},
    };
    // A date other than the default world's makes a silent fall back to the defaults visible in
    // the comparison.
    load(R"({"now": "2030-01-01T00:00:00Z"})");
    const auto before = simtest::snapshot();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.world);
        // Called directly, because load() would fail the test on the very refusal wanted here.
        EXPECT_FALSE(QZSim_LoadWorld(c.world));
        EXPECT_STREQ(QZSim_LastError(), c.error);
        // Compared after each row, so a world that was applied in part is reported under the row
        // that did it.
        EXPECT_EQ(simtest::snapshot(), before);
    }
    EXPECT_FALSE(QZSim_LoadWorld("{\"now\": "));
    // What follows the prefix is the parser's own wording, so it is left open; rfind with position
    // 0 can match at the start alone, which makes this a starts-with test.
    EXPECT_EQ(std::string(QZSim_LastError()).rfind("not valid JSON: ", 0), 0u) << QZSim_LastError();
    EXPECT_EQ(simtest::snapshot(), before);
}

// An action's fields stand beside "action", so their errors have no path in front. Field names are
// checked before the state of the world: pressAccessPoint with a stray "state" reports the unknown
// field, not that the access point is hidden.
TEST_F(SimWorldTest, MalformedAndUnknownActionsAreRefused) {
    struct Case {
        const char* action;
        const char* error;
    } cases[] = {
        {R"({"action": "fly"})", "action: unknown action \"fly\""},
        {R"({"seconds": 5})", "action: missing"},
        {R"("advanceClock")", "action: expected an object"},
        {R"({"action": "advanceClock"})", "seconds: missing"},
        {R"({"action": "advanceClock", "seconds": -1})", "seconds: the clock only moves forward (expected a number not below 0)"},
        {R"({"action": "advanceClock", "seconds": 5, "minutes": 1})", "minutes: unknown field"},
        {R"({"action": "setSystemVersion", "version": "10.x"})", "version: expected a version like 14.4.0"},
        {R"({"action": "changePlayer", "player": "A:_zed"})", "player: no player has the id \"A:_zed\""},
        {R"({"action": "failNext", "operation": "loadEverything"})", "operation: unknown operation \"loadEverything\""},
        {R"({"action": "failNext", "operation": "loadImage", "error": {"code": "three"}})", "error.code: expected an integer"},
        {R"({"action": "closeGameCenterView"})", "action: no Game Center view is on screen"},
        {R"({"action": "pressAccessPoint"})", "action: the access point is not shown (it is not active)"},
        {R"({"action": "pressAccessPoint", "state": 1})", "state: unknown field"},
    };
    const auto before = simtest::snapshot();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        EXPECT_FALSE(QZSim_Act(c.action));
        EXPECT_STREQ(QZSim_LastError(), c.error);
    }
    EXPECT_FALSE(QZSim_Act("not json"));
    // A null text is refused like a malformed one, not treated as a default the way
    // QZSim_LoadWorld(nullptr) is.
    EXPECT_FALSE(QZSim_Act(nullptr));
    // One comparison after the loop covers every refused action.
    EXPECT_EQ(simtest::snapshot(), before);
}

TEST_F(SimWorldTest, TheQueueRunsInOrderOrOnePickedCompletion) {
    // Records the order in which callbacks run; it must outlive the queue entries that refer to
    // it.
    std::vector<std::string> ran;
    auto local = p().localPlayer();
    local->loadPhotoForSize(0, [&](auto, auto) { ran.push_back("photo"); });
    p().loadPlayersForIdentifiers({"A:_bob"}, [&](auto, auto) {
        ran.push_back("players");
        // Queued meanwhile: the pump runs it too.
        p().loadLeaderboards([&](auto, auto) { ran.push_back("leaderboards"); });
    });
    local->generateIdentityVerificationSignature([&](auto, auto, auto, auto, auto) { ran.push_back("verify"); });
    // Three requests made and none answered: the one nested in the players callback does not exist
    // yet.
    EXPECT_EQ(QZSim_PendingCount(), 3);
    // Listed by operation in the order of the requests; the positions are the indexes
    // QZSim_RunPending takes.
    EXPECT_EQ(simtest::snapshot()["pending"],
              nlohmann::json::array({"loadPhotoForSize", "loadPlayersForIdentifiers", "generateIdentityVerificationSignature"}));

    // Index 2 is the third request, which runs ahead of the two before it.
    EXPECT_TRUE(QZSim_RunPending(2));
    EXPECT_EQ(ran, (std::vector<std::string>{"verify"}));
    // The entry that ran has left the queue, so of the two remaining the highest index is 1.
    EXPECT_FALSE(QZSim_RunPending(2));
    EXPECT_STREQ(QZSim_LastError(), "QZSim_RunPending: no pending completion at index 2 (2 pending)");
    EXPECT_FALSE(QZSim_RunPending(-1));
    // Counts what actually ran: photo, players, and the leaderboards request that the players
    // callback added during the pump.
    EXPECT_EQ(QZSim_Pump(), 3);
    EXPECT_EQ(ran, (std::vector<std::string>{"verify", "photo", "players", "leaderboards"}));
    EXPECT_EQ(QZSim_Pump(), 0);

    // A new world starts with an empty queue: what the old one still owed is dropped.
    local->loadPhotoForSize(0, [&](auto, auto) { ran.push_back("dropped"); });
    load(nullptr);
    EXPECT_EQ(QZSim_PendingCount(), 0);
    EXPECT_EQ(QZSim_Pump(), 0);
    // Still the four entries from before; "dropped" was not added.
    EXPECT_EQ(ran.size(), 4u);
}

TEST_F(SimWorldTest, ObjectsOfAReplacedWorldAnswerAsASignedOutEmptyWorld) {
    auto oldLocal = p().localPlayer();
    load(nullptr);
    // The default world has been loaded again, so both players are Ann; what differs is the
    // object.
    EXPECT_NE(p().localPlayer(), oldLocal);
    // Facts already held by the old object remain readable.
    EXPECT_EQ(oldLocal->alias(), "ann");
    platform::ErrorPtr error;
    oldLocal->loadPhotoForSize(1, [&](auto, auto e) { error = e; });
    // The old object's request is still answered through the queue, with an error, rather than
    // left hanging.
    pump();
    // Asserted because the next line dereferences the error.
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), 6);
}

TEST_F(SimWorldTest, SystemVersionComparesThreeNumbersAndCanChangeAnyTime) {
    act(R"({"action": "setSystemVersion", "version": "10.15.4"})");
    EXPECT_TRUE(p().isOperatingSystemAtLeastVersion({10, 15, 0}));
    // The numbers are compared from the left: 10.15.4 is past 10.14.6 because 15 beats 14,
    // although its patch number is the smaller one.
    EXPECT_TRUE(p().isOperatingSystemAtLeastVersion({10, 14, 6}));
    EXPECT_FALSE(p().isOperatingSystemAtLeastVersion({10, 15, 5}));
    EXPECT_FALSE(p().isOperatingSystemAtLeastVersion({11, 0, 0}));
    // Missing parts count as zero, so "11" satisfies 11.0.0.
    act(R"({"action": "setSystemVersion", "version": "11"})");
    EXPECT_TRUE(p().isOperatingSystemAtLeastVersion({11, 0, 0}));
    // The snapshot repeats the text as given, not a filled-up "11.0.0".
    EXPECT_EQ(simtest::snapshot()["systemVersion"], "11");
}

// Needs no fixture: the function depends on its text alone, not on a loaded world.
TEST(SimBundleVersionTest, PacksAsCFBundleGetVersionNumberDoes) {
    struct Case {
        const char* text;
        // Two decimal digits of major, one of minor and one of patch stand as hex digits, then a
        // stage byte (d 20, a 40, b 60, f or none 80) and the stage number in binary. 12.3.4 gives
        // 12 34 80 00 and 2.1a255 gives 02 10 40 FF. Text that does not fit gives 0: "1.10" needs
        // two minor digits and b256 exceeds a byte.
        uint32_t packed;
    } cases[] = {
        {"1.2.3", 0x01238000}, {"1.2", 0x01208000},   {"1", 0x01008000},     {"12.3.4", 0x12348000},
        {"99.9.9", 0x99998000}, {".5", 0x00508000},    {"1.2.3b4", 0x01236004}, {"1.0d12", 0x0100200C},
        {"2.1a255", 0x021040FF}, {"3.0f1", 0x03008001}, {"1.2.3.4", 0},          {"100.0", 0},
        {"1.10", 0},            {"1.2.3b256", 0},      {"1.2.3x", 0},          {"", 0},
        {"abc", 0},             {"1.", 0},             {"1.2.3b1234", 0},      {"1.2.3 ", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::sim::packBundleVersion(c.text), c.packed) << c.text;
    }
}

TEST_F(SimWorldTest, TheMachineMayLackAWindowALocaleOrABundleVersion) {
    // A null for these fields means the machine has no such thing, whereas a field left out would
    // get its default.
    load(R"({"system": {"mainWindow": null, "countryCode": null, "localeIdentifier": null, "preferredLanguages": [],
             "bundleVersion": "x.y", "bundleIdentifier": null}})");
    EXPECT_FALSE(p().mainWindow());
    EXPECT_EQ(p().currentLocaleCountryCode(), std::nullopt);
    EXPECT_EQ(p().currentLocaleIdentifier(), std::nullopt);
    EXPECT_TRUE(p().preferredLanguages().empty());
    // A version that cannot be packed does not make the world invalid; it reads as 0.
    EXPECT_EQ(p().mainBundleVersionNumber(), 0u);
    EXPECT_EQ(p().mainBundleIdentifier(), std::nullopt);
}

TEST_F(SimWorldTest, PlatformLogLinesGoToTheSink) {
    // The sink is a plain function pointer, so its lambda cannot capture; a static is reachable
    // without capturing.
    static std::vector<std::string> lines;
    // The static outlives the test, so a repeated run in the same process would otherwise start
    // with old lines.
    lines.clear();
    QZSim_SetLogSink([](const char* line) { lines.push_back(line); });
    p().log("first");
    p().log("second line");
    // The lines arrive during log() itself, without a pump.
    EXPECT_EQ(lines, (std::vector<std::string>{"first", "second line"}));
}

TEST_F(SimWorldTest, ReviewRequestsAreCounted) {
    p().requestReview();
    p().requestReview();
    EXPECT_EQ(simtest::snapshot()["reviewRequests"], 2);
    // A review request has no callback, so it leaves nothing in the queue.
    EXPECT_EQ(QZSim_PendingCount(), 0);
}

TEST_F(SimWorldTest, SnapshotKeepsSixtyFourBitScoresExact) {
    // The largest signed and unsigned 64-bit values. A double has 53 bits of precision and would
    // turn the score into 9223372036854775808.
    load(R"({"leaderboards": [{"id": "big", "entries": [
             {"player": "A:_ann", "score": 9223372036854775807, "context": 18446744073709551615}]}]})");
    // The raw text is searched instead of the parsed snapshot, so the check is on the digits as
    // written.
    char* text = QZSim_Snapshot();
    const std::string snap(text);
    // The snapshot is heap memory owned by the caller; it is released once the copy is made.
    std::free(text);
    EXPECT_NE(snap.find(R"("score":9223372036854775807)"), std::string::npos);
    EXPECT_NE(snap.find(R"("context":18446744073709551615)"), std::string::npos);
}

}  // namespace
