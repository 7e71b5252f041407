using System;
using NUnit.Framework;
using QZMacCore.EditorTools;

namespace QZMacCore.Tests
{
    public class MacInfoPlistTests
    {
        const string Head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" +
            "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n" +
            "<plist version=\"1.0\">\n<dict>\n\t<key>CFBundleIdentifier</key>\n\t<string>com.example.game</string>\n";

        [Test]
        public void TheDescriptionIsAddedOnceAndThenReplacedWithItsTextEscaped()
        {
            string built = Head + "</dict>\n</plist>\n";
            string once = MacInfoPlist.WithString(built, MacInfoPlist.FriendListUsageDescription, "Race your friends");
            Assert.AreEqual(Head + "\t<key>NSGKFriendListUsageDescription</key>\n\t<string>Race your friends</string>\n</dict>\n</plist>\n",
                            once);
            string again = MacInfoPlist.WithString(once, MacInfoPlist.FriendListUsageDescription, "Beat <Bob> & \"Cat\"");
            Assert.AreEqual(Head + "\t<key>NSGKFriendListUsageDescription</key>\n\t<string>Beat &lt;Bob&gt; &amp; \"Cat\"</string>\n" +
                            "</dict>\n</plist>\n", again);
        }

        [TestCase("bplist00\u0001\u0002", "not XML")]
        [TestCase("<plist version=\"1.0\"><array/></plist>", "no dictionary")]
        [TestCase("<!DOCTYPE plist [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">" +
                  "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]><plist><dict>&b;</dict></plist>", "not XML")]
        public void WhatIsNoXmlPropertyListIsRefusedUnchanged(string text, string reason)
        {
            var refused = Assert.Throws<ArgumentException>(() => MacInfoPlist.WithString(text, MacInfoPlist.FriendListUsageDescription, "x"));
            StringAssert.Contains(reason, refused.Message);
        }

        [Test]
        public void AnEmptyDescriptionIsNone()
        {
            Assert.Throws<ArgumentException>(() => MacInfoPlist.WithString(Head + "</dict>\n</plist>\n", MacInfoPlist.FriendListUsageDescription, ""));
        }
    }
}
