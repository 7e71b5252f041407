using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.IO;
using System.Threading;
using System.Threading.Tasks;
using QZMacCore.Internal;
using QZMacCore.Native;

namespace QZMacCore
{
    /// <summary>The simulated platform refused a world or an action; the message is its reason.</summary>
    [Serializable]
    public class SimulationException : Exception
    {
        public SimulationException(string message) : base(message)
        {
        }
    }

    /// <summary>
    /// The simulated platform: an in-memory Game Center, iCloud store and desktop that the plug-in
    /// binds to where Apple's platform is missing. Load a world, make things happen, and pump: the
    /// platform runs no completion by itself, only when <see cref="Pump"/> or
    /// <see cref="RunPending"/> is called, on the calling thread.
    /// </summary>
    public static partial class Simulation
    {
        static readonly object s_lock = new object();
        static bool s_sinkInstalled;
        static bool? s_available;
        static readonly GameEvent<string> s_logLine = new GameEvent<string>();
        static volatile bool s_hasLogSubscribers;

        /// <summary>True when the loaded plug-in is built with the simulated platform.</summary>
        public static bool IsAvailable
        {
            get
            {
                if (s_available == null)
                {
                    // No plug-in here at all: no simulated platform either.
                    if (!PlatformSupport.IsLoaded) return false;
                    try
                    {
                        QZNative.QZSim_PendingCount();
                        s_available = true;
                    }
                    catch (EntryPointNotFoundException)
                    {
                        s_available = false;
                    }
                }
                return s_available.Value;
            }
        }

        /// <summary>
        /// Every platform-log line (the plug-in's development output among them). Without a
        /// subscriber, lines go to standard error as the platform writes them by default.
        /// </summary>
        public static event Action<string> LogLine
        {
            add
            {
                EnsureSink();
                s_logLine.Add(value);
                s_hasLogSubscribers = true;
            }
            remove { s_logLine.Remove(value); }
        }

        /// <summary>
        /// Routes the platform log through the package, so that a failed request carries the
        /// plug-in's error line as its reason.
        /// </summary>
        static void EnsureSink()
        {
            PlatformSupport.RequireLoaded();
            lock (s_lock)
            {
                if (s_sinkInstalled) return;
                QZNative.QZSim_SetLogSink(Callbacks.LogSink);
                s_sinkInstalled = true;
            }
        }

        /// <summary>Gives the platform log back to standard error; the next use of the package routes it again.</summary>
        internal static void DetachLogSink()
        {
            lock (s_lock)
            {
                QZNative.QZSim_SetLogSink(null);
                s_sinkInstalled = false;
            }
        }

        internal static void OnLogLine(string line)
        {
            if (s_hasLogSubscribers) s_logLine.Raise(line);
            else Console.Error.WriteLine(line);
        }

        /// <summary>Replaces the whole world by the one given as JSON text; null loads the built-in default world.</summary>
        public static void LoadWorld(string json)
        {
            EnsureSink();
            lock (NativeGate.Lock)
            {
                if (!QZNative.QZSim_LoadWorld(Utf8.Bytes(json, "json"))) throw new SimulationException(LastError);
            }
        }

        /// <summary>Loads a world file.</summary>
        public static void LoadWorldFile(string path)
        {
            LoadWorld(File.ReadAllText(path));
        }

        /// <summary>Returns the plug-in and the package to the state they have when just loaded; the world stays.</summary>
        public static void ResetPlugin()
        {
            PlatformSupport.RequireLoaded();
            lock (NativeGate.Lock)
            {
                QZNative.QZSim_ResetPlugin();
                Plugin.ResetPackageState();
                MainThread.BindToCurrent();
                s_logLine.Clear();
                s_hasLogSubscribers = false;
            }
        }

        /// <summary>A fresh start: <see cref="ResetPlugin"/>, then the world given (null: the default world).</summary>
        public static void Reset(string worldJson = null)
        {
            ResetPlugin();
            LoadWorld(worldJson);
        }

        /// <summary>
        /// Where identity verification publishes its certificate (identity.cer) and, for a key the platform
        /// made, the test authority your server's tests trust (authority.pem): a folder, and the URL your
        /// test server serves it at (null: file URLs). A null folder is a temporary one per world.
        /// </summary>
        public static void SetPublicKeyLocation(string folder, string baseUrl = null)
        {
            lock (NativeGate.Lock)
            {
                if (!QZNative.QZSim_SetPublicKeyLocation(Utf8.Bytes(folder, "folder"), Utf8.Bytes(baseUrl, "baseUrl")))
                    throw new SimulationException(LastError);
            }
        }

        /// <summary>Why the last simulation call failed.</summary>
        public static string LastError { get { return Utf8.Borrowed(QZNative.QZSim_LastError()); } }

        /// <summary>The world's current state as JSON.</summary>
        public static string Snapshot()
        {
            PlatformSupport.RequireLoaded();
            lock (NativeGate.Lock) return Utf8.Take(QZNative.QZSim_Snapshot());
        }

        /// <summary>Completions queued and not yet run.</summary>
        public static int PendingCount { get { PlatformSupport.RequireLoaded(); return QZNative.QZSim_PendingCount(); } }

        /// <summary>Runs every queued completion, including ones queued meanwhile; how many ran.</summary>
        public static int Pump()
        {
            EnsureSink();
            int ran;
            lock (NativeGate.Lock)
            {
                MainThread.EnterPlatform();
                try
                {
                    ran = QZNative.QZSim_Pump();
                    Account.Poll(true);
                }
                finally
                {
                    MainThread.ExitPlatform();
                }
            }
            return ran;
        }

        /// <summary>Runs only the index-th queued completion (0 is the oldest); false when there is none.</summary>
        public static bool RunPending(int index)
        {
            EnsureSink();
            bool ran;
            lock (NativeGate.Lock)
            {
                MainThread.EnterPlatform();
                try
                {
                    ran = QZNative.QZSim_RunPending(index);
                    Account.Poll(true);
                }
                finally
                {
                    MainThread.ExitPlatform();
                }
            }
            return ran;
        }

        /// <summary>
        /// Pumps until the task has ended, then returns its result or throws its exception. Between
        /// pumps it runs nothing else: a game with its own synchronisation context keeps running it.
        /// </summary>
        public static T Run<T>(Task<T> task, TimeSpan? timeout = null)
        {
            PumpUntil(task, timeout);
            return task.GetAwaiter().GetResult();
        }

        /// <summary>Pumps until the task has ended, then throws its exception if it failed.</summary>
        public static void Run(Task task, TimeSpan? timeout = null)
        {
            PumpUntil(task, timeout);
            task.GetAwaiter().GetResult();
        }

        /// <summary>Pumps until the condition holds; throws TimeoutException when it does not within the timeout (10 s unless given).</summary>
        public static void PumpUntil(Func<bool> condition, TimeSpan? timeout = null)
        {
            if (condition == null) throw new ArgumentNullException("condition");
            TimeSpan limit = timeout ?? TimeSpan.FromSeconds(10);
            Stopwatch clock = Stopwatch.StartNew();
            while (true)
            {
                Pump();
                if (condition()) return;
                if (clock.Elapsed > limit) throw new TimeoutException("The condition did not hold within " + limit.TotalSeconds + " s of pumping.");
                // Nothing left to run: what is awaited hangs on a timer or another thread.
                if (PendingCount == 0) Thread.Sleep(1);
            }
        }

        static void PumpUntil(Task task, TimeSpan? timeout)
        {
            if (task == null) throw new ArgumentNullException("task");
            PumpUntil(() => task.IsCompleted, timeout);
        }

        /// <summary>Makes something happen in the outside world: {"action": NAME, ...}.</summary>
        public static void Act(string json)
        {
            if (json == null) throw new ArgumentNullException("json");
            EnsureSink();
            lock (NativeGate.Lock)
            {
                // What the outside world does may reach the plug-in's notice handlers on this thread.
                MainThread.EnterPlatform();
                try
                {
                    if (!QZNative.QZSim_Act(Utf8.Bytes(json, "json"))) throw new SimulationException(LastError);
                }
                finally
                {
                    MainThread.ExitPlatform();
                }
            }
        }

        static void Act(Dictionary<string, object> action) { Act(Json.Write(action)); }

        static Dictionary<string, object> Action(string name)
        {
            return new Dictionary<string, object> { { "action", name } };
        }

        /// <summary>The player signs in to Game Center.</summary>
        public static void SignIn() { Act(Action("signIn")); }

        /// <summary>The player signs out.</summary>
        public static void SignOut() { Act(Action("signOut")); }

        /// <summary>Sign-in fails (with the world's sign-in error, or a cancellation).</summary>
        public static void FailSignIn() { Act(Action("failSignIn")); }

        /// <summary>The player finishes the sign-in window the platform showed.</summary>
        public static void CompleteSignIn() { Act(Action("completeSignIn")); }

        /// <summary>The platform reports a change of the player with this game player ID.</summary>
        public static void ChangePlayer(string gamePlayerId)
        {
            if (gamePlayerId == null) throw new ArgumentNullException("gamePlayerId");
            Dictionary<string, object> action = Action("changePlayer");
            action["player"] = gamePlayerId;
            Act(action);
        }

        /// <summary>Another machine changes the cloud store: values set, keys removed, and the reason posted.</summary>
        public static void ChangeCloudExternally(IDictionary<string, object> values, IEnumerable<string> removed = null,
            CloudChangeReason reason = CloudChangeReason.ServerChange)
        {
            Dictionary<string, object> action = Action("changeCloudExternally");
            if (values != null) action["values"] = new Dictionary<string, object>(values);
            if (removed != null) action["removed"] = new List<string>(removed);
            action["reason"] = (int)reason;
            Act(action);
        }

        /// <summary>The player closes the Game Center view on screen (on macOS 26, the access point's dashboard).</summary>
        public static void CloseGameCenterView() { Act(Action("closeGameCenterView")); }

        /// <summary>
        /// The next call of the platform operation (for example "loadEntriesForPlayerScope") fails with this
        /// error. With the operation alone it is the world format's default failure, as a world's
        /// <c>failures</c> entry or qzhost's <c>failNext</c> without an error gives it: GKErrorDomain code 3,
        /// "The requested operation could not be completed due to an error communicating with the server.".
        /// Another error without a description has the platform's generic one ("The operation couldn’t be
        /// completed. (domain error code.)").
        /// </summary>
        public static void FailNext(string operation, string domain = "GKErrorDomain", int code = 3, string description = null)
        {
            if (operation == null) throw new ArgumentNullException("operation");
            Dictionary<string, object> action = Action("failNext");
            action["operation"] = operation;
            // The default failure is the platform's own, so its text is the one the world format documents.
            if (domain != "GKErrorDomain" || code != 3 || description != null)
            {
                var error = new Dictionary<string, object> { { "domain", domain }, { "code", code } };
                if (description != null) error["description"] = description;
                action["error"] = error;
            }
            Act(action);
        }

        /// <summary>The platform's clock moves forward.</summary>
        public static void AdvanceClock(double seconds)
        {
            Dictionary<string, object> action = Action("advanceClock");
            action["seconds"] = seconds;
            Act(action);
        }

        /// <summary>The player answers the friends-list question on screen (a world whose prompt is "wait"); the waiting loads answer.</summary>
        public static void AnswerFriendsPrompt(bool allow)
        {
            Dictionary<string, object> action = Action("answerFriendsPrompt");
            action["allow"] = allow;
            Act(action);
        }

        /// <summary>The player changes the friends-list permission in the settings; later loads see it.</summary>
        public static void SetFriendsAuthorization(FriendsAuthorizationStatus status)
        {
            Dictionary<string, object> action = Action("setFriendsAuthorization");
            action["status"] = char.ToLowerInvariant(status.ToString()[0]) + status.ToString().Substring(1);
            Act(action);
        }

        /// <summary>The local player's friends are now these players (any of their IDs).</summary>
        public static void SetFriends(IEnumerable<string> playerIds)
        {
            if (playerIds == null) throw new ArgumentNullException("playerIds");
            Dictionary<string, object> action = Action("setFriends");
            action["friends"] = new List<string>(playerIds);
            Act(action);
        }

        /// <summary>The machine runs another macOS version (for example "10.15.4").</summary>
        public static void SetSystemVersion(string version)
        {
            if (version == null) throw new ArgumentNullException("version");
            Dictionary<string, object> action = Action("setSystemVersion");
            action["version"] = version;
            Act(action);
        }
    }
}
