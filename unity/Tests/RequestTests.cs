using System;
using System.Collections.Generic;
using System.Linq;
using System.Threading;
using System.Threading.Tasks;
using NUnit.Framework;

namespace QZMacCore.Tests
{
    /// <summary>
    /// A synchronisation context that runs what is posted to it only when its owner drains it, the
    /// way a game's main loop runs the engine's context once per frame.
    /// </summary>
    internal sealed class QueueContext : SynchronizationContext
    {
        readonly Queue<KeyValuePair<SendOrPostCallback, object>> m_queue = new Queue<KeyValuePair<SendOrPostCallback, object>>();

        public int Posted { get; private set; }

        public override void Post(SendOrPostCallback d, object state)
        {
            lock (m_queue)
            {
                m_queue.Enqueue(new KeyValuePair<SendOrPostCallback, object>(d, state));
                Posted++;
            }
        }

        public override void Send(SendOrPostCallback d, object state) { throw new NotSupportedException(); }

        public int Drain()
        {
            int ran = 0;
            while (true)
            {
                KeyValuePair<SendOrPostCallback, object> item;
                lock (m_queue)
                {
                    if (m_queue.Count == 0) return ran;
                    item = m_queue.Dequeue();
                }
                item.Key(item.Value);
                ran++;
            }
        }
    }

    [TestFixture]
    public class RequestTests : SimulationFixture
    {
        [Test]
        public void InterleavedRequestsOfOneKindCompletingOutOfOrderKeepTheirOwnEvents()
        {
            SignIn();
            Leaderboard weekly = Simulation.Run(Leaderboards.LoadAsync(new[] { "weekly_best" })).Single();

            var first = Leaderboards.LoadEntriesAsync(weekly, PlayerScope.Global, TimeScope.AllTime, 1, 1);
            var second = Leaderboards.LoadEntriesAsync(weekly, PlayerScope.Global, TimeScope.AllTime, 3, 2);
            Assert.AreEqual(2, Simulation.PendingCount);

            Assert.IsTrue(Simulation.RunPending(1), "the second request completes first");
            Assert.IsTrue(second.IsCompleted);
            Assert.IsFalse(first.IsCompleted);
            Assert.IsTrue(Simulation.RunPending(0));

            CollectionAssert.AreEqual(new[] { "1 Bob 120" }, first.Result.Entries.Select(Describe).ToArray());
            // Ann and Fay tie at 95 (rank 2); Eve follows at rank 4.
            CollectionAssert.AreEqual(new[] { "2 Fay 95", "4 Eve 60" }, second.Result.Entries.Select(Describe).ToArray());
            Assert.AreEqual("2 Ann 95", Describe(first.Result.LocalEntry));
            Assert.AreEqual("2 Ann 95", Describe(second.Result.LocalEntry));
        }

        [Test]
        public void InterleavedLeaderboardLoadsCompletingOutOfOrderReportOnlyTheirOwnLeaderboards()
        {
            SignIn();
            var high = Leaderboards.LoadAsync(new[] { "high_score" });
            var weekly = Leaderboards.LoadAsync(new[] { "weekly_best" });
            Simulation.RunPending(1);
            Simulation.RunPending(0);
            CollectionAssert.AreEqual(new[] { "high_score" }, high.Result.Select(b => b.Id).ToArray());
            CollectionAssert.AreEqual(new[] { "weekly_best" }, weekly.Result.Select(b => b.Id).ToArray());
        }

        [Test]
        public void ARequestThatTimesOutFailsAndItsLateCompletionIsDropped()
        {
            Assert.AreEqual(TimeSpan.FromSeconds(30), Plugin.DefaultTimeout, "the default timeout");
            SignIn();
            Plugin.DefaultTimeout = TimeSpan.FromMilliseconds(50);
            var late = Leaderboards.LoadAsync();
            var error = Assert.Throws<AggregateException>(() => late.Wait(TimeSpan.FromSeconds(10)));
            Assert.IsInstanceOf<TimeoutException>(error.InnerException);
            StringAssert.StartsWith("LoadLeaderboards did not complete within 0.05 s", error.InnerException.Message);

            // The completion still runs; its events find no request and go nowhere.
            Assert.AreEqual(1, Simulation.Pump());
            Assert.IsInstanceOf<TimeoutException>(late.Exception.InnerException);

            Plugin.DefaultTimeout = TimeSpan.FromSeconds(30);
            var onTime = Leaderboards.LoadAsync(null, TimeSpan.FromSeconds(5));
            Simulation.Pump();
            Assert.AreEqual(2, onTime.Result.Count);
        }

        [Test]
        public void ACancelledRequestEndsCancelledAndItsLateCompletionIsDropped()
        {
            SignIn();
            var source = new CancellationTokenSource();
            var cancelled = Leaderboards.LoadAsync(null, null, source.Token);
            var kept = Leaderboards.LoadAsync(new[] { "high_score" });
            source.Cancel();
            Assert.IsTrue(cancelled.IsCanceled);
            Assert.AreEqual(2, Simulation.Pump());
            Assert.IsTrue(cancelled.IsCanceled);
            Assert.AreEqual("high_score", kept.Result.Single().Id);

            var already = Leaderboards.LoadAsync(null, null, source.Token);
            Assert.IsTrue(already.IsCanceled, "a request with a cancelled token does not start");
            Assert.AreEqual(0, Simulation.PendingCount);
        }

        [Test]
        public void ACompletionOnAnotherThreadIsDeliveredOnTheCapturedContext()
        {
            SignIn();
            var context = new QueueContext();
            SynchronizationContext previous = SynchronizationContext.Current;
            SynchronizationContext.SetSynchronizationContext(context);
            try
            {
                int gameThread = Thread.CurrentThread.ManagedThreadId;
                int deliveredOn = -1;
                var load = Leaderboards.LoadAsync();
                var observed = load.ContinueWith(t => deliveredOn = Thread.CurrentThread.ManagedThreadId,
                    TaskContinuationOptions.ExecuteSynchronously);
                var changes = new List<string>();
                int changeThread = -1;
                Cloud.Changed += change =>
                {
                    changes.AddRange(change.Keys);
                    changeThread = Thread.CurrentThread.ManagedThreadId;
                };

                var platform = new Thread(() =>
                {
                    Simulation.Pump();
                    Simulation.ChangeCloudExternally(new Dictionary<string, object> { { "coins", 3 } });
                });
                platform.Start();
                platform.Join();

                Assert.IsFalse(load.IsCompleted, "nothing is delivered until the game's context runs");
                Assert.AreEqual(0, changes.Count);
                Assert.AreEqual(2, context.Drain());
                Assert.IsTrue(load.IsCompleted);
                Assert.AreEqual(2, load.Result.Count);
                Assert.IsTrue(observed.Wait(1000));
                Assert.AreEqual(gameThread, deliveredOn);
                CollectionAssert.AreEqual(new[] { "coins" }, changes);
                Assert.AreEqual(gameThread, changeThread);
            }
            finally
            {
                SynchronizationContext.SetSynchronizationContext(previous);
            }
        }

        [Test]
        public void WithoutAContextACompletionIsDeliveredInline()
        {
            SignIn();
            int deliveredOn = -1;
            var load = Leaderboards.LoadAsync();
            load.ContinueWith(t => deliveredOn = Thread.CurrentThread.ManagedThreadId, TaskContinuationOptions.ExecuteSynchronously);
            int platformThread = -1;
            var platform = new Thread(() =>
            {
                platformThread = Thread.CurrentThread.ManagedThreadId;
                Simulation.Pump();
            });
            platform.Start();
            platform.Join();
            Assert.IsTrue(load.IsCompleted);
            Assert.AreEqual(platformThread, deliveredOn);
        }

        [Test]
        public void HandlersThatThrowAreReportedAndTheOthersStillRun()
        {
            var failures = new List<Exception>();
            Plugin.HandlerFailed += failures.Add;
            var keys = new List<string>();
            Cloud.Changed += change => { throw new InvalidOperationException("the game's handler broke"); };
            Cloud.Changed += change => keys.AddRange(change.Keys);
            GameCenter.AuthenticationChanged += signedIn => { throw new InvalidOperationException("so did this one"); };

            Simulation.ChangeCloudExternally(new Dictionary<string, object> { { "coins", 1 } });
            var signIn = GameCenter.SignInAsync();
            Simulation.Pump();

            Assert.IsTrue(signIn.Result, "the request still ends normally");
            CollectionAssert.AreEqual(new[] { "coins" }, keys);
            CollectionAssert.AreEqual(new[] { "the game's handler broke", "so did this one" }, failures.Select(f => f.Message).ToArray());
            Assert.AreEqual(1, Cloud.GetInt("coins"), "the plug-in goes on answering");
        }

        // The default failure reads the same whichever way it is injected: FailNext with the operation
        // alone, or the world action without an error (as a host or a world's failures give it).
        [TestCase("FailNext")]
        [TestCase("action")]
        public void TheDefaultFailureIsTheDocumentedCommunicationsFailure(string how)
        {
            SignIn();
            Leaderboard weekly = Simulation.Run(Leaderboards.LoadAsync(new[] { "weekly_best" })).Single();
            if (how == "FailNext") Simulation.FailNext("loadEntriesForPlayerScope");
            else Simulation.Act("{\"action\": \"failNext\", \"operation\": \"loadEntriesForPlayerScope\"}");
            var failed = Assert.Throws<RequestException>(() => Simulation.Run(
                Leaderboards.LoadEntriesAsync(weekly, PlayerScope.Global, TimeScope.AllTime, 1, 10)));
            Assert.AreEqual(new object[] { "GKErrorDomain", 3L, GameCenterErrorCode.CommunicationsFailure,
                    "The requested operation could not be completed due to an error communicating with the server." },
                new object[] { failed.Domain, failed.Code, failed.GameCenterError, failed.Description });

            // Another error without a description has the platform's generic text.
            Simulation.FailNext("loadEntriesForPlayerScope", "GKErrorDomain", 15);
            var other = Assert.Throws<RequestException>(() => Simulation.Run(
                Leaderboards.LoadEntriesAsync(weekly, PlayerScope.Global, TimeScope.AllTime, 1, 10)));
            Assert.AreEqual("The operation couldn’t be completed. (GKErrorDomain error 15.)", other.Description);
        }

        [Test]
        public void AFailedRequestCarriesThePlugInsReason()
        {
            SignIn();
            Leaderboard weekly = Simulation.Run(Leaderboards.LoadAsync(new[] { "weekly_best" })).Single();

            // Refused within the call.
            var refused = Assert.Throws<RequestException>(() => Simulation.Run(Leaderboards.SubmitScoreAsync(weekly, 5, 0, "nobody")));
            Assert.AreEqual("SubmitScoreToLeaderboard", refused.Request);
            StringAssert.StartsWith("[GameCenterLeaderboard] [Native] Unity_SubmitScoreToLeaderboard - Player not found with identifier:nobody.", refused.Reason);
            Assert.IsNotNull(refused.HashCode);

            // Failed by the platform in the completion.
            Simulation.FailNext("loadEntriesForPlayerScope", "GKErrorDomain", 3, "The requested operation could not be completed.");
            var load = Leaderboards.LoadEntriesAsync(weekly, PlayerScope.Global, TimeScope.AllTime, 1, 10);
            // A line the plug-in logs for something else meanwhile is not the request's.
            Assert.IsNull(GameCenter.GetPlayer("nobody"));
            var failed = Assert.Throws<RequestException>(() => Simulation.Run(load));
            StringAssert.StartsWith("[GameCenterLeaderboard] [Native] loadEntriesForPlayerScope - Operation finished with an error. code: 3, domain: GKErrorDomain", failed.Reason);
            Assert.AreEqual(1, failed.Log.Count);
            Assert.AreNotEqual(refused.HashCode, failed.HashCode);

            Assert.AreEqual("GKErrorDomain", failed.Domain);
            Assert.AreEqual(GameCenterErrorCode.CommunicationsFailure, failed.GameCenterError);
            Assert.AreEqual("The requested operation could not be completed.", failed.Description);
            Assert.IsNull(failed.PluginError);

            // Without development output the plug-in logs nothing; the error's details come all the same.
            Plugin.DevelopmentBuild = false;
            var quiet = Assert.Throws<RequestException>(() => Simulation.Run(Leaderboards.SubmitScoreAsync(weekly, 5, 0, "nobody")));
            Assert.AreEqual("Player not found with identifier:nobody.", quiet.Reason);
            Assert.AreEqual(0, quiet.Log.Count);
            Assert.AreEqual(new object[] { "QZMacCoreErrorDomain", 4L, PluginErrorCode.NotFound, null },
                new object[] { quiet.Domain, quiet.Code, quiet.PluginError, quiet.GameCenterError });
            Simulation.SignOut();
            var signedOut = Assert.Throws<RequestException>(() => Simulation.Run(Leaderboards.LoadEntriesAsync(weekly, PlayerScope.Global, TimeScope.AllTime, 1, 10)));
            Assert.AreEqual(PluginErrorCode.NotAuthenticated, signedOut.PluginError);
            var report = Assert.Throws<RequestException>(() => Simulation.Run(Account.ReportAchievementAsync("first_win", 100f)));
            Assert.AreEqual(new object[] { "ReportAchievement", PluginErrorCode.NotAuthenticated },
                new object[] { report.Request, report.PluginError });
        }

        [Test]
        public void EventsOfRequestsStartedElsewhereAreIgnored()
        {
            SignIn();
            var mine = Leaderboards.LoadAsync(new[] { "weekly_best" });
            // A request with a hash code the package never chose, straight through the native layer.
            Native.QZNative.Unity_LoadLeaderboards(7, null);
            Assert.AreEqual(2, Simulation.Pump());
            Assert.AreEqual("weekly_best", mine.Result.Single().Id);
        }

        static string Describe(LeaderboardEntry entry)
        {
            return entry.Rank + " " + entry.Player.DisplayName + " " + entry.Score;
        }
    }
}
