// Achievements beyond reporting: loading the local player's progress and the game's descriptions,
// a description's image and the two placeholder images, and the reset. Requests of the local-player
// channel, with the refusals and log lines of that module.

#include "QZMacCore/GameCenterAchievements.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "QZMacCore/CoreUtilities.h"
#include "QZMacCore/GameCenterLocalPlayer.h"
#include "QZMacCore/QZOutput.h"
#include "QZMacCore/ThreadGuard.h"
#include "platform/Base64.h"
#include "platform/ISO8601.h"
#include "platform/JSON.h"
#include "platform/Numbers.h"
#include "platform/Platform.h"

namespace qz {

namespace {

using DescriptionMap = std::unordered_map<std::string, platform::AchievementDescriptionPtr>;

// The descriptions of the last load, by identifier: what a description's image request names.
std::optional<DescriptionMap> m_loadedAchievementDescriptions;
// Written only by the image request's completion and by the two functions that clear module state.
// LastImagePixels reads it, because the image event carries the PNG text but no dimensions.
platform::ImagePtr m_lastLoadedAchievementImage;
// Counts deinitialisations, so that a load started before one does not fill the next one's cache.
uint64_t s_achievementsGeneration = 0;

// Each of these names closes a request, with "true" or "false" as payload. Refusals and platform
// errors send it too, so the game can wait on it whatever the outcome.
constexpr const char* kLoadAchievementsCompleted = "LoadAchievementsCompleted";
constexpr const char* kLoadDescriptionsCompleted = "LoadAchievementDescriptionsCompleted";
constexpr const char* kLoadImageCompleted = "LoadAchievementDescriptionImageCompleted";
constexpr const char* kResetCompleted = "ResetAchievementsCompleted";

void Send(const char* eventName, const std::string& payload) {
    SendLocalPlayerChannelEvent(eventName, payload);
}

// Asked of the platform on each call rather than remembered, so a sign-out between two requests is
// noticed. No local player counts as signed out.
bool IsLocalPlayerAuthenticated() {
    platform::LocalPlayerPtr player = platform::current().localPlayer();
    return player && player->isAuthenticated();
}

// The two refusals every request of this module shares, each logged with the function's name; true
// when the request may go on.
bool MayRequest(const char* function, const char* completedEvent) {
    // The module check comes first, so when both conditions fail the refusal names the missing
    // initialisation and the platform's player is not consulted.
    if (!IsLocalPlayerModuleInitialised()) {
        QZOutput::LogRefusal(kPluginErrorNotInitialized,
                             "[GameCenterLocalPlayer] [Native] %@ - GameCenterLocalPlayer is not initialised yet.",
                             function);
        // The caller has already sent "SetHashCode", so this "false" reaches the game under the
        // right request. A caller that sent it after MayRequest would report refusals under an
        // earlier hash code.
        Send(completedEvent, "false");
        return false;
    }
    if (!IsLocalPlayerAuthenticated()) {
        QZOutput::LogRefusal(kPluginErrorNotAuthenticated,
                             "[GameCenterLocalPlayer] [Native] %@ - Player is not authenticated to GC.", function);
        Send(completedEvent, "false");
        return false;
    }
    return true;
}

// The joins use the separator the module has when the answer comes; after a deinitialisation, the
// one it had when the request started.
std::string SeparatorNow(const std::string& requested) {
    // If a request started with "|" and the module has since been initialised with ";", the answer
    // is joined with ";". If there is no separator by then, "|" is used.
    return m_gameCenterLocalPlayerSeparator.value_or(requested);
}

void AppendNumber(std::string& out, double value) {
    platform::appendShortest(out, value);
}

// identifier, percent complete, completed, last reported date, shows completion banner, player's game
// player ID.
std::string AchievementJoin(const platform::Achievement& achievement, const std::string& separator) {
    std::string join;
    // Only the two identifiers in this join are escaped. With the separator "|", an identifier a|b
    // opens the join as a\|b| and still reads as one field.
    AppendEscapedJoinField(join, achievement.identifier(), separator);
    join += separator;
    AppendNumber(join, achievement.percentComplete());
    join += separator;
    join += TrueFalse(achievement.isCompleted());
    join += separator;
    // A date that gives no text leaves its field empty but keeps its separators, so the fields
    // after it do not shift.
    join += platform::ISO8601DateFormatter().stringFromDate(achievement.lastReportedDate()).value_or("");
    join += separator;
    join += TrueFalse(achievement.showsCompletionBanner());
    join += separator;
    // The last field has no separator after it. Without a player ID the join therefore ends in the
    // separator that precedes this field.
    AppendEscapedJoinField(join, GameCenterLocalPlayer::getGamePlayerID(achievement.player()).value_or(""),
                           separator);
    return join;
}

// A dictionary of texts as compact JSON; the empty text when absent (or not writable).
std::string PropertiesText(const std::optional<std::vector<std::pair<std::string, std::string>>>& properties) {
    // Absent properties skip the writer and give an empty text, while a present but empty list
    // still goes through it as a dictionary.
    if (!properties) return {};
    platform::Value::Dictionary dictionary;
    for (const auto& [key, value] : *properties) dictionary.emplace_back(key, platform::Value(value));
    return platform::writeJSON(platform::Value(std::move(dictionary))).value_or("");
}

// identifier, group identifier, title, achieved description, unachieved description, maximum points,
// hidden, replayable, rarity percent, release state, activity identifier, activity properties.
std::string DescriptionJoin(const platform::AchievementDescription& description, const std::string& separator) {
    std::string join;
    // Adds the field and the separator after it, so it serves every text field except the last. An
    // absent text and an empty one look the same in the join.
    auto text = [&](const std::optional<std::string>& value) {
        AppendEscapedJoinField(join, value.value_or(""), separator);
        join += separator;
    };
    text(description.identifier());
    text(description.groupIdentifier());
    text(description.title());
    text(description.achievedDescription());
    text(description.unachievedDescription());
    join += std::to_string(description.maximumPoints());
    join += separator;
    join += TrueFalse(description.isHidden());
    join += separator;
    join += TrueFalse(description.isReplayable());
    join += separator;
    // An absent rarity or release state leaves an empty field, so the join always has twelve
    // fields and eleven separators. A rarity of 0 is still written, which keeps it distinct from
    // an unknown one.
    if (std::optional<double> rarity = description.rarityPercent()) AppendNumber(join, *rarity);
    join += separator;
    if (std::optional<int64_t> state = description.releaseState()) join += std::to_string(*state);
    join += separator;
    text(description.activityIdentifier());
    // The JSON is escaped like any other text: with "," as separator each comma in it gains a
    // backslash, and its own backslashes are doubled. The reader has to undo this before parsing
    // the JSON.
    AppendEscapedJoinField(join, PropertiesText(description.activityProperties()), separator);
    return join;
}

std::string ImagePayload(const platform::Image& image) {
    // The image is sent as Base64 of its PNG form. One that can't be written as PNG gives an empty
    // payload, which is not treated as an error.
    std::optional<platform::Bytes> png = image.PNGRepresentation();
    if (!png) return {};
    return platform::base64Encode(png->data(), png->size());
}

void LoadAchievements(int32_t hashCode) {
    // Sent before any check, because the refusals in MayRequest rely on it. The completion sends
    // it again, since other requests may have sent their own hash codes before the platform
    // answers.
    Send("SetHashCode", HashCodeText(hashCode));
    if (!MayRequest("Unity_LoadAchievements", kLoadAchievementsCompleted)) return;
    // Copied into the completion as the fallback for SeparatorNow, because the module may have
    // lost its separator by the time the answer comes.
    const std::string separator = m_gameCenterLocalPlayerSeparator.value_or("");
    platform::current().loadAchievements(
        [hashCode, separator](std::optional<std::vector<platform::AchievementPtr>> achievements,
                              platform::ErrorPtr error) {
            Send("SetHashCode", HashCodeText(hashCode));
            if (error) {
                QZOutput::LogError(
                    "[GameCenterLocalPlayer] [Native] loadAchievementsWithCompletionHandler - Operation finished "
                    "with an error.",
                    error);
                // A list that arrives together with an error is ignored: no "LoadAchievement"
                // event goes out for it.
                Send(kLoadAchievementsCompleted, "false");
                return;
            }
            // No list is a player who reported nothing.
            uint64_t count = 0;
            if (achievements) {
                const std::string now = SeparatorNow(separator);
                for (const platform::AchievementPtr& achievement : *achievements) {
                    // Null entries are skipped before the count, so the logged number equals the
                    // number of "LoadAchievement" events sent.
                    if (!achievement) continue;
                    Send("LoadAchievement", AchievementJoin(*achievement, now));
                    ++count;
                }
            }
            QZOutput::Log(
                "[GameCenterLocalPlayer] [Native] loadAchievementsWithCompletionHandler - %lu achievements loaded.",
                count);
            Send(kLoadAchievementsCompleted, "true");
        });
}

void LoadAchievementDescriptions(int32_t hashCode) {
    Send("SetHashCode", HashCodeText(hashCode));
    if (!MayRequest("Unity_LoadAchievementDescriptions", kLoadDescriptionsCompleted)) return;
    const std::string separator = m_gameCenterLocalPlayerSeparator.value_or("");
    // Remembered at the start so the completion can tell whether DropAchievementsModuleState ran
    // in between.
    const uint64_t generation = s_achievementsGeneration;
    platform::current().loadAchievementDescriptions(
        [hashCode, separator, generation](std::optional<std::vector<platform::AchievementDescriptionPtr>> descriptions,
                                          platform::ErrorPtr error) {
            Send("SetHashCode", HashCodeText(hashCode));
            if (error) {
                QZOutput::LogError(
                    "[GameCenterLocalPlayer] [Native] loadAchievementDescriptionsWithCompletionHandler - Operation "
                    "finished with an error.",
                    error);
                // A failed load leaves the cache alone, so the descriptions of an earlier load can
                // still be named in image requests.
                Send(kLoadDescriptionsCompleted, "false");
                return;
            }
            // The last load names the descriptions, so one Game Center no longer lists goes; after a
            // deinitialisation the events still go out, and the cache stays empty.
            DescriptionMap loaded;
            const std::string now = SeparatorNow(separator);
            uint64_t count = 0;
            if (descriptions) {
                for (const platform::AchievementDescriptionPtr& description : *descriptions) {
                    if (!description) continue;
                    // A description without an identifier is still sent to the game but can't be
                    // asked for its image. If an identifier comes twice, both are sent and emplace
                    // keeps the first in the cache.
                    if (std::optional<std::string> identifier = description->identifier()) {
                        loaded.emplace(*identifier, description);
                    }
                    Send("LoadAchievementDescription", DescriptionJoin(*description, now));
                    ++count;
                }
            }
            // Both tests are needed. A load started at generation 0 and answered after a
            // deinitialise and a new initialise finds the module initialised, but the generation
            // is 1, so the old answer stays out of the new cache.
            if (generation == s_achievementsGeneration && IsLocalPlayerModuleInitialised()) {
                // The map is replaced whole, and an answer without a list empties it. This happens
                // before the completed event, so an image request made in response to that event
                // finds the new descriptions.
                m_loadedAchievementDescriptions = std::move(loaded);
            }
            QZOutput::Log(
                "[GameCenterLocalPlayer] [Native] loadAchievementDescriptionsWithCompletionHandler - %lu "
                "achievement descriptions loaded.",
                count);
            Send(kLoadDescriptionsCompleted, "true");
        });
}

// Works only on descriptions cached by LoadAchievementDescriptions, so that load has to finish
// first. The image events don't repeat the identifier; the hash code alone ties them to this
// request.
void LoadAchievementDescriptionImage(int32_t hashCode, const char* identifier) {
    Send("SetHashCode", HashCodeText(hashCode));
    if (!MayRequest("Unity_LoadAchievementDescriptionImage", kLoadImageCompleted)) return;
    if (identifier == nullptr) {
        QZOutput::LogRefusal(kPluginErrorMissingArgument,
                             "[GameCenterLocalPlayer] [Native] Unity_LoadAchievementDescriptionImage - identifier "
                             "is nil.");
        Send(kLoadImageCompleted, "false");
        return;
    }
    const std::string text = NSStringFromUnityString(identifier);
    platform::AchievementDescriptionPtr description;
    // A cache that was never filled and an identifier it doesn't hold both leave the description
    // null and end in the same "not found" refusal. The lookup is an exact match.
    if (m_loadedAchievementDescriptions) {
        auto found = m_loadedAchievementDescriptions->find(text);
        if (found != m_loadedAchievementDescriptions->end()) description = found->second;
    }
    if (!description) {
        QZOutput::LogRefusal(kPluginErrorNotFound,
                             "[GameCenterLocalPlayer] [Native] Unity_LoadAchievementDescriptionImage - Achievement "
                             "description not found with identifier:%@.",
                             text);
        Send(kLoadImageCompleted, "false");
        return;
    }
    description->loadImage([hashCode](platform::ImagePtr image, platform::ErrorPtr error) {
        Send("SetHashCode", HashCodeText(hashCode));
        if (error) {
            QZOutput::LogError(
                "[GameCenterLocalPlayer] [Native] loadImageWithCompletionHandler - Operation finished with an "
                "error.",
                error);
            // After an error the previous image stays in place, so the pixel size calls keep
            // describing that one.
            Send(kLoadImageCompleted, "false");
            return;
        }
        // As the photo: kept even after a deinitialisation, and replaced by an answer without an image.
        m_lastLoadedAchievementImage = image;
        // The image is stored before this event goes out, so the pixel size calls already describe
        // it when the game hears of it. Without an image this event is skipped, yet the request
        // still completes with "true".
        if (image) Send("LoadAchievementDescriptionImage", ImagePayload(*image));
        QZOutput::Log("[GameCenterLocalPlayer] [Native] loadImageWithCompletionHandler - Achievement image loaded.");
        Send(kLoadImageCompleted, "true");
    });
}

// Leaves the cached descriptions and the last image as they are, so image requests keep working
// after a reset without a new load.
void ResetAchievements(int32_t hashCode) {
    Send("SetHashCode", HashCodeText(hashCode));
    if (!MayRequest("Unity_ResetAchievements", kResetCompleted)) return;
    platform::current().resetAchievements([hashCode](platform::ErrorPtr error) {
        Send("SetHashCode", HashCodeText(hashCode));
        if (error) {
            QZOutput::LogError(
                "[GameCenterLocalPlayer] [Native] resetAchievementsWithCompletionHandler - Operation finished with "
                "an error.",
                error);
            Send(kResetCompleted, "false");
            return;
        }
        QZOutput::Log("[GameCenterLocalPlayer] [Native] resetAchievementsWithCompletionHandler - Achievements reset.");
        Send(kResetCompleted, "true");
    });
}

// pixelsHigh or pixelsWide of the last image's first representation; 0 (with a line) when there is
// nothing to measure.
int32_t LastImagePixels(bool height) {
    const char* function = height ? "Unity_GetLastAchievementImageLoadedPixelHeight"
                                  : "Unity_GetLastAchievementImageLoadedPixelWidth";
    // Sign-in is not required, since only the stored image is read. Initialisation is, even though
    // an image may have been stored after a deinitialise.
    if (!IsLocalPlayerModuleInitialised()) {
        QZOutput::LogRefusal(kPluginErrorNotInitialized,
                             "[GameCenterLocalPlayer] [Native] %@ - GameCenterLocalPlayer is not initialised yet.",
                             function);
        return 0;
    }
    if (!m_lastLoadedAchievementImage) {
        QZOutput::LogError("[GameCenterLocalPlayer] [Native] %@ - m_lastLoadedAchievementImage is nil.", function);
        return 0;
    }
    const std::vector<platform::ImageRepresentation> representations = m_lastLoadedAchievementImage->representations();
    // Tested before front(), which is undefined on an empty vector.
    if (representations.empty()) {
        QZOutput::LogError(
            "[GameCenterLocalPlayer] [Native] %@ - m_lastLoadedAchievementImage has no image representation.",
            function);
        return 0;
    }
    return static_cast<int32_t>(height ? representations.front().pixelsHigh : representations.front().pixelsWide);
}

// Answers directly, with no hash code or events, and works while signed out. Null means a refusal
// or no image from the platform; an image without a PNG form passes an empty text to
// MarshallString instead.
char* PlaceholderImage(bool completed) {
    if (!IsLocalPlayerModuleInitialised()) {
        QZOutput::LogRefusal(kPluginErrorNotInitialized,
                             "[GameCenterLocalPlayer] [Native] Unity_GetAchievementPlaceholderImage - "
                             "GameCenterLocalPlayer is not initialised yet.");
        return nullptr;
    }
    platform::Platform& p = platform::current();
    platform::ImagePtr image = completed ? p.placeholderCompletedAchievementImage() : p.incompleteAchievementImage();
    if (!image) {
        QZOutput::LogError(
            "[GameCenterLocalPlayer] [Native] Unity_GetAchievementPlaceholderImage - The platform gave no image.");
        return nullptr;
    }
    return MarshallString(ImagePayload(*image));
}

// The length of the UTF-8 sequence that starts the text (1 for anything that is not a lead byte).
size_t FirstCharacterLength(std::string_view text) {
    // A length of 0 gives AppendEscapedJoinField an empty first character, which turns separator
    // escaping off and leaves only backslashes escaped.
    if (text.empty()) return 0;
    const auto lead = static_cast<unsigned char>(text.front());
    size_t length = 1;
    // The tests run from the highest lead byte down, so each range is caught by its own branch.
    // "|" (7C) gives 1, and "→" (E2 86 92) passes the E0 test and gives 3.
    if (lead >= 0xF0) {
        length = 4;
    } else if (lead >= 0xE0) {
        length = 3;
    } else if (lead >= 0xC0) {
        length = 2;
    }
    // A sequence cut short by the end of the text counts as one byte, so the length never exceeds
    // what is there.
    return length <= text.size() ? length : 1;
}

}  // namespace

void AppendEscapedJoinField(std::string& out, std::string_view text, std::string_view separator) {
    // The whole character is matched, not just its lead byte. With "→" (E2 86 92) as separator, a
    // "€" (E2 82 AC) in the text shares the first byte but is left unescaped.
    const std::string_view first = separator.substr(0, FirstCharacterLength(separator));
    // Most texts hold neither character: they are copied a stretch at a time.
    size_t from = 0;
    while (from < text.size()) {
        const size_t backslash = text.find('\\', from);
        // An empty search text would match at once with length 0, and the loop would never
        // advance, so an empty separator counts as not found.
        const size_t found = first.empty() ? std::string_view::npos : text.find(first, from);
        // npos is the largest size_t, so the minimum picks whichever character was found, or npos
        // when neither was. For a|b\c with separator "|" the stops are 1 and then 3, giving
        // a\|b\\c.
        const size_t at = std::min(backslash, found);
        if (at == std::string_view::npos) break;
        out.append(text.substr(from, at - from));
        out += '\\';
        // If the separator itself starts with a backslash, both searches stop at the same place
        // and the character is escaped once, not twice.
        const size_t length = at == backslash ? 1 : first.size();
        out.append(text.substr(at, length));
        // Continues after the escaped character; starting on it again would find it forever.
        from = at + length;
    }
    // When the text ended in an escaped character, from equals its size and substr gives an empty
    // piece.
    out.append(text.substr(from));
}

void DropAchievementsModuleState() {
    m_loadedAchievementDescriptions.reset();
    m_lastLoadedAchievementImage.reset();
    // Counted up rather than set to a fixed value, so description loads still outstanding no
    // longer match and can't refill the cache just cleared.
    ++s_achievementsGeneration;
}

void ResetAchievementsState() {
    m_loadedAchievementDescriptions.reset();
    m_lastLoadedAchievementImage.reset();
    // Returns to the starting value instead of counting on. A load outstanding since generation 0
    // would match again, so this can't stand in for DropAchievementsModuleState.
    s_achievementsGeneration = 0;
}

}  // namespace qz

extern "C" {

void Unity_LoadAchievements(int32_t hashCode) {
    // Comes before anything else because the cache, the last image and the generation count are
    // plain globals without a lock.
    QZ_ON_OWNER_THREAD_OR_RETURN();
    qz::LoadAchievements(hashCode);
}

void Unity_LoadAchievementDescriptions(int32_t hashCode) {
    QZ_ON_OWNER_THREAD_OR_RETURN();
    qz::LoadAchievementDescriptions(hashCode);
}

void Unity_LoadAchievementDescriptionImage(int32_t hashCode, const char* identifier) {
    QZ_ON_OWNER_THREAD_OR_RETURN();
    qz::LoadAchievementDescriptionImage(hashCode, identifier);
}

int32_t Unity_GetLastAchievementImageLoadedPixelHeight(void) {
    // The argument is what the caller gets when the guard turns the call away, the same 0 as when
    // there is no image to measure.
    QZ_ON_OWNER_THREAD_OR_RETURN(0);
    return qz::LastImagePixels(true);
}

int32_t Unity_GetLastAchievementImageLoadedPixelWidth(void) {
    QZ_ON_OWNER_THREAD_OR_RETURN(0);
    return qz::LastImagePixels(false);
}

char* Unity_GetAchievementPlaceholderImage(uint8_t completed) {
    QZ_ON_OWNER_THREAD_OR_RETURN(nullptr);
    // Any nonzero byte selects the completed placeholder, not just 1.
    return qz::PlaceholderImage(completed != 0);
}

void Unity_ResetAchievements(int32_t hashCode) {
    QZ_ON_OWNER_THREAD_OR_RETURN();
    qz::ResetAchievements(hashCode);
}

}  // extern "C"
