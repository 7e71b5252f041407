using System;
using System.Collections.Generic;
using System.Threading;
using QZMacCore.Internal;
using QZMacCore.Native;

namespace QZMacCore
{
    /// <summary>Settings shared by the whole package, and where a game's failing handlers are reported.</summary>
    public static class Plugin
    {
        static TimeSpan s_defaultTimeout = TimeSpan.FromSeconds(30);
        static bool s_developmentBuild;

        /// <summary>
        /// The separator of every properties join the package asks the plug-in for: U+001F, the ASCII
        /// unit separator. Game Center identifiers, titles, numbers and dates never hold it, and the
        /// one field a player types, the display name, stands last in its join and is read whole.
        /// </summary>
        public const string Separator = "\u001F";

        /// <summary>How long a request may take when the call gives no timeout of its own (30 s unless set).</summary>
        public static TimeSpan DefaultTimeout
        {
            get { return s_defaultTimeout; }
            set
            {
                if (value != Timeout.InfiniteTimeSpan && value <= TimeSpan.Zero)
                    throw new ArgumentOutOfRangeException("value", "A timeout is positive or Timeout.InfiniteTimeSpan.");
                s_defaultTimeout = value;
            }
        }

        /// <summary>Development output of the plug-in: progress lines and error lines in the platform log.</summary>
        public static bool DevelopmentBuild
        {
            get { return s_developmentBuild; }
            set
            {
                PlatformSupport.Require();
                QZNative.SetDevelopmentBuild(value);
                s_developmentBuild = value;
            }
        }

        /// <summary>
        /// Raised when one of the game's handlers (a Changed, AuthenticationChanged or PlayerChanged
        /// handler) throws. The exception never reaches the plug-in; without a subscriber it is
        /// written to the engine's log (standard error outside the engine).
        /// </summary>
        public static event Action<Exception> HandlerFailed;

        /// <summary>Makes the plug-in log one error line ("Test Native LogError"), to check the log path.</summary>
        public static void TestNativeLogError() { PlatformSupport.Require(); QZNative.Unity_TestNativeLogError(); }

        /// <summary>Reports an exception thrown by game code; never throws itself.</summary>
        internal static void ReportHandlerFailure(Exception failure)
        {
            try
            {
                Action<Exception> handler = HandlerFailed;
                if (handler != null)
                {
                    handler(failure);
                    return;
                }
            }
            catch (Exception inner)
            {
                failure = new AggregateException(failure, inner);
            }
            try
            {
#if UNITY_5_3_OR_NEWER
                UnityEngine.Debug.LogException(failure);
#else
                Console.Error.WriteLine("[QZMacCore] a handler threw: " + failure);
#endif
            }
            catch (Exception)
            {
                // Nothing may escape into native code, not even a broken console.
            }
        }

        /// <summary>Returns the package to its load-time state (the plug-in itself is reset separately).</summary>
        internal static void ResetPackageState()
        {
            Requests.AbandonAll("the plug-in was reset before the request completed");
            GameCenter.ResetState();
            Leaderboards.ResetState();
            SavedGames.ResetState();
            Matchmaking.ResetState();
            Account.ResetState();
            Cloud.ResetState();
            RequestErrors.ResetState();
            EntryCache.Clear();
            HandlerFailed = null;
            s_defaultTimeout = TimeSpan.FromSeconds(30);
            s_developmentBuild = false;
        }
    }

    /// <summary>
    /// A request that failed: the platform's error or the plug-in's refusal, with its domain, code and
    /// description (on every platform, with or without development output), and the plug-in's error
    /// line when the package could read the log.
    /// </summary>
    [Serializable]
    public class RequestException : Exception
    {
        /// <summary>GameKit's error domain; its codes are <see cref="GameCenterErrorCode"/>.</summary>
        public const string GameCenterErrorDomain = "GKErrorDomain";

        /// <summary>The plug-in's own error domain, for requests it refuses; its codes are <see cref="PluginErrorCode"/>.</summary>
        public const string PluginErrorDomain = "QZMacCoreErrorDomain";

        public RequestException(string request, string reason)
            : this(request, reason, null, null, null, 0, null)
        {
        }

        public RequestException(string request, string reason, int? hashCode, IList<string> log, string domain, long code,
            string description)
            : base(request + " failed: " + reason)
        {
            Request = request;
            Reason = reason;
            HashCode = hashCode;
            Log = log == null ? (IList<string>)new string[0] : new List<string>(log).AsReadOnly();
            Domain = domain;
            Code = code;
            Description = description;
        }

        internal RequestException(string request, ErrorDetails error, string fallbackReason, int? hashCode = null,
            IList<string> log = null)
            : this(request, ReasonOf(error, log, fallbackReason), hashCode, log, error == null ? null : error.Domain,
                error == null ? 0 : error.Code, error == null ? null : error.Description)
        {
        }

        static string ReasonOf(ErrorDetails error, IList<string> log, string fallback)
        {
            // The error line is the last thing the plug-in logs before it reports "false".
            if (log != null && log.Count > 0) return log[log.Count - 1];
            if (error != null && !string.IsNullOrEmpty(error.Description)) return error.Description;
            return fallback;
        }

        /// <summary>The request that failed, as the package names it (for example "LoadEntriesForPlayerScope").</summary>
        public string Request { get; private set; }

        /// <summary>Why: the plug-in's error line, else the error's description, else what the plug-in reported.</summary>
        public string Reason { get; private set; }

        /// <summary>The hash code the request carried, for requests of an event channel.</summary>
        public int? HashCode { get; private set; }

        /// <summary>Every platform-log line seen for the request (only where the package can read the log).</summary>
        public IList<string> Log { get; private set; }

        /// <summary>The error's domain (GKErrorDomain, QZMacCoreErrorDomain, ...), or null when the plug-in reported none.</summary>
        public string Domain { get; private set; }

        /// <summary>The error's code within its domain; 0 when the plug-in reported no error.</summary>
        public long Code { get; private set; }

        /// <summary>The error's localized description, or null.</summary>
        public string Description { get; private set; }

        /// <summary>The Game Center code, when the error is of GameKit's domain.</summary>
        public GameCenterErrorCode? GameCenterError
        {
            get { return Domain == GameCenterErrorDomain ? (GameCenterErrorCode)Code : (GameCenterErrorCode?)null; }
        }

        /// <summary>The plug-in's code, when the plug-in refused the request itself.</summary>
        public PluginErrorCode? PluginError
        {
            get { return Domain == PluginErrorDomain ? (PluginErrorCode)Code : (PluginErrorCode?)null; }
        }

        internal static RequestException FromRequest(string name, HashedRequest request)
        {
            List<string> lines;
            lock (request.LogLines) lines = new List<string>(request.LogLines);
            FriendsAuthorizationStatus? refused = FriendsAccessException.StatusOf(request.Error);
            if (refused.HasValue)
                return new FriendsAccessException(name, refused.Value, request.Error, request.CompletedEvent + " reported false",
                    request.HashCode, lines);
            return new RequestException(name, request.Error, request.CompletedEvent + " reported false", request.HashCode, lines);
        }
    }
}
