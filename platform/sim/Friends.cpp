// Friends and other players: the friends-list authorization with its prompt, the friend-list loads of
// macOS 11.3, recent players and challengeable friends.

#include "platform/sim/Friends.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "platform/sim/Json.h"
#include "platform/sim/Objects.h"
#include "platform/sim/Sim.h"
#include "platform/sim/Version.h"

namespace platform::sim {

using json = nlohmann::ordered_json;

namespace {

constexpr const char* kLoadFriends = "loadFriends";
constexpr const char* kLoadFriendsWithIdentifiers = "loadFriendsWithIdentifiers";

// Indexed by the status value itself, so the order must follow the kGKFriendsAuthorizationStatus
// constants, from 0 to 3.
const char* const kStatusNames[] = {"notDetermined", "restricted", "denied", "authorized"};

// A value outside the table reads as notDetermined instead of indexing past its end.
const char* statusName(int64_t status) {
    return status >= 0 && status <= 3 ? kStatusNames[status] : "notDetermined";
}

// The reverse of statusName(), by exact match: "denied" gives 2, "Denied" is refused. No value is
// returned after fail(), so fail() must not come back.
int64_t readStatus(const json& value, const std::string& path) {
    const std::string name = readText(value, path);
    for (int64_t status = 0; status <= 3; ++status) {
        if (name == kStatusNames[status]) return status;
    }
    fail(path, "expected \"notDetermined\", \"restricted\", \"denied\" or \"authorized\"");
}

// The last return serves only a value that matches none of the cases.
const char* answerName(FriendsPromptAnswer answer) {
    switch (answer) {
        case FriendsPromptAnswer::Allow:
            return "allow";
        case FriendsPromptAnswer::Deny:
            return "deny";
        case FriendsPromptAnswer::Wait:
            return "wait";
    }
    return "allow";
}

FriendsPromptAnswer readAnswer(const json& value, const std::string& path) {
    const std::string name = readText(value, path);
    if (name == "allow") return FriendsPromptAnswer::Allow;
    if (name == "deny") return FriendsPromptAnswer::Deny;
    if (name == "wait") return FriendsPromptAnswer::Wait;
    fail(path, "expected \"allow\", \"deny\" or \"wait\"");
}

// The description is the only user-info entry these errors carry.
ErrorPtr gameKitError(int64_t code, const char* description) {
    return makeError(kGKErrorDomain, code, {{kLocalizedDescriptionKey, Value(description)}});
}

// The three friend-list calls came with macOS 11.3.
bool hasFriendListCalls(const World& world) {
    // Compares whole versions: 11.3.0 passes, 11.2.9 does not. Recent players and challengeable
    // friends are loaded without this test.
    return isAtLeast(world.machine.version, OSVersion{11, 3, 0});
}

ErrorPtr notAvailableError() {
    return gameKitError(kGKErrorAPINotAvailable, "The friends list needs macOS 11.3 or later.");
}

ErrorPtr descriptionMissingError() {
    return gameKitError(kGKErrorFriendListDescriptionMissing,
                        "NSGKFriendListUsageDescription is missing from the game's Info.plist.");
}

// The error a friend-list load answers with in the state the world has now, if any.
ErrorPtr accessError(const World& world) {
    // Being signed out is tested first, so it hides a restricted or denied status. A
    // not-determined status gives no error here; loadFriendList() settles it beforehand.
    if (!world.signedIn()) return notAuthenticatedError();
    if (world.friendsAccess.status == kGKFriendsAuthorizationStatusRestricted) {
        return gameKitError(kGKErrorFriendListRestricted, "The system restricts access to the friends list.");
    }
    if (world.friendsAccess.status == kGKFriendsAuthorizationStatusDenied) {
        return gameKitError(kGKErrorFriendListDenied, "The player denied access to the friends list.");
    }
    return nullptr;
}

// Keeps the order of the keys. A key that no longer finds a player is skipped without an error, so
// the result may be shorter than the list.
std::vector<PlayerPtr> playersOf(const World& world, const std::vector<std::string>& keys) {
    std::vector<PlayerPtr> players;
    for (const std::string& key : keys) {
        if (PlayerPtr player = world.findPlayer(key)) players.push_back(player);
    }
    return players;
}


// The friends the load asks for, in the state the world has when it answers: all of them, or those
// with any of the ids given, each once, in the order asked.
void answerFriendList(World& world, const std::string& operation,
                      const std::optional<std::vector<std::string>>& identifiers,
                      PlayersHandler completionHandler) {
    // Checked again although precheck() passed when the load was made: a load may have waited
    // behind the prompt, and a player who signed out meanwhile must get the not-authenticated
    // error and no friends.
    ErrorPtr error = accessError(world);
    std::vector<PlayerPtr> players;
    if (!error && !identifiers) players = playersOf(world, world.friends);
    if (!error && identifiers) {
        // Players are told apart by object, not by the id text, so two different ids of one player
        // still give that player once.
        std::unordered_set<const Player*> seen;
        for (const std::string& id : *identifiers) {
            PlayerPtr player = world.findPlayer(id);
            auto key = world.keyOfPlayer(player);
            // Unknown ids and players who are not friends are left out without an error. With
            // friends A and B, asking for B, X, A, B gives B, A. The insertion stands last so that
            // only friends enter the set.
            if (!key || !world.friendSet.count(*key) || !seen.insert(player.get()).second) continue;
            players.push_back(player);
        }
    }
    answerPlayers(world, operation, std::move(completionHandler), std::move(players), error);
}

// The friends-list loads of macOS 11.3: a not-determined status asks the player first.
void loadFriendList(World& world, const std::string& operation,
                    std::optional<std::vector<std::string>> identifiers, PlayersHandler completionHandler) {
    // The order of the checks decides which error the game gets: an old macOS first, then what
    // precheck() finds, then the missing usage description. A load that fails here neither counts
    // a prompt nor waits for one.
    ErrorPtr error = hasFriendListCalls(world) ? world.precheck(operation) : notAvailableError();
    if (!error && !world.machine.friendListUsageDescription) error = descriptionMissingError();
    if (error) return answerPlayers(world, operation, std::move(completionHandler), {}, error);

    FriendsAccess& access = world.friendsAccess;
    if (access.status == kGKFriendsAuthorizationStatusNotDetermined) {
        // One prompt at a time: a load made while it is on screen waits for the same answer.
        if (access.waiting.empty()) ++access.prompts;
        // Under Allow or Deny the prompt is counted and answered on the spot. Under Wait the load
        // is parked: two loads in a row leave prompts at 1 and two entries waiting. The second
        // test keeps a new load from overtaking those already parked.
        if (access.answer == FriendsPromptAnswer::Wait || !access.waiting.empty()) {
            // The entry shares ownership of the world, and the world holds the entry, so they keep
            // each other alive until the list is emptied, as answerPrompt() does. It moves its
            // handler out when called and must therefore run only once.
            access.waiting.push_back([self = world.shared_from_this(), operation,
                                      identifiers = std::move(identifiers),
                                      completionHandler = std::move(completionHandler)]() mutable {
                answerFriendList(*self, operation, identifiers, std::move(completionHandler));
            });
            // Nothing has been queued yet, so pumping alone does not complete this load; it takes
            // the answer to the prompt.
            return;
        }
        // The status stays, so later loads do not prompt again. After Deny the call below answers
        // with the denied error.
        access.status = access.answer == FriendsPromptAnswer::Allow ? kGKFriendsAuthorizationStatusAuthorized
                                                                    : kGKFriendsAuthorizationStatusDenied;
    }
    answerFriendList(world, operation, identifiers, std::move(completionHandler));
}

// For lists that need no friends-list authorization: only precheck() can refuse the load, and no
// prompt is involved.
void loadListed(World& world, const char* operation, const std::vector<std::string>& keys,
                PlayersHandler completionHandler) {
    ErrorPtr error = world.precheck(operation);
    // The players are picked now, not when the completion runs, so a change to the list between
    // this call and the pump does not show in this answer.
    answerPlayers(world, operation, std::move(completionHandler),
                  error ? std::vector<PlayerPtr>{} : playersOf(world, keys), error);
}

// Turns the ids of a JSON array into player keys and refuses unknown ids and the local player.
// Repeats are dropped quietly, the first one keeping its place: B, A, B gives B, A.
std::vector<std::string> readPlayerKeys(const World& world, const json& value, const std::string& path) {
    expectArray(value, path);
    std::vector<std::string> keys;
    for (size_t i = 0; i < value.size(); ++i) {
        const std::string at = indexPath(path, i);
        const std::string id = readText(value[i], at);
        // Comparing keys instead of the ids as written lets two ids of one player count as a
        // repeat.
        auto key = world.keyOfPlayer(world.findPlayer(id));
        if (!key) fail(at, "no player has the id \"" + id + "\"");
        if (*key == world.localPlayerKey()) fail(at, "the local player is not one of its own other players");
        if (std::find(keys.begin(), keys.end(), *key) == keys.end()) keys.push_back(*key);
    }
    return keys;
}

// Both members are optional, and one left out keeps the value the world already has. Other members
// are refused.
void readAuthorization(World& world, const json& value) {
    const std::string path = "friendsAuthorization";
    expectObject(value, path);
    allowOnly(value, path, {"status", "prompt"});
    if (auto status = value.find("status"); status != value.end()) {
        world.friendsAccess.status = readStatus(*status, memberPath(path, "status"));
    }
    if (auto prompt = value.find("prompt"); prompt != value.end()) {
        world.friendsAccess.answer = readAnswer(*prompt, memberPath(path, "prompt"));
    }
}

// The player answers the prompt on screen: every load waiting for it answers now.
void answerPrompt(World& world, const json& action) {
    // The checks come before the first change, so a refused action leaves the prompt on screen and
    // its loads waiting.
    allowOnly(action, "", {"action", "allow"});
    auto allow = action.find("allow");
    if (allow == action.end()) fail("allow", "missing");
    const bool allowed = readBool(*allow, "allow");
    FriendsAccess& access = world.friendsAccess;
    if (access.waiting.empty())
        fail("action",
             "no friends-list prompt is on screen (a friend-list load with the "
             "status notDetermined and the prompt \"wait\" shows one)");
    // Must be set before the waiting loads run, because answerFriendList() reads the status to
    // choose between friends and an error.
    access.status = allowed ? kGKFriendsAuthorizationStatusAuthorized : kGKFriendsAuthorizationStatusDenied;
    // Taken out before the calls, so the prompt already counts as gone while they run; the clear
    // is there because a moved-from vector has no guaranteed content.
    std::vector<std::function<void()>> waiting = std::move(access.waiting);
    access.waiting.clear();
    // In the order the loads were made. Each one only queues its completion, so the game's
    // handlers do not run inside this action.
    for (auto& answer : waiting) answer();
}

// The player changes the setting (Game Center settings, Screen Time): later loads see the new status.
void setAuthorization(World& world, const json& action) {
    allowOnly(action, "", {"action", "status", "prompt"});
    auto status = action.find("status");
    if (status == action.end()) fail("status", "missing");
    const int64_t value = readStatus(*status, "status");
    // Read into a local first: a bad prompt value, or the refusal below, then leaves the old
    // status untouched.
    std::optional<FriendsPromptAnswer> answer;
    if (auto prompt = action.find("prompt"); prompt != action.end()) answer = readAnswer(*prompt, "prompt");
    // The loads parked behind the prompt run only when it is answered; a status changed under them
    // would leave them waiting with the question already settled.
    if (!world.friendsAccess.waiting.empty()) {
        fail("action", "a friends-list prompt is on screen: answer it first (answerFriendsPrompt)");
    }
    // Setting notDetermined again makes the next friend-list load prompt once more.
    world.friendsAccess.status = value;
    if (answer) world.friendsAccess.answer = *answer;
}

// Friends come and go on other devices: the list loads give from now on. A challengeable friend who
// is no longer a friend is no longer challengeable either.
void setFriends(World& world, const json& action) {
    allowOnly(action, "", {"action", "friends"});
    auto friends = action.find("friends");
    if (friends == action.end()) fail("friends", "missing");
    // Validates the whole list before anything is replaced, so a bad id leaves the friends as they
    // were.
    std::vector<std::string> keys = readPlayerKeys(world, *friends, "friends");
    // The vector keeps the order for loads, the set serves membership tests. Both hold the same
    // keys and must be replaced together.
    world.friends = keys;
    world.friendSet = std::unordered_set<std::string>(keys.begin(), keys.end());
    // Without a list of its own the world treats all friends as challengeable, and nothing needs
    // trimming. Someone trimmed here does not come back with the friendship: with A and B
    // challengeable, setting the friends to A and later to A and B leaves only A.
    if (world.challengeableFriends) {
        auto& challengeable = *world.challengeableFriends;
        challengeable.erase(
            std::remove_if(challengeable.begin(), challengeable.end(),
                           [&](const std::string& key) { return !world.friendSet.count(key); }),
            challengeable.end());
    }
}

}  // namespace

// Queues the answer to a player load. The handler gets either a list or an error: with an error
// the list is nullopt, whatever players were passed, and an empty list means success with nobody
// in it.
void answerPlayers(World& world, const std::string& operation, PlayersHandler completionHandler,
                   std::vector<PlayerPtr> players, ErrorPtr error) {
    world.enqueue(operation, [completionHandler = std::move(completionHandler), players = std::move(players),
                              error]() mutable {
        // A load without a handler still takes its place in the queue and shows among the pending
        // completions.
        if (!completionHandler) return;
        if (error) {
            completionHandler(std::nullopt, error);
        } else {
            completionHandler(std::move(players), nullptr);
        }
    });
}

// Makes the same checks as a friend-list load but never prompts, so a game can ask where it stands
// without disturbing the player.
void SimLocalPlayer::loadFriendsAuthorizationStatus(FriendsAuthorizationStatusHandler completionHandler) {
    static constexpr const char* kOperation = "loadFriendsAuthorizationStatus";
    World& world = *m_world;
    ErrorPtr error = hasFriendListCalls(world) ? world.precheck(kOperation) : notAvailableError();
    if (!error && !world.machine.friendListUsageDescription) error = descriptionMissingError();
    // Captured at the call: a status changed before the completion runs is not reported by it.
    // With an error the game gets notDetermined beside it.
    const int64_t status = error ? kGKFriendsAuthorizationStatusNotDetermined : world.friendsAccess.status;
    world.enqueue(kOperation, [completionHandler = std::move(completionHandler), status, error] {
        if (completionHandler) completionHandler(status, error);
    });
}

// nullopt asks for all friends. That differs from an empty list of identifiers, which
// answerFriendList() answers with no players.
void SimLocalPlayer::loadFriends(PlayersHandler completionHandler) {
    loadFriendList(*m_world, kLoadFriends, std::nullopt, std::move(completionHandler));
}

void SimLocalPlayer::loadFriendsWithIdentifiers(const std::vector<std::string>& identifiers,
                                                PlayersHandler completionHandler) {
    loadFriendList(*m_world, kLoadFriendsWithIdentifiers, identifiers, std::move(completionHandler));
}

void SimLocalPlayer::loadRecentPlayers(PlayersHandler completionHandler) {
    loadListed(*m_world, "loadRecentPlayers", m_world->recentPlayers, std::move(completionHandler));
}

void SimLocalPlayer::loadChallengableFriends(PlayersHandler completionHandler) {
    // Unset means all friends, while a list that is set but empty means nobody can be challenged.
    // The copy is taken at the call.
    const std::vector<std::string> keys = m_world->challengeableFriends.value_or(m_world->friends);
    loadListed(*m_world, "loadChallengableFriends", keys, std::move(completionHandler));
}

// Needs the world's players, friends and friendSet filled in beforehand: ids are looked up among
// the players, and challengeable friends are checked against the set. Facts left out keep the
// world's defaults.
void readFriendsFacts(World& world, const json& root) {
    if (auto value = root.find("friendsAuthorization"); value != root.end()) readAuthorization(world, *value);
    if (auto value = root.find("recentPlayers"); value != root.end()) {
        world.recentPlayers = readPlayerKeys(world, *value, "recentPlayers");
    }
    if (auto value = root.find("challengeableFriends"); value != root.end()) {
        std::vector<std::string> keys = readPlayerKeys(world, *value, "challengeableFriends");
        for (size_t i = 0; i < keys.size(); ++i) {
            if (!world.friendSet.count(keys[i])) {
                fail(indexPath("challengeableFriends", i), "\"" + keys[i] +
                                                               "\" is not in friends: only a friend "
                                                               "can be challenged");
            }
        }
        world.challengeableFriends = std::move(keys);
    }
}

// False means only that the name is not one of the friends actions, so the caller can look
// elsewhere. A known action with bad content leaves through fail() instead.
bool performFriendsAction(World& world, const std::string& name, const json& action) {
    if (name == "answerFriendsPrompt") {
        answerPrompt(world, action);
    } else if (name == "setFriendsAuthorization") {
        setAuthorization(world, action);
    } else if (name == "setFriends") {
        setFriends(world, action);
    } else {
        return false;
    }
    return true;
}

// promptShown is derived from the waiting loads, as no separate flag exists. prompts counts each
// prompt so far, including those answered on the spot.
void addFriendsSnapshot(const World& world, json& out) {
    const FriendsAccess& access = world.friendsAccess;
    out["friendsAuthorization"] = {{"status", statusName(access.status)},
                                   {"prompt", answerName(access.answer)},
                                   {"promptShown", !access.waiting.empty()},
                                   {"prompts", access.prompts}};
    out["recentPlayers"] = world.recentPlayers;
    // Writes the list in effect, so a world without its own list shows its friends here.
    out["challengeableFriends"] = world.challengeableFriends.value_or(world.friends);
}

}  // namespace platform::sim
