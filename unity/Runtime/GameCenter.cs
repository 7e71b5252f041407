using System;
using System.Collections.Generic;
using System.Threading;
using System.Threading.Tasks;
using QZMacCore.Internal;
using QZMacCore.Native;

namespace QZMacCore
{
    /// <summary>
    /// Game Center sign-in and the local player: its facts, the players the plug-in knows, photos.
    /// The plug-in's local-player module is initialised on first use with the package's callback.
    /// </summary>
    public static class GameCenter
    {
        static readonly object s_lock = new object();
        static readonly byte[] s_separator = Utf8.Bytes(Plugin.Separator);
        static bool s_initialised;
        static bool s_handlerRegistered;
        static bool s_handlerAnswered;
        static readonly List<Operation<bool>> s_signInWaiters = new List<Operation<bool>>();
        static readonly GameEvent<bool> s_authenticationChanged = new GameEvent<bool>();
        static readonly GameEvent<string> s_playerChanged = new GameEvent<string>();

        /// <summary>Every run of the platform's authenticate handler: true when the player is signed in.</summary>
        public static event Action<bool> AuthenticationChanged
        {
            add
            {
                EnsureInitialized();
                s_authenticationChanged.Add(value);
            }
            remove { s_authenticationChanged.Remove(value); }
        }

        /// <summary>A registered player changed; the argument is the identifier it is registered under.</summary>
        public static event Action<string> PlayerChanged
        {
            add
            {
                EnsureInitialized();
                s_playerChanged.Add(value);
            }
            remove { s_playerChanged.Remove(value); }
        }

        internal static void EnsureInitialized()
        {
            PlatformSupport.Require();
            // Read without the lock once initialised: every entry load passes here.
            if (Volatile.Read(ref s_initialised)) return;
            lock (s_lock)
            {
                if (s_initialised) return;
                QZNative.Unity_InitialiseGameCenterLocalPlayer(Callbacks.LocalPlayer, s_separator);
                Volatile.Write(ref s_initialised, true);
            }
        }

        /// <summary>
        /// Starts Game Center sign-in (once per process) and answers with the platform's first verdict:
        /// true when the player is signed in. When the platform shows its sign-in window the first
        /// verdict is false while the window is up; the later verdict comes through
        /// <see cref="AuthenticationChanged"/>. The answer stays the first verdict when a handler of
        /// that event makes the platform answer again (signs the player out, completes the window).
        /// Once sign-in has answered, later calls answer at once with the current state.
        /// </summary>
        public static Task<bool> SignInAsync(TimeSpan? timeout = null, CancellationToken cancellationToken = default(CancellationToken))
        {
            EnsureInitialized();
            var operation = new Operation<bool>("SignIn", timeout);
            operation.Detach = () =>
            {
                lock (s_lock) s_signInWaiters.Remove(operation);
            };
            bool register;
            bool answered;
            lock (s_lock)
            {
                answered = s_handlerRegistered && s_handlerAnswered;
                if (!answered) s_signInWaiters.Add(operation);
            }
            if (answered)
            {
                operation.Complete(QZNative.Unity_Authenticated());
                return operation.Task;
            }
            lock (s_lock)
            {
                register = !s_handlerRegistered;
                s_handlerRegistered = true;
            }
            if (register) QZNative.Unity_RegisterAuthenticateHandler();
            operation.Arm(cancellationToken);
            return operation.Task;
        }

        /// <summary>Stops acting on the platform's sign-in notices (the handler stays installed but idle).</summary>
        public static void StopSignInHandler()
        {
            EnsureInitialized();
            lock (s_lock)
            {
                if (!s_handlerRegistered) return;
                s_handlerRegistered = false;
                s_handlerAnswered = false;
            }
            QZNative.Unity_UnregisterAuthenticateHandler();
        }

        internal static void OnAuthenticateHandler(bool signedIn)
        {
            List<Operation<bool>> waiters;
            lock (s_lock)
            {
                s_handlerAnswered = true;
                // Taken now: a handler of the event below may make the platform answer again, and
                // that run must not answer these waiters with its later verdict.
                waiters = new List<Operation<bool>>(s_signInWaiters);
                s_signInWaiters.Clear();
            }
            // The event first: a waiter's continuation may run inline and make the platform answer
            // again (complete the sign-in and pump), and its state must not overtake this one.
            // Another player, or none: what the package read of entries may name the wrong local player.
            EntryCache.Clear();
            s_authenticationChanged.Raise(signedIn);
            foreach (Operation<bool> waiter in waiters) waiter.Complete(signedIn);
        }

        internal static void OnPlayerDidChange(string identifier)
        {
            EntryCache.Clear();
            s_playerChanged.Raise(identifier);
        }

        public static bool IsAuthenticated
        {
            get
            {
                EnsureInitialized();
                return QZNative.Unity_Authenticated();
            }
        }

        /// <summary>The local player's game player ID, or null when not signed in.</summary>
        public static string GamePlayerId
        {
            get
            {
                EnsureInitialized();
                return Utf8.Take(QZNative.Unity_GamePlayerID());
            }
        }

        /// <summary>The local player as registered by sign-in, or null before a signed-in handler run.</summary>
        public static Player LocalPlayer
        {
            get
            {
                EnsureInitialized();
                string join = Utf8.Take(QZNative.Unity_GetLocalPlayerPropertiesJoin());
                if (join == null) return null;
                Player player = Player.Parse(null, join);
                return new Player(player.GamePlayerId, player.GamePlayerId, player.DisplayName);
            }
        }

        /// <summary>True when under age, and whenever the platform cannot tell (not signed in).</summary>
        public static bool IsUnderage
        {
            get
            {
                EnsureInitialized();
                return QZNative.Unity_Underage();
            }
        }

        /// <summary>True when restricted, and whenever the platform cannot tell (not signed in, before macOS 10.15).</summary>
        public static bool IsMultiplayerGamingRestricted
        {
            get
            {
                EnsureInitialized();
                return QZNative.Unity_MultiplayerGamingRestricted();
            }
        }

        /// <summary>True when restricted, and whenever the platform cannot tell (not signed in, before macOS 11).</summary>
        public static bool IsPersonalizedCommunicationRestricted
        {
            get
            {
                EnsureInitialized();
                return QZNative.Unity_PersonalisedCommunicationRestricted();
            }
        }

        /// <summary>The player registered under the identifier, or null when there is none.</summary>
        public static Player GetPlayer(string identifier)
        {
            byte[] bytes = Utf8.Required(identifier, "identifier");
            EnsureInitialized();
            return Player.Parse(identifier, Utf8.Take(QZNative.Unity_GetPlayerPropertiesJoin(bytes)));
        }

        /// <summary>Loads a registered player's photo; null when the platform delivered none.</summary>
        public static Task<ImageData> LoadPhotoAsync(Player player, PhotoSize size = PhotoSize.Normal,
            TimeSpan? timeout = null, CancellationToken cancellationToken = default(CancellationToken))
        {
            if (player == null) throw new ArgumentNullException("player");
            return LoadPhotoAsync(player.Identifier, size, timeout, cancellationToken);
        }

        /// <summary>Loads the photo of the player registered under the identifier; null when the platform delivered none.</summary>
        public static Task<ImageData> LoadPhotoAsync(string playerIdentifier, PhotoSize size = PhotoSize.Normal,
            TimeSpan? timeout = null, CancellationToken cancellationToken = default(CancellationToken))
        {
            byte[] identifier = Utf8.Required(playerIdentifier, "playerIdentifier");
            EnsureInitialized();
            return Requests.Start<ImageData>(Channel.LocalPlayer, "LoadPhotoForSize", "LoadPhotoForSizeCompleted",
                hashCode => QZNative.Unity_LoadPhotoForSize(hashCode, (long)size, identifier),
                request =>
                {
                    foreach (NativeEvent e in request.Events)
                    {
                        if (e.Name == "LoadPhotoForSize")
                            return new ImageData(e.Payload, QZNative.Unity_GetLastPhotoForSizeLoadedPixelWidth(),
                                QZNative.Unity_GetLastPhotoForSizeLoadedPixelHeight());
                    }
                    return null;
                },
                timeout, cancellationToken);
        }

        /// <summary>
        /// Deinitialises the local-player module: the registry is emptied. The next use initialises it
        /// again; the sign-in handler stays as it is. The player stays signed in at the platform
        /// (<see cref="IsAuthenticated"/> and <see cref="GamePlayerId"/> say so) while
        /// <see cref="LocalPlayer"/> and <see cref="GetPlayer"/> answer null until the handler runs
        /// again: <see cref="StopSignInHandler"/>, then <see cref="SignInAsync"/>, runs it.
        /// </summary>
        public static void Deinitialize()
        {
            PlatformSupport.Require();
            lock (s_lock) s_initialised = false;
            EntryCache.Clear();
            QZNative.Unity_DeinitialiseGameCenterLocalPlayer();
        }

        internal static void ResetState()
        {
            List<Operation<bool>> waiters;
            lock (s_lock)
            {
                s_initialised = false;
                s_handlerRegistered = false;
                s_handlerAnswered = false;
                waiters = new List<Operation<bool>>(s_signInWaiters);
                s_signInWaiters.Clear();
            }
            foreach (Operation<bool> waiter in waiters) waiter.Fail(new RequestException("SignIn", "the plug-in was reset before sign-in answered"));
            s_authenticationChanged.Clear();
            s_playerChanged.Clear();
        }
    }
}
