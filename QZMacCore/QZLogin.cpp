#include "QZMacCore/QZLogin.h"
#include "QZMacCore/ThreadGuard.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "QZMacCore/CoreUtilities.h"
#include "QZMacCore/Format.h"
#include "QZMacCore/ModuleState.h"
#include "QZMacCore/RequestErrors.h"
#include "platform/Platform.h"

namespace qz {

namespace login {

namespace {

// Static storage: zero at load, and the game may keep the pointer for the life of the process.
AuthenticationData s_authenticationDataStorage{};

// Whether the game has been allowed to read the record's two texts: true once busy went false after
// they were written. Texts a later completion replaces while still busy were never the game's, so
// the module frees them instead of leaking them.
bool s_textsHandedOver = true;

// Counts resets. A request remembers the count it was made under; its answer after a reset belongs
// to no one and is dropped, so it neither ends a request made since nor replaces the record's texts.
uint64_t s_resets = 0;

platform::LocalPlayerPtr LocalPlayer() {
    return platform::current().localPlayer();
}

bool IsAuthenticated(const platform::LocalPlayerPtr& player) {
    return player && player->isAuthenticated();
}

// A zero-filled heap copy of the bytes; the length is what the game goes by.
void CopyBytes(const std::optional<platform::Bytes>& bytes, uint8_t*& buffer, int32_t& length) {
    const size_t size = bytes ? bytes->size() : 0;
    // Absent bytes leave a null buffer and length 0. The length is set last, so a failed
    // allocation gives the same pair and never a length without a buffer.
    buffer = nullptr;
    length = 0;
    if (!bytes) return;
    buffer = static_cast<uint8_t*>(std::calloc(size, 1));
    if (buffer == nullptr) return;
    if (size > 0) std::memcpy(buffer, bytes->data(), size);
    length = static_cast<int32_t>(size);
}

// Empties the record under two ownership rules. Texts are freed only while the game has not been
// allowed to read them; after that their pointers are merely dropped. The signature and salt stay
// the module's and are freed here each time, so a pointer to them is good only until the next
// completion or reset.
void ResetRecord(AuthenticationData& record) {
    if (!s_textsHandedOver) {
        std::free(record.publicKeyUrl);
        std::free(record.errorDescription);
    }
    record.publicKeyUrl = nullptr;
    record.errorDescription = nullptr;
    record.signatureLength = 0;
    record.saltLength = 0;
    record.timestamp = 0;
    std::free(record.signature);
    record.signature = nullptr;
    std::free(record.salt);
    record.salt = nullptr;
}

}  // namespace

bool s_isBusy = false;
int32_t s_outstandingRequests = 0;
bool s_useGamePlayerID = false;
AuthenticationData* const s_authenticationData = &s_authenticationDataStorage;
std::string s_previousErrorDomain = "QZLoginErrorDomain";
// No outcome code of this module is -1, so this value means that no request has been answered yet.
int32_t s_previousErrorCode = -1;
std::shared_ptr<AchievementHelper> m_wrapper;

namespace {

// A field of the player-names message: a backslash goes before each ",", "|" and backslash, so that
// a name a player chose can neither cut its record nor forge another one. Names without them go out
// as they are. UTF-8 never uses these bytes inside a longer character.
void AppendPlayerNamesField(std::string& payload, const std::string& field) {
    for (const char c : field) {
        if (c == '\\' || c == ',' || c == '|') payload += '\\';
        payload += c;
    }
}

}  // namespace

std::optional<std::string> PlayerAccountId(const platform::PlayerPtr& player) {
    if (!player) return std::nullopt;
    // Systems below 10.14.6 use the older player ID whatever s_useGamePlayerID says; the flag
    // chooses between the two newer ids only from that version on.
    if (!IsSystemAtLeast(10, 14, 6)) return player->playerID();
    return s_useGamePlayerID ? player->gamePlayerID() : player->teamPlayerID();
}

std::optional<std::string> AccountId() {
    platform::LocalPlayerPtr player = LocalPlayer();
    if (!IsAuthenticated(player)) return std::nullopt;
    return PlayerAccountId(player);
}

std::optional<std::string> LoginRequestResult(const std::string& domain, int32_t code, bool notify) {
    s_previousErrorDomain = domain;
    s_previousErrorCode = code;
    std::optional<std::string> text;
    if (notify) {
        text = domain + "\n" + std::to_string(code);
        if (std::optional<std::string> accountId = AccountId()) *text += "\n" + *accountId;
    }
    // Overlapping requests: the record is the game's to read only when the last one has answered.
    s_isBusy = s_outstandingRequests > 0;
    // From here the game may hold the text pointers, so the next ResetRecord must leave the texts
    // themselves alone.
    if (!s_isBusy) s_textsHandedOver = true;
    return text;
}

// The count drops first because LoginRequestResult derives busy from it. With two requests
// running, the first answer takes the count from 2 to 1 and busy stays true; the second frees the
// first answer's texts, takes the count to 0 and opens its own texts to the game.
void CompletionHandler(std::optional<std::string> publicKeyUrl, std::optional<platform::Bytes> signature,
                       std::optional<platform::Bytes> salt, uint64_t timestamp, platform::ErrorPtr error) {
    // A completion of a request started before the module was reset owes nothing to the count.
    if (s_outstandingRequests > 0) --s_outstandingRequests;

    AuthenticationData& record = *s_authenticationData;
    // Must run before the flag below is cleared: the flag still describes the old texts here, and
    // clearing it first would free texts the game may be holding.
    ResetRecord(record);
    s_textsHandedOver = false;

    if (error) {
        const std::string description = error->description();
        record.errorDescription = MarshallString(std::string_view(description));
        // Before busy goes false, which is when the game reads the outcome.
        request_errors::ReportUnhashed("IdentityVerification", error);
        // s_isBusy is passed by value, so notify carries the state from before this call changes
        // it. It is false for an answer that arrives after ResetLoginState with no new request
        // begun, and then no text is composed.
        LoginRequestResult(ERROR_DOMAIN_QZLOGIN, kLoginPlatformError, s_isBusy);
        platform::current().log(
            format("Received 'generateIdentityVerificationSignature' callback, error: %@", description));
        return;
    }

    record.publicKeyUrl = MarshallString(publicKeyUrl);
    CopyBytes(signature, record.signature, record.signatureLength);
    CopyBytes(salt, record.salt, record.saltLength);
    record.timestamp = timestamp;
    // Comes after the last field is written, since this call may lower busy and so declare the
    // record complete.
    LoginRequestResult(ERROR_DOMAIN_QZLOGIN, kLoginSucceeded, s_isBusy);
}

}  // namespace login

void ResetLoginState() {
    using namespace login;
    ResetRecord(*s_authenticationData);
    s_textsHandedOver = true;
    s_isBusy = false;
    s_outstandingRequests = 0;
    s_useGamePlayerID = false;
    s_previousErrorDomain = "QZLoginErrorDomain";
    s_previousErrorCode = -1;
    m_wrapper.reset();
    ++s_resets;
}

}  // namespace qz

using namespace qz::login;

extern "C" {

void QZLoginInitialise(intptr_t /*unused*/, uint8_t useGamePlayerID) {
    QZ_ON_OWNER_THREAD_OR_RETURN();
    s_isBusy = true;
    s_useGamePlayerID = useGamePlayerID != 0;

    platform::LocalPlayerPtr player = LocalPlayer();
    if (!IsAuthenticated(player)) {
        qz::request_errors::ReportUnhashedRefusal("IdentityVerification", qz::kPluginErrorNotAuthenticated,
                                                  "Player is not authenticated to GC.");
        LoginRequestResult(ERROR_DOMAIN_QZLOGIN, kLoginNotAuthenticated, s_isBusy);
        return;
    }

    ++s_outstandingRequests;
    auto completion = [resets = s_resets](
                          std::optional<std::string> publicKeyUrl, std::optional<platform::Bytes> signature,
                          std::optional<platform::Bytes> salt, uint64_t timestamp, platform::ErrorPtr error) {
        if (resets != s_resets) return;
        CompletionHandler(std::move(publicKeyUrl), std::move(signature), std::move(salt), timestamp,
                          std::move(error));
    };
    if (qz::IsSystemAtLeast(10, 15, 5)) {
        player->fetchItemsForIdentityVerificationSignature(completion);
    } else {
        player->generateIdentityVerificationSignature(completion);
    }
}

void QZRequestLogin(void) {
    QZ_ON_OWNER_THREAD_OR_RETURN();
    platform::current().log(
        "QZRequestLogin does not sign in: sign-in starts with the authenticate handler "
        "(Unity_RegisterAuthenticateHandler), identity verification with QZLoginInitialise.");
}

AuthenticationData* QZGetAuthenticationData(void) {
    QZ_ON_OWNER_THREAD_OR_RETURN(nullptr);
    return s_authenticationData;
}

char* QZGetAccountId(void) {
    QZ_ON_OWNER_THREAD_OR_RETURN(nullptr);
    return qz::MarshallString(AccountId());
}

char* QZGetAccountNickname(void) {
    QZ_ON_OWNER_THREAD_OR_RETURN(nullptr);
    platform::LocalPlayerPtr player = LocalPlayer();
    if (!IsAuthenticated(player)) return nullptr;
    return qz::MarshallString(player->alias());
}

uint8_t QZIsLoggedIn(void) {
    QZ_ON_OWNER_THREAD_OR_RETURN(0);
    return IsAuthenticated(LocalPlayer()) ? 1 : 0;
}

uint8_t QZIsLoginBusy(void) {
    QZ_ON_OWNER_THREAD_OR_RETURN(0);
    return s_isBusy ? 1 : 0;
}

uint8_t QZIsUnderage(void) {
    QZ_ON_OWNER_THREAD_OR_RETURN(0);
    platform::LocalPlayerPtr player = LocalPlayer();
    if (!IsAuthenticated(player)) return 0;
    return player->isUnderage() ? 1 : 0;
}

uint8_t QZIsMultiplayerRestricted(void) {
    QZ_ON_OWNER_THREAD_OR_RETURN(0);
    platform::LocalPlayerPtr player = LocalPlayer();
    if (!IsAuthenticated(player)) return 0;
    if (!qz::IsSystemAtLeast(10, 15, 0)) return 0;
    return player->isMultiplayerGamingRestricted() ? 1 : 0;
}

void QZLoadAccountPlayerNames(const char* playerIdsJoin) {
    QZ_ON_OWNER_THREAD_OR_RETURN();
    std::vector<std::string> identifiers = qz::Split(qz::NSStringFromUnityString(playerIdsJoin), ",");
    platform::current().loadPlayersForIdentifiers(
        identifiers, [](std::optional<std::vector<platform::PlayerPtr>> players, platform::ErrorPtr error) {
            // A failed load answers like a load that found nobody: the empty payload.
            if (error) qz::request_errors::ReportUnhashed("LoadAccountPlayerNames", error);
            std::string payload;
            if (players) {
                bool first = true;
                for (const platform::PlayerPtr& player : *players) {
                    if (!player) continue;
                    if (!first) payload += ",";
                    first = false;
                    AppendPlayerNamesField(payload, PlayerAccountId(player).value_or(""));
                    payload += "|";
                    AppendPlayerNamesField(payload, player->displayName().value_or(""));
                }
            }
            qz::UnitySendAccountMessage(qz::login::s_gameObjectName.c_str(), "OnLoadAccountPlayerNames",
                                        payload.c_str());
        });
}

}  // extern "C"
