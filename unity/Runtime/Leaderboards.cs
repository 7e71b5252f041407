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
    public static class Leaderboards
    {
        static readonly object s_lock = new object();
        static readonly byte[] s_separator = Utf8.Bytes(Plugin.Separator);
        static bool s_initialised;

        internal static void EnsureInitialized()
        {
            PlatformSupport.Require();
            // Read without the lock once initialised: every request passes here.
            if (Volatile.Read(ref s_initialised)) return;
            lock (s_lock)
            {
                if (s_initialised) return;
                // Entries come in one call per load, with their players, instead of an event and a
                // player look-up each.
                QZNative.QZRegisterEntryBatchCallback(Callbacks.EntryBatch);
                QZNative.Unity_InitialiseGameCenterLeaderboards(Callbacks.Leaderboard, s_separator);
                Volatile.Write(ref s_initialised, true);
            }
        }

        /// <summary>True when the module is usable: initialised and the player signed in.</summary>
        public static bool IsAvailable
        {
            get
            {
                EnsureInitialized();
                return QZNative.Unity_IsGameCenterLeaderboardsAvailable();
            }
        }

        /// <summary>True before macOS 11, where leaderboards have no type, dates or duration.</summary>
        public static bool IsOlderApi { get { PlatformSupport.Require(); return QZNative.Unity_IsGameCenterAPIOlderThanMacOS11(); } }

        /// <summary>The total player count of the last successful player-scope load; -1 when it cannot be read.</summary>
        public static long LastTotalPlayerCount
        {
            get
            {
                EnsureInitialized();
                return QZNative.Unity_GetLastLoadEntriesForPlayerScopeTotalPlayerCount();
            }
        }

        /// <summary>Loads the leaderboards with these IDs; null loads all of the game's leaderboards.</summary>
        public static Task<IList<Leaderboard>> LoadAsync(IEnumerable<string> leaderboardIds = null, TimeSpan? timeout = null,
            CancellationToken cancellationToken = default(CancellationToken))
        {
            EnsureInitialized();
            byte[] join = leaderboardIds == null ? null : Utf8.Bytes(JoinIdentifiers(leaderboardIds, "leaderboardIds"));
            return Requests.Start<IList<Leaderboard>>(Channel.Leaderboard, "LoadLeaderboards", "LoadLeaderboardsCompleted",
                hashCode => QZNative.Unity_LoadLeaderboards(hashCode, join),
                request =>
                {
                    var leaderboards = new List<Leaderboard>();
                    foreach (NativeEvent e in request.Events)
                    {
                        if (e.Name == "LoadLeaderboard") leaderboards.Add(Leaderboard.Parse(e.Payload, false));
                    }
                    return leaderboards.AsReadOnly();
                },
                timeout, cancellationToken);
        }

        /// <summary>Loads the previous occurrence of a recurring leaderboard (macOS 11); null when it has none.</summary>
        public static Task<Leaderboard> LoadPreviousOccurrenceAsync(Leaderboard leaderboard, TimeSpan? timeout = null,
            CancellationToken cancellationToken = default(CancellationToken))
        {
            byte[] join = JoinOf(leaderboard);
            EnsureInitialized();
            return Requests.Start<Leaderboard>(Channel.Leaderboard, "LoadPreviousOccurrence", "LoadPreviousOccurrenceCompleted",
                hashCode => QZNative.Unity_LoadPreviousOccurrence(hashCode, join),
                request =>
                {
                    foreach (NativeEvent e in request.Events)
                    {
                        if (e.Name == "LoadPreviousOccurrence") return Leaderboard.Parse(e.Payload, true);
                    }
                    return null;
                },
                timeout, cancellationToken);
        }

        /// <summary>Loads a leaderboard's image; null when the platform delivered none.</summary>
        public static Task<ImageData> LoadImageAsync(Leaderboard leaderboard, TimeSpan? timeout = null,
            CancellationToken cancellationToken = default(CancellationToken))
        {
            byte[] join = JoinOf(leaderboard);
            EnsureInitialized();
            return Requests.Start<ImageData>(Channel.Leaderboard, "LoadImage", "LoadImageCompleted",
                hashCode => QZNative.Unity_LoadImage(hashCode, join),
                request =>
                {
                    foreach (NativeEvent e in request.Events)
                    {
                        if (e.Name == "LoadImage")
                            return new ImageData(e.Payload, QZNative.Unity_GetLastImageLoadedPixelWidth(),
                                QZNative.Unity_GetLastImageLoadedPixelHeight());
                    }
                    return null;
                },
                timeout, cancellationToken);
        }

        /// <summary>Submits a score for the local player to one loaded leaderboard.</summary>
        public static Task SubmitScoreAsync(Leaderboard leaderboard, long score, ulong context = 0, TimeSpan? timeout = null,
            CancellationToken cancellationToken = default(CancellationToken))
        {
            byte[] join = JoinOf(leaderboard);
            // Signed out there is no game player ID: the plug-in refuses the request with its reason.
            return Submit(join, score, context, Utf8.Bytes(GameCenter.GamePlayerId), timeout, cancellationToken);
        }

        /// <summary>Submits a score for the player registered under the identifier to one loaded leaderboard.</summary>
        public static Task SubmitScoreAsync(Leaderboard leaderboard, long score, ulong context, string playerIdentifier,
            TimeSpan? timeout = null, CancellationToken cancellationToken = default(CancellationToken))
        {
            byte[] join = JoinOf(leaderboard);
            return Submit(join, score, context, Utf8.Required(playerIdentifier, "playerIdentifier"), timeout, cancellationToken);
        }

        static Task Submit(byte[] join, long score, ulong context, byte[] player, TimeSpan? timeout, CancellationToken cancellationToken)
        {
            EnsureInitialized();
            return Requests.Start<object>(Channel.Leaderboard, "SubmitScoreToLeaderboard", "SubmitScoreToLeaderboardCompleted",
                hashCode => QZNative.Unity_SubmitScoreToLeaderboard(hashCode, score, context, player, join),
                request => null, timeout, cancellationToken);
        }

        /// <summary>Submits a score for the local player to several leaderboards named by their IDs.</summary>
        public static Task SubmitScoreAsync(IEnumerable<string> leaderboardIds, long score, ulong context = 0, TimeSpan? timeout = null,
            CancellationToken cancellationToken = default(CancellationToken))
        {
            byte[] join = IdentifiersOf(leaderboardIds);
            return SubmitToIds(join, score, context, Utf8.Bytes(GameCenter.GamePlayerId), timeout, cancellationToken);
        }

        /// <summary>Submits a score for the player registered under the identifier to several leaderboards named by their IDs.</summary>
        public static Task SubmitScoreAsync(IEnumerable<string> leaderboardIds, long score, ulong context, string playerIdentifier,
            TimeSpan? timeout = null, CancellationToken cancellationToken = default(CancellationToken))
        {
            byte[] join = IdentifiersOf(leaderboardIds);
            return SubmitToIds(join, score, context, Utf8.Required(playerIdentifier, "playerIdentifier"), timeout, cancellationToken);
        }

        static byte[] IdentifiersOf(IEnumerable<string> leaderboardIds)
        {
            if (leaderboardIds == null) throw new ArgumentNullException("leaderboardIds");
            return Utf8.Bytes(JoinIdentifiers(leaderboardIds, "leaderboardIds"));
        }

        static Task SubmitToIds(byte[] join, long score, ulong context, byte[] player, TimeSpan? timeout, CancellationToken cancellationToken)
        {
            EnsureInitialized();
            return Requests.Start<object>(Channel.Leaderboard, "SubmitScoreToLeaderboards", "SubmitScoreToLeaderboardsCompleted",
                hashCode => QZNative.Unity_SubmitScoreToLeaderboards(hashCode, score, context, player, join),
                request => null, timeout, cancellationToken);
        }

        /// <summary>
        /// Loads a range of entries of a leaderboard (or loaded previous occurrence) for a player scope:
        /// <paramref name="count"/> entries from rank <paramref name="firstRank"/> on.
        /// </summary>
        public static Task<LeaderboardEntries> LoadEntriesAsync(Leaderboard leaderboard, PlayerScope playerScope,
            TimeScope timeScope, long firstRank, long count, TimeSpan? timeout = null,
            CancellationToken cancellationToken = default(CancellationToken))
        {
            byte[] join = JoinOf(leaderboard);
            if (firstRank < 0) throw new ArgumentOutOfRangeException("firstRank", "Ranks start at 1.");
            if (count < 0) throw new ArgumentOutOfRangeException("count", "A count is not negative.");
            EnsureInitialized();
            GameCenter.EnsureInitialized();
            var entries = new EntryCollector("LoadLocalEntryForPlayerScope", "LoadEntryForPlayerScope",
                leaderboard.PlayerScopeEntries ?? (leaderboard.PlayerScopeEntries = new EntryCache()), count);
            return Requests.Start<LeaderboardEntries>(Channel.Leaderboard, "LoadEntriesForPlayerScope", "LoadEntriesForPlayerScopeCompleted",
                hashCode => QZNative.Unity_LoadEntriesForPlayerScope(hashCode, (long)playerScope, (long)timeScope,
                    (ulong)firstRank, (ulong)count, join),
                request => entries.Result(QZNative.Unity_GetLastLoadEntriesForPlayerScopeTotalPlayerCount()),
                timeout, cancellationToken, entries);
        }

        /// <summary>
        /// Loads the entries of chosen players, each named by the identifier it is registered under:
        /// the local player's game player ID, or the <see cref="LeaderboardEntry.PlayerIdentifier"/>
        /// of an entry loaded earlier (the plug-in recognises an entry's identifier in the list although
        /// it holds the separator). Any other identifier holding the separator is refused here.
        /// </summary>
        public static Task<LeaderboardEntries> LoadEntriesForPlayersAsync(Leaderboard leaderboard,
            IEnumerable<string> playerIdentifiers, TimeScope timeScope, TimeSpan? timeout = null,
            CancellationToken cancellationToken = default(CancellationToken))
        {
            byte[] join = JoinOf(leaderboard);
            if (playerIdentifiers == null) throw new ArgumentNullException("playerIdentifiers");
            byte[] identifiers = Utf8.Bytes(JoinIdentifiers(playerIdentifiers, "playerIdentifiers", true));
            EnsureInitialized();
            GameCenter.EnsureInitialized();
            var entries = new EntryCollector("LoadLocalEntryForPlayers", "LoadEntryForPlayers",
                leaderboard.ChosenPlayersEntries ?? (leaderboard.ChosenPlayersEntries = new EntryCache()), 16);
            return Requests.Start<LeaderboardEntries>(Channel.Leaderboard, "LoadEntriesForPlayers", "LoadEntriesForPlayersCompleted",
                hashCode => QZNative.Unity_LoadEntriesForPlayers(hashCode, identifiers, (long)timeScope, join),
                request => entries.Result(null), timeout, cancellationToken, entries);
        }

        /// <summary>
        /// Builds the entries of a load as they arrive: in one batch with their players (the plug-in's
        /// entry batches, which the package registers), or one event at a time, each entry's player then
        /// read as its event comes, when the plug-in has just registered it under the entry's join. The
        /// next load of the same kind replaces those players, so nothing is left to read later.
        /// </summary>
        sealed unsafe class EntryCollector : IEventSink, IEntryBatchSink
        {
            readonly string m_localEvent;
            readonly string m_entryEvent;
            readonly EntryCache m_cache;
            readonly List<LeaderboardEntry> m_entries;
            // The bytes of what this load reads afresh; made on first need (a load of entries seen
            // before needs none).
            TextStore m_store;
            LeaderboardEntry m_local;
            Player m_localPlayer;
            // The local player's game player ID as UTF-8 with its NUL: an entry's player join starts with it.
            byte[] m_localId;
            // Its first bytes (up to eight) as a word, and the mask of the ID's bytes in it (0: not yet made).
            ulong m_localWord, m_localWordMask;
            Exception m_failure;

            internal EntryCollector(string localEvent, string entryEvent, EntryCache cache, long expected)
            {
                m_localEvent = localEvent;
                m_entryEvent = entryEvent;
                m_cache = cache;
                m_entries = new List<LeaderboardEntry>((int)Math.Min(Math.Max(expected, 0), 200));
            }

            TextStore Store { get { return m_store ?? (m_store = new TextStore()); } }

            public void Accept(string name, IntPtr payload)
            {
                if (m_failure != null) return;
                try
                {
                    if ((object)name == (object)m_entryEvent || name == m_entryEvent)
                    {
                        // One entry, its player asked of the plug-in, which has just registered it.
                        byte* entryJoin = (byte*)payload;
                        byte* playerJoin = null;
                        try
                        {
                            lock (m_cache)
                            {
                                m_cache.BeginLocked();
                                AddBatch(1, &entryJoin, &playerJoin, true);
                            }
                        }
                        finally
                        {
                            if (playerJoin != null) QZNative.QZFree((IntPtr)playerJoin);
                        }
                    }
                    else if (name == m_localEvent)
                    {
                        byte* bytes = (byte*)payload;
                        if (bytes == null) throw new FormatException("A local entry event came without its properties join.");
                        int length;
                        bool ascii;
                        EntryCache.Measure(bytes, out length, out ascii);
                        m_local = LeaderboardEntry.Parse(bytes, length, ascii, null, Store);
                        m_localPlayer = GameCenter.LocalPlayer;
                        m_local.Player = m_localPlayer;
                        m_localId = m_localPlayer == null ? null : Utf8.Bytes(m_localPlayer.GamePlayerId);
                        m_localWordMask = 0;
                    }
                }
                catch (Exception failure)
                {
                    // The load fails with it when it completes.
                    m_failure = failure;
                }
            }

            public void AcceptBatch(string name, int count, byte** entryJoins, byte** playerJoins)
            {
                if (m_failure != null) return;
                if ((object)name != (object)m_entryEvent && name != m_entryEvent) return;
                try
                {
                    // The cache's lock once for the whole load.
                    lock (m_cache)
                    {
                        m_cache.BeginLocked();
                        AddBatch(count, entryJoins, playerJoins, false);
                    }
                }
                catch (Exception failure)
                {
                    m_failure = failure;
                }
            }

            struct Measured
            {
                internal int Hash, Length, PlayerLength, PlayerCut;
                internal bool Ascii, PlayerAscii, Own;
                // The entry read before for the same join, or null.
                internal LeaderboardEntry Seen;
            }

            [ThreadStatic] static Measured[] t_measured;

            // Two passes: first each entry is measured and looked up, then what is new is read, its
            // bytes copied into one array of exactly the size they need. An entry seen before is
            // handed out again (entries never change once made); the local player's own entry is the
            // local entry over again: the registry keeps the local player under its game player ID
            // only, so it is given the local player. Only an entry with its player is kept: without
            // one, the next load asks again. With lookUp the players' joins are asked of the plug-in
            // (for the unseen entries only), put in playerJoins for the caller to free. The caller holds the cache's lock and
            // began the load.
            void AddBatch(int count, byte** entryJoins, byte** playerJoins, bool lookUp)
            {
                Measured[] measured = t_measured;
                if (measured == null || measured.Length < count) t_measured = measured = new Measured[Math.Max(count, 128)];
                int needed = 0, unseen = 0;
                for (int i = 0; i < count; i++)
                {
                    byte* bytes = entryJoins[i];
                    if (bytes == null) throw new FormatException("An entry event came without its properties join.");
                    int length;
                    bool ascii;
                    int hash = EntryCache.Measure(bytes, out length, out ascii);
                    measured[i].Hash = hash;
                    measured[i].Length = length;
                    measured[i].Ascii = ascii;
                    bool own = m_local != null && m_local.HasJoin(bytes, length);
                    measured[i].Own = own;
                    LeaderboardEntry seen = own ? null : m_cache.FindLocked(bytes, length, hash);
                    measured[i].Seen = seen;
                    if (seen != null) continue;
                    if (lookUp && !own) playerJoins[i] = (byte*)QZNative.Unity_GetPlayerPropertiesJoinOfLent((IntPtr)bytes);
                    bool playerAscii = true;
                    int playerCut = 0;
                    int playerLength = playerJoins[i] != null && !own ? EntryCache.Measure(playerJoins[i], out playerAscii, out playerCut) : -1;
                    measured[i].PlayerLength = playerLength;
                    measured[i].PlayerCut = playerCut;
                    measured[i].PlayerAscii = playerAscii;
                    needed += length + Math.Max(playerLength, 0);
                    unseen++;
                }
                if (unseen == 0)
                {
                    for (int i = 0; i < count; i++)
                    {
                        m_entries.Add(measured[i].Seen);
                        measured[i].Seen = null;
                    }
                    return;
                }
                TextStore store = Store;
                store.Reserve(needed);
                for (int i = 0; i < count; i++)
                {
                    LeaderboardEntry seen = measured[i].Seen;
                    if (seen != null)
                    {
                        // Not kept past the load.
                        measured[i].Seen = null;
                        m_entries.Add(seen);
                        continue;
                    }
                    LeaderboardEntry entry = LeaderboardEntry.Parse(entryJoins[i], measured[i].Length, measured[i].Ascii,
                        measured[i].PlayerLength >= 0 ? playerJoins[i] : null, measured[i].PlayerLength, measured[i].PlayerAscii,
                        measured[i].PlayerCut, store);
                    // The plug-in flags every entry at the local player's rank, tied players' too: the
                    // entry's player tells.
                    entry.IsLocalPlayer = measured[i].Own || IsLocalPlayers(playerJoins[i], measured[i].PlayerLength);
                    if (measured[i].Own) entry.Player = m_localPlayer;
                    else if (entry.HasPlayer) m_cache.AddLocked(measured[i].Hash, entry);
                    m_entries.Add(entry);
                }
            }

            /// <summary>Whether a player join (length -1: none) names the local player: its game player ID, then the separator.</summary>
            bool IsLocalPlayers(byte* playerJoin, int length)
            {
                byte[] id = m_localId;
                if (id == null || playerJoin == null || length < 0) return false;
                int n = id.Length - 1;
                if (length <= n || playerJoin[n] != 0x1F) return false;
                // An ID of up to eight bytes in one word, the join's bytes past it masked off (the
                // join is longer than a word: the read stays within it).
                if (n <= 8 && length >= 8)
                {
                    if (m_localWordMask == 0)
                    {
                        ulong word = 0;
                        for (int i = 0; i < n; i++) word |= (ulong)id[i] << (8 * i);
                        m_localWord = word;
                        m_localWordMask = n == 8 ? ulong.MaxValue : (1UL << (8 * n)) - 1;
                    }
                    return ((*(ulong*)playerJoin ^ m_localWord) & m_localWordMask) == 0;
                }
                for (int i = 0; i < n; i++)
                {
                    if (playerJoin[i] != id[i]) return false;
                }
                return true;
            }

            internal LeaderboardEntries Result(long? total)
            {
                if (m_failure != null) throw m_failure;
                return new LeaderboardEntries(m_local, m_entries, total);
            }
        }

        static byte[] JoinOf(Leaderboard leaderboard)
        {
            if (leaderboard == null) throw new ArgumentNullException("leaderboard");
            return leaderboard.JoinBytes;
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
                if (identifier.IndexOf(Plugin.Separator, StringComparison.Ordinal) >= 0)
                    throw new ArgumentException("The identifier \"" + identifier + "\" holds the separator the plug-in cuts lists at.", parameterName);
                list.Add(identifier);
            }
            return string.Join(Plugin.Separator, list.ToArray());
        }

        static int SeparatorCount(string text)
        {
            int count = 0;
            for (int at = text.IndexOf(Plugin.Separator, StringComparison.Ordinal); at >= 0;
                 at = text.IndexOf(Plugin.Separator, at + Plugin.Separator.Length, StringComparison.Ordinal))
            {
                ++count;
            }
            return count;
        }

        /// <summary>
        /// Deinitialises the leaderboard module: its caches are dropped and the players of entry loads
        /// leave the registry. Entry loads still outstanding fail with a <see cref="RequestException"/>:
        /// their answers would come without the module's separator and players. The next use
        /// initialises it again.
        /// </summary>
        public static void Deinitialize()
        {
            PlatformSupport.Require();
            lock (s_lock) s_initialised = false;
            EntryCache.Clear();
            QZNative.Unity_DeinitialiseGameCenterLeaderboards();
            // After the plug-in forgot the module: a continuation that loads again starts afresh.
            Requests.Abandon(request => request.Sink is EntryCollector,
                "the leaderboard module was deinitialised before the request completed");
        }

        internal static void ResetState()
        {
            lock (s_lock) s_initialised = false;
        }
    }
}
