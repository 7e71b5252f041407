using System;
using System.Collections.Generic;
using System.Globalization;
using System.Runtime.InteropServices;
using System.Threading;
using System.Threading.Tasks;
using QZMacCore.Internal;
using QZMacCore.Native;

namespace QZMacCore
{
    /// <summary>A player's connection to a match.</summary>
    public enum PlayerConnectionState
    {
        Unknown = 0,
        Connected = 1,
        Disconnected = 2,
    }

    /// <summary>An invited player's answer (<see cref="Matchmaking.RecipientResponded"/>).</summary>
    public enum InviteRecipientResponse
    {
        Accepted = 0,
        Declined = 1,
        Failed = 2,
        Incompatible = 3,
        UnableToConnect = 4,
        NoAnswer = 5,
    }

    /// <summary>How the matchmaker view finds players (macOS 11 and later; invite only from macOS 12).</summary>
    public enum MatchmakingMode
    {
        Default = 0,
        NearbyOnly = 1,
        AutomatchOnly = 2,
        InviteOnly = 3,
    }

    /// <summary>The kinds of match, for <see cref="Matchmaking.MaxPlayersAllowed"/>.</summary>
    public enum MatchType
    {
        PeerToPeer = 0,
        Hosted = 1,
        TurnBased = 2,
    }

    /// <summary>One invited player's answer to the local player's invitation.</summary>
    public sealed class RecipientResponse
    {
        internal RecipientResponse(string playerId, InviteRecipientResponse response)
        {
            PlayerId = playerId;
            Response = response;
        }

        public string PlayerId { get; private set; }
        public InviteRecipientResponse Response { get; private set; }
    }

    /// <summary>
    /// What a match is asked for: automatch between <see cref="MinPlayers"/> and <see cref="MaxPlayers"/>
    /// players (the local player included, at most 16), or, with <see cref="Recipients"/>, an invitation
    /// to those players (their game player IDs; players the game has loaded), min and max then ignored.
    /// </summary>
    public sealed class MatchRequest
    {
        public int MinPlayers = 2;
        public int MaxPlayers = 2;
        /// <summary>Only players asking for the same group are matched; 0 for none.</summary>
        public int PlayerGroup;
        /// <summary>A role mask (the bitwise OR of the matched players' masks fills all 32 bits); 0 for none.</summary>
        public uint PlayerAttributes;
        public IList<string> Recipients;
        public string InviteMessage;
        /// <summary>The number of players the matchmaker view starts with; 0 leaves it to Game Center.</summary>
        public int DefaultNumberOfPlayers;
        /// <summary>Automatch only, no invitations (macOS 10.15 on; ignored before).</summary>
        public bool RestrictToAutomatch;
        /// <summary>A rule-based matchmaking queue of the game (macOS 14.2 on; ignored before).</summary>
        public string QueueName;
        /// <summary>What the queue's rules read: texts, numbers, booleans, lists and dictionaries (macOS 14.2 on).</summary>
        public IDictionary<string, object> Properties;
        /// <summary>Properties for each invited recipient, by player ID (macOS 14.2 on).</summary>
        public IDictionary<string, IDictionary<string, object>> RecipientProperties;

        /// <summary>The later properties as the plug-in takes them: a small JSON object, or null when none is set.</summary>
        internal byte[] OptionsJson()
        {
            var options = new Dictionary<string, object>();
            if (DefaultNumberOfPlayers != 0) options["defaultNumberOfPlayers"] = (long)DefaultNumberOfPlayers;
            if (RestrictToAutomatch) options["restrictToAutomatch"] = true;
            if (QueueName != null) options["queueName"] = QueueName;
            if (Properties != null) options["properties"] = new Dictionary<string, object>(Properties);
            if (RecipientProperties != null)
            {
                var byRecipient = new Dictionary<string, object>();
                foreach (KeyValuePair<string, IDictionary<string, object>> pair in RecipientProperties)
                {
                    if (pair.Key == null || pair.Value == null) throw new ArgumentException("A recipient's properties need an ID and a dictionary.", "RecipientProperties");
                    byRecipient[pair.Key] = new Dictionary<string, object>(pair.Value);
                }
                options["recipientProperties"] = byRecipient;
            }
            return options.Count == 0 ? null : Utf8.Bytes(Json.Write(options));
        }

        internal byte[][] RecipientIds()
        {
            var recipients = new byte[Recipients == null ? 0 : Recipients.Count][];
            for (int i = 0; i < recipients.Length; i++) recipients[i] = Utf8.Required(Recipients[i], "request.Recipients");
            return recipients;
        }
    }

    /// <summary>A player connected or left; <see cref="ExpectedPlayerCount"/> says how many are still to come.</summary>
    public sealed class PlayerStateChange
    {
        internal PlayerStateChange(string playerId, PlayerConnectionState state, int expected)
        {
            PlayerId = playerId;
            State = state;
            ExpectedPlayerCount = expected;
        }

        public string PlayerId { get; private set; }
        public PlayerConnectionState State { get; private set; }
        public int ExpectedPlayerCount { get; private set; }
    }

    /// <summary>A message from another player. Untrusted: check it before acting on it.</summary>
    public sealed class MatchMessage
    {
        internal MatchMessage(string playerId, byte[] data)
        {
            PlayerId = playerId;
            Data = data;
        }

        public string PlayerId { get; private set; }
        public byte[] Data { get; private set; }
    }

    /// <summary>An invitation the player accepted in the system's UI; join it with <see cref="Matchmaking.MatchForInviteAsync"/>.</summary>
    public sealed class Invitation
    {
        internal Invitation(string senderId, string senderDisplayName)
        {
            SenderId = senderId;
            SenderDisplayName = senderDisplayName;
        }

        public string SenderId { get; private set; }
        public string SenderDisplayName { get; private set; }
    }

    /// <summary>
    /// The match in progress. It is not ready when it arrives: its players connect one by one
    /// (<see cref="PlayerStateChanged"/>), and play can start when <see cref="ExpectedPlayerCount"/> is 0.
    /// Events are raised on the synchronisation context current when the handler subscribed.
    /// </summary>
    public sealed class Match
    {
        internal readonly GameEvent<MatchMessage> m_data = new GameEvent<MatchMessage>();
        internal readonly GameEvent<PlayerStateChange> m_state = new GameEvent<PlayerStateChange>();
        internal readonly GameEvent<string> m_failed = new GameEvent<string>();
        internal bool m_disconnected;

        internal Match() { }

        public event Action<MatchMessage> DataReceived { add { m_data.Add(value); } remove { m_data.Remove(value); } }
        public event Action<PlayerStateChange> PlayerStateChanged { add { m_state.Add(value); } remove { m_state.Remove(value); } }
        /// <summary>The match failed (the error's description); its players leave.</summary>
        public event Action<string> Failed { add { m_failed.Add(value); } remove { m_failed.Remove(value); } }

        /// <summary>The connected remote players' IDs.</summary>
        public IList<string> Players
        {
            get
            {
                if (m_disconnected) return new string[0];
                string join = Utf8.Take(QZNative.Unity_GetMatchPlayers());
                if (string.IsNullOrEmpty(join)) return new string[0];
                return join.Split(new[] { Plugin.Separator }, StringSplitOptions.None);
            }
        }

        /// <summary>Players still to connect; 0 when everyone is there.</summary>
        public int ExpectedPlayerCount
        {
            get { return m_disconnected ? 0 : (int)Math.Max(0, QZNative.Unity_GetMatchExpectedPlayerCount()); }
        }

        /// <summary>
        /// Queues the bytes to the players named, or to all when none are: reliable ones arrive in order
        /// (at most about 87 KB), unreliable ones may be lost or reordered. True when queued, which is
        /// not arrival; false (the log says why) before anyone connected, over the limit, after disconnect.
        /// </summary>
        public unsafe bool Send(byte[] data, bool reliable, params string[] to)
        {
            if (data == null) throw new ArgumentNullException("data");
            if (m_disconnected) return false;
            var ids = new byte[to == null ? 0 : to.Length][];
            for (int i = 0; i < ids.Length; i++) ids[i] = Utf8.Required(to[i], "to");
            bool queued = false;
            Pinned.CallWithTexts(ids, pointers =>
            {
                fixed (byte* bytes = data) queued = QZNative.Unity_SendMatchData(bytes, data.Length, reliable, pointers, ids.Length);
            });
            return queued;
        }

        /// <summary>
        /// Fills the match further: invites the request's recipients, or automatches up to its maximum.
        /// Call again until <see cref="ExpectedPlayerCount"/> is 0; <see cref="Matchmaking.Cancel"/> ends a waiting one.
        /// </summary>
        public Task AddPlayersAsync(MatchRequest request, TimeSpan? timeout = null,
            CancellationToken cancellationToken = default(CancellationToken))
        {
            if (request == null) throw new ArgumentNullException("request");
            byte[][] recipients = request.RecipientIds();
            byte[] message = request.InviteMessage == null ? null : Utf8.Bytes(request.InviteMessage);
            byte[] options = request.OptionsJson();
            Matchmaking.EnsureInitialized();
            return Matchmaking.Cancellable(Requests.Start<bool>(Channel.Matches, "AddPlayersToMatch", "AddPlayersToMatchCompleted",
                hashCode => Pinned.CallWithTexts(recipients, pointers =>
                    QZNative.Unity_AddPlayersToMatch(hashCode, request.MinPlayers, request.MaxPlayers, request.PlayerGroup,
                        request.PlayerAttributes, pointers, recipients.Length, message, options)),
                done => true, timeout, cancellationToken), cancellationToken);
        }

        /// <summary>Tells Game Center the game has done inviting and matchmaking for this match.</summary>
        public void FinishMatchmaking()
        {
            if (!m_disconnected) QZNative.Unity_FinishMatchmaking();
        }

        /// <summary>The player best placed to host, or null while that cannot be told (players still connecting).</summary>
        public Task<string> ChooseBestHostingPlayerAsync(TimeSpan? timeout = null,
            CancellationToken cancellationToken = default(CancellationToken))
        {
            Matchmaking.EnsureInitialized();
            return Requests.Start<string>(Channel.Matches, "ChooseBestHostingPlayer", "ChooseBestHostingPlayerCompleted",
                hashCode => QZNative.Unity_ChooseBestHostingPlayer(hashCode), request =>
                {
                    foreach (NativeEvent e in request.Events)
                        if (e.Name == "ChooseBestHostingPlayer") return e.Payload.Length == 0 ? null : e.Payload;
                    return null;
                }, timeout, cancellationToken);
        }

        /// <summary>
        /// A new match with this one's players, which takes its place: this match is left once the new one
        /// arrives. The new match is not ready either.
        /// </summary>
        public Task<Match> RematchAsync(TimeSpan? timeout = null, CancellationToken cancellationToken = default(CancellationToken))
        {
            Matchmaking.EnsureInitialized();
            return Requests.Start<Match>(Channel.Matches, "Rematch", "RematchCompleted",
                hashCode => QZNative.Unity_Rematch(hashCode), request =>
                {
                    m_disconnected = true;
                    return Matchmaking.Begin();
                }, timeout, cancellationToken);
        }

        /// <summary>Leaves the match; nothing more of it arrives.</summary>
        public void Disconnect()
        {
            if (m_disconnected) return;
            m_disconnected = true;
            Matchmaking.Forget(this);
            QZNative.Unity_DisconnectMatch();
        }
    }

    /// <summary>Real-time matches: automatch, invitations and the one match in progress.</summary>
    public static class Matchmaking
    {
        static readonly object s_lock = new object();
        static readonly byte[] s_separator = Utf8.Bytes(Plugin.Separator);
        static bool s_initialised;
        static Match s_current;
        static readonly GameEvent<RecipientResponse> s_responses = new GameEvent<RecipientResponse>();

        internal static void EnsureInitialized()
        {
            PlatformSupport.Require();
            lock (s_lock)
            {
                if (s_initialised) return;
                QZNative.Unity_InitialiseGameCenterMatches(Callbacks.MatchesChannel, Callbacks.MatchData, s_separator);
                s_initialised = true;
            }
        }

        /// <summary>
        /// Finds a match. It answers once enough players were found; cancel (the token, or
        /// <see cref="Cancel"/>) ends the search, failing the task. One search at a time, and none while a
        /// match is in progress.
        /// </summary>
        public static Task<Match> FindMatchAsync(MatchRequest request, TimeSpan? timeout = null,
            CancellationToken cancellationToken = default(CancellationToken))
        {
            if (request == null) throw new ArgumentNullException("request");
            byte[][] recipients = request.RecipientIds();
            byte[] message = request.InviteMessage == null ? null : Utf8.Bytes(request.InviteMessage);
            byte[] options = request.OptionsJson();
            EnsureInitialized();
            return Cancellable(Requests.Start<Match>(Channel.Matches, "FindMatch", "FindMatchCompleted",
                hashCode => Pinned.CallWithTexts(recipients, pointers =>
                    QZNative.Unity_FindMatch(hashCode, request.MinPlayers, request.MaxPlayers, request.PlayerGroup,
                        request.PlayerAttributes, pointers, recipients.Length, message, options)),
                request_ => Begin(), timeout, cancellationToken), cancellationToken);
        }

        /// <summary>
        /// Shows Game Center's matchmaker view for the request; the task ends when the player found a match
        /// (not ready yet, as a found one), or fails when the view failed or the player cancelled it.
        /// A mode the player's restrictions forbid fails it at once. Cancel (the token, or
        /// <see cref="Cancel"/>) closes the view.
        /// </summary>
        public static Task<Match> ShowMatchmakerAsync(MatchRequest request, MatchmakingMode? mode = null,
            TimeSpan? timeout = null, CancellationToken cancellationToken = default(CancellationToken))
        {
            if (request == null) throw new ArgumentNullException("request");
            byte[][] recipients = request.RecipientIds();
            byte[] message = request.InviteMessage == null ? null : Utf8.Bytes(request.InviteMessage);
            byte[] options = request.OptionsJson();
            long wanted = mode.HasValue ? (long)mode.Value : -1;
            EnsureInitialized();
            return Cancellable(Requests.Start<Match>(Channel.Matches, "ShowMatchmaker", "ShowMatchmakerCompleted",
                hashCode => Pinned.CallWithTexts(recipients, pointers =>
                    QZNative.Unity_ShowMatchmaker(hashCode, request.MinPlayers, request.MaxPlayers, request.PlayerGroup,
                        request.PlayerAttributes, pointers, recipients.Length, message, options, wanted)),
                request_ => Begin(), timeout, cancellationToken), cancellationToken);
        }

        /// <summary>Match requests of the last minute in the player group, or in all groups when null.</summary>
        public static Task<long> QueryActivityAsync(int? playerGroup = null, TimeSpan? timeout = null,
            CancellationToken cancellationToken = default(CancellationToken))
        {
            if (playerGroup.HasValue && playerGroup.Value < 0) throw new ArgumentOutOfRangeException("playerGroup");
            EnsureInitialized();
            long group = playerGroup.HasValue ? playerGroup.Value : -1;
            return Requests.Start<long>(Channel.Matches, "QueryMatchActivity", "QueryMatchActivityCompleted",
                hashCode => QZNative.Unity_QueryMatchActivity(hashCode, group), request =>
                {
                    foreach (NativeEvent e in request.Events)
                        if (e.Name == "QueryMatchActivity") return long.Parse(e.Payload, CultureInfo.InvariantCulture);
                    throw new FormatException("The activity request ended without its count.");
                }, timeout, cancellationToken);
        }

        /// <summary>The most players a match of the type may have (16 on every system so far).</summary>
        public static int MaxPlayersAllowed(MatchType type)
        {
            PlatformSupport.Require();
            return (int)Math.Max(0, QZNative.Unity_GetMaxPlayersAllowedForMatch((int)type));
        }

        /// <summary>Invited players' answers to the local player's invitations, on the subscriber's context.</summary>
        public static event Action<RecipientResponse> RecipientResponded
        {
            add
            {
                EnsureInitialized();
                s_responses.Add(value);
            }
            remove { s_responses.Remove(value); }
        }

        // A cancelled token stops the platform's matchmaking too; the registration ends with the request.
        internal static Task<T> Cancellable<T>(Task<T> request, CancellationToken cancellationToken)
        {
            if (cancellationToken.CanBeCanceled && !request.IsCompleted)
            {
                CancellationTokenRegistration registration = cancellationToken.Register(Cancel);
                request.ContinueWith(done => registration.Dispose(), TaskContinuationOptions.ExecuteSynchronously);
            }
            return request;
        }

        /// <summary>The match of the invitation the player accepted last (<see cref="Invitations.Accepted"/>).</summary>
        public static Task<Match> MatchForInviteAsync(TimeSpan? timeout = null,
            CancellationToken cancellationToken = default(CancellationToken))
        {
            EnsureInitialized();
            return Requests.Start<Match>(Channel.Matches, "MatchForInvite", "MatchForInviteCompleted",
                hashCode => QZNative.Unity_MatchForInvite(hashCode), request => Begin(), timeout, cancellationToken);
        }

        /// <summary>Ends the search under way; its task fails once, as cancelled.</summary>
        public static void Cancel()
        {
            PlatformSupport.Require();
            if (s_initialised) QZNative.Unity_CancelMatchmaking();
        }

        /// <summary>The match in progress, or null.</summary>
        public static Match Current { get { lock (s_lock) return s_current; } }

        /// <summary>Leaves the match, stops searching and stops hearing invitations; the next use starts again.</summary>
        public static void Deinitialize()
        {
            PlatformSupport.Require();
            Match current;
            lock (s_lock)
            {
                if (!s_initialised) return;
                s_initialised = false;
                current = s_current;
                s_current = null;
            }
            if (current != null) current.m_disconnected = true;
            QZNative.Unity_DeinitialiseGameCenterMatches();
        }

        internal static Match Begin()
        {
            var match = new Match();
            lock (s_lock) s_current = match;
            return match;
        }

        internal static void Forget(Match match)
        {
            lock (s_lock)
            {
                if (s_current == match) s_current = null;
            }
        }

        // ---- From the plug-in's callbacks ----

        internal static void OnData(string playerId, IntPtr data, long length)
        {
            Match match = Current;
            if (match == null || length < 0 || length > int.MaxValue || (data == IntPtr.Zero && length > 0)) return;
            var bytes = new byte[length];
            if (length > 0) Marshal.Copy(data, bytes, 0, (int)length);
            match.m_data.Raise(new MatchMessage(playerId, bytes));
        }

        internal static bool OnNotice(string name, string payload)
        {
            switch (name)
            {
                case "MatchPlayerStateChanged":
                {
                    Match match = Current;
                    if (match == null) return true;
                    // The player ID may hold the separator: the two numbers are taken from the end.
                    int expectedCut = payload.LastIndexOf(Plugin.Separator, StringComparison.Ordinal);
                    int stateCut = expectedCut <= 0 ? -1 : payload.LastIndexOf(Plugin.Separator, expectedCut - 1, StringComparison.Ordinal);
                    if (stateCut < 0) throw new FormatException("A player-state event holds 3 fields; this one holds fewer.");
                    string id = payload.Substring(0, stateCut);
                    int state = int.Parse(payload.Substring(stateCut + 1, expectedCut - stateCut - 1), CultureInfo.InvariantCulture);
                    int expected = int.Parse(payload.Substring(expectedCut + 1), CultureInfo.InvariantCulture);
                    match.m_state.Raise(new PlayerStateChange(id, (PlayerConnectionState)state, expected));
                    return true;
                }
                case "MatchDidFail":
                {
                    Match match = Current;
                    if (match != null) match.m_failed.Raise(payload);
                    return true;
                }
                case "InvitationAccepted":
                {
                    int cut = payload.IndexOf(Plugin.Separator, StringComparison.Ordinal);
                    string id = cut < 0 ? payload : payload.Substring(0, cut);
                    string display = cut < 0 ? null : payload.Substring(cut + Plugin.Separator.Length);
                    Invitations.s_accepted.Raise(new Invitation(id, display == "(null)" ? null : display));
                    return true;
                }
                case "MatchRecipientResponse":
                {
                    // The player ID may hold the separator: the answer is taken from the end.
                    int cut = payload.LastIndexOf(Plugin.Separator, StringComparison.Ordinal);
                    if (cut < 0) throw new FormatException("A recipient's answer holds 2 fields; this one holds fewer.");
                    int response = int.Parse(payload.Substring(cut + Plugin.Separator.Length), CultureInfo.InvariantCulture);
                    s_responses.Raise(new RecipientResponse(payload.Substring(0, cut), (InviteRecipientResponse)response));
                    return true;
                }
                case "MatchRequested":
                    Invitations.s_requested.Raise(payload.Length == 0 ? new string[0]
                        : payload.Split(new[] { Plugin.Separator }, StringSplitOptions.None));
                    return true;
                default:
                    return false;
            }
        }

        internal static void ResetState()
        {
            lock (s_lock)
            {
                s_initialised = false;
                s_current = null;
            }
            Invitations.s_accepted.Clear();
            Invitations.s_requested.Clear();
            s_responses.Clear();
        }
    }

    /// <summary>Invitations from Game Center, raised on the subscriber's synchronisation context.</summary>
    public static class Invitations
    {
        internal static readonly GameEvent<Invitation> s_accepted = new GameEvent<Invitation>();
        internal static readonly GameEvent<IList<string>> s_requested = new GameEvent<IList<string>>();

        /// <summary>The player accepted an invitation; answer with <see cref="Matchmaking.MatchForInviteAsync"/>.</summary>
        public static event Action<Invitation> Accepted
        {
            add
            {
                Matchmaking.EnsureInitialized();
                s_accepted.Add(value);
            }
            remove { s_accepted.Remove(value); }
        }

        /// <summary>The player chose, in Game Center, players to play with: find a match with them as recipients.</summary>
        public static event Action<IList<string>> MatchRequested
        {
            add
            {
                Matchmaking.EnsureInitialized();
                s_requested.Add(value);
            }
            remove { s_requested.Remove(value); }
        }
    }
}
