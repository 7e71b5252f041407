using System;
using System.Collections.Generic;
using System.Threading;
using QZMacCore.Internal;

namespace QZMacCore
{
    /// <summary>
    /// GameKit's error codes (domain <see cref="RequestException.GameCenterErrorDomain"/>, GKErrorDomain)
    /// that the package knows by name; others arrive as their number.
    /// </summary>
    public enum GameCenterErrorCode : long
    {
        Unknown = 1,
        Cancelled = 2,
        CommunicationsFailure = 3,
        UserDenied = 4,
        InvalidCredentials = 5,
        NotAuthenticated = 6,
        AuthenticationInProgress = 7,
        InvalidPlayer = 8,
        ScoreNotSet = 9,
        ParentalControlsBlocked = 10,
        PlayerStatusExceedsMaximumLength = 11,
        PlayerStatusInvalid = 12,
        MatchRequestInvalid = 13,
        Underage = 14,
        GameUnrecognized = 15,
        NotSupported = 16,
        InvalidParameter = 17,
        UnexpectedConnection = 18,
        ChallengeInvalid = 19,
        TurnBasedMatchDataTooLarge = 20,
        TurnBasedTooManySessions = 21,
        TurnBasedInvalidParticipant = 22,
        TurnBasedInvalidTurn = 23,
        TurnBasedInvalidState = 24,
        InvitationsDisabled = 25,
        PlayerPhotoFailure = 26,
        UbiquityContainerUnavailable = 27,
        MatchNotConnected = 28,
        GameSessionRequestInvalid = 29,
        RestrictedToAutomatch = 30,
        ApiNotAvailable = 31,
        NotAuthorized = 32,
        ConnectionTimeout = 33,
        ApiObsolete = 34,
        ICloudUnavailable = 35,
        LockdownMode = 36,
        FriendListDescriptionMissing = 100,
        FriendListRestricted = 101,
        FriendListDenied = 102,
        FriendRequestNotAvailable = 103,
    }

    /// <summary>
    /// The plug-in's own codes (domain <see cref="RequestException.PluginErrorDomain"/>, QZMacCoreErrorDomain),
    /// for requests it refuses before they reach the platform.
    /// </summary>
    public enum PluginErrorCode : long
    {
        /// <summary>Anything else: the platform gave no usable result, or no reason was noted.</summary>
        Failed = -1,
        /// <summary>The plug-in module the request needs is not initialized.</summary>
        NotInitialized = 1,
        /// <summary>The local player is not signed in to Game Center.</summary>
        NotAuthenticated = 2,
        /// <summary>A text the request needs was missing.</summary>
        MissingArgument = 3,
        /// <summary>The leaderboard or player the request names is not loaded or registered.</summary>
        NotFound = 4,
        /// <summary>The request needs a newer macOS.</summary>
        NotSupported = 5,
    }

    /// <summary>An error as the plug-in reported it: domain, code and localized description.</summary>
    internal sealed class ErrorDetails
    {
        internal ErrorDetails(string domain, long code, string description)
        {
            Domain = domain;
            Code = code;
            Description = description;
        }

        internal readonly string Domain;
        internal readonly long Code;
        internal readonly string Description;
    }
}

namespace QZMacCore.Internal
{
    /// <summary>
    /// The plug-in's error callback, registered on the first request: an error of a hash-code request
    /// goes to that request (it comes just before its "false" completion, on the same thread); the
    /// errors of requests without a hash code are kept by name for the request that waits for them.
    /// </summary>
    internal static class RequestErrors
    {
        static readonly object s_lock = new object();
        static bool s_registered;
        static readonly Dictionary<string, ErrorDetails> s_unhashed = new Dictionary<string, ErrorDetails>();

        internal static void EnsureRegistered()
        {
            // Read without the lock once registered: every request passes here.
            if (Volatile.Read(ref s_registered)) return;
            lock (s_lock)
            {
                if (s_registered) return;
                Native.QZNative.QZRegisterRequestErrorCallback(Callbacks.RequestError);
                Volatile.Write(ref s_registered, true);
            }
        }

        internal static void OnError(int hashCode, string request, ErrorDetails error)
        {
            if (request == "IdentityVerification" || request == "LoadAccountPlayerNames" ||
                (request == "ReportAchievement" && hashCode == 0))
            {
                lock (s_lock) s_unhashed[request] = error;
                return;
            }
            Requests.OnError(hashCode, error);
        }

        /// <summary>The error last reported for a request without a hash code, taken once; null when none came.</summary>
        internal static ErrorDetails Take(string request)
        {
            lock (s_lock)
            {
                ErrorDetails error;
                if (!s_unhashed.TryGetValue(request, out error)) return null;
                s_unhashed.Remove(request);
                return error;
            }
        }

        internal static void ResetState()
        {
            lock (s_lock)
            {
                s_registered = false;
                s_unhashed.Clear();
            }
        }
    }
}
