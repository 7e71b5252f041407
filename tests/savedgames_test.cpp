// Saved games through the exports: the conflict rules (saving into a conflicted name, resolving with a
// stale list, other devices online and offline), the bytes both ways, iCloud's errors, refusals, and
// the one listener registration.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <tuple>
#include <vector>

#include "QZMacCore.h"
#include "QZMacCoreSim.h"
#include "platform/Error.h"
#include "support/RequestErrors.h"
#include "support/Timeline.h"

namespace {

using Strings = std::vector<std::string>;

// Module tag that log() and err() put in front of their expected lines, so each expectation spells
// out just the part after it.
const std::string kSG = "[GameCenterSavedGames] [Native] ";

// Ann's account: "slot" saved on this Mac, "coop" in conflict between her iPad and her iPhone.
constexpr const char* kWorld = R"({
  "now": "2024-03-06T12:00:00Z",
  "iCloud": { "deviceName": "Ann's Mac", "freeSpace": 1000 },
  "savedGames": [
    { "name": "slot", "versions": [ { "deviceName": "Ann's Mac", "date": "2024-03-05T10:00:00Z", "text": "level 3" } ] },
    { "name": "coop", "versions": [
        { "deviceName": "Ann's iPad", "date": "2024-03-04T10:00:00Z", "text": "ipad" },
        { "deviceName": "Ann's iPhone", "date": "2024-03-05T09:00:00.250Z", "text": "iphone" } ] } ]
})";

// Holds the last payload of more than 64 bytes. The data callback is a plain function that gets no
// fixture pointer, so the bytes go through this function-local static to the test that compares
// them. It is not cleared between tests; read it only after a large load.
std::vector<uint8_t>& lastLargeData() {
    static std::vector<uint8_t> bytes;
    return bytes;
}

// Renders an event as "sg Name(payload)", the form that sg() in the fixture builds for
// expectations. A null pointer becomes <NULL>, which keeps it apart from an empty string and
// avoids building a std::string from null.
void savedGamesEvent(const char* name, const char* payload) {
    qztest::Timeline::get().add(std::string("sg ") + (name ? name : "<NULL>") + "(" +
                                (payload ? payload : "<NULL>") + ")");
}

// Writes one timeline entry per delivery, so the order of data relative to events and log lines
// can be checked. The length is taken from the argument and never from a terminator: the payload
// may hold zero bytes.
void savedGameData(int32_t hashCode, const char* join, const uint8_t* data, int64_t length) {
    std::string entry = "data " + std::to_string(hashCode) + " " + (join ? join : "<NULL>") + " " +
                        std::to_string(length) + " bytes";
    // A null pointer leaves its mark even when the length is 0. An empty payload at a real pointer
    // ends in "0 bytes: " instead, and the empty-save test relies on that difference.
    if (data == nullptr) entry += " at <NULL>";
    // Small payloads are shown; large ones are checked by the test that makes them.
    if (data != nullptr && length <= 64)
        entry += ": " + std::string(reinterpret_cast<const char*>(data), length);
    // The entry is added before the large bytes are copied, but both happen inside the callback,
    // while the pointer is still lent to it.
    qztest::Timeline::get().add(entry);
    if (data != nullptr && length > 64) lastLargeData().assign(data, data + length);
}

using qztest::gkError;
using qztest::onRequestError;
using qztest::requestErrors;
// Shared by two situations that give the same code 27 and the same text: signed out of iCloud, and
// signed in with iCloud Drive off.
const std::string kNoICloud =
    "The requested operation could not be completed because you are not signed in to iCloud or have not "
    "enabled "
    "iCloud Drive.";

// Drives the exports against the simulated account and compares whole timelines, so a surplus,
// lacking or reordered event fails a test. Requests only queue their platform work; pump()
// delivers the completions, and timeline() returns what has gathered since it was last read and
// empties it.
class SavedGamesTest : public qztest::PluginTest {
  protected:
    const char* initialWorld() const override { return kWorld; }
    // The base class sets up first. The request errors live outside the fixture and would carry
    // over from an earlier test, which would shift the indexes and the count checked in the iCloud
    // error test.
    void SetUp() override {
        qztest::PluginTest::SetUp();
        requestErrors().clear();
        SetDevelopmentBuild(1);
    }

    void initialise() {
        Unity_InitialiseGameCenterSavedGames(&savedGamesEvent, &savedGameData, "|");
        // Drops the lines that initialising writes. A test that wants to see them calls the export
        // itself.
        timeline();
    }
    // Fetches and answers the timeline of the fetch's completion.
    Strings fetch(int32_t hashCode = 1) {
        // The returned timeline also holds the SetHashCode sent during the call, and anything left
        // unread before it, so read the timeline first if earlier events matter.
        Unity_FetchSavedGames(hashCode);
        pump();
        return timeline();
    }
    // Queues a save without pumping, so a test can put several requests or a change of the world
    // between call and completion. Callers pass temporaries that are gone before pump(), so the
    // export has to take its own copy of the bytes within the call. The size counts bytes, not
    // characters.
    void save(int32_t hashCode, const std::string& bytes, const char* name) {
        Unity_SaveGameData(hashCode, reinterpret_cast<const uint8_t*>(bytes.data()),
                           static_cast<int64_t>(bytes.size()), name);
    }
    void resolve(int32_t hashCode, const Strings& joins, const std::string& bytes) {
        // The pointers borrow from the strings in joins, and the array itself dies when this
        // helper returns, before any pump(). The export must therefore be done with both by the
        // end of the call.
        std::vector<const char*> pointers;
        for (const std::string& join : joins) pointers.push_back(join.c_str());
        Unity_ResolveConflictingSavedGames(hashCode, pointers.data(), static_cast<int32_t>(pointers.size()),
                                           reinterpret_cast<const uint8_t*>(bytes.data()),
                                           static_cast<int64_t>(bytes.size()));
    }
    nlohmann::json snapshot() {
        char* text = QZSim_Snapshot();
        nlohmann::json parsed = nlohmann::json::parse(text);
        // The snapshot text belongs to the caller and is released with free(). The parsed value
        // has its own copy, so it stays valid afterwards.
        std::free(text);
        return parsed;
    }
    // name: (deviceName, text) of every version, as the account holds them.
    std::vector<std::pair<std::string, std::string>> versionsOf(const std::string& name) {
        std::vector<std::pair<std::string, std::string>> out;
        // The snapshot needs a name here: looping directly over snapshot()["savedGames"] would
        // leave the loop with a reference into a temporary that, before C++23, is already
        // destroyed.
        const nlohmann::json world = snapshot();
        for (const auto& game : world["savedGames"]) {
            // A name the account does not hold gives an empty list rather than an error, which is
            // how the tests see that a saved game is gone. The order of versions is the account's,
            // and the comparisons depend on it.
            if (game["name"] != name) continue;
            for (const auto& version : game["versions"]) {
                // Versions without a "text" entry show as <binary>, so a payload that is not text
                // does not make the lookup throw.
                out.emplace_back(version["deviceName"], version.value("text", std::string("<binary>")));
            }
        }
        return out;
    }

    // Must stay in step with the format in savedGamesEvent; a change to one alone fails nearly
    // every expectation.
    static std::string sg(const std::string& event, const std::string& payload) {
        return "sg " + event + "(" + payload + ")";
    }
    static std::string log(const std::string& line) { return "log " + kSG + line; }
    static std::string err(const std::string& line) { return qztest::logErrorLine(kSG + line); }
    // For failures that carry an error: the line is followed by that error's description as
    // logErrorLine formats it, so the domain, code or text given by the test has to match the
    // plug-in's.
    static std::string err(const std::string& line, const platform::ErrorPtr& error) {
        return qztest::logErrorLine(kSG + line, error);
    }
};

// A join is name, device and date with the separator between them, and it is the only handle the
// game has on a version. The date shows milliseconds only if there are some: 10:00:00Z here, but
// 09:00:00.250Z for the iPhone's version.
const std::string kSlot = "slot|Ann's Mac|2024-03-05T10:00:00Z";
const std::string kIPad = "coop|Ann's iPad|2024-03-04T10:00:00Z";
const std::string kIPhone = "coop|Ann's iPhone|2024-03-05T09:00:00.250Z";
// The clock in kWorld. It stands still unless a test advances it, so a save made before that
// carries exactly this date.
const std::string kNow = "2024-03-06T12:00:00Z";

TEST_F(SavedGamesTest, AFetchReportsEveryVersionAndASaveLoadsBackByItsJoin) {
    initialise();
    // SetHashCode comes twice for a request that reaches the platform: once within the call and
    // once more just before its completion is reported. The log line counts versions, not names:
    // one of slot and two of coop make 3.
    EXPECT_EQ(fetch(7), (Strings{sg("SetHashCode", "7"), sg("SetHashCode", "7"),
                                 log("fetchSavedGames - 3 versions fetched."), sg("FetchSavedGame", kSlot),
                                 sg("FetchSavedGame", kIPad), sg("FetchSavedGame", kIPhone),
                                 sg("FetchSavedGamesCompleted", "true")}));

    // A name holding the separator and text beyond ASCII is found again through its whole join.
    const std::string name = "Zoë|北";
    // Splitting this join at the separator would give four parts, "Zoë", "北", the device and the
    // date, and the wrong name. Looking the whole string up avoids that.
    const std::string join = name + "|Ann's Mac|" + kNow;
    save(8, "héllo", name.c_str());
    pump();
    // "héllo" has five characters but 6 bytes, since é takes two in UTF-8.
    EXPECT_EQ(timeline(), (Strings{sg("SetHashCode", "8"), sg("SetHashCode", "8"),
                                   log("saveGameData - 6 bytes saved as " + name + "."),
                                   sg("SaveGameData", join), sg("SaveGameDataCompleted", "true")}));
    Unity_LoadSavedGameData(9, join.c_str());
    // Two loads are outstanding before a single pump(). The timeline below therefore reads 9, 10
    // from the calls, then 9 with its result and 10 with its result: the repeated SetHashCode
    // tells the game whose events follow.
    Unity_LoadSavedGameData(10, kIPhone.c_str());
    pump();
    EXPECT_EQ(timeline(),
              (Strings{sg("SetHashCode", "9"), sg("SetHashCode", "10"), sg("SetHashCode", "9"),
                       log("loadData - 6 bytes loaded."), "data 9 " + join + " 6 bytes: héllo",
                       sg("LoadSavedGameDataCompleted", "true"), sg("SetHashCode", "10"),
                       log("loadData - 6 bytes loaded."), "data 10 " + kIPhone + " 6 bytes: iphone",
                       sg("LoadSavedGameDataCompleted", "true")}));

    // An empty save is a saved game of no bytes; its data is lent through a pointer all the same.
    Unity_SaveGameData(11, nullptr, 0, "empty");
    pump();
    // The join was never fetched. It is known because the save reported it.
    Unity_LoadSavedGameData(12, ("empty|Ann's Mac|" + kNow).c_str());
    pump();
    EXPECT_EQ(
        timeline(),
        (Strings{
            sg("SetHashCode", "11"), sg("SetHashCode", "11"), log("saveGameData - 0 bytes saved as empty."),
            sg("SaveGameData", "empty|Ann's Mac|" + kNow), sg("SaveGameDataCompleted", "true"),
            sg("SetHashCode", "12"), sg("SetHashCode", "12"), log("loadData - 0 bytes loaded."),
            "data 12 empty|Ann's Mac|" + kNow + " 0 bytes: ", sg("LoadSavedGameDataCompleted", "true")}));
    EXPECT_EQ(versionsOf(name), (std::vector<std::pair<std::string, std::string>>{{"Ann's Mac", "héllo"}}));
    // Only the 6 bytes of "héllo" were charged; the empty save costs nothing.
    EXPECT_EQ(snapshot()["iCloud"]["freeSpace"], 1000 - 6);
}

// Follows one conflicted name through two saves. The number of versions stays at two throughout,
// because a save replaces a version and never resolves the conflict.
TEST_F(SavedGamesTest, SavingIntoAConflictedNameOverwritesOneVersionAndTheConflictStays) {
    initialise();
    fetch();
    // Neither version is this Mac's: the most recent overall (the iPhone's) is overwritten.
    save(2, "mac 1", "coop");
    pump();
    EXPECT_EQ(versionsOf("coop"), (std::vector<std::pair<std::string, std::string>>{{"Ann's iPad", "ipad"},
                                                                                    {"Ann's Mac", "mac 1"}}));
    // Now one is this Mac's: that one is overwritten, even though the other is not older.
    act(R"({"action": "advanceClock", "seconds": 60})");
    save(3, "mac 2", "coop");
    pump();
    EXPECT_EQ(versionsOf("coop"), (std::vector<std::pair<std::string, std::string>>{{"Ann's iPad", "ipad"},
                                                                                    {"Ann's Mac", "mac 2"}}));
    // The overwritten versions are gone: the iPhone's join loads no more.
    timeline();
    // The plug-in still knows this join from the fetch, so the request goes through to the
    // platform, which reports that the version is gone. A join the plug-in does not know would be
    // refused within the call, without the second SetHashCode.
    Unity_LoadSavedGameData(4, kIPhone.c_str());
    pump();
    const auto gone =
        platform::makeError("NSCocoaErrorDomain", 4,
                            {{platform::kLocalizedDescriptionKey, "The saved game doesn’t exist any more."}});
    EXPECT_EQ(timeline(), (Strings{sg("SetHashCode", "4"), sg("SetHashCode", "4"),
                                   err("loadData - Operation finished with an error.", gone),
                                   sg("LoadSavedGameDataCompleted", "false")}));
}

// Traces coop through a change made behind the game's back. It starts as iPad and iPhone, becomes
// iPad, iPhone 2 and iPod, then iPhone 2, iPod and merged, and ends as a single version from this
// Mac.
TEST_F(SavedGamesTest, ResolvingDeletesExactlyTheVersionsNamedAndKeepsOneAnotherDeviceAddedMeanwhile) {
    initialise();
    fetch();
    // While the game decides, the iPhone saves again and an iPod that was offline meanwhile comes back
    // with its own version.
    act(R"({"action": "goOffline", "device": "Ann's iPod"})");
    // Gives the iPhone's second save a date, and so a join, different from its first. With the
    // clock standing still both would have the same join and the list could not be stale.
    act(R"({"action": "advanceClock", "seconds": 1})");
    act(R"({"action": "saveGameOnOtherDevice", "device": "Ann's iPhone", "name": "coop", "text": "iphone 2"})");
    const std::string iPhone2 = "coop|Ann's iPhone|2024-03-06T12:00:01Z";
    act(R"({"action": "saveGameOnOtherDevice", "device": "Ann's iPod", "name": "coop", "text": "ipod"})");
    EXPECT_EQ(timeline(), (Strings{log("player:didModifySavedGame: - coop was saved on Ann's iPhone."),
                                   sg("DidModifySavedGame", iPhone2)}))
        << "an offline device's save reaches nobody yet";
    // Coming back online delivers the held save. The iPod wrote while the others changed coop, so
    // its version is added beside theirs, and the whole conflict is reported, not just the
    // newcomer.
    act(R"({"action": "goOnline", "device": "Ann's iPod"})");
    const std::string iPod = "coop|Ann's iPod|2024-03-06T12:00:01Z";
    EXPECT_EQ(
        timeline(),
        (Strings{log("player:hasConflictingSavedGames: - 3 versions conflict."),
                 sg("HasConflictingSavedGame", kIPad), sg("HasConflictingSavedGame", iPhone2),
                 sg("HasConflictingSavedGame", iPod), sg("HasConflictingSavedGamesCompleted", "true")}));

    // The list the game fetched is stale: the iPhone's first version is already gone, and the versions
    // added since stay.
    act(R"({"action": "advanceClock", "seconds": 0.5})");
    // Both joins are still known to the plug-in, though kIPhone no longer exists in the account. A
    // vanished version does not fail the call: "2 versions resolved" counts the joins passed in,
    // and "2 remain" counts iPhone 2 and the iPod.
    resolve(5, {kIPad, kIPhone}, "merged");
    pump();
    // 12:00:00 advanced by 1 and then 0.5 seconds gives 12:00:01.500. The merged version is new,
    // so it takes the time of the resolve and this Mac's name.
    const std::string merged = "coop|Ann's Mac|2024-03-06T12:00:01.500Z";
    EXPECT_EQ(timeline(),
              (Strings{sg("SetHashCode", "5"), sg("SetHashCode", "5"),
                       log("resolveConflictingSavedGames - 2 versions resolved, 2 remain."),
                       sg("ResolveConflictingSavedGame", merged), sg("ResolveConflictingSavedGame", iPhone2),
                       sg("ResolveConflictingSavedGame", iPod),
                       sg("ResolveConflictingSavedGamesCompleted", "true")}));
    EXPECT_EQ(versionsOf("coop"),
              (std::vector<std::pair<std::string, std::string>>{
                  {"Ann's iPhone", "iphone 2"}, {"Ann's iPod", "ipod"}, {"Ann's Mac", "merged"}}));

    // The resolved versions are forgotten; resolving the rest ends the conflict.
    Unity_LoadSavedGameData(6, kIPad.c_str());
    // Refused by the plug-in itself: the answer is there without pump(), and SetHashCode appears
    // once.
    EXPECT_EQ(
        timeline(),
        (Strings{sg("SetHashCode", "6"),
                 err("Unity_LoadSavedGameData - Saved game not found with savedGameJoin:" + kIPad + "."),
                 sg("LoadSavedGameDataCompleted", "false")}));
    // All three joins were learnt from events, with no second fetch. Naming every remaining
    // version leaves just the new one.
    resolve(7, {merged, iPhone2, iPod}, "final");
    pump();
    EXPECT_EQ(versionsOf("coop"), (std::vector<std::pair<std::string, std::string>>{{"Ann's Mac", "final"}}));
}

TEST_F(SavedGamesTest, OtherDevicesReplaceWhileOnlineAndConflictAfterWritingOffline) {
    initialise();
    // Online: the device's save takes the place of the version (the most recent one) and is announced.
    act(R"({"action": "advanceClock", "seconds": 2})");
    act(R"({"action": "saveGameOnOtherDevice", "device": "Ann's iPad", "name": "slot", "text": "level 4"})");
    const std::string iPadSlot = "slot|Ann's iPad|2024-03-06T12:00:02Z";
    EXPECT_EQ(timeline(), (Strings{log("player:didModifySavedGame: - slot was saved on Ann's iPad."),
                                   sg("DidModifySavedGame", iPadSlot)}));
    EXPECT_EQ(versionsOf("slot"),
              (std::vector<std::pair<std::string, std::string>>{{"Ann's iPad", "level 4"}}));
    // The join is usable straight from the DidModifySavedGame event, without a fetch.
    Unity_LoadSavedGameData(2, iPadSlot.c_str());
    pump();
    // Entry 3 comes after the two SetHashCode events and the log line. Using at() makes a shorter
    // timeline throw instead of reading past the end.
    EXPECT_EQ(timeline().at(3), "data 2 " + iPadSlot + " 7 bytes: level 4");

    // Offline while this Mac saves: both versions stay, and the conflict is announced when it is back.
    act(R"({"action": "goOffline", "device": "Ann's iPad"})");
    // This save overwrites "level 4", the only version there is, while the iPad cannot see it.
    // That is what makes the iPad's next save a second version instead of a replacement.
    save(3, "level 5", "slot");
    pump();
    act(R"({"action": "saveGameOnOtherDevice", "device": "Ann's iPad", "name": "slot", "text": "level 4b"})");
    timeline();
    act(R"({"action": "goOnline", "device": "Ann's iPad"})");
    // The iPad's join is the same string as before, because the clock has not moved since
    // 12:00:02, but it now stands for "level 4b". The contents are therefore checked separately
    // below.
    EXPECT_EQ(timeline(), (Strings{log("player:hasConflictingSavedGames: - 2 versions conflict."),
                                   sg("HasConflictingSavedGame", "slot|Ann's Mac|2024-03-06T12:00:02Z"),
                                   sg("HasConflictingSavedGame", iPadSlot),
                                   sg("HasConflictingSavedGamesCompleted", "true")}));
    EXPECT_EQ(versionsOf("slot"), (std::vector<std::pair<std::string, std::string>>{
                                      {"Ann's Mac", "level 5"}, {"Ann's iPad", "level 4b"}}));

    // Offline but nothing changed meanwhile: its save simply replaces its own version.
    act(R"({"action": "goOffline", "device": "Ann's iPhone"})");
    act(R"({"action": "saveGameOnOtherDevice", "device": "Ann's iPhone", "name": "new", "text": "n"})");
    act(R"({"action": "goOnline", "device": "Ann's iPhone"})");
    // One version under a fresh name is announced as a modification; a conflict needs at least
    // two.
    EXPECT_EQ(timeline(), (Strings{log("player:didModifySavedGame: - new was saved on Ann's iPhone."),
                                   sg("DidModifySavedGame", "new|Ann's iPhone|2024-03-06T12:00:02Z")}));

    // Deinitialised: the listener is unregistered and nothing more is heard.
    Unity_DeinitialiseGameCenterSavedGames();
    timeline();
    // The count is read from the simulated account, not from the plug-in, so it proves that the
    // listener was really removed.
    EXPECT_EQ(snapshot()["iCloud"]["listeners"], 0);
    act(R"({"action": "saveGameOnOtherDevice", "device": "Ann's iPad", "name": "slot", "text": "later"})");
    EXPECT_EQ(timeline(), Strings{});
}

TEST_F(SavedGamesTest, TheListenerIsRegisteredOnceWhileTheModuleIsInitialised) {
    EXPECT_EQ(snapshot()["iCloud"]["listeners"], 0);
    initialise();
    // Called directly and not through initialise(), which would discard the line that is checked
    // here. The refused call leaves the first registration alone, so the count stays at 1.
    Unity_InitialiseGameCenterSavedGames(&savedGamesEvent, &savedGameData, "|");
    EXPECT_EQ(timeline(),
              (Strings{err("Unity_InitialiseGameCenterSavedGames - GameCenterSavedGames is already "
                           "initialised.")}));
    EXPECT_EQ(snapshot()["iCloud"]["listeners"], 1);
    Unity_DeinitialiseGameCenterSavedGames();
    EXPECT_EQ(snapshot()["iCloud"]["listeners"], 0);
    initialise();
    EXPECT_EQ(snapshot()["iCloud"]["listeners"], 1);
    // Resetting the plug-in without deinitialising first must give the listener back too, or it
    // would remain registered into the next test.
    QZSim_ResetPlugin();
    EXPECT_EQ(snapshot()["iCloud"]["listeners"], 0);
}

// The steps build on each other: account state, free space and known joins carry over from one
// block to the next, and the request errors gathered on the way are checked together at the end.
// Adding or moving a request changes that final list.
TEST_F(SavedGamesTest, ICloudsStateAndSpaceGiveTheirErrorsWithTheRequestErrorFirst) {
    const auto noEntitlement =
        gkError(27,
                "The requested operation could not be completed because the app has no iCloud "
                "container entitlement.");
    const auto unreachable =
        gkError(35, "The requested operation could not be completed because iCloud is not available.");
    const auto communications =
        gkError(3,
                "The requested operation could not be completed due to an error communicating "
                "with the server.");
    const auto noSpace = platform::makeError(
        "NSCocoaErrorDomain", 640,
        {{platform::kLocalizedDescriptionKey,
          "The file couldn’t be saved because there isn’t enough space in the iCloud account."}});
    initialise();
    // Registered before the first request so that none escapes the list. Successful requests add
    // nothing to it.
    QZRegisterRequestErrorCallback(&onRequestError);
    fetch();

    // Signed out of iCloud between the fetch and the load.
    act(R"({"action": "setICloud", "signedIn": false})");
    // The join was learnt before signing out and is still known, so the failure comes from the
    // platform and not from the plug-in's own lookup.
    Unity_LoadSavedGameData(2, kSlot.c_str());
    pump();
    EXPECT_EQ(timeline(),
              (Strings{sg("SetHashCode", "2"), sg("SetHashCode", "2"),
                       err("loadData - Operation finished with an error.", gkError(27, kNoICloud)),
                       sg("LoadSavedGameDataCompleted", "false")}));
    // A null error stands for a request expected to succeed.
    struct Case {
        const char* action;
        platform::ErrorPtr error;
    };
    // Order matters. Each action changes just the settings it names and leaves the rest: the
    // second turns iCloud Drive back on while taking the entitlement away, and the third restores
    // the entitlement, which leaves a working account for what follows.
    const Case cases[] = {
        {R"({"action": "setICloud", "signedIn": true, "iCloudDrive": false})", gkError(27, kNoICloud)},
        {R"({"action": "setICloud", "iCloudDrive": true, "containerEntitlement": false})", noEntitlement},
        {R"({"action": "setICloud", "containerEntitlement": true})", nullptr},
    };
    for (const Case& c : cases) {
        act(c.action);
        // Whatever changing the account may have written is dropped, so the comparison covers the
        // deletion alone.
        timeline();
        Unity_DeleteSavedGames(3, "slot");
        pump();
        if (c.error) {
            EXPECT_EQ(timeline(),
                      (Strings{sg("SetHashCode", "3"), sg("SetHashCode", "3"),
                               err("deleteSavedGamesWithName - Operation finished with an error.", c.error),
                               sg("DeleteSavedGamesCompleted", "false")}))
                << c.action;
        } else {
            EXPECT_EQ(timeline(), (Strings{sg("SetHashCode", "3"), sg("SetHashCode", "3"),
                                           log("deleteSavedGamesWithName - Every version of slot deleted."),
                                           sg("DeleteSavedGamesCompleted", "true")}));
        }
    }
    EXPECT_EQ(versionsOf("slot").size(), 0u);
    // Its join was forgotten with it.
    Unity_LoadSavedGameData(4, kSlot.c_str());
    timeline();

    // This Mac offline: "iCloud unavailable" from macOS 14.2, a communications failure before it.
    act(R"({"action": "goOffline"})");
    // Leaving out the device takes this Mac itself offline.
    Unity_FetchSavedGames(5);
    act(R"({"action": "setSystemVersion", "version": "14.1.0"})");
    Unity_FetchSavedGames(6);
    // Back online before either fetch completes, yet both fail, and each with the error of its own
    // system version. The outcome is settled when the request is made, not when pump() delivers
    // it.
    act(R"({"action": "goOnline"})");
    pump();
    EXPECT_EQ(timeline(), (Strings{sg("SetHashCode", "5"), sg("SetHashCode", "6"), sg("SetHashCode", "5"),
                                   err("fetchSavedGames - Operation finished with an error.", unreachable),
                                   sg("FetchSavedGamesCompleted", "false"), sg("SetHashCode", "6"),
                                   err("fetchSavedGames - Operation finished with an error.", communications),
                                   sg("FetchSavedGamesCompleted", "false")}));

    // More than the free space fails and stores nothing; replacing a version counts what it frees.
    save(7, std::string(1008, 'x'), "big");
    pump();
    EXPECT_EQ(timeline(), (Strings{sg("SetHashCode", "7"), sg("SetHashCode", "7"),
                                   err("saveGameData - Operation finished with an error.", noSpace),
                                   sg("SaveGameDataCompleted", "false")}));
    save(8, std::string(990, 'x'), "big");
    // After the 990 bytes 17 are free, too few for 1000 on their own. Replacing this Mac's version
    // gives 990 back, so 1007 are available and 7 remain. Both saves are outstanding together and
    // are carried out in the order of the calls.
    save(9, std::string(1000, 'y'), "big");
    pump();
    EXPECT_EQ(versionsOf("big"),
              (std::vector<std::pair<std::string, std::string>>{{"Ann's Mac", std::string(1000, 'y')}}));
    EXPECT_EQ(snapshot()["iCloud"]["freeSpace"], 1000 + 7 - 1000) << "the deleted slot's 7 bytes came back";

    // An injected failure answers with its own error.
    act(R"({"action": "failNext", "operation": "resolveConflictingSavedGames",
            "error": {"domain": "GKErrorDomain", "code": 3, "description": "The network is down."}})");
    resolve(10, {kIPad, kIPhone}, "x");
    pump();
    EXPECT_EQ(versionsOf("coop").size(), 2u);

    // Stops the test when the count is off, since the loop below indexes the list by the expected
    // entries.
    ASSERT_EQ(requestErrors().size(), 8u);
    // Hash code, request name and error code. The three requests that succeeded, the deletion
    // under hash code 3 and the saves 8 and 9, have no entry.
    const std::vector<std::tuple<int32_t, std::string, int64_t>> expected = {
        {2, "LoadSavedGameData", 27}, {3, "DeleteSavedGames", 27},
        {3, "DeleteSavedGames", 27},  {4, "LoadSavedGameData", 4},
        {5, "FetchSavedGames", 35},   {6, "FetchSavedGames", 3},
        {7, "SaveGameData", 640},     {10, "ResolveConflictingSavedGames", 3}};
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(requestErrors()[i].hashCode, std::get<0>(expected[i]));
        EXPECT_EQ(requestErrors()[i].request, std::get<1>(expected[i]));
        EXPECT_EQ(requestErrors()[i].code, std::get<2>(expected[i]));
    }
    // The code 4 here comes from the plug-in's own domain, as the request was refused before it
    // reached the platform.
    EXPECT_EQ(requestErrors()[3].domain, "QZMacCoreErrorDomain") << "a version the plug-in no longer knows";
}

TEST_F(SavedGamesTest, RequestsAreRefusedInTheirOrderWithoutReachingThePlatform) {
    // Never initialised: no channel yet, only the line.
    Unity_FetchSavedGames(1);
    EXPECT_EQ(timeline(),
              (Strings{err("Unity_FetchSavedGames - GameCenterSavedGames is not initialised yet.")}));
    // Each argument is checked in turn, and a refused call leaves the module uninitialised;
    // otherwise the initialise() below would be refused as a repeat.
    Unity_InitialiseGameCenterSavedGames(nullptr, &savedGameData, "|");
    Unity_InitialiseGameCenterSavedGames(&savedGamesEvent, nullptr, "|");
    Unity_InitialiseGameCenterSavedGames(&savedGamesEvent, &savedGameData, nullptr);
    EXPECT_EQ(timeline(), (Strings{err("Unity_InitialiseGameCenterSavedGames - unityCallback is nil."),
                                   err("Unity_InitialiseGameCenterSavedGames - dataCallback is nil."),
                                   err("Unity_InitialiseGameCenterSavedGames - separator is nil.")}));
    initialise();
    const uint8_t byte = 1;
    // One refused call, the log line it must give, and the completion event that must report
    // false. The game gets a completion even for a refusal, so it is not left waiting.
    struct Case {
        std::function<void()> call;
        std::string line;
        std::string completed;
    };
    // The first entry is a good string and the second is null. With a count of 0 or 1 the null is
    // not part of the list; the later case with both entries reaches it.
    const char* const nullJoin[] = {kSlot.c_str(), nullptr};
    // One millisecond away from kSlot, to show that a near match is not accepted.
    const char* const unknown[] = {"slot|Ann's Mac|2024-03-05T10:00:00.001Z"};
    // Nothing has been fetched yet, so kSlot is unknown. The last case passes it with null data
    // and expects the complaint about the data, which shows that arguments are checked before
    // joins are looked up. Null data is refused here because the length is 1; with length 0 it is
    // a valid empty save.
    const Case cases[] = {
        {[] { Unity_SaveGameData(2, nullptr, 1, "slot"); }, "Unity_SaveGameData - data is nil.",
         "SaveGameDataCompleted"},
        {[&] { Unity_SaveGameData(2, &byte, -1, "slot"); }, "Unity_SaveGameData - length is negative.",
         "SaveGameDataCompleted"},
        {[&] { Unity_SaveGameData(2, &byte, 1, nullptr); }, "Unity_SaveGameData - name is nil.",
         "SaveGameDataCompleted"},
        {[] { Unity_LoadSavedGameData(2, nullptr); }, "Unity_LoadSavedGameData - savedGameJoin is nil.",
         "LoadSavedGameDataCompleted"},
        // Only versions the platform handed over are known: before a fetch, none.
        {[] { Unity_LoadSavedGameData(2, kSlot.c_str()); },
         "Unity_LoadSavedGameData - Saved game not found with savedGameJoin:" + kSlot + ".",
         "LoadSavedGameDataCompleted"},
        {[] { Unity_DeleteSavedGames(2, nullptr); }, "Unity_DeleteSavedGames - name is nil.",
         "DeleteSavedGamesCompleted"},
        {[&] { Unity_ResolveConflictingSavedGames(2, nullptr, 1, &byte, 1); },
         "Unity_ResolveConflictingSavedGames - savedGameJoins is nil or empty.",
         "ResolveConflictingSavedGamesCompleted"},
        {[&] { Unity_ResolveConflictingSavedGames(2, nullJoin, 0, &byte, 1); },
         "Unity_ResolveConflictingSavedGames - savedGameJoins is nil or empty.",
         "ResolveConflictingSavedGamesCompleted"},
        {[&] { Unity_ResolveConflictingSavedGames(2, nullJoin, 1, nullptr, 1); },
         "Unity_ResolveConflictingSavedGames - data is nil.", "ResolveConflictingSavedGamesCompleted"},
    };
    for (const Case& c : cases) {
        // No pump() follows: a refusal answers completely within the call, with a single
        // SetHashCode.
        c.call();
        EXPECT_EQ(timeline(), (Strings{sg("SetHashCode", "2"), err(c.line), sg(c.completed, "false")}))
            << c.line;
    }
    // Makes kSlot known, so that the list with a null second entry is refused for that entry and
    // not for its first.
    fetch();
    for (const auto& [joins, line] : std::vector<std::pair<std::vector<const char*>, std::string>>{
             {{kSlot.c_str(), nullptr}, "Unity_ResolveConflictingSavedGames - savedGameJoins[1] is nil."},
             {{unknown[0]},
              std::string("Unity_ResolveConflictingSavedGames - Saved game not found with savedGameJoin:") +
                  unknown[0] + "."}}) {
        Unity_ResolveConflictingSavedGames(3, joins.data(), static_cast<int32_t>(joins.size()), &byte, 1);
        EXPECT_EQ(timeline(), (Strings{sg("SetHashCode", "3"), err(line),
                                       sg("ResolveConflictingSavedGamesCompleted", "false")}));
    }
    // Nothing was queued by any refusal above, which the timelines alone could not show.
    EXPECT_EQ(QZSim_PendingCount(), 0);

    // Versions of two names are not one conflict: the platform refuses them.
    resolve(4, {kSlot, kIPad}, "x");
    pump();
    EXPECT_EQ(timeline(),
              (Strings{sg("SetHashCode", "4"), sg("SetHashCode", "4"),
                       err("resolveConflictingSavedGames - Operation finished with an error.",
                           gkError(17,
                                   "The requested operation could not be completed because one or "
                                   "more parameters are invalid.")),
                       sg("ResolveConflictingSavedGamesCompleted", "false")}));
    // The refusal took nothing away: coop still has both its versions.
    EXPECT_EQ(versionsOf("coop").size(), 2u);
}

// A world loaded while saved games listen: its other devices' saves and conflicts reach the game.
TEST_F(SavedGamesTest, AWorldLoadedMeanwhileIsListenedTo) {
    initialise();
    // Replaces the whole account while the module stays initialised, without initialising again.
    // The new world has its own clock and device name, and no saved games.
    loadWorld(R"({"now": "2024-03-07T08:00:00Z", "iCloud": { "deviceName": "Bo's Mac" }})");
    act(R"({"action": "saveGameOnOtherDevice", "device": "Bo's iPhone", "name": "farm", "text": "day 2"})");
    EXPECT_EQ(timeline(), (Strings{log("player:didModifySavedGame: - farm was saved on Bo's iPhone."),
                                   sg("DidModifySavedGame", "farm|Bo's iPhone|2024-03-07T08:00:00Z")}));
    // Offline while this Mac saves: the conflict is announced when it is back.
    act(R"({"action": "goOffline", "device": "Bo's iPad"})");
    // Overwrites the iPhone's "day 2" while the iPad is away, so the iPad's "day 3b" ends up
    // beside "day 3" and not in place of it.
    save(2, "day 3", "farm");
    pump();
    act(R"({"action": "saveGameOnOtherDevice", "device": "Bo's iPad", "name": "farm", "text": "day 3b"})");
    timeline();
    act(R"({"action": "goOnline", "device": "Bo's iPad"})");
    // Both versions carry the same date since the clock stands still; only the device name keeps
    // their joins apart.
    EXPECT_EQ(timeline(), (Strings{log("player:hasConflictingSavedGames: - 2 versions conflict."),
                                   sg("HasConflictingSavedGame", "farm|Bo's Mac|2024-03-07T08:00:00Z"),
                                   sg("HasConflictingSavedGame", "farm|Bo's iPad|2024-03-07T08:00:00Z"),
                                   sg("HasConflictingSavedGamesCompleted", "true")}));
    // Exactly 1: the listener has moved over to the new world without being registered twice.
    EXPECT_EQ(1, snapshot()["iCloud"]["listeners"]);

    Unity_DeinitialiseGameCenterSavedGames();
    timeline();
    EXPECT_EQ(0, snapshot()["iCloud"]["listeners"]);
    act(R"({"action": "saveGameOnOtherDevice", "device": "Bo's iPad", "name": "farm", "text": "day 4"})");
    EXPECT_EQ(timeline(), Strings{});
}

TEST_F(SavedGamesTest, ASaveOutstandingAtDeinitialiseStillReportsAndIsNotRemembered) {
    initialise();
    save(2, "late", "slot");
    Unity_DeinitialiseGameCenterSavedGames();
    // Only the first half of the save is here: its hash code from the call. Deinitialising neither
    // completes nor cancels it.
    EXPECT_EQ(timeline(), (Strings{sg("SetHashCode", "2"), log("Unity_DeinitialiseGameCenterSavedGames - "
                                                               "Deinitialisation completed.")}));
    // The completion is delivered through the callbacks given at initialisation although the
    // module is already deinitialised. The game must keep them valid until its outstanding
    // requests have answered.
    pump();
    const std::string join = "slot|Ann's Mac|" + kNow;
    EXPECT_EQ(timeline(), (Strings{sg("SetHashCode", "2"), log("saveGameData - 4 bytes saved as slot."),
                                   sg("SaveGameData", join), sg("SaveGameDataCompleted", "true")}));
    initialise();
    // The join was reported to the game, but the module was not initialised at that moment and did
    // not record it. After initialising again the game has to fetch before it can load this
    // version.
    Unity_LoadSavedGameData(3, join.c_str());
    EXPECT_EQ(timeline(),
              (Strings{sg("SetHashCode", "3"),
                       err("Unity_LoadSavedGameData - Saved game not found with savedGameJoin:" + join + "."),
                       sg("LoadSavedGameDataCompleted", "false")}));
}

TEST_F(SavedGamesTest, TenMegabytesCrossBothWaysUnchanged) {
    // The world's 1000 bytes of free space would refuse the save, so it is raised well above the
    // 10485760 bytes needed.
    act(R"({"action": "setICloud", "freeSpace": 100000000})");
    initialise();
    std::string bytes(10 * 1024 * 1024, '\0');
    // Spreads values over the whole byte range: index 0 gives 0, index 1 gives 16 and index 8
    // gives 131. Zero bytes would expose a length taken from a terminator, and values above 127 a
    // sign error.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 131) >> 3);
    save(2, bytes, "large");
    pump();
    Unity_LoadSavedGameData(3, ("large|Ann's Mac|" + kNow).c_str());
    pump();
    const Strings events = timeline();
    // Five events for the save and five for the load. The data entry is the fourth of the load,
    // hence index 8. It shows no contents, being over the 64 byte limit.
    ASSERT_EQ(events.size(), 10u);
    EXPECT_EQ(events[8], "data 3 large|Ann's Mac|" + kNow + " 10485760 bytes");
    // Passing both ends of both ranges makes a difference in length fail as well. The cast is
    // needed because char may be signed: byte 131 would otherwise compare as -125.
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), lastLargeData().begin(), lastLargeData().end(),
                           [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; }));
    // Index 2 because the new name comes after slot and coop.
    EXPECT_EQ(snapshot()["savedGames"][2]["versions"][0]["size"], 10485760);
    EXPECT_FALSE(snapshot()["savedGames"][2]["versions"][0].contains("data")) << "the snapshot stays short";
}

}  // namespace
