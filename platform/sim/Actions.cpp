// Actions: things that happen outside the game ({"action": NAME, ...}). They take effect at once;
// the authenticate-handler runs they cause are queued, the notifications they post are delivered
// before the action returns.

#include <nlohmann/json.hpp>

#include "platform/sim/Friends.h"
#include "platform/sim/Json.h"
#include "platform/sim/KeyValueStore.h"
#include "platform/sim/NotificationCenter.h"
#include "platform/sim/Objects.h"
#include "platform/sim/Sim.h"
#include "platform/sim/Version.h"

namespace platform::sim {

using json = nlohmann::ordered_json;

namespace {

// A member present with a JSON null still gives a non-null pointer; only a missing one gives
// nullptr. The pointer refers into the action, so it is good only while the action lives.
const json* member(const json& action, const char* name) {
    auto found = action.find(name);
    return found == action.end() ? nullptr : &*found;
}

// Relies on fail() throwing: the last line dereferences the pointer unchecked. performAction turns
// the ReadError into its error text.
const json& required(const json& action, const char* name) {
    const json* value = member(action, name);
    if (!value) fail(name, "missing");
    return *value;
}

SimLocalPlayer& localPlayer(World& world) {
    if (!world.localPlayer) fail("action", "the world has no local player");
    return *world.localPlayer;
}

// Both refusals come before the first assignment, so a refused version leaves the machine as it
// was.
void setSystemVersion(World& world, const json& action) {
    allowOnly(action, "", {"action", "version"});
    const std::string text = readText(required(action, "version"), "version");
    auto version = parseSystemVersion(text);
    if (!version) fail("version", "expected a version like 14.4.0");
    // Raising a world whose accessPoint is null from 10.15 to 11.0 is refused here. The other
    // direction is allowed and leaves the access point object in place, which is why
    // pressAccessPoint looks at the version too.
    if (!world.accessPoint && hasAccessPointClass(*version)) {
        fail("version", "macOS 11 and later always have the shared access point, and this world has none "
                        "(its accessPoint is null)");
    }
    // The text and the parsed version describe one system and must change together: messages quote
    // the text, while version checks compare the parsed form.
    world.machine.versionText = text;
    world.machine.version = *version;
}

// A sign-in state change: the state changes now, the installed handler hears of it at the next pump.
void changeSignIn(World& world, bool signedIn, ErrorPtr error) {
    // Fetched first because it throws when the world has no local player, before any state has
    // changed.
    SimLocalPlayer& player = localPlayer(world);
    player.authenticated = signedIn;
    if (!signedIn) signedOutDuringMatch(world);
    // A sign-in view on screen or waiting goes away with the change.
    if (world.pendingSignIn) {
        // Must come before the reset: removePresented is given the raw pointer, which the reset
        // sets to null.
        world.removePresented(world.pendingSignIn.get());
        world.pendingSignIn.reset();
    }
    // Without a handler the new state still stands; there is just no run to queue.
    if (!player.hasHandler()) return;
    // The error is captured by value because the run happens after this function has returned.
    player.queueHandlerRun([error]() -> std::pair<ViewControllerPtr, ErrorPtr> { return {nullptr, error}; });
}

void failSignIn(World& world, const json& action) {
    allowOnly(action, "", {"action", "error"});
    ErrorPtr error;
    if (const json* given = member(action, "error")) error = readError(*given, "error");
    // Without an error from the action, the player's own signInError is used if set, and a
    // cancellation otherwise, so the handler of a failed sign-in always gets an error. A plain
    // signOut passes none.
    if (!error) error = localPlayer(world).signInError ? localPlayer(world).signInError : cancelledError();
    changeSignIn(world, false, error);
}

void completeSignIn(World& world, const json& action) {
    allowOnly(action, "", {"action"});
    // Called only for its check, so a world without a local player is refused for that reason and
    // not for a missing sign-in.
    localPlayer(world);
    if (!world.pendingSignIn) fail("action", "no sign-in is waiting for the player (completeSignIn follows a sign-in view controller)");
    // changeSignIn also clears pendingSignIn, so a second completeSignIn without a new sign-in
    // view is refused.
    changeSignIn(world, true, nullptr);
}

void changePlayer(World& world, const json& action) {
    allowOnly(action, "", {"action", "player", "alias", "displayName"});
    const std::string id = readText(required(action, "player"), "player");
    PlayerPtr player = world.findPlayer(id);
    if (!player) fail("player", "no player has the id \"" + id + "\"");
    PlayerInfo* info = nullptr;
    const void* sender = nullptr;
    // The local player and other players are separate classes, each with its own info and sender,
    // so each is tried in turn. The player pointer above keeps both raw pointers valid to the end
    // of the function.
    if (auto* local = dynamic_cast<SimLocalPlayer*>(player.get())) {
        info = &local->info();
        sender = local->sender();
    } else if (auto* other = dynamic_cast<SimPlayer*>(player.get())) {
        info = &other->info();
        sender = other->sender();
    }
    // Read both before changing either, so a refused action changes nothing.
    std::optional<std::string> alias = info->alias, displayName = info->displayName;
    readOptionalText(action, "", "alias", alias);
    readOptionalText(action, "", "displayName", displayName);
    // Written before the notification goes out, so observers that read the player see the new
    // names. The notification is posted even when neither name differs from before.
    info->alias = alias;
    info->displayName = displayName;
    // Posted by the player object itself; kept alive while its observers run.
    sim().center->postNotification(kGKPlayerDidChangeNotificationName, sender, {});
}

// Works in three stages: read and check everything, write to the store, then post one notification
// for the whole change. A refusal can come only from the first stage, so it leaves the store
// untouched.
void changeCloudExternally(World& world, const json& action) {
    allowOnly(action, "", {"action", "values", "removed", "reason"});
    Value::Dictionary values;
    if (const json* given = member(action, "values")) {
        expectObject(*given, "values");
        for (const auto& [key, item] : given->items()) {
            // No machine can store such a key, so none can report a change of it.
            if (auto refused = keyRefused(key, world.machine.keyValueStoreKeyLimit)) fail(memberPath("values", key), *refused);
            values.emplace_back(key, readPropertyListValue(item, memberPath("values", key)));
        }
    }
    std::vector<std::string> removed;
    if (const json* given = member(action, "removed")) removed = readTextList(*given, "removed");
    for (size_t i = 0; i < removed.size(); ++i) {
        if (auto refused = keyRefused(removed[i], world.machine.keyValueStoreKeyLimit)) {
            fail(indexPath("removed", i), *refused);
        }
    }
    // Without a reason the change counts as one from the server; a given reason must be a whole
    // number from 0 to 3.
    int64_t reason = kUbiquitousKeyValueStoreServerChange;
    if (const json* given = member(action, "reason")) {
        reason = readInteger(*given, "reason");
        if (reason < 0 || reason > 3) fail("reason", "expected a change reason from 0 to 3");
    }
    auto store = world.store;
    if (!store) fail("action", "the world has no key-value store");
    Value::Array changed;
    for (auto& [key, value] : values) {
        store->putExternal(key, std::move(value));
        changed.push_back(Value(key));
    }
    // Removals follow the writes, so a key in both lists ends up erased and is listed twice:
    // values {"a": 1} with removed ["a", "b"] reports a, a, b. A removed key is reported whether
    // or not the store held it.
    for (const std::string& key : removed) {
        store->erase(key);
        changed.push_back(Value(key));
    }
    Value::Dictionary userInfo{{kUbiquitousKeyValueStoreChangeReasonKey, Value(reason)},
                               {kUbiquitousKeyValueStoreChangedKeysKey, Value(std::move(changed))}};
    sim().center->postNotification(kUbiquitousKeyValueStoreDidChangeExternallyNotification, store->sender(),
                                   std::move(userInfo));
}

void closeGameCenterView(World& world, const json& action) {
    allowOnly(action, "", {"action"});
    std::shared_ptr<SimGameCenterViewController> view;
    bool accessPointDashboard = false;
    // Searches from the back and stops at the first match, passing over entries that are neither
    // kind. With a game's view followed by an access point dashboard, the dashboard is the one
    // closed.
    for (auto it = world.presented.rbegin(); it != world.presented.rend(); ++it) {
        if (it->byAccessPoint) {
            accessPointDashboard = true;
            break;
        }
        if (auto gameCenter = std::dynamic_pointer_cast<SimGameCenterViewController>(it->controller)) {
            view = gameCenter;
            break;
        }
    }
    if (accessPointDashboard) {
        // The shared access point's own dashboard: no delegate, only isPresentingGameCenter turning false.
        // Kept alive while its observers run.
        if (std::shared_ptr<SimAccessPoint> accessPoint = world.accessPoint) accessPoint->closeGameCenter();
        return;
    }
    if (!view) fail("action", "no Game Center view is on screen");
    // The delegate is held weakly; it stays alive for the length of the call.
    if (std::shared_ptr<GameCenterControllerDelegate> delegate = view->delegate().lock()) {
        // The view is not taken out of world.presented here; the delegate is only told that the
        // player finished. If the delegate is already gone, nothing happens and the action still
        // succeeds.
        GameCenterViewControllerPtr controller = view;
        delegate->gameCenterViewControllerDidFinish(controller);
    }
}

// The player presses the access point: the dashboard opens on its default page, as a trigger opens it.
void pressAccessPoint(World& world, const json& action) {
    allowOnly(action, "", {"action"});
    if (!world.accessPoint || !hasAccessPointClass(world.machine.version)) {
        fail("action", "the access point came with macOS 11, and this system is " + world.machine.versionText);
    }
    if (!world.accessPoint->isActive()) fail("action", "the access point is not shown (it is not active)");
    // A reference of its own keeps the access point alive for the length of the call, whatever
    // happens to the world's pointer meanwhile.
    std::shared_ptr<SimAccessPoint> accessPoint = world.accessPoint;
    accessPoint->triggerAccessPointWithState(-1, nullptr);
}

void failNext(World& world, const json& action) {
    allowOnly(action, "", {"action", "operation", "error"});
    // Rebuilt from the two allowed members, so readFailure never sees the "action" member.
    json failure = json::object();
    failure["operation"] = required(action, "operation");
    if (const json* error = member(action, "error")) failure["error"] = *error;
    try {
        world.failures.push_back(readFailure(failure, ""));
    } catch (const ReadError& e) {
        // The paths of the failure are those of the action itself.
        std::string message = e.message;
        // With an empty parent path a message can start with a dot: ".operation: missing" becomes
        // "operation: missing". Only a leading dot goes; later ones belong to the path.
        if (message.rfind(".", 0) == 0) message.erase(0, 1);
        throw ReadError{message};
    }
}

void answerNothingNext(World& world, const json& action) {
    allowOnly(action, "", {"action", "operation"});
    const std::string operation = readText(required(action, "operation"), "operation");
    if (!canAnswerNothing(operation)) fail("operation",
             "expected loadLeaderboardsWithIDs, loadLeaderboards, loadAchievements or loadAchievementDescriptions");
    // The achievement loads take this entry only once their precheck has passed, so a request that
    // fails leaves it for a later one. The completion then gets an absent list and no error.
    world.emptyAnswers.push_back(operation);
}

// The player makes progress on another of their machines: Game Center keeps it as it keeps the game's
// own reports, which the snapshot's achievementReports list alone.
void reportAchievementElsewhere(World& world, const json& action) {
    allowOnly(action, "", {"action", "identifier", "percentComplete", "showsCompletionBanner"});
    const std::string identifier = readText(required(action, "identifier"), "identifier");
    if (!world.findAchievement(identifier)) fail("identifier", "the world has no achievement " + identifier);
    const double percent = readNumber(required(action, "percentComplete"), "percentComplete");
    // Written as a negated range so that a NaN, which fails every comparison, is refused too.
    if (!(percent >= 0 && percent <= 100)) fail("percentComplete", "expected a percentage from 0 to 100");
    bool banner = false;
    readOptionalBool(action, "", "showsCompletionBanner", banner);
    // Follows the same rule as any report: with 40 kept, a report of 30 changes nothing and 60
    // raises it, and the action succeeds either way. A first report of 0 still creates the
    // progress entry, which unhides a hidden achievement.
    world.recordAchievementReport(identifier, percent, banner);
}

void advanceClock(World& world, const json& action) {
    allowOnly(action, "", {"action", "seconds"});
    const double seconds = readNumber(required(action, "seconds"), "seconds");
    // Zero is accepted; the negated test refuses NaN along with negative numbers.
    if (!(seconds >= 0)) fail("seconds", "the clock only moves forward (expected a number not below 0)");
    world.advanceClock(seconds);
}

}  // namespace

// Returns true when the action was carried out and leaves error alone; otherwise returns false
// with the reason in error. Nothing is rolled back on a refusal, so each action has to finish its
// checks before it changes the world.
bool performAction(World& world, const std::string& text, std::string& error) {
    json action;
    try {
        action = json::parse(text);
    } catch (const json::exception& e) {
        // Not only syntax: a number too large for a double is refused too (out_of_range).
        error = std::string("not valid JSON: ") + e.what();
        return false;
    }
    try {
        expectObject(action, "action");
        const std::string name = readText(required(action, "action"), "action");
        if (name == "setSystemVersion") {
            setSystemVersion(world, action);
        } else if (name == "signIn") {
            allowOnly(action, "", {"action"});
            // Unlike completeSignIn, this needs no waiting sign-in view, but one that is waiting
            // is dismissed all the same.
            changeSignIn(world, true, nullptr);
        } else if (name == "signOut") {
            allowOnly(action, "", {"action"});
            changeSignIn(world, false, nullptr);
        } else if (name == "failSignIn") {
            failSignIn(world, action);
        } else if (name == "completeSignIn") {
            completeSignIn(world, action);
        } else if (name == "changePlayer") {
            changePlayer(world, action);
        } else if (name == "changeCloudExternally") {
            changeCloudExternally(world, action);
        } else if (name == "closeGameCenterView") {
            closeGameCenterView(world, action);
        } else if (name == "pressAccessPoint") {
            pressAccessPoint(world, action);
        } else if (name == "failNext") {
            failNext(world, action);
        } else if (name == "answerNothingNext") {
            answerNothingNext(world, action);
        } else if (name == "reportAchievementElsewhere") {
            reportAchievementElsewhere(world, action);
        } else if (name == "advanceClock") {
            advanceClock(world, action);
        } else if (performMatchAction(world, name, action)) {
            // matchSend, matchDisconnect, answerInvitation, inviteLocalPlayer, requestMatch,
            // setMatchmaking (Matches.cpp)
        } else if (performSavedGameAction(world, name, action)) {
            // saveGameOnOtherDevice, goOffline, goOnline, setICloud (SavedGames.cpp)
        } else if (!performFriendsAction(world, name, action)) {
            // Reached only after the match, saved-game and friends functions have each returned
            // false for the name. A new action needs a branch above or a place in one of those
            // functions. The throw is caught just below.
            fail("action", "unknown action \"" + name + "\"");
        }
    } catch (const ReadError& e) {
        error = e.message;
        return false;
    }
    return true;
}

}  // namespace platform::sim
