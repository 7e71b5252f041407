using System;
using System.Collections.Generic;
using System.Threading;
using System.Threading.Tasks;
using QZMacCore.Internal;
using QZMacCore.Native;

namespace QZMacCore
{
    /// <summary>
    /// Game Center leaderboards: loading them, scores, entries, previous occurrences and images.
    /// The plug-in's leaderboard module is initialised on first use with the package's callback.
    /// </summary>
    public static class QZLeaderboards
    {
        static readonly object s_lock = new object();
        static readonly byte[] s_separator = Utf8.Bytes(QZPlugin.Separator);
        static bool s_initialised;

        internal static void EnsureInitialised()
        {
            lock (s_lock)
            {
                if (s_initialised) return;
                QZNative.Unity_InitialiseGameCenterLeaderboards(Callbacks.Leaderboard, s_separator);
                s_initialised = true;
            }
        }

        /// <summary>True when the module is usable: initialised and the player signed in.</summary>
        public static bool IsAvailable
        {
            get
            {
                EnsureInitialised();
                return QZNative.Unity_IsGameCenterLeaderboardsAvailable();
            }
        }

        /// <summary>True before macOS 11, where leaderboards have no type, dates or duration.</summary>
        public static bool IsOlderAPI { get { return QZNative.Unity_IsGameCenterAPIOlderThanMacOS11(); } }

        /// <summary>The total player count of the last successful player-scope load; -1 when it cannot be read.</summary>
        public static long LastTotalPlayerCount
        {
            get
            {
                EnsureInitialised();
                return QZNative.Unity_GetLastLoadEntriesForPlayerScopeTotalPlayerCount();
            }
        }

        /// <summary>Loads the leaderboards with these IDs; null loads all of the game's leaderboards.</summary>
        public static Task<IList<QZLeaderboard>> LoadAsync(IEnumerable<string> leaderboardIDs = null, TimeSpan? timeout = null,
            CancellationToken cancellationToken = default(CancellationToken))
        {
            EnsureInitialised();
            byte[] join = leaderboardIDs == null ? null : Utf8.Bytes(JoinIdentifiers(leaderboardIDs, "leaderboardIDs"));
            return Requests.Start<IList<QZLeaderboard>>(Channel.Leaderboard, "LoadLeaderboards", "LoadLeaderboardsCompleted",
                hashCode => QZNative.Unity_LoadLeaderboards(hashCode, join),
                request =>
                {
                    var leaderboards = new List<QZLeaderboard>();
                    foreach (NativeEvent e in request.Events)
                    {
                        if (e.Name == "LoadLeaderboard") leaderboards.Add(QZLeaderboard.Parse(e.Payload, false));
                    }
                    return leaderboards.AsReadOnly();
                },
                timeout, cancellationToken);
        }

        /// <summary>Loads the previous occurrence of a recurring leaderboard (macOS 11); null when it has none.</summary>
        public static Task<QZLeaderboard> LoadPreviousOccurrenceAsync(QZLeaderboard leaderboard, TimeSpan? timeout = null,
            CancellationToken cancellationToken = default(CancellationToken))
        {
            byte[] join = JoinOf(leaderboard);
            EnsureInitialised();
            return Requests.Start<QZLeaderboard>(Channel.Leaderboard, "LoadPreviousOccurrence", "LoadPreviousOccurrenceCompleted",
                hashCode => QZNative.Unity_LoadPreviousOccurrence(hashCode, join),
                request =>
                {
                    foreach (NativeEvent e in request.Events)
                    {
                        if (e.Name == "LoadPreviousOccurrence") return QZLeaderboard.Parse(e.Payload, true);
                    }
                    return null;
                },
                timeout, cancellationToken);
        }

        /// <summary>Loads a leaderboard's image; null when the platform delivered none.</summary>
        public static Task<QZImage> LoadImageAsync(QZLeaderboard leaderboard, TimeSpan? timeout = null,
            CancellationToken cancellationToken = default(CancellationToken))
        {
            byte[] join = JoinOf(leaderboard);
            EnsureInitialised();
            return Requests.Start<QZImage>(Channel.Leaderboard, "LoadImage", "LoadImageCompleted",
                hashCode => QZNative.Unity_LoadImage(hashCode, join),
                request =>
                {
                    foreach (NativeEvent e in request.Events)
                    {
                        if (e.Name == "LoadImage")
                            return new QZImage(e.Payload, QZNative.Unity_GetLastImageLoadedPixelWidth(),
                                QZNative.Unity_GetLastImageLoadedPixelHeight());
                    }
                    return null;
                },
                timeout, cancellationToken);
        }

        /// <summary>Submits a score for the local player to one loaded leaderboard.</summary>
        public static Task SubmitScoreAsync(QZLeaderboard leaderboard, long score, ulong context = 0, TimeSpan? timeout = null,
            CancellationToken cancellationToken = default(CancellationToken))
        {
            return SubmitScoreAsync(leaderboard, score, context, QZGameCenter.GamePlayerID, timeout, cancellationToken);
        }

        /// <summary>Submits a score for the player registered under the identifier to one loaded leaderboard.</summary>
        public static Task SubmitScoreAsync(QZLeaderboard leaderboard, long score, ulong context, string playerIdentifier,
            TimeSpan? timeout = null, CancellationToken cancellationToken = default(CancellationToken))
        {
            byte[] join = JoinOf(leaderboard);
            byte[] player = Utf8.Bytes(playerIdentifier, "playerIdentifier");
            EnsureInitialised();
            return Requests.Start<object>(Channel.Leaderboard, "SubmitScoreToLeaderboard", "SubmitScoreToLeaderboardCompleted",
                hashCode => QZNative.Unity_SubmitScoreToLeaderboard(hashCode, score, context, player, join),
                request => null, timeout, cancellationToken);
        }

        /// <summary>Submits a score for the local player to several leaderboards named by their IDs.</summary>
        public static Task SubmitScoreAsync(IEnumerable<string> leaderboardIDs, long score, ulong context = 0, TimeSpan? timeout = null,
            CancellationToken cancellationToken = default(CancellationToken))
        {
            return SubmitScoreAsync(leaderboardIDs, score, context, QZGameCenter.GamePlayerID, timeout, cancellationToken);
        }

        /// <summary>Submits a score for the player registered under the identifier to several leaderboards named by their IDs.</summary>
        public static Task SubmitScoreAsync(IEnumerable<string> leaderboardIDs, long score, ulong context, string playerIdentifier,
            TimeSpan? timeout = null, CancellationToken cancellationToken = default(CancellationToken))
        {
            if (leaderboardIDs == null) throw new ArgumentNullException("leaderboardIDs");
            byte[] join = Utf8.Bytes(JoinIdentifiers(leaderboardIDs, "leaderboardIDs"));
            byte[] player = Utf8.Bytes(playerIdentifier, "playerIdentifier");
            EnsureInitialised();
            return Requests.Start<object>(Channel.Leaderboard, "SubmitScoreToLeaderboards", "SubmitScoreToLeaderboardsCompleted",
                hashCode => QZNative.Unity_SubmitScoreToLeaderboards(hashCode, score, context, player, join),
                request => null, timeout, cancellationToken);
        }

        /// <summary>
        /// Loads a range of entries of a leaderboard (or loaded previous occurrence) for a player scope:
        /// <paramref name="count"/> entries from rank <paramref name="firstRank"/> on.
        /// </summary>
        public static Task<QZLeaderboardEntries> LoadEntriesAsync(QZLeaderboard leaderboard, QZPlayerScope playerScope,
            QZTimeScope timeScope, long firstRank, long count, TimeSpan? timeout = null,
            CancellationToken cancellationToken = default(CancellationToken))
        {
            byte[] join = JoinOf(leaderboard);
            if (firstRank < 0) throw new ArgumentOutOfRangeException("firstRank", "Ranks start at 1.");
            if (count < 0) throw new ArgumentOutOfRangeException("count", "A count is not negative.");
            EnsureInitialised();
            QZGameCenter.EnsureInitialised();
            return Requests.Start<QZLeaderboardEntries>(Channel.Leaderboard, "LoadEntriesForPlayerScope", "LoadEntriesForPlayerScopeCompleted",
                hashCode => QZNative.Unity_LoadEntriesForPlayerScope(hashCode, (long)playerScope, (long)timeScope,
                    (ulong)firstRank, (ulong)count, join),
                request => ReadEntries(request, "LoadLocalEntryForPlayerScope", "LoadEntryForPlayerScope",
                    QZNative.Unity_GetLastLoadEntriesForPlayerScopeTotalPlayerCount()),
                timeout, cancellationToken);
        }

        /// <summary>
        /// Loads the entries of chosen players, each named by the identifier it is registered under:
        /// the local player's game player ID, or the <see cref="QZLeaderboardEntry.PlayerIdentifier"/>
        /// of an entry loaded earlier (the plug-in recognises an entry's identifier in the list although
        /// it holds the separator). Any other identifier holding the separator is refused here.
        /// </summary>
        public static Task<QZLeaderboardEntries> LoadEntriesForPlayersAsync(QZLeaderboard leaderboard,
            IEnumerable<string> playerIdentifiers, QZTimeScope timeScope, TimeSpan? timeout = null,
            CancellationToken cancellationToken = default(CancellationToken))
        {
            byte[] join = JoinOf(leaderboard);
            if (playerIdentifiers == null) throw new ArgumentNullException("playerIdentifiers");
            byte[] identifiers = Utf8.Bytes(JoinIdentifiers(playerIdentifiers, "playerIdentifiers", true));
            EnsureInitialised();
            QZGameCenter.EnsureInitialised();
            return Requests.Start<QZLeaderboardEntries>(Channel.Leaderboard, "LoadEntriesForPlayers", "LoadEntriesForPlayersCompleted",
                hashCode => QZNative.Unity_LoadEntriesForPlayers(hashCode, identifiers, (long)timeScope, join),
                request => ReadEntries(request, "LoadLocalEntryForPlayers", "LoadEntryForPlayers", null),
                timeout, cancellationToken);
        }

        /// <summary>
        /// Builds the entries of a completed load. Runs inside the completion, while the plug-in's
        /// registry holds exactly the players this load registered, so each entry's player is read now.
        /// </summary>
        static QZLeaderboardEntries ReadEntries(HashedRequest request, string localEvent, string entryEvent, long? total)
        {
            QZLeaderboardEntry local = null;
            var entries = new List<QZLeaderboardEntry>(request.Events.Count);
            QZPlayer localPlayer = null;
            foreach (NativeEvent e in request.Events)
            {
                if (e.Name == localEvent)
                {
                    local = QZLeaderboardEntry.Parse(e.Payload);
                    localPlayer = QZGameCenter.LocalPlayer;
                    local.Player = localPlayer;
                }
                else if (e.Name == entryEvent)
                {
                    QZLeaderboardEntry entry = QZLeaderboardEntry.Parse(e.Payload);
                    // The local player's own entry is the local entry over again; the registry keeps
                    // the local player under its game player ID only, so it is not looked up by the join.
                    if (local != null && e.Payload == local.PlayerIdentifier)
                        entry.Player = localPlayer;
                    else
                        entry.Player = QZGameCenter.GetPlayer(e.Payload);
                    entries.Add(entry);
                }
            }
            return new QZLeaderboardEntries(local, entries, total);
        }

        static byte[] JoinOf(QZLeaderboard leaderboard)
        {
            if (leaderboard == null) throw new ArgumentNullException("leaderboard");
            return Utf8.Bytes(leaderboard.Join);
        }

        static string JoinIdentifiers(IEnumerable<string> identifiers, string parameterName, bool entryIdentifiers = false)
        {
            var list = new List<string>();
            foreach (string identifier in identifiers)
            {
                if (identifier == null) throw new ArgumentException("The list holds a null identifier.", parameterName);
                // An entry's identifier is its six fields joined by the separator: the plug-in takes
                // those six pieces together.
                if (entryIdentifiers && SeparatorCount(identifier) == 5) {
                    list.Add(identifier);
                    continue;
                }
                if (identifier.IndexOf(QZPlugin.Separator, StringComparison.Ordinal) >= 0)
                    throw new ArgumentException("The identifier \"" + identifier + "\" holds the separator the plug-in cuts lists at.", parameterName);
                list.Add(identifier);
            }
            return string.Join(QZPlugin.Separator, list.ToArray());
        }

        static int SeparatorCount(string text)
        {
            int count = 0;
            for (int at = text.IndexOf(QZPlugin.Separator, StringComparison.Ordinal); at >= 0;
                 at = text.IndexOf(QZPlugin.Separator, at + QZPlugin.Separator.Length, StringComparison.Ordinal))
            {
                ++count;
            }
            return count;
        }

        /// <summary>
        /// Deinitialises the leaderboard module: its caches are dropped and the players of entry loads
        /// leave the registry. The next use initialises it again.
        /// </summary>
        public static void Deinitialise()
        {
            lock (s_lock) s_initialised = false;
            QZNative.Unity_DeinitialiseGameCenterLeaderboards();
        }

        internal static void ResetState()
        {
            lock (s_lock) s_initialised = false;
        }
    }
}
