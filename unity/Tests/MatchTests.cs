using System;
using System.Collections.Generic;
using System.Linq;
using System.Text;
using System.Threading;
using System.Threading.Tasks;
using NUnit.Framework;

namespace QZMacCore.Tests
{
    [TestFixture]
    public class MatchTests : SimulationFixture
    {
        protected override string World
        {
            get
            {
                return @"{ ""players"": [ { ""gamePlayerID"": ""A:_bob"", ""displayName"": ""Bob"" } ],
                    ""matchmaking"": { ""opponents"": [ { ""player"": ""A:_bob"", ""connectAfter"": 1, ""echo"": true } ] } }";
            }
        }

        static byte[] Bytes(string text) { return Encoding.UTF8.GetBytes(text); }

        [Test]
        public void AFoundMatchIsReadyWhenItsPlayerConnectsAndMessagesComeBackOnTheGamesThread()
        {
            Match match = Simulation.Run(Matchmaking.FindMatchAsync(new MatchRequest()));
            Assert.AreSame(match, Matchmaking.Current);
            Assert.AreEqual(1, match.ExpectedPlayerCount);
            CollectionAssert.IsEmpty(match.Players);
            Assert.IsFalse(match.Send(Bytes("too early"), true), "nobody is connected yet");

            var context = new QueueContext();
            var states = new List<string>();
            var messages = new List<string>();
            SynchronizationContext previous = SynchronizationContext.Current;
            SynchronizationContext.SetSynchronizationContext(context);
            try
            {
                match.PlayerStateChanged += change => states.Add(change.PlayerId + " " + change.State + " " + change.ExpectedPlayerCount);
                match.DataReceived += message => messages.Add(message.PlayerId + " " + Encoding.UTF8.GetString(message.Data));
            }
            finally
            {
                SynchronizationContext.SetSynchronizationContext(previous);
            }

            Simulation.AdvanceClock(1);
            Simulation.Pump();
            Assert.IsTrue(match.Send(Bytes("x=1"), true));
            Assert.IsTrue(match.Send(Bytes("x=2"), false, "A:_bob"));
            Simulation.MatchSend("A:_bob", Bytes("hello"));
            Simulation.Pump();
            CollectionAssert.IsEmpty(states, "raised on the game's context, not on the platform's call");
            Assert.AreEqual(4, context.Drain());
            CollectionAssert.AreEqual(new[] { "A:_bob Connected 0" }, states);
            CollectionAssert.AreEqual(new[] { "A:_bob x=1", "A:_bob x=2", "A:_bob hello" }, messages);
            CollectionAssert.AreEqual(new[] { "A:_bob" }, match.Players);

            match.Disconnect();
            Assert.IsNull(Matchmaking.Current);
            Assert.IsFalse(match.Send(Bytes("gone"), true));
            Assert.Throws<SimulationException>(() => Simulation.MatchSend("A:_bob", Bytes("late")), "the world's match ended too");
            Simulation.Pump();
            Assert.AreEqual(0, context.Drain(), "nothing of a left match arrives");
        }

        [Test]
        public void ACancelledSearchFailsItsTaskOnceAndAnInvitationGivesItsMatch()
        {
            // Three players wanted, one opponent in the world: the search waits until cancelled.
            var search = Matchmaking.FindMatchAsync(new MatchRequest { MinPlayers = 3, MaxPlayers = 3 });
            Simulation.Pump();
            Assert.IsFalse(search.IsCompleted);
            Matchmaking.Cancel();
            var failure = Assert.Throws<RequestException>(() => Simulation.Run(search));
            StringAssert.Contains("cancelled", failure.Message);

            // A token's cancel stops the platform's search as well.
            var source = new CancellationTokenSource();
            var searchWithToken = Matchmaking.FindMatchAsync(new MatchRequest { MinPlayers = 3, MaxPlayers = 3 }, null, source.Token);
            Simulation.Pump();
            StringAssert.Contains("\"matchmaking\":true", Simulation.Snapshot());
            source.Cancel();
            Simulation.Pump();
            Assert.IsTrue(searchWithToken.IsCanceled || searchWithToken.IsFaulted);
            StringAssert.Contains("\"matchmaking\":false", Simulation.Snapshot());

            var invitations = new List<Invitation>();
            Invitations.Accepted += invitations.Add;
            Simulation.InviteLocalPlayer("A:_bob");
            Simulation.Pump();
            Assert.AreEqual(1, invitations.Count);
            Assert.AreEqual("A:_bob", invitations[0].SenderId);
            Assert.AreEqual("Bob", invitations[0].SenderDisplayName);
            Match match = Simulation.Run(Matchmaking.MatchForInviteAsync());
            Assert.AreEqual(1, match.ExpectedPlayerCount);
        }
    }

    [TestFixture]
    public class MatchmakerTests : SimulationFixture
    {
        // Bob connects after a second; Eve answers invitations only, and declines; the game has a
        // rule-based queue, and twelve requests were made in the last minute.
        protected override string World
        {
            get
            {
                return @"{ ""system"": { ""version"": ""14.2.0"" },
                    ""localPlayer"": { ""gamePlayerID"": ""A:_ann"" },
                    ""players"": [ { ""gamePlayerID"": ""A:_bob"", ""displayName"": ""Bob"" },
                                   { ""gamePlayerID"": ""A:_eve"", ""displayName"": ""Eve"" } ],
                    ""recentPlayers"": [ ""A:_bob"", ""A:_eve"" ],
                    ""matchmaking"": { ""queues"": [ ""com.example.ranked"" ], ""activity"": { ""all"": 12 },
                        ""opponents"": [ { ""player"": ""A:_bob"", ""connectAfter"": 1 },
                                         { ""player"": ""A:_eve"", ""automatch"": false, ""invitation"": ""decline"" } ] } }";
            }
        }

        [Test]
        public void TheMatchmakerViewGivesTheMatchThePlayerFoundOrFailsCancelledOrWithItsError()
        {
            Task<Match> shown = Matchmaking.ShowMatchmakerAsync(new MatchRequest { MaxPlayers = 2 }, MatchmakingMode.AutomatchOnly);
            StringAssert.Contains("\"view\":\"matchmaker\"", Simulation.Snapshot());
            Assert.IsFalse(shown.IsCompleted);
            Simulation.MatchmakerFindMatch();
            Match match = Simulation.Run(shown);
            Assert.AreSame(match, Matchmaking.Current);
            Assert.AreEqual(1, match.ExpectedPlayerCount);
            match.Disconnect();

            Task<Match> cancelled = Matchmaking.ShowMatchmakerAsync(new MatchRequest());
            Simulation.MatchmakerCancel();
            RequestException failure = Assert.Throws<RequestException>(() => Simulation.Run(cancelled));
            Assert.AreEqual(2, failure.Code);

            Task<Match> failed = Matchmaking.ShowMatchmakerAsync(new MatchRequest());
            Simulation.MatchmakerFail(3, "No network.");
            failure = Assert.Throws<RequestException>(() => Simulation.Run(failed));
            Assert.AreEqual(3, failure.Code);
            StringAssert.Contains("No network.", failure.Message);

            // A token's cancel closes the view.
            var source = new CancellationTokenSource();
            Task<Match> closed = Matchmaking.ShowMatchmakerAsync(new MatchRequest(), null, null, source.Token);
            source.Cancel();
            Simulation.Pump();
            Assert.IsTrue(closed.IsCanceled || closed.IsFaulted);
            StringAssert.Contains("\"presented\":[]", Simulation.Snapshot());
        }

        [Test]
        public void TheLaterRequestPropertiesCrossAsTheirJsonAndInvitedPlayersAnswersArrive()
        {
            Simulation.Run(Friends.LoadRecentAsync());
            var answers = new List<string>();
            Matchmaking.RecipientResponded += answer => answers.Add(answer.PlayerId + " " + answer.Response);
            var request = new MatchRequest
            {
                Recipients = new[] { "A:_bob", "A:_eve" },
                DefaultNumberOfPlayers = 3,
                RestrictToAutomatch = true,
                QueueName = "com.example.ranked",
                Properties = new Dictionary<string, object> { { "skill", 12 }, { "mode", "duel" } },
                RecipientProperties = new Dictionary<string, IDictionary<string, object>>
                {
                    { "A:_eve", new Dictionary<string, object> { { "role", "host" } } },
                },
            };
            Match match = Simulation.Run(Matchmaking.FindMatchAsync(request));
            string snapshot = Simulation.Snapshot();
            StringAssert.Contains("\"defaultNumberOfPlayers\":3", snapshot);
            StringAssert.Contains("\"restrictToAutomatch\":true", snapshot);
            StringAssert.Contains("\"queueName\":\"com.example.ranked\"", snapshot);
            StringAssert.Contains("\"properties\":{\"skill\":12,\"mode\":\"duel\"}", snapshot);
            StringAssert.Contains("\"recipientProperties\":[{\"player\":\"A:_eve\",\"properties\":{\"role\":\"host\"}}]", snapshot);
            Simulation.Pump();
            Simulation.AdvanceClock(1);
            Simulation.Pump();
            CollectionAssert.AreEqual(new[] { "A:_eve Declined", "A:_bob Accepted" }, answers);
            Assert.AreEqual(0, match.ExpectedPlayerCount);
        }

        [Test]
        public void AMatchAddsPlayersChoosesItsHostAndRematches()
        {
            Assert.AreEqual(16, Matchmaking.MaxPlayersAllowed(MatchType.PeerToPeer));
            Assert.AreEqual(12, Simulation.Run(Matchmaking.QueryActivityAsync()));
            Assert.AreEqual(0, Simulation.Run(Matchmaking.QueryActivityAsync(4)));

            Match match = Simulation.Run(Matchmaking.FindMatchAsync(new MatchRequest { MaxPlayers = 2 }));
            Assert.IsNull(Simulation.Run(match.ChooseBestHostingPlayerAsync()), "Bob is still connecting");
            Simulation.AdvanceClock(1);
            Simulation.Pump();
            Assert.AreEqual("A:_ann", Simulation.Run(match.ChooseBestHostingPlayerAsync()));

            // Nobody else automatches: the add waits until cancelled.
            Task adding = match.AddPlayersAsync(new MatchRequest { MaxPlayers = 3 });
            Simulation.Pump();
            Assert.IsFalse(adding.IsCompleted);
            Matchmaking.Cancel();
            Assert.AreEqual(2, Assert.Throws<RequestException>(() => Simulation.Run(adding)).Code);
            match.FinishMatchmaking();
            StringAssert.Contains("\"finished\":true", Simulation.Snapshot());

            Match again = Simulation.Run(match.RematchAsync());
            Assert.AreNotSame(match, again);
            Assert.AreSame(again, Matchmaking.Current);
            Assert.AreEqual(1, again.ExpectedPlayerCount);
            CollectionAssert.IsEmpty(match.Players, "the old match was left");
        }
    }
}
