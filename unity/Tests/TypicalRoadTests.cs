using System;
using System.Collections.Generic;
using System.Linq;
using System.Text;
using NUnit.Framework;

namespace QZMacCore.Tests
{
    /// <summary>A game's whole online flow through the package, on the default world.</summary>
    [TestFixture]
    public class TypicalRoadTests : SimulationFixture
    {
        [Test]
        public void SignInLoadSubmitAndReadTheEntries()
        {
            var verdicts = new List<bool>();
            QZGameCenter.AuthenticationChanged += verdicts.Add;

            var signIn = QZGameCenter.SignInAsync();
            Assert.IsFalse(signIn.IsCompleted, "sign-in answers only when the platform runs its handler");
            QZSimulation.Pump();
            Assert.IsTrue(signIn.Result);
            CollectionAssert.AreEqual(new[] { true }, verdicts);
            Assert.AreEqual("A:_ann", QZGameCenter.GamePlayerID);
            Assert.AreEqual("Ann", QZGameCenter.LocalPlayer.DisplayName);

            IList<QZLeaderboard> boards = QZSimulation.Run(QZLeaderboards.LoadAsync());
            CollectionAssert.AreEqual(new[] { "high_score", "weekly_best" }, boards.Select(b => b.Id).ToArray());
            QZLeaderboard weekly = boards[1];
            Assert.AreEqual("Weekly Best", weekly.Title);
            Assert.AreEqual(QZLeaderboardType.Recurring, weekly.Type);
            Assert.IsNull(weekly.GroupIdentifier);
            // The join keeps whole seconds: the world's 09:00:00.600 reads as 09:00:00.
            Assert.AreEqual(new DateTime(2024, 3, 4, 9, 0, 0, DateTimeKind.Utc), weekly.StartDate);
            Assert.AreEqual(new DateTime(2024, 3, 11, 9, 0, 0, DateTimeKind.Utc), weekly.NextStartDate);
            Assert.AreEqual(TimeSpan.FromDays(7), weekly.Duration);
            Assert.AreEqual(QZLeaderboardType.Classic, boards[0].Type);

            QZSimulation.Run(QZLeaderboards.SubmitScoreAsync(weekly, 150, 7));
            StringAssert.Contains("\"leaderboard\":\"weekly_best\"", QZSimulation.Snapshot());

            QZLeaderboardEntries result = QZSimulation.Run(
                QZLeaderboards.LoadEntriesAsync(weekly, QZPlayerScope.Global, QZTimeScope.AllTime, 1, 10));
            Assert.AreEqual(4, result.TotalPlayerCount);
            Assert.AreEqual(
                new[] { "1 Ann 150 150 7 True", "2 Bob 120 120 pts 0 False", "3 Fay 95 95 pts 0 False", "4 Eve 60 60 pts 0 False" },
                result.Entries.Select(Describe).ToArray());
            Assert.AreEqual("1 Ann 150 150 7 True", Describe(result.LocalEntry));
            Assert.AreEqual(4, QZLeaderboards.LastTotalPlayerCount);

            // An entry's player is named by the entry's identifier in later requests.
            QZLeaderboardEntry bob = result.Entries[1];
            Assert.AreEqual("A:_bob", bob.Player.GamePlayerID);
            Assert.AreEqual(bob.PlayerIdentifier, bob.Player.Identifier);
            Assert.AreEqual("Bob", QZGameCenter.GetPlayer(bob.PlayerIdentifier).DisplayName);
        }

        static string Describe(QZLeaderboardEntry entry)
        {
            return entry.Rank + " " + (entry.Player == null ? "?" : entry.Player.DisplayName) + " " + entry.Score + " " +
                   entry.FormattedScore + " " + entry.Context + " " + entry.IsLocalPlayer;
        }
    }
}
