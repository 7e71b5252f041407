using System;
using System.Collections.Generic;
using System.Linq;
using NUnit.Framework;

namespace QZMacCore.Tests
{
    /// <summary>
    /// One rule for null arguments across the package: ArgumentNullException naming the parameter,
    /// thrown before anything reaches the plug-in. (Where null means something, the member's summary
    /// says what: LoadAsync's null loads every leaderboard.)
    /// </summary>
    public class NullArgumentTests : SimulationFixture
    {
        static Leaderboard s_board;

        static readonly Dictionary<string, KeyValuePair<string, Action>> s_calls = new Dictionary<string, KeyValuePair<string, Action>>
        {
            { "Cloud.SetInt", Param("key", () => Cloud.SetInt(null, 5)) },
            { "Cloud.SetLong", Param("key", () => Cloud.SetLong(null, 5)) },
            { "Cloud.SetFloat", Param("key", () => Cloud.SetFloat(null, 5)) },
            { "Cloud.SetBool", Param("key", () => Cloud.SetBool(null, true)) },
            { "Cloud.SetString key", Param("key", () => Cloud.SetString(null, "x")) },
            { "Cloud.SetString value", Param("value", () => Cloud.SetString("k", null)) },
            { "Cloud.GetInt", Param("key", () => Cloud.GetInt(null)) },
            { "Cloud.GetLong", Param("key", () => Cloud.GetLong(null)) },
            { "Cloud.GetFloat", Param("key", () => Cloud.GetFloat(null)) },
            { "Cloud.GetBool", Param("key", () => Cloud.GetBool(null)) },
            { "Cloud.GetString", Param("key", () => Cloud.GetString(null)) },
            { "Cloud.Remove", Param("key", () => Cloud.Remove(null)) },
            { "GameCenter.GetPlayer", Param("identifier", () => GameCenter.GetPlayer(null)) },
            { "GameCenter.LoadPhotoAsync(Player)", Param("player", () => GameCenter.LoadPhotoAsync((Player)null)) },
            { "GameCenter.LoadPhotoAsync(string)", Param("playerIdentifier", () => GameCenter.LoadPhotoAsync((string)null)) },
            { "Leaderboards.SubmitScoreAsync player", Param("playerIdentifier", () => Leaderboards.SubmitScoreAsync(s_board, 1, 0, (string)null)) },
            { "Leaderboards.SubmitScoreAsync ids", Param("leaderboardIds", () => Leaderboards.SubmitScoreAsync((IEnumerable<string>)null, 1)) },
            { "Leaderboards.SubmitScoreAsync ids player", Param("playerIdentifier", () => Leaderboards.SubmitScoreAsync(new[] { "weekly_best" }, 1, 0, (string)null)) },
            { "Leaderboards.SubmitScoreAsync board", Param("leaderboard", () => Leaderboards.SubmitScoreAsync((Leaderboard)null, 1)) },
            { "Leaderboards.LoadEntriesAsync", Param("leaderboard", () => Leaderboards.LoadEntriesAsync(null, PlayerScope.Global, TimeScope.AllTime, 1, 3)) },
            { "Leaderboards.LoadEntriesForPlayersAsync", Param("playerIdentifiers", () => Leaderboards.LoadEntriesForPlayersAsync(s_board, null, TimeScope.AllTime)) },
            { "Leaderboards.LoadImageAsync", Param("leaderboard", () => Leaderboards.LoadImageAsync(null)) },
            { "Leaderboards.LoadPreviousOccurrenceAsync", Param("leaderboard", () => Leaderboards.LoadPreviousOccurrenceAsync(null)) },
            { "Account.ReportAchievementAsync", Param("identifier", () => Account.ReportAchievementAsync(null, 100)) },
            { "Account.LoadPlayerNamesAsync", Param("playerIds", () => Account.LoadPlayerNamesAsync(null)) },
            { "Device.Initialize", Param("name", () => Device.Initialize(null)) },
            { "Simulation.Act", Param("json", () => Simulation.Act(null)) },
            { "Simulation.ChangePlayer", Param("gamePlayerId", () => Simulation.ChangePlayer(null)) },
            { "Simulation.FailNext", Param("operation", () => Simulation.FailNext(null)) },
        };

        static KeyValuePair<string, Action> Param(string name, Action call) { return new KeyValuePair<string, Action>(name, call); }

        static IEnumerable<string> CallNames { get { return s_calls.Keys; } }

        [TestCaseSource("CallNames")]
        public void ANullArgumentThrowsArgumentNullExceptionBeforeThePlugInSeesIt(string name)
        {
            SignIn();
            s_board = Simulation.Run(Leaderboards.LoadAsync(new[] { "weekly_best" })).Single();
            Cloud.SetInt("coins", 5);
            string before = Simulation.Snapshot();
            int lines = LogSnapshot().Count;

            var thrown = Assert.Throws<ArgumentNullException>(() => s_calls[name].Value());
            Assert.AreEqual(s_calls[name].Key, thrown.ParamName);
            Assert.AreEqual(0, Simulation.PendingCount, "no request was queued");
            Assert.AreEqual(before, Simulation.Snapshot(), "the world is as it was");
            Assert.AreEqual(lines, LogSnapshot().Count, "the plug-in logged nothing");
            CollectionAssert.AreEqual(new[] { "coins" }, Cloud.Keys);
        }

        [Test]
        public void ANullKeyLeavesNothingBehindThatAGetterCouldReadBack()
        {
            // What the plug-in did with a null key: stored out of sight of Keys, yet read back by GetInt(null).
            Assert.Throws<ArgumentNullException>(() => Cloud.SetInt(null, 5));
            Assert.Throws<ArgumentNullException>(() => Cloud.SetString("k", null));
            CollectionAssert.IsEmpty(Cloud.Keys);
            Assert.AreEqual(0, Cloud.GetInt(""));
            Assert.IsNull(Cloud.GetString("k"));
            // An empty key and an empty text are values like any other.
            Cloud.SetString("k", "");
            Cloud.SetInt("", 3);
            Assert.AreEqual("", Cloud.GetString("k"));
            Assert.AreEqual(3, Cloud.GetInt(""));
            CollectionAssert.AreEquivalent(new[] { "k", "" }, Cloud.Keys);
        }

        [Test]
        public void SubmittingForTheLocalPlayerWhenSignedOutIsThePlugInsRefusalNotANullArgument()
        {
            SignIn();
            Leaderboard weekly = Simulation.Run(Leaderboards.LoadAsync(new[] { "weekly_best" })).Single();
            Simulation.SignOut();
            Simulation.Pump();
            var failure = Assert.Throws<RequestException>(() => Simulation.Run(Leaderboards.SubmitScoreAsync(weekly, 10)));
            Assert.AreEqual("SubmitScoreToLeaderboard", failure.Request);
            failure = Assert.Throws<RequestException>(() => Simulation.Run(Leaderboards.SubmitScoreAsync(new[] { "weekly_best" }, 10)));
            Assert.AreEqual("SubmitScoreToLeaderboards", failure.Request);
        }
    }
}
