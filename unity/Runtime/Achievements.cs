using System;
using System.Collections.Generic;
using System.Globalization;
using System.Text;
using System.Threading;
using System.Threading.Tasks;
using QZMacCore.Internal;
using QZMacCore.Native;

namespace QZMacCore
{
    /// <summary>
    /// Game Center achievements: the local player's progress, the game's descriptions with their
    /// images, the platform's placeholder images and the reset. Reporting progress is
    /// <see cref="Account.ReportAchievementAsync"/>. Every request needs the player signed in and fails
    /// with <see cref="RequestException"/> otherwise.
    /// </summary>
    public static class Achievements
    {
        /// <summary>
        /// Loads the achievements the local player has progress in (not every achievement of the
        /// game: that is <see cref="LoadDescriptionsAsync"/>); empty for a player who reported nothing.
        /// </summary>
        public static Task<IList<Achievement>> LoadAsync(TimeSpan? timeout = null,
            CancellationToken cancellationToken = default(CancellationToken))
        {
            GameCenter.EnsureInitialized();
            return Requests.Start<IList<Achievement>>(Channel.LocalPlayer, "LoadAchievements", "LoadAchievementsCompleted",
                hashCode => QZNative.Unity_LoadAchievements(hashCode),
                request =>
                {
                    var achievements = new List<Achievement>();
                    foreach (NativeEvent e in request.Events)
                    {
                        if (e.Name == "LoadAchievement") achievements.Add(Achievement.Parse(e.Payload));
                    }
                    return achievements.AsReadOnly();
                },
                timeout, cancellationToken);
        }

        /// <summary>
        /// Loads the descriptions of the game's achievements, in the player's language. Their images
        /// are loaded on demand with <see cref="AchievementDescription.LoadImageAsync"/>.
        /// </summary>
        public static Task<IList<AchievementDescription>> LoadDescriptionsAsync(TimeSpan? timeout = null,
            CancellationToken cancellationToken = default(CancellationToken))
        {
            GameCenter.EnsureInitialized();
            return Requests.Start<IList<AchievementDescription>>(Channel.LocalPlayer, "LoadAchievementDescriptions",
                "LoadAchievementDescriptionsCompleted",
                hashCode => QZNative.Unity_LoadAchievementDescriptions(hashCode),
                request =>
                {
                    var descriptions = new List<AchievementDescription>();
                    foreach (NativeEvent e in request.Events)
                    {
                        if (e.Name == "LoadAchievementDescription") descriptions.Add(AchievementDescription.Parse(e.Payload));
                    }
                    return descriptions.AsReadOnly();
                },
                timeout, cancellationToken);
        }

        /// <summary>
        /// Sets every achievement of the local player back to zero; hidden achievements are hidden
        /// again. Meant for testing: players cannot undo it.
        /// </summary>
        public static Task ResetAsync(TimeSpan? timeout = null, CancellationToken cancellationToken = default(CancellationToken))
        {
            GameCenter.EnsureInitialized();
            return Requests.Start<object>(Channel.LocalPlayer, "ResetAchievements", "ResetAchievementsCompleted",
                hashCode => QZNative.Unity_ResetAchievements(hashCode), request => null, timeout, cancellationToken);
        }

        /// <summary>
        /// The image of a description of the last description load; null when it has none (show
        /// <see cref="PlaceholderImage"/> then).
        /// </summary>
        public static Task<ImageData> LoadImageAsync(AchievementDescription description, TimeSpan? timeout = null,
            CancellationToken cancellationToken = default(CancellationToken))
        {
            if (description == null) throw new ArgumentNullException("description");
            byte[] identifier = Utf8.Required(description.Identifier ?? "", "description");
            GameCenter.EnsureInitialized();
            return Requests.Start<ImageData>(Channel.LocalPlayer, "LoadAchievementDescriptionImage",
                "LoadAchievementDescriptionImageCompleted",
                hashCode => QZNative.Unity_LoadAchievementDescriptionImage(hashCode, identifier),
                request =>
                {
                    foreach (NativeEvent e in request.Events)
                    {
                        if (e.Name == "LoadAchievementDescriptionImage")
                            return new ImageData(e.Payload, QZNative.Unity_GetLastAchievementImageLoadedPixelWidth(),
                                QZNative.Unity_GetLastAchievementImageLoadedPixelHeight());
                    }
                    return null;
                },
                timeout, cancellationToken);
        }

        /// <summary>The platform's image for a completed or an incomplete achievement whose own image is not there.</summary>
        public static ImageData PlaceholderImage(bool completed)
        {
            GameCenter.EnsureInitialized();
            string text = Utf8.Take(QZNative.Unity_GetAchievementPlaceholderImage(completed));
            if (text == null) return null;
            int width = 0, height = 0;
            PngSize(text, ref width, ref height);
            return new ImageData(text, width, height);
        }

        // The size in a PNG's header chunk; zeros when the text is no PNG.
        static void PngSize(string base64, ref int width, ref int height)
        {
            byte[] png;
            try
            {
                png = Convert.FromBase64String(base64);
            }
            catch (FormatException)
            {
                return;
            }
            if (png.Length < 24 || png[12] != 'I' || png[13] != 'H' || png[14] != 'D' || png[15] != 'R') return;
            width = (png[16] << 24) | (png[17] << 16) | (png[18] << 8) | png[19];
            height = (png[20] << 24) | (png[21] << 16) | (png[22] << 8) | png[23];
        }
    }

    /// <summary>The release state of an achievement in App Store Connect (macOS 15.4 on).</summary>
    public enum AchievementReleaseState
    {
        Unknown = 0,
        Released = 1,
        Prereleased = 2,
    }

    /// <summary>The local player's progress in one achievement.</summary>
    public sealed class Achievement
    {
        Achievement() { }

        public string Identifier { get; private set; }

        /// <summary>0 to 100.</summary>
        public double PercentComplete { get; private set; }

        /// <summary>True only at 100 percent.</summary>
        public bool IsCompleted { get; private set; }

        /// <summary>When the kept progress was reported (UTC, whole seconds), or null.</summary>
        public DateTime? LastReportedDate { get; private set; }

        public bool ShowsCompletionBanner { get; private set; }

        /// <summary>The game player ID of the player who earned it, or null.</summary>
        public string PlayerId { get; private set; }

        internal static Achievement Parse(string join)
        {
            List<string> fields = AchievementJoin.Split(join, 6, "An achievement");
            return new Achievement
            {
                Identifier = fields[0],
                PercentComplete = AchievementJoin.Number(fields[1]) ?? 0,
                IsCompleted = AchievementJoin.Flag(fields[2]),
                LastReportedDate = Dates.Parse(fields[3]),
                ShowsCompletionBanner = AchievementJoin.Flag(fields[4]),
                PlayerId = AchievementJoin.Text(fields[5]),
            };
        }

        public override string ToString()
        {
            return Identifier + " " + PercentComplete.ToString(CultureInfo.InvariantCulture) + "%";
        }
    }

    /// <summary>An achievement of the game as App Store Connect describes it, in the player's language.</summary>
    public sealed class AchievementDescription
    {
        AchievementDescription() { }

        public string Identifier { get; private set; }

        /// <summary>The game group's identifier, or null.</summary>
        public string GroupIdentifier { get; private set; }

        public string Title { get; private set; }

        /// <summary>Shown once the player has earned it, or null.</summary>
        public string AchievedDescription { get; private set; }

        /// <summary>Shown before the player has earned it, or null.</summary>
        public string UnachievedDescription { get; private set; }

        public long MaximumPoints { get; private set; }

        /// <summary>
        /// Hidden from the player until the first report of progress, and again after a reset.
        /// Its texts come as App Store Connect holds them: a game that keeps it secret shows none.
        /// </summary>
        public bool IsHidden { get; private set; }

        public bool IsReplayable { get; private set; }

        /// <summary>Percentage of players who earned it (macOS 14 on); null without enough data.</summary>
        public double? RarityPercent { get; private set; }

        /// <summary>null before macOS 15.4.</summary>
        public AchievementReleaseState? ReleaseState { get; private set; }

        /// <summary>null before macOS 26.</summary>
        public string ActivityIdentifier { get; private set; }

        /// <summary>null before macOS 26.</summary>
        public IDictionary<string, string> ActivityProperties { get; private set; }

        /// <summary>Loads this achievement's image; null when it has none.</summary>
        public Task<ImageData> LoadImageAsync(TimeSpan? timeout = null, CancellationToken cancellationToken = default(CancellationToken))
        {
            return Achievements.LoadImageAsync(this, timeout, cancellationToken);
        }

        internal static AchievementDescription Parse(string join)
        {
            List<string> fields = AchievementJoin.Split(join, 12, "An achievement description");
            var description = new AchievementDescription
            {
                Identifier = fields[0],
                GroupIdentifier = AchievementJoin.Text(fields[1]),
                Title = AchievementJoin.Text(fields[2]),
                AchievedDescription = AchievementJoin.Text(fields[3]),
                UnachievedDescription = AchievementJoin.Text(fields[4]),
                MaximumPoints = (long)(AchievementJoin.Number(fields[5]) ?? 0),
                IsHidden = AchievementJoin.Flag(fields[6]),
                IsReplayable = AchievementJoin.Flag(fields[7]),
                RarityPercent = AchievementJoin.Number(fields[8]),
            };
            double? state = AchievementJoin.Number(fields[9]);
            if (state.HasValue) description.ReleaseState = (AchievementReleaseState)(long)state.Value;
            // The two activity fields come together from macOS 26: the properties are then a JSON object.
            if (fields[11].Length > 0)
            {
                description.ActivityIdentifier = fields[10];
                var properties = new Dictionary<string, string>();
                var parsed = Json.Parse(fields[11]) as Dictionary<string, object>;
                if (parsed == null) throw new FormatException("An achievement's activity properties are a JSON object.");
                foreach (KeyValuePair<string, object> pair in parsed) properties[pair.Key] = pair.Value as string;
                description.ActivityProperties = properties;
            }
            return description;
        }

        public override string ToString() { return Identifier + (Title == null ? "" : " (" + Title + ")"); }
    }

    /// <summary>The achievement joins: fields split at the separator, a '\' taking the character after it as it is.</summary>
    internal static class AchievementJoin
    {
        internal static List<string> Split(string join, int count, string what)
        {
            if (join == null) throw new FormatException(what + " event came without its join.");
            var fields = new List<string>(count);
            var field = new StringBuilder();
            char separator = Plugin.Separator[0];
            for (int i = 0; i < join.Length; i++)
            {
                char c = join[i];
                if (c == '\\' && i + 1 < join.Length)
                {
                    field.Append(join[++i]);
                }
                else if (c == separator)
                {
                    fields.Add(field.ToString());
                    field.Length = 0;
                }
                else
                {
                    field.Append(c);
                }
            }
            fields.Add(field.ToString());
            if (fields.Count != count)
                throw new FormatException(what + " join holds " + count + " fields; this one holds " + fields.Count + ".");
            return fields;
        }

        /// <summary>Empty is absent.</summary>
        internal static string Text(string field) { return field.Length == 0 ? null : field; }

        internal static bool Flag(string field)
        {
            if (field == "true") return true;
            if (field == "false") return false;
            throw new FormatException("\"" + field + "\" is not true or false.");
        }

        internal static double? Number(string field)
        {
            if (field.Length == 0) return null;
            double value;
            if (!double.TryParse(field, NumberStyles.Float, CultureInfo.InvariantCulture, out value))
                throw new FormatException("\"" + field + "\" is not a number.");
            return value;
        }
    }
}
