using System;
using System.Collections.Generic;
using System.Linq;
using System.Threading;
using System.Threading.Tasks;
using NUnit.Framework;

namespace QZMacCore.Tests
{
    /// <summary>A cancelled request's exception carries the caller's token, so a filter on that token catches it.</summary>
    public class CancellationTests : SimulationFixture
    {
        static readonly Dictionary<string, Func<CancellationToken, Task>> s_requests = new Dictionary<string, Func<CancellationToken, Task>>
        {
            { "leaderboards", token => Leaderboards.LoadAsync(null, null, token) },
            { "a photo", token => GameCenter.LoadPhotoAsync("A:_ann", PhotoSize.Normal, null, token) },
            { "identity verification", token => Account.VerifyIdentityAsync(false, null, token) },
            { "player names", token => Account.LoadPlayerNamesAsync(new[] { "A:_bob" }, null, token) },
            { "an achievement", token => Account.ReportAchievementAsync("first_win", 100, null, token) },
        };

        static IEnumerable<string> Requests { get { return s_requests.Keys; } }

        static async Task<string> Caught(Task request, CancellationToken token)
        {
            try
            {
                await request;
                return "completed";
            }
            catch (OperationCanceledException e) when (e.CancellationToken == token)
            {
                return "cancelled by the caller's token";
            }
            catch (OperationCanceledException)
            {
                return "cancelled by another token";
            }
        }

        [TestCaseSource("Requests")]
        public void ARequestCancelledWhilePendingCarriesTheCallersToken(string name)
        {
            SignIn();
            var source = new CancellationTokenSource();
            Task request = s_requests[name](source.Token);
            Task<string> outcome = Caught(request, source.Token);
            source.Cancel();
            Simulation.Pump();
            Assert.AreEqual("cancelled by the caller's token", Simulation.Run(outcome));
            Assert.IsTrue(request.IsCanceled);
        }

        [TestCaseSource("Requests")]
        public void ARequestWithAnAlreadyCancelledTokenCarriesIt(string name)
        {
            SignIn();
            var source = new CancellationTokenSource();
            source.Cancel();
            Task request = s_requests[name](source.Token);
            Assert.AreEqual("cancelled by the caller's token", Simulation.Run(Caught(request, source.Token)));
            Assert.AreEqual(0, Simulation.PendingCount, "nothing was started");
        }

        [Test]
        public void ASignInCancelledWhileTheWindowIsUpCarriesTheCallersToken()
        {
            Simulation.LoadWorld("{\"localPlayer\": {\"authenticated\": false, \"signIn\": \"never\"}}");
            var source = new CancellationTokenSource();
            Task<bool> signIn = GameCenter.SignInAsync(null, source.Token);
            Task<string> outcome = Caught(signIn, source.Token);
            source.Cancel();
            Assert.AreEqual("cancelled by the caller's token", Simulation.Run(outcome));
            var thrown = Assert.Throws<TaskCanceledException>(() => signIn.GetAwaiter().GetResult());
            Assert.AreEqual(source.Token, thrown.CancellationToken);
        }
    }
}
