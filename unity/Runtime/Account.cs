using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;
using System.Threading;
using System.Threading.Tasks;
using QZMacCore.Internal;
using QZMacCore.Native;

namespace QZMacCore
{
    /// <summary>
    /// The signed-in account: identity verification for the game's server, account facts, player
    /// names and achievements.
    /// </summary>
    public static class Account
    {
        const string GameObjectName = "QZAccount";
        static readonly TimeSpan s_pollInterval = TimeSpan.FromMilliseconds(15);

        static readonly object s_lock = new object();
        static bool s_callbackRegistered;

        // Identity verification: the plug-in keeps one record and one busy flag, so the package runs
        // one verification at a time; callers that ask meanwhile share its outcome.
        static bool s_verifying;
        static readonly List<Operation<IdentityVerification>> s_verificationWaiters = new List<Operation<IdentityVerification>>();
        static Timer s_pollTimer;
        static int s_pollPosted;

        // Player names: the plug-in answers each request with one message and no hash code, in
        // completion order, so the package keeps one request outstanding at a time.
        sealed class NamesRequest
        {
            internal Operation<IList<PlayerName>> Operation;
            internal byte[] Join;
            internal bool Sent;
        }

        static readonly LinkedList<NamesRequest> s_namesQueue = new LinkedList<NamesRequest>();

        /// <summary>The plug-in's error domain for identity verification ("QZLoginErrorDomain").</summary>
        public static string ErrorDomain { get { return NativeData.LoginErrorDomain; } }

        static void EnsureCallback()
        {
            PlatformSupport.Require();
            lock (s_lock)
            {
                if (s_callbackRegistered) return;
                QZNative.QZLoginCallback(Utf8.Bytes(GameObjectName), Callbacks.AccountChannel);
                s_callbackRegistered = true;
            }
        }

        /// <summary>The account id (team or game player ID, as the last verification chose), or null when not signed in.</summary>
        public static string AccountId { get { PlatformSupport.Require(); return Utf8.Take(QZNative.QZGetAccountId()); } }

        /// <summary>The player's nickname (alias), or null when not signed in.</summary>
        public static string Nickname { get { PlatformSupport.Require(); return Utf8.Take(QZNative.QZGetAccountNickname()); } }

        public static bool IsLoggedIn { get { PlatformSupport.Require(); return QZNative.QZIsLoggedIn(); } }

        /// <summary>False when not signed in.</summary>
        public static bool IsUnderage { get { PlatformSupport.Require(); return QZNative.QZIsUnderage(); } }

        /// <summary>False when not signed in and before macOS 10.15.</summary>
        public static bool IsMultiplayerRestricted { get { PlatformSupport.Require(); return QZNative.QZIsMultiplayerRestricted(); } }

        /// <summary>The plug-in's login request; sign-in itself is <see cref="GameCenter.SignInAsync"/>.</summary>
        public static void RequestLogin() { PlatformSupport.Require(); QZNative.QZRequestLogin(); }

        /// <summary>
        /// Reports progress on an achievement (100 or more shows the completion banner); ends when the
        /// platform has answered, and fails with <see cref="RequestException"/> when it refused.
        /// </summary>
        public static Task ReportAchievementAsync(string identifier, float percentComplete, TimeSpan? timeout = null,
            CancellationToken cancellationToken = default(CancellationToken))
        {
            if (identifier == null) throw new ArgumentNullException("identifier");
            byte[] name = Utf8.Required(identifier, "identifier");
            GameCenter.EnsureInitialized();
            return Requests.Start<object>(Channel.LocalPlayer, "ReportAchievement", "ReportAchievementCompleted",
                hashCode => QZNative.Unity_ReportAchievement(hashCode, name, percentComplete), request => null, timeout,
                cancellationToken);
        }

        /// <summary>Shows the platform's achievements page (when signed in).</summary>
        public static void ShowAchievementPage() { PlatformSupport.Require(); QZNative.QZShowAchievementPage(); }

        /// <summary>
        /// Asks the platform for identity-verification data. <paramref name="useGamePlayerId"/> chooses
        /// the account id: the game player ID, or the team player ID (false, the plug-in's default).
        /// The signature covers the team player ID (the game player ID only in Apple Arcade games), so
        /// for your server leave it false and send <see cref="AccountId"/> with
        /// <see cref="IdentityVerification.ToServerJson"/>: with true, a server verifying any other game
        /// answers signature-invalid. Fails with <see cref="RequestException"/> when the player is not
        /// signed in or the platform reports an error.
        /// </summary>
        public static Task<IdentityVerification> VerifyIdentityAsync(bool useGamePlayerId = false, TimeSpan? timeout = null,
            CancellationToken cancellationToken = default(CancellationToken))
        {
            PlatformSupport.Require();
            var operation = new Operation<IdentityVerification>("VerifyIdentity", timeout);
            if (cancellationToken.IsCancellationRequested)
            {
                return Operation.CancelledTask<IdentityVerification>(cancellationToken);
            }
            operation.Detach = () =>
            {
                lock (s_lock) s_verificationWaiters.Remove(operation);
            };
            bool refused = false;
            RequestErrors.EnsureRegistered();
            lock (s_lock)
            {
                // A verification the package started and no longer waits for may still be running: join it.
                if (!s_verifying || !QZNative.QZIsLoginBusy())
                {
                    QZNative.QZLoginInitialise(IntPtr.Zero, useGamePlayerId);
                    // The plug-in answers a signed-out player within the call and leaves the record as it was.
                    refused = !QZNative.QZIsLoginBusy();
                    s_verifying = !refused;
                }
                if (!refused)
                {
                    s_verificationWaiters.Add(operation);
                    StartPolling();
                }
            }
            if (refused)
            {
                operation.Fail(new RequestException("VerifyIdentity", RequestErrors.Take("IdentityVerification"),
                    "the player is not signed in to Game Center"));
                return operation.Task;
            }
            operation.Arm(cancellationToken);
            return operation.Task;
        }

        static void StartPolling()
        {
            if (s_pollTimer != null) return;
            SynchronizationContext context = SynchronizationContext.Current;
            s_pollTimer = new Timer(state => PollTick((SynchronizationContext)state), context, s_pollInterval, s_pollInterval);
        }

        static void PollTick(SynchronizationContext context)
        {
            if (context == null)
            {
                Poll(false);
                return;
            }
            // The platform completes on the game's thread: check there, one posted check at a time.
            if (Interlocked.Exchange(ref s_pollPosted, 1) != 0) return;
            context.Post(state =>
            {
                Interlocked.Exchange(ref s_pollPosted, 0);
                Poll(true);
            }, null);
        }

        /// <summary>
        /// Checks whether the running verification finished and, if so, reads the record and ends its
        /// waiters. Waits for no one: a pump of the simulated platform in progress on another thread
        /// is left alone, and the next tick checks again.
        /// </summary>
        internal static void Poll(bool wait)
        {
            List<Operation<IdentityVerification>> waiters;
            Exception failure = null;
            IdentityVerification result = null;
            if (!wait && !Monitor.TryEnter(NativeGate.Lock)) return;
            if (wait) Monitor.Enter(NativeGate.Lock);
            try
            {
                lock (s_lock)
                {
                    if (!s_verifying)
                    {
                        StopPolling();
                        return;
                    }
                    if (QZNative.QZIsLoginBusy()) return;
                    s_verifying = false;
                    waiters = new List<Operation<IdentityVerification>>(s_verificationWaiters);
                    s_verificationWaiters.Clear();
                    StopPolling();
                    try
                    {
                        result = TakeRecord();
                    }
                    catch (Exception e)
                    {
                        failure = e;
                    }
                }
            }
            finally
            {
                Monitor.Exit(NativeGate.Lock);
            }
            foreach (Operation<IdentityVerification> waiter in waiters)
            {
                if (failure != null) waiter.Fail(failure);
                else waiter.Complete(result);
            }
        }

        static void StopPolling()
        {
            Timer timer = s_pollTimer;
            s_pollTimer = null;
            if (timer != null) timer.Dispose();
        }

        /// <summary>
        /// Reads the record in place. The two texts belong to the game once in the record: they are
        /// freed here and their fields set to null, so nothing can read or free them again. Signature
        /// and salt stay the plug-in's; they are copied.
        /// </summary>
        static unsafe IdentityVerification TakeRecord()
        {
            AuthenticationData* record = QZNative.QZGetAuthenticationData();
            if (record == null) throw new RequestException("VerifyIdentity", "the plug-in has no verification record");
            IntPtr error = record->errorDescription;
            if (error != IntPtr.Zero)
            {
                record->errorDescription = IntPtr.Zero;
                string description = Utf8.Take(error);
                throw new RequestException("VerifyIdentity", RequestErrors.Take("IdentityVerification"), description);
            }
            IntPtr url = record->publicKeyUrl;
            record->publicKeyUrl = IntPtr.Zero;
            return new IdentityVerification(Utf8.Take(url), Copy(record->signature, record->signatureLength),
                Copy(record->salt, record->saltLength), record->timestamp);
        }

        static unsafe byte[] Copy(byte* bytes, int length)
        {
            // Go by the length: an empty salt may come with or without a buffer.
            if (length <= 0 || bytes == null) return new byte[0];
            var copy = new byte[length];
            Marshal.Copy((IntPtr)bytes, copy, 0, length);
            return copy;
        }

        /// <summary>
        /// Loads the display names of players by their ids. The plug-in cuts the list at ",", so an
        /// id holding "," is refused.
        /// </summary>
        public static Task<IList<PlayerName>> LoadPlayerNamesAsync(IEnumerable<string> playerIds, TimeSpan? timeout = null,
            CancellationToken cancellationToken = default(CancellationToken))
        {
            if (playerIds == null) throw new ArgumentNullException("playerIds");
            var ids = new List<string>();
            foreach (string id in playerIds)
            {
                if (id == null) throw new ArgumentException("The list holds a null id.", "playerIds");
                if (id.IndexOf(',') >= 0) throw new ArgumentException("The id \"" + id + "\" holds \",\", which the plug-in cuts lists at.", "playerIds");
                ids.Add(id);
            }
            EnsureCallback();
            RequestErrors.EnsureRegistered();
            var request = new NamesRequest
            {
                Operation = new Operation<IList<PlayerName>>("LoadAccountPlayerNames", timeout),
                Join = Utf8.Bytes(string.Join(",", ids.ToArray())),
            };
            if (cancellationToken.IsCancellationRequested)
            {
                return Operation.CancelledTask<IList<PlayerName>>(cancellationToken);
            }
            lock (s_lock) s_namesQueue.AddLast(request);
            // A request that ends early (timeout, cancellation) keeps its place while its message is
            // still to come, so that message is not taken for the next request's.
            request.Operation.Arm(cancellationToken);
            SendNextNames();
            return request.Operation.Task;
        }

        static void SendNextNames()
        {
            NamesRequest next = null;
            lock (s_lock)
            {
                // Requests that ended before they were sent need no answer.
                while (s_namesQueue.First != null && !s_namesQueue.First.Value.Sent && s_namesQueue.First.Value.Operation.IsDone)
                    s_namesQueue.RemoveFirst();
                if (s_namesQueue.First != null && !s_namesQueue.First.Value.Sent)
                {
                    next = s_namesQueue.First.Value;
                    next.Sent = true;
                }
            }
            if (next != null) QZNative.QZLoadAccountPlayerNames(next.Join);
        }

        internal static void OnPlayerNames(string payload)
        {
            NamesRequest head = null;
            lock (s_lock)
            {
                if (s_namesQueue.First != null && s_namesQueue.First.Value.Sent)
                {
                    head = s_namesQueue.First.Value;
                    s_namesQueue.RemoveFirst();
                }
            }
            if (head != null)
            {
                IList<PlayerName> names = null;
                Exception failure = null;
                // A failed load answers like one that found nobody; the error callback tells them apart.
                ErrorDetails error = RequestErrors.Take("LoadAccountPlayerNames");
                try
                {
                    if (error != null) failure = new RequestException("LoadAccountPlayerNames", error, "the platform failed the load");
                    else names = ParsePlayerNames(payload);
                }
                catch (Exception e)
                {
                    failure = e;
                }
                if (failure != null) head.Operation.Fail(failure);
                else head.Operation.Complete(names);
            }
            SendNextNames();
        }

        /// <summary>
        /// Reads "id|name,id|name". The plug-in puts a "\" before every ",", "|" and "\" inside an id
        /// or a name, so the separators that remain are the message's own. A message without escapes
        /// may still carry names holding "," and "|": there a record ends only where "," is followed
        /// by an id and "|".
        /// </summary>
        internal static IList<PlayerName> ParsePlayerNames(string payload)
        {
            var names = new List<PlayerName>();
            if (string.IsNullOrEmpty(payload)) return names.AsReadOnly();
            // The separators are searched for where escaped characters are blanked out.
            string shape = BlankEscapes(payload);
            int position = 0;
            while (position < payload.Length)
            {
                int bar = shape.IndexOf('|', position);
                if (bar < 0) throw new FormatException("A player-names record has no \"|\": " + payload.Substring(position));
                string id = Unescape(payload, position, bar);
                int nameStart = bar + 1;
                int end = nameStart;
                int next = payload.Length;
                while (true)
                {
                    int comma = shape.IndexOf(',', end);
                    if (comma < 0) break;
                    int followingBar = shape.IndexOf('|', comma + 1);
                    int followingComma = shape.IndexOf(',', comma + 1);
                    // An empty id is one too: a "|" right after the "," cannot be a name's, which would be escaped.
                    if (followingBar > comma && (followingComma < 0 || followingComma > followingBar))
                    {
                        next = comma;
                        break;
                    }
                    end = comma + 1;
                }
                names.Add(new PlayerName(id, Unescape(payload, nameStart, next)));
                position = next + 1;
                if (next == payload.Length) break;
            }
            return names.AsReadOnly();
        }

        /// <summary>The text with every "\" and the character it escapes replaced by a NUL.</summary>
        static string BlankEscapes(string text)
        {
            if (text.IndexOf('\\') < 0) return text;
            char[] shape = text.ToCharArray();
            for (int i = 0; i < shape.Length; i++)
            {
                if (shape[i] != '\\') continue;
                shape[i] = '\0';
                if (i + 1 < shape.Length) shape[++i] = '\0';
            }
            return new string(shape);
        }

        /// <summary>The characters from start up to end with their escapes taken off; a lone "\" at the end stays.</summary>
        static string Unescape(string text, int start, int end)
        {
            int escape = text.IndexOf('\\', start, end - start);
            if (escape < 0) return text.Substring(start, end - start);
            var field = new System.Text.StringBuilder(end - start);
            for (int i = start; i < end; i++)
            {
                if (text[i] == '\\' && i + 1 < end) i++;
                field.Append(text[i]);
            }
            return field.ToString();
        }

        internal static void ResetState()
        {
            List<Operation<IdentityVerification>> waiters;
            List<NamesRequest> names;
            lock (s_lock)
            {
                s_callbackRegistered = false;
                s_verifying = false;
                StopPolling();
                waiters = new List<Operation<IdentityVerification>>(s_verificationWaiters);
                s_verificationWaiters.Clear();
                names = new List<NamesRequest>(s_namesQueue);
                s_namesQueue.Clear();
            }
            var reset = new RequestException("VerifyIdentity", "the plug-in was reset before the request completed");
            foreach (Operation<IdentityVerification> waiter in waiters) waiter.Fail(reset);
            foreach (NamesRequest request in names)
                request.Operation.Fail(new RequestException("LoadAccountPlayerNames", "the plug-in was reset before the request completed"));
        }
    }

    /// <summary>
    /// Serialises the package's own reads of plug-in state that no callback announces (the login
    /// busy flag and record) with the simulated platform's pumps, which write that state.
    /// </summary>
    internal static class NativeGate
    {
        internal static readonly object Lock = new object();
    }
}
