using System;
using System.Collections.Generic;
using System.Globalization;
using QZMacCore.Native;

namespace QZMacCore
{
    /// <summary>GameKit's leaderboard type.</summary>
    public enum LeaderboardType
    {
        Classic = 0,
        Recurring = 1,
    }

    /// <summary>Whose entries a player-scope load reads (GameKit's player scope).</summary>
    public enum PlayerScope
    {
        Global = 0,
        FriendsOnly = 1,
    }

    /// <summary>Which scores a load reads (GameKit's time scope).</summary>
    public enum TimeScope
    {
        Today = 0,
        Week = 1,
        AllTime = 2,
    }

    /// <summary>The size of a player's photo (GameKit's photo size).</summary>
    public enum PhotoSize
    {
        Small = 0,
        Normal = 1,
    }

    /// <summary>The corner where the access point is drawn (GameKit's access point location).</summary>
    public enum AccessPointLocation
    {
        TopLeading = 0,
        TopTrailing = 1,
        BottomLeading = 2,
        BottomTrailing = 3,
    }

    /// <summary>Why the cloud store changed (NSUbiquitousKeyValueStore's change reasons).</summary>
    public enum CloudChangeReason
    {
        ServerChange = 0,
        InitialSyncChange = 1,
        QuotaViolationChange = 2,
        AccountChange = 3,
    }

    /// <summary>A Game Center player the plug-in knows, with the identifier that names it to the plug-in.</summary>
    public sealed class Player
    {
        internal Player(string identifier, string gamePlayerId, string displayName)
        {
            Identifier = identifier;
            GamePlayerId = gamePlayerId;
            DisplayName = displayName;
        }

        /// <summary>
        /// The text that names this player in later requests (photo, score submission): the game
        /// player ID for the local player, the entry's own identifier for a player met in an entry.
        /// </summary>
        public string Identifier { get; private set; }

        public string GamePlayerId { get; private set; }

        public string DisplayName { get; private set; }

        /// <summary>Reads a player properties join: game player ID, separator, display name.</summary>
        internal static Player Parse(string identifier, string join)
        {
            if (join == null) return null;
            int cut = join.IndexOf(Plugin.Separator, StringComparison.Ordinal);
            if (cut < 0) throw new FormatException("A player properties join holds two fields; this one holds one.");
            // The display name is last: everything after the first separator is the name, whatever it holds.
            return new Player(identifier, join.Substring(0, cut), join.Substring(cut + Plugin.Separator.Length));
        }

        /// <summary>
        /// Reads a player properties join the plug-in handed over (then frees it) without making the
        /// join itself a string: only the two fields become texts. Null for a null join.
        /// </summary>
        internal static unsafe Player FromOwnedJoin(string identifier, IntPtr join)
        {
            if (join == IntPtr.Zero) return null;
            try
            {
                byte* bytes = (byte*)join;
                int cut = -1;
                int length = 0;
                int highBefore = 0, highAfter = 0;
                for (; bytes[length] != 0; length++)
                {
                    byte b = bytes[length];
                    if (cut < 0)
                    {
                        if (b == 0x1F) cut = length;
                        else highBefore |= b;
                    }
                    else
                    {
                        highAfter |= b;
                    }
                }
                if (cut < 0) throw new FormatException("A player properties join holds two fields; this one holds one.");
                return new Player(identifier, Utf8.Text(bytes, cut, highBefore < 0x80),
                    Utf8.Text(bytes + cut + 1, length - cut - 1, highAfter < 0x80));
            }
            finally
            {
                QZNative.QZFree(join);
            }
        }

        public override string ToString() { return DisplayName + " (" + GamePlayerId + ")"; }
    }

    /// <summary>
    /// A loaded leaderboard or previous occurrence. The plug-in names it by its properties join,
    /// which the package keeps and hands back in every request on it.
    /// </summary>
    public sealed class Leaderboard
    {
        internal readonly string Join;
        byte[] m_joinBytes;

        // What the package read of this leaderboard's entries, per kind of load (made on first use).
        internal Internal.EntryCache PlayerScopeEntries;
        internal Internal.EntryCache ChosenPlayersEntries;

        Leaderboard(string join)
        {
            Join = join;
        }

        /// <summary>The join as the plug-in takes it, made once: the plug-in only reads it.</summary>
        internal byte[] JoinBytes { get { return m_joinBytes ?? (m_joinBytes = Utf8.Bytes(Join)); } }

        /// <summary>The base leaderboard ID (the identifier before macOS 11).</summary>
        public string Id { get; private set; }

        /// <summary>The title, or null when it has none.</summary>
        public string Title { get; private set; }

        /// <summary>The leaderboard type; null before macOS 11, which has none.</summary>
        public LeaderboardType? Type { get; private set; }

        /// <summary>The group identifier, or null.</summary>
        public string GroupIdentifier { get; private set; }

        /// <summary>Start of this occurrence (UTC, whole seconds), or null.</summary>
        public DateTime? StartDate { get; private set; }

        /// <summary>Start of the next occurrence (UTC, whole seconds), or null.</summary>
        public DateTime? NextStartDate { get; private set; }

        /// <summary>Length of an occurrence; null before macOS 11.</summary>
        public TimeSpan? Duration { get; private set; }

        /// <summary>True for a previous occurrence loaded by LoadPreviousOccurrenceAsync.</summary>
        public bool IsPreviousOccurrence { get; private set; }

        const string Absent = "(null)";

        internal static Leaderboard Parse(string join, bool isPreviousOccurrence)
        {
            if (join == null) throw new FormatException("A leaderboard event came without its properties join.");
            string[] fields = join.Split(new[] { Plugin.Separator }, StringSplitOptions.None);
            if (fields.Length != 7)
                throw new FormatException("A leaderboard properties join holds 7 fields; this one holds " + fields.Length + ".");
            var leaderboard = new Leaderboard(join);
            leaderboard.Id = fields[0];
            leaderboard.Title = fields[1] == Absent ? null : fields[1];
            long type;
            if (long.TryParse(fields[2], NumberStyles.AllowLeadingSign, CultureInfo.InvariantCulture, out type))
                leaderboard.Type = (LeaderboardType)type;
            leaderboard.GroupIdentifier = fields[3].Length == 0 || fields[3] == Absent ? null : fields[3];
            leaderboard.StartDate = Dates.Parse(fields[4]);
            leaderboard.NextStartDate = Dates.Parse(fields[5]);
            double seconds;
            if (double.TryParse(fields[6], NumberStyles.Float, CultureInfo.InvariantCulture, out seconds))
                leaderboard.Duration = TimeSpan.FromSeconds(seconds);
            leaderboard.IsPreviousOccurrence = isPreviousOccurrence;
            return leaderboard;
        }

        public override string ToString() { return Id + (IsPreviousOccurrence ? " (previous occurrence)" : ""); }

        public override bool Equals(object other)
        {
            var leaderboard = other as Leaderboard;
            return leaderboard != null && leaderboard.Join == Join && leaderboard.IsPreviousOccurrence == IsPreviousOccurrence;
        }

        public override int GetHashCode() { return Join.GetHashCode(); }
    }

    /// <summary>One leaderboard entry.</summary>
    public sealed class LeaderboardEntry
    {
        LeaderboardEntry()
        {
        }

        /// <summary>The text that names this entry's player to the plug-in (its entry properties join).</summary>
        public string PlayerIdentifier { get; private set; }

        /// <summary>The entry's player as the plug-in registered it, or null when it holds none under this entry.</summary>
        public Player Player { get; internal set; }

        public ulong Context { get; private set; }

        /// <summary>When the score was posted (UTC, whole seconds), or null.</summary>
        public DateTime? Date { get; private set; }

        public string FormattedScore { get; private set; }

        public long Rank { get; private set; }

        public long Score { get; private set; }

        /// <summary>True for the local player's entry (and entries tied with it at its rank).</summary>
        public bool IsLocalPlayer { get; private set; }

        /// <summary>Reads an entry properties join: context, date, formatted score, rank, score, local flag.</summary>
        internal static LeaderboardEntry Parse(string join)
        {
            if (join == null) throw new FormatException("An entry event came without its properties join.");
            // Up to a hundred of these per load: cut by hand, the runtime's Split and Parse cost more
            // than the rest of the completion.
            // One pass: the first two separators and the last three.
            const char separator = '\u001F';
            int first = -1, second = -1, rankStart = -1, beforeLast = -1, last = -1;
            for (int i = 0; i < join.Length; i++)
            {
                if (join[i] != separator) continue;
                if (first < 0) first = i;
                else if (second < 0) second = i;
                rankStart = beforeLast;
                beforeLast = last;
                last = i;
            }
            if (second < 0 || rankStart <= second)
                throw new FormatException("An entry properties join holds 6 fields; this one holds fewer.");
            var entry = new LeaderboardEntry();
            entry.PlayerIdentifier = join;
            entry.Context = Numbers.ParseUInt64(join, 0, first);
            entry.Date = Dates.Parse(join, first + 1, second - first - 1);
            // Only the formatted score is free text; it is whatever lies between the fixed fields.
            entry.FormattedScore = join.Substring(second + 1, rankStart - second - 1);
            entry.Rank = Numbers.ParseInt64(join, rankStart + 1, beforeLast);
            entry.Score = Numbers.ParseInt64(join, beforeLast + 1, last);
            int flagLength = join.Length - last - 1;
            int f = last + 1;
            if (flagLength == 4 && join[f] == 't' && join[f + 1] == 'r' && join[f + 2] == 'u' && join[f + 3] == 'e')
                entry.IsLocalPlayer = true;
            else if (flagLength != 5 || join[f] != 'f' || join[f + 1] != 'a' || join[f + 2] != 'l' || join[f + 3] != 's' || join[f + 4] != 'e')
                throw new FormatException("An entry properties join ends with \"true\" or \"false\".");
            return entry;
        }

        public override string ToString()
        {
            return Rank.ToString(CultureInfo.InvariantCulture) + ". " + (Player != null ? Player.DisplayName : "?") + " " + FormattedScore;
        }
    }

    /// <summary>The result of an entry load.</summary>
    public sealed class LeaderboardEntries
    {
        /// <summary>Takes the list as it is: the caller hands it over.</summary>
        internal LeaderboardEntries(LeaderboardEntry localEntry, List<LeaderboardEntry> entries, long? totalPlayerCount)
        {
            LocalEntry = localEntry;
            Entries = entries.AsReadOnly();
            TotalPlayerCount = totalPlayerCount;
        }

        /// <summary>The local player's own entry, or null when the player has none with a formatted score.</summary>
        public LeaderboardEntry LocalEntry { get; private set; }

        /// <summary>The entries, in the platform's order.</summary>
        public IList<LeaderboardEntry> Entries { get; private set; }

        /// <summary>How many players the scope holds (player-scope loads only; null for chosen players).</summary>
        public long? TotalPlayerCount { get; private set; }
    }

    /// <summary>A loaded image: a leaderboard's image or a player's photo.</summary>
    public sealed class ImageData
    {
        internal ImageData(string text, int pixelWidth, int pixelHeight)
        {
            Text = text;
            PixelWidth = pixelWidth;
            PixelHeight = pixelHeight;
        }

        /// <summary>The image as the plug-in sends it (base64 of PNG bytes on the simulated platform).</summary>
        public string Text { get; private set; }

        public int PixelWidth { get; private set; }

        public int PixelHeight { get; private set; }

        /// <summary>The decoded bytes when <see cref="Text"/> is base64, else null.</summary>
        public byte[] TryGetBytes()
        {
            if (Text == null) return null;
            try
            {
                return Convert.FromBase64String(Text);
            }
            catch (FormatException)
            {
                return null;
            }
        }
    }

    /// <summary>A player's id (game or team player ID, as the account module is set) and display name.</summary>
    public sealed class PlayerName
    {
        internal PlayerName(string id, string displayName)
        {
            Id = id;
            DisplayName = displayName;
        }

        public string Id { get; private set; }

        public string DisplayName { get; private set; }

        public override string ToString() { return Id + "|" + DisplayName; }
    }

    /// <summary>Identity-verification data for the game's server.</summary>
    public sealed class IdentityVerification
    {
        internal IdentityVerification(string publicKeyUrl, byte[] signature, byte[] salt, ulong timestamp)
        {
            PublicKeyUrl = publicKeyUrl;
            Signature = signature;
            Salt = salt;
            Timestamp = timestamp;
        }

        public string PublicKeyUrl { get; private set; }

        public byte[] Signature { get; private set; }

        public byte[] Salt { get; private set; }

        /// <summary>The signature's timestamp as the platform delivers it (milliseconds since 1970).</summary>
        public ulong Timestamp { get; private set; }

        /// <summary>
        /// The JSON your server's verifier (qzverify, or the QZVerify library) reads: the player ID the
        /// signature covers (<see cref="Account.AccountId"/>), the bundle ID if you send one (the server
        /// checks against its own), the key URL, the signature and salt in base64 and the timestamp.
        /// </summary>
        public string ToServerJson(string playerId, string bundleId = null)
        {
            if (playerId == null) throw new ArgumentNullException("playerId");
            var json = new System.Text.StringBuilder("{\"playerID\":");
            AppendJsonText(json, playerId);
            if (bundleId != null)
            {
                json.Append(",\"bundleID\":");
                AppendJsonText(json, bundleId);
            }
            json.Append(",\"publicKeyURL\":");
            AppendJsonText(json, PublicKeyUrl ?? "");
            json.Append(",\"signature\":\"").Append(Convert.ToBase64String(Signature ?? new byte[0]));
            json.Append("\",\"salt\":\"").Append(Convert.ToBase64String(Salt ?? new byte[0]));
            json.Append("\",\"timestamp\":").Append(Timestamp.ToString(CultureInfo.InvariantCulture)).Append('}');
            return json.ToString();
        }

        static void AppendJsonText(System.Text.StringBuilder json, string text)
        {
            json.Append('"');
            foreach (char c in text)
            {
                if (c == '"' || c == '\\') json.Append('\\').Append(c);
                else if (c < ' ') json.Append("\\u").Append(((int)c).ToString("x4", CultureInfo.InvariantCulture));
                else json.Append(c);
            }
            json.Append('"');
        }
    }

    /// <summary>A change of the cloud store made outside this process.</summary>
    public sealed class CloudChange
    {
        internal CloudChange(CloudChangeReason? reason, IList<string> keys, string json)
        {
            Reason = reason;
            Keys = new List<string>(keys).AsReadOnly();
            Json = json;
        }

        /// <summary>Why the store changed, or null when the message names no reason.</summary>
        public CloudChangeReason? Reason { get; private set; }

        /// <summary>The keys whose values changed.</summary>
        public IList<string> Keys { get; private set; }

        /// <summary>The message as the plug-in sent it.</summary>
        public string Json { get; private set; }
    }

    /// <summary>A rectangle in screen coordinates.</summary>
    public struct ScreenRect
    {
        public ScreenRect(float x, float y, float width, float height)
        {
            X = x;
            Y = y;
            Width = width;
            Height = height;
        }

        public float X;
        public float Y;
        public float Width;
        public float Height;

        public override string ToString()
        {
            return string.Format(CultureInfo.InvariantCulture, "({0}, {1}, {2}, {3})", X, Y, Width, Height);
        }
    }

    internal static class Numbers
    {
        internal static ulong ParseUInt64(string text, int start, int end)
        {
            if (end <= start) throw new FormatException("A number field is empty.");
            ulong value = 0;
            for (int i = start; i < end; i++)
            {
                int digit = text[i] - '0';
                if (digit < 0 || digit > 9) throw new FormatException("\"" + text.Substring(start, end - start) + "\" is not a number.");
                value = checked(value * 10 + (ulong)digit);
            }
            return value;
        }

        internal static long ParseInt64(string text, int start, int end)
        {
            bool negative = end > start && text[start] == '-';
            ulong magnitude = ParseUInt64(text, negative ? start + 1 : start, end);
            if (negative)
            {
                if (magnitude > 9223372036854775808UL) throw new OverflowException();
                return magnitude == 9223372036854775808UL ? long.MinValue : -(long)magnitude;
            }
            return checked((long)magnitude);
        }
    }

    internal static class Dates
    {
        /// <summary>Reads the leaderboard date form (2024-03-04T09:00:00Z); null for anything else, such as (null).</summary>
        internal static DateTime? Parse(string text)
        {
            return text == null ? null : Parse(text, 0, text.Length);
        }

        /// <summary>The same for the length characters of text from start on.</summary>
        internal static DateTime? Parse(string text, int start, int length)
        {
            // The one form the plug-in writes, read by hand: the runtime's exact parsing is slow.
            int s = start;
            if (length != 20 || text[s + 4] != '-' || text[s + 7] != '-' || text[s + 10] != 'T' || text[s + 13] != ':' ||
                text[s + 16] != ':' || text[s + 19] != 'Z')
                return null;
            int year = Digits(text, s, 4), month = Digits(text, s + 5, 2), day = Digits(text, s + 8, 2);
            int hour = Digits(text, s + 11, 2), minute = Digits(text, s + 14, 2), second = Digits(text, s + 17, 2);
            if (year < 1 || month < 1 || month > 12 || day < 1 || day > DateTime.DaysInMonth(year, month) || hour > 23 ||
                minute > 59 || second > 59)
                return null;
            return new DateTime(year, month, day, hour, minute, second, DateTimeKind.Utc);
        }

        static int Digits(string text, int start, int count)
        {
            int value = 0;
            for (int i = start; i < start + count; i++)
            {
                int digit = text[i] - '0';
                if (digit < 0 || digit > 9) return -1000000;
                value = value * 10 + digit;
            }
            return value;
        }
    }
}
