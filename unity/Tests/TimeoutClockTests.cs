using System;
using NUnit.Framework;
using QZMacCore.Internal;

namespace QZMacCore.Tests
{
    /// <summary>Every request's timeout runs on one clock, which keeps nothing of a request that has ended.</summary>
    [TestFixture]
    public class TimeoutClockTests : SimulationFixture
    {
        static long SettledManagedBytes()
        {
            GC.Collect();
            GC.WaitForPendingFinalizers();
            GC.Collect();
            return GC.GetTotalMemory(true);
        }

        [Test]
        public void TenThousandFinishedRequestsLeaveNoManagedMemoryBehind()
        {
            SignIn();
            Leaderboard board = Simulation.Run(Leaderboards.LoadAsync())[0];
            // The fixture keeps every development line; a game's release build has none.
            Plugin.DevelopmentBuild = false;
            Action load = () =>
            {
                var entries = Leaderboards.LoadEntriesAsync(board, PlayerScope.Global, TimeScope.AllTime, 1, 10);
                Simulation.Pump();
                Assert.Greater(entries.Result.Entries.Count, 0);
            };
            for (int i = 0; i < 200; i++) load();
            long before = SettledManagedBytes();
            for (int i = 0; i < 10000; i++) load();
            long after = SettledManagedBytes();

            Assert.AreEqual(0, TimeoutClock.Count, "no deadline outlives its request");
            // A request's result alone is several hundred bytes: kept for its 30 s, 10,000 of them
            // would be megabytes.
            Assert.Less(after - before, 256 * 1024, "managed bytes left after 10,000 requests");
        }

        [Test]
        public void EachDeadlineEndsItsOwnRequestWhateverOrderTheyStartedIn()
        {
            SignIn();
            var later = Leaderboards.LoadAsync(null, TimeSpan.FromSeconds(30));
            // Beyond the longest wait of a system timer (about 49 days).
            var farOff = Leaderboards.LoadAsync(null, TimeSpan.FromDays(100));
            var sooner = Leaderboards.LoadAsync(null, TimeSpan.FromMilliseconds(50));
            Assert.AreEqual(3, TimeoutClock.Count);

            var error = Assert.Throws<AggregateException>(() => sooner.Wait(TimeSpan.FromSeconds(10)));
            Assert.IsInstanceOf<TimeoutException>(error.InnerException);
            Assert.IsFalse(later.IsCompleted, "a later deadline has not passed");
            Assert.IsFalse(farOff.IsCompleted);
            Assert.AreEqual(2, TimeoutClock.Count);

            Assert.AreEqual(3, Simulation.Pump());
            Assert.AreEqual(2, later.Result.Count);
            Assert.AreEqual(2, farOff.Result.Count);
            Assert.IsInstanceOf<TimeoutException>(sooner.Exception.InnerException);
            Assert.AreEqual(0, TimeoutClock.Count);
        }
    }
}
