using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.IO;
using System.Linq;
using System.Threading;
using NUnit.Framework;

namespace QZMacCore.Tests
{
    /// <summary>The package calls the plug-in on the game's main thread only, and refuses calls from elsewhere before they reach it.</summary>
    public class ThreadTests : SimulationFixture
    {
        static readonly Dictionary<string, Action> s_calls = new Dictionary<string, Action>
        {
            { "an entry load", () => Leaderboards.LoadAsync() },
            { "sign-in", () => GameCenter.SignInAsync() },
            { "a photo", () => GameCenter.LoadPhotoAsync("A:_ann") },
            { "a cloud write", () => Cloud.SetInt("coins", 1) },
            { "a cloud read", () => Cloud.GetInt("coins") },
            { "a player look-up", () => GameCenter.GetPlayer("A:_ann") },
            { "the sign-in state", () => { bool unused = GameCenter.IsAuthenticated; } },
            { "identity verification", () => Account.VerifyIdentityAsync() },
            { "player names", () => Account.LoadPlayerNamesAsync(new[] { "A:_bob" }) },
            { "the locale", () => { string unused = Device.LocaleIdentifier; } },
            { "the dashboard", () => Dashboard.ShowGameCenter() },
            { "deinitialising", () => Leaderboards.Deinitialize() },
            { "subscribing", () => Cloud.Changed += change => { } },
        };

        static IEnumerable<string> CallNames { get { return s_calls.Keys; } }

        static Exception OnAnotherThread(Action call, out int threadId)
        {
            Exception thrown = null;
            int id = 0;
            // The main thread waits: even a call let through would not run beside it.
            var worker = new Thread(() =>
            {
                id = Thread.CurrentThread.ManagedThreadId;
                try
                {
                    call();
                }
                catch (Exception e)
                {
                    thrown = e;
                }
            });
            worker.Start();
            worker.Join();
            threadId = id;
            return thrown;
        }

        [TestCaseSource("CallNames")]
        public void ACallFromAnotherThreadIsRefusedBeforeItReachesThePlugIn(string name)
        {
            SignIn();
            Cloud.SetInt("coins", 5);
            string before = Simulation.Snapshot();
            int main = Thread.CurrentThread.ManagedThreadId;
            int worker;
            Exception thrown = OnAnotherThread(s_calls[name], out worker);

            Assert.IsInstanceOf<InvalidOperationException>(thrown, name);
            Assert.AreEqual("QZMacCore is called on the game's main thread only (thread " + main +
                            ", where the package was first used); this call came on thread " + worker +
                            ". Start requests on the main thread and await them there.", thrown.Message);
            Assert.AreEqual(0, Simulation.PendingCount, "nothing was queued at the platform");
            Assert.AreEqual(before, Simulation.Snapshot(), "the world is as it was");
            Assert.AreEqual(5, Cloud.GetInt("coins"));
            // The main thread goes on as before.
            Assert.AreEqual(2, Simulation.Run(Leaderboards.LoadAsync()).Count);
        }

        [Test]
        public void TheFirstThreadToUseThePackageAfterAResetIsItsMainThread()
        {
            // The fixture's reset made this thread the main thread; a reset on another one moves it there.
            int worker;
            Assert.IsNull(OnAnotherThread(() =>
            {
                Simulation.ResetPlugin();
                Cloud.SetInt("coins", 7);
            }, out worker));
            Assert.Throws<InvalidOperationException>(() => Cloud.GetInt("coins"));
            Simulation.ResetPlugin();
            Assert.AreEqual(7, Cloud.GetInt("coins"), "the world kept what the other thread wrote");
        }

        [Test]
        public void ACompletionRunOnAPlatformThreadMayCallThePackage()
        {
            // The platform completes on the thread that pumps; code the completion runs inline there
            // is inside the plug-in's own callback, not a second caller beside it.
            SignIn();
            var load = Leaderboards.LoadAsync(new[] { "weekly_best" });
            Player fromContinuation = null;
            var next = load.ContinueWith(t => fromContinuation = GameCenter.GetPlayer("A:_ann"),
                System.Threading.Tasks.TaskContinuationOptions.ExecuteSynchronously);
            int worker;
            Assert.IsNull(OnAnotherThread(() => Simulation.Pump(), out worker));
            Assert.IsTrue(next.Wait(1000));
            Assert.AreEqual("Ann", fromContinuation.DisplayName);
        }

        [Test]
        public void LoadsStartedFromManyThreadsAtOnceReachThePlugInOnlyFromTheMainThread()
        {
            string program = Environment.GetEnvironmentVariable("QZ_THREAD_STRESS");
            if (string.IsNullOrEmpty(program) || !File.Exists(program))
                Assert.Ignore("QZ_THREAD_STRESS names no thread-stress program (the test script builds it).");
            var start = new ProcessStartInfo("mono", "\"" + program + "\"")
            {
                UseShellExecute = false,
                RedirectStandardOutput = true,
                RedirectStandardError = true,
            };
            using (Process child = Process.Start(start))
            {
                string output = child.StandardOutput.ReadToEnd();
                string errors = child.StandardError.ReadToEnd();
                Assert.IsTrue(child.WaitForExit(120000), "the program ended");
                Assert.AreEqual(0, child.ExitCode, "exit status; standard error:\n" + errors);
                string[] lines = output.Split(new[] { '\n' }, StringSplitOptions.RemoveEmptyEntries);
                Assert.AreEqual(2, lines.Length, output);
                // Parallel.For spreads the 400 calls over its threads as it likes: every call the main
                // thread made was started and reached the platform, every other one was refused.
                var parallel = System.Text.RegularExpressions.Regex.Match(lines[0],
                    @"^Parallel\.For: 400 calls, (\d+) refused \(0 on the main thread\), 0 started elsewhere, (\d+) reached the platform, 0 of the started not completed$");
                Assert.IsTrue(parallel.Success, lines[0]);
                Assert.AreEqual(400, int.Parse(parallel.Groups[1].Value) + int.Parse(parallel.Groups[2].Value), lines[0]);
                Assert.AreEqual("threads: 500 calls, 400 refused (0 on the main thread), 0 started elsewhere, 100 reached the platform, 0 of the started not completed",
                    lines[1]);
            }
        }
    }
}
