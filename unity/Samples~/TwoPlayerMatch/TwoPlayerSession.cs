using System;
using System.Collections.Generic;
using System.Threading;
using System.Threading.Tasks;

namespace QZMacCore.Samples.TwoPlayerMatch
{
    public enum SessionState
    {
        NotStarted,
        SigningIn,
        Searching,
        /// <summary>The match was found; its other player is still connecting.</summary>
        WaitingForOpponent,
        Playing,
        /// <summary>The other player left; this side left the match too.</summary>
        OpponentLeft,
        Failed,
        /// <summary>Not signed in, the search cancelled, or the player quit.</summary>
        Ended,
    }

    /// <summary>
    /// The game's side of a two-player match, without the engine: sign in, find one opponent, wait
    /// until the match is ready, then send this player's position a few times a second unreliably
    /// (the newest one is all that matters, a lost one is replaced soon) and events reliably (they
    /// must arrive, in order), and keep the opponent's newest position. Every line it logs goes to the
    /// log given. Nothing here knows whether the opponent is simulated, another game on this machine
    /// or a player on Game Center.
    /// </summary>
    public sealed class TwoPlayerSession
    {
        /// <summary>Seconds between two position messages: ten a second.</summary>
        public const double PositionInterval = 0.1;

        readonly Action<string> m_log;
        Match m_match;
        double m_nextPosition;
        uint m_positionsSent;
        uint m_eventsSent;
        uint m_latestPosition;
        bool m_anyPosition;

        public TwoPlayerSession(Action<string> log)
        {
            if (log == null) throw new ArgumentNullException("log");
            m_log = log;
        }

        public SessionState State { get; private set; }
        public string OpponentId { get; private set; }
        /// <summary>True once a position of the opponent arrived; <see cref="OpponentX"/> and <see cref="OpponentY"/> hold the newest.</summary>
        public bool HasOpponentPosition { get { return m_anyPosition; } }
        public float OpponentX { get; private set; }
        public float OpponentY { get; private set; }
        public int OpponentScore { get; private set; }

        /// <summary>
        /// Signs in and searches until an opponent is found (the token cancels the search). Completes
        /// when the match was found; <see cref="State"/> says whether play started or waits for the
        /// opponent to connect.
        /// </summary>
        public async Task StartAsync(CancellationToken cancellationToken = default(CancellationToken))
        {
            if (State != SessionState.NotStarted) throw new InvalidOperationException("A session starts once.");
            State = SessionState.SigningIn;
            if (!await GameCenter.SignInAsync())
            {
                m_log("Not signed in to Game Center: no match");
                State = SessionState.Ended;
                return;
            }
            State = SessionState.Searching;
            m_log("Signed in as " + GameCenter.LocalPlayer.DisplayName + "; looking for an opponent");
            Match match;
            try
            {
                // Finding someone can take a while: no timeout, the token (the player quitting) ends it.
                match = await Matchmaking.FindMatchAsync(new MatchRequest { MinPlayers = 2, MaxPlayers = 2 },
                    Timeout.InfiniteTimeSpan, cancellationToken);
            }
            catch (Exception stopped)
            {
                if (!(stopped is OperationCanceledException || stopped is RequestException)) throw;
                m_log("No match: " + stopped.Message);
                State = cancellationToken.IsCancellationRequested ? SessionState.Ended : SessionState.Failed;
                return;
            }
            if (State != SessionState.Searching)
            {
                // The player quit while the answer was on its way.
                match.Disconnect();
                return;
            }
            m_match = match;
            match.DataReceived += OnData;
            match.PlayerStateChanged += OnPlayerStateChanged;
            match.Failed += OnFailed;
            // The match is not ready until nobody is expected any more, which may already be so.
            if (match.ExpectedPlayerCount == 0)
            {
                BeginPlay();
            }
            else
            {
                State = SessionState.WaitingForOpponent;
                m_log("Match found; waiting for " + match.ExpectedPlayerCount + " player to connect");
            }
        }

        /// <summary>Once a frame while playing: sends this player's position when it is time to.</summary>
        public void Update(double now, float x, float y)
        {
            if (State != SessionState.Playing || now < m_nextPosition) return;
            m_nextPosition = now + PositionInterval;
            m_positionsSent++;
            // Unreliable: a lost position is replaced by the next; false (not queued) is no reason to stop.
            m_match.Send(MatchMessages.Position(m_positionsSent, x, y), false);
        }

        /// <summary>Tells the opponent this player scored: reliably, so it arrives, once and in order.</summary>
        public bool Score()
        {
            return SendEvent(GameEventCode.Scored);
        }

        /// <summary>The player quits: leaves the match, or stops the search through its token.</summary>
        public void Quit()
        {
            if (m_match != null) m_log("Leaving the match");
            Leave();
            State = SessionState.Ended;
        }

        bool SendEvent(GameEventCode code)
        {
            if (State != SessionState.Playing) return false;
            m_eventsSent++;
            bool queued = m_match.Send(MatchMessages.Event(m_eventsSent, code), true);
            if (!queued) m_log("Could not send " + code);
            return queued;
        }

        void BeginPlay()
        {
            IList<string> players = m_match.Players;
            OpponentId = players.Count > 0 ? players[0] : null;
            State = SessionState.Playing;
            m_log("Match ready: playing against " + OpponentId);
            SendEvent(GameEventCode.Ready);
        }

        void OnPlayerStateChanged(PlayerStateChange change)
        {
            if (change.State == PlayerConnectionState.Connected)
            {
                if (State == SessionState.WaitingForOpponent && change.ExpectedPlayerCount == 0) BeginPlay();
                return;
            }
            if (change.State != PlayerConnectionState.Disconnected) return;
            if (State != SessionState.WaitingForOpponent && State != SessionState.Playing) return;
            // Two players: with the other one gone there is no match left to play.
            m_log("The opponent " + change.PlayerId + " left");
            Leave();
            State = SessionState.OpponentLeft;
        }

        void OnFailed(string reason)
        {
            m_log("The match failed: " + reason);
            Leave();
            State = SessionState.Failed;
        }

        void OnData(MatchMessage message)
        {
            GameMessage decoded;
            if (message.PlayerId != OpponentId || !MatchMessages.TryDecode(message.Data, out decoded))
            {
                m_log("Ignored a message of " + message.Data.Length + " bytes from " + message.PlayerId);
                return;
            }
            if (decoded.Kind == MessageKind.Position)
            {
                // Unreliable messages may come out of order: an older position than the one shown is dropped.
                if (m_anyPosition && !MatchMessages.IsNewer(decoded.Sequence, m_latestPosition)) return;
                m_anyPosition = true;
                m_latestPosition = decoded.Sequence;
                OpponentX = decoded.X;
                OpponentY = decoded.Y;
                return;
            }
            if (decoded.Event == GameEventCode.Scored)
            {
                OpponentScore++;
                m_log("The opponent scored (" + OpponentScore + ")");
            }
            else
            {
                m_log("The opponent is ready");
            }
        }

        void Leave()
        {
            Match match = m_match;
            if (match == null) return;
            m_match = null;
            match.DataReceived -= OnData;
            match.PlayerStateChanged -= OnPlayerStateChanged;
            match.Failed -= OnFailed;
            match.Disconnect();
        }
    }
}
