using System;
using System.Collections.Generic;
using System.Linq;
using System.Runtime.InteropServices;
using NUnit.Framework;
using QZMacCore.Native;

namespace QZMacCore.Tests
{
    /// <summary>
    /// Every string the plug-in allocates for the game is freed once. The counting allocator
    /// (AllocationCounter~/QZAllocationCounter.c, preloaded by the test script) counts the blocks the
    /// plug-in's own code allocates and every free of them.
    /// </summary>
    [TestFixture]
    public class AllocationTests : SimulationFixture
    {
        const string Counter = "libqzalloccount.so";

        [DllImport(Counter)] static extern long qz_alloc_plugin_ready();
        [DllImport(Counter)] static extern long qz_alloc_made();
        [DllImport(Counter)] static extern long qz_alloc_live();
        [DllImport(Counter)] static extern long qz_alloc_double_frees();
        [DllImport(Counter)] static extern long qz_alloc_overflow();

        static void RequireCounter()
        {
            if (Environment.GetEnvironmentVariable("QZ_ALLOCATION_COUNTER") != "1")
                Assert.Ignore("Run by tests/scripts/csharp.sh, which preloads the counting allocator.");
            Assert.AreEqual(1, qz_alloc_plugin_ready(), "the counter found the plug-in's code");
        }

        [Test]
        public void TheCounterSeesALeakAndADoubleFree()
        {
            RequireCounter();
            long live = qz_alloc_live();
            long doubles = qz_alloc_double_frees();
            IntPtr locale = QZNative.Unity_GetLocaleString();
            Assert.AreEqual(live + 1, qz_alloc_live(), "a string result not yet freed");
            Libc.free(locale);
            Assert.AreEqual(live, qz_alloc_live());
            Libc.free(locale);
            Assert.AreEqual(doubles + 1, qz_alloc_double_frees(), "the second free is caught (and kept from the heap)");
        }

        [Test]
        public void AResultFreedThroughThePluginOrThroughFreeIsReleasedOnce()
        {
            RequireCounter();
            long live = qz_alloc_live();
            long doubles = qz_alloc_double_frees();
            IntPtr viaPlugin = QZNative.Unity_GetLocaleString();
            IntPtr viaFree = QZNative.Unity_GetLanguageCode();
            Assert.AreEqual(live + 2, qz_alloc_live());
            QZNative.QZFree(viaPlugin);
            Assert.AreEqual(live + 1, qz_alloc_live(), "QZFree released the block");
            Libc.free(viaFree);
            Assert.AreEqual(live, qz_alloc_live(), "free released the block (macOS and Linux)");
            QZNative.QZFree(IntPtr.Zero);
            Assert.AreEqual(live, qz_alloc_live());
            Assert.AreEqual(doubles, qz_alloc_double_frees());
        }

        [Test]
        public void EveryStringResultIsFreedExactlyOnce()
        {
            RequireCounter();
            long live = qz_alloc_live();
            long made = qz_alloc_made();
            long doubles = qz_alloc_double_frees();

            for (int round = 0; round < 3; round++) Workload();

            Assert.Greater(qz_alloc_made() - made, 40, "the workload made the plug-in allocate");
            Assert.AreEqual(0, qz_alloc_overflow());
            Assert.AreEqual(doubles, qz_alloc_double_frees(), "no block freed twice");
            Assert.AreEqual(live, qz_alloc_live(), "every block the plug-in allocated is freed");
        }

        static void Workload()
        {
            Assert.IsTrue(Simulation.Run(GameCenter.SignInAsync()));
            Assert.AreEqual("A:_ann", GameCenter.GamePlayerId);
            Assert.AreEqual("Ann", GameCenter.LocalPlayer.DisplayName);
            Assert.IsNotNull(Device.LocaleIdentifier);
            Assert.IsNotNull(Device.LanguageCode);
            Assert.IsNotNull(Device.CountryCode);
            Assert.IsNotNull(Device.ClientCode);
            Assert.IsNotNull(Account.AccountId);
            Assert.IsNotNull(Account.Nickname);

            IList<Leaderboard> boards = Simulation.Run(Leaderboards.LoadAsync());
            LeaderboardEntries entries = Simulation.Run(
                Leaderboards.LoadEntriesAsync(boards[0], PlayerScope.Global, TimeScope.AllTime, 1, 10));
            Assert.IsNotNull(entries.Entries[0].Player);
            Assert.IsNotNull(Simulation.Run(GameCenter.LoadPhotoAsync(entries.Entries[0].Player)));
            Assert.IsNotNull(Simulation.Run(Leaderboards.LoadImageAsync(boards[1])));
            Assert.AreEqual(2, Simulation.Run(Account.LoadPlayerNamesAsync(new[] { "A:_bob", "A:_cat" })).Count);

            // The cloud message's two heap copies become the receiver's.
            Cloud.SetString("name", "Ann");
            Assert.AreEqual("Ann", Cloud.GetString("name"));
            Assert.AreEqual(1, Cloud.Keys.Count(k => k == "name"));
            var changes = new List<CloudChange>();
            Action<CloudChange> record = changes.Add;
            Cloud.Changed += record;
            Simulation.ChangeCloudExternally(new Dictionary<string, object> { { "coins", 9 } });
            Cloud.Changed -= record;
            Assert.AreEqual(1, changes.Count);

            // The record's two texts become the game's; a failure after a success frees the signature and salt.
            Assert.IsNotNull(Simulation.Run(Account.VerifyIdentityAsync()).PublicKeyUrl);
            Simulation.FailNext("fetchItemsForIdentityVerificationSignature");
            Assert.Throws<RequestException>(() => Simulation.Run(Account.VerifyIdentityAsync()));

            Assert.IsNotNull(Simulation.Snapshot());
        }
    }
}
