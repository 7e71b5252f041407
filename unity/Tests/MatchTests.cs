using System;
using System.Collections.Generic;
using System.Linq;
using System.Text;
using System.Threading;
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
}
