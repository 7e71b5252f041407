using System;
using System.Collections.Generic;
using System.Linq;
using System.Reflection;
using System.Runtime.InteropServices;
using System.Text;
using NUnit.Framework;
using QZMacCore.Native;

namespace QZMacCore.Tests
{
    [TestFixture]
    public class BadInputTests : SimulationFixture
    {
        static IEnumerable<MethodInfo> ExportsTakingTexts()
        {
            return typeof(QZNative).GetMethods(BindingFlags.Static | BindingFlags.NonPublic)
                .Where(m => m.GetCustomAttributes(typeof(DllImportAttribute), false).Length > 0)
                .Where(m => m.GetParameters().Any(p => p.ParameterType == typeof(byte[])));
        }

        /// <summary>Calls the export with the given text for every text argument and neutral values elsewhere.</summary>
        static object CallWithText(MethodInfo export, byte[] text)
        {
            object[] arguments = export.GetParameters().Select(p =>
            {
                if (p.ParameterType == typeof(byte[])) return text;
                if (p.ParameterType == typeof(HostEventCallback) || p.ParameterType == typeof(HostMessageCallback)) return null;
                return p.ParameterType.IsValueType ? Activator.CreateInstance(p.ParameterType) : null;
            }).ToArray();
            object result = export.Invoke(null, arguments);
            if (export.ReturnParameter.GetCustomAttributes(typeof(OwnedStringAttribute), false).Length > 0)
                Utf8.Take((IntPtr)result);
            return result;
        }

        [Test]
        public void NullTextsReachEveryExportWithoutACrash()
        {
            SignIn();
            List<MethodInfo> exports = ExportsTakingTexts().ToList();
            Assert.AreEqual(42, exports.Count, "exports with text arguments");
            foreach (MethodInfo export in exports)
            {
                if (export.Name == "QZSim_LoadWorld") continue;  // null there loads the default world: checked below
                CallWithText(export, null);
            }
            Simulation.Pump();

            // A null text is the empty text: the value and key below are both "".
            QZNative.QZCloud_SetStringForKey(null, null);
            Assert.AreEqual("", Utf8.Take(QZNative.QZCloud_StringForKey(Utf8.Bytes(""))));
            Assert.AreEqual("", Utf8.Take(QZNative.QZCloud_StringForKey(null)));
            Assert.IsTrue(QZNative.QZSim_LoadWorld(null));
            Assert.IsFalse(QZNative.QZSim_Act(null));
            Assert.IsNotNull(Simulation.Snapshot(), "the plug-in and the platform still answer");
        }

        [Test]
        public void HugeTextsCrossBothWays()
        {
            SignIn();
            var builder = new StringBuilder();
            while (builder.Length < 4 << 20) builder.Append("Größe 🎮 ");
            string huge = builder.ToString();

            // The store holds at most 1 MB: a value just below that round-trips, the huge one is refused.
            string large = huge.Substring(0, 600 * 1024);
            Cloud.SetString("large", large);
            Assert.IsTrue(large == Cloud.GetString("large"), "a large value round-trips unchanged");
            Cloud.SetString("huge", huge);
            Assert.IsNull(Cloud.GetString("huge"));
            Cloud.SetString(huge, "as key");
            Assert.IsNull(Cloud.GetString(huge));

            Assert.IsNull(GameCenter.GetPlayer(huge));
            Assert.AreEqual(0, Simulation.Run(Leaderboards.LoadAsync(new[] { huge })).Count, "no leaderboard has that ID");
            var photo = Assert.Throws<RequestException>(() => Simulation.Run(GameCenter.LoadPhotoAsync(huge)));
            StringAssert.StartsWith("[GameCenterLocalPlayer] [Native] Unity_LoadPhotoForSize - Player not found with identifier:Größe 🎮 ", photo.Reason);

            foreach (MethodInfo export in ExportsTakingTexts())
            {
                if (export.Name.StartsWith("QZSim_", StringComparison.Ordinal)) continue;
                CallWithText(export, Utf8.Bytes(huge));
            }
            Simulation.Pump();
            Assert.IsNotNull(Simulation.Snapshot());
        }

        [Test]
        public void TextsTheDispatcherCannotReadBackAreRefusedBeforeTheCall()
        {
            Assert.Throws<ArgumentException>(() => Cloud.SetInt("coins\0hidden", 1), "a NUL would cut the key short");
            Assert.AreEqual(0, Cloud.GetInt("coins"));
            SignIn();
            var error = Assert.Throws<ArgumentException>(() => Leaderboards.LoadAsync(new[] { "a" + Plugin.Separator + "b" }));
            Assert.AreEqual("leaderboardIds", error.ParamName);
            Assert.Throws<ArgumentException>(() => Account.LoadPlayerNamesAsync(new[] { "A:_bob,A:_cat" }));
            Assert.Throws<ArgumentNullException>(() => Leaderboards.LoadImageAsync(null));
            Assert.AreEqual(0, Simulation.PendingCount, "nothing reached the platform");
        }

        [Test]
        public void InvalidUtf8FromThePlugInReadsAsReplacementCharacters()
        {
            IntPtr text = Marshal.AllocHGlobal(4);
            try
            {
                Marshal.Copy(new byte[] { 0x61, 0xFF, 0x62, 0 }, 0, text, 4);
                Assert.AreEqual("a\uFFFDb", Utf8.Borrowed(text));
            }
            finally
            {
                Marshal.FreeHGlobal(text);
            }
        }
    }
}
