// Previous occurrences and leaderboard images: refusals in their order, the version check after the
// find, the previous-occurrence cache as the entry loads see it, image payloads and the two getters.

#include <cstdint>
#include <string_view>

#include "QZMacCore/GameCenterLeaderboard.h"
#include "leaderboard_requests_fixture.h"

namespace qztest::requests {
namespace {

using Strings = std::vector<std::string>;

// Exercises the requests for a previous occurrence and for a leaderboard image through their
// exported functions, comparing the complete timeline of events and log lines after each step. An
// accepted request sends its hash code at once and again when pump() lets its completion run,
// while a refusal ends with its completed event before the call returns. Reading timeline() also
// empties it, so bare calls to it discard setup noise. The tests share the module's global caches:
// a previous occurrence is stored beside the loaded leaderboards, where later finds and entry
// loads reach it, and the last image is held for the size getters.
const std::string kCurrentWeekly =
    "weekly_best|Weekly Best|1||2024-03-04T09:00:00Z|2024-03-11T09:00:00Z|604800";
// The same ID, title, type and duration as the current week, so just the two dates tell the joins
// apart. Its next start date is the current week's start date, and the .600 fractions of the
// world's dates do not appear in either join.
const std::string kPreviousWeekly =
    "weekly_best|Weekly Best|1||2024-02-26T09:00:00Z|2024-03-04T09:00:00Z|604800";

class OccurrenceTest : public LeaderboardRequestTest {};

// Both requests share their refusals but for their names.
struct Request {
    // Used both as the test's name suffix, which must stay a plain identifier for GoogleTest, and
    // as the function name expected at the front of each error line.
    const char* name;
    void (*call)(int32_t, const char*);
    const char* completed;
};

class OccurrenceRefusalTest : public OccurrenceTest, public ::testing::WithParamInterface<Request> {};

INSTANTIATE_TEST_SUITE_P(
    Requests, OccurrenceRefusalTest,
    ::testing::Values(Request{"Unity_LoadPreviousOccurrence", &Unity_LoadPreviousOccurrence,
                              "LoadPreviousOccurrenceCompleted"},
                      Request{"Unity_LoadImage", &Unity_LoadImage, "LoadImageCompleted"}),
    [](const ::testing::TestParamInfo<Request>& info) { return std::string(info.param.name); });

// Each call satisfies the checks that the calls before it failed on, so its error line shows which
// check comes next. The hash code is sent even for a refused request, because the game needs it to
// match the false completion to its call.
TEST_P(OccurrenceRefusalTest, RequestsAreRefusedInTheirOrderWithoutAStartedEvent) {
    const std::string op = std::string(GetParam().name) + " - ";
    const std::string done = lb(GetParam().completed, "false");
    signIn();
    timeline();

    // Refusals travel through the registered callback, so the module is initialised once and shut
    // down again. The null join passed here shows that initialisation is checked before the join.
    registerChannelOnly();
    GetParam().call(-50, nullptr);
    EXPECT_EQ(timeline(), (Strings{lb("SetHashCode", "-50"),
                                   err(kLB + op + "GameCenterLeaderboard is not initialised yet."), done}));

    // The leaderboards are loaded before signing out so that the join is a good one and
    // authentication is the sole reason left to refuse.
    initialiseLeaderboards();
    loadLeaderboards();
    act(R"({"action":"signOut"})");
    timeline();
    GetParam().call(51, kCurrentWeekly.c_str());
    EXPECT_EQ(timeline(),
              (Strings{lb("SetHashCode", "51"), err(kLB + op + "Player is not authenticated to GC."), done}));

    act(R"({"action":"signIn"})");
    pump();
    timeline();
    GetParam().call(52, nullptr);
    EXPECT_EQ(timeline(), (Strings{lb("SetHashCode", "52"),
                                   err(kLB + op + "propertiesJoinToIdentifyLeaderboard is nil."), done}));

    // The previous occurrence's join finds nothing until that occurrence is loaded.
    GetParam().call(53, kPreviousWeekly.c_str());
    EXPECT_EQ(timeline(),
              (Strings{lb("SetHashCode", "53"),
                       err(kLB + op + "Leaderboard not found with propertiesJoinToIdentifyLeaderboard:" +
                           kPreviousWeekly + "."),
                       done}));
    // Nothing is waiting in the simulator, so no refused request got as far as starting an
    // operation.
    EXPECT_EQ(QZSim_PendingCount(), 0);
}

TEST_F(OccurrenceTest, BeforeMacOS11APreviousOccurrenceIsRefusedAfterTheFind) {
    // Must come before start(), because the leaderboards have to be loaded under the old system
    // for their joins to carry (null) in place of the values that system lacks.
    setSystemVersion("10.15.7");
    start();
    const std::string op = "Unity_LoadPreviousOccurrence - ";

    Unity_LoadPreviousOccurrence(54, join("weekly_best").c_str());
    EXPECT_EQ(timeline(), (Strings{lb("SetHashCode", "54"),
                                   err(kLB + op + "This is not available for macOS older than 11."),
                                   lb("LoadPreviousOccurrenceCompleted", "false")}));

    // Before 11.0 only the ID, title and group are compared.
    Unity_LoadPreviousOccurrence(55, "weekly_best|Weekly|1||||");
    // The title Weekly differs from Weekly Best, so the find fails and its error appears instead
    // of the version one. Together with the call above, this fixes the order: find first, version
    // second.
    EXPECT_EQ(
        timeline(),
        (Strings{
            lb("SetHashCode", "55"),
            err(kLB + op +
                "Leaderboard not found with propertiesJoinToIdentifyLeaderboard:weekly_best|Weekly|1||||."),
            lb("LoadPreviousOccurrenceCompleted", "false")}));
    EXPECT_EQ(QZSim_PendingCount(), 0);
}

TEST_F(OccurrenceTest, ALoadedPreviousOccurrenceIsNamedByItsOwnJoinAndLoadsIntoItsOwnCaches) {
    start();
    // Stops the test here if the world no longer produces this join, since the calls below pass
    // the constant.
    ASSERT_EQ(join("weekly_best"), kCurrentWeekly);

    Unity_LoadPreviousOccurrence(56, kCurrentWeekly.c_str());
    EXPECT_EQ(timeline(), Strings{lb("SetHashCode", "56")});
    pump();
    // The log and the join write the same values differently: the log prints the missing group as
    // (null) and the duration with six decimals, while the join leaves the group empty and writes
    // 604800.
    EXPECT_EQ(
        timeline(),
        (Strings{
            lb("SetHashCode", "56"),
            log("loadPreviousOccurrenceWithCompletionHandler - "
                "previousOccurrence.baseLeaderboardID:weekly_best "
                "previousOccurrence.title:Weekly Best previousOccurrence.type:1 "
                "previousOccurrence.groupIdentifier:(null) previousOccurrence.startDate:2024-02-26 09:00:00 "
                "+0000 previousOccurrence.nextStartDate:2024-03-04 09:00:00 +0000 "
                "leaderboard.duration:604800.000000."),
            lb("LoadPreviousOccurrence", kPreviousWeekly),
            log("loadPreviousOccurrenceWithCompletionHandler - Previous occurrence of leaderboard "
                "weekly_best "
                "loaded."),
            lb("LoadPreviousOccurrenceCompleted", "true")}));

    // Turns the log lines off, so the expectation below lists events alone.
    SetDevelopmentBuild(0);
    // Both loads are pending together. The hash code sent again before each completion's events is
    // what lets the game tell them apart: 57 brings the old week's score of 90, 58 the current
    // week's 40.
    Unity_LoadEntriesForPlayerScope(57, 0, 2, 1, 10, kPreviousWeekly.c_str());
    Unity_LoadEntriesForPlayerScope(58, 0, 2, 1, 10, kCurrentWeekly.c_str());
    pump();
    EXPECT_EQ(timeline(), (Strings{lb("SetHashCode", "57"), lb("LoadEntriesForPlayerScopeStarted", ""),
                                   lb("SetHashCode", "58"), lb("LoadEntriesForPlayerScopeStarted", ""),
                                   lb("SetHashCode", "57"),
                                   lb("LoadEntryForPlayerScope", "2|2024-02-27T10:00:00Z|90|1|90|false"),
                                   lb("LoadEntriesForPlayerScopeCompleted", "true"), lb("SetHashCode", "58"),
                                   lb("LoadEntryForPlayerScope", "1|2024-03-05T10:00:00Z|40|1|40|false"),
                                   lb("LoadEntriesForPlayerScopeCompleted", "true")}));
    // Both occurrences have the ID weekly_best as their key, so a single map would let one
    // overwrite the other's players. The entry reads as context 2, date, formatted score 90, rank
    // 1, score 90 and not the local player.
    EXPECT_EQ(*qz::m_previousLoadEntriesForPlayerScopePlayerIdentifiers->at("weekly_best"),
              qz::PlayerIdentifierList{"2|2024-02-27T10:00:00Z|90|1|90|false"});
    EXPECT_EQ(*qz::m_loadEntriesForPlayerScopePlayerIdentifiers->at("weekly_best"),
              qz::PlayerIdentifierList{"1|2024-03-05T10:00:00Z|40|1|40|false"});
}

TEST_F(OccurrenceTest, AnAnswerWithoutPreviousOccurrenceRemovesTheCachedOneAndStillEndsTrue) {
    start();
    Unity_LoadPreviousOccurrence(59, kCurrentWeekly.c_str());
    pump();
    timeline();

    // The previous occurrence's own join is accepted too; there is none before it.
    Unity_LoadPreviousOccurrence(60, kPreviousWeekly.c_str());
    pump();
    EXPECT_EQ(timeline(),
              (Strings{lb("SetHashCode", "60"), lb("SetHashCode", "60"),
                       log("loadPreviousOccurrenceWithCompletionHandler - Previous occurrence of leaderboard "
                           "weekly_best loaded."),
                       lb("LoadPreviousOccurrenceCompleted", "true")}));
    // The request was found through the cached occurrence and its empty answer then removed that
    // same entry, so repeating the join would now be refused as not found.
    EXPECT_FALSE(qz::m_loadedPreviousOccurrence->contains("weekly_best"));
    EXPECT_FALSE(qz::GameCenterLeaderboard::findLeaderboardEqual(kPreviousWeekly));
}

TEST_F(OccurrenceTest, APreviousOccurrenceErrorLeavesTheCacheAlone) {
    start();
    Unity_LoadPreviousOccurrence(61, kCurrentWeekly.c_str());
    pump();
    timeline();

    // Armed after the first load has completed, so the failure falls on request 62 and not on the
    // one that fills the cache.
    act(failNext("loadPreviousOccurrence"));
    Unity_LoadPreviousOccurrence(62, kCurrentWeekly.c_str());
    pump();
    EXPECT_EQ(timeline(),
              (Strings{lb("SetHashCode", "62"), lb("SetHashCode", "62"),
                       err(kLB + "loadPreviousOccurrenceWithCompletionHandler - Operation finished with an "
                                 "error.",
                           communicationsError()),
                       lb("LoadPreviousOccurrenceCompleted", "false")}));
    // Unlike an empty answer, an error says nothing about whether an occurrence exists, so the one
    // loaded earlier can still be found.
    EXPECT_TRUE(qz::GameCenterLeaderboard::findLeaderboardEqual(kPreviousWeekly));
}

TEST_F(OccurrenceTest, APreviousOccurrenceCompletionAfterDeinitialiseStillReports) {
    start();
    Unity_LoadPreviousOccurrence(63, kCurrentWeekly.c_str());
    Unity_DeinitialiseGameCenterLeaderboards();
    SetDevelopmentBuild(0);
    timeline();
    pump();
    // Without a separator the join writes the absent separator as it writes any absent value.
    EXPECT_EQ(timeline(),
              (Strings{lb("SetHashCode", "63"),
                       lb("LoadPreviousOccurrence",
                          "weekly_best(null)Weekly Best(null)1(null)(null)2024-02-26T09:00:00Z(null)"
                          "2024-03-04T09:00:00Z(null)604800"),
                       lb("LoadPreviousOccurrenceCompleted", "true")}));
    // The late completion reports its occurrence but does not bring back the cache that
    // deinitialising removed.
    EXPECT_FALSE(qz::m_loadedPreviousOccurrence.has_value());
}

// ---- images ---------------------------------------------------------------------------------------

std::vector<uint8_t> decodeBase64(std::string_view text) {
    // A character's position in this string is its six-bit value.
    constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<uint8_t> bytes;
    // Old bits may run off the top of the unsigned buffer without harm: at most the low 12 are
    // still needed at any time.
    uint32_t buffer = 0;
    int bits = 0;
    for (char c : text) {
        // Padding ends the data, and the bits left over that do not fill a byte are dropped.
        if (c == '=') break;
        const size_t value = alphabet.find(c);
        if (value == std::string_view::npos) {
            ADD_FAILURE() << "not base64: " << c;
            return {};
        }
        buffer = (buffer << 6) | static_cast<uint32_t>(value);
        bits += 6;
        // For the letters iV the values are 34 and 21: the buffer becomes 34 * 64 + 21 = 2197 with
        // 12 bits, and shifting right by the remaining 4 gives 137, or 0x89, the first byte of a
        // PNG.
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<uint8_t>(buffer >> bits));
        }
    }
    return bytes;
}

uint32_t bigEndian(const std::vector<uint8_t>& bytes, size_t at) {
    // The caller must ensure that at + 3 is inside the vector. Each byte is widened to unsigned
    // before shifting, so a high first byte cannot run into the sign bit of an int.
    return (uint32_t{bytes[at]} << 24) | (uint32_t{bytes[at + 1]} << 16) | (uint32_t{bytes[at + 2]} << 8) |
           bytes[at + 3];
}

TEST_F(OccurrenceTest, AnImageReachesTheGameAsBase64PNGAndTheGettersReadItsSize) {
    start();
    Unity_LoadImage(64, join("high_score").c_str());
    EXPECT_EQ(timeline(), Strings{lb("SetHashCode", "64")});
    pump();
    const Strings events = timeline();
    // Must be an assertion that stops the test, as the lines below index into the events.
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0], lb("SetHashCode", "64"));
    EXPECT_EQ(events[2], log("loadImageWithCompletionHandler - Image loaded."));
    EXPECT_EQ(events[3], lb("LoadImageCompleted", "true"));

    const std::string prefix = "lb LoadImage(";
    ASSERT_EQ(events[1].rfind(prefix, 0), 0u);
    const std::vector<uint8_t> png =
        decodeBase64(events[1].substr(prefix.size(), events[1].size() - prefix.size() - 1));
    // Covers the 8 signature bytes, the 8 bytes of chunk length and type, and the 4 each of width
    // and height, so the reads at 16 and 20 stay in range.
    ASSERT_GE(png.size(), 24u);
    EXPECT_EQ(std::vector<uint8_t>(png.begin(), png.begin() + 8),
              (std::vector<uint8_t>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'}));
    EXPECT_EQ(bigEndian(png, 16), 4u);  // IHDR width
    EXPECT_EQ(bigEndian(png, 20), 2u);  // IHDR height

    EXPECT_EQ(Unity_GetLastImageLoadedPixelWidth(), 4);
    EXPECT_EQ(Unity_GetLastImageLoadedPixelHeight(), 2);
    // A successful getter writes neither an event nor a log line.
    EXPECT_EQ(timeline(), Strings{});
}

TEST_F(OccurrenceTest, AnAnswerWithoutImageEndsTrueAndLeavesTheGettersWithNothing) {
    start();
    Unity_LoadImage(65, join("high_score").c_str());
    // Completes after the high_score image has arrived, so the -1 below shows that an empty answer
    // clears the held image rather than leaving it.
    Unity_LoadImage(66, join("weekly_best").c_str());  // weekly_best has no image
    pump();
    timeline();
    EXPECT_EQ(Unity_GetLastImageLoadedPixelWidth(), -1);
    EXPECT_EQ(Unity_GetLastImageLoadedPixelHeight(), -1);
    EXPECT_EQ(timeline(),
              (Strings{err(kLB + "Unity_GetLastImageLoadedPixelWidth - m_lastLoadedImage is nil."),
                       err(kLB + "Unity_GetLastImageLoadedHeight - m_lastLoadedImage is nil.")}));

    // Run alone to show its timeline: no LoadImage event is sent, yet the log line and the true
    // completion are the same as with an image.
    Unity_LoadImage(67, join("weekly_best").c_str());
    pump();
    EXPECT_EQ(timeline(), (Strings{lb("SetHashCode", "67"), lb("SetHashCode", "67"),
                                   log("loadImageWithCompletionHandler - Image loaded."),
                                   lb("LoadImageCompleted", "true")}));
}

TEST_F(OccurrenceTest, AnImageErrorKeepsThePreviousImage) {
    start();
    Unity_LoadImage(68, join("high_score").c_str());
    pump();
    act(failNext("loadImage"));
    timeline();
    Unity_LoadImage(69, join("weekly_best").c_str());
    pump();
    EXPECT_EQ(timeline(),
              (Strings{lb("SetHashCode", "69"), lb("SetHashCode", "69"),
                       err(kLB + "loadImageWithCompletionHandler - Operation finished with an error.",
                           communicationsError()),
                       lb("LoadImageCompleted", "false")}));
    // Still the 4 by 2 image of high_score from request 68.
    EXPECT_EQ(Unity_GetLastImageLoadedPixelWidth(), 4);
    EXPECT_EQ(Unity_GetLastImageLoadedPixelHeight(), 2);
}

TEST_F(OccurrenceTest, TheGettersAnswerMinusOneWhileTheModuleCannotBeUsedEvenWithAnImageHeld) {
    start();
    Unity_LoadImage(70, join("high_score").c_str());
    pump();
    act(R"({"action":"signOut"})");
    timeline();
    EXPECT_EQ(Unity_GetLastImageLoadedPixelWidth(), -1);
    EXPECT_EQ(Unity_GetLastImageLoadedPixelHeight(), -1);
    EXPECT_EQ(timeline(),
              (Strings{err(kLB + "Unity_GetLastImageLoadedPixelWidth - Player is not authenticated to GC."),
                       err(kLB + "Unity_GetLastImageLoadedHeight - Player is not authenticated to GC.")}));

    // An image loaded before deinitialising goes with it.
    act(R"({"action":"signIn"})");
    pump();
    Unity_LoadImage(72, join("high_score").c_str());
    pump();
    // Confirms that an image is held just before deinitialising, so the later -1 can be put down
    // to that step.
    ASSERT_EQ(Unity_GetLastImageLoadedPixelWidth(), 4);
    Unity_DeinitialiseGameCenterLeaderboards();
    // The module has to be usable again, or the getters would stop at the initialisation check and
    // never reach the missing image.
    initialiseLeaderboards();
    loadLeaderboards();
    timeline();
    EXPECT_EQ(Unity_GetLastImageLoadedPixelWidth(), -1);
    EXPECT_EQ(Unity_GetLastImageLoadedPixelHeight(), -1);
    EXPECT_EQ(timeline(),
              (Strings{err(kLB + "Unity_GetLastImageLoadedPixelWidth - m_lastLoadedImage is nil."),
                       err(kLB + "Unity_GetLastImageLoadedHeight - m_lastLoadedImage is nil.")}));

    // An image completion after deinitialisation holds its image again; the getters wait for the
    // next initialisation to answer.
    Unity_LoadImage(71, join("high_score").c_str());
    // The request is still pending here, so its completion runs in the pump() below, with the
    // module already shut down.
    Unity_DeinitialiseGameCenterLeaderboards();
    pump();
    timeline();
    EXPECT_EQ(Unity_GetLastImageLoadedPixelWidth(), -1);
    EXPECT_EQ(Unity_GetLastImageLoadedPixelHeight(), -1);
    EXPECT_EQ(
        timeline(),
        (Strings{
            err(kLB + "Unity_GetLastImageLoadedPixelWidth - GameCenterLeaderboard is not initialised yet."),
            err(kLB + "Unity_GetLastImageLoadedHeight - GameCenterLeaderboard is not initialised yet.")}));
    initialiseLeaderboards();
    // The late image is readable now, which shows that initialising does not clear it; the
    // clearing belongs to deinitialising.
    EXPECT_EQ(Unity_GetLastImageLoadedPixelWidth(), 4);
}

// An image that exists but offers no representation to take a pixel size from, which separates
// that case from having no image at all.
class ImageWithoutRepresentation : public platform::Image {
  public:
    std::vector<platform::ImageRepresentation> representations() const override { return {}; }
    std::optional<platform::Bytes> TIFFRepresentation() const override { return std::nullopt; }
    std::optional<platform::Bytes> PNGRepresentation() const override { return std::nullopt; }
};

TEST_F(OccurrenceTest, AnImageWithoutAnyRepresentationHasNoSize) {
    start();
    // Placed straight into the module's global, bypassing the request. start() is still needed,
    // because the getters check initialisation and sign-in as well.
    qz::m_lastLoadedImage = std::make_shared<ImageWithoutRepresentation>();
    EXPECT_EQ(Unity_GetLastImageLoadedPixelWidth(), -1);
    EXPECT_EQ(Unity_GetLastImageLoadedPixelHeight(), -1);
    EXPECT_EQ(
        timeline(),
        (Strings{
            err(kLB + "Unity_GetLastImageLoadedPixelWidth - m_lastLoadedImage has no image representation."),
            err(kLB + "Unity_GetLastImageLoadedHeight - m_lastLoadedImage has no image representation.")}));
}

}  // namespace
}  // namespace qztest::requests
