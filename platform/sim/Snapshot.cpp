// The world's state as JSON, for hosts and tests to check. 64-bit scores and contexts are written
// as exact JSON integers; dates as RFC 3339 text (with milliseconds where they have a fraction).

#include <nlohmann/json.hpp>

#include "platform/ISO8601.h"
#include "platform/sim/Friends.h"
#include "platform/sim/Json.h"
#include "platform/sim/KeyValueStore.h"
#include "platform/sim/Matches.h"
#include "platform/sim/Objects.h"
#include "platform/sim/Sim.h"
#include "platform/sim/Version.h"

namespace platform::sim {

using json = nlohmann::ordered_json;

namespace {

// An absent text becomes null and an empty one stays "", so the member is present either way and
// the two can be told apart.
json text(const std::optional<std::string>& value) { return value ? json(*value) : json(nullptr); }

// The test is for presence, not for zero: a date of 0 is still written as text.
json date(OptionalDate value) { return value ? json(formatRFC3339Precise(*value)) : json(nullptr); }

// Readers find the four numbers by position, so their order must not change.
json frame(const Rect& rect) { return json::array({rect.x, rect.y, rect.width, rect.height}); }

json imageSize(const std::optional<ImageSize>& size) {
    if (!size) return nullptr;
    return json{{"width", size->width}, {"height", size->height}};
}

// The key is written beside the public identifiers because those may all be null, while the key is
// always given. A photo is described by its size alone.
json playerInfo(const std::string& key, const PlayerInfo& info) {
    return json{{"key", key},
                {"gamePlayerID", text(info.gamePlayerID)},
                {"teamPlayerID", text(info.teamPlayerID)},
                {"playerID", text(info.playerID)},
                {"alias", text(info.alias)},
                {"displayName", text(info.displayName)},
                {"photo", imageSize(info.photo)}};
}

// Ranks with a filter that accepts every player and no start date, so the list covers the whole
// occurrence. World::rank keeps one score per player: someone with 10 and 30 appears once, with
// 30, and both scores show only under "submissions".
json entries(const World& world, const Occurrence& occurrence) {
    json out = json::array();
    for (const RankedScore& item : world.rank(occurrence, [](const std::string&) { return true; }, std::nullopt)) {
        // The record points into the occurrence's own scores, so it may be read here without a
        // copy as long as the occurrence is not changed during the loop.
        const ScoreRecord& record = *item.record;
        out.push_back({{"player", record.player},
                       {"score", record.score},
                       {"context", record.context},
                       {"date", date(record.date)},
                       {"formattedScore", text(record.formattedScore)},
                       {"rank", item.rank}});
    }
    return out;
}

// Tells the kinds of view apart by the controller's concrete type. "initializer" is written for
// Game Center views alone, with null for one the access point opened; the other kinds lack the
// member altogether.
json presentedView(const PresentedView& view) {
    json out;
    // Answered before the controller is looked at: the view state comes from the entry itself, and
    // "presentedBy" has a value that the last lines of the function cannot give.
    if (view.byAccessPoint) {
        out["view"] = "gameCenter";
        out["viewState"] = view.accessPointState;
        out["initializer"] = nullptr;
        out["presentedBy"] = "accessPoint";
        return out;
    }
    if (auto* gameCenter = dynamic_cast<const SimGameCenterViewController*>(view.controller.get())) {
        out["view"] = "gameCenter";
        out["viewState"] = gameCenter->viewState();
        out["initializer"] = gameCenter->madeWithState() ? "initWithState" : "init";
    } else if (isMatchmakerView(view.controller.get())) {
        out["view"] = "matchmaker";
        out["viewState"] = nullptr;
    } else if (dynamic_cast<const SimSignInViewController*>(view.controller.get())) {
        out["view"] = "signIn";
        out["viewState"] = nullptr;
    } else {
        out["view"] = "other";
        out["viewState"] = nullptr;
    }
    out["presentedBy"] = view.byDialogController ? "dialogController" : "window";
    return out;
}

}  // namespace

// Builds the whole document in one pass and changes nothing on the way: failures and pending
// completions are listed, not taken. The JSON type keeps insertion order, so the order of these
// statements is the order of members in the text, and moving one changes the output.
std::string snapshot(const World& world, const CompletionQueue& queue) {
    json out;
    out["now"] = date(world.now);
    out["systemVersion"] = world.machine.versionText;

    const Machine& machine = world.machine;
    // The bundle number is written in decimal: "1.2.3" packs to 0x01238000 and appears as
    // 19103744. A missing version gives 0, as a malformed one does. The window needs both the
    // machine's flag and the object itself, since either may be lacking.
    out["system"] = {
        {"version", machine.versionText},
        {"bundleIdentifier", text(machine.bundleIdentifier)},
        {"bundleVersion", text(machine.bundleVersion)},
        {"bundleVersionNumber", machine.bundleVersion ? packBundleVersion(*machine.bundleVersion) : 0u},
        {"localeIdentifier", text(machine.localeIdentifier)},
        {"countryCode", text(machine.countryCode)},
        {"preferredLanguages", machine.preferredLanguages},
        {"mainWindow", machine.hasMainWindow && world.mainWindow
                           ? json{{"frame", frame(world.mainWindow->frame())},
                                  {"contentViewController", machine.hasContentViewController}}
                           : json(nullptr)},
        {"ubiquityContainer", text(machine.ubiquityContainer)},
        {"keyValueStoreEntitlement", machine.keyValueStoreEntitlement},
        {"keyValueStoreKeyLimit",
         machine.keyValueStoreKeyLimit == KeyValueStoreKeyLimit::UTF8Bytes64 ? "64 UTF-8" : "128 UTF-16"},
        {"friendListUsageDescription", text(machine.friendListUsageDescription)}};

    // The sign-in members are added on top of the same description that other players get. The
    // pending sign-in is read from the world, not from the player.
    if (const SimLocalPlayer* local = world.localPlayer.get()) {
        json player = playerInfo(local->key(), local->info());
        player["authenticated"] = local->authenticated;
        player["signIn"] = signInModeName(local->signIn);
        player["authenticateHandlerInstalled"] = local->hasHandler();
        player["signInPending"] = world.pendingSignIn != nullptr;
        player["underage"] = local->underage;
        player["multiplayerGamingRestricted"] = local->multiplayerGamingRestricted;
        player["personalizedCommunicationRestricted"] = local->personalizedCommunicationRestricted;
        out["localPlayer"] = player;
    } else {
        out["localPlayer"] = nullptr;
    }

    json players = json::array();
    for (const auto& player : world.players) players.push_back(playerInfo(player->key(), player->info()));
    out["players"] = players;
    out["friends"] = world.friends;
    // Adds its members to the document itself, unlike the iCloud, saved-games and matchmaking
    // calls at the end, which return a value to store.
    addFriendsSnapshot(world, out);

    json leaderboards = json::array();
    for (const LeaderboardInfo& info : world.leaderboards) {
        json previous = json::array();
        // Newest first, as rollOccurrences inserts at the front: element 0 is the occurrence right
        // before the current one.
        for (const Occurrence& occurrence : info.previous) {
            previous.push_back({{"startDate", date(occurrence.startDate)},
                                {"nextStartDate", date(occurrence.nextStartDate)},
                                {"entries", entries(world, occurrence)}});
        }
        leaderboards.push_back({{"id", info.id},
                                {"title", text(info.title)},
                                {"type", info.type},
                                {"groupIdentifier", text(info.groupIdentifier)},
                                {"startDate", date(info.current.startDate)},
                                {"nextStartDate", date(info.current.nextStartDate)},
                                {"duration", info.duration},
                                {"image", imageSize(info.image)},
                                {"entries", entries(world, info.current)},
                                {"previousOccurrences", previous}});
    }
    out["leaderboards"] = leaderboards;

    json submissions = json::array();
    // Lists what recordScore logged, in that order, including scores that never became a player's
    // best.
    for (const Submission& s : world.submissions) {
        submissions.push_back({{"leaderboard", s.leaderboard},
                               {"player", s.player},
                               {"score", s.score},
                               {"context", s.context},
                               {"date", date(s.date)}});
    }
    out["submissions"] = submissions;

    out["achievements"] = world.achievements;
    json reports = json::array();
    // One element per report, so repeated reports of the same achievement all show, while the
    // object built next has one value per identifier.
    for (const AchievementReport& r : world.achievementReports) {
        reports.push_back({{"identifier", r.identifier},
                           {"percentComplete", r.percentComplete},
                           {"showsCompletionBanner", r.showsCompletionBanner}});
    }
    out["achievementReports"] = reports;
    json progress = json::object();
    for (const AchievementProgress& p : world.achievementProgress) progress[p.identifier] = p.percentComplete;
    out["achievementProgress"] = progress;
    json reported = json::array();
    for (const AchievementProgress& p : world.achievementProgress) {
        // Null when the world describes no such achievement; "hiddenBeforeReport" is then false.
        const AchievementInfo* info = world.findAchievement(p.identifier);
        // Completion is a test for exactly 100: a value of 99.9 is written with "completed" false.
        reported.push_back({{"identifier", p.identifier},
                            {"percentComplete", p.percentComplete},
                            {"completed", p.percentComplete == 100.0},
                            {"lastReportedDate", date(p.lastReportedDate)},
                            {"showsCompletionBanner", p.showsCompletionBanner},
                            {"hiddenBeforeReport", info && info->hidden}});
    }
    out["reportedAchievements"] = reported;
    out["achievementResets"] = world.achievementResets;

    // Starts as an object so that a world without a store, or with an empty one, gives {} and not
    // null. The lists in this function start as arrays for the same reason.
    json cloud = json::object();
    if (world.store) {
        for (const auto& [key, value] : world.store->dictionaryRepresentation()) cloud[key] = toJson(value);
    }
    out["cloud"] = cloud;

    json presented = json::array();
    for (const PresentedView& view : world.presented) presented.push_back(presentedView(view));
    out["presented"] = presented;

    // The world's access point whatever the version, so that a host sees a game leave it alone on a
    // system that has none to give.
    if (const SimAccessPoint* point = world.accessPoint.get()) {
        // The parent window is reduced to whether there is one. "highlightsShown" needs three
        // things at once: with the point active and the setting on, version 15 gives true and
        // version 26 false.
        out["accessPoint"] = {{"active", point->isActive()},
                              {"location", point->location()},
                              {"showHighlights", point->showHighlights()},
                              // "No longer supported" on macOS 26: the setting is kept, nothing shows.
                              {"highlightsShown", point->isActive() && point->showHighlights() &&
                                                      world.machine.version.major < 26},
                              {"isPresentingGameCenter", point->isPresentingGameCenter()},
                              {"frame", frame(point->frameInScreenCoordinates())},
                              {"hasParentWindow", point->parentWindow() != nullptr}};
    } else {
        out["accessPoint"] = nullptr;
    }
    out["reviewRequests"] = world.reviewRequests;
    // World::enqueue pushes each completion under its operation's name, which is what a host can
    // match here.
    out["pending"] = queue.names();

    json failures = json::array();
    // takeFailure removes a failure when a call meets it, so these are the ones still waiting.
    // Each must hold an error, as it is dereferenced without a test.
    for (const InjectedFailure& failure : world.failures) {
        failures.push_back({{"operation", failure.operation},
                            {"domain", failure.error->domain()},
                            {"code", failure.error->code()}});
    }
    out["failures"] = failures;
    out["iCloud"] = iCloudSnapshot(world);
    out["savedGames"] = savedGamesSnapshot(world);
    out["matchmaking"] = matchmakingSnapshot(world);
    // Compact text on one line, with non-ASCII characters left as UTF-8. The replace handler
    // matters: by default the library throws on invalid UTF-8, and a single bad name would cost
    // the whole snapshot; here the bad bytes become U+FFFD.
    return out.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace platform::sim
