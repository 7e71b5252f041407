using System;
using System.Collections.Generic;
using NUnit.Framework;
using QZMacCore.EditorTools;

namespace QZMacCore.Tests
{
    public class MacEntitlementsTests
    {
        const string Head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" +
            "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n" +
            "<plist version=\"1.0\">\n<dict>\n\t<key>com.apple.developer.game-center</key>\n\t<true/>\n";

        [Test]
        public void GameCenterAlwaysAndTheStoreIdentifierOnlyWithTheCloudStore()
        {
            Assert.AreEqual(Head + "</dict>\n</plist>\n", MacEntitlements.PropertyList("com.example.game", false, null));
            Assert.AreEqual(Head + "\t<key>com.apple.developer.ubiquity-kvstore-identifier</key>\n" +
                            "\t<string>ABCDE12345.com.example.my-game</string>\n</dict>\n</plist>\n",
                            MacEntitlements.PropertyList("com.example.my-game", true, "ABCDE12345"));
        }

        [Test]
        public void SavedGamesAddTheICloudDocumentsCapabilityWithTheContainer()
        {
            const string Documents = "\t<key>com.apple.developer.icloud-container-identifiers</key>\n\t<array>\n" +
                                     "\t\t<string>iCloud.com.example.game</string>\n\t</array>\n" +
                                     "\t<key>com.apple.developer.ubiquity-container-identifiers</key>\n\t<array>\n" +
                                     "\t\t<string>iCloud.com.example.game</string>\n\t</array>\n" +
                                     "\t<key>com.apple.developer.icloud-services</key>\n\t<array>\n" +
                                     "\t\t<string>CloudDocuments</string>\n\t</array>\n";
            Assert.AreEqual(Head + Documents + "</dict>\n</plist>\n",
                            MacEntitlements.PropertyList("com.example.game", false, null,
                                                         MacEntitlements.DefaultICloudContainer("com.example.game")));
            StringAssert.EndsWith("ABCDE12345.com.example.game</string>\n" + Documents + "</dict>\n</plist>\n",
                                  MacEntitlements.PropertyList("com.example.game", true, "ABCDE12345", "iCloud.com.example.game"));
            foreach (string container in new[] { "com.example.game", "iCloud.", "iCloud.a b", "iCloud.x</string>" })
            {
                var refused = Assert.Throws<ArgumentException>(() => MacEntitlements.PropertyList("com.example.game", false, null, container));
                Assert.AreEqual("savedGamesContainer", refused.ParamName);
            }
        }

        [Test]
        public void RealTimeMatchesAddTheNetworkClientAndServer()
        {
            const string Network = "\t<key>com.apple.security.network.client</key>\n\t<true/>\n" +
                                   "\t<key>com.apple.security.network.server</key>\n\t<true/>\n";
            Assert.AreEqual(Head + Network + "</dict>\n</plist>\n",
                            MacEntitlements.PropertyList("com.example.game", false, null, null, true));
            Assert.AreEqual(Head + "</dict>\n</plist>\n", MacEntitlements.PropertyList("com.example.game", false, null, null, false));
            StringAssert.EndsWith("<string>CloudDocuments</string>\n\t</array>\n" + Network + "</dict>\n</plist>\n",
                                  MacEntitlements.PropertyList("com.example.game", true, "ABCDE12345", "iCloud.com.example.game", true));
        }

        const string GameHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" +
            "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n" +
            "<plist version=\"1.0\">\n<dict>\n";

        [Test]
        public void TheGamesOwnEntitlementsStayAndThePluginsAreAdded()
        {
            // The game's file as a developer may write it: other spacing, keys of its own, a nested
            // dictionary, a container array of its own, the client entitlement off, its own store.
            string game = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" +
                "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n" +
                "<plist version=\"1.0\"><dict>\n" +
                "  <key>com.apple.security.app-sandbox</key> <true/>\n" +
                "  <!-- the game's own -->\n" +
                "  <key>com.apple.security.network.client</key><false/>\n" +
                "  <key>com.apple.developer.ubiquity-kvstore-identifier</key><string>ABCDE12345.com.example.shared</string>\n" +
                "  <key>com.apple.developer.icloud-container-identifiers</key><array><string>iCloud.com.example.other</string></array>\n" +
                "  <key>com.example.custom</key><dict><key>level</key><integer>3</integer><key>name</key><string>a &amp; b</string></dict>\n" +
                "  <key>com.example.empty</key><array>\n  </array>\n" +
                "  <key>com.example.spaces</key><string>  </string>\n" +
                "</dict></plist>\n";
            string plugin = MacEntitlements.PropertyList("com.example.game", true, "ABCDE12345", "iCloud.com.example.game", true);
            IList<string> changed, kept;
            string merged = MacEntitlements.Merged(game, plugin, out changed, out kept);
            Assert.AreEqual(GameHead +
                "\t<key>com.apple.security.app-sandbox</key>\n\t<true/>\n" +
                "\t<key>com.apple.security.network.client</key>\n\t<true/>\n" +
                "\t<key>com.apple.developer.ubiquity-kvstore-identifier</key>\n\t<string>ABCDE12345.com.example.shared</string>\n" +
                "\t<key>com.apple.developer.icloud-container-identifiers</key>\n\t<array>\n" +
                "\t\t<string>iCloud.com.example.other</string>\n\t\t<string>iCloud.com.example.game</string>\n\t</array>\n" +
                "\t<key>com.example.custom</key>\n\t<dict>\n\t\t<key>level</key>\n\t\t<integer>3</integer>\n" +
                "\t\t<key>name</key>\n\t\t<string>a &amp; b</string>\n\t</dict>\n" +
                "\t<key>com.example.empty</key>\n\t<array/>\n" +
                "\t<key>com.example.spaces</key>\n\t<string>  </string>\n" +
                "\t<key>com.apple.developer.game-center</key>\n\t<true/>\n" +
                "\t<key>com.apple.developer.ubiquity-container-identifiers</key>\n\t<array>\n\t\t<string>iCloud.com.example.game</string>\n\t</array>\n" +
                "\t<key>com.apple.developer.icloud-services</key>\n\t<array>\n\t\t<string>CloudDocuments</string>\n\t</array>\n" +
                "\t<key>com.apple.security.network.server</key>\n\t<true/>\n" +
                "</dict>\n</plist>\n", merged);
            CollectionAssert.AreEqual(new[] { "com.apple.security.network.client" }, changed);
            CollectionAssert.AreEqual(new[] { "com.apple.developer.ubiquity-kvstore-identifier" }, kept);

            // Merged again, nothing changes: the build's output can be the game's file.
            Assert.AreEqual(merged, MacEntitlements.Merged(merged, plugin, out changed, out kept));
            CollectionAssert.IsEmpty(changed);
            CollectionAssert.AreEqual(new[] { "com.apple.developer.ubiquity-kvstore-identifier" }, kept);
            // An empty dictionary of the game's is the plug-in's list, as written.
            Assert.AreEqual(plugin, MacEntitlements.Merged(GameHead + "</dict>\n</plist>\n", plugin, out changed, out kept));
        }

        [TestCase("", "Not a property list: ")]
        [TestCase("<plist version=\"1.0\"><dict><key>a</key><true/>", "Not a property list: ")]
        [TestCase("<plist version=\"1.0\"><array/></plist>", "Not a property list with a dictionary at its top.")]
        [TestCase("<dict><key>a</key><true/></dict>", "Not a property list with a dictionary at its top.")]
        [TestCase("<plist version=\"1.0\"><dict><true/></dict></plist>", "A value without its key (true) in the property list.")]
        [TestCase("<plist version=\"1.0\"><dict><key>a</key></dict></plist>", "The key a has no value in the property list.")]
        [TestCase("<plist version=\"1.0\"><dict><key>a</key><key>b</key><true/></dict></plist>", "The key a has no value in the property list.")]
        [TestCase("<plist version=\"1.0\"><dict><key>a</key><true/><key>a</key><false/></dict></plist>", "The key a is in the property list twice.")]
        public void AGameFileThatIsNoEntitlementsListIsRefused(string game, string message)
        {
            IList<string> changed, kept;
            var refused = Assert.Throws<ArgumentException>(() =>
                MacEntitlements.Merged(game, MacEntitlements.PropertyList("com.example.game", false, null), out changed, out kept));
            Assert.AreEqual("gameEntitlements", refused.ParamName);
            StringAssert.StartsWith(message, refused.Message);
        }

        [Test]
        public void AGameFilesEntitiesAreNotExpandedNorFetched()
        {
            // An internal entity and an external one naming a local file: neither is read into the output.
            string game = "<?xml version=\"1.0\"?>\n<!DOCTYPE plist [ <!ENTITY secret SYSTEM \"file:///etc/passwd\"> <!ENTITY word \"expanded\"> ]>\n" +
                          "<plist version=\"1.0\"><dict><key>a</key><string>&secret;&word;</string></dict></plist>";
            IList<string> changed, kept;
            string merged;
            try
            {
                merged = MacEntitlements.Merged(game, MacEntitlements.PropertyList("com.example.game", false, null), out changed, out kept);
            }
            catch (ArgumentException refused)
            {
                // Refusing the undeclared entities is as safe as leaving them out.
                StringAssert.StartsWith("Not a property list: ", refused.Message);
                return;
            }
            StringAssert.DoesNotContain("root:", merged);
            StringAssert.DoesNotContain("expanded", merged);
        }

        [TestCase("", false, null, "bundleIdentifier")]
        [TestCase(null, false, null, "bundleIdentifier")]
        [TestCase("com.example game", false, null, "bundleIdentifier")]
        [TestCase("com.example.game</string><key>x", false, null, "bundleIdentifier")]
        [TestCase("com..game", false, null, "bundleIdentifier")]
        [TestCase(".com.game", false, null, "bundleIdentifier")]
        [TestCase("com.example.game", true, null, "teamIdentifier")]
        [TestCase("com.example.game", true, "", "teamIdentifier")]
        [TestCase("com.example.game", true, "abcde12345", "teamIdentifier")]
        [TestCase("com.example.game", true, "ABCDE1234", "teamIdentifier")]
        [TestCase("com.example.game", true, "ABCDE123456", "teamIdentifier")]
        [TestCase("com.example.game", true, "ABCDE<1234", "teamIdentifier")]
        public void MalformedIdentifiersAreRefusedByName(string bundle, bool cloud, string team, string parameter)
        {
            var refused = Assert.Throws<ArgumentException>(() => MacEntitlements.PropertyList(bundle, cloud, team));
            Assert.AreEqual(parameter, refused.ParamName);
            StringAssert.Contains(parameter == "bundleIdentifier" ? "\"" + bundle + "\" is not one Apple accepts" : "not \"" + team + "\"",
                                  refused.Message);
        }

        [TestCase("/builds/Game.app", "/builds/Game.entitlements")]
        [TestCase("/builds/Game.app/", "/builds/Game.entitlements")]
        [TestCase("/builds/My Game.APP", "/builds/My Game.entitlements")]
        [TestCase("/builds/Game", "/builds/Game.entitlements")]
        [TestCase("Game.app", "Game.entitlements")]
        public void TheFileGoesBesideTheApplication(string application, string expected)
        {
            Assert.AreEqual(expected, MacEntitlements.PathBeside(application));
        }

        [TestCase("")]
        [TestCase(null)]
        [TestCase("/builds/.app")]
        public void NoApplicationNoPath(string application)
        {
            Assert.Throws<ArgumentException>(() => MacEntitlements.PathBeside(application));
        }

        [Test]
        public void TheSigningCommandsQuoteEveryPath()
        {
            Assert.AreEqual(
                "IDENTITY='Developer ID Application: <your name> (<team identifier>)'\n" +
                "codesign --force --options runtime --timestamp --sign \"$IDENTITY\" '/b/It'\\''s $HOME.app/Contents/Frameworks/'*.dylib " +
                "'/b/It'\\''s $HOME.app/Contents/PlugIns/'*.bundle\n" +
                "codesign --force --options runtime --timestamp --sign \"$IDENTITY\" --entitlements '/b/It'\\''s $HOME.entitlements' " +
                "'/b/It'\\''s $HOME.app'\n",
                MacEntitlements.SigningCommands("/b/It's $HOME.app/", "/b/It's $HOME.entitlements"));
        }
    }
}
