using System;
using System.Collections.Generic;
using System.Globalization;
using System.Threading;
using System.Threading.Tasks;
using QZMacCore.Native;

namespace QZMacCore.Internal
{
    internal enum Channel
    {
        Leaderboard,
        LocalPlayer,
        SavedGames,
        Matches,
    }

    /// <summary>An event as it arrived for a request: name and payload.</summary>
    internal struct NativeEvent
    {
        internal NativeEvent(string name, string payload)
        {
            Name = name;
            Payload = payload;
        }

        internal readonly string Name;
        internal readonly string Payload;
    }

    /// <summary>Takes a request's events as they come, instead of keeping them for its completion.</summary>
    internal interface IEventSink
    {
        /// <summary>One event of the request (not its completion); the payload is lent for the call.</summary>
        void Accept(string name, IntPtr payload);
    }

    /// <summary>Takes the entry events of one completion in one call (the plug-in's entry batches).</summary>
    internal unsafe interface IEntryBatchSink
    {
        /// <summary>count entry joins and their players' joins (null where none); lent for the call.</summary>
        void AcceptBatch(string name, int count, byte** entryJoins, byte** playerJoins);
    }

    /// <summary>A request of an event channel: its hash code, and the events that belong to it.</summary>
    internal abstract class HashedRequest
    {
        internal HashedRequest(Channel channel, int hashCode, string completedEvent)
        {
            Channel = channel;
            HashCode = hashCode;
            CompletedEvent = completedEvent;
        }

        internal readonly Channel Channel;
        internal readonly int HashCode;
        internal readonly string CompletedEvent;
        List<NativeEvent> m_events;
        List<string> m_logLines;

        // Made on first use: a request whose events go to a sink, and that logs nothing, needs neither.
        internal List<NativeEvent> Events
        {
            get { return m_events ?? Made(ref m_events); }
        }

        internal List<string> LogLines
        {
            get { return m_logLines ?? Made(ref m_logLines); }
        }

        static List<TItem> Made<TItem>(ref List<TItem> field)
        {
            Interlocked.CompareExchange(ref field, new List<TItem>(), null);
            return field;
        }
        /// <summary>The error the plug-in reported for the request, just before its "false" completion.</summary>
        internal ErrorDetails Error;
        /// <summary>Where the request's events go; null keeps them in <see cref="Events"/>.</summary>
        internal IEventSink Sink;

        internal abstract Operation Operation { get; }

        /// <summary>The completion event arrived, on the thread the platform chose.</summary>
        internal abstract void Completed(bool succeeded);
    }

    internal sealed class HashedRequest<T> : HashedRequest
    {
        readonly Operation<T> m_operation;
        readonly Func<HashedRequest<T>, T> m_parse;

        internal HashedRequest(Channel channel, int hashCode, string completedEvent, Operation<T> operation,
            Func<HashedRequest<T>, T> parse) : base(channel, hashCode, completedEvent)
        {
            m_operation = operation;
            m_parse = parse;
        }

        internal override Operation Operation { get { return m_operation; } }

        internal override void Completed(bool succeeded)
        {
            if (m_operation.IsDone) return;
            if (!succeeded)
            {
                m_operation.Fail(RequestException.FromRequest(m_operation.Name, this));
                return;
            }
            T result;
            try
            {
                result = m_parse(this);
            }
            catch (Exception failure)
            {
                m_operation.Fail(failure);
                return;
            }
            m_operation.Complete(result);
        }
    }

    /// <summary>
    /// The hash-code requests of the two event channels. Each request gets a hash code no other
    /// outstanding request has. Every event after a "SetHashCode" belongs to the request with that
    /// hash code until the request's completion event; since the plug-in sends one completion's
    /// events on one thread without interruption, the current hash code is kept per thread and per
    /// channel, so completions on different threads cannot mix either.
    /// </summary>
    internal static class Requests
    {
        static readonly object s_lock = new object();
        static readonly Dictionary<int, HashedRequest> s_pending = new Dictionary<int, HashedRequest>();
        // Far from the small numbers a game picks for its own direct calls; wraps after 2^32 requests.
        static int s_lastHashCode = 0x51A00000;

        // Per thread and channel: whether a hash code was announced, and the request it names (null
        // when it is not one of ours).
        [ThreadStatic] static bool t_hasLeaderboardHash;
        [ThreadStatic] static HashedRequest t_leaderboardRequest;
        [ThreadStatic] static bool t_hasLocalPlayerHash;
        [ThreadStatic] static HashedRequest t_localPlayerRequest;
        [ThreadStatic] static bool t_hasSavedGamesHash;
        [ThreadStatic] static HashedRequest t_savedGamesRequest;
        [ThreadStatic] static bool t_hasMatchesHash;
        [ThreadStatic] static HashedRequest t_matchesRequest;
        [ThreadStatic] static HashedRequest t_logTarget;

        internal static Task<T> Start<T>(Channel channel, string name, string completedEvent, Action<int> call,
            Func<HashedRequest<T>, T> parse, TimeSpan? timeout, CancellationToken token, IEventSink sink = null)
        {
            var operation = new Operation<T>(name, timeout);
            RequestErrors.EnsureRegistered();
            if (token.IsCancellationRequested)
            {
                return Operation.CancelledTask<T>(token);
            }
            HashedRequest<T> request;
            lock (s_lock)
            {
                int hashCode;
                do
                {
                    hashCode = unchecked(++s_lastHashCode);
                } while (s_pending.ContainsKey(hashCode));
                request = new HashedRequest<T>(channel, hashCode, completedEvent, operation, parse);
                request.Sink = sink;
                s_pending.Add(hashCode, request);
            }
            operation.Detach = () => Remove(request);
            // The call announces the request on this thread; afterwards this thread's events belong to
            // whatever they belonged to before (nothing, or the completion that started this request
            // from inside its own events).
            HashedRequest savedRequest;
            bool savedHas = TryGetCurrent(channel, out savedRequest);
            HashedRequest savedLogTarget = t_logTarget;
            try
            {
                call(request.HashCode);
            }
            catch (Exception failure)
            {
                operation.Fail(failure);
                return operation.Task;
            }
            finally
            {
                SetCurrent(channel, savedHas, savedRequest);
                t_logTarget = savedLogTarget;
            }
            operation.Arm(token);
            return operation.Task;
        }

        static void Remove(HashedRequest request)
        {
            lock (s_lock)
            {
                HashedRequest held;
                if (s_pending.TryGetValue(request.HashCode, out held) && held == request) s_pending.Remove(request.HashCode);
            }
        }

        internal static int PendingCount
        {
            get
            {
                lock (s_lock) return s_pending.Count;
            }
        }

        /// <summary>One event of an event channel that is not one of the channel's own notices.</summary>
        internal static void OnEvent(Channel channel, string name, IntPtr payload)
        {
            if ((object)name == (object)SetHashCode || name == SetHashCode)
            {
                int hashCode;
                bool valid = Utf8.TryParseInt32(payload, out hashCode);
                HashedRequest announced = valid ? Find(hashCode, channel) : null;
                SetCurrent(channel, valid, announced);
                t_logTarget = announced;
                return;
            }
            HashedRequest request;
            // Not announced, or a request that timed out, was cancelled, or is not ours.
            if (!TryGetCurrent(channel, out request) || request == null) return;
            IEventSink sink = request.Sink;
            if (name == request.CompletedEvent)
            {
                if (sink == null) request.Events.Add(new NativeEvent(name, Utf8.Borrowed(payload)));
                SetCurrent(channel, false, null);
                t_logTarget = null;
                request.Completed(Utf8.Equals(payload, s_true));
                return;
            }
            if (sink != null) sink.Accept(name, payload);
            else request.Events.Add(new NativeEvent(name, Utf8.Borrowed(payload)));
        }

        /// <summary>
        /// The entry events of one completion in one call: they belong to the request the last hash
        /// code named, as the events would. A request that takes no batches gets them one by one.
        /// </summary>
        internal static unsafe void OnEntryBatch(Channel channel, string name, int count, byte** entryJoins, byte** playerJoins)
        {
            HashedRequest request;
            if (!TryGetCurrent(channel, out request) || request == null) return;
            var batchSink = request.Sink as IEntryBatchSink;
            if (batchSink != null)
            {
                batchSink.AcceptBatch(name, count, entryJoins, playerJoins);
                return;
            }
            for (int i = 0; i < count; i++)
            {
                if (request.Sink != null) request.Sink.Accept(name, (IntPtr)entryJoins[i]);
                else request.Events.Add(new NativeEvent(name, Utf8.Borrowed((IntPtr)entryJoins[i])));
            }
        }

        static readonly byte[] s_true = { (byte)'t', (byte)'r', (byte)'u', (byte)'e', 0 };

        internal const string SetHashCode = "SetHashCode";

        /// <summary>The error of the request with the hash code, which the plug-in sends just before its "false" completion.</summary>
        internal static void OnError(int hashCode, ErrorDetails error)
        {
            HashedRequest request;
            lock (s_lock)
            {
                if (!s_pending.TryGetValue(hashCode, out request)) return;
            }
            request.Error = error;
        }

        /// <summary>A platform-log line: it belongs to the request whose events this thread is sending.</summary>
        internal static void OnLogLine(string line)
        {
            HashedRequest target = t_logTarget;
            if (target == null || target.Operation.IsDone) return;
            lock (target.LogLines) target.LogLines.Add(line);
        }

        /// <summary>Whether a request with that hash code is outstanding.</summary>
        internal static bool IsPending(int hashCode)
        {
            lock (s_lock) return s_pending.ContainsKey(hashCode);
        }

        static HashedRequest Find(int hashCode, Channel channel)
        {
            HashedRequest request;
            lock (s_lock)
            {
                if (!s_pending.TryGetValue(hashCode, out request)) return null;
            }
            return request.Channel == channel ? request : null;
        }

        static void SetCurrent(Channel channel, bool has, HashedRequest request)
        {
            if (channel == Channel.Leaderboard)
            {
                t_hasLeaderboardHash = has;
                t_leaderboardRequest = request;
            }
            else if (channel == Channel.SavedGames)
            {
                t_hasSavedGamesHash = has;
                t_savedGamesRequest = request;
            }
            else if (channel == Channel.Matches)
            {
                t_hasMatchesHash = has;
                t_matchesRequest = request;
            }
            else
            {
                t_hasLocalPlayerHash = has;
                t_localPlayerRequest = request;
            }
        }

        static bool TryGetCurrent(Channel channel, out HashedRequest request)
        {
            if (channel == Channel.Leaderboard)
            {
                request = t_leaderboardRequest;
                return t_hasLeaderboardHash;
            }
            if (channel == Channel.SavedGames)
            {
                request = t_savedGamesRequest;
                return t_hasSavedGamesHash;
            }
            if (channel == Channel.Matches)
            {
                request = t_matchesRequest;
                return t_hasMatchesHash;
            }
            request = t_localPlayerRequest;
            return t_hasLocalPlayerHash;
        }

        /// <summary>
        /// Ends the outstanding requests <paramref name="ends"/> picks (their module was deinitialised);
        /// their late events are dropped as a reset's are.
        /// </summary>
        internal static void Abandon(Func<HashedRequest, bool> ends, string reason)
        {
            var ended = new List<HashedRequest>();
            lock (s_lock)
            {
                foreach (HashedRequest request in s_pending.Values)
                {
                    if (ends(request)) ended.Add(request);
                }
                foreach (HashedRequest request in ended) s_pending.Remove(request.HashCode);
            }
            foreach (HashedRequest request in ended) request.Operation.Fail(new RequestException(request.Operation.Name, reason));
        }

        /// <summary>Ends every outstanding request (the plug-in was reset); their late events are dropped.</summary>
        internal static void AbandonAll(string reason)
        {
            Abandon(request => true, reason);
            SetCurrent(Channel.Leaderboard, false, null);
            SetCurrent(Channel.LocalPlayer, false, null);
            SetCurrent(Channel.SavedGames, false, null);
            SetCurrent(Channel.Matches, false, null);
            t_logTarget = null;
        }
    }
}
