using System;
using System.Collections.Generic;
using System.Threading;
using AOT;
using QZMacCore.Native;

namespace QZMacCore.Internal
{
    /// <summary>
    /// The functions the plug-in calls back. Each is a static method marked for ahead-of-time
    /// compilation; the delegates handed to the plug-in live in static fields for the life of the
    /// process, so native code never calls a collected delegate. Nothing thrown in here goes back
    /// into native code: every callback catches and reports.
    /// </summary>
    internal static class Callbacks
    {
        internal static readonly HostEventCallback Leaderboard = OnLeaderboardEvent;
        internal static readonly HostEventCallback LocalPlayer = OnLocalPlayerEvent;
        internal static readonly HostMessageCallback CloudChannel = OnCloudMessage;
        internal static readonly HostMessageCallback AccountChannel = OnAccountMessage;
        internal static readonly LogSinkCallback LogSink = OnLogLine;
        internal static readonly RequestErrorCallback RequestError = OnRequestError;
        internal static readonly EntryBatchCallback EntryBatch = OnEntryBatch;
        internal static readonly HostEventCallback SavedGamesChannel = OnSavedGamesEvent;
        internal static readonly SavedGameDataCallback SavedGameData = OnSavedGameData;
        internal static readonly HostEventCallback MatchesChannel = OnMatchesEvent;
        internal static readonly MatchDataCallback MatchData = OnMatchData;

        static readonly byte[] s_authenticateHandler = AsciiWithNul("AuthenticateHandler");
        static readonly byte[] s_playerDidChange = AsciiWithNul("PlayerDidChange");

        // The leaderboard channel's frequent event names, read without making a new string each time.
        static readonly string[] s_knownNames =
        {
            Requests.SetHashCode, "LoadEntryForPlayerScope", "LoadEntryForPlayers", "LoadLeaderboard",
            "LoadLocalEntryForPlayerScope", "LoadLocalEntryForPlayers", "LoadEntriesForPlayerScopeStarted",
            "LoadEntriesForPlayerScopeCompleted", "LoadEntriesForPlayersStarted", "LoadEntriesForPlayersCompleted",
        };
        static readonly byte[][] s_knownNameBytes = Array.ConvertAll(s_knownNames, AsciiWithNul);

        static unsafe string EventName(IntPtr pointer)
        {
            if (pointer == IntPtr.Zero) return null;
            byte* bytes = (byte*)pointer;
            for (int i = 0; i < s_knownNameBytes.Length; i++)
            {
                // Compared up to and with the NUL: the first difference ends it, and no byte past the
                // text's own NUL is read.
                byte[] known = s_knownNameBytes[i];
                int j = 0;
                while (j < known.Length && known[j] == bytes[j]) j++;
                if (j == known.Length) return s_knownNames[i];
            }
            return Utf8.Borrowed(pointer);
        }

        static byte[] AsciiWithNul(string text)
        {
            var bytes = new byte[text.Length + 1];
            for (int i = 0; i < text.Length; i++) bytes[i] = (byte)text[i];
            return bytes;
        }

        [MonoPInvokeCallback(typeof(HostEventCallback))]
        static void OnLeaderboardEvent(IntPtr eventName, IntPtr payload)
        {
            try
            {
                Requests.OnEvent(Channel.Leaderboard, EventName(eventName), payload);
            }
            catch (Exception failure)
            {
                Plugin.ReportHandlerFailure(failure);
            }
        }

        [MonoPInvokeCallback(typeof(HostEventCallback))]
        static void OnLocalPlayerEvent(IntPtr eventName, IntPtr payload)
        {
            try
            {
                // The channel's two notices belong to no request, whatever hash code came last.
                if (Utf8.Equals(eventName, s_authenticateHandler))
                    GameCenter.OnAuthenticateHandler(Utf8.Borrowed(payload) == "true");
                else if (Utf8.Equals(eventName, s_playerDidChange))
                    GameCenter.OnPlayerDidChange(Utf8.Borrowed(payload));
                else
                    Requests.OnEvent(Channel.LocalPlayer, Utf8.Borrowed(eventName), payload);
            }
            catch (Exception failure)
            {
                Plugin.ReportHandlerFailure(failure);
            }
        }

        [MonoPInvokeCallback(typeof(HostEventCallback))]
        static void OnSavedGamesEvent(IntPtr eventName, IntPtr payload)
        {
            try
            {
                // The listener's notices (another device saved, a conflict) belong to no request.
                string name = Utf8.Borrowed(eventName);
                if (!SavedGames.OnNotice(name, Utf8.Borrowed(payload))) Requests.OnEvent(Channel.SavedGames, name, payload);
            }
            catch (Exception failure)
            {
                Plugin.ReportHandlerFailure(failure);
            }
        }

        [MonoPInvokeCallback(typeof(SavedGameDataCallback))]
        static void OnSavedGameData(int hashCode, IntPtr savedGameJoin, IntPtr data, long length)
        {
            try
            {
                SavedGames.OnData(hashCode, data, length);
            }
            catch (Exception failure)
            {
                Plugin.ReportHandlerFailure(failure);
            }
        }

        [MonoPInvokeCallback(typeof(HostEventCallback))]
        static void OnMatchesEvent(IntPtr eventName, IntPtr payload)
        {
            try
            {
                // The match's news and the invitations belong to no request.
                string name = Utf8.Borrowed(eventName);
                if (!Matchmaking.OnNotice(name, Utf8.Borrowed(payload))) Requests.OnEvent(Channel.Matches, name, payload);
            }
            catch (Exception failure)
            {
                Plugin.ReportHandlerFailure(failure);
            }
        }

        [MonoPInvokeCallback(typeof(MatchDataCallback))]
        static void OnMatchData(IntPtr playerID, IntPtr data, long length)
        {
            try
            {
                Matchmaking.OnData(Utf8.Borrowed(playerID), data, length);
            }
            catch (Exception failure)
            {
                Plugin.ReportHandlerFailure(failure);
            }
        }

        [MonoPInvokeCallback(typeof(HostMessageCallback))]
        static void OnCloudMessage(IntPtr objectName, IntPtr methodName, IntPtr message)
        {
            try
            {
                string method;
                string text;
                try
                {
                    method = Utf8.Borrowed(methodName);
                    text = Utf8.Borrowed(message);
                }
                finally
                {
                    // The cloud channel hands its object name and message over as heap copies the
                    // receiver frees; the method name is the plug-in's constant.
                    QZNative.QZFree(objectName);
                    QZNative.QZFree(message);
                }
                if (method == NativeData.CloudDidChange) Cloud.OnCloudDidChange(text);
            }
            catch (Exception failure)
            {
                Plugin.ReportHandlerFailure(failure);
            }
        }

        [MonoPInvokeCallback(typeof(HostMessageCallback))]
        static void OnAccountMessage(IntPtr objectName, IntPtr methodName, IntPtr message)
        {
            try
            {
                // Lent for the duration of the call: read, never freed.
                if (Utf8.Borrowed(methodName) == "OnLoadAccountPlayerNames") Account.OnPlayerNames(Utf8.Borrowed(message));
            }
            catch (Exception failure)
            {
                Plugin.ReportHandlerFailure(failure);
            }
        }

        [MonoPInvokeCallback(typeof(EntryBatchCallback))]
        static unsafe void OnEntryBatch(IntPtr eventName, uint count, IntPtr entryJoins, IntPtr playerJoins)
        {
            try
            {
                if (count > int.MaxValue || entryJoins == IntPtr.Zero || playerJoins == IntPtr.Zero) return;
                Requests.OnEntryBatch(Channel.Leaderboard, EventName(eventName), (int)count, (byte**)entryJoins, (byte**)playerJoins);
            }
            catch (Exception failure)
            {
                Plugin.ReportHandlerFailure(failure);
            }
        }

        [MonoPInvokeCallback(typeof(RequestErrorCallback))]
        static void OnRequestError(int hashCode, IntPtr request, IntPtr domain, long code, IntPtr description)
        {
            try
            {
                RequestErrors.OnError(hashCode, Utf8.Borrowed(request),
                    new ErrorDetails(Utf8.Borrowed(domain), code, Utf8.Borrowed(description)));
            }
            catch (Exception failure)
            {
                Plugin.ReportHandlerFailure(failure);
            }
        }

        [MonoPInvokeCallback(typeof(LogSinkCallback))]
        static void OnLogLine(IntPtr line)
        {
            try
            {
                string text = Utf8.Borrowed(line);
                Requests.OnLogLine(text);
                Simulation.OnLogLine(text);
            }
            catch (Exception failure)
            {
                Plugin.ReportHandlerFailure(failure);
            }
        }
    }

    /// <summary>
    /// A game-facing event: each handler is called on the synchronisation context that was current
    /// when it subscribed (inline when there was none); a handler that throws is reported and the
    /// others still run.
    /// </summary>
    internal sealed class GameEvent<T>
    {
        sealed class Subscription
        {
            internal Action<T> Handler;
            internal SynchronizationContext Context;
        }

        readonly object m_lock = new object();
        List<Subscription> m_subscriptions = new List<Subscription>();
        // Values raised while a raise is running (a handler that makes the platform answer again)
        // wait their turn, so every handler hears the values in the order they happened.
        readonly Queue<T> m_queue = new Queue<T>();
        bool m_raising;

        internal void Add(Action<T> handler)
        {
            if (handler == null) return;
            lock (m_lock)
            {
                var copy = new List<Subscription>(m_subscriptions);
                copy.Add(new Subscription { Handler = handler, Context = SynchronizationContext.Current });
                m_subscriptions = copy;
            }
        }

        internal void Remove(Action<T> handler)
        {
            lock (m_lock)
            {
                var copy = new List<Subscription>(m_subscriptions);
                int index = copy.FindLastIndex(s => s.Handler == handler);
                if (index < 0) return;
                copy.RemoveAt(index);
                m_subscriptions = copy;
            }
        }

        internal void Clear()
        {
            lock (m_lock)
            {
                m_subscriptions = new List<Subscription>();
                m_queue.Clear();
            }
        }

        internal void Raise(T value)
        {
            lock (m_lock)
            {
                m_queue.Enqueue(value);
                if (m_raising) return;
                m_raising = true;
            }
            while (true)
            {
                T next;
                List<Subscription> subscriptions;
                lock (m_lock)
                {
                    if (m_queue.Count == 0)
                    {
                        m_raising = false;
                        return;
                    }
                    next = m_queue.Dequeue();
                    subscriptions = m_subscriptions;
                }
                Dispatch(subscriptions, next);
            }
        }

        static void Dispatch(List<Subscription> subscriptions, T value)
        {
            foreach (Subscription subscription in subscriptions)
            {
                Action<T> handler = subscription.Handler;
                SynchronizationContext context = subscription.Context;
                if (context != null && context != SynchronizationContext.Current)
                    context.Post(state => Invoke(handler, value), null);
                else
                    Invoke(handler, value);
            }
        }

        static void Invoke(Action<T> handler, T value)
        {
            try
            {
                handler(value);
            }
            catch (Exception failure)
            {
                Plugin.ReportHandlerFailure(failure);
            }
        }
    }
}
