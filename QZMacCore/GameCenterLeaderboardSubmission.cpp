// Score submission: one score with its context, for a player the registry knows, to several
// leaderboards named by their IDs or to one loaded leaderboard named by its properties join.

#include <optional>
#include <string>
#include <vector>

#include "QZMacCore/CoreUtilities.h"
#include "QZMacCore/ThreadGuard.h"
#include "QZMacCore/GameCenterLeaderboard.h"
#include "QZMacCore/GameCenterLocalPlayer.h"
#include "QZMacCore/QZOutput.h"
#include "platform/Platform.h"

namespace qz {

namespace {

// The two names differ by a single letter: the plural one answers the call that takes leaderboard
// IDs, the singular one the call that takes a properties join. Mixing them up would leave the host
// waiting on the wrong request.
constexpr const char* kSubmitScoreToLeaderboardsCompleted = "SubmitScoreToLeaderboardsCompleted";
constexpr const char* kSubmitScoreToLeaderboardCompleted = "SubmitScoreToLeaderboardCompleted";

// A missing local player counts as not authenticated. The player is asked for on each call, so a
// sign-out between two submissions is noticed.
bool IsLocalPlayerAuthenticated() {
    platform::LocalPlayerPtr localPlayer = platform::current().localPlayer();
    return localPlayer && localPlayer->isAuthenticated();
}

// Score objects of the older interface, one per leaderboard identifier, context set before value;
// none when the platform does not make one of them, so that no part of the scores is reported.
std::optional<std::vector<platform::ScorePtr>> NewScores(
    const std::vector<std::string>& leaderboardIdentifiers, const platform::PlayerPtr& player, int64_t score,
    uint64_t context) {
    std::vector<platform::ScorePtr> scores;
    scores.reserve(leaderboardIdentifiers.size());
    for (const std::string& leaderboardIdentifier : leaderboardIdentifiers) {
        platform::ScorePtr scoreObject = platform::current().newScore(leaderboardIdentifier, player);
        // Leaving here drops the score objects built so far. With three identifiers and a failure
        // on the second, the caller gets no list at all rather than a list of one.
        if (!scoreObject) return std::nullopt;
        scoreObject->setContext(context);
        scoreObject->setValue(score);
        scores.push_back(std::move(scoreObject));
    }
    return scores;
}

// The request still ends, with "false", when there is nothing to report.
platform::ErrorPtr NoScoreError() {
    // Built in the same form as a platform error, so it can go through the ordinary completion
    // handler and be logged and answered like any failed report.
    return platform::makeError("QZMacCoreErrorDomain", -1,
                               {{platform::kLocalizedDescriptionKey, "The platform gave no score object."}});
}

// Answers the host with exactly one completion event on each path shown: at once when a check
// refuses the request, otherwise from the completion handler. The checks run from general to
// specific, and both pointers are tested for null before they are turned into strings.
void SubmitScoreToLeaderboards(int32_t hashCode, int64_t score, uint64_t context, const char* identifier,
                               const char* leaderboardIDsJoin) {
    // The hash code goes out first because the completion event carries only "true" or "false";
    // the host needs the code to tell which request the answer belongs to.
    SendLeaderboardEvent("SetHashCode", HashCodeText(hashCode));
    // Sends no hash code of its own: the one sent above still applies, since every use of this
    // lambda happens before the function hands over to the platform.
    auto fail = [] { SendLeaderboardEvent(kSubmitScoreToLeaderboardsCompleted, "false"); };

    if (!m_gameCenterLeaderboard) {
        QZOutput::LogRefusal(
            kPluginErrorNotInitialized,
            "[GameCenterLeaderboard] [Native] Unity_SubmitScoreToLeaderboards - GameCenterLeaderboard is not "
            "initialised yet.");
        return fail();
    }
    if (!IsLocalPlayerAuthenticated()) {
        QZOutput::LogRefusal(
            kPluginErrorNotAuthenticated,
            "[GameCenterLeaderboard] [Native] Unity_SubmitScoreToLeaderboards - Player is not authenticated "
            "to GC.");
        return fail();
    }
    if (identifier == nullptr) {
        QZOutput::LogRefusal(
            kPluginErrorMissingArgument,
            "[GameCenterLeaderboard] [Native] Unity_SubmitScoreToLeaderboards - identifier is nil.");
        return fail();
    }
    if (leaderboardIDsJoin == nullptr) {
        QZOutput::LogRefusal(
            kPluginErrorMissingArgument,
            "[GameCenterLeaderboard] [Native] Unity_SubmitScoreToLeaderboards - leaderboardIDsJoin is nil.");
        return fail();
    }
    const std::string identifierText = NSStringFromUnityString(identifier);
    // The score is submitted for this registry player, who is looked up by the given identifier
    // and not taken from the authenticated local player checked above.
    platform::PlayerPtr player = GameCenterLocalPlayer::findPlayer(identifierText);
    if (!player) {
        QZOutput::LogRefusal(
            kPluginErrorNotFound,
            "[GameCenterLeaderboard] [Native] Unity_SubmitScoreToLeaderboards - Player not found with "
            "identifier:%@.",
            identifierText);
        return fail();
    }
    // The joined text is kept beside the split list because the completion handlers quote it whole
    // in their success log.
    std::string joinText = NSStringFromUnityString(leaderboardIDsJoin);
    const std::vector<std::string> leaderboardIDs =
        Split(joinText, m_gameCenterLeaderboardSeparator.value_or(""));

    if (IsMacOS11OrLater()) {
        // The completion captures copies, not references, because it may run after this function
        // has returned and its locals are gone.
        platform::current().submitScore(
            score, context, player, leaderboardIDs, [hashCode, score, joinText](platform::ErrorPtr error) {
                // Sent again because other requests may have sent their own codes since this one
                // started. For hash code 7 the host sees the code for 7 at the start, and again
                // right before the "true" or "false".
                SendLeaderboardEvent("SetHashCode", HashCodeText(hashCode));
                if (error) {
                    QZOutput::LogError(
                        "[GameCenterLeaderboard] [Native] submitScore - Operation finished with an error.",
                        error);
                    SendLeaderboardEvent(kSubmitScoreToLeaderboardsCompleted, "false");
                    return;
                }
                QZOutput::Log(
                    "[GameCenterLeaderboard] [Native] submitScore - Score %ld submitted to leaderboards: %@.",
                    score, joinText);
                SendLeaderboardEvent(kSubmitScoreToLeaderboardsCompleted, "true");
            });
        return;
    }
    // Given a name because it has two users: the platform's report call, and the direct call below
    // when the score objects could not be made.
    auto reported = [hashCode, score, joinText](platform::ErrorPtr error) {
        SendLeaderboardEvent("SetHashCode", HashCodeText(hashCode));
        if (error) {
            QZOutput::LogError(
                "[GameCenterLeaderboard] [Native] reportScores - Operation finished with an error.", error);
            SendLeaderboardEvent(kSubmitScoreToLeaderboardsCompleted, "false");
            return;
        }
        QZOutput::Log(
            "[GameCenterLeaderboard] [Native] reportScores - Score %ld submitted to leaderboards: %@.", score,
            joinText);
        SendLeaderboardEvent(kSubmitScoreToLeaderboardsCompleted, "true");
    };
    std::optional<std::vector<platform::ScorePtr>> scores = NewScores(leaderboardIDs, player, score, context);
    // Nothing was handed to the platform, so no completion would arrive; calling the handler here
    // closes the request. The host then gets the hash code a second time, followed by "false".
    if (!scores) return reported(NoScoreError());
    // All scores go in one report, so the host gets one result for the whole list and not one for
    // each leaderboard.
    platform::current().reportScores(*scores, std::move(reported));
}

// Follows the same protocol as the plural call, hash code first and one completion event last, but
// has one more way to refuse: the leaderboard itself must be found before anything is submitted.
void SubmitScoreToLeaderboard(int32_t hashCode, int64_t score, uint64_t context, const char* identifier,
                              const char* propertiesJoinToIdentifyLeaderboard) {
    SendLeaderboardEvent("SetHashCode", HashCodeText(hashCode));
    auto fail = [] { SendLeaderboardEvent(kSubmitScoreToLeaderboardCompleted, "false"); };

    if (!m_gameCenterLeaderboard) {
        QZOutput::LogRefusal(
            kPluginErrorNotInitialized,
            "[GameCenterLeaderboard] [Native] Unity_SubmitScoreToLeaderboard - GameCenterLeaderboard is not "
            "initialised yet.");
        return fail();
    }
    if (!IsLocalPlayerAuthenticated()) {
        QZOutput::LogRefusal(
            kPluginErrorNotAuthenticated,
            "[GameCenterLeaderboard] [Native] Unity_SubmitScoreToLeaderboard - Player is not authenticated "
            "to GC.");
        return fail();
    }
    if (identifier == nullptr) {
        QZOutput::LogRefusal(
            kPluginErrorMissingArgument,
            "[GameCenterLeaderboard] [Native] Unity_SubmitScoreToLeaderboard - identifier is nil.");
        return fail();
    }
    if (propertiesJoinToIdentifyLeaderboard == nullptr) {
        QZOutput::LogRefusal(kPluginErrorMissingArgument,
                             "[GameCenterLeaderboard] [Native] Unity_SubmitScoreToLeaderboard - "
                             "propertiesJoinToIdentifyLeaderboard is "
                             "nil.");
        return fail();
    }
    const std::string identifierText = NSStringFromUnityString(identifier);
    platform::PlayerPtr player = GameCenterLocalPlayer::findPlayer(identifierText);
    if (!player) {
        QZOutput::LogRefusal(
            kPluginErrorNotFound,
            "[GameCenterLeaderboard] [Native] Unity_SubmitScoreToLeaderboard - Player not found with "
            "identifier:%@.",
            identifierText);
        return fail();
    }
    const std::string propertiesJoin = NSStringFromUnityString(propertiesJoinToIdentifyLeaderboard);
    // The join must match a leaderboard that the module can already find; this function does not
    // load one when the lookup fails, it refuses the request.
    platform::LeaderboardPtr leaderboard = GameCenterLeaderboard::findLeaderboardEqual(propertiesJoin);
    if (!leaderboard) {
        QZOutput::LogRefusal(
            kPluginErrorNotFound,
            "[GameCenterLeaderboard] [Native] Unity_SubmitScoreToLeaderboard - Leaderboard not found with "
            "propertiesJoinToIdentifyLeaderboard:%@.",
            propertiesJoin);
        return fail();
    }

    if (IsMacOS11OrLater()) {
        // Here the submission goes through the leaderboard object itself, while the plural call
        // goes through the platform with a list of IDs. The completion captures the leaderboard
        // because it reads the base ID for its log after this function has returned.
        leaderboard->submitScore(
            score, context, player, [hashCode, score, leaderboard](platform::ErrorPtr error) {
                SendLeaderboardEvent("SetHashCode", HashCodeText(hashCode));
                if (error) {
                    QZOutput::LogError(
                        "[GameCenterLeaderboard] [Native] submitScore - Operation finished with an error.",
                        error);
                    SendLeaderboardEvent(kSubmitScoreToLeaderboardCompleted, "false");
                    return;
                }
                QZOutput::Log(
                    "[GameCenterLeaderboard] [Native] submitScore - Score %ld submitted to leaderboard %@.",
                    score, leaderboard->baseLeaderboardID());
                SendLeaderboardEvent(kSubmitScoreToLeaderboardCompleted, "true");
            });
        return;
    }
    // Read once before the handler is built, so the log and the score object below use the same
    // identifier and the handler need not hold the leaderboard.
    const std::optional<std::string> leaderboardIdentifier = leaderboard->identifier();
    auto reported = [hashCode, score, leaderboardIdentifier](platform::ErrorPtr error) {
        SendLeaderboardEvent("SetHashCode", HashCodeText(hashCode));
        if (error) {
            QZOutput::LogError(
                "[GameCenterLeaderboard] [Native] reportScoreWithCompletionHandler - Operation finished "
                "with an "
                "error.",
                error);
            SendLeaderboardEvent(kSubmitScoreToLeaderboardCompleted, "false");
            return;
        }
        QZOutput::Log(
            "[GameCenterLeaderboard] [Native] reportScoreWithCompletionHandler - Score %ld submitted to "
            "leaderboard "
            "%@.",
            score, leaderboardIdentifier);
        SendLeaderboardEvent(kSubmitScoreToLeaderboardCompleted, "true");
    };
    // A list of one lets this path share the score building and the all-or-nothing rule of the
    // plural call.
    std::optional<std::vector<platform::ScorePtr>> scores =
        NewScores({leaderboardIdentifier.value_or("")}, player, score, context);
    // The same shortcut as in the plural call: without score objects the handler is run directly,
    // and it ends the request with "false" under the singular event name.
    if (!scores) return reported(NoScoreError());
    platform::current().reportScores(*scores, std::move(reported));
}

}  // namespace

}  // namespace qz

extern "C" {

void Unity_SubmitScoreToLeaderboards(int32_t hashCode, int64_t score, uint64_t context,
                                     const char* identifier, const char* leaderboardIDsJoin) {
    QZ_ON_OWNER_THREAD_OR_RETURN();
    qz::SubmitScoreToLeaderboards(hashCode, score, context, identifier, leaderboardIDsJoin);
}

void Unity_SubmitScoreToLeaderboard(int32_t hashCode, int64_t score, uint64_t context, const char* identifier,
                                    const char* propertiesJoinToIdentifyLeaderboard) {
    QZ_ON_OWNER_THREAD_OR_RETURN();
    qz::SubmitScoreToLeaderboard(hashCode, score, context, identifier, propertiesJoinToIdentifyLeaderboard);
}

}  // extern "C"
