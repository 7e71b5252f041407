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
            var recipients = new byte[request.Recipients == null ? 0 : request.Recipients.Count][];
            for (int i = 0; i < recipients.Length; i++) recipients[i] = Utf8.Required(request.Recipients[i], "request.Recipients");
            byte[] message = request.InviteMessage == null ? null : Utf8.Bytes(request.InviteMessage);
            EnsureInitialized();
            Task<Match> search = Requests.Start<Match>(Channel.Matches, "FindMatch", "FindMatchCompleted",
                hashCode => Pinned.CallWithTexts(recipients, pointers =>
                    QZNative.Unity_FindMatch(hashCode, request.MinPlayers, request.MaxPlayers, request.PlayerGroup,
                        request.PlayerAttributes, pointers, recipients.Length, message)),
                request_ => Begin(), timeout, cancellationToken);
            // A cancelled token stops the search on the platform too; the registration ends with the search.
            if (cancellationToken.CanBeCanceled && !search.IsCompleted)
            {
                CancellationTokenRegistration registration = cancellationToken.Register(Cancel);
                search.ContinueWith(done => registration.Dispose(), TaskContinuationOptions.ExecuteSynchronously);
            }
            return search;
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

        static Match Begin()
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
