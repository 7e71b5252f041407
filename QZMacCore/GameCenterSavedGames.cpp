// Saved games: the player's games kept by name in their iCloud account, with the versions a conflict
// leaves, and the listener's news of changes from other devices. Reports on the saved-games channel;
// the bytes cross as a pointer and a length, lent for the call, both ways.

#include "QZMacCore/GameCenterSavedGames.h"

#include <new>
#include <optional>
#include <stdexcept>
#include <unordered_map>

#include "QZMacCore/CoreUtilities.h"
#include "QZMacCore/LocalPlayerListener.h"
#include "QZMacCore/ModuleState.h"
#include "QZMacCore/QZOutput.h"
#include "QZMacCore/RequestErrors.h"
#include "QZMacCore/ThreadGuard.h"
#include "platform/ISO8601.h"
#include "platform/Platform.h"

namespace qz {

namespace {

HostEventCallback m_unityGameCenterSavedGamesCallback = nullptr;
SavedGameDataCallback m_savedGameDataCallback = nullptr;
std::optional<std::string> m_gameCenterSavedGamesSeparator;
bool m_isGameCenterSavedGamesInitialised = false;
// Join -> the version it names: every version the platform handed over since initialisation, less
// those a fetch no longer listed and those resolved or deleted.
std::optional<std::unordered_map<std::string, platform::SavedGamePtr>> m_savedGames;

constexpr const char* kFetchSavedGamesCompleted = "FetchSavedGamesCompleted";
constexpr const char* kSaveGameDataCompleted = "SaveGameDataCompleted";
constexpr const char* kLoadSavedGameDataCompleted = "LoadSavedGameDataCompleted";
constexpr const char* kDeleteSavedGamesCompleted = "DeleteSavedGamesCompleted";
constexpr const char* kResolveConflictingSavedGamesCompleted = "ResolveConflictingSavedGamesCompleted";

void SendSavedGamesEvent(const char* eventName, const std::string& payload) {
    request_errors::ObserveEvent(RequestChannel::SavedGames, eventName, payload.c_str());
    SendEvent(m_unityGameCenterSavedGamesCallback, eventName, payload);
}

void remember(const platform::SavedGamePtr& savedGame, const std::string& join) {
    if (!m_isGameCenterSavedGamesInitialised || !savedGame) return;
    if (!m_savedGames) m_savedGames.emplace();
    (*m_savedGames)[join] = savedGame;
}

void forget(const platform::SavedGamePtr& savedGame) {
    if (!m_savedGames) return;
    for (auto it = m_savedGames->begin(); it != m_savedGames->end();) {
        it = it->second == savedGame ? m_savedGames->erase(it) : std::next(it);
    }
}

void forgetName(const std::string& name) {
    if (!m_savedGames) return;
    for (auto it = m_savedGames->begin(); it != m_savedGames->end();) {
        it = it->second->name() == name ? m_savedGames->erase(it) : std::next(it);
    }
}

platform::SavedGamePtr find(const std::string& join) {
    if (!m_savedGames) return nullptr;
    auto found = m_savedGames->find(join);
    return found == m_savedGames->end() ? nullptr : found->second;
}

// A game's bytes, copied once: the plug-in's only copy of them, handed to the platform as it is.
// Null when the memory for the copy cannot be had: the request then fails instead of the game.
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

// The refusal of a data argument: null bytes with a length, or a negative length.
const char* dataRefusal(const uint8_t* data, int64_t length) {
    if (length < 0) return "length is negative.";
    if (data == nullptr && length > 0) return "data is nil.";
    return nullptr;
}

bool refuseNotInitialised(const char* exportName, const char* completed) {
    if (m_isGameCenterSavedGamesInitialised) return false;
    QZOutput::LogRefusal(kPluginErrorNotInitialized,
                         "[GameCenterSavedGames] [Native] %@ - GameCenterSavedGames is not initialised yet.",
                         exportName);
    SendSavedGamesEvent(completed, "false");
    return true;
}

void refuse(PluginErrorCode code, const char* exportName, const std::string& why, const char* completed) {
    QZOutput::LogRefusal(code, "[GameCenterSavedGames] [Native] %@ - %@", exportName, why);
    SendSavedGamesEvent(completed, "false");
}

// Lent for the callback: never null, also for no bytes.
void lendData(int32_t hashCode, const std::string& join, const platform::DataPtr& data) {
    static const uint8_t kNoBytes = 0;
    SavedGameDataCallback callback = m_savedGameDataCallback;
    if (callback == nullptr) return;
    const size_t length = data ? data->length() : 0;
    const uint8_t* bytes = length ? data->bytes() : &kNoBytes;
    callback(hashCode, join.c_str(), bytes, static_cast<int64_t>(length));
}

}  // namespace

std::string savedGameToSavedGameJoin(const platform::SavedGamePtr& savedGame) {
    if (!savedGame) return {};
    const platform::OptionalDate date = savedGame->modificationDate();
    const std::optional<std::string> dateText =
        date ? std::optional<std::string>(platform::formatRFC3339Precise(*date)) : std::nullopt;
    const std::optional<std::string>& separator = m_gameCenterSavedGamesSeparator;
    return format("%@%@%@%@%@", savedGame->name(), separator, savedGame->deviceName(), separator, dateText);
}

void SavedGamesDidModify(const platform::SavedGamePtr& savedGame) {
    if (!savedGame) return;
    const std::string join = savedGameToSavedGameJoin(savedGame);
    QZOutput::Log("[GameCenterSavedGames] [Native] player:didModifySavedGame: - %@ was saved on %@.",
                  savedGame->name(), savedGame->deviceName());
    remember(savedGame, join);
    SendSavedGamesEvent("DidModifySavedGame", join);
}

void SavedGamesHaveConflict(const std::vector<platform::SavedGamePtr>& savedGames) {
    QZOutput::Log("[GameCenterSavedGames] [Native] player:hasConflictingSavedGames: - %lu versions conflict.",
                  static_cast<uint64_t>(savedGames.size()));
    for (const platform::SavedGamePtr& savedGame : savedGames) {
        if (!savedGame) continue;
        const std::string join = savedGameToSavedGameJoin(savedGame);
        remember(savedGame, join);
        SendSavedGamesEvent("HasConflictingSavedGame", join);
    }
    SendSavedGamesEvent("HasConflictingSavedGamesCompleted", "true");
}

void ResetSavedGamesState() {
    m_unityGameCenterSavedGamesCallback = nullptr;
    m_savedGameDataCallback = nullptr;
    m_gameCenterSavedGamesSeparator.reset();
    m_isGameCenterSavedGamesInitialised = false;
    m_savedGames.reset();
}

}  // namespace qz

using qz::QZOutput;

extern "C" {

void Unity_InitialiseGameCenterSavedGames(HostEventCallback unityCallback, SavedGameDataCallback dataCallback,
                                          const char* separator) {
    QZ_ON_OWNER_THREAD_OR_RETURN();
    const char* missing = unityCallback == nullptr  ? "unityCallback is nil."
                          : dataCallback == nullptr ? "dataCallback is nil."
                          : separator == nullptr    ? "separator is nil."
                                                    : nullptr;
    if (missing) {
        QZOutput::LogRefusal(qz::kPluginErrorMissingArgument,
                             "[GameCenterSavedGames] [Native] Unity_InitialiseGameCenterSavedGames - %@",
                             std::string(missing));
        return;
    }
    if (qz::m_isGameCenterSavedGamesInitialised) {
        QZOutput::LogError(
            "[GameCenterSavedGames] [Native] Unity_InitialiseGameCenterSavedGames - GameCenterSavedGames is "
            "already "
            "initialised.");
        return;
    }
    qz::m_unityGameCenterSavedGamesCallback = unityCallback;
    qz::m_savedGameDataCallback = dataCallback;
    qz::m_gameCenterSavedGamesSeparator = qz::NSStringFromUnityString(separator);
    qz::m_isGameCenterSavedGamesInitialised = true;
    qz::local_player_listener::Require(qz::local_player_listener::kSavedGames);
    QZOutput::Log(
        "[GameCenterSavedGames] [Native] Unity_InitialiseGameCenterSavedGames - Listening for saved games "
        "changed "
        "on other devices.");
}

void Unity_DeinitialiseGameCenterSavedGames(void) {
    QZ_ON_OWNER_THREAD_OR_RETURN();
    if (!qz::m_isGameCenterSavedGamesInitialised) {
        QZOutput::LogRefusal(qz::kPluginErrorNotInitialized,
                             "[GameCenterSavedGames] [Native] Unity_DeinitialiseGameCenterSavedGames - "
                             "GameCenterSavedGames is not initialised yet.");
        return;
    }
    // The callbacks stay: a request still outstanding reports to them when the platform answers.
    qz::local_player_listener::Release(qz::local_player_listener::kSavedGames);
    qz::m_isGameCenterSavedGamesInitialised = false;
    qz::m_savedGames.reset();
    QZOutput::Log(
        "[GameCenterSavedGames] [Native] Unity_DeinitialiseGameCenterSavedGames - Deinitialisation "
        "completed.");
}

void Unity_FetchSavedGames(int32_t hashCode) {
    QZ_ON_OWNER_THREAD_OR_RETURN();
    qz::SendSavedGamesEvent("SetHashCode", qz::HashCodeText(hashCode));
    if (qz::refuseNotInitialised("Unity_FetchSavedGames", qz::kFetchSavedGamesCompleted)) return;
    platform::LocalPlayerPtr player = platform::current().localPlayer();
    if (!player) {
        return qz::refuse(qz::kPluginErrorFailed, "Unity_FetchSavedGames", "There is no local player.",
                          qz::kFetchSavedGamesCompleted);
    }
    player->fetchSavedGames([hashCode](std::optional<std::vector<platform::SavedGamePtr>> savedGames,
                                       platform::ErrorPtr error) {
        qz::SendSavedGamesEvent("SetHashCode", qz::HashCodeText(hashCode));
        if (error) {
            QZOutput::LogError(
                "[GameCenterSavedGames] [Native] fetchSavedGames - Operation finished with an error.", error);
            qz::SendSavedGamesEvent(qz::kFetchSavedGamesCompleted, "false");
            return;
        }
        const std::vector<platform::SavedGamePtr> fetched =
            savedGames.value_or(std::vector<platform::SavedGamePtr>{});
        QZOutput::Log("[GameCenterSavedGames] [Native] fetchSavedGames - %lu versions fetched.",
                      static_cast<uint64_t>(fetched.size()));
        // What the account holds now: versions no longer in it are forgotten.
        if (qz::m_isGameCenterSavedGamesInitialised) qz::m_savedGames.emplace();
        for (const platform::SavedGamePtr& savedGame : fetched) {
            if (!savedGame) continue;
            const std::string join = qz::savedGameToSavedGameJoin(savedGame);
            qz::remember(savedGame, join);
            qz::SendSavedGamesEvent("FetchSavedGame", join);
        }
        qz::SendSavedGamesEvent(qz::kFetchSavedGamesCompleted, "true");
    });
}

void Unity_SaveGameData(int32_t hashCode, const uint8_t* data, int64_t length, const char* name) {
    QZ_ON_OWNER_THREAD_OR_RETURN();
    qz::SendSavedGamesEvent("SetHashCode", qz::HashCodeText(hashCode));
    constexpr const char* kExport = "Unity_SaveGameData";
    if (qz::refuseNotInitialised(kExport, qz::kSaveGameDataCompleted)) return;
    if (name == nullptr) {
        return qz::refuse(qz::kPluginErrorMissingArgument, kExport, "name is nil.",
                          qz::kSaveGameDataCompleted);
    }
    if (const char* refusal = qz::dataRefusal(data, length)) {
        return qz::refuse(qz::kPluginErrorMissingArgument, kExport, refusal, qz::kSaveGameDataCompleted);
    }
    platform::LocalPlayerPtr player = platform::current().localPlayer();
    if (!player) {
        return qz::refuse(qz::kPluginErrorFailed, kExport, "There is no local player.",
                          qz::kSaveGameDataCompleted);
    }
    const std::string nameText = qz::NSStringFromUnityString(name);
    platform::DataPtr copy = qz::copyData(data, length);
    if (!copy) {
        return qz::refuse(qz::kPluginErrorFailed, kExport, "There is no memory for a copy of the data.",
                          qz::kSaveGameDataCompleted);
    }
    player->saveGameData(
        std::move(copy), nameText,
        [hashCode, length](platform::SavedGamePtr savedGame, platform::ErrorPtr error) {
            qz::SendSavedGamesEvent("SetHashCode", qz::HashCodeText(hashCode));
            if (error) {
                QZOutput::LogError(
                    "[GameCenterSavedGames] [Native] saveGameData - Operation finished with an error.",
                    error);
                qz::SendSavedGamesEvent(qz::kSaveGameDataCompleted, "false");
                return;
            }
            if (!savedGame) {
                QZOutput::LogError(
                    "[GameCenterSavedGames] [Native] saveGameData - The platform gave no saved game.");
                qz::SendSavedGamesEvent(qz::kSaveGameDataCompleted, "false");
                return;
            }
            const std::string join = qz::savedGameToSavedGameJoin(savedGame);
            QZOutput::Log("[GameCenterSavedGames] [Native] saveGameData - %ld bytes saved as %@.", length,
                          savedGame->name());
            qz::remember(savedGame, join);
            qz::SendSavedGamesEvent("SaveGameData", join);
            qz::SendSavedGamesEvent(qz::kSaveGameDataCompleted, "true");
        });
}

void Unity_LoadSavedGameData(int32_t hashCode, const char* savedGameJoin) {
    QZ_ON_OWNER_THREAD_OR_RETURN();
    qz::SendSavedGamesEvent("SetHashCode", qz::HashCodeText(hashCode));
    constexpr const char* kExport = "Unity_LoadSavedGameData";
    if (qz::refuseNotInitialised(kExport, qz::kLoadSavedGameDataCompleted)) return;
    if (savedGameJoin == nullptr) {
        return qz::refuse(qz::kPluginErrorMissingArgument, kExport, "savedGameJoin is nil.",
                          qz::kLoadSavedGameDataCompleted);
    }
    const std::string join = qz::NSStringFromUnityString(savedGameJoin);
    platform::SavedGamePtr savedGame = qz::find(join);
    if (!savedGame) {
        return qz::refuse(qz::kPluginErrorNotFound, kExport,
                          qz::format("Saved game not found with savedGameJoin:%@.", join),
                          qz::kLoadSavedGameDataCompleted);
    }
    savedGame->loadData([hashCode, join](platform::DataPtr data, platform::ErrorPtr error) {
        qz::SendSavedGamesEvent("SetHashCode", qz::HashCodeText(hashCode));
        if (error) {
            QZOutput::LogError("[GameCenterSavedGames] [Native] loadData - Operation finished with an error.",
                               error);
            qz::SendSavedGamesEvent(qz::kLoadSavedGameDataCompleted, "false");
            return;
        }
        QZOutput::Log("[GameCenterSavedGames] [Native] loadData - %lu bytes loaded.",
                      static_cast<uint64_t>(data ? data->length() : 0));
        qz::lendData(hashCode, join, data);
        qz::SendSavedGamesEvent(qz::kLoadSavedGameDataCompleted, "true");
    });
}

void Unity_DeleteSavedGames(int32_t hashCode, const char* name) {
    QZ_ON_OWNER_THREAD_OR_RETURN();
    qz::SendSavedGamesEvent("SetHashCode", qz::HashCodeText(hashCode));
    constexpr const char* kExport = "Unity_DeleteSavedGames";
    if (qz::refuseNotInitialised(kExport, qz::kDeleteSavedGamesCompleted)) return;
    if (name == nullptr) {
        return qz::refuse(qz::kPluginErrorMissingArgument, kExport, "name is nil.",
                          qz::kDeleteSavedGamesCompleted);
    }
    platform::LocalPlayerPtr player = platform::current().localPlayer();
    if (!player) {
        return qz::refuse(qz::kPluginErrorFailed, kExport, "There is no local player.",
                          qz::kDeleteSavedGamesCompleted);
    }
    const std::string nameText = qz::NSStringFromUnityString(name);
    player->deleteSavedGamesWithName(nameText, [hashCode, nameText](platform::ErrorPtr error) {
        qz::SendSavedGamesEvent("SetHashCode", qz::HashCodeText(hashCode));
        if (error) {
            QZOutput::LogError(
                "[GameCenterSavedGames] [Native] deleteSavedGamesWithName - Operation finished with an "
                "error.",
                error);
            qz::SendSavedGamesEvent(qz::kDeleteSavedGamesCompleted, "false");
            return;
        }
        QZOutput::Log(
            "[GameCenterSavedGames] [Native] deleteSavedGamesWithName - Every version of %@ deleted.",
            nameText);
        qz::forgetName(nameText);
        qz::SendSavedGamesEvent(qz::kDeleteSavedGamesCompleted, "true");
    });
}

void Unity_ResolveConflictingSavedGames(int32_t hashCode, const char* const* savedGameJoins, int32_t count,
                                        const uint8_t* data, int64_t length) {
    QZ_ON_OWNER_THREAD_OR_RETURN();
    qz::SendSavedGamesEvent("SetHashCode", qz::HashCodeText(hashCode));
    constexpr const char* kExport = "Unity_ResolveConflictingSavedGames";
    constexpr const char* kCompleted = qz::kResolveConflictingSavedGamesCompleted;
    if (qz::refuseNotInitialised(kExport, kCompleted)) return;
    if (savedGameJoins == nullptr || count <= 0) {
        return qz::refuse(qz::kPluginErrorMissingArgument, kExport, "savedGameJoins is nil or empty.",
                          kCompleted);
    }
    if (const char* refusal = qz::dataRefusal(data, length)) {
        return qz::refuse(qz::kPluginErrorMissingArgument, kExport, refusal, kCompleted);
    }
    std::vector<platform::SavedGamePtr> versions;
    versions.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        if (savedGameJoins[i] == nullptr) {
            return qz::refuse(qz::kPluginErrorMissingArgument, kExport,
                              qz::format("savedGameJoins[%d] is nil.", i), kCompleted);
        }
        const std::string join = qz::NSStringFromUnityString(savedGameJoins[i]);
        platform::SavedGamePtr savedGame = qz::find(join);
        if (!savedGame) {
            return qz::refuse(qz::kPluginErrorNotFound, kExport,
                              qz::format("Saved game not found with savedGameJoin:%@.", join), kCompleted);
        }
        versions.push_back(std::move(savedGame));
    }
    platform::LocalPlayerPtr player = platform::current().localPlayer();
    if (!player) return qz::refuse(qz::kPluginErrorFailed, kExport, "There is no local player.", kCompleted);
    platform::DataPtr copy = qz::copyData(data, length);
    if (!copy)
        return qz::refuse(qz::kPluginErrorFailed, kExport, "There is no memory for a copy of the data.",
                          kCompleted);
    player->resolveConflictingSavedGames(
        versions, std::move(copy),
        [hashCode, versions](std::optional<std::vector<platform::SavedGamePtr>> savedGames,
                             platform::ErrorPtr error) {
            qz::SendSavedGamesEvent("SetHashCode", qz::HashCodeText(hashCode));
            if (error) {
                QZOutput::LogError(
                    "[GameCenterSavedGames] [Native] resolveConflictingSavedGames - Operation finished with "
                    "an error.",
                    error);
                qz::SendSavedGamesEvent(kCompleted, "false");
                return;
            }
            const std::vector<platform::SavedGamePtr> answer =
                savedGames.value_or(std::vector<platform::SavedGamePtr>{});
            QZOutput::Log(
                "[GameCenterSavedGames] [Native] resolveConflictingSavedGames - %lu versions resolved, %lu "
                "remain.",
                static_cast<uint64_t>(versions.size()),
                static_cast<uint64_t>(answer.empty() ? 0 : answer.size() - 1));
            for (const platform::SavedGamePtr& resolved : versions) qz::forget(resolved);
            for (const platform::SavedGamePtr& savedGame : answer) {
                if (!savedGame) continue;
                const std::string join = qz::savedGameToSavedGameJoin(savedGame);
                qz::remember(savedGame, join);
                qz::SendSavedGamesEvent("ResolveConflictingSavedGame", join);
            }
            qz::SendSavedGamesEvent(kCompleted, "true");
        });
}

}  // extern "C"
