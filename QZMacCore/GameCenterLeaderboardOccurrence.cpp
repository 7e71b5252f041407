// Previous occurrences of recurring leaderboards and leaderboard images, with the two getters that
// read the size of the last loaded image.

#include <optional>
#include <string>
#include <vector>

#include "QZMacCore/CoreUtilities.h"
#include "QZMacCore/ThreadGuard.h"
#include "QZMacCore/GameCenterLeaderboard.h"
#include "QZMacCore/QZOutput.h"
#include "platform/Base64.h"
#include "platform/ISO8601.h"
#include "platform/Platform.h"

namespace qz {

namespace {

// The refusals and the completions send the same event name, so the host waits for one event
// whichever way a request ends.
constexpr const char* kLoadPreviousOccurrenceCompleted = "LoadPreviousOccurrenceCompleted";
constexpr const char* kLoadImageCompleted = "LoadImageCompleted";

// A missing local player counts as not authenticated. The platform is asked each time, so the
// answer can change between a load and a later getter call.
bool IsLocalPlayerAuthenticated() {
    platform::LocalPlayerPtr localPlayer = platform::current().localPlayer();
    return localPlayer && localPlayer->isAuthenticated();
}

// The game receives the image as the base64 text of its PNG bytes, which it can decode as it likes;
// the empty text when the image cannot be encoded.
std::string ImagePayload(const platform::Image& image) {
    // An image that cannot be encoded still counts as loaded: the host gets LoadImage with empty
    // text, followed by the completed event with "true".
    std::optional<platform::Bytes> png = image.PNGRepresentation();
    if (!png) return {};
    return platform::base64Encode(png->data(), png->size());
}

// Each check logs its own reason and then ends the request with "false", so the order of the
// checks decides which reason is reported. No cache is touched before the platform has answered.
void LoadPreviousOccurrence(int32_t hashCode, const char* propertiesJoinToIdentifyLeaderboard) {
    SendLeaderboardEvent("SetHashCode", HashCodeText(hashCode));
    // Sends only the closing event, so the reason has to be logged before it is called.
    auto fail = [] { SendLeaderboardEvent(kLoadPreviousOccurrenceCompleted, "false"); };

    if (!m_gameCenterLeaderboard) {
        QZOutput::LogRefusal(
            kPluginErrorNotInitialized,
            "[GameCenterLeaderboard] [Native] Unity_LoadPreviousOccurrence - GameCenterLeaderboard is not "
            "initialised "
            "yet.");
        return fail();
    }
    if (!IsLocalPlayerAuthenticated()) {
        QZOutput::LogRefusal(
            kPluginErrorNotAuthenticated,
            "[GameCenterLeaderboard] [Native] Unity_LoadPreviousOccurrence - Player is not authenticated to "
            "GC.");
        return fail();
    }
    // Has to precede the conversion below, which is given the pointer as it stands.
    if (propertiesJoinToIdentifyLeaderboard == nullptr) {
        QZOutput::LogRefusal(kPluginErrorMissingArgument,
                             "[GameCenterLeaderboard] [Native] Unity_LoadPreviousOccurrence - "
                             "propertiesJoinToIdentifyLeaderboard is "
                             "nil.");
        return fail();
    }
    const std::string propertiesJoin = NSStringFromUnityString(propertiesJoinToIdentifyLeaderboard);
    // The find tries cached previous occurrences first, so the join of a previous occurrence can
    // itself be used to step further back. The result is stored under the same ID and replaces the
    // one stepped from, whose join then no longer resolves unless the loaded-leaderboard cache
    // holds it.
    platform::LeaderboardPtr leaderboard = GameCenterLeaderboard::findLeaderboardEqual(propertiesJoin);
    if (!leaderboard) {
        QZOutput::LogRefusal(
            kPluginErrorNotFound,
            "[GameCenterLeaderboard] [Native] Unity_LoadPreviousOccurrence - Leaderboard not found with "
            "propertiesJoinToIdentifyLeaderboard:%@.",
            propertiesJoin);
        return fail();
    }
    // Tested after the find, so on an older system an unknown join is reported as not found and
    // only a known one as not supported.
    if (!IsMacOS11OrLater()) {
        QZOutput::LogRefusal(
            kPluginErrorNotSupported,
            "[GameCenterLeaderboard] [Native] Unity_LoadPreviousOccurrence - This is not available for macOS "
            "older "
            "than 11.");
        return fail();
    }

    // The closure holds the leaderboard itself because its ID is needed for the cache key, and the
    // cache entry it came from may be replaced or reset before the answer arrives.
    leaderboard->loadPreviousOccurrence([hashCode, leaderboard](platform::LeaderboardPtr previousOccurrence,
                                                                platform::ErrorPtr error) {
        // Repeated because other requests may have sent their hash code since this one started.
        SendLeaderboardEvent("SetHashCode", HashCodeText(hashCode));
        if (error) {
            QZOutput::LogError(
                "[GameCenterLeaderboard] [Native] loadPreviousOccurrenceWithCompletionHandler - Operation "
                "finished "
                "with an error.",
                error);
            // An error says nothing about whether an occurrence exists, so the one cached earlier
            // stays.
            SendLeaderboardEvent(kLoadPreviousOccurrenceCompleted, "false");
            return;
        }
        // The key comes from the leaderboard that was asked about, not from the answer: the erase
        // below needs it when no occurrence came back.
        const std::optional<std::string> baseLeaderboardID = leaderboard->baseLeaderboardID();
        if (previousOccurrence) {
            // After a deinitialisation there is no cache to write to; the events still go out.
            if (m_loadedPreviousOccurrence && baseLeaderboardID) {
                (*m_loadedPreviousOccurrence)[*baseLeaderboardID] = previousOccurrence;
            }
            // The check spares other builds the property reads and date texts made just for this
            // line. The event below is sent in every build.
            if (QZOutput::IsDevelopmentBuild()) {
                QZOutput::Log(
                    "[GameCenterLeaderboard] [Native] loadPreviousOccurrenceWithCompletionHandler - "
                    "previousOccurrence.baseLeaderboardID:%@ previousOccurrence.title:%@ "
                    "previousOccurrence.type:%ld "
                    "previousOccurrence.groupIdentifier:%@ previousOccurrence.startDate:%@ "
                    "previousOccurrence.nextStartDate:%@ leaderboard.duration:%f.",
                    previousOccurrence->baseLeaderboardID(), previousOccurrence->title(),
                    previousOccurrence->type(), previousOccurrence->groupIdentifier(),
                    platform::dateDescription(previousOccurrence->startDate()),
                    platform::dateDescription(previousOccurrence->nextStartDate()),
                    previousOccurrence->duration());
            }
            // Sent after the cache write, so a host that uses this join straight from the event
            // can already have it found.
            SendLeaderboardEvent(
                "LoadPreviousOccurrence",
                GameCenterLeaderboard::leaderboardToPropertiesJoinToIdentifyLeaderboard(previousOccurrence));
        } else if (m_loadedPreviousOccurrence && baseLeaderboardID) {
            // No error and no occurrence means there is none now. Dropping the cached one keeps
            // later finds from returning it.
            m_loadedPreviousOccurrence->erase(*baseLeaderboardID);
        }
        QZOutput::Log(
            "[GameCenterLeaderboard] [Native] loadPreviousOccurrenceWithCompletionHandler - Previous "
            "occurrence of "
            "leaderboard %@ loaded.",
            baseLeaderboardID);
        // "true" means only that no error occurred. When no LoadPreviousOccurrence event came
        // before it, the leaderboard has no previous occurrence.
        SendLeaderboardEvent(kLoadPreviousOccurrenceCompleted, "true");
    });
}

// Follows the same checks as LoadPreviousOccurrence but without the version test, so images can be
// requested on older systems too.
void LoadImage(int32_t hashCode, const char* propertiesJoinToIdentifyLeaderboard) {
    SendLeaderboardEvent("SetHashCode", HashCodeText(hashCode));
    auto fail = [] { SendLeaderboardEvent(kLoadImageCompleted, "false"); };

    if (!m_gameCenterLeaderboard) {
        QZOutput::LogRefusal(
            kPluginErrorNotInitialized,
            "[GameCenterLeaderboard] [Native] Unity_LoadImage - GameCenterLeaderboard is not initialised "
            "yet.");
        return fail();
    }
    if (!IsLocalPlayerAuthenticated()) {
        QZOutput::LogRefusal(
            kPluginErrorNotAuthenticated,
            "[GameCenterLeaderboard] [Native] Unity_LoadImage - Player is not authenticated to GC.");
        return fail();
    }
    if (propertiesJoinToIdentifyLeaderboard == nullptr) {
        QZOutput::LogRefusal(
            kPluginErrorMissingArgument,
            "[GameCenterLeaderboard] [Native] Unity_LoadImage - propertiesJoinToIdentifyLeaderboard is nil.");
        return fail();
    }
    const std::string propertiesJoin = NSStringFromUnityString(propertiesJoinToIdentifyLeaderboard);
    // The find covers both caches, so the image of a previous occurrence can be loaded as well.
    // This overload drops the flag that tells which cache matched, since it makes no difference
    // here.
    platform::LeaderboardPtr leaderboard = GameCenterLeaderboard::findLeaderboardEqual(propertiesJoin);
    if (!leaderboard) {
        QZOutput::LogRefusal(kPluginErrorNotFound,
                             "[GameCenterLeaderboard] [Native] Unity_LoadImage - Leaderboard not found with "
                             "propertiesJoinToIdentifyLeaderboard:%@.",
                             propertiesJoin);
        return fail();
    }

    // Only the hash code is captured: the answer is handled without looking at the leaderboard
    // again.
    leaderboard->loadImage([hashCode](platform::ImagePtr image, platform::ErrorPtr error) {
        SendLeaderboardEvent("SetHashCode", HashCodeText(hashCode));
        if (error) {
            QZOutput::LogError(
                "[GameCenterLeaderboard] [Native] loadImageWithCompletionHandler - Operation finished with "
                "an error.",
                error);
            // The image from an earlier load is kept, so after a failed load the size getters
            // still describe that one.
            SendLeaderboardEvent(kLoadImageCompleted, "false");
            return;
        }
        // Stored before the event, so a host that calls the size getters while handling LoadImage
        // reads the size of this image. A null image clears the earlier one, and the getters then
        // answer -1.
        m_lastLoadedImage = image;
        // Without an image the host gets no LoadImage event, only the completed event with "true".
        if (image) SendLeaderboardEvent("LoadImage", ImagePayload(*image));
        QZOutput::Log("[GameCenterLeaderboard] [Native] loadImageWithCompletionHandler - Image loaded.");
        SendLeaderboardEvent(kLoadImageCompleted, "true");
    });
}

// The first representation of the last loaded image, or none (with its line logged) when the getter
// has nothing to answer.
std::optional<platform::ImageRepresentation> LastImageRepresentation(bool height) {
    // The parameter only picks the wording of the log lines; the checks and the result are the
    // same for both getters.
    if (!m_gameCenterLeaderboard) {
        if (height) {
            QZOutput::LogRefusal(
                kPluginErrorNotInitialized,
                "[GameCenterLeaderboard] [Native] Unity_GetLastImageLoadedHeight - GameCenterLeaderboard is "
                "not "
                "initialised yet.");
        } else {
            QZOutput::LogRefusal(
                kPluginErrorNotInitialized,
                "[GameCenterLeaderboard] [Native] Unity_GetLastImageLoadedPixelWidth - GameCenterLeaderboard "
                "is not "
                "initialised yet.");
        }
        return std::nullopt;
    }
    // An image loaded before a sign-out is still held but not reported until the player is
    // authenticated again.
    if (!IsLocalPlayerAuthenticated()) {
        if (height) {
            QZOutput::LogRefusal(
                kPluginErrorNotAuthenticated,
                "[GameCenterLeaderboard] [Native] Unity_GetLastImageLoadedHeight - Player is not "
                "authenticated to GC.");
        } else {
            QZOutput::LogRefusal(
                kPluginErrorNotAuthenticated,
                "[GameCenterLeaderboard] [Native] Unity_GetLastImageLoadedPixelWidth - Player is not "
                "authenticated to "
                "GC.");
        }
        return std::nullopt;
    }
    // Reached when no image has been loaded since initialisation, or when the last load that ended
    // without an error brought none.
    if (!m_lastLoadedImage) {
        if (height) {
            QZOutput::LogError(
                "[GameCenterLeaderboard] [Native] Unity_GetLastImageLoadedHeight - m_lastLoadedImage is "
                "nil.");
        } else {
            QZOutput::LogError(
                "[GameCenterLeaderboard] [Native] Unity_GetLastImageLoadedPixelWidth - m_lastLoadedImage is "
                "nil.");
        }
        return std::nullopt;
    }
    // Kept in a local so that front() below refers to a living element; the caller receives its
    // own copy of it.
    const std::vector<platform::ImageRepresentation> representations = m_lastLoadedImage->representations();
    if (representations.empty()) {
        // Nothing to measure: answered like a missing image rather than with a size of zero.
        if (height) {
            QZOutput::LogError(
                "[GameCenterLeaderboard] [Native] Unity_GetLastImageLoadedHeight - m_lastLoadedImage has no "
                "image "
                "representation.");
        } else {
            QZOutput::LogError(
                "[GameCenterLeaderboard] [Native] Unity_GetLastImageLoadedPixelWidth - m_lastLoadedImage has "
                "no image "
                "representation.");
        }
        return std::nullopt;
    }
    // Only the first representation is reported. An image with one of 512 and one of 1024 pixels,
    // in that order, answers 512.
    return representations.front();
}

}  // namespace

}  // namespace qz

extern "C" {

void Unity_LoadPreviousOccurrence(int32_t hashCode, const char* propertiesJoinToIdentifyLeaderboard) {
    QZ_ON_OWNER_THREAD_OR_RETURN();
    qz::LoadPreviousOccurrence(hashCode, propertiesJoinToIdentifyLeaderboard);
}

void Unity_LoadImage(int32_t hashCode, const char* propertiesJoinToIdentifyLeaderboard) {
    QZ_ON_OWNER_THREAD_OR_RETURN();
    qz::LoadImage(hashCode, propertiesJoinToIdentifyLeaderboard);
}

int32_t Unity_GetLastImageLoadedPixelHeight(void) {
    QZ_ON_OWNER_THREAD_OR_RETURN(0);
    const std::optional<platform::ImageRepresentation> representation = qz::LastImageRepresentation(true);
    return representation ? static_cast<int32_t>(representation->pixelsHigh) : -1;
}

int32_t Unity_GetLastImageLoadedPixelWidth(void) {
    QZ_ON_OWNER_THREAD_OR_RETURN(0);
    const std::optional<platform::ImageRepresentation> representation = qz::LastImageRepresentation(false);
    return representation ? static_cast<int32_t>(representation->pixelsWide) : -1;
}

}  // extern "C"
