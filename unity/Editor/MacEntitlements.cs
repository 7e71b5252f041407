using System;
using System.IO;
using System.Text;

namespace QZMacCore.EditorTools
{
    /// <summary>
    /// What a signed macOS game needs for the plug-in: its entitlements (Game Center, and the iCloud
    /// key-value store's identifier when the game uses the cloud store) and the commands that sign the
    /// built application with them. The editor's build step (MacBuildStep) writes the file beside the
    /// application and prints the commands.
    /// </summary>
    public static class MacEntitlements
    {
        public const string GameCenter = "com.apple.developer.game-center";
        public const string KeyValueStore = "com.apple.developer.ubiquity-kvstore-identifier";
        // The iCloud Documents capability, which saved games need: the game's iCloud container among
        // its containers, the CloudDocuments service and the container as a ubiquity container.
        public const string ICloudContainers = "com.apple.developer.icloud-container-identifiers";
        public const string ICloudServices = "com.apple.developer.icloud-services";
        public const string UbiquityContainers = "com.apple.developer.ubiquity-container-identifiers";

        /// <summary>The container Xcode proposes for a bundle: "iCloud." and the bundle identifier.</summary>
        public static string DefaultICloudContainer(string bundleIdentifier) { return "iCloud." + bundleIdentifier; }

        /// <summary>
        /// The entitlements property list. The key-value store's identifier is the team identifier
        /// and the bundle identifier joined by a dot (what Xcode writes as
        /// $(TeamIdentifierPrefix)$(CFBundleIdentifier); codesign expands no variables).
        /// </summary>
        /// <exception cref="ArgumentException">The bundle identifier, or the team identifier the cloud store needs, is malformed.</exception>
        public static string PropertyList(string bundleIdentifier, bool usesCloudStore, string teamIdentifier)
        {
            return PropertyList(bundleIdentifier, usesCloudStore, teamIdentifier, null);
        }

        /// <summary>
        /// The same, with the iCloud Documents capability for saved games when savedGamesContainer names
        /// the game's iCloud container ("iCloud." followed by a bundle-style identifier, usually
        /// <see cref="DefaultICloudContainer"/>); null leaves saved games out.
        /// </summary>
        /// <exception cref="ArgumentException">An identifier is malformed.</exception>
        public static string PropertyList(string bundleIdentifier, bool usesCloudStore, string teamIdentifier,
            string savedGamesContainer)
        {
            if (savedGamesContainer != null && !IsICloudContainer(savedGamesContainer))
                throw new ArgumentException("Saved games need an iCloud container identifier (\"iCloud.\" followed by " +
                    "letters, digits, hyphens and periods, such as \"iCloud.com.example.game\"), not \"" +
                    savedGamesContainer + "\".", "savedGamesContainer");
            if (!IsBundleIdentifier(bundleIdentifier))
                throw new ArgumentException("The bundle identifier \"" + bundleIdentifier + "\" is not one Apple accepts " +
                    "(letters, digits, hyphens and periods; set it in the Player settings).", "bundleIdentifier");
            if (usesCloudStore && !IsTeamIdentifier(teamIdentifier))
                throw new ArgumentException("The iCloud key-value store needs the team identifier of the developer account " +
                    "(10 capital letters and digits), not \"" + teamIdentifier + "\".", "teamIdentifier");
            var text = new StringBuilder();
            text.Append("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
            text.Append("<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n");
            text.Append("<plist version=\"1.0\">\n<dict>\n");
            text.Append("\t<key>").Append(GameCenter).Append("</key>\n\t<true/>\n");
            if (usesCloudStore)
                text.Append("\t<key>").Append(KeyValueStore).Append("</key>\n\t<string>")
                    .Append(teamIdentifier).Append('.').Append(bundleIdentifier).Append("</string>\n");
            if (savedGamesContainer != null)
            {
                foreach (string key in new[] { ICloudContainers, UbiquityContainers })
                    text.Append("\t<key>").Append(key).Append("</key>\n\t<array>\n\t\t<string>").Append(savedGamesContainer)
                        .Append("</string>\n\t</array>\n");
                text.Append("\t<key>").Append(ICloudServices).Append("</key>\n\t<array>\n\t\t<string>CloudDocuments</string>\n\t</array>\n");
            }
            text.Append("</dict>\n</plist>\n");
            return text.ToString();
        }

        /// <summary>The entitlements file beside the application: Game.app gives Game.entitlements in the same folder.</summary>
        public static string PathBeside(string applicationPath)
        {
            if (string.IsNullOrEmpty(applicationPath)) throw new ArgumentException("No application path.", "applicationPath");
            string trimmed = applicationPath.TrimEnd('/', '\\');
            string name = Path.GetFileName(trimmed);
            if (name.EndsWith(".app", StringComparison.OrdinalIgnoreCase)) name = name.Substring(0, name.Length - 4);
            if (name.Length == 0) throw new ArgumentException("\"" + applicationPath + "\" names no application.", "applicationPath");
            return Path.Combine(Path.GetDirectoryName(trimmed) ?? "", name + ".entitlements");
        }

        /// <summary>
        /// The commands that sign the application under the hardened runtime: the code inside it
        /// first (the engine's libraries and the plug-in bundles), then the application with the
        /// entitlements. Paths are quoted for the shell; the identity is the IDENTITY variable.
        /// </summary>
        public static string SigningCommands(string applicationPath, string entitlementsPath)
        {
            string app = applicationPath.TrimEnd('/', '\\');
            const string sign = "codesign --force --options runtime --timestamp --sign \"$IDENTITY\"";
            return "IDENTITY='Developer ID Application: <your name> (<team identifier>)'\n" +
                   sign + " " + Quote(app + "/Contents/Frameworks/") + "*.dylib " + Quote(app + "/Contents/PlugIns/") + "*.bundle\n" +
                   sign + " --entitlements " + Quote(entitlementsPath) + " " + Quote(app) + "\n";
        }

        /// <summary>Single-quoted for a POSIX shell: nothing in the text is expanded or ends the word.</summary>
        internal static string Quote(string text)
        {
            return "'" + text.Replace("'", "'\\''") + "'";
        }

        static bool IsBundleIdentifier(string text)
        {
            if (string.IsNullOrEmpty(text) || text.StartsWith(".") || text.EndsWith(".") || text.Contains("..")) return false;
            foreach (char c in text)
            {
                if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.')) return false;
            }
            return true;
        }

        static bool IsICloudContainer(string text)
        {
            const string prefix = "iCloud.";
            return text.StartsWith(prefix, StringComparison.Ordinal) && IsBundleIdentifier(text.Substring(prefix.Length));
        }

        static bool IsTeamIdentifier(string text)
        {
            if (text == null || text.Length != 10) return false;
            foreach (char c in text)
            {
                if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
            }
            return true;
        }
    }
}
