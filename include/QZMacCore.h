/*
 * QZMacCore: the plug-in's public C interface.
 *
 * This header is the one declaration of every function and data symbol the plug-in exports.
 *
 * Conventions at the boundary:
 *  - string arguments are NUL-terminated UTF-8, read only during the call; bytes that are not valid
 *    UTF-8 are taken as the empty text, and a null pointer never crashes the plug-in;
 *  - string results (char*) are fresh heap buffers from malloc that the caller releases with QZFree,
 *    which works everywhere; free works too on macOS and Linux, but not on Windows, where the
 *    plug-in's C runtime may keep a heap of its own; null means "no value";
 *  - booleans cross as one byte (uint8_t): any non-zero argument counts as true, results are 0 or 1;
 *  - asynchronous outcomes come back later through the callbacks the game registered. Event
 *    payloads are lent for the duration of the callback; the two heap copies of a cloud message
 *    belong to the receiver (release them with QZFree too);
 *  - one thread: the plug-in takes no locks and serves the thread that made the first call (the
 *    game's main thread) until the library is unloaded or QZSim_ResetPlugin. A call from any other
 *    thread is refused before it touches anything: it answers as a refused call does (nothing, 0 or
 *    NULL) and writes "QZMacCore: <function> was called on a thread other than the one that first
 *    called the plug-in ..." to the log. Calls a game makes from inside a callback pass, whichever
 *    thread the simulated platform's host pumps on. QZFree may be called on any thread.
 */
#ifndef QZMACCORE_H
#define QZMACCORE_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#if defined(QZ_BUILDING_PLUGIN)
#define QZ_EXPORT __declspec(dllexport)
#else
#define QZ_EXPORT __declspec(dllimport)
#endif
#elif defined(QZ_BUILDING_PLUGIN)
#define QZ_EXPORT __attribute__((visibility("default")))
#else
#define QZ_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Callback types ---------------------------------------------------------------------- */

/* (object name, method name, message): the cloud and account channels. */
typedef void (*HostMessageCallback)(const char* objectName, const char* methodName, const char* message);
/* (event name, payload): the leaderboard and local-player channels. */
typedef void (*HostEventCallback)(const char* eventName, const char* payload);
/* The error of a failed request (QZRegisterRequestErrorCallback): its hash code (0 for requests
 * without one), the request's name, the error's domain, code and localized description. */
typedef void (*RequestErrorCallback)(int32_t hashCode, const char* request, const char* domain, int64_t code,
                                     const char* description);
/* The entry events of one completion (QZRegisterEntryBatchCallback): the event name they would have
 * had, how many, each entry's properties join and its player's properties join (NULL where
 * Unity_GetPlayerPropertiesJoin would answer NULL). */
/* A saved game's data (Unity_LoadSavedGameData): the request's hash code, the version's saved-game
 * join and its bytes, lent for the call (never null, also for no bytes). */
typedef void (*SavedGameDataCallback)(int32_t hashCode, const char* savedGameJoin, const uint8_t* data,
                                      int64_t length);
/* A message of the match in progress: the sender's game player ID and the bytes, lent for the call
 * (never null, also for no bytes). Untrusted: check what it says before acting on it. */
typedef void (*MatchDataCallback)(const char* playerID, const uint8_t* data, int64_t length);
typedef void (*EntryBatchCallback)(const char* eventName, uint32_t count, const char* const* entryJoins,
                                   const char* const* playerJoins);

/* ---- Identity-verification record ------------------------------------------------------- */

/* Read in place through the pointer QZGetAuthenticationData returns. 56 bytes, 8-byte aligned. */
typedef struct AuthenticationData {
    char* publicKeyUrl;       /* absolute URL text of the public key, or null; the game may free it */
    uint8_t* signature;       /* owned by the plug-in; valid until the next verification completes */
    int32_t signatureLength;  /* bytes at signature */
    int32_t padding0;
    uint8_t* salt;            /* owned by the plug-in; valid until the next verification completes */
    int32_t saltLength;       /* bytes at salt; go by the length, not by whether salt is null */
    int32_t padding1;
    uint64_t timestamp;       /* the signature's timestamp as the platform delivers it */
    char* errorDescription;   /* the platform's error text when verification failed, or null */
} AuthenticationData;

#ifdef __cplusplus
static_assert(sizeof(AuthenticationData) == 56, "AuthenticationData is 56 bytes");
static_assert(alignof(AuthenticationData) == 8, "AuthenticationData is 8-byte aligned");
static_assert(offsetof(AuthenticationData, publicKeyUrl) == 0, "publicKeyUrl at 0");
static_assert(offsetof(AuthenticationData, signature) == 8, "signature at 8");
static_assert(offsetof(AuthenticationData, signatureLength) == 16, "signatureLength at 16");
static_assert(offsetof(AuthenticationData, salt) == 24, "salt at 24");
static_assert(offsetof(AuthenticationData, saltLength) == 32, "saltLength at 32");
static_assert(offsetof(AuthenticationData, timestamp) == 40, "timestamp at 40");
static_assert(offsetof(AuthenticationData, errorDescription) == 48, "errorDescription at 48");
#else
_Static_assert(sizeof(AuthenticationData) == 56, "AuthenticationData is 56 bytes");
_Static_assert(_Alignof(AuthenticationData) == 8, "AuthenticationData is 8-byte aligned");
_Static_assert(offsetof(AuthenticationData, publicKeyUrl) == 0, "publicKeyUrl at 0");
_Static_assert(offsetof(AuthenticationData, signature) == 8, "signature at 8");
_Static_assert(offsetof(AuthenticationData, signatureLength) == 16, "signatureLength at 16");
_Static_assert(offsetof(AuthenticationData, salt) == 24, "salt at 24");
_Static_assert(offsetof(AuthenticationData, saltLength) == 32, "saltLength at 32");
_Static_assert(offsetof(AuthenticationData, timestamp) == 40, "timestamp at 40");
_Static_assert(offsetof(AuthenticationData, errorDescription) == 48, "errorDescription at 48");
#endif

/* ---- Exported constants ------------------------------------------------------------------ */

/* "Native_CloudDidChange": method name of the cloud channel's message. */
QZ_EXPORT extern const char* const QZCloud_CloudDidChange;
/* "QZLoginErrorDomain": error domain of the login module. */
QZ_EXPORT extern const char* const ERROR_DOMAIN_QZLOGIN;

/* ---- Memory ------------------------------------------------------------------------------ */

/* Releases a heap buffer the plug-in handed over: a string result, the publicKeyUrl or
 * errorDescription of the AuthenticationData record, the object name or message of a cloud message.
 * Null is ignored. The portable way to free them: it uses the plug-in's own allocator. */
QZ_EXPORT void QZFree(void* pointer);

/* ---- Registration and output ------------------------------------------------------------- */

QZ_EXPORT void ConnectCallback(HostMessageCallback callback);
QZ_EXPORT void QZLoginCallback(const char* gameObjectName, HostMessageCallback callback);
QZ_EXPORT void SetDevelopmentBuild(uint8_t isDevelopmentBuild);
/* Opt-in error details: for every request that fails, the callback hears its error just before the
 * request's "false" completion event (identity verification: before QZIsLoginBusy turns false;
 * player names: before the OnLoadAccountPlayerNames message). request names the request: the
 * completion event without "Completed" (LoadEntriesForPlayerScope, SubmitScoreToLeaderboard, ...),
 * or IdentityVerification, LoadAccountPlayerNames, ReportAchievement for the requests without a hash
 * code (hashCode 0). Requests the plug-in refuses itself carry the domain "QZMacCoreErrorDomain":
 * 1 module not initialised, 2 player not signed in, 3 argument missing, 4 leaderboard or player not
 * found, 5 not available on this macOS, -1 anything else. Friend loads report their request as
 * LoadFriends, LoadFriendsWithIdentifiers, LoadRecentPlayers, LoadChallengableFriends and
 * LoadFriendsAuthorizationStatus; Game Center's friend-list errors are 100 (no usage description),
 * 101 (restricted) and 102 (denied). Texts are lent for the call. Null
 * unregisters; without a callback nothing changes. */
QZ_EXPORT void QZRegisterRequestErrorCallback(RequestErrorCallback callback);
QZ_EXPORT void Unity_TestNativeLogError(void);

/* ---- Core queries and review request ------------------------------------------------------ */

QZ_EXPORT void Unity_CoreInitialise(const char* name);
QZ_EXPORT char* Unity_GetLocaleString(void);
QZ_EXPORT char* Unity_GetLanguageCode(void);
QZ_EXPORT char* Unity_GetISO2CountryCode(void);
QZ_EXPORT char* Unity_GetClientCode(void);
QZ_EXPORT void Unity_RequestReview(void);

/* ---- Cloud key-value store ---------------------------------------------------------------- */

QZ_EXPORT void QZCloud_InitializeWithGameObjectName(const char* gameObjectName);
QZ_EXPORT uint8_t QZCloud_Synchronize(void);
QZ_EXPORT char* QZCloud_RetrieveAllCloudKeys(const char* separator);
QZ_EXPORT char* QZCloud_StringForKey(const char* key);
QZ_EXPORT void QZCloud_SetStringForKey(const char* value, const char* key);
QZ_EXPORT float QZCloud_FloatForKey(const char* key);
QZ_EXPORT void QZCloud_SetFloatForKey(float value, const char* key);
QZ_EXPORT int32_t QZCloud_IntForKey(const char* key);
QZ_EXPORT void QZCloud_SetIntForKey(int32_t value, const char* key);
/* The whole 64-bit integer (QZCloud_IntForKey answers its low 32 bits). */
QZ_EXPORT int64_t QZCloud_LongForKey(const char* key);
QZ_EXPORT void QZCloud_SetLongForKey(int64_t value, const char* key);
QZ_EXPORT uint8_t QZCloud_BoolForKey(const char* key);
QZ_EXPORT void QZCloud_SetBoolForKey(uint8_t value, const char* key);
QZ_EXPORT void QZCloud_RemoveForKey(const char* key);

/* ---- Login and identity verification ----------------------------------------------------- */

/* Asks Game Center for identity-verification data; the record (QZGetAuthenticationData) is the
 * game's to read once QZIsLoginBusy() is false. The first argument is never read; it keeps the flag
 * in the second argument position. useGamePlayerID chooses the ID QZGetAccountId (and the player-names
 * message) answers with from then on: 0, the team player ID, which the signature covers: send that one
 * to your server; 1, the game player ID, which Game Center signs only for Apple Arcade games, so a
 * server verifying any other game's signature over it answers signature-invalid. Before macOS 10.15.5
 * the older request signs the legacy player ID instead (the account ID from 10.14.6 on is the team or
 * game player ID all the same; before 10.14.6 it is the legacy one). */
QZ_EXPORT void QZLoginInitialise(intptr_t unused, uint8_t useGamePlayerID);
QZ_EXPORT void QZRequestLogin(void);
QZ_EXPORT AuthenticationData* QZGetAuthenticationData(void);
QZ_EXPORT char* QZGetAccountId(void);
QZ_EXPORT char* QZGetAccountNickname(void);
QZ_EXPORT uint8_t QZIsLoggedIn(void);
QZ_EXPORT uint8_t QZIsLoginBusy(void);
QZ_EXPORT uint8_t QZIsUnderage(void);
QZ_EXPORT uint8_t QZIsMultiplayerRestricted(void);

/* ---- Player names and achievements ------------------------------------------------------- */

QZ_EXPORT void QZLoadAccountPlayerNames(const char* playerIdsJoin);
QZ_EXPORT void QZReportAchievement(const char* identifier, float percentComplete);
/* The same as a request of the local-player channel: "SetHashCode", then, when the platform answers,
 * "SetHashCode" again and "ReportAchievementCompleted" "true" or "false". */
QZ_EXPORT void Unity_ReportAchievement(int32_t hashCode, const char* identifier, float percentComplete);
QZ_EXPORT void QZShowAchievementPage(void);

/* ---- Local player -------------------------------------------------------------------------- */

QZ_EXPORT void Unity_InitialiseGameCenterLocalPlayer(HostEventCallback unityCallback, const char* separator);
QZ_EXPORT void Unity_DeinitialiseGameCenterLocalPlayer(void);
QZ_EXPORT char* Unity_GetPlayerPropertiesJoin(const char* identifier);
QZ_EXPORT char* Unity_GetLocalPlayerPropertiesJoin(void);
QZ_EXPORT uint8_t Unity_Authenticated(void);
QZ_EXPORT char* Unity_GamePlayerID(void);
QZ_EXPORT uint8_t Unity_Underage(void);
QZ_EXPORT uint8_t Unity_MultiplayerGamingRestricted(void);
QZ_EXPORT uint8_t Unity_PersonalisedCommunicationRestricted(void);
QZ_EXPORT void Unity_RegisterAuthenticateHandler(void);
QZ_EXPORT void Unity_UnregisterAuthenticateHandler(void);
QZ_EXPORT void Unity_LoadPhotoForSize(int32_t hashCode, int64_t photoSize, const char* identifier);
QZ_EXPORT int32_t Unity_GetLastPhotoForSizeLoadedPixelHeight(void);
QZ_EXPORT int32_t Unity_GetLastPhotoForSizeLoadedPixelWidth(void);

/* ---- Achievements: progress, descriptions, images and reset ---------------------------------- */

/* Requests of the local-player channel (SetHashCode first and again when the platform answers, then
 * the request's events and its ...Completed "true" or "false"); refused while the local-player module
 * is not initialised or the player is not signed in. Text fields of the joins are escaped: every '\'
 * and every occurrence of the separator's first character comes with a '\' before it.
 * LoadAchievement (one per achievement the player has progress in): identifier, percent complete,
 * completed, last reported date, shows completion banner, player's game player ID. */
QZ_EXPORT void Unity_LoadAchievements(int32_t hashCode);
/* LoadAchievementDescription (one per achievement of the game): identifier, group identifier, title,
 * achieved description, unachieved description, maximum points, hidden, replayable, rarity percent
 * (14.0 on), release state (15.4 on), activity identifier and activity properties as JSON (26.0 on);
 * absent fields are empty. */
QZ_EXPORT void Unity_LoadAchievementDescriptions(int32_t hashCode);
/* The image of a description of the last description load: LoadAchievementDescriptionImage with the
 * base64 text of its PNG bytes (none for a description without an image). */
QZ_EXPORT void Unity_LoadAchievementDescriptionImage(int32_t hashCode, const char* identifier);
QZ_EXPORT int32_t Unity_GetLastAchievementImageLoadedPixelHeight(void);
QZ_EXPORT int32_t Unity_GetLastAchievementImageLoadedPixelWidth(void);
/* The platform's placeholder for a completed (non-zero) or an incomplete achievement, as the base64
 * text of its PNG bytes; NULL when the local-player module is not initialised. */
QZ_EXPORT char* Unity_GetAchievementPlaceholderImage(uint8_t completed);
/* ResetAchievementsCompleted: every achievement back to zero, hidden ones hidden again. */
QZ_EXPORT void Unity_ResetAchievements(int32_t hashCode);

/* ---- Friends and other players ------------------------------------------------------------- */

/* Requests of the local-player channel (the local-player module must be initialised and the player
 * signed in): "SetHashCode", then, when the platform answers, "SetHashCode" again, one event per
 * player with its player properties join, and the "...Completed" event. Every player is registered
 * under its game player ID (the join's first field), which names it in Unity_GetPlayerPropertiesJoin,
 * Unity_LoadPhotoForSize and score submissions; a player a later load of the same list no longer
 * gives leaves the registry. A load the player cannot allow fails with "false"; a failed load keeps
 * the players of the last one. */
/* macOS 11.3 and later: the friends-list calls below. */
QZ_EXPORT uint8_t Unity_IsFriendsListAvailable(void);
/* "LoadFriendsAuthorizationStatus" with 0 not determined, 1 restricted, 2 denied or 3 authorized,
 * then "LoadFriendsAuthorizationStatusCompleted". Needs NSGKFriendListUsageDescription in the game's
 * Info.plist (Game Center's error 100 without it), as the two loads do. */
QZ_EXPORT void Unity_LoadFriendsAuthorizationStatus(int32_t hashCode);
/* "LoadFriend" per friend, "LoadFriendsCompleted". With the status not determined Game Center asks
 * the player first (the game may be paused meanwhile); denied (102) and restricted (101) fail. */
QZ_EXPORT void Unity_LoadFriends(int32_t hashCode);
/* Friends among game or team player IDs joined by the local-player module's separator:
 * "LoadFriendWithIdentifiers" per friend found, "LoadFriendsWithIdentifiersCompleted". Unknown IDs
 * are left out. */
QZ_EXPORT void Unity_LoadFriendsWithIdentifiers(int32_t hashCode, const char* identifiersJoin);
/* Players met recently and legacy Game Center friends, on every system; no authorization:
 * "LoadRecentPlayer" per player, "LoadRecentPlayersCompleted". */
QZ_EXPORT void Unity_LoadRecentPlayers(int32_t hashCode);
/* Friends who can be challenged, on every system; no authorization: "LoadChallengableFriend" per
 * player, "LoadChallengableFriendsCompleted". */
QZ_EXPORT void Unity_LoadChallengableFriends(int32_t hashCode);
/* The dashboard's friends page (macOS 12 and later; through the access point on macOS 26), shown and
 * closed as Unity_ShowGameCenter's dashboard is. */
QZ_EXPORT uint8_t Unity_IsFriendsPageAvailable(void);
QZ_EXPORT void Unity_ShowFriends(void);

/* ---- Leaderboards ---------------------------------------------------------------------------- */

QZ_EXPORT void Unity_InitialiseGameCenterLeaderboards(HostEventCallback unityCallback, const char* separator);
QZ_EXPORT void Unity_DeinitialiseGameCenterLeaderboards(void);
QZ_EXPORT uint8_t Unity_IsGameCenterLeaderboardsAvailable(void);
QZ_EXPORT uint8_t Unity_IsGameCenterAPIOlderThanMacOS11(void);
QZ_EXPORT void Unity_LoadLeaderboards(int32_t hashCode, const char* leaderboardIDsJoin);

QZ_EXPORT void Unity_LoadPreviousOccurrence(int32_t hashCode, const char* propertiesJoinToIdentifyLeaderboard);
QZ_EXPORT void Unity_LoadImage(int32_t hashCode, const char* propertiesJoinToIdentifyLeaderboard);
QZ_EXPORT int32_t Unity_GetLastImageLoadedPixelHeight(void);
QZ_EXPORT int32_t Unity_GetLastImageLoadedPixelWidth(void);

QZ_EXPORT void Unity_SubmitScoreToLeaderboards(int32_t hashCode, int64_t score, uint64_t context,
                                               const char* identifier, const char* leaderboardIDsJoin);
QZ_EXPORT void Unity_SubmitScoreToLeaderboard(int32_t hashCode, int64_t score, uint64_t context,
                                              const char* identifier,
                                              const char* propertiesJoinToIdentifyLeaderboard);

/* The range crosses as two unsigned 64-bit words: location (first rank, from 1) and length. */
QZ_EXPORT void Unity_LoadEntriesForPlayerScope(int32_t hashCode, int64_t playerScope, int64_t timeScope,
                                               uint64_t rangeLocation, uint64_t rangeLength,
                                               const char* propertiesJoinToIdentifyLeaderboard);
QZ_EXPORT void Unity_LoadEntriesForPlayers(int32_t hashCode, const char* identifiersJoin, int64_t timeScope,
                                           const char* propertiesJoinToIdentifyLeaderboard);
QZ_EXPORT int64_t Unity_GetLastLoadEntriesForPlayerScopeTotalPlayerCount(void);
/* Opt-in entry batches, for a game that reads whole loads: while a callback is registered, the
 * entry events of an entry load (LoadEntryForPlayerScope, LoadEntryForPlayers; of a leaderboard or
 * of a previous occurrence) are not sent on the leaderboard channel one by one. They reach the
 * callback in one call, on the same thread, where the first of them would have been sent: after the
 * local entry's event, before the completion event. Each comes with its player's properties join, so
 * the game needs no Unity_GetPlayerPropertiesJoin per entry; the players stay registered as before.
 * A load without entries makes no call. Texts and arrays are lent for the call. Null unregisters;
 * without a callback nothing changes. */
QZ_EXPORT void QZRegisterEntryBatchCallback(EntryBatchCallback callback);

/* ---- Saved games ----------------------------------------------------------------------------- */

/* The player's saved games, kept by name in their iCloud account (not in Game Center: the player needs
 * iCloud with iCloud Drive on, the game the iCloud Documents capability and an iCloud container
 * entitlement). Events reach unityCallback, each version named by its saved-game join: name,
 * separator, device name, separator, modification date (RFC 3339 in UTC, with milliseconds when the
 * date has them); hand the join back whole to name that version. Requests follow the leaderboards'
 * road: "SetHashCode", then in the completion "SetHashCode" again, one event per version and the
 * "...Completed" event with "true" or "false" (the request-error callback hears why first).
 *  - Fetch: "FetchSavedGame" per version (a name with several versions is in conflict);
 *  - Save: "SaveGameData" with the version saved (into a conflicted name it replaces one version: this
 *    Mac's, else the most recent; the conflict stays);
 *  - Load: dataCallback with the bytes, then "LoadSavedGameDataCompleted";
 *  - Delete: every version of the name;
 *  - Resolve: deletes exactly the versions named, saves the data as a new version; one
 *    "ResolveConflictingSavedGame" per version left, the new one first, any version another device
 *    added meanwhile after it.
 * From other devices, while initialised: "DidModifySavedGame" (join), and for a conflict one
 * "HasConflictingSavedGame" per version of the name followed by "HasConflictingSavedGamesCompleted"
 * "true". Bytes cross as pointer and length, both ways, read or lent only during the call; data may
 * be null when length is 0. Deinitialise forgets the versions but keeps the callbacks, so a request
 * still outstanding reports when the platform answers. */
QZ_EXPORT void Unity_InitialiseGameCenterSavedGames(HostEventCallback unityCallback,
                                                    SavedGameDataCallback dataCallback, const char* separator);
QZ_EXPORT void Unity_DeinitialiseGameCenterSavedGames(void);
QZ_EXPORT void Unity_FetchSavedGames(int32_t hashCode);
QZ_EXPORT void Unity_SaveGameData(int32_t hashCode, const uint8_t* data, int64_t length, const char* name);
QZ_EXPORT void Unity_LoadSavedGameData(int32_t hashCode, const char* savedGameJoin);
QZ_EXPORT void Unity_DeleteSavedGames(int32_t hashCode, const char* name);
QZ_EXPORT void Unity_ResolveConflictingSavedGames(int32_t hashCode, const char* const* savedGameJoins, int32_t count,
                                                  const uint8_t* data, int64_t length);

/* ---- Real-time matches --------------------------------------------------------------------- */

/* One match at a time, found by automatch (minPlayers to maxPlayers, at most 16; playerGroup and
 * playerAttributes as Game Center takes them, 0 meaning none) or by inviting recipients (game player
 * IDs of registered players; min and max are then ignored), or joined through an invitation the
 * player accepted. Requests follow the leaderboards' road on unityCallback: "SetHashCode", then in
 * the completion "SetHashCode" again, "FindMatch" / "MatchForInvite" with the expected player count,
 * and "FindMatchCompleted" / "MatchForInviteCompleted" "true" or "false" (the request-error callback
 * hears why first; a cancelled find ends "false" with GKErrorCancelled, 2). One request at a time.
 * A found match is not ready: its players connect one by one, each as "MatchPlayerStateChanged"
 * (player ID, separator, state 1 connected or 2 disconnected, separator, players still expected);
 * play can start when that count is 0. "MatchDidFail" carries the error's description. Messages
 * reach dataCallback. While initialised: "InvitationAccepted" (sender's player ID, separator,
 * display name) when the player accepted an invitation (answer with Unity_MatchForInvite), and
 * "MatchRequested" (the chosen players' IDs, separator between) when the player picked players to
 * play with in Game Center. Deinitialise disconnects the match and cancels matchmaking. */
QZ_EXPORT void Unity_InitialiseGameCenterMatches(HostEventCallback unityCallback, MatchDataCallback dataCallback,
                                                 const char* separator);
QZ_EXPORT void Unity_DeinitialiseGameCenterMatches(void);
/* A request's later properties cross as one small JSON object, requestJSON (NULL or "" for none):
 * "defaultNumberOfPlayers" (0 to 16, where the matchmaker view starts), "restrictToAutomatch" (macOS
 * 10.15 on), and from macOS 14.2 rule-based matchmaking: "queueName", "properties" (an object) and
 * "recipientProperties" (an object keyed by recipient ID, each an object). A property the system
 * lacks is left out with a log line; an unknown member or a wrong type refuses the request. Invited
 * recipients' answers arrive as "MatchRecipientResponse" (player ID, separator, 0 accepted, 1
 * declined, 2 failed, 3 incompatible, 4 unable to connect, 5 no answer). */
QZ_EXPORT void Unity_FindMatch(int32_t hashCode, int64_t minPlayers, int64_t maxPlayers, int64_t playerGroup,
                               uint32_t playerAttributes, const char* const* recipientIDs, int32_t recipientCount,
                               const char* inviteMessage, const char* requestJSON);
QZ_EXPORT void Unity_MatchForInvite(int32_t hashCode);
QZ_EXPORT void Unity_CancelMatchmaking(void);
/* The connected remote players' IDs, separator between (a heap string); NULL without a match. */
QZ_EXPORT char* Unity_GetMatchPlayers(void);
/* Players still expected to connect; -1 without a match. */
QZ_EXPORT int64_t Unity_GetMatchExpectedPlayerCount(void);
/* Queues the bytes (read during the call) to the listed connected players, or to all of them when
 * playerCount is 0. Reliable messages arrive in order, at most about 87 KB; unreliable ones may be
 * lost or come out of order. 1 when queued ("sent" does not mean arrived), 0 with the reason in the
 * log and the request-error callback ("SendMatchData", hash code 0). */
QZ_EXPORT uint8_t Unity_SendMatchData(const uint8_t* data, int64_t length, uint8_t reliable,
                                      const char* const* playerIDs, int32_t playerCount);
QZ_EXPORT void Unity_DisconnectMatch(void);
/* Fills the match in progress further: invites the request's recipients or automatches up to its
 * maximum; call again until the expected player count is 0. "SetHashCode", then in the completion
 * "SetHashCode", "AddPlayersToMatch" (players expected) and "AddPlayersToMatchCompleted"; one
 * matchmaking request at a time, and Unity_CancelMatchmaking ends a waiting one with code 2. */
QZ_EXPORT void Unity_AddPlayersToMatch(int32_t hashCode, int64_t minPlayers, int64_t maxPlayers, int64_t playerGroup,
                                       uint32_t playerAttributes, const char* const* recipientIDs,
                                       int32_t recipientCount, const char* inviteMessage, const char* requestJSON);
/* Tells Game Center the game has done inviting and matchmaking for the match in progress, for players
 * who joined through the matchmaker view. */
QZ_EXPORT void Unity_FinishMatchmaking(void);
/* Match requests of the last minute in playerGroup, or in all groups with -1: "SetHashCode", then
 * "SetHashCode", "QueryMatchActivity" (the count) and "QueryMatchActivityCompleted". */
QZ_EXPORT void Unity_QueryMatchActivity(int32_t hashCode, int64_t playerGroup);
/* The most players a match of the type (0 peer-to-peer, 1 hosted, 2 turn-based) may have; -1 for
 * another type. */
QZ_EXPORT int64_t Unity_GetMaxPlayersAllowedForMatch(int32_t matchType);
/* Shows Game Center's matchmaker view for the request (as Unity_FindMatch takes it), in
 * matchmakingMode (0 default, 1 nearby only, 2 automatch only, 3 invite only from macOS 12; -1 leaves
 * the view's own; macOS 11 on, ignored before). The view ends the request: "SetHashCode",
 * "ShowMatchmaker" (players expected) and "ShowMatchmakerCompleted" "true" when the player found a
 * match, "false" when the view failed or was cancelled (the request-error callback hears why: a cancel
 * is GKErrorCancelled, 2). A mode the player's restrictions forbid ends it "false" at once. The view
 * counts as matchmaking: Unity_CancelMatchmaking closes it as a cancel. */
QZ_EXPORT void Unity_ShowMatchmaker(int32_t hashCode, int64_t minPlayers, int64_t maxPlayers, int64_t playerGroup,
                                    uint32_t playerAttributes, const char* const* recipientIDs, int32_t recipientCount,
                                    const char* inviteMessage, const char* requestJSON, int64_t matchmakingMode);
/* The player best placed to host the match in progress: "SetHashCode", then "SetHashCode",
 * "ChooseBestHostingPlayer" (the player ID, empty when it cannot be told yet, as while players are
 * still connecting) and "ChooseBestHostingPlayerCompleted" "true". */
QZ_EXPORT void Unity_ChooseBestHostingPlayer(int32_t hashCode);
/* A new match with the players of the one in progress, which is left once the new one arrives:
 * "SetHashCode", then "SetHashCode", "Rematch" (players expected) and "RematchCompleted". The new
 * match is not ready either: its players connect as "MatchPlayerStateChanged". */
QZ_EXPORT void Unity_Rematch(int32_t hashCode);

/* ---- Dashboard and access point ------------------------------------------------------------ */

QZ_EXPORT void Unity_ShowGameCenter(void);
QZ_EXPORT void Unity_ShowAchievements(void);
QZ_EXPORT uint8_t Unity_IsPresentingGameCenter(void);
QZ_EXPORT uint8_t Unity_IsAccessPointAvailable(void);
QZ_EXPORT void Unity_ShowAccessPoint(int32_t location, uint8_t showHighlights);
QZ_EXPORT uint8_t Unity_IsAccessPointShown(void);
QZ_EXPORT void Unity_HideAccessPoint(void);
QZ_EXPORT void Unity_SetShowHighlights(uint8_t showHighlights);
QZ_EXPORT float Unity_GetAccessPointOriginX(void);
QZ_EXPORT float Unity_GetAccessPointOriginY(void);
QZ_EXPORT float Unity_GetAccessPointSizeWidth(void);
QZ_EXPORT float Unity_GetAccessPointSizeHeight(void);

#ifdef __cplusplus
}
#endif

#endif /* QZMACCORE_H */
