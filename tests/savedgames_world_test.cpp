// The iCloud account in world files and actions: what a world or an action may say of saved games,
// and the reasons the simulated platform gives for what it refuses.

#include <gtest/gtest.h>

#include <string>

#include "sim_support.h"

namespace {

// Loads worlds and performs actions from JSON text, then checks what the simulation says and what
// it holds. Refusals are tables of input and expected error: a call must return false, and
// QZSim_LastError is compared whole, so the wording counts as well as the field's path. A snapshot
// taken after the table shows that nothing refused left a trace, and the test of an accepted world
// compares its snapshot with the normalised form.
class SavedGamesWorldTest : public simtest::SimTest {};

TEST_F(SavedGamesWorldTest, WorldsThatCannotBeAnAccountAreRefusedNamingTheField) {
    struct Case {
        const char* world;
        const char* error;
    };
    // Paths count from zero, so savedGames[1].name is the second game, the one repeating "a". An
    // empty versions list and an absent one get different messages, while a version with two
    // contents and one with none share the "exactly one" message.
    const Case cases[] = {
        {R"({"iCloud": {"drive": true}})", "iCloud.drive: unknown field"},
        {R"({"iCloud": {"deviceName": ""}})", "iCloud.deviceName: expected a device name"},
        {R"({"savedGames": [{"name": "", "versions": [{"text": "x"}]}]})",
         "savedGames[0].name: expected a name"},
        {R"({"savedGames": [{"name": "a", "versions": []}]})",
         "savedGames[0].versions: expected at least one version"},
        {R"({"savedGames": [{"name": "a"}]})", "savedGames[0].versions: missing"},
        {R"({"savedGames": [{"name": "a", "versions": [{"text": "x"}]}, {"name": "a", "versions": [{"text": "y"}]}]})",
         "savedGames[1].name: \"a\" is already a saved game"},
        {R"({"savedGames": [{"name": "a", "versions": [{"text": "x", "size": 3}]}]})",
         "savedGames[0].versions[0]: expected exactly one of \"text\", \"data\" and \"size\""},
        {R"({"savedGames": [{"name": "a", "versions": [{}]}]})",
         "savedGames[0].versions[0]: expected exactly one of \"text\", \"data\" and \"size\""},
        {R"({"savedGames": [{"name": "a", "versions": [{"data": "!!"}]}]})",
         "savedGames[0].versions[0].data: expected base64 text (RFC 4648, with padding)"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(QZSim_LoadWorld(c.world)) << c.world;
        EXPECT_STREQ(QZSim_LastError(), c.error);
    }
    // One check serves the whole table. The duplicate-name row has a valid first game, so a loader
    // that applied games as it read them would leave "a" here.
    EXPECT_EQ(simtest::snapshot()["savedGames"], nlohmann::json::array()) << "the world stayed as it was";
}

TEST_F(SavedGamesWorldTest, AWorldsVersionsAreKeptOldestFirstWithTheirBytes) {
    load(R"({"iCloud": {"deviceName": "Ann's Mac", "freeSpace": 10},
             "savedGames": [{"name": "a", "versions": [
                 {"deviceName": "iPad", "date": "2024-03-05T00:00:00Z", "data": "AAEC"},
                 {"date": "2024-03-01T00:00:00Z", "size": 3}]}]})");
    const nlohmann::json world = simtest::snapshot();
    // The two versions hold 6 bytes between them, yet the free space stays at the 10 given:
    // loading does not charge them against it.
    EXPECT_EQ(world["iCloud"]["freeSpace"], 10);
    // The input lists 5 March before 1 March, and the snapshot turns them round. The version
    // without a deviceName takes the account's, "date" comes back as "modificationDate", and a
    // version given just a size comes back with data of that length.
    EXPECT_EQ(world["savedGames"], nlohmann::json::parse(R"([{"name": "a", "versions": [
        {"deviceName": "Ann's Mac", "modificationDate": "2024-03-01T00:00:00Z", "size": 3, "data": "ByZF"},
        {"deviceName": "iPad", "modificationDate": "2024-03-05T00:00:00Z", "size": 3, "data": "AAEC"}]}])"));
}

TEST_F(SavedGamesWorldTest, ActionsOnOtherDevicesAreRefusedWithTheirReasonAndChangeNothing) {
    // Four free bytes let the one-byte "x" rows fit, so they fail for their own fault, while the
    // row of size 5 fails for space alone.
    load(R"({"iCloud": {"deviceName": "Ann's Mac", "freeSpace": 4}})");
    struct Case {
        const char* action;
        const char* error;
    };
    const Case cases[] = {
        {R"({"action": "saveGameOnOtherDevice", "name": "a", "text": "x"})", "device: missing"},
        {R"({"action": "saveGameOnOtherDevice", "device": "iPad", "text": "x"})", "name: missing"},
        {R"({"action": "saveGameOnOtherDevice", "device": "Ann's Mac", "name": "a", "text": "x"})",
         "device: \"Ann's Mac\" is this Mac, not another device"},
        {R"({"action": "saveGameOnOtherDevice", "device": "iPad", "name": "", "text": "x"})",
         "name: expected a name"},
        {R"({"action": "saveGameOnOtherDevice", "device": "iPad", "name": "a"})",
         ": expected exactly one of \"text\", \"data\" and \"size\""},
        {R"({"action": "saveGameOnOtherDevice", "device": "iPad", "name": "a", "size": 5})",
         "action: more bytes than the account's free space"},
        {R"({"action": "goOffline", "device": ""})", "device: expected a device name"},
        {R"({"action": "goOnline", "device": "Ann's Mac"})",
         "device: \"Ann's Mac\" is this Mac: leave out \"device\""},
        {R"({"action": "setICloud", "freeSpace": -1})",
         "freeSpace: expected an integer that is not negative"},
        {R"({"action": "setICloud", "online": false})", "online: unknown field"},
    };
    // Taken after the load, so the comparison at the end covers the whole state and not just the
    // saved games.
    const nlohmann::json before = simtest::snapshot();
    for (const Case& c : cases) {
        EXPECT_FALSE(QZSim_Act(c.action)) << c.action;
        EXPECT_STREQ(QZSim_LastError(), c.error);
    }
    EXPECT_EQ(simtest::snapshot(), before);
}

}  // namespace
