using System;
using System.Collections.Generic;
using System.Globalization;
using System.Threading;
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
        string m_identifier;
        string m_gamePlayerId;
        string m_displayName;
        // The player of a loaded entry reads its texts from the entry when they are first asked for.
        readonly LeaderboardEntry m_entry;

        internal Player(string identifier, string gamePlayerId, string displayName)
        {
            m_identifier = identifier;
            m_gamePlayerId = gamePlayerId;
            m_displayName = displayName;
        }

        internal Player(LeaderboardEntry entry)
        {
            m_entry = entry;
        }

        /// <summary>
        /// The text that names this player in later requests (photo, score submission): the game
        /// player ID for the local player, the entry's own identifier for a player met in an entry.
        /// </summary>
        public string Identifier
        {
            get { return m_identifier ?? (m_entry != null ? (m_identifier = m_entry.PlayerIdentifier) : null); }
        }

        /// <summary>The player's game player ID, or null when the platform has none.</summary>
        public string GamePlayerId
        {
            get { return m_gamePlayerId ?? (m_entry != null ? (m_gamePlayerId = m_entry.PlayerText(false)) : null); }
        }

        /// <summary>The display name, or null when the platform has none for the player.</summary>
        public string DisplayName
        {
            get { return m_displayName ?? (m_entry != null ? (m_displayName = m_entry.PlayerText(true)) : null); }
        }

        /// <summary>Reads a player properties join: game player ID, separator, display name.</summary>
        internal static Player Parse(string identifier, string join)
        {
            if (join == null) return null;
            int cut = join.IndexOf(Plugin.Separator, StringComparison.Ordinal);
            if (cut < 0) throw new FormatException("A player properties join holds two fields; this one holds one.");
            // The display name is last: everything after the first separator is the name, whatever it holds.
            return new Player(identifier, Absent.Map(join.Substring(0, cut)), Absent.Map(join.Substring(cut + Plugin.Separator.Length)));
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

        internal static Leaderboard Parse(string join, bool isPreviousOccurrence)
        {
            if (join == null) throw new FormatException("A leaderboard event came without its properties join.");
            string[] fields = join.Split(new[] { Plugin.Separator }, StringSplitOptions.None);
            if (fields.Length != 7)
                throw new FormatException("A leaderboard properties join holds 7 fields; this one holds " + fields.Length + ".");
            var leaderboard = new Leaderboard(join);
            leaderboard.Id = fields[0];
            leaderboard.Title = Absent.Map(fields[1]);
            long type;
            if (long.TryParse(fields[2], NumberStyles.AllowLeadingSign, CultureInfo.InvariantCulture, out type))
                leaderboard.Type = (LeaderboardType)type;
            leaderboard.GroupIdentifier = fields[3].Length == 0 ? null : Absent.Map(fields[3]);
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
    public sealed unsafe class LeaderboardEntry
    {
        const byte Separator = 0x1F;
        const byte AsciiFlag = 1, PlayerAsciiFlag = 2;

        // The entry properties join as the plug-in sent it, then its player's properties join, side by
        // side in one array of the load's store: texts, the date and the player are made from them when
        // first read, so a load allocates an object per entry and few texts. The numbers are read at
        // once, so that a malformed join fails its load.
        readonly byte[] m_text;
        readonly int m_start;
        readonly int m_length;
        // The player's join follows the entry's: its length (-1: none).
        readonly int m_playerLength;
        readonly byte m_flags;
        string m_playerIdentifier;
        string m_formattedScore;
        Player m_player;


        LeaderboardEntry(byte[] text, int start, int length, int playerLength, byte flags)
        {
            m_text = text;
            m_start = start;
            m_length = length;
            m_playerLength = playerLength;
            m_flags = flags;
        }

        /// <summary>The text that names this entry's player to the plug-in (its entry properties join).</summary>
        public string PlayerIdentifier
        {
            get { return m_playerIdentifier ?? (m_playerIdentifier = Text(m_start, m_length, (m_flags & AsciiFlag) != 0)); }
        }

        /// <summary>The entry's player as the plug-in registered it, or null when it holds none under this entry.</summary>
        public Player Player
        {
            get
            {
                if (m_player != null || m_playerLength < 0) return m_player;
                // One player object per entry, whichever thread reads it first.
                Interlocked.CompareExchange(ref m_player, new Player(this), null);
                return m_player;
            }
            internal set { m_player = value; }
        }

        /// <summary>Whether the entry came with its player (or was given one).</summary>
        internal bool HasPlayer { get { return m_player != null || m_playerLength >= 0; } }

        public ulong Context { get; private set; }

        /// <summary>When the score was posted (UTC, whole seconds), or null.</summary>
        public DateTime? Date
        {
            get
            {
                fixed (byte* text = m_text)
                {
                    byte* join = text + m_start;
                    int first, second, rankStart, beforeLast, last;
                    Cut(join, m_length, out first, out second, out rankStart, out beforeLast, out last);
                    return Dates.Parse(join + first + 1, second - first - 1);
                }
            }
        }

        /// <summary>The score as the platform formats it, or null when it has none.</summary>
        public string FormattedScore
        {
            get
            {
                if (m_formattedScore != null) return (object)m_formattedScore == (object)Absent.Text ? null : m_formattedScore;
                fixed (byte* text = m_text)
                {
                    byte* join = text + m_start;
                    int first, second, rankStart, beforeLast, last;
                    Cut(join, m_length, out first, out second, out rankStart, out beforeLast, out last);
                    string score = Utf8.Text(join + second + 1, rankStart - second - 1, (m_flags & AsciiFlag) != 0);
                    // Remembered as the one Absent.Text object, so absent is told from read.
                    m_formattedScore = score == Absent.Text ? Absent.Text : score;
                    return Absent.Map(score);
                }
            }
        }

        public long Rank { get; private set; }

        public long Score { get; private set; }

        /// <summary>True for the local player's own entry only (not for other players tied with it at its rank).</summary>
        public bool IsLocalPlayer { get; internal set; }

        string Text(int start, int length, bool ascii)
        {
            fixed (byte* text = m_text) return Utf8.Text(text + start, length, ascii);
        }

        /// <summary>The player's game player ID (the part before the separator) or display name (after it).</summary>
        internal string PlayerText(bool displayName)
        {
            if (m_playerLength < 0) return null;
            int playerStart = m_start + m_length;
            bool ascii = (m_flags & PlayerAsciiFlag) != 0;
            // Its game player ID, then the separator, then its display name (which may hold the separator).
            int cut = playerStart;
            while (m_text[cut] != Separator) cut++;
            int end = playerStart + m_playerLength;
            return Absent.Map(displayName ? Text(cut + 1, end - cut - 1, ascii) : Text(playerStart, cut - playerStart, ascii));
        }

        /// <summary>Whether this entry's join is exactly these bytes.</summary>
        internal bool HasJoin(byte* bytes, int length)
        {
            if (length != m_length) return false;
            fixed (byte* text = m_text)
            {
                byte* own = text + m_start;
                int i = 0;
                // Eight at a time; unaligned reads are fine on the processors the engine runs on.
                for (; i + 8 <= length; i += 8)
                {
                    if (*(ulong*)(own + i) != *(ulong*)(bytes + i)) return false;
                }
                for (; i < length; i++)
                {
                    if (own[i] != bytes[i]) return false;
                }
                return true;
            }
        }

        /// <summary>Reads an entry properties join: context, date, formatted score, rank, score, local flag.</summary>
        internal static LeaderboardEntry Parse(string join)
        {
            if (join == null) throw new FormatException("An entry event came without its properties join.");
            byte[] bytes = Utf8.Bytes(join);
            fixed (byte* b = bytes)
            {
                int length;
                bool ascii;
                Internal.EntryCache.Measure(b, out length, out ascii);
                return Parse(b, length, ascii, null, new TextStore());
            }
        }

        // Where the separators are: the first two from the front, the last three from the back. Only the
        // formatted score is free text; it is whatever lies between the fixed fields. (Scanned in locals:
        // the runtime stores to an out parameter at every step.)
        static bool Cut(byte* join, int length, out int first, out int second, out int rankStart, out int beforeLast, out int last)
        {
            int a = NextSeparator(join, 0, length);
            int b = NextSeparator(join, a + 1, length);
            int e = length - 1;
            while (e > b && join[e] != Separator) e--;
            int d = e - 1;
            while (d > b && join[d] != Separator) d--;
            int c = d - 1;
            while (c > b && join[c] != Separator) c--;
            first = a;
            second = b;
            rankStart = c;
            beforeLast = d;
            last = e;
            return b < length && c > b;
        }

        // The first separator at or after from (length when none), eight bytes at a time: the date
        // field alone is twenty.
        static int NextSeparator(byte* join, int from, int length)
        {
            const ulong Ones = 0x0101010101010101UL, Highs = 0x8080808080808080UL, Separators = 0x1F1F1F1F1F1F1F1FUL;
            int i = from;
            for (; i + 8 <= length; i += 8)
            {
                ulong word = *(ulong*)(join + i) ^ Separators;
                if (((word - Ones) & ~word & Highs) != 0) break;
            }
            while (i < length && join[i] != Separator) i++;
            return i;
        }

        // Any join: cut at its separators, each field read on its own; a malformed one throws.
        static void ReadFields(byte* join, int length, out ulong context, out long rank, out long score, out bool isLocalPlayer)
        {
            int first, second, rankStart, beforeLast, last;
            if (!Cut(join, length, out first, out second, out rankStart, out beforeLast, out last))
                throw new FormatException("An entry properties join holds 6 fields; this one holds fewer.");
            int flagLength = length - last - 1;
            byte* flag = join + last + 1;
            if (flagLength == 4 && flag[0] == 't' && flag[1] == 'r' && flag[2] == 'u' && flag[3] == 'e')
                isLocalPlayer = true;
            else if (flagLength == 5 && flag[0] == 'f' && flag[1] == 'a' && flag[2] == 'l' && flag[3] == 's' && flag[4] == 'e')
                isLocalPlayer = false;
            else
                throw new FormatException("An entry properties join ends with \"true\" or \"false\".");
            context = Numbers.ParseUInt64(join, 0, first);
            rank = Numbers.ParseInt64(join, rankStart + 1, beforeLast);
            score = Numbers.ParseInt64(join, beforeLast + 1, last);
        }

        // The join as the plug-in writes it for nearly every entry, read in one pass over its fixed
        // fields: the context's digits up to the first separator, the date's twenty bytes up to the
        // second, then from the end the flag, the score's digits and the rank's, each ended by a
        // separator past the date's (no sign, at most 17 digits: no overflow). Anything else is left
        // to ReadFields, which reads the same values from a join this takes (the separators this
        // stops at are the ones Cut finds) and throws for a malformed one; false then.
        static bool TryReadPlain(byte* join, int length, out ulong context, out long rank, out long score, out bool isLocalPlayer)
        {
            const ulong Ones = 0x0101010101010101UL, Highs = 0x8080808080808080UL, Separators = 0x1F1F1F1F1F1F1F1FUL;
            context = 0;
            rank = score = 0;
            isLocalPlayer = false;
            int a = 0;
            ulong c = 0;
            while (a < length)
            {
                uint digit = (uint)(join[a] - '0');
                if (digit > 9) break;
                c = c * 10 + digit;
                a++;
            }
            if (a == 0 || a > 19 || a >= length || join[a] != Separator) return false;
            // The date's twenty bytes as three words: the second separator just past them, none among them.
            int b = a + 21;
            if (b >= length || join[b] != Separator) return false;
            ulong w1 = *(ulong*)(join + a + 1) ^ Separators, w2 = *(ulong*)(join + a + 9) ^ Separators;
            ulong w3 = (*(uint*)(join + a + 17) | 0xFFFFFFFF00000000UL) ^ Separators;
            if (((((w1 - Ones) & ~w1) | ((w2 - Ones) & ~w2) | ((w3 - Ones) & ~w3)) & Highs) != 0) return false;
            int e;
            if (length - b > 5 && join[length - 5] == Separator && join[length - 4] == 't' && join[length - 3] == 'r' &&
                join[length - 2] == 'u' && join[length - 1] == 'e')
            {
                isLocalPlayer = true;
                e = length - 5;
            }
            else if (length - b > 6 && join[length - 6] == Separator && join[length - 5] == 'f' && join[length - 4] == 'a' &&
                     join[length - 3] == 'l' && join[length - 2] == 's' && join[length - 1] == 'e')
            {
                e = length - 6;
            }
            else
            {
                return false;
            }
            // The score's digits, last first.
            int d = e - 1;
            long value = 0, scale = 1;
            while (d > b)
            {
                uint digit = (uint)(join[d] - '0');
                if (digit > 9) break;
                value += digit * scale;
                scale *= 10;
                d--;
                if (e - d > 18) return false;
            }
            if (d == e - 1 || d <= b || join[d] != Separator) return false;
            score = value;
            int r = d - 1;
            value = 0;
            scale = 1;
            while (r > b)
            {
                uint digit = (uint)(join[r] - '0');
                if (digit > 9) break;
                value += digit * scale;
                scale *= 10;
                r--;
                if (d - r > 18) return false;
            }
            if (r == d - 1 || r <= b || join[r] != Separator) return false;
            rank = value;
            context = c;
            return true;
        }

        /// <summary>
        /// The same for a join the plug-in lent (length bytes, ascii when all are below 0x80), with its
        /// player's properties join (or null): both are copied into the load's store.
        /// </summary>
        internal static LeaderboardEntry Parse(byte* join, int length, bool ascii, byte* playerJoin, TextStore store)
        {
            bool playerAscii = true;
            int playerCut = 0;
            int playerLength = playerJoin != null ? Internal.EntryCache.Measure(playerJoin, out playerAscii, out playerCut) : -1;
            return Parse(join, length, ascii, playerJoin, playerLength, playerAscii, playerCut, store);
        }

        /// <summary>
        /// The same with the player's join measured already (playerLength -1 for none; playerCut where
        /// its first separator is, playerLength when it holds none).
        /// </summary>
        internal static LeaderboardEntry Parse(byte* join, int length, bool ascii, byte* playerJoin, int playerLength,
            bool playerAscii, int playerCut, TextStore store)
        {
            ulong context;
            long rank, score;
            bool isLocalPlayer;
            if (!TryReadPlain(join, length, out context, out rank, out score, out isLocalPlayer))
                ReadFields(join, length, out context, out rank, out score, out isLocalPlayer);

            if (playerJoin != null && playerCut >= playerLength)
                throw new FormatException("A player properties join holds two fields; this one holds one.");
            int start;
            byte[] text = store.Copy(join, length, playerJoin, playerLength < 0 ? 0 : playerLength, out start);
            var entry = new LeaderboardEntry(text, start, length, playerLength,
                (byte)((ascii ? AsciiFlag : 0) | (playerAscii ? PlayerAsciiFlag : 0)));
            entry.Context = context;
            entry.Rank = rank;
            entry.Score = score;
            entry.IsLocalPlayer = isLocalPlayer;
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
        /// signature covers (<see cref="Account.AccountId"/> after <c>VerifyIdentityAsync()</c> with
        /// <c>useGamePlayerId</c> false: the team player ID), the bundle ID if you send one (the server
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

    /// <summary>
    /// The plug-in writes an absent text as "(null)" in its joins, as its format strings do; the game
    /// gets null for it.
    /// </summary>
    internal static class Absent
    {
        internal const string Text = "(null)";

        internal static string Map(string text) { return text == Text ? null : text; }
    }

    internal static unsafe class Numbers
    {
        internal static ulong ParseUInt64(byte* text, int start, int end)
        {
            if (end <= start) throw new FormatException("A number field is empty.");
            ulong value = 0;
            // Nineteen digits cannot overflow; only a twentieth can.
            byte* stop = text + Math.Min(end, start + 19);
            for (byte* p = text + start; p < stop; p++)
            {
                uint digit = (uint)(*p - '0');
                if (digit > 9) throw NotANumber(text, start, end);
                value = value * 10 + digit;
            }
            for (int i = start + 19; i < end; i++)
            {
                uint digit = (uint)(text[i] - '0');
                if (digit > 9) throw NotANumber(text, start, end);
                value = checked(value * 10 + digit);
            }
            return value;
        }

        static FormatException NotANumber(byte* text, int start, int end)
        {
            return new FormatException("\"" + Utf8.Text(text + start, end - start, false) + "\" is not a number.");
        }

        internal static long ParseInt64(byte* text, int start, int end)
        {
            bool negative = end > start && text[start] == '-';
            int digits = negative ? start + 1 : start;
            // Up to eighteen digits, the common case, in one loop of its own: no overflow is possible.
            if (end > digits && end - digits <= 18)
            {
                long value = 0;
                for (byte* p = text + digits, stop = text + end; p < stop; p++)
                {
                    uint digit = (uint)(*p - '0');
                    if (digit > 9) throw NotANumber(text, digits, end);
                    value = value * 10 + digit;
                }
                return negative ? -value : value;
            }
            ulong magnitude = ParseUInt64(text, digits, end);
            if (negative)
            {
                if (magnitude > 9223372036854775808UL) throw new OverflowException();
                return magnitude == 9223372036854775808UL ? long.MinValue : -(long)magnitude;
            }
            return checked((long)magnitude);
        }
    }

    internal static unsafe class Dates
    {
        /// <summary>Reads the leaderboard date form (2024-03-04T09:00:00Z); null for anything else, such as (null).</summary>
        internal static DateTime? Parse(string text)
        {
            if (text == null || text.Length != 20) return null;
            byte* bytes = stackalloc byte[20];
            for (int i = 0; i < 20; i++)
            {
                if (text[i] > 0x7F) return null;
                bytes[i] = (byte)text[i];
            }
            return Parse(bytes, 20);
        }

        /// <summary>The same for length bytes of UTF-8.</summary>
        internal static DateTime? Parse(byte* text, int length)
        {
            // The one form the plug-in writes, read by hand: the runtime's exact parsing is slow.
            if (length != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':' ||
                text[19] != 'Z')
                return null;
            int year = Digits(text, 0, 4), month = Digits(text, 5, 2), day = Digits(text, 8, 2);
            int hour = Digits(text, 11, 2), minute = Digits(text, 14, 2), second = Digits(text, 17, 2);
            if (year < 1 || month < 1 || month > 12 || day < 1 || day > DateTime.DaysInMonth(year, month) || hour > 23 ||
                minute > 59 || second > 59)
                return null;
            return new DateTime(year, month, day, hour, minute, second, DateTimeKind.Utc);
        }

        static int Digits(byte* text, int start, int count)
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

    /// <summary>
    /// Where a load keeps the bytes of the texts it read (entry and player joins): a few large arrays
    /// instead of a string per text, so a load allocates little and a text becomes a string only when
    /// it is read. An array stays as long as an entry of it does.
    /// </summary>
    internal sealed unsafe class TextStore
    {
        const int BlockSize = 4096;
        byte[] m_block;
        int m_used;

        /// <summary>Makes room for length bytes more in one array: a load that knows its size takes one array.</summary>
        internal void Reserve(int length)
        {
            if (m_block != null && m_block.Length - m_used >= length) return;
            m_block = new byte[length];
            m_used = 0;
        }

        /// <summary>Copies a's bytes and b's after them into one array; start tells where a begins.</summary>
        internal byte[] Copy(byte* a, int aLength, byte* b, int bLength, out int start)
        {
            int length = aLength + bLength;
            if (m_block == null || m_block.Length - m_used < length)
            {
                m_block = new byte[Math.Max(BlockSize, length)];
                m_used = 0;
            }
            start = m_used;
            fixed (byte* block = m_block)
            {
                CopyBytes(block + start, a, aLength);
                if (bLength > 0) CopyBytes(block + start + aLength, b, bLength);
            }
            m_used += length;
            return m_block;
        }

        static void CopyBytes(byte* to, byte* from, int length)
        {
            // Eight at a time; unaligned access is fine on the processors the engine runs on.
            if (length >= 8)
            {
                int i = 0;
                for (; i + 8 <= length; i += 8) *(ulong*)(to + i) = *(ulong*)(from + i);
                // The last bytes as the word that ends with them (it overlaps the one before).
                if (i < length) *(ulong*)(to + length - 8) = *(ulong*)(from + length - 8);
                return;
            }
            if ((length & 4) != 0)
            {
                *(uint*)to = *(uint*)from;
                to += 4;
                from += 4;
            }
            if ((length & 2) != 0)
            {
                *(ushort*)to = *(ushort*)from;
                to += 2;
                from += 2;
            }
            if ((length & 1) != 0) *to = *from;
        }
    }
}
