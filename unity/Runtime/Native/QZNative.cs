using System;
using System.Runtime.InteropServices;

namespace QZMacCore.Native
{
    /// <summary>
    /// Every function the plug-in exports (include/QZMacCore.h) and the simulated platform's control
    /// functions (include/QZMacCoreSim.h), declared exactly as the headers declare them:
    /// one-byte booleans as U1, 32-bit integers as int, 64-bit ones as long/ulong, float as float,
    /// string arguments as NUL-terminated UTF-8 byte arrays made by <see cref="Utf8.Bytes(string)"/>
    /// (the runtime's own string marshalling is not UTF-8 on every platform), string results as
    /// pointers read by <see cref="Utf8"/>. Parameter names are the headers' names; a test parses the
    /// headers and fails on any difference.
    /// </summary>
    internal static unsafe class QZNative
    {
        // The engine loads QZMacCore.bundle on macOS and QZMacCore.dll on Windows; Mono maps the name
        // to libQZMacCore.so on Linux.
        internal const string Library = "QZMacCore";

        // ---- Memory ----

        /// <summary>Frees a heap buffer the plug-in handed over, with the plug-in's own allocator.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void QZFree(IntPtr pointer);

        // ---- Registration and output ----

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void ConnectCallback(HostMessageCallback callback);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void QZLoginCallback(byte[] gameObjectName, HostMessageCallback callback);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void SetDevelopmentBuild([MarshalAs(UnmanagedType.U1)] bool isDevelopmentBuild);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void QZRegisterRequestErrorCallback(RequestErrorCallback callback);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void Unity_TestNativeLogError();

        // ---- Core queries and review request ----

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void Unity_CoreInitialise(byte[] name);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        [return: OwnedString]
        internal static extern IntPtr Unity_GetLocaleString();

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        [return: OwnedString]
        internal static extern IntPtr Unity_GetLanguageCode();

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        [return: OwnedString]
        internal static extern IntPtr Unity_GetISO2CountryCode();

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        [return: OwnedString]
        internal static extern IntPtr Unity_GetClientCode();

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void Unity_RequestReview();

        // ---- Cloud key-value store ----

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void QZCloud_InitializeWithGameObjectName(byte[] gameObjectName);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        [return: MarshalAs(UnmanagedType.U1)]
        internal static extern bool QZCloud_Synchronize();

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        [return: OwnedString]
        internal static extern IntPtr QZCloud_RetrieveAllCloudKeys(byte[] separator);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        [return: OwnedString]
        internal static extern IntPtr QZCloud_StringForKey(byte[] key);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void QZCloud_SetStringForKey(byte[] value, byte[] key);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern float QZCloud_FloatForKey(byte[] key);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void QZCloud_SetFloatForKey(float value, byte[] key);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int QZCloud_IntForKey(byte[] key);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void QZCloud_SetIntForKey(int value, byte[] key);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern long QZCloud_LongForKey(byte[] key);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void QZCloud_SetLongForKey(long value, byte[] key);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        [return: MarshalAs(UnmanagedType.U1)]
        internal static extern bool QZCloud_BoolForKey(byte[] key);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void QZCloud_SetBoolForKey([MarshalAs(UnmanagedType.U1)] bool value, byte[] key);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void QZCloud_RemoveForKey(byte[] key);

        // ---- Login and identity verification ----

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void QZLoginInitialise(IntPtr unused, [MarshalAs(UnmanagedType.U1)] bool useGamePlayerID);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void QZRequestLogin();

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern AuthenticationData* QZGetAuthenticationData();

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        [return: OwnedString]
        internal static extern IntPtr QZGetAccountId();

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        [return: OwnedString]
        internal static extern IntPtr QZGetAccountNickname();

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        [return: MarshalAs(UnmanagedType.U1)]
        internal static extern bool QZIsLoggedIn();

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        [return: MarshalAs(UnmanagedType.U1)]
        internal static extern bool QZIsLoginBusy();

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        [return: MarshalAs(UnmanagedType.U1)]
        internal static extern bool QZIsUnderage();

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        [return: MarshalAs(UnmanagedType.U1)]
        internal static extern bool QZIsMultiplayerRestricted();

        // ---- Player names and achievements ----

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void QZLoadAccountPlayerNames(byte[] playerIdsJoin);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void QZReportAchievement(byte[] identifier, float percentComplete);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void Unity_ReportAchievement(int hashCode, byte[] identifier, float percentComplete);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void QZShowAchievementPage();

        // ---- Local player ----

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void Unity_InitialiseGameCenterLocalPlayer(HostEventCallback unityCallback, byte[] separator);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void Unity_DeinitialiseGameCenterLocalPlayer();

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        [return: OwnedString]
        internal static extern IntPtr Unity_GetPlayerPropertiesJoin(byte[] identifier);

        // The same for an identifier the plug-in lent the package (an entry event's payload), passed
        // back as it came, without a copy.
        [DllImport(Library, EntryPoint = "Unity_GetPlayerPropertiesJoin", CallingConvention = CallingConvention.Cdecl)]
        [return: OwnedString]
        internal static extern IntPtr Unity_GetPlayerPropertiesJoinOfLent(IntPtr identifier);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        [return: OwnedString]
        internal static extern IntPtr Unity_GetLocalPlayerPropertiesJoin();

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        [return: MarshalAs(UnmanagedType.U1)]
        internal static extern bool Unity_Authenticated();

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        [return: OwnedString]
        internal static extern IntPtr Unity_GamePlayerID();

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        [return: MarshalAs(UnmanagedType.U1)]
        internal static extern bool Unity_Underage();

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        [return: MarshalAs(UnmanagedType.U1)]
        internal static extern bool Unity_MultiplayerGamingRestricted();

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        [return: MarshalAs(UnmanagedType.U1)]
        internal static extern bool Unity_PersonalisedCommunicationRestricted();

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void Unity_RegisterAuthenticateHandler();

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void Unity_UnregisterAuthenticateHandler();

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void Unity_LoadPhotoForSize(int hashCode, long photoSize, byte[] identifier);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int Unity_GetLastPhotoForSizeLoadedPixelHeight();

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int Unity_GetLastPhotoForSizeLoadedPixelWidth();

        // ---- Achievements: progress, descriptions, images and reset ----

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void Unity_LoadAchievements(int hashCode);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void Unity_LoadAchievementDescriptions(int hashCode);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void Unity_LoadAchievementDescriptionImage(int hashCode, byte[] identifier);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int Unity_GetLastAchievementImageLoadedPixelHeight();

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int Unity_GetLastAchievementImageLoadedPixelWidth();

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        [return: OwnedString]
        internal static extern IntPtr Unity_GetAchievementPlaceholderImage([MarshalAs(UnmanagedType.U1)] bool completed);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void Unity_ResetAchievements(int hashCode);
        // ---- Friends and other players ----

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        [return: MarshalAs(UnmanagedType.U1)]
        internal static extern bool Unity_IsFriendsListAvailable();

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void Unity_LoadFriendsAuthorizationStatus(int hashCode);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void Unity_LoadFriends(int hashCode);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void Unity_LoadFriendsWithIdentifiers(int hashCode, byte[] identifiersJoin);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void Unity_LoadRecentPlayers(int hashCode);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void Unity_LoadChallengableFriends(int hashCode);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        [return: MarshalAs(UnmanagedType.U1)]
        internal static extern bool Unity_IsFriendsPageAvailable();

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void Unity_ShowFriends();

        // ---- Leaderboards ----

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void Unity_InitialiseGameCenterLeaderboards(HostEventCallback unityCallback, byte[] separator);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void Unity_DeinitialiseGameCenterLeaderboards();

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        [return: MarshalAs(UnmanagedType.U1)]
        internal static extern bool Unity_IsGameCenterLeaderboardsAvailable();

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        [return: MarshalAs(UnmanagedType.U1)]
        internal static extern bool Unity_IsGameCenterAPIOlderThanMacOS11();

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void Unity_LoadLeaderboards(int hashCode, byte[] leaderboardIDsJoin);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void Unity_LoadPreviousOccurrence(int hashCode, byte[] propertiesJoinToIdentifyLeaderboard);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void Unity_LoadImage(int hashCode, byte[] propertiesJoinToIdentifyLeaderboard);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int Unity_GetLastImageLoadedPixelHeight();

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int Unity_GetLastImageLoadedPixelWidth();

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void Unity_SubmitScoreToLeaderboards(int hashCode, long score, ulong context,
            byte[] identifier, byte[] leaderboardIDsJoin);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void Unity_SubmitScoreToLeaderboard(int hashCode, long score, ulong context,
            byte[] identifier, byte[] propertiesJoinToIdentifyLeaderboard);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void Unity_LoadEntriesForPlayerScope(int hashCode, long playerScope, long timeScope,
            ulong rangeLocation, ulong rangeLength, byte[] propertiesJoinToIdentifyLeaderboard);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void Unity_LoadEntriesForPlayers(int hashCode, byte[] identifiersJoin, long timeScope,
            byte[] propertiesJoinToIdentifyLeaderboard);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern long Unity_GetLastLoadEntriesForPlayerScopeTotalPlayerCount();

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void QZRegisterEntryBatchCallback(EntryBatchCallback callback);

        // ---- Saved games ----

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void Unity_InitialiseGameCenterSavedGames(HostEventCallback unityCallback,
            SavedGameDataCallback dataCallback, byte[] separator);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void Unity_DeinitialiseGameCenterSavedGames();

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void Unity_FetchSavedGames(int hashCode);

        // The bytes are read during the call only: a pinned array crosses without a copy.
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void Unity_SaveGameData(int hashCode, byte* data, long length, byte[] name);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void Unity_LoadSavedGameData(int hashCode, byte[] savedGameJoin);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void Unity_DeleteSavedGames(int hashCode, byte[] name);

        // savedGameJoins: count pointers to NUL-terminated UTF-8 joins, pinned by the caller.
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void Unity_ResolveConflictingSavedGames(int hashCode, IntPtr savedGameJoins, int count,
            byte* data, long length);

        // ---- Real-time matches ----

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void Unity_InitialiseGameCenterMatches(HostEventCallback unityCallback,
            MatchDataCallback dataCallback, byte[] separator);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void Unity_DeinitialiseGameCenterMatches();

        // recipientIDs: recipientCount pointers to NUL-terminated UTF-8 IDs, pinned by the caller.
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void Unity_FindMatch(int hashCode, long minPlayers, long maxPlayers, long playerGroup,
            uint playerAttributes, IntPtr recipientIDs, int recipientCount, byte[] inviteMessage, byte[] requestJSON);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void Unity_MatchForInvite(int hashCode);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void Unity_CancelMatchmaking();

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        [return: OwnedString]
        internal static extern IntPtr Unity_GetMatchPlayers();

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern long Unity_GetMatchExpectedPlayerCount();

        // The bytes are read during the call only: a pinned array crosses without a copy.
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        [return: MarshalAs(UnmanagedType.U1)]
        internal static extern bool Unity_SendMatchData(byte* data, long length, [MarshalAs(UnmanagedType.U1)] bool reliable,
            IntPtr playerIDs, int playerCount);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void Unity_DisconnectMatch();

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void Unity_AddPlayersToMatch(int hashCode, long minPlayers, long maxPlayers, long playerGroup,
            uint playerAttributes, IntPtr recipientIDs, int recipientCount, byte[] inviteMessage, byte[] requestJSON);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void Unity_FinishMatchmaking();

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void Unity_QueryMatchActivity(int hashCode, long playerGroup);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern long Unity_GetMaxPlayersAllowedForMatch(int matchType);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void Unity_ShowMatchmaker(int hashCode, long minPlayers, long maxPlayers, long playerGroup,
            uint playerAttributes, IntPtr recipientIDs, int recipientCount, byte[] inviteMessage, byte[] requestJSON,
            long matchmakingMode);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void Unity_ChooseBestHostingPlayer(int hashCode);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void Unity_Rematch(int hashCode);

        // ---- Dashboard and access point ----

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void Unity_ShowGameCenter();

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void Unity_ShowAchievements();

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        [return: MarshalAs(UnmanagedType.U1)]
        internal static extern bool Unity_IsPresentingGameCenter();

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        [return: MarshalAs(UnmanagedType.U1)]
        internal static extern bool Unity_IsAccessPointAvailable();

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void Unity_ShowAccessPoint(int location, [MarshalAs(UnmanagedType.U1)] bool showHighlights);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        [return: MarshalAs(UnmanagedType.U1)]
        internal static extern bool Unity_IsAccessPointShown();

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void Unity_HideAccessPoint();

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void Unity_SetShowHighlights([MarshalAs(UnmanagedType.U1)] bool showHighlights);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern float Unity_GetAccessPointOriginX();

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern float Unity_GetAccessPointOriginY();

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern float Unity_GetAccessPointSizeWidth();

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern float Unity_GetAccessPointSizeHeight();

        // ---- Simulated platform (include/QZMacCoreSim.h) ----

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        [return: MarshalAs(UnmanagedType.U1)]
        internal static extern bool QZSim_LoadWorld(byte[] json);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern IntPtr QZSim_LastError();

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        [return: OwnedString]
        internal static extern IntPtr QZSim_Snapshot();

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void QZSim_SetLogSink(LogSinkCallback sink);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int QZSim_PendingCount();

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int QZSim_Pump();

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        [return: MarshalAs(UnmanagedType.U1)]
        internal static extern bool QZSim_RunPending(int index);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        [return: MarshalAs(UnmanagedType.U1)]
        internal static extern bool QZSim_Act(byte[] json);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void QZSim_ResetPlugin();

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        [return: MarshalAs(UnmanagedType.U1)]
        internal static extern bool QZSim_SetPublicKeyLocation(byte[] folder, byte[] baseURL);
    }
}
