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
            GameCenter.AuthenticationChanged += verdicts.Add;

            var signIn = GameCenter.SignInAsync();
            Assert.IsFalse(signIn.IsCompleted, "sign-in answers only when the platform runs its handler");
            Simulation.Pump();
            Assert.IsTrue(signIn.Result);
            CollectionAssert.AreEqual(new[] { true }, verdicts);
            Assert.AreEqual("A:_ann", GameCenter.GamePlayerId);
            Assert.AreEqual("Ann", GameCenter.LocalPlayer.DisplayName);

            IList<Leaderboard> boards = Simulation.Run(Leaderboards.LoadAsync());
            CollectionAssert.AreEqual(new[] { "high_score", "weekly_best" }, boards.Select(b => b.Id).ToArray());
            Leaderboard weekly = boards[1];
            Assert.AreEqual("Weekly Best", weekly.Title);
            Assert.AreEqual(LeaderboardType.Recurring, weekly.Type);
            Assert.IsNull(weekly.GroupIdentifier);
            // The join keeps whole seconds: the world's 09:00:00.600 reads as 09:00:00.
            Assert.AreEqual(new DateTime(2024, 3, 4, 9, 0, 0, DateTimeKind.Utc), weekly.StartDate);
            Assert.AreEqual(new DateTime(2024, 3, 11, 9, 0, 0, DateTimeKind.Utc), weekly.NextStartDate);
            Assert.AreEqual(TimeSpan.FromDays(7), weekly.Duration);
            Assert.AreEqual(LeaderboardType.Classic, boards[0].Type);

            Simulation.Run(Leaderboards.SubmitScoreAsync(weekly, 150, 7));
            StringAssert.Contains("\"leaderboard\":\"weekly_best\"", Simulation.Snapshot());

            LeaderboardEntries result = Simulation.Run(
                Leaderboards.LoadEntriesAsync(weekly, PlayerScope.Global, TimeScope.AllTime, 1, 10));
            Assert.AreEqual(4, result.TotalPlayerCount);
            Assert.AreEqual(
                new[] { "1 Ann 150 150 7 True", "2 Bob 120 120 pts 0 False", "3 Fay 95 95 pts 0 False", "4 Eve 60 60 pts 0 False" },
                result.Entries.Select(Describe).ToArray());
            Assert.AreEqual("1 Ann 150 150 7 True", Describe(result.LocalEntry));
            Assert.AreEqual(4, Leaderboards.LastTotalPlayerCount);

            // An entry's player is named by the entry's identifier in later requests.
            LeaderboardEntry bob = result.Entries[1];
            Assert.AreEqual("A:_bob", bob.Player.GamePlayerId);
            Assert.AreEqual(bob.PlayerIdentifier, bob.Player.Identifier);
            Assert.AreEqual("Bob", GameCenter.GetPlayer(bob.PlayerIdentifier).DisplayName);
        }

        static string Describe(LeaderboardEntry entry)
        {
            return entry.Rank + " " + (entry.Player == null ? "?" : entry.Player.DisplayName) + " " + entry.Score + " " +
                   entry.FormattedScore + " " + entry.Context + " " + entry.IsLocalPlayer;
        }
    }
}
