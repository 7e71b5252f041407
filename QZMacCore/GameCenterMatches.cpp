// Real-time matches: matchmaking by request or invitation, the one match in progress, its players
// arriving and leaving, and messages both ways. Reports on the matches channel; message bytes cross
// as a pointer and a length, lent for the call, both ways.

#include "QZMacCore/GameCenterMatches.h"

#include <memory>
#include <new>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "QZMacCore/CoreUtilities.h"
#include "QZMacCore/GameCenterLocalPlayer.h"
#include "QZMacCore/LocalPlayerListener.h"
#include "QZMacCore/ModuleState.h"
#include "QZMacCore/QZOutput.h"
#include "QZMacCore/RequestErrors.h"
#include "QZMacCore/ThreadGuard.h"
#include "platform/Platform.h"

namespace qz {

namespace {

// The state below is plain globals without a lock, so each export begins with the owner-thread
// check before it touches them. Both callbacks outlive a deinitialise, because a find that is
// still outstanding reports through them; only ResetMatchesState sets them back to null. A
// callback that is set therefore does not mean the module is initialised.
HostEventCallback m_unityGameCenterMatchesCallback = nullptr;
MatchDataCallback m_matchDataCallback = nullptr;
// Put between the fields of event payloads and between joined player IDs. Absent until the first
// initialise, then kept through a deinitialise along with the callbacks.
std::optional<std::string> m_gameCenterMatchesSeparator;
// Gates the requests and tells a late matchmaker answer whether its match may still be kept. It
// also pairs Require with Release on the invitation listener, so it must change together with
// them.
bool m_isGameCenterMatchesInitialised = false;
// The request under way (find or invitation) and its hash code: one at a time.
bool m_isMatchmaking = false;
// Null when there is no match. The delegate methods compare their match with this one, so clearing
// it is enough to silence a match that was left, even before its delegate is removed.
platform::MatchPtr m_match;
// The invitation the local player accepted last, until the game asks for its match.
platform::InvitePtr m_acceptedInvite;

// Names of the events that close a request, with the payload "true" or "false". A result event,
// where there is one, goes out before its completion event, so the game can take "true" as the
// sign that the result has already arrived.
constexpr const char* kFindMatchCompleted = "FindMatchCompleted";
constexpr const char* kMatchForInviteCompleted = "MatchForInviteCompleted";
constexpr const char* kAddPlayersCompleted = "AddPlayersToMatchCompleted";
constexpr const char* kShowMatchmakerCompleted = "ShowMatchmakerCompleted";
constexpr const char* kQueryActivityCompleted = "QueryMatchActivityCompleted";
constexpr const char* kBestHostCompleted = "ChooseBestHostingPlayerCompleted";
constexpr const char* kRematchCompleted = "RematchCompleted";
// The name sends carry to the request-error callback: they have no hash code.
constexpr const char* kSendMatchData = "SendMatchData";

// The request-error module sees every event of this channel before the game does. Sending through
// SendEvent directly would skip that step, so the code here goes through this function.
void SendMatchesEvent(const char* eventName, const std::string& payload) {
    request_errors::ObserveEvent(RequestChannel::Matches, eventName, payload.c_str());
    SendEvent(m_unityGameCenterMatchesCallback, eventName, payload);
}

// Absent when no ID can be told for the player, so callers have to choose between a fallback text
// and passing the absence on to format.
std::optional<std::string> idOf(const platform::PlayerPtr& player) {
    return GameCenterLocalPlayer::getGamePlayerID(player);
}

// The match's delegate: set as soon as the match arrives (GameKit holds it weakly), cleared at
// disconnect so that nothing reaches a match the game has left.
class MatchListener final : public platform::MatchDelegate {
  public:
    // Hands one message to the game on the data callback, not as an event. The sender's ID and the
    // bytes are valid only until the callback returns, so the game must copy what it wants to
    // keep.
    void matchDidReceiveData(const platform::MatchPtr& match, const platform::DataPtr& data,
                             const platform::PlayerPtr& player) override {
        if (match != m_match) return;
        // An empty message still crosses with a pointer that is not null: the address of this
        // byte, with length 0. It is static so that the address holds for the whole call.
        static const uint8_t kNoBytes = 0;
        MatchDataCallback callback = m_matchDataCallback;
        if (callback == nullptr) return;
        const size_t length = data ? data->length() : 0;
        const std::string from = idOf(player).value_or(std::string());
        callback(from.c_str(), length ? data->bytes() : &kNoBytes, static_cast<int64_t>(length));
    }
    void matchPlayerDidChangeConnectionState(const platform::MatchPtr& match, const platform::PlayerPtr& player,
                                             int64_t state) override {
        // A late report about a match that was left or replaced stops here, so the game does not
        // count players of a match it no longer has.
        if (match != m_match) return;
        const uint64_t expected = match->expectedPlayerCount();
        const std::optional<std::string> id = idOf(player);
        QZOutput::Log(
            "[GameCenterMatches] [Native] match:player:didChangeConnectionState: - %@ is now %ld; %lu players "
            "expected.",
            id, state, expected);
        const std::optional<std::string>& separator = m_gameCenterMatchesSeparator;
        // With the separator "|", player "A" in state 1 and no more players expected give "A|1|0".
        // The state crosses as the platform's own number.
        SendMatchesEvent("MatchPlayerStateChanged",
                         format("%@%@%ld%@%lu", id, separator, state, separator, expected));
    }
    // Only reports: m_match stays set. A new find is refused until the game calls
    // Unity_DisconnectMatch, since refuseMatchmaking still sees a match in progress.
    void matchDidFailWithError(const platform::MatchPtr& match, const platform::ErrorPtr& error) override {
        if (match != m_match) return;
        QZOutput::LogError("[GameCenterMatches] [Native] match:didFailWithError: - The match failed.", error);
        SendMatchesEvent("MatchDidFail", error ? error->localizedDescription() : std::string("(null)"));
    }
};

// The strong reference that keeps the delegate alive, as a match holds it only weakly. One
// listener serves match after match, so it survives a deinitialise and goes only in
// ResetMatchesState.
std::shared_ptr<MatchListener> m_matchListener;

// Does nothing without a match, so callers need not check first. Sends no event of its own.
void leaveMatch() {
    if (!m_match) return;
    // The match leaves m_match before it is disconnected. Whatever the platform reports during
    // disconnect() then fails the listener's comparison and does not reach the game, while the
    // local pointer keeps the match alive for the two calls below.
    platform::MatchPtr match = std::move(m_match);
    m_match.reset();
    match->disconnect();
    match->setDelegate({});
}

// Turns the game's lent bytes into data the platform can hold after the call. Null means there was
// no memory for the copy: both exceptions end here, so neither crosses the C boundary of the
// export.
platform::DataPtr copyData(const uint8_t* data, int64_t length) {
    try {
        // Comes before the pointers are used, because data may be null when the length is 0.
        if (length == 0) return platform::makeData({});
        // A length above what the container can hold is refused before anything is allocated. A
        // negative length would also stop here, since -1 casts to 18446744073709551615, though
        // Unity_SendMatchData has refused it already.
        if (static_cast<uint64_t>(length) > platform::Bytes().max_size()) return nullptr;
        return platform::makeData(platform::Bytes(data, data + length));
    } catch (const std::bad_alloc&) {
        return nullptr;
    } catch (const std::length_error&) {
        return nullptr;
    }
}

// Logs the reason, then closes the request with "false". The caller must have sent SetHashCode
// before, as this does not. It returns true on every path, so the refuse functions can log, report
// and answer "refused" in one return statement.
bool refuseRequest(PluginErrorCode code, const char* exportName, const std::string& why, const char* completed) {
    QZOutput::LogRefusal(code, "[GameCenterMatches] [Native] %@ - %@", exportName, why);
    SendMatchesEvent(completed, "false");
    return true;
}

// The refusals every matchmaking request shares.
bool refuseMatchmaking(const char* exportName, const char* completed) {
    // The checks run in order and the first that fails is the only one reported, so a refused
    // request gets a single completion event.
    if (!m_isGameCenterMatchesInitialised)
        return refuseRequest(kPluginErrorNotInitialized, exportName, "GameCenterMatches is not initialised yet.",
                             completed);
    if (m_isMatchmaking)
        return refuseRequest(kPluginErrorFailed, exportName, "Matchmaking is already under way.", completed);
    if (m_match)
        return refuseRequest(kPluginErrorFailed, exportName, "A match is in progress: disconnect it first.",
                             completed);
    // Callers rely on this check: once it has passed, Unity_FindMatch, Unity_MatchForInvite and
    // Unity_ShowMatchmaker use sharedMatchmaker() without testing it again.
    if (!platform::current().sharedMatchmaker())
        return refuseRequest(kPluginErrorNotSupported, exportName, "There is no matchmaker on this platform.",
                             completed);
    return false;
}

// The refusals of a request on the match in progress; those that search again also need the
// matchmaker idle.
bool refuseWithoutMatch(const char* exportName, const char* completed, bool searches) {
    if (!m_isGameCenterMatchesInitialised)
        return refuseRequest(kPluginErrorNotInitialized, exportName, "GameCenterMatches is not initialised yet.",
                             completed);
    // Adding players and a rematch pass true for searches, because they occupy the matchmaker;
    // choosing a host passes false and may run while players are still being sought.
    if (searches && m_isMatchmaking)
        return refuseRequest(kPluginErrorFailed, exportName, "Matchmaking is already under way.", completed);
    if (!m_match) return refuseRequest(kPluginErrorNotFound, exportName, "There is no match in progress.", completed);
    return false;
}

// The platform's answer to a find or an invitation: the match becomes the one in progress, its
// delegate set at once.
platform::MatchHandler matchAnswer(int32_t hashCode, const char* request, const char* event, const char* completed) {
    return [hashCode, request, event, completed](platform::MatchPtr match, platform::ErrorPtr error) {
        // Cleared before any event goes out, so a game that reacts to the "false" event by
        // starting another search is not refused as already under way.
        m_isMatchmaking = false;
        // Sent again although the export sent it at the start: other requests may have sent their
        // own codes while this one was waiting.
        SendMatchesEvent("SetHashCode", HashCodeText(hashCode));
        // An error decides the outcome even if a match came with it; such a match is not taken.
        if (error) {
            QZOutput::LogError(format("[GameCenterMatches] [Native] %@ - Operation finished with an error.",
                                      std::string(request)),
                               error);
            SendMatchesEvent(completed, "false");
            return;
        }
        if (!match) {
            QZOutput::LogError("[GameCenterMatches] [Native] %@ - The platform gave no match.", std::string(request));
            SendMatchesEvent(completed, "false");
            return;
        }
        // The game deinitialised while the search ran. Nobody would ever disconnect the match if
        // it were kept, so it is left at once and the request ends with "false", through the
        // callbacks that deinitialising keeps.
        if (!m_isGameCenterMatchesInitialised) {
            match->disconnect();
            QZOutput::LogError(
                "[GameCenterMatches] [Native] %@ - GameCenterMatches was deinitialised meanwhile: the match is "
                "disconnected.",
                std::string(request));
            SendMatchesEvent(completed, "false");
            return;
        }
        // m_match is set before the delegate, because the listener drops whatever does not come
        // from m_match. The other way round, a message delivered as soon as the delegate is set
        // would be lost.
        m_match = match;
        match->setDelegate(m_matchListener);
        const uint64_t expected = match->expectedPlayerCount();
        QZOutput::Log("[GameCenterMatches] [Native] %@ - Match found; %lu players expected.", std::string(request),
                      expected);
        // The payload is the number of players still to connect: "2" means the match exists but
        // two are yet to arrive, and MatchPlayerStateChanged reports them.
        SendMatchesEvent(event, format("%lu", expected));
        SendMatchesEvent(completed, "true");
    };
}

// The recipients' answers to the request's invitations, while the module is initialised.
platform::RecipientResponseHandler recipientResponses() {
    return [](platform::PlayerPtr player, int64_t response) {
        // Answers that arrive after a deinitialise are dropped, not reported, unlike the answer to
        // the search itself.
        if (!m_isGameCenterMatchesInitialised) return;
        const std::optional<std::string> id = idOf(player);
        QZOutput::Log("[GameCenterMatches] [Native] recipientResponseHandler - %@ answered %ld.", id, response);
        SendMatchesEvent("MatchRecipientResponse", format("%@%@%ld", id, m_gameCenterMatchesSeparator, response));
    };
}

// A GKMatchProperties value from the game's JSON: objects, arrays, texts, numbers and booleans, at
// most kPropertiesDepth deep.
constexpr int kPropertiesDepth = 16;
// Converts recursively, and a single value that does not fit makes the whole result absent, so a
// request never carries half of its properties.
std::optional<platform::Value> propertyValue(const nlohmann::ordered_json& value, int depth) {
    // The outermost value has depth 0. In {"a":[1]} the object is at 0, the array at 1 and the
    // number at 2; a value at depth 17 refuses the whole. This bounds the recursion on input the
    // game controls.
    if (depth > kPropertiesDepth) return std::nullopt;
    switch (value.type()) {
        case nlohmann::ordered_json::value_t::boolean: return platform::Value(value.get<bool>());
        case nlohmann::ordered_json::value_t::number_integer: return platform::Value(value.get<int64_t>());
        // The parser gives whole numbers without a minus sign this type, so 5 arrives here and
        // becomes the integer 5. From 9223372036854775808 on, a value does not fit int64_t and
        // becomes a double, which may lose its last digits.
        case nlohmann::ordered_json::value_t::number_unsigned: {
            const uint64_t number = value.get<uint64_t>();
            if (number <= static_cast<uint64_t>(INT64_MAX)) return platform::Value(static_cast<int64_t>(number));
            return platform::Value(static_cast<double>(number));
        }
        case nlohmann::ordered_json::value_t::number_float: return platform::Value(value.get<double>());
        case nlohmann::ordered_json::value_t::string: return platform::Value(value.get<std::string>());
        case nlohmann::ordered_json::value_t::array: {
            platform::Value::Array out;
            for (const auto& item : value) {
                std::optional<platform::Value> converted = propertyValue(item, depth + 1);
                if (!converted) return std::nullopt;
                out.push_back(std::move(*converted));
            }
            return platform::Value(std::move(out));
        }
        case nlohmann::ordered_json::value_t::object: {
            platform::Value::Dictionary out;
            for (const auto& [key, item] : value.items()) {
                std::optional<platform::Value> converted = propertyValue(item, depth + 1);
                if (!converted) return std::nullopt;
                // Appended in the order of the game's JSON, which ordered_json preserves.
                out.emplace_back(key, std::move(*converted));
            }
            return platform::Value(std::move(out));
        }
        default: return std::nullopt;  // null has no place in a property list
    }
}

// The request the arguments describe. The properties of macOS 10.8 cross as arguments of their own;
// the later ones as one JSON object (requestJSON, NULL or empty for none): "defaultNumberOfPlayers",
// "restrictToAutomatch" (10.15), "queueName", "properties" and "recipientProperties" (an object keyed
// by recipient ID; 14.2). Those the system does not have are left out, each with a log line. Absent
// after refusing (the completion event "false").
std::optional<platform::MatchRequest> readRequest(const char* exportName, const char* completed, int64_t minPlayers,
                                                  int64_t maxPlayers, int64_t playerGroup, uint32_t playerAttributes,
                                                  const char* const* recipientIDs, int32_t recipientCount,
                                                  const char* inviteMessage, const char* requestJSON) {
    // Checked before the casts to unsigned below, where -1 would turn into 18446744073709551615
    // players. A null recipientIDs is accepted as long as the count is 0.
    if (minPlayers < 0 || maxPlayers < 0 || playerGroup < 0 || recipientCount < 0 ||
        (recipientCount > 0 && recipientIDs == nullptr)) {
        refuseRequest(kPluginErrorMissingArgument, exportName,
                      "minPlayers, maxPlayers, playerGroup and recipientCount cannot be negative, nor "
                      "recipientIDs nil with a count.",
                      completed);
        return std::nullopt;
    }
    platform::MatchRequest request;
    request.minPlayers = static_cast<uint64_t>(minPlayers);
    request.maxPlayers = static_cast<uint64_t>(maxPlayers);
    request.playerGroup = static_cast<uint64_t>(playerGroup);
    // 0 and 0xFFFFFFFF both mean "ignored"; later systems take only the second.
    request.playerAttributes = playerAttributes == 0 ? 0xFFFFFFFFu : playerAttributes;
    if (inviteMessage != nullptr) request.inviteMessage = NSStringFromUnityString(inviteMessage);
    // Looks a player up and does the refusing itself. Callers only return when it gives null; a
    // second refusal there would send the completion event twice.
    auto findPlayer = [&](const std::string& id) -> platform::PlayerPtr {
        platform::PlayerPtr player = GameCenterLocalPlayer::findPlayer(id);
        if (!player)
            refuseRequest(kPluginErrorNotFound, exportName, format("Player not found with identifier:%@.", id), completed);
        return player;
    };
    // One missing or unknown recipient refuses the whole request, so the game does not get a match
    // that silently lacks somebody it invited.
    for (int32_t i = 0; i < recipientCount; ++i) {
        if (recipientIDs[i] == nullptr) {
            refuseRequest(kPluginErrorMissingArgument, exportName, format("recipientIDs[%d] is nil.", i), completed);
            return std::nullopt;
        }
        platform::PlayerPtr player = findPlayer(NSStringFromUnityString(recipientIDs[i]));
        if (!player) return std::nullopt;
        request.recipients.push_back(std::move(player));
    }
    // Set only when somebody is invited, as a request without recipients has no answers to wait
    // for.
    if (!request.recipients.empty()) request.recipientResponseHandler = recipientResponses();
    // As every text: null and bytes that are not UTF-8 read as empty, which means none.
    const std::string optionsText = NSStringFromUnityString(requestJSON);
    if (optionsText.empty()) return request;

    // Returns the absent request in the function's own return type, so each branch below can
    // refuse and leave in one statement.
    auto bad = [&](const std::string& why) -> std::optional<platform::MatchRequest> {
        refuseRequest(kPluginErrorMissingArgument, exportName, "requestJSON " + why, completed);
        return std::nullopt;
    };
    // The last argument turns exceptions off: text that is not JSON gives a discarded value, which
    // the is_object test below refuses along with arrays, numbers and the like.
    const nlohmann::ordered_json options = nlohmann::ordered_json::parse(optionsText, nullptr, false);
    if (!options.is_object()) return bad("is not a JSON object.");
    bool later = false;  // a property of macOS 14.2 was given
    // Every member is checked whatever the system version, and only afterwards are the unsupported
    // ones removed. A malformed queueName is therefore refused on an old system too, instead of
    // passing there and failing on a newer one.
    for (const auto& [name, value] : options.items()) {
        if (name == "defaultNumberOfPlayers") {
            // The unsigned test comes first, as get<uint64_t> is only meaningful after it. It
            // turns away -1 and also 4.0, which the parser reads as a floating-point number.
            if (!value.is_number_unsigned() || value.get<uint64_t>() > platform::kMaxPlayersAllowedForMatch)
                return bad("defaultNumberOfPlayers is not a number of players from 0 to 16.");
            request.defaultNumberOfPlayers = value.get<uint64_t>();
        } else if (name == "restrictToAutomatch") {
            if (!value.is_boolean()) return bad("restrictToAutomatch is not true or false.");
            request.restrictToAutomatch = value.get<bool>();
        } else if (name == "queueName") {
            if (!value.is_string()) return bad("queueName is not a text.");
            request.queueName = value.get<std::string>();
            later = true;
        } else if (name == "properties") {
            // The object test is needed besides propertyValue, which would accept a plain number
            // or text too, while asDictionary below needs a dictionary.
            std::optional<platform::Value> properties = value.is_object() ? propertyValue(value, 0) : std::nullopt;
            if (!properties) return bad("properties is not an object of texts, numbers, booleans, arrays and objects.");
            request.properties = properties->asDictionary();
            later = true;
        } else if (name == "recipientProperties") {
            if (!value.is_object()) return bad("recipientProperties is not an object keyed by player ID.");
            // Keys are player IDs and each must name a player that can be found. The nesting depth
            // starts again at 0 for every recipient.
            for (const auto& [id, item] : value.items()) {
                std::optional<platform::Value> properties = item.is_object() ? propertyValue(item, 0) : std::nullopt;
                if (!properties) return bad(format("recipientProperties of %@ is not an object of properties.", id));
                platform::PlayerPtr player = findPlayer(id);
                if (!player) return std::nullopt;
                request.recipientProperties.emplace_back(std::move(player), properties->asDictionary());
            }
            later = true;
        } else {
            // An unknown member is refused and named in the log, so a misspelt option shows up
            // instead of having no effect.
            return bad(format("has a member this plug-in does not know: %@.", name));
        }
    }
    // Logged only when the value is true: false asks for nothing, so there is nothing to give up
    // on an older system.
    if (request.restrictToAutomatch && !IsSystemAtLeast(10, 15, 0)) {
        QZOutput::Log("[GameCenterMatches] [Native] %@ - restrictToAutomatch came with macOS 10.15: ignored.",
                      std::string(exportName));
        request.restrictToAutomatch = false;
    }
    // One flag covers all three members, so giving any of them clears the three together. The
    // request then goes ahead without them and is not refused.
    if (later && !IsSystemAtLeast(14, 2, 0)) {
        QZOutput::Log(
            "[GameCenterMatches] [Native] %@ - queueName, properties and recipientProperties came with macOS "
            "14.2: ignored.",
            std::string(exportName));
        request.queueName.reset();
        request.properties.reset();
        request.recipientProperties.clear();
    }
    return request;
}

// The matchmaker view on screen: its delegate, which dismisses it and ends the request.
class MatchmakerPresenter final : public platform::MatchmakerViewControllerDelegate,
                                  public std::enable_shared_from_this<MatchmakerPresenter> {
  public:
    explicit MatchmakerPresenter(int32_t hashCode) : m_hashCode(hashCode) {}
    void matchmakerViewControllerWasCancelled(const platform::MatchmakerViewControllerPtr&) override {
        // Cancelling is passed on as an error, so matchAnswer takes its failure path and the
        // request ends with "false". Unity_CancelMatchmaking calls this method as well.
        end(nullptr, platform::makeError(platform::kGKErrorDomain, platform::kGKErrorCancelled,
                                         {{platform::kLocalizedDescriptionKey,
                                           platform::Value("The player cancelled matchmaking.")}}));
    }
    void matchmakerViewControllerDidFailWithError(const platform::MatchmakerViewControllerPtr&,
                                                  const platform::ErrorPtr& error) override {
        // When the platform gives no error a general one is put in its place, so the log tells
        // that the view failed, not that a match was missing.
        end(nullptr, error ? error
                           : platform::makeError(platform::kGKErrorDomain, platform::kGKErrorUnknown,
                                                 {{platform::kLocalizedDescriptionKey,
                                                   platform::Value("The matchmaker view failed.")}}));
    }
    void matchmakerViewControllerDidFindMatch(const platform::MatchmakerViewControllerPtr&,
                                              const platform::MatchPtr& match) override {
        end(match, nullptr);
    }
    // Closes the view without an answer (deinitialise, reset).
    void close();
    platform::MatchmakerViewControllerPtr viewController;

  private:
    void end(const platform::MatchPtr& match, const platform::ErrorPtr& error);
    int32_t m_hashCode;
};

// The view that may still answer, null when none is open. close() and end() are defined below it
// because they need this variable, which in turn needs the class.
std::shared_ptr<MatchmakerPresenter> m_matchmakerView;

void MatchmakerPresenter::close() {
    // Keeps the presenter alive to the end of this function. The reset on the next line may drop
    // the last other reference, and dismiss still uses this object afterwards.
    const std::shared_ptr<MatchmakerPresenter> self = shared_from_this();
    if (m_matchmakerView.get() == this) m_matchmakerView.reset();
    // Sends no event and leaves m_isMatchmaking alone: end() has matchAnswer clear the flag, and
    // stopMatches clears it itself.
    if (auto dialog = platform::current().sharedDialogController()) dialog->dismiss(this);
}

void MatchmakerPresenter::end(const platform::MatchPtr& match, const platform::ErrorPtr& error) {
    // Answers once, and only for the view still on screen.
    if (m_matchmakerView.get() != this) return;
    // close() gives up m_matchmakerView's reference, and m_hashCode is read after it, so this one
    // must be taken first.
    const std::shared_ptr<MatchmakerPresenter> self = shared_from_this();
    // Closing comes before the answer. It makes a second report from the view fail the test above,
    // and a game that opens a new view from inside the answer's events does not have that one
    // closed.
    close();
    matchAnswer(m_hashCode, "matchmakerViewController", "ShowMatchmaker", kShowMatchmakerCompleted)(match, error);
}

// With the separator "|", players "A" and "B" give "A|B", with none at the end. No players give an
// empty text, not an absent one.
std::optional<std::string> joinIds(const std::vector<platform::PlayerPtr>& players) {
    std::string out;
    for (size_t i = 0; i < players.size(); ++i) {
        if (i) out += m_gameCenterMatchesSeparator.value_or(std::string());
        out += format("%@", idOf(players[i]));
    }
    return out;
}

}  // namespace

void MatchesDidAcceptInvite(const platform::InvitePtr& invite) {
    if (!invite) return;
    const platform::PlayerPtr sender = invite->sender();
    QZOutput::Log("[GameCenterMatches] [Native] player:didAcceptInvite: - The invitation of %@ was accepted.",
                  idOf(sender));
    // Stored before the event, so the game can call Unity_MatchForInvite straight from its
    // InvitationAccepted handler. A second invitation accepted before then replaces the first.
    m_acceptedInvite = invite;
    const std::optional<std::string>& separator = m_gameCenterMatchesSeparator;
    // The payload is the sender's ID, the separator and the display name, such as "A|Ann" with the
    // separator "|".
    SendMatchesEvent("InvitationAccepted",
                     format("%@%@%@", idOf(sender), separator, sender ? sender->displayName() : std::nullopt));
}

// Only tells the game whom the player chose, as joined IDs. Nothing is stored or started: the game
// has to pass the IDs to a request of its own.
void MatchesDidRequestMatch(const std::vector<platform::PlayerPtr>& recipients) {
    QZOutput::Log("[GameCenterMatches] [Native] player:didRequestMatchWithRecipients: - %lu players chosen.",
                  static_cast<uint64_t>(recipients.size()));
    SendMatchesEvent("MatchRequested", joinIds(recipients).value_or(std::string()));
}

// The match ends, matchmaking stops (a view on screen closes) and invitations are no longer heard.
void stopMatches() {
    // The view comes first. Closing it sends no completion event and so never reaches matchAnswer,
    // which is why the flag is cleared by hand here. It also keeps the cancel below for searches
    // that run without a view.
    if (m_matchmakerView) {
        m_matchmakerView->close();
        m_isMatchmaking = false;
    }
    leaveMatch();
    // The flag stays set after the cancel, until the search's answer clears it. A game that
    // initialises again at once may therefore still be told that matchmaking is under way.
    if (m_isMatchmaking) {
        if (auto matchmaker = platform::current().sharedMatchmaker()) matchmaker->cancel();
    }
    // Tested before the flag is cleared, so each Require from initialising is released once.
    // ResetMatchesState may come here with a module that was never initialised or is already
    // stopped.
    if (m_isGameCenterMatchesInitialised) local_player_listener::Release(local_player_listener::kInvitations);
    m_isGameCenterMatchesInitialised = false;
    m_acceptedInvite.reset();
}

// Goes further than deinitialising: the callbacks and the separator go too. stopMatches runs
// first, so that what it sets off can still be reported and the match has let go of its delegate
// before the listener is released.
void ResetMatchesState() {
    stopMatches();
    m_unityGameCenterMatchesCallback = nullptr;
    m_matchDataCallback = nullptr;
    m_gameCenterMatchesSeparator.reset();
    // stopMatches leaves this set while a cancelled search has not answered, and the next
    // initialise would then begin with its requests refused.
    m_isMatchmaking = false;
    m_matchListener.reset();
}

}  // namespace qz

using qz::QZOutput;

extern "C" {

void Unity_InitialiseGameCenterMatches(HostEventCallback unityCallback, MatchDataCallback dataCallback,
                                       const char* separator) {
    QZ_ON_OWNER_THREAD_OR_RETURN();
    // Finds the first missing argument, in parameter order; null here means all three were given.
    const char* missing = unityCallback == nullptr  ? "unityCallback is nil."
                          : dataCallback == nullptr ? "dataCallback is nil."
                          : separator == nullptr    ? "separator is nil."
                                                    : nullptr;
    if (missing) {
        QZOutput::LogRefusal(qz::kPluginErrorMissingArgument,
                             "[GameCenterMatches] [Native] Unity_InitialiseGameCenterMatches - %@",
                             std::string(missing));
        return;
    }
    // A second initialise changes nothing: the callbacks and separator of the first stay in use,
    // and the invitation listener is not required twice.
    if (qz::m_isGameCenterMatchesInitialised) {
        QZOutput::LogError(
            "[GameCenterMatches] [Native] Unity_InitialiseGameCenterMatches - GameCenterMatches is already "
            "initialised.");
        return;
    }
    qz::m_unityGameCenterMatchesCallback = unityCallback;
    qz::m_matchDataCallback = dataCallback;
    qz::m_gameCenterMatchesSeparator = qz::NSStringFromUnityString(separator);
    qz::m_isGameCenterMatchesInitialised = true;
    if (!qz::m_matchListener) qz::m_matchListener = std::make_shared<qz::MatchListener>();
    // Comes last, so that an invitation reported as soon as listening begins finds the callback
    // and the separator in place.
    qz::local_player_listener::Require(qz::local_player_listener::kInvitations);
    QZOutput::Log(
        "[GameCenterMatches] [Native] Unity_InitialiseGameCenterMatches - Listening for invitations.");
}

void Unity_DeinitialiseGameCenterMatches(void) {
    QZ_ON_OWNER_THREAD_OR_RETURN();
    if (!qz::m_isGameCenterMatchesInitialised) {
        QZOutput::LogRefusal(qz::kPluginErrorNotInitialized,
                             "[GameCenterMatches] [Native] Unity_DeinitialiseGameCenterMatches - "
                             "GameCenterMatches is not initialised yet.");
        return;
    }
    // The callbacks stay, so a find still outstanding reports.
    qz::stopMatches();
    QZOutput::Log(
        "[GameCenterMatches] [Native] Unity_DeinitialiseGameCenterMatches - Deinitialisation completed.");
}

void Unity_FindMatch(int32_t hashCode, int64_t minPlayers, int64_t maxPlayers, int64_t playerGroup,
                     uint32_t playerAttributes, const char* const* recipientIDs, int32_t recipientCount,
                     const char* inviteMessage, const char* requestJSON) {
    QZ_ON_OWNER_THREAD_OR_RETURN();
    // Sent ahead of every check, so that the "false" of a refusal also belongs to this hash code.
    qz::SendMatchesEvent("SetHashCode", qz::HashCodeText(hashCode));
    constexpr const char* kExport = "Unity_FindMatch";
    if (qz::refuseMatchmaking(kExport, qz::kFindMatchCompleted)) return;
    std::optional<platform::MatchRequest> request =
        qz::readRequest(kExport, qz::kFindMatchCompleted, minPlayers, maxPlayers, playerGroup, playerAttributes,
                        recipientIDs, recipientCount, inviteMessage, requestJSON);
    if (!request) return;
    // Set only after the request has passed all checks, so a refusal leaves matchmaking idle, and
    // before the call: if the answer came during the call, setting the flag afterwards would leave
    // it on with nothing to clear it.
    qz::m_isMatchmaking = true;
    platform::current().sharedMatchmaker()->findMatchForRequest(
        *request, qz::matchAnswer(hashCode, "findMatchForRequest", "FindMatch", qz::kFindMatchCompleted));
}

void Unity_MatchForInvite(int32_t hashCode) {
    QZ_ON_OWNER_THREAD_OR_RETURN();
    qz::SendMatchesEvent("SetHashCode", qz::HashCodeText(hashCode));
    constexpr const char* kExport = "Unity_MatchForInvite";
    if (qz::refuseMatchmaking(kExport, qz::kMatchForInviteCompleted)) return;
    if (!qz::m_acceptedInvite) {
        qz::refuseRequest(qz::kPluginErrorNotFound, kExport, "No invitation was accepted.",
                          qz::kMatchForInviteCompleted);
        return;
    }
    // The invitation is used up before the platform is asked. If the match then fails, another
    // call reports that no invitation was accepted, and the player has to accept one again.
    platform::InvitePtr invite = std::move(qz::m_acceptedInvite);
    qz::m_acceptedInvite.reset();
    qz::m_isMatchmaking = true;
    platform::current().sharedMatchmaker()->matchForInvite(
        invite, qz::matchAnswer(hashCode, "matchForInvite", "MatchForInvite", qz::kMatchForInviteCompleted));
}

void Unity_CancelMatchmaking(void) {
    QZ_ON_OWNER_THREAD_OR_RETURN();
    // Covers whatever set the flag: a find, an invitation, the view, added players or a rematch.
    if (!qz::m_isMatchmaking) {
        QZOutput::Log("[GameCenterMatches] [Native] Unity_CancelMatchmaking - There is no matchmaking to cancel.");
        return;
    }
    if (qz::m_matchmakerView) {
        // The view is the game's to close: it ends as the player's cancel does.
        QZOutput::Log("[GameCenterMatches] [Native] Unity_CancelMatchmaking - Closing the matchmaker view.");
        // A reference of its own, because ending the view resets m_matchmakerView while the
        // presenter's method is still running.
        std::shared_ptr<qz::MatchmakerPresenter> presenter = qz::m_matchmakerView;
        presenter->matchmakerViewControllerWasCancelled(presenter->viewController);
        return;
    }
    QZOutput::Log("[GameCenterMatches] [Native] Unity_CancelMatchmaking - Cancelling matchmaking.");
    // The request still answers, once: with GKErrorCancelled, or with the match if it was found already.
    platform::current().sharedMatchmaker()->cancel();
}

// Null means there is no match; a match without connected players goes through joinIds as an empty
// text.
char* Unity_GetMatchPlayers(void) {
    QZ_ON_OWNER_THREAD_OR_RETURN(nullptr);
    if (!qz::m_match) return nullptr;
    return qz::MarshallString(qz::joinIds(qz::m_match->players()));
}

int64_t Unity_GetMatchExpectedPlayerCount(void) {
    QZ_ON_OWNER_THREAD_OR_RETURN(0);
    // -1 keeps "no match" apart from 0, which a match gives when nobody more is expected.
    if (!qz::m_match) return -1;
    return static_cast<int64_t>(qz::m_match->expectedPlayerCount());
}

// A result of 1 means the platform took the data for sending, not that anyone received it.
// Everything is checked before the bytes are copied, so a refused call sends nothing to anybody.
uint8_t Unity_SendMatchData(const uint8_t* data, int64_t length, uint8_t reliable, const char* const* playerIDs,
                            int32_t playerCount) {
    QZ_ON_OWNER_THREAD_OR_RETURN(0);
    // Sends have no hash code and no completion event, so a refusal goes to the log and to the
    // request-error callback under the name kSendMatchData, and the 0 becomes the export's result.
    auto refuse = [](qz::PluginErrorCode code, const std::string& why) -> uint8_t {
        QZOutput::LogRefusal(code, "[GameCenterMatches] [Native] Unity_SendMatchData - %@", why);
        qz::request_errors::ReportUnhashedRefusal(qz::kSendMatchData, code, why);
        return 0;
    };
    if (!qz::m_isGameCenterMatchesInitialised)
        return refuse(qz::kPluginErrorNotInitialized, "GameCenterMatches is not initialised yet.");
    if (!qz::m_match) return refuse(qz::kPluginErrorNotFound, "There is no match in progress.");
    if (length < 0) return refuse(qz::kPluginErrorMissingArgument, "length is negative.");
    // Null data with length 0 is allowed and sends an empty message.
    if (data == nullptr && length > 0) return refuse(qz::kPluginErrorMissingArgument, "data is nil.");
    if (playerCount < 0 || (playerCount > 0 && playerIDs == nullptr))
        return refuse(qz::kPluginErrorMissingArgument, "playerIDs is nil or playerCount negative.");
    // Stays empty when playerCount is 0, which further down means everyone in the match.
    std::vector<platform::PlayerPtr> to;
    if (playerCount > 0) {
        // Taken once, so all the IDs are looked up in the same list of players.
        const std::vector<platform::PlayerPtr> players = qz::m_match->players();
        for (int32_t i = 0; i < playerCount; ++i) {
            if (playerIDs[i] == nullptr) return refuse(qz::kPluginErrorMissingArgument, qz::format("playerIDs[%d] is nil.", i));
            const std::string id = qz::NSStringFromUnityString(playerIDs[i]);
            platform::PlayerPtr found;
            for (const platform::PlayerPtr& player : players)
                if (qz::idOf(player) == id) found = player;
            // One ID that is not in the match refuses the whole send, so the message does not go
            // to only some of the players named.
            if (!found)
                return refuse(qz::kPluginErrorNotFound, qz::format("No connected player with identifier:%@.", id));
            to.push_back(std::move(found));
        }
    }
    // The game lends its bytes only for this call, while the platform may still be sending after
    // it returns.
    platform::DataPtr copy = qz::copyData(data, length);
    if (!copy) return refuse(qz::kPluginErrorFailed, "There is no memory for a copy of the data.");
    const int64_t mode = reliable ? platform::kGKMatchSendDataReliable : platform::kGKMatchSendDataUnreliable;
    platform::ErrorPtr error;
    const bool queued = to.empty() ? qz::m_match->sendDataToAllPlayers(copy, mode, &error)
                                   : qz::m_match->sendDataToPlayers(copy, to, mode, &error);
    if (!queued) {
        QZOutput::LogError("[GameCenterMatches] [Native] Unity_SendMatchData - The data could not be sent.", error);
        qz::request_errors::ReportUnhashed(qz::kSendMatchData, error);
        return 0;
    }
    return 1;
}

void Unity_DisconnectMatch(void) {
    QZ_ON_OWNER_THREAD_OR_RETURN();
    if (!qz::m_match) {
        QZOutput::Log("[GameCenterMatches] [Native] Unity_DisconnectMatch - There is no match in progress.");
        return;
    }
    // No event follows: the return of the call is the game's sign that the match is over, and
    // later reports from it are dropped by the listener.
    qz::leaveMatch();
    QZOutput::Log("[GameCenterMatches] [Native] Unity_DisconnectMatch - Disconnected.");
}

void Unity_AddPlayersToMatch(int32_t hashCode, int64_t minPlayers, int64_t maxPlayers, int64_t playerGroup,
                             uint32_t playerAttributes, const char* const* recipientIDs, int32_t recipientCount,
                             const char* inviteMessage, const char* requestJSON) {
    QZ_ON_OWNER_THREAD_OR_RETURN();
    qz::SendMatchesEvent("SetHashCode", qz::HashCodeText(hashCode));
    constexpr const char* kExport = "Unity_AddPlayersToMatch";
    const char* completed = qz::kAddPlayersCompleted;
    if (qz::refuseWithoutMatch(kExport, completed, true)) return;
    std::optional<platform::MatchRequest> request =
        qz::readRequest(kExport, completed, minPlayers, maxPlayers, playerGroup, playerAttributes, recipientIDs,
                        recipientCount, inviteMessage, requestJSON);
    if (!request) return;
    qz::m_isMatchmaking = true;
    // The answer keeps this match alive and reads its count from it. m_match may be null or
    // another match by then, if the game left in the meantime.
    platform::MatchPtr match = qz::m_match;
    platform::current().sharedMatchmaker()->addPlayersToMatch(
        match, *request, [hashCode, match, completed](platform::ErrorPtr error) {
            // Cleared on failure and success alike, before the events, as in matchAnswer. The
            // match in progress itself is not touched, so failing to add players does not end it.
            qz::m_isMatchmaking = false;
            qz::SendMatchesEvent("SetHashCode", qz::HashCodeText(hashCode));
            if (error) {
                QZOutput::LogError("[GameCenterMatches] [Native] addPlayersToMatch - Operation finished with an error.",
                                   error);
                qz::SendMatchesEvent(completed, "false");
                return;
            }
            const uint64_t expected = match->expectedPlayerCount();
            QZOutput::Log("[GameCenterMatches] [Native] addPlayersToMatch - Players added; %lu players expected.",
                          expected);
            qz::SendMatchesEvent("AddPlayersToMatch", qz::format("%lu", expected));
            qz::SendMatchesEvent(completed, "true");
        });
}

void Unity_FinishMatchmaking(void) {
    QZ_ON_OWNER_THREAD_OR_RETURN();
    if (!qz::m_match) {
        QZOutput::Log("[GameCenterMatches] [Native] Unity_FinishMatchmaking - There is no match in progress.");
        return;
    }
    // Tells the platform that no more players are sought for this match. m_isMatchmaking is left
    // as it is: a search under way clears it with its own answer.
    platform::current().sharedMatchmaker()->finishMatchmakingForMatch(qz::m_match);
    QZOutput::Log("[GameCenterMatches] [Native] Unity_FinishMatchmaking - Matchmaking finished for the match.");
}

// Needs no match and does not set m_isMatchmaking, so it may run beside a search or during a
// match.
void Unity_QueryMatchActivity(int32_t hashCode, int64_t playerGroup) {
    QZ_ON_OWNER_THREAD_OR_RETURN();
    qz::SendMatchesEvent("SetHashCode", qz::HashCodeText(hashCode));
    constexpr const char* kExport = "Unity_QueryMatchActivity";
    const char* completed = qz::kQueryActivityCompleted;
    if (!qz::m_isGameCenterMatchesInitialised) {
        qz::refuseRequest(qz::kPluginErrorNotInitialized, kExport, "GameCenterMatches is not initialised yet.", completed);
        return;
    }
    // -1 asks for the activity of all groups, 0 and above for that one group; -2 and below are
    // refused.
    if (playerGroup < -1) {
        qz::refuseRequest(qz::kPluginErrorMissingArgument, kExport, "playerGroup is a group, or -1 for all of them.",
                          completed);
        return;
    }
    std::shared_ptr<platform::Matchmaker> matchmaker = platform::current().sharedMatchmaker();
    if (!matchmaker) {
        qz::refuseRequest(qz::kPluginErrorNotSupported, kExport, "There is no matchmaker on this platform.", completed);
        return;
    }
    const char* call = playerGroup < 0 ? "queryActivity" : "queryPlayerGroupActivity";
    // Serves both queries, as they answer alike. It looks at no module state, so the result is
    // reported even if the game deinitialised in the meantime.
    auto answer = [hashCode, call, completed](int64_t activity, platform::ErrorPtr error) {
        qz::SendMatchesEvent("SetHashCode", qz::HashCodeText(hashCode));
        if (error) {
            QZOutput::LogError(qz::format("[GameCenterMatches] [Native] %@ - Operation finished with an error.",
                                          std::string(call)),
                               error);
            qz::SendMatchesEvent(completed, "false");
            return;
        }
        QZOutput::Log("[GameCenterMatches] [Native] %@ - %ld match requests in the last minute.", std::string(call),
                      activity);
        qz::SendMatchesEvent("QueryMatchActivity", qz::format("%ld", activity));
        qz::SendMatchesEvent(completed, "true");
    };
    if (playerGroup < 0) matchmaker->queryActivity(answer);
    else matchmaker->queryPlayerGroupActivity(static_cast<uint64_t>(playerGroup), answer);
}

// Works before initialising, as it only asks the matchmaker. -1 stands for an unknown match type,
// for a platform without a matchmaker and for a call from the wrong thread.
int64_t Unity_GetMaxPlayersAllowedForMatch(int32_t matchType) {
    QZ_ON_OWNER_THREAD_OR_RETURN(-1);
    if (matchType < platform::kGKMatchTypePeerToPeer || matchType > platform::kGKMatchTypeTurnBased) return -1;
    std::shared_ptr<platform::Matchmaker> matchmaker = platform::current().sharedMatchmaker();
    if (!matchmaker) return -1;
    return static_cast<int64_t>(matchmaker->maxPlayersAllowedForMatchOfType(matchType));
}

void Unity_ShowMatchmaker(int32_t hashCode, int64_t minPlayers, int64_t maxPlayers, int64_t playerGroup,
                          uint32_t playerAttributes, const char* const* recipientIDs, int32_t recipientCount,
                          const char* inviteMessage, const char* requestJSON, int64_t matchmakingMode) {
    QZ_ON_OWNER_THREAD_OR_RETURN();
    qz::SendMatchesEvent("SetHashCode", qz::HashCodeText(hashCode));
    constexpr const char* kExport = "Unity_ShowMatchmaker";
    const char* completed = qz::kShowMatchmakerCompleted;
    if (qz::refuseMatchmaking(kExport, completed)) return;
    platform::Platform& p = platform::current();
    auto localPlayer = p.localPlayer();
    // Checked only for the view, and before the request is read, so a signed-out player gets this
    // reason and not one about recipients that cannot be found.
    if (!localPlayer || !localPlayer->isAuthenticated()) {
        qz::refuseRequest(qz::kPluginErrorNotAuthenticated, kExport, "Player is not authenticated.", completed);
        return;
    }
    if (matchmakingMode < -1 || matchmakingMode > platform::kGKMatchmakingModeInviteOnly) {
        qz::refuseRequest(qz::kPluginErrorMissingArgument, kExport,
                          "matchmakingMode is 0 to 3, or -1 to leave the view's own.", completed);
        return;
    }
    std::optional<platform::MatchRequest> request =
        qz::readRequest(kExport, completed, minPlayers, maxPlayers, playerGroup, playerAttributes, recipientIDs,
                        recipientCount, inviteMessage, requestJSON);
    if (!request) return;
    platform::MatchmakerViewControllerPtr viewController = p.sharedMatchmaker()->newMatchmakerViewController(*request);
    if (!viewController) {
        qz::refuseRequest(qz::kPluginErrorFailed, kExport, "The matchmaker view could not be made.", completed);
        return;
    }
    // An older system shows the view in its own mode instead of refusing, as with the later
    // request properties; -1 skips both branches without a log line.
    if (matchmakingMode >= 0 && !qz::IsSystemAtLeast(11, 0, 0)) {
        QZOutput::Log("[GameCenterMatches] [Native] %@ - matchmakingMode came with macOS 11: ignored.",
                      std::string(kExport));
    } else if (matchmakingMode >= 0) {
        platform::ErrorPtr error;
        // The platform can turn down a mode that is within range. Nothing has been stored yet, so
        // returning is enough: the view was never shown and m_isMatchmaking is still false.
        if (!viewController->setMatchmakingMode(matchmakingMode, &error)) {
            QZOutput::LogError(
                "[GameCenterMatches] [Native] Unity_ShowMatchmaker - The matchmaking mode is not possible.", error);
            qz::SendMatchesEvent(completed, "false");
            return;
        }
    }
    auto presenter = std::make_shared<qz::MatchmakerPresenter>(hashCode);
    presenter->viewController = viewController;
    viewController->setMatchmakerDelegate(presenter);
    // Registered before the view is shown, because end() ignores a presenter that is not
    // m_matchmakerView. A view that failed or was cancelled while being presented would otherwise
    // never answer.
    qz::m_matchmakerView = presenter;
    qz::m_isMatchmaking = true;
    if (auto dialog = p.sharedDialogController()) {
        dialog->setParentWindow(p.mainWindow());
        if (!dialog->presentViewController(viewController)) {
            // Undoes both settings before the refusal goes out, so the game can try again at once.
            // The view never appeared, so there is nothing to dismiss.
            qz::m_matchmakerView.reset();
            qz::m_isMatchmaking = false;
            qz::refuseRequest(qz::kPluginErrorFailed, kExport, "The matchmaker view could not be shown.", completed);
            return;
        }
    }
    QZOutput::Log("[GameCenterMatches] [Native] Unity_ShowMatchmaker - The matchmaker view is shown.");
}

void Unity_ChooseBestHostingPlayer(int32_t hashCode) {
    QZ_ON_OWNER_THREAD_OR_RETURN();
    qz::SendMatchesEvent("SetHashCode", qz::HashCodeText(hashCode));
    constexpr const char* kExport = "Unity_ChooseBestHostingPlayer";
    const char* completed = qz::kBestHostCompleted;
    if (qz::refuseWithoutMatch(kExport, completed, false)) return;
    // The handler captures no match and changes no state; it only reports the platform's choice.
    qz::m_match->chooseBestHostingPlayer([hashCode, completed](platform::PlayerPtr player) {
        qz::SendMatchesEvent("SetHashCode", qz::HashCodeText(hashCode));
        const std::optional<std::string> id = player ? qz::idOf(player) : std::nullopt;
        if (id) {
            QZOutput::Log("[GameCenterMatches] [Native] chooseBestHostingPlayerWithCompletionHandler: - %@ should host.",
                          id);
        } else {
            QZOutput::Log(
                "[GameCenterMatches] [Native] chooseBestHostingPlayerWithCompletionHandler: - No best host can be told "
                "yet.");
        }
        // No best host is not a failure: the game gets an empty ID and then "true", and may ask
        // again later.
        qz::SendMatchesEvent("ChooseBestHostingPlayer", id.value_or(std::string()));
        qz::SendMatchesEvent(completed, "true");
    });
}

void Unity_Rematch(int32_t hashCode) {
    QZ_ON_OWNER_THREAD_OR_RETURN();
    qz::SendMatchesEvent("SetHashCode", qz::HashCodeText(hashCode));
    constexpr const char* kExport = "Unity_Rematch";
    const char* completed = qz::kRematchCompleted;
    if (qz::refuseWithoutMatch(kExport, completed, true)) return;
    qz::m_isMatchmaking = true;
    // Held by the handler, so that it can tell whether the match in progress is still the one the
    // rematch was asked for.
    platform::MatchPtr old = qz::m_match;
    // The usual handler, wrapped below. It overwrites m_match without leaving what was there,
    // which is why the old match has to be dealt with before it runs.
    platform::MatchHandler answer = qz::matchAnswer(hashCode, "rematchWithCompletionHandler:", "Rematch", completed);
    // On failure the old match stays in progress. If the game disconnected it while waiting,
    // m_match no longer equals old, so nothing is left a second time and the new match is simply
    // taken.
    old->rematch([old, answer](platform::MatchPtr match, platform::ErrorPtr error) {
        // The new match takes the old one's place: the old one is left first.
        if (!error && match && qz::m_match == old) qz::leaveMatch();
        answer(std::move(match), std::move(error));
    });
}

}  // extern "C"
