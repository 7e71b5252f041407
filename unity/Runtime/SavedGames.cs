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
    /// <summary>
    /// One version of a saved game in the player's iCloud account. A name holds one version, or
    /// several while it is in conflict (two devices saved it while one of them was offline).
    /// </summary>
    public sealed class SavedGame : IEquatable<SavedGame>
    {
        internal SavedGame(string join, string name, string deviceName, DateTimeOffset? modificationDate)
        {
            Join = join;
            Name = name;
            DeviceName = deviceName;
            ModificationDate = modificationDate;
        }

        /// <summary>The saved game's name.</summary>
        public string Name { get; private set; }

        /// <summary>The name of the device that saved this version; null when the platform gives none.</summary>
        public string DeviceName { get; private set; }

        /// <summary>When this version was saved, to the millisecond; null when the platform gives no date.</summary>
        public DateTimeOffset? ModificationDate { get; private set; }

        /// <summary>The plug-in's saved-game join: how it names this version.</summary>
        internal string Join { get; private set; }

        /// <summary>
        /// Reads a saved-game join: name, device name and date, joined by <see cref="Plugin.Separator"/>.
        /// The name may hold the separator itself, so the two last fields are taken from the end.
        /// </summary>
        internal static SavedGame Parse(string join)
        {
            if (join == null) throw new FormatException("A saved-game event came without its join.");
            int dateCut = join.LastIndexOf(Plugin.Separator, StringComparison.Ordinal);
            int deviceCut = dateCut <= 0 ? -1 : join.LastIndexOf(Plugin.Separator, dateCut - 1, StringComparison.Ordinal);
            if (deviceCut < 0) throw new FormatException("A saved-game join holds 3 fields; this one holds fewer.");
            string name = join.Substring(0, deviceCut);
            string device = join.Substring(deviceCut + 1, dateCut - deviceCut - 1);
            string dateText = join.Substring(dateCut + 1);
            DateTimeOffset? date = null;
            if (dateText != Absent)
            {
                DateTimeOffset parsed;
                if (!DateTimeOffset.TryParseExact(dateText, DateForms, CultureInfo.InvariantCulture,
                        DateTimeStyles.AssumeUniversal | DateTimeStyles.AdjustToUniversal, out parsed))
                    throw new FormatException("A saved-game join ends with an RFC 3339 date; this one ends with \"" + dateText + "\".");
                date = parsed;
            }
            return new SavedGame(join, name, device == Absent ? null : device, date);
        }

        const string Absent = "(null)";
        static readonly string[] DateForms = { "yyyy-MM-dd'T'HH:mm:ss'Z'", "yyyy-MM-dd'T'HH:mm:ss.fff'Z'" };

        public bool Equals(SavedGame other) { return other != null && other.Join == Join; }

        public override bool Equals(object obj) { return Equals(obj as SavedGame); }

        public override int GetHashCode() { return Join.GetHashCode(); }

        public override string ToString()
        {
            return Name + " (" + (DeviceName ?? "unknown device") + ", " +
                   (ModificationDate.HasValue ? ModificationDate.Value.ToString("o", CultureInfo.InvariantCulture) : "no date") + ")";
        }
    }

    /// <summary>The versions of one saved game that are in conflict.</summary>
    public sealed class SavedGameConflict
    {
        internal SavedGameConflict(IList<SavedGame> versions)
        {
            Versions = new List<SavedGame>(versions).AsReadOnly();
            Name = Versions.Count > 0 ? Versions[0].Name : null;
        }

        /// <summary>The saved game's name.</summary>
        public string Name { get; private set; }

        /// <summary>Every version of the name; pass those the game merged to <see cref="SavedGames.ResolveAsync"/>.</summary>
        public IList<SavedGame> Versions { get; private set; }
    }

    /// <summary>
    /// The player's saved games, kept by name in their iCloud account: they need the player signed in to
    /// iCloud with iCloud Drive on, and the game built with the iCloud Documents capability and an iCloud
    /// container (the macOS build step writes both when <c>Save games in iCloud</c> is on). Not Game Center
    /// data: a player signed out of Game Center still has them.
    /// </summary>
    public static class SavedGames
    {
        static readonly object s_lock = new object();
        static readonly byte[] s_separator = Utf8.Bytes(Plugin.Separator);
        static bool s_initialised;
        static readonly GameEvent<SavedGame> s_modified = new GameEvent<SavedGame>();
        static readonly GameEvent<SavedGameConflict> s_conflict = new GameEvent<SavedGameConflict>();
        // Data the plug-in lent for a load, by the load's hash code, until its completion reads it.
        static readonly Dictionary<int, byte[]> s_loaded = new Dictionary<int, byte[]>();
        // The versions of a conflict as they arrive, until its end event: one conflict at a time per thread.
        [ThreadStatic] static List<SavedGame> t_conflict;

        /// <summary>
        /// Another device saved a game (this device's own saves are not announced). Raised on the
        /// synchronisation context that was current when the handler subscribed: the game's thread.
        /// </summary>
        public static event Action<SavedGame> Modified
        {
            add
            {
                EnsureInitialized();
                s_modified.Add(value);
            }
            remove { s_modified.Remove(value); }
        }

        /// <summary>
        /// A saved game is in conflict: a device that saved it while offline came back. Resolve it with
        /// <see cref="ResolveAsync"/>, passing the versions the game merged. Raised like <see cref="Modified"/>.
        /// </summary>
        public static event Action<SavedGameConflict> Conflict
        {
            add
            {
                EnsureInitialized();
                s_conflict.Add(value);
            }
            remove { s_conflict.Remove(value); }
        }

        internal static void EnsureInitialized()
        {
            PlatformSupport.Require();
            lock (s_lock)
            {
                if (s_initialised) return;
                QZNative.Unity_InitialiseGameCenterSavedGames(Callbacks.SavedGamesChannel, Callbacks.SavedGameData, s_separator);
                s_initialised = true;
            }
        }

        /// <summary>Every version of every saved game; a name with more than one version is in conflict.</summary>
        public static Task<IList<SavedGame>> FetchAsync(TimeSpan? timeout = null,
            CancellationToken cancellationToken = default(CancellationToken))
        {
            EnsureInitialized();
            return Requests.Start<IList<SavedGame>>(Channel.SavedGames, "FetchSavedGames", "FetchSavedGamesCompleted",
                hashCode => QZNative.Unity_FetchSavedGames(hashCode),
                request => Versions(request, "FetchSavedGame"), timeout, cancellationToken);
        }

        /// <summary>
        /// Saves the bytes under the name and answers the version saved. Into a name in conflict it
        /// replaces one version only (this device's, else the most recent): the conflict stays until
        /// <see cref="ResolveAsync"/>. The bytes are read during the call and not kept.
        /// </summary>
        public static unsafe Task<SavedGame> SaveAsync(string name, byte[] data, TimeSpan? timeout = null,
            CancellationToken cancellationToken = default(CancellationToken))
        {
            byte[] nameBytes = Utf8.Required(name, "name");
            if (data == null) throw new ArgumentNullException("data");
            EnsureInitialized();
            return Requests.Start<SavedGame>(Channel.SavedGames, "SaveGameData", "SaveGameDataCompleted",
                hashCode =>
                {
                    fixed (byte* bytes = data) QZNative.Unity_SaveGameData(hashCode, bytes, data.Length, nameBytes);
                },
                request => Single(request, "SaveGameData"), timeout, cancellationToken);
        }

        /// <summary>The bytes of one version.</summary>
        public static Task<byte[]> LoadAsync(SavedGame version, TimeSpan? timeout = null,
            CancellationToken cancellationToken = default(CancellationToken))
        {
            if (version == null) throw new ArgumentNullException("version");
            byte[] join = Utf8.Bytes(version.Join, "version");
            EnsureInitialized();
            return Requests.Start<byte[]>(Channel.SavedGames, "LoadSavedGameData", "LoadSavedGameDataCompleted",
                hashCode => QZNative.Unity_LoadSavedGameData(hashCode, join),
                request =>
                {
                    byte[] bytes;
                    lock (s_lock)
                    {
                        if (!s_loaded.TryGetValue(request.HashCode, out bytes))
                            throw new FormatException("The load completed without its data.");
                        s_loaded.Remove(request.HashCode);
                    }
                    return bytes;
                }, timeout, cancellationToken);
        }

        /// <summary>Deletes every version of the name.</summary>
        public static Task DeleteAsync(string name, TimeSpan? timeout = null,
            CancellationToken cancellationToken = default(CancellationToken))
        {
            byte[] nameBytes = Utf8.Required(name, "name");
            EnsureInitialized();
            return Requests.Start<bool>(Channel.SavedGames, "DeleteSavedGames", "DeleteSavedGamesCompleted",
                hashCode => QZNative.Unity_DeleteSavedGames(hashCode, nameBytes), request => true, timeout,
                cancellationToken);
        }

        /// <summary>
        /// Ends a conflict: deletes exactly the versions given (of one name), saves the bytes as a new
        /// version and answers it first, followed by the versions of the name that remain (any another
        /// device added after the game read the conflict). Resolve again while more than one remains.
        /// </summary>
        public static unsafe Task<IList<SavedGame>> ResolveAsync(IList<SavedGame> versions, byte[] data,
            TimeSpan? timeout = null, CancellationToken cancellationToken = default(CancellationToken))
        {
            if (versions == null) throw new ArgumentNullException("versions");
            if (data == null) throw new ArgumentNullException("data");
            if (versions.Count == 0) throw new ArgumentException("Resolving takes at least one version.", "versions");
            var joins = new byte[versions.Count][];
            for (int i = 0; i < joins.Length; i++)
            {
                if (versions[i] == null) throw new ArgumentNullException("versions", "A version is null.");
                joins[i] = Utf8.Bytes(versions[i].Join, "versions");
            }
            EnsureInitialized();
            return Requests.Start<IList<SavedGame>>(Channel.SavedGames, "ResolveConflictingSavedGames",
                "ResolveConflictingSavedGamesCompleted",
                hashCode => Pinned.CallWithTexts(joins, pointers =>
                {
                    fixed (byte* bytes = data)
                        QZNative.Unity_ResolveConflictingSavedGames(hashCode, pointers, joins.Length, bytes, data.Length);
                }),
                request => Versions(request, "ResolveConflictingSavedGame"), timeout, cancellationToken);
        }

        /// <summary>
        /// Deinitialises the saved-games module: the plug-in forgets the versions it handed over and stops
        /// listening for other devices (Modified and Conflict stay silent). The next use initialises it again.
        /// </summary>
        public static void Deinitialize()
        {
            PlatformSupport.Require();
            lock (s_lock)
            {
                if (!s_initialised) return;
                s_initialised = false;
            }
            QZNative.Unity_DeinitialiseGameCenterSavedGames();
        }

        static IList<SavedGame> Versions(HashedRequest request, string eventName)
        {
            var versions = new List<SavedGame>();
            foreach (NativeEvent e in request.Events)
            {
                if (e.Name == eventName) versions.Add(SavedGame.Parse(e.Payload));
            }
            return versions.AsReadOnly();
        }

        static SavedGame Single(HashedRequest request, string eventName)
        {
            foreach (NativeEvent e in request.Events)
            {
                if (e.Name == eventName) return SavedGame.Parse(e.Payload);
            }
            throw new FormatException("The save completed without the version it saved.");
        }

        // ---- From the plug-in's callbacks ----

        /// <summary>A load's data, lent for the call: copied here, as the game keeps it.</summary>
        internal static void OnData(int hashCode, IntPtr data, long length)
        {
            if (!Requests.IsPending(hashCode)) return;
            if (length < 0 || length > int.MaxValue || (data == IntPtr.Zero && length > 0)) return;
            var bytes = new byte[length];
            if (length > 0) Marshal.Copy(data, bytes, 0, (int)length);
            lock (s_lock) s_loaded[hashCode] = bytes;
        }

        /// <summary>The channel's notices from the local player's listener; false for a request's event.</summary>
        internal static bool OnNotice(string name, string payload)
        {
            switch (name)
            {
                case "DidModifySavedGame":
                    s_modified.Raise(SavedGame.Parse(payload));
                    return true;
                case "HasConflictingSavedGame":
                    if (t_conflict == null) t_conflict = new List<SavedGame>();
                    t_conflict.Add(SavedGame.Parse(payload));
                    return true;
                case "HasConflictingSavedGamesCompleted":
                    List<SavedGame> versions = t_conflict ?? new List<SavedGame>();
                    t_conflict = null;
                    s_conflict.Raise(new SavedGameConflict(versions));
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
                s_loaded.Clear();
            }
            t_conflict = null;
            s_modified.Clear();
            s_conflict.Clear();
        }
    }
}
