// Real-time matches: matchmaking by request or invitation, the one match in progress, its players
// arriving and leaving, and messages both ways. Reports on the matches channel; message bytes cross
// as a pointer and a length, lent for the call, both ways.

#include "QZMacCore/GameCenterMatches.h"

#include <memory>
#include <new>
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

HostEventCallback m_unityGameCenterMatchesCallback = nullptr;
MatchDataCallback m_matchDataCallback = nullptr;
std::optional<std::string> m_gameCenterMatchesSeparator;
bool m_isGameCenterMatchesInitialised = false;
// The request under way (find or invitation) and its hash code: one at a time.
bool m_isMatchmaking = false;
platform::MatchPtr m_match;
// The invitation the local player accepted last, until the game asks for its match.
platform::InvitePtr m_acceptedInvite;

constexpr const char* kFindMatchCompleted = "FindMatchCompleted";
constexpr const char* kMatchForInviteCompleted = "MatchForInviteCompleted";
// The name sends carry to the request-error callback: they have no hash code.
constexpr const char* kSendMatchData = "SendMatchData";

void SendMatchesEvent(const char* eventName, const std::string& payload) {
    request_errors::ObserveEvent(RequestChannel::Matches, eventName, payload.c_str());
    SendEvent(m_unityGameCenterMatchesCallback, eventName, payload);
}

std::optional<std::string> idOf(const platform::PlayerPtr& player) {
    return GameCenterLocalPlayer::getGamePlayerID(player);
}

// The match's delegate: set as soon as the match arrives (GameKit holds it weakly), cleared at
// disconnect so that nothing reaches a match the game has left.
class MatchListener final : public platform::MatchDelegate {
  public:
    void matchDidReceiveData(const platform::MatchPtr& match, const platform::DataPtr& data,
                             const platform::PlayerPtr& player) override {
        if (match != m_match) return;
        static const uint8_t kNoBytes = 0;
        MatchDataCallback callback = m_matchDataCallback;
        if (callback == nullptr) return;
        const size_t length = data ? data->length() : 0;
        const std::string from = idOf(player).value_or(std::string());
        callback(from.c_str(), length ? data->bytes() : &kNoBytes, static_cast<int64_t>(length));
    }
    void matchPlayerDidChangeConnectionState(const platform::MatchPtr& match, const platform::PlayerPtr& player,
                                             int64_t state) override {
        if (match != m_match) return;
        const uint64_t expected = match->expectedPlayerCount();
        const std::optional<std::string> id = idOf(player);
        QZOutput::Log(
            "[GameCenterMatches] [Native] match:player:didChangeConnectionState: - %@ is now %ld; %lu players "
            "expected.",
            id, state, expected);
        const std::optional<std::string>& separator = m_gameCenterMatchesSeparator;
        SendMatchesEvent("MatchPlayerStateChanged",
                         format("%@%@%ld%@%lu", id, separator, state, separator, expected));
    }
    void matchDidFailWithError(const platform::MatchPtr& match, const platform::ErrorPtr& error) override {
        if (match != m_match) return;
        QZOutput::LogError("[GameCenterMatches] [Native] match:didFailWithError: - The match failed.", error);
        SendMatchesEvent("MatchDidFail", error ? error->localizedDescription() : std::string("(null)"));
    }
};

std::shared_ptr<MatchListener> m_matchListener;

void leaveMatch() {
    if (!m_match) return;
    platform::MatchPtr match = std::move(m_match);
    m_match.reset();
    match->disconnect();
    match->setDelegate({});
}

platform::DataPtr copyData(const uint8_t* data, int64_t length) {
    try {
        if (length == 0) return platform::makeData({});
        if (static_cast<uint64_t>(length) > platform::Bytes().max_size()) return nullptr;
        return platform::makeData(platform::Bytes(data, data + length));
    } catch (const std::bad_alloc&) {
        return nullptr;
    } catch (const std::length_error&) {
        return nullptr;
    }
}

bool refuseRequest(PluginErrorCode code, const char* exportName, const std::string& why, const char* completed) {
    QZOutput::LogRefusal(code, "[GameCenterMatches] [Native] %@ - %@", exportName, why);
    SendMatchesEvent(completed, "false");
    return true;
}

// The refusals every matchmaking request shares.
bool refuseMatchmaking(const char* exportName, const char* completed) {
    if (!m_isGameCenterMatchesInitialised)
        return refuseRequest(kPluginErrorNotInitialized, exportName, "GameCenterMatches is not initialised yet.",
                             completed);
    if (m_isMatchmaking)
        return refuseRequest(kPluginErrorFailed, exportName, "Matchmaking is already under way.", completed);
    if (m_match)
        return refuseRequest(kPluginErrorFailed, exportName, "A match is in progress: disconnect it first.",
                             completed);
    if (!platform::current().sharedMatchmaker())
        return refuseRequest(kPluginErrorNotSupported, exportName, "There is no matchmaker on this platform.",
                             completed);
    return false;
}

// The platform's answer to a find or an invitation: the match becomes the one in progress, its
// delegate set at once.
platform::MatchHandler matchAnswer(int32_t hashCode, const char* request, const char* event, const char* completed) {
    return [hashCode, request, event, completed](platform::MatchPtr match, platform::ErrorPtr error) {
        m_isMatchmaking = false;
        SendMatchesEvent("SetHashCode", HashCodeText(hashCode));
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
        if (!m_isGameCenterMatchesInitialised) {
            match->disconnect();
            QZOutput::LogError(
                "[GameCenterMatches] [Native] %@ - GameCenterMatches was deinitialised meanwhile: the match is "
                "disconnected.",
                std::string(request));
            SendMatchesEvent(completed, "false");
            return;
        }
        m_match = match;
        match->setDelegate(m_matchListener);
        const uint64_t expected = match->expectedPlayerCount();
        QZOutput::Log("[GameCenterMatches] [Native] %@ - Match found; %lu players expected.", std::string(request),
                      expected);
        SendMatchesEvent(event, format("%lu", expected));
        SendMatchesEvent(completed, "true");
    };
}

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
    m_acceptedInvite = invite;
    const std::optional<std::string>& separator = m_gameCenterMatchesSeparator;
    SendMatchesEvent("InvitationAccepted",
                     format("%@%@%@", idOf(sender), separator, sender ? sender->displayName() : std::nullopt));
}

void MatchesDidRequestMatch(const std::vector<platform::PlayerPtr>& recipients) {
    QZOutput::Log("[GameCenterMatches] [Native] player:didRequestMatchWithRecipients: - %lu players chosen.",
                  static_cast<uint64_t>(recipients.size()));
    SendMatchesEvent("MatchRequested", joinIds(recipients).value_or(std::string()));
}

void ResetMatchesState() {
    leaveMatch();
    if (m_isMatchmaking) {
        if (auto matchmaker = platform::current().sharedMatchmaker()) matchmaker->cancel();
    }
    if (m_isGameCenterMatchesInitialised) local_player_listener::Release(local_player_listener::kInvitations);
    m_unityGameCenterMatchesCallback = nullptr;
    m_matchDataCallback = nullptr;
    m_gameCenterMatchesSeparator.reset();
    m_isGameCenterMatchesInitialised = false;
    m_isMatchmaking = false;
    m_acceptedInvite.reset();
    m_matchListener.reset();
}

}  // namespace qz

using qz::QZOutput;

extern "C" {

void Unity_InitialiseGameCenterMatches(HostEventCallback unityCallback, MatchDataCallback dataCallback,
                                       const char* separator) {
    QZ_ON_OWNER_THREAD_OR_RETURN();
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
    // The match ends and matchmaking stops; the callbacks stay, so a find still outstanding reports.
    qz::leaveMatch();
    if (qz::m_isMatchmaking) {
        if (auto matchmaker = platform::current().sharedMatchmaker()) matchmaker->cancel();
    }
    qz::local_player_listener::Release(qz::local_player_listener::kInvitations);
    qz::m_isGameCenterMatchesInitialised = false;
    qz::m_acceptedInvite.reset();
    QZOutput::Log(
        "[GameCenterMatches] [Native] Unity_DeinitialiseGameCenterMatches - Deinitialisation completed.");
}

void Unity_FindMatch(int32_t hashCode, int64_t minPlayers, int64_t maxPlayers, int64_t playerGroup,
                     uint32_t playerAttributes, const char* const* recipientIDs, int32_t recipientCount,
                     const char* inviteMessage) {
    QZ_ON_OWNER_THREAD_OR_RETURN();
    qz::SendMatchesEvent("SetHashCode", qz::HashCodeText(hashCode));
    constexpr const char* kExport = "Unity_FindMatch";
    if (qz::refuseMatchmaking(kExport, qz::kFindMatchCompleted)) return;
    if (minPlayers < 0 || maxPlayers < 0 || playerGroup < 0 || recipientCount < 0 ||
        (recipientCount > 0 && recipientIDs == nullptr)) {
        qz::refuseRequest(qz::kPluginErrorMissingArgument, kExport,
                          "minPlayers, maxPlayers, playerGroup and recipientCount cannot be negative, nor "
                          "recipientIDs nil with a count.",
                          qz::kFindMatchCompleted);
        return;
    }
    platform::MatchRequest request;
    request.minPlayers = static_cast<uint64_t>(minPlayers);
    request.maxPlayers = static_cast<uint64_t>(maxPlayers);
    request.playerGroup = static_cast<uint64_t>(playerGroup);
    // 0 and 0xFFFFFFFF both mean "ignored"; later systems take only the second.
    request.playerAttributes = playerAttributes == 0 ? 0xFFFFFFFFu : playerAttributes;
    if (inviteMessage != nullptr) request.inviteMessage = qz::NSStringFromUnityString(inviteMessage);
    for (int32_t i = 0; i < recipientCount; ++i) {
        if (recipientIDs[i] == nullptr) {
            qz::refuseRequest(qz::kPluginErrorMissingArgument, kExport, qz::format("recipientIDs[%d] is nil.", i),
                              qz::kFindMatchCompleted);
            return;
        }
        const std::string id = qz::NSStringFromUnityString(recipientIDs[i]);
        platform::PlayerPtr player = qz::GameCenterLocalPlayer::findPlayer(id);
        if (!player) {
            qz::refuseRequest(qz::kPluginErrorNotFound, kExport, qz::format("Player not found with identifier:%@.", id),
                              qz::kFindMatchCompleted);
            return;
        }
        request.recipients.push_back(std::move(player));
    }
    qz::m_isMatchmaking = true;
    platform::current().sharedMatchmaker()->findMatchForRequest(
        request, qz::matchAnswer(hashCode, "findMatchForRequest", "FindMatch", qz::kFindMatchCompleted));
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
    platform::InvitePtr invite = std::move(qz::m_acceptedInvite);
    qz::m_acceptedInvite.reset();
    qz::m_isMatchmaking = true;
    platform::current().sharedMatchmaker()->matchForInvite(
        invite, qz::matchAnswer(hashCode, "matchForInvite", "MatchForInvite", qz::kMatchForInviteCompleted));
}

void Unity_CancelMatchmaking(void) {
    QZ_ON_OWNER_THREAD_OR_RETURN();
    if (!qz::m_isMatchmaking) {
        QZOutput::Log("[GameCenterMatches] [Native] Unity_CancelMatchmaking - There is no matchmaking to cancel.");
        return;
    }
    QZOutput::Log("[GameCenterMatches] [Native] Unity_CancelMatchmaking - Cancelling matchmaking.");
    // The request still answers, once: with GKErrorCancelled, or with the match if it was found already.
    platform::current().sharedMatchmaker()->cancel();
}

char* Unity_GetMatchPlayers(void) {
    QZ_ON_OWNER_THREAD_OR_RETURN(nullptr);
    if (!qz::m_match) return nullptr;
    return qz::MarshallString(qz::joinIds(qz::m_match->players()));
}

int64_t Unity_GetMatchExpectedPlayerCount(void) {
    QZ_ON_OWNER_THREAD_OR_RETURN(0);
    if (!qz::m_match) return -1;
    return static_cast<int64_t>(qz::m_match->expectedPlayerCount());
}

uint8_t Unity_SendMatchData(const uint8_t* data, int64_t length, uint8_t reliable, const char* const* playerIDs,
                            int32_t playerCount) {
    QZ_ON_OWNER_THREAD_OR_RETURN(0);
    auto refuse = [](qz::PluginErrorCode code, const std::string& why) -> uint8_t {
        QZOutput::LogRefusal(code, "[GameCenterMatches] [Native] Unity_SendMatchData - %@", why);
        qz::request_errors::ReportUnhashedRefusal(qz::kSendMatchData, code, why);
        return 0;
    };
    if (!qz::m_isGameCenterMatchesInitialised)
        return refuse(qz::kPluginErrorNotInitialized, "GameCenterMatches is not initialised yet.");
    if (!qz::m_match) return refuse(qz::kPluginErrorNotFound, "There is no match in progress.");
    if (length < 0) return refuse(qz::kPluginErrorMissingArgument, "length is negative.");
    if (data == nullptr && length > 0) return refuse(qz::kPluginErrorMissingArgument, "data is nil.");
    if (playerCount < 0 || (playerCount > 0 && playerIDs == nullptr))
        return refuse(qz::kPluginErrorMissingArgument, "playerIDs is nil or playerCount negative.");
    std::vector<platform::PlayerPtr> to;
    if (playerCount > 0) {
        const std::vector<platform::PlayerPtr> players = qz::m_match->players();
        for (int32_t i = 0; i < playerCount; ++i) {
            if (playerIDs[i] == nullptr) return refuse(qz::kPluginErrorMissingArgument, qz::format("playerIDs[%d] is nil.", i));
            const std::string id = qz::NSStringFromUnityString(playerIDs[i]);
            platform::PlayerPtr found;
            for (const platform::PlayerPtr& player : players)
                if (qz::idOf(player) == id) found = player;
            if (!found)
                return refuse(qz::kPluginErrorNotFound, qz::format("No connected player with identifier:%@.", id));
            to.push_back(std::move(found));
        }
    }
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
    qz::leaveMatch();
    QZOutput::Log("[GameCenterMatches] [Native] Unity_DisconnectMatch - Disconnected.");
}

}  // extern "C"
