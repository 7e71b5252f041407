using System;
using System.Runtime.InteropServices;

#if !UNITY_5_3_OR_NEWER
namespace AOT
{
    // The engine's ahead-of-time compiler looks for this attribute on every static method that native
    // code calls back; outside the engine the package declares it itself so the same code builds.
    [AttributeUsage(AttributeTargets.Method)]
    internal sealed class MonoPInvokeCallbackAttribute : Attribute
    {
        public MonoPInvokeCallbackAttribute(Type delegateType) { DelegateType = delegateType; }
        public Type DelegateType { get; private set; }
    }
}
#endif

namespace QZMacCore.Native
{
    /// <summary>(object name, method name, message): the cloud and account channels.</summary>
    [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
    internal delegate void HostMessageCallback(IntPtr objectName, IntPtr methodName, IntPtr message);

    /// <summary>(event name, payload): the leaderboard and local-player channels.</summary>
    [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
    internal delegate void HostEventCallback(IntPtr eventName, IntPtr payload);

    /// <summary>(hash code, request, domain, code, description): the error of a failed request.</summary>
    [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
    internal delegate void RequestErrorCallback(int hashCode, IntPtr request, IntPtr domain, long code, IntPtr description);

    /// <summary>(event name, count, entry joins, player joins): the entry events of one completion.</summary>
    [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
    internal delegate void EntryBatchCallback(IntPtr eventName, uint count, IntPtr entryJoins, IntPtr playerJoins);

    /// <summary>(hash code, saved-game join, data, length): a saved game's bytes, lent for the call.</summary>
    [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
    internal delegate void SavedGameDataCallback(int hashCode, IntPtr savedGameJoin, IntPtr data, long length);

    /// <summary>(sender's player ID, data, length): a message of the match in progress, lent for the call.</summary>
    [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
    internal delegate void MatchDataCallback(IntPtr playerID, IntPtr data, long length);

    /// <summary>The simulated platform's log sink: one platform-log line.</summary>
    [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
    internal delegate void LogSinkCallback(IntPtr line);

    /// <summary>
    /// Marks a native result that is a fresh heap string the caller owns: the wrapper reads it and
    /// frees it exactly once. A `const char*` result is borrowed and carries no mark.
    /// </summary>
    [AttributeUsage(AttributeTargets.ReturnValue)]
    internal sealed class OwnedStringAttribute : Attribute
    {
    }

    /// <summary>
    /// The identity-verification record, read in place through the pointer QZGetAuthenticationData
    /// returns: 56 bytes, 8-byte aligned, the same layout as the C header's AuthenticationData.
    /// Field names are the header's so the declaration check can compare them one by one.
    /// </summary>
    [StructLayout(LayoutKind.Explicit, Size = 56)]
    internal unsafe struct AuthenticationData
    {
        [FieldOffset(0)] public IntPtr publicKeyUrl;
        [FieldOffset(8)] public byte* signature;
        [FieldOffset(16)] public int signatureLength;
        [FieldOffset(20)] public int padding0;
        [FieldOffset(24)] public byte* salt;
        [FieldOffset(32)] public int saltLength;
        [FieldOffset(36)] public int padding1;
        [FieldOffset(40)] public ulong timestamp;
        [FieldOffset(48)] public IntPtr errorDescription;
    }
}
