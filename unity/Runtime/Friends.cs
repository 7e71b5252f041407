using System;
using System.Collections.Generic;
using System.Threading;
using System.Threading.Tasks;
using QZMacCore.Internal;
using QZMacCore.Native;

namespace QZMacCore
{
    /// <summary>The player's permission for the game to see their friends list (macOS 11.3 and later).</summary>
    public enum FriendsAuthorizationStatus
    {
        /// <summary>Not asked yet: the next <see cref="Friends.LoadAsync(TimeSpan?, CancellationToken)"/> asks the player.</summary>
        NotDetermined = 0,
        /// <summary>The system does not allow it (Screen Time, a managed Mac); the player may not be able to change it.</summary>
        Restricted = 1,
        /// <summary>The player said no, or turned friends off in the Game Center settings.</summary>
        Denied = 2,
        Authorized = 3,
    }

    /// <summary>
    /// A friends-list load that the player's permission refused: <see cref="Status"/> says whether
    /// the system restricts it or the player denied it (Game Center's codes 101 and 102).
    /// </summary>
    public sealed class FriendsAccessException : RequestException
    {
        internal FriendsAccessException(string request, FriendsAuthorizationStatus status, ErrorDetails error, string fallbackReason,
            int? hashCode, IList<string> log)
            : base(request, error, fallbackReason, hashCode, log)
        {
            Status = status;
        }

        /// <summary><see cref="FriendsAuthorizationStatus.Restricted"/> or <see cref="FriendsAuthorizationStatus.Denied"/>.</summary>
        public FriendsAuthorizationStatus Status { get; private set; }

        internal static FriendsAuthorizationStatus? StatusOf(ErrorDetails error)
        {
            if (error == null || error.Domain != GameCenterErrorDomain) return null;
            if (error.Code == (long)GameCenterErrorCode.FriendListRestricted) return FriendsAuthorizationStatus.Restricted;
            if (error.Code == (long)GameCenterErrorCode.FriendListDenied) return FriendsAuthorizationStatus.Denied;
            return null;
        }
    }

    /// <summary>
    /// The local player's friends and other players. Every player a load gives is registered with the
    /// plug-in under its game player ID (<see cref="Player.Identifier"/>), so it can be named in photo
    /// loads, score submissions and <see cref="GameCenter.GetPlayer"/>; a player a later load of the
    /// same list no longer gives is forgotten. A friend met on a leaderboard is the same Game Center
    /// player, and <see cref="GameCenter.PlayerChanged"/> reports its changes under each identifier.
    /// </summary>
    /// <remarks>
    /// The friends list needs macOS 11.3 (<see cref="IsAvailable"/>) and the key
    /// NSGKFriendListUsageDescription in the game's Info.plist (the package's build step writes it
    /// from friendListUsageDescription in ProjectSettings/QZMacCoreSettings.json); without the key
    /// every friends-list request fails with <see cref="GameCenterErrorCode.FriendListDescriptionMissing"/>.
    /// Recent players and challengeable friends need neither.
    /// </remarks>
    public static class Friends
    {
        /// <summary>Whether this macOS has the friends list (11.3 and later).</summary>
        public static bool IsAvailable
        {
            get { PlatformSupport.Require(); return QZNative.Unity_IsFriendsListAvailable(); }
        }

        /// <summary>Whether the dashboard has its friends page (macOS 12 and later).</summary>
        public static bool IsFriendsPageAvailable
        {
            get { PlatformSupport.Require(); return QZNative.Unity_IsFriendsPageAvailable(); }
        }

        /// <summary>Opens the dashboard on the friends page; <see cref="Dashboard.IsPresentingGameCenter"/> is true until it closes.</summary>
        public static void ShowFriendsPage()
        {
            PlatformSupport.Require();
            QZNative.Unity_ShowFriends();
        }

        /// <summary>Asks Game Center whether the player lets the game see their friends; it does not ask the player.</summary>
        public static Task<FriendsAuthorizationStatus> GetAuthorizationStatusAsync(TimeSpan? timeout = null,
            CancellationToken cancellationToken = default(CancellationToken))
        {
            GameCenter.EnsureInitialized();
            return Requests.Start<FriendsAuthorizationStatus>(Channel.LocalPlayer, "LoadFriendsAuthorizationStatus",
                "LoadFriendsAuthorizationStatusCompleted", hashCode => QZNative.Unity_LoadFriendsAuthorizationStatus(hashCode),
                request =>
                {
                    foreach (NativeEvent e in request.Events)
                    {
                        if (e.Name == "LoadFriendsAuthorizationStatus") return (FriendsAuthorizationStatus)int.Parse(e.Payload);
                    }
                    throw new FormatException("The plug-in answered no authorization status.");
                },
                timeout, cancellationToken);
        }

        /// <summary>
        /// Loads the player's friends who play this game and let it see their friends too. The road by status:
        /// <see cref="FriendsAuthorizationStatus.NotDetermined"/>: Game Center asks the player first (it may
        /// pause the game), and the task ends once they answered: give a timeout long enough, or
        /// Timeout.InfiniteTimeSpan. <see cref="FriendsAuthorizationStatus.Denied"/> and
        /// <see cref="FriendsAuthorizationStatus.Restricted"/>, or a "no" to the question: the task fails
        /// with <see cref="FriendsAccessException"/>; show recent players instead, or say that the
        /// player can allow it in the Game Center settings. The friends of an earlier load stay registered.
        /// </summary>
        public static Task<IList<Player>> LoadAsync(TimeSpan? timeout = null, CancellationToken cancellationToken = default(CancellationToken))
        {
            return Load("LoadFriends", "LoadFriend", hashCode => QZNative.Unity_LoadFriends(hashCode), timeout, cancellationToken);
        }

        /// <summary>
        /// Loads the friends among these game or team player IDs, in the order given; IDs that name no
        /// friend are left out. Asks the player as <see cref="LoadAsync(TimeSpan?, CancellationToken)"/> does.
        /// </summary>
        public static Task<IList<Player>> LoadAsync(IEnumerable<string> playerIds, TimeSpan? timeout = null,
            CancellationToken cancellationToken = default(CancellationToken))
        {
            if (playerIds == null) throw new ArgumentNullException("playerIds");
            var ids = new List<string>();
            foreach (string id in playerIds)
            {
                if (id == null) throw new ArgumentException("A player ID is null.", "playerIds");
                if (id.Contains(Plugin.Separator))
                    throw new ArgumentException("A player ID holds the separator \"" + Plugin.Separator + "\": \"" + id + "\".", "playerIds");
                ids.Add(id);
            }
            byte[] join = Utf8.Bytes(string.Join(Plugin.Separator, ids));
            return Load("LoadFriendsWithIdentifiers", "LoadFriendWithIdentifiers",
                hashCode => QZNative.Unity_LoadFriendsWithIdentifiers(hashCode, join), timeout, cancellationToken);
        }

        /// <summary>Loads the players met recently in games and the legacy Game Center friends; no permission needed, on every macOS.</summary>
        public static Task<IList<Player>> LoadRecentAsync(TimeSpan? timeout = null, CancellationToken cancellationToken = default(CancellationToken))
        {
            return Load("LoadRecentPlayers", "LoadRecentPlayer", hashCode => QZNative.Unity_LoadRecentPlayers(hashCode), timeout,
                cancellationToken);
        }

        /// <summary>Loads the friends the player can challenge; no permission needed, on every macOS.</summary>
        public static Task<IList<Player>> LoadChallengeableAsync(TimeSpan? timeout = null,
            CancellationToken cancellationToken = default(CancellationToken))
        {
            return Load("LoadChallengableFriends", "LoadChallengableFriend", hashCode => QZNative.Unity_LoadChallengableFriends(hashCode),
                timeout, cancellationToken);
        }

        static Task<IList<Player>> Load(string request, string playerEvent, Action<int> call, TimeSpan? timeout, CancellationToken token)
        {
            GameCenter.EnsureInitialized();
            return Requests.Start<IList<Player>>(Channel.LocalPlayer, request, request + "Completed", call,
                r =>
                {
                    var players = new List<Player>();
                    foreach (NativeEvent e in r.Events)
                    {
                        if (e.Name != playerEvent) continue;
                        Player player = Player.Parse(null, e.Payload);
                        // Registered under the game player ID, the join's first field.
                        players.Add(new Player(player.GamePlayerId, player.GamePlayerId, player.DisplayName));
                    }
                    return (IList<Player>)players.AsReadOnly();
                },
                timeout, token);
        }
    }
}
