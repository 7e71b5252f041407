using System;
using System.Collections.Generic;
using System.Linq;
using NUnit.Framework;

namespace QZMacCore.Tests
{
    /// <summary>A field the platform leaves absent reaches the game as null, never as the plug-in's "(null)" text.</summary>
    public class AbsentFieldTests : SimulationFixture
    {
        // Ann has no display name; Bob's entry has no formatted score; Cat has both.
        protected override string World
        {
            get
            {
                return @"{
                  ""localPlayer"": { ""gamePlayerID"": ""A:_ann"", ""teamPlayerID"": ""T:_ann"", ""alias"": ""ann"", ""displayName"": null },
                  ""players"": [
                    { ""gamePlayerID"": ""A:_bob"", ""teamPlayerID"": ""T:_bob"", ""alias"": ""bob"", ""displayName"": null },
                    { ""gamePlayerID"": ""A:_cat"", ""teamPlayerID"": ""T:_cat"", ""alias"": ""cat"", ""displayName"": ""Cat"" } ],
                  ""leaderboards"": [ { ""id"": ""board"", ""title"": ""Board"", ""type"": 0, ""entries"": [
                    { ""player"": ""A:_bob"", ""score"": 30, ""context"": 0, ""date"": ""2024-03-05T10:00:00Z"", ""formattedScore"": null },
                    { ""player"": ""A:_ann"", ""score"": 20, ""context"": 0, ""date"": ""2024-03-05T10:00:00Z"", ""formattedScore"": ""20 pts"" },
                    { ""player"": ""A:_cat"", ""score"": 10, ""context"": 0, ""date"": ""2024-03-05T10:00:00Z"", ""formattedScore"": ""10 pts"" } ] } ]
                }";
            }
        }

        static string Describe(LeaderboardEntry entry)
        {
            return entry.Rank + " " + (entry.Player.DisplayName ?? "<none>") + " " + (entry.FormattedScore ?? "<none>");
        }

        [Test]
        public void AbsentDisplayNamesAndFormattedScoresAreNull()
        {
            SignIn();
            Leaderboard board = Simulation.Run(Leaderboards.LoadAsync(new[] { "board" })).Single();

            LeaderboardEntries scope = Simulation.Run(Leaderboards.LoadEntriesAsync(board, PlayerScope.Global, TimeScope.AllTime, 1, 10));
            CollectionAssert.AreEqual(new[] { "1 <none> <none>", "2 <none> 20 pts", "3 Cat 10 pts" }, scope.Entries.Select(Describe).ToArray());
            Assert.AreEqual("2 <none> 20 pts", Describe(scope.LocalEntry));
            // Read again: the absent value stays absent.
            Assert.IsNull(scope.Entries[0].FormattedScore);
            Assert.IsNull(scope.Entries[0].Player.DisplayName);
            Assert.AreEqual("A:_bob", scope.Entries[0].Player.GamePlayerId);

            LeaderboardEntries chosen = Simulation.Run(Leaderboards.LoadEntriesForPlayersAsync(board,
                new[] { scope.Entries[0].PlayerIdentifier, "A:_ann" }, TimeScope.AllTime));
            CollectionAssert.AreEqual(new[] { "1 <none> <none>", "2 <none> 20 pts" }, chosen.Entries.Select(Describe).ToArray());

            Assert.IsNull(GameCenter.LocalPlayer.DisplayName);
            Assert.AreEqual("A:_ann", GameCenter.LocalPlayer.GamePlayerId);
            Assert.IsNull(GameCenter.GetPlayer(scope.Entries[0].PlayerIdentifier).DisplayName);
            Assert.AreEqual("Cat", GameCenter.GetPlayer(scope.Entries[2].PlayerIdentifier).DisplayName);
        }
    }

    /// <summary>A leaderboard whose title and group are absent is as usable as any other.</summary>
    public class UntitledLeaderboardTests : SimulationFixture
    {
        protected override string World
        {
            get
            {
                return @"{
                  ""localPlayer"": { ""gamePlayerID"": ""A:_ann"", ""teamPlayerID"": ""T:_ann"", ""alias"": ""ann"", ""displayName"": ""Ann"" },
                  ""leaderboards"": [ { ""id"": ""untitled"", ""title"": null, ""groupIdentifier"": null, ""type"": 0,
                    ""image"": { ""width"": 4, ""height"": 2 },
                    ""entries"": [ { ""player"": ""A:_ann"", ""score"": 20, ""context"": 0, ""date"": ""2024-03-05T10:00:00Z"" } ] } ]
                }";
            }
        }

        [Test]
        public void ItsEntriesImageAndSubmissionsWorkThroughIt()
        {
            SignIn();
            Leaderboard board = Simulation.Run(Leaderboards.LoadAsync(new[] { "untitled" })).Single();
            Assert.AreEqual("untitled", board.Id);
            Assert.IsNull(board.Title);
            Assert.IsNull(board.GroupIdentifier);

            ImageData image = Simulation.Run(Leaderboards.LoadImageAsync(board));
            Assert.AreEqual(4, image.PixelWidth);
            Assert.AreEqual(2, image.PixelHeight);

            Simulation.Run(Leaderboards.SubmitScoreAsync(board, 35));
            LeaderboardEntries entries = Simulation.Run(Leaderboards.LoadEntriesAsync(board, PlayerScope.Global, TimeScope.AllTime, 1, 10));
            Assert.AreEqual(1, entries.Entries.Count);
            Assert.AreEqual(35, entries.Entries[0].Score);
            Assert.AreEqual(35, entries.LocalEntry.Score);
        }
    }
}
