using System;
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
