using System;
using NUnit.Framework;
using QZMacCore.Internal;

namespace QZMacCore.Tests
{
    /// <summary>Without the plug-in, the package's first use says which platform it does not serve.</summary>
    public class PlatformSupportTests
    {
        static readonly TestDelegate[] s_firstUses =
        {
            () => GameCenter.SignInAsync(),
            () => Leaderboards.LoadAsync(),
            () => Cloud.GetLong("coins"),
            () => { var unused = Device.LocaleIdentifier; },
            () => Plugin.DevelopmentBuild = true,
            () => Account.VerifyIdentityAsync(),
            () => { var unused = Account.AccountId; },
            () => Simulation.Reset(),
            () => Simulation.Pump(),
        };

        [Test]
        public void EveryFirstUseThrowsPlatformNotSupported([Range(0, 8)] int use)
        {
            if (PlatformSupport.IsLoaded) Assert.Ignore("The plug-in is loaded here (the test script runs this case without it).");
            var refused = Assert.Throws<PlatformNotSupportedException>(s_firstUses[use]);
            StringAssert.StartsWith("QZMacCore is not supported on Unix (64-bit process): its native plug-in is not there: " +
                "looked for libQZMacCore.so, expected on LD_LIBRARY_PATH or beside the program " +
                "(the package keeps it in Plugins/Editor/Linux/x86_64) (the runtime said: ", refused.Message);
            StringAssert.EndsWith(". " + PlatformSupport.Served, refused.Message);
            Assert.IsFalse(Simulation.IsAvailable, "no simulated platform either: its tests skip");
        }
    }
}
