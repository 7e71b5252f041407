using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using System.Runtime.CompilerServices;
using System.Text.RegularExpressions;
using System.Threading;
using NUnit.Framework;

namespace QZMacCore.Samples.TwoPlayerMatch.Tests
{
    [TestFixture]
    public class MatchMessagesTests
    {
        [Test]
        public void MessagesHaveTheirExactLittleEndianBytesAndComeBack()
        {
            byte[] position = MatchMessages.Position(0x01020304, 1.5f, -2f);
            CollectionAssert.AreEqual(new byte[] { 1, 4, 3, 2, 1, 0, 0, 0xC0, 0x3F, 0, 0, 0, 0xC0 }, position);
            GameMessage decoded;
            Assert.IsTrue(MatchMessages.TryDecode(position, out decoded));
            Assert.AreEqual(MessageKind.Position, decoded.Kind);
            Assert.AreEqual(0x01020304u, decoded.Sequence);
            Assert.AreEqual(1.5f, decoded.X);
            Assert.AreEqual(-2f, decoded.Y);

            byte[] scored = MatchMessages.Event(7, GameEventCode.Scored);
            CollectionAssert.AreEqual(new byte[] { 2, 7, 0, 0, 0, 2 }, scored);
            Assert.IsTrue(MatchMessages.TryDecode(scored, out decoded));
            Assert.AreEqual(MessageKind.Event, decoded.Kind);
            Assert.AreEqual(7u, decoded.Sequence);
            Assert.AreEqual(GameEventCode.Scored, decoded.Event);

            // The field's edges are on it.
            Assert.IsTrue(MatchMessages.TryDecode(MatchMessages.Position(uint.MaxValue, -MatchMessages.Field, MatchMessages.Field), out decoded));
            Assert.AreEqual(uint.MaxValue, decoded.Sequence);
            Assert.AreEqual(-1000f, decoded.X);
        }

        static IEnumerable<TestCaseData> Refused()
        {
            byte[] position = MatchMessages.Position(1, 0, 0);
            yield return new TestCaseData(null).SetName("null");
            yield return new TestCaseData(new byte[0]).SetName("no bytes");
            yield return new TestCaseData(new byte[] { 0, 1, 0, 0, 0, 1 }).SetName("kind 0");
            yield return new TestCaseData(new byte[] { 3, 1, 0, 0, 0, 1 }).SetName("kind 3");
            yield return new TestCaseData(position.Take(12).ToArray()).SetName("a position a byte short");
            yield return new TestCaseData(position.Concat(new byte[] { 0 }).ToArray()).SetName("a position a byte long");
            yield return new TestCaseData(MatchMessages.Position(1, float.NaN, 0)).SetName("x not a number");
            yield return new TestCaseData(MatchMessages.Position(1, 0, float.PositiveInfinity)).SetName("y infinite");
            yield return new TestCaseData(MatchMessages.Position(1, float.NegativeInfinity, 0)).SetName("x minus infinity");
            yield return new TestCaseData(MatchMessages.Position(1, 1000.5f, 0)).SetName("x off the field");
            yield return new TestCaseData(MatchMessages.Position(1, 0, -1001f)).SetName("y off the field");
            yield return new TestCaseData(new byte[] { 2, 1, 0, 0, 0 }).SetName("an event a byte short");
            yield return new TestCaseData(new byte[] { 2, 1, 0, 0, 0, 1, 0 }).SetName("an event a byte long");
            yield return new TestCaseData(new byte[] { 2, 1, 0, 0, 0, 0 }).SetName("event code 0");
            yield return new TestCaseData(new byte[] { 2, 1, 0, 0, 0, 3 }).SetName("event code 3");
            yield return new TestCaseData(System.Text.Encoding.UTF8.GetBytes("hello")).SetName("text");
        }

        [TestCaseSource("Refused")]
        public void WhatIsNoMessageOfTheGameIsRefused(byte[] data)
        {
            GameMessage decoded;
            Assert.IsFalse(MatchMessages.TryDecode(data, out decoded));
            Assert.AreEqual(default(GameMessage), decoded);
        }

        [Test]
        public void ANewerSequenceNumberIsNewerAcrossTheWrap()
        {
            Assert.IsTrue(MatchMessages.IsNewer(6, 5));
            Assert.IsFalse(MatchMessages.IsNewer(5, 5));
            Assert.IsFalse(MatchMessages.IsNewer(4, 5));
            Assert.IsTrue(MatchMessages.IsNewer(0, uint.MaxValue));
            Assert.IsTrue(MatchMessages.IsNewer(3, uint.MaxValue - 3));
            Assert.IsFalse(MatchMessages.IsNewer(uint.MaxValue, 0));
        }
    }

    /// <summary>The session played against the sample's own world, as the editor plays it.</summary>
    [TestFixture]
    public class TwoPlayerSessionTests
    {
        readonly List<string> m_log = new List<string>();

        static string WorldPath([CallerFilePath] string here = "")
        {
            return Path.Combine(Path.GetDirectoryName(Path.GetDirectoryName(here)), "TwoPlayerMatchWorld.json");
        }

        static string WorldText
        {
            get
            {
                string path = WorldPath();
                if (!File.Exists(path)) Assert.Ignore("The sample's world is not beside its tests (" + path + ").");
                return File.ReadAllText(path);
            }
        }

        SynchronizationContext m_context;

        [SetUp]
        public void LoadTheSamplesWorld()
        {
            if (!Simulation.IsAvailable) Assert.Ignore("The loaded plug-in is not built with the simulated platform.");
            Simulation.Reset(WorldText);
            m_log.Clear();
            // The session's awaits and events continue on the pumping thread: the editor's own context
            // would hold them until the next editor frame, which never comes while a test pumps.
            m_context = SynchronizationContext.Current;
            SynchronizationContext.SetSynchronizationContext(null);
        }

        [TearDown]
        public void LeaveNothingRunning()
        {
            SynchronizationContext.SetSynchronizationContext(m_context);
            if (Simulation.IsAvailable) Simulation.ResetPlugin();
        }

        TwoPlayerSession Started()
        {
            var session = new TwoPlayerSession(m_log.Add);
            Simulation.Run(session.StartAsync());
            return session;
        }

        static void Advance(double seconds)
        {
            Simulation.AdvanceClock(seconds);
            Simulation.Pump();
            Simulation.Pump();
        }

        [Test]
        public void TheWorldsScriptedMessagesAreTheGamesScoredEventsAndItsTextIsNot()
        {
            var decoded = new List<string>();
            foreach (System.Text.RegularExpressions.Match data in Regex.Matches(WorldText, "\"data\": \"([^\"]*)\""))
            {
                GameMessage message;
                Assert.IsTrue(MatchMessages.TryDecode(Convert.FromBase64String(data.Groups[1].Value), out message));
                decoded.Add(message.Kind + " " + message.Sequence + " " + message.Event);
            }
            CollectionAssert.AreEqual(new[] { "Event 1 Scored", "Event 2 Scored" }, decoded);
        }

        [Test]
        public void APlayedMatchShowsTheNewestPositionCountsScoresIgnoresJunkAndEndsWhenTheOpponentLeaves()
        {
            TwoPlayerSession session = Started();
            Assert.AreEqual(SessionState.WaitingForOpponent, session.State);
            session.Update(0, 1, 1);
            Assert.IsFalse(session.Score(), "nothing is sent before the match is ready");

            Advance(2);
            Assert.AreEqual(SessionState.Playing, session.State);
            Assert.AreEqual("A:_rival", session.OpponentId);

            // What arrives, in the order it arrives, beside what the session makes of it.
            var arrived = new List<uint>();
            Matchmaking.Current.DataReceived += message =>
            {
                GameMessage decoded;
                if (MatchMessages.TryDecode(message.Data, out decoded) && decoded.Kind == MessageKind.Position) arrived.Add(decoded.Sequence);
            };
            for (int i = 0; i < 12; i++)
            {
                // Twice a tick, but one position per interval goes out.
                session.Update(10 + i * TwoPlayerSession.PositionInterval, i, -i);
                session.Update(10 + i * TwoPlayerSession.PositionInterval + 0.01, 500, 500);
                Simulation.Pump();
            }
            Simulation.Pump();
            Simulation.Pump();
            Assert.IsTrue(session.HasOpponentPosition);
            // The world loses every fifth and swaps pairs: the last to arrive is not the newest.
            CollectionAssert.AreEqual(new uint[] { 2, 1, 4, 3, 7, 6, 9, 8, 12, 11 }, arrived);
            Assert.AreEqual(11f, session.OpponentX, "the position of sequence 12");
            Assert.AreEqual(-11f, session.OpponentY);

            Assert.IsTrue(session.Score());
            Simulation.Pump();
            Assert.AreEqual(1, session.OpponentScore, "the echo of this player's score");
            Advance(4);   // 4 s after connecting: the world's first score
            Assert.AreEqual(2, session.OpponentScore);
            Advance(2);   // 6 s: a text
            Advance(2);   // 8 s: the second score
            Assert.AreEqual(3, session.OpponentScore);
            Advance(21.5);
            Assert.AreEqual(SessionState.Playing, session.State);
            Advance(0.5); // 30 s: the opponent leaves
            Assert.AreEqual(SessionState.OpponentLeft, session.State);
            Assert.IsNull(Matchmaking.Current, "the session left the match");
            CollectionAssert.AreEqual(new[]
            {
                "Signed in as Zoe; looking for an opponent",
                "Match found; waiting for 1 player to connect",
                "Match ready: playing against A:_rival",
                "The opponent is ready",
                "The opponent scored (1)",
                "The opponent scored (2)",
                "Ignored a message of 5 bytes from A:_rival",
                "The opponent scored (3)",
                "The opponent A:_rival left",
            }, m_log);

            session.Update(100, 0, 0);
            session.Quit();
            Assert.AreEqual(SessionState.Ended, session.State);
            Assert.AreEqual(9, m_log.Count, "nothing more after the match ended");
        }

        [Test]
        public void QuittingDuringTheSearchStopsItAndQuittingDuringTheMatchLeavesIt()
        {
            // Rival waits for an invitation: a search finds nobody.
            Simulation.Reset(WorldText.Replace("\"connectAfter\": 2,", "\"connectAfter\": 2, \"automatch\": false,"));
            var session = new TwoPlayerSession(m_log.Add);
            var quit = new CancellationTokenSource();
            var start = session.StartAsync(quit.Token);
            Simulation.Pump();
            Assert.AreEqual(SessionState.Searching, session.State);
            StringAssert.Contains("\"matchmaking\":true", Simulation.Snapshot());
            quit.Cancel();
            session.Quit();
            Simulation.Run(start);
            Assert.AreEqual(SessionState.Ended, session.State);
            StringAssert.Contains("\"matchmaking\":false", Simulation.Snapshot());
            Assert.AreEqual(2, m_log.Count, string.Join("\n", m_log));
            Assert.AreEqual("No match: A task was canceled.", m_log[1]);

            Simulation.Reset(WorldText);
            m_log.Clear();
            session = Started();
            Advance(2);
            Assert.AreEqual(SessionState.Playing, session.State);
            Assert.IsTrue(session.Score());
            session.Quit();
            Assert.AreEqual(SessionState.Ended, session.State);
            Assert.IsNull(Matchmaking.Current);
            Assert.Throws<SimulationException>(() => Simulation.MatchSend("A:_rival", MatchMessages.Event(9, GameEventCode.Scored)),
                "the world's match ended too");
            Advance(1);
            CollectionAssert.AreEqual(new[]
            {
                "Signed in as Zoe; looking for an opponent",
                "Match found; waiting for 1 player to connect",
                "Match ready: playing against A:_rival",
                "The opponent is ready",
                "Leaving the match",
            }, m_log, "the echo of the score does not arrive once the match was left");
        }

        [Test]
        public void AMatchThatFailsIsLeft()
        {
            TwoPlayerSession session = Started();
            Advance(2);
            Simulation.Pump();
            Simulation.SignOut();
            Simulation.Pump();
            Simulation.Pump();
            Assert.AreEqual(SessionState.Failed, session.State);
            Assert.IsNull(Matchmaking.Current);
            Assert.AreEqual(5, m_log.Count, string.Join("\n", m_log));
            Assert.AreEqual("The match failed: The requested operation could not be completed because local player has not been authenticated.", m_log[4]);
        }
    }
}
