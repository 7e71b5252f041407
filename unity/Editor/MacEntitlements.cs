using System;
using System.Collections.Generic;
using System.IO;
using System.Text;
using System.Xml;

namespace QZMacCore.EditorTools
{
    /// <summary>
    /// What a signed macOS game needs for the plug-in: its entitlements (Game Center, the iCloud
    /// key-value store's identifier when the game uses the cloud store, iCloud Documents for saved
    /// games, the network client and server for real-time matches), merged into the game's own
    /// entitlements when it has some, and the commands that sign the built application with them.
    /// The editor's build step (MacBuildStep) writes the file beside the application and prints the
    /// commands.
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
        // A sandboxed game reaches no network without these: real-time matches connect out to their
        // players and accept their connections in.
        public const string NetworkClient = "com.apple.security.network.client";
        public const string NetworkServer = "com.apple.security.network.server";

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
            return PropertyList(bundleIdentifier, usesCloudStore, teamIdentifier, savedGamesContainer, false);
        }

        /// <summary>
        /// The same, with the network client and server entitlements when the game plays real-time
        /// matches (a sandboxed game's matches fail without them).
        /// </summary>
        /// <exception cref="ArgumentException">An identifier is malformed.</exception>
        public static string PropertyList(string bundleIdentifier, bool usesCloudStore, string teamIdentifier,
            string savedGamesContainer, bool usesRealTimeMatches)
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
            if (usesRealTimeMatches)
            {
                foreach (string key in new[] { NetworkClient, NetworkServer })
                    text.Append("\t<key>").Append(key).Append("</key>\n\t<true/>\n");
            }
            text.Append("</dict>\n</plist>\n");
            return text.ToString();
        }

        /// <summary>
        /// The game's own entitlements (a property list with a dictionary at its top) with the
        /// plug-in's added: every key of the game's stays, in its order, with its value, and the
        /// plug-in's keys the game lacks follow. Where both have a key, an array gets the plug-in's
        /// items it lacks, a capability the plug-in needs (true) becomes true, and any other value
        /// stays the game's; each such key is named in <paramref name="changed"/> (a true made of
        /// false) or <paramref name="kept"/> (the game's value kept in place of the plug-in's).
        /// No document type or entity of the game's file is fetched or expanded.
        /// </summary>
        /// <exception cref="ArgumentException">The game's text is no property list with a dictionary at its top.</exception>
        public static string Merged(string gameEntitlements, string pluginEntitlements, out IList<string> changed, out IList<string> kept)
        {
            var changedKeys = new List<string>();
            var keptKeys = new List<string>();
            List<KeyValuePair<string, XmlElement>> game = Entries(gameEntitlements, "gameEntitlements");
            List<KeyValuePair<string, XmlElement>> plugin = Entries(pluginEntitlements, "pluginEntitlements");
            var values = new List<KeyValuePair<string, string>>();
            foreach (KeyValuePair<string, XmlElement> entry in game)
            {
                XmlElement ours = Find(plugin, entry.Key);
                string value = Written(entry.Value, 1);
                if (ours != null && Written(ours, 1) != value)
                {
                    if (ours.Name == "array" && entry.Value.Name == "array")
                    {
                        value = ArrayUnion(entry.Value, ours);
                    }
                    else if (ours.Name == "true" && entry.Value.Name == "false")
                    {
                        value = "<true/>";
                        changedKeys.Add(entry.Key);
                    }
                    else
                    {
                        keptKeys.Add(entry.Key);
                    }
                }
                values.Add(new KeyValuePair<string, string>(entry.Key, value));
            }
            foreach (KeyValuePair<string, XmlElement> entry in plugin)
            {
                if (Find(game, entry.Key) == null) values.Add(new KeyValuePair<string, string>(entry.Key, Written(entry.Value, 1)));
            }
            changed = changedKeys;
            kept = keptKeys;
            var text = new StringBuilder();
            text.Append("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
            text.Append("<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n");
            text.Append("<plist version=\"1.0\">\n<dict>\n");
            foreach (KeyValuePair<string, string> entry in values)
                text.Append("\t<key>").Append(Escaped(entry.Key)).Append("</key>\n\t").Append(entry.Value).Append('\n');
            text.Append("</dict>\n</plist>\n");
            return text.ToString();
        }

        // The top dictionary's keys and values, in order.
        static List<KeyValuePair<string, XmlElement>> Entries(string propertyList, string parameter)
        {
            if (propertyList == null) throw new ArgumentNullException(parameter);
            // Whitespace kept: a string of spaces is a value of its own.
            var document = new XmlDocument { XmlResolver = null, PreserveWhitespace = true };
            // Outside input: the DTD is neither fetched nor used, so no entity can read a file or the network.
            var settings = new XmlReaderSettings { DtdProcessing = DtdProcessing.Ignore, XmlResolver = null };
            try
            {
                using (var reader = XmlReader.Create(new StringReader(propertyList), settings)) document.Load(reader);
            }
            catch (XmlException failure)
            {
                throw new ArgumentException("Not a property list: " + failure.Message, parameter);
            }
            XmlElement root = document.DocumentElement;
            XmlElement dict = root == null || root.Name != "plist" ? null : FirstElement(root);
            if (dict == null || dict.Name != "dict")
                throw new ArgumentException("Not a property list with a dictionary at its top.", parameter);
            var entries = new List<KeyValuePair<string, XmlElement>>();
            string key = null;
            foreach (XmlNode node in dict.ChildNodes)
            {
                var element = node as XmlElement;
                if (element == null) continue;
                if (key == null)
                {
                    if (element.Name != "key") throw new ArgumentException("A value without its key (" + element.Name + ") in the property list.", parameter);
                    key = element.InnerText;
                    if (Find(entries, key) != null) throw new ArgumentException("The key " + key + " is in the property list twice.", parameter);
                }
                else
                {
                    if (element.Name == "key") throw new ArgumentException("The key " + key + " has no value in the property list.", parameter);
                    entries.Add(new KeyValuePair<string, XmlElement>(key, element));
                    key = null;
                }
            }
            if (key != null) throw new ArgumentException("The key " + key + " has no value in the property list.", parameter);
            return entries;
        }

        static XmlElement FirstElement(XmlElement parent)
        {
            foreach (XmlNode node in parent.ChildNodes)
            {
                var element = node as XmlElement;
                if (element != null) return element;
            }
            return null;
        }

        static XmlElement Find(List<KeyValuePair<string, XmlElement>> entries, string key)
        {
            foreach (KeyValuePair<string, XmlElement> entry in entries)
            {
                if (entry.Key == key) return entry.Value;
            }
            return null;
        }

        // The game's items, then the plug-in's the game lacks.
        static string ArrayUnion(XmlElement game, XmlElement plugin)
        {
            var items = new List<string>();
            foreach (XmlElement array in new[] { game, plugin })
            {
                foreach (XmlNode node in array.ChildNodes)
                {
                    var element = node as XmlElement;
                    if (element == null) continue;
                    string item = Written(element, 2);
                    if (!items.Contains(item)) items.Add(item);
                }
            }
            var text = new StringBuilder("<array>\n");
            foreach (string item in items) text.Append("\t\t").Append(item).Append('\n');
            return text.Append("\t</array>").ToString();
        }

        // A value as this class writes property lists: one element a line, indented by tabs.
        static string Written(XmlElement value, int depth)
        {
            var children = new List<XmlElement>();
            foreach (XmlNode node in value.ChildNodes)
            {
                var element = node as XmlElement;
                if (element != null) children.Add(element);
            }
            if (children.Count == 0)
            {
                if (value.Name == "array" || value.Name == "dict") return "<" + value.Name + "/>";
                string inner = value.InnerText;
                if (inner.Length == 0 && value.Name != "string" && value.Name != "key") return "<" + value.Name + "/>";
                return "<" + value.Name + ">" + Escaped(inner) + "</" + value.Name + ">";
            }
            var text = new StringBuilder("<").Append(value.Name).Append(">\n");
            foreach (XmlElement child in children)
                text.Append('\t', depth + 1).Append(Written(child, depth + 1)).Append('\n');
            return text.Append('\t', depth).Append("</").Append(value.Name).Append('>').ToString();
        }

        static string Escaped(string text)
        {
            return text.Replace("&", "&amp;").Replace("<", "&lt;").Replace(">", "&gt;");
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
