using System;
using System.Collections.Generic;
using System.Linq;
using NUnit.Framework;

namespace QZMacCore.Tests
{
    /// <summary>Achievements through the package: progress, descriptions by macOS version, images, reset and failures.</summary>
    [TestFixture]
    public class AchievementTests : SimulationFixture
    {
        const string AchievementWorld = @"{
          ""localPlayer"": {""gamePlayerID"": ""A:_ann"", ""displayName"": ""Ann""},
          ""achievements"": [
            {""id"": ""first_win"", ""title"": ""First \u001f Win \\ or not"", ""achievedDescription"": ""You won."",
             ""unachievedDescription"": ""Win a race."", ""maximumPoints"": 10, ""groupIdentifier"": ""grp.racing"",
             ""rarityPercent"": 42.5, ""releaseState"": 2, ""activityIdentifier"": ""race"",
             ""activityProperties"": {""track"": ""oval""}, ""image"": {""width"": 64, ""height"": 32}},
            {""id"": ""secret"", ""title"": ""Secret\nLap"", ""hidden"": true, ""replayable"": true, ""maximumPoints"": 20},
            ""bare""]}";

        protected override string World { get { return AchievementWorld; } }

        [Test]
        public void ProgressLoadsAsReportedAndIsEmptyForAPlayerWhoReportedNothing()
        {
            Assert.AreEqual(0, Simulation.Run(Achievements.LoadAsync()).Count);
            Simulation.Run(Account.ReportAchievementAsync("first_win", 99.5f));
            Simulation.Run(Account.ReportAchievementAsync("bare", 150f));
            IList<Achievement> loaded = Simulation.Run(Achievements.LoadAsync());
            Assert.AreEqual(new[] { "first_win 99.5 False False", "bare 100 True True" },
                loaded.Select(a => a.Identifier + " " + a.PercentComplete + " " + a.IsCompleted + " " + a.ShowsCompletionBanner).ToArray());
            Assert.AreEqual(new DateTime(2024, 3, 6, 12, 0, 0, DateTimeKind.Utc), loaded[0].LastReportedDate);
            Assert.AreEqual("A:_ann", loaded[0].PlayerId);
        }

        [Test]
        public void DescriptionsReadEveryFieldTheRunningMacOSHasWithSeparatorsAndBackslashesInTheirTexts()
        {
            Simulation.SetSystemVersion("26.0");
            IList<AchievementDescription> descriptions = Simulation.Run(Achievements.LoadDescriptionsAsync());
            Assert.AreEqual(new[] { "first_win", "secret", "bare" }, descriptions.Select(d => d.Identifier).ToArray());
            AchievementDescription first = descriptions[0];
            Assert.AreEqual(new object[] { "grp.racing", "First \u001f Win \\ or not", "You won.", "Win a race.", 10L, false, false,
                    42.5, AchievementReleaseState.Prereleased, "race" },
                new object[] { first.GroupIdentifier, first.Title, first.AchievedDescription, first.UnachievedDescription,
                    first.MaximumPoints, first.IsHidden, first.IsReplayable, first.RarityPercent, first.ReleaseState,
                    first.ActivityIdentifier });
            Assert.AreEqual(new Dictionary<string, string> { { "track", "oval" } }, first.ActivityProperties);
            AchievementDescription secret = descriptions[1];
            Assert.AreEqual(new object[] { "Secret\nLap", true, true, null, null },
                new object[] { secret.Title, secret.IsHidden, secret.IsReplayable, secret.AchievedDescription, secret.RarityPercent });

            Simulation.SetSystemVersion("10.14");
            first = Simulation.Run(Achievements.LoadDescriptionsAsync())[0];
            Assert.AreEqual(new object[] { null, null, null, null },
                new object[] { first.RarityPercent, first.ReleaseState, first.ActivityIdentifier, first.ActivityProperties });
        }

        [Test]
        public void ImagesLoadOnDemandAndADescriptionWithoutOneGivesNull()
        {
            IList<AchievementDescription> descriptions = Simulation.Run(Achievements.LoadDescriptionsAsync());
            ImageData image = Simulation.Run(descriptions[0].LoadImageAsync());
            Assert.AreEqual(new[] { 64, 32 }, new[] { image.PixelWidth, image.PixelHeight });
            Assert.AreEqual(0x89, image.TryGetBytes()[0]);
            Assert.IsNull(Simulation.Run(descriptions[2].LoadImageAsync()));

            ImageData completed = Achievements.PlaceholderImage(true);
            ImageData incomplete = Achievements.PlaceholderImage(false);
            Assert.AreEqual(new[] { 128, 128 }, new[] { completed.PixelWidth, completed.PixelHeight });
            Assert.AreNotEqual(completed.Text, incomplete.Text);
        }

        [Test]
        public void ResetClearsProgressAndHidesHiddenAchievementsAgain()
        {
            Simulation.Run(Account.ReportAchievementAsync("secret", 10f));
            Assert.IsFalse(Simulation.Run(Achievements.LoadDescriptionsAsync())[1].IsHidden);
            Simulation.Run(Achievements.ResetAsync());
            Assert.AreEqual(0, Simulation.Run(Achievements.LoadAsync()).Count);
            Assert.IsTrue(Simulation.Run(Achievements.LoadDescriptionsAsync())[1].IsHidden);
        }

        [Test]
        public void FailuresAreRequestExceptionsWithTheirReason()
        {
            // A deinitialise forgets the loaded descriptions: their images are loaded after the next load.
            AchievementDescription first = Simulation.Run(Achievements.LoadDescriptionsAsync())[0];
            GameCenter.Deinitialize();
            var unknown = Assert.Throws<RequestException>(() => Simulation.Run(first.LoadImageAsync()));
            Assert.AreEqual(new object[] { "LoadAchievementDescriptionImage", PluginErrorCode.NotFound },
                new object[] { unknown.Request, unknown.PluginError });

            Simulation.FailNext("resetAchievements");
            var failed = Assert.Throws<RequestException>(() => Simulation.Run(Achievements.ResetAsync()));
            Assert.AreEqual(GameCenterErrorCode.CommunicationsFailure, failed.GameCenterError);

            Simulation.SignOut();
            foreach (Func<System.Threading.Tasks.Task> request in new Func<System.Threading.Tasks.Task>[]
                     { () => Achievements.LoadAsync(), () => Achievements.LoadDescriptionsAsync(), () => Achievements.ResetAsync() })
            {
                var signedOut = Assert.Throws<RequestException>(() => Simulation.Run(request()));
                Assert.AreEqual(PluginErrorCode.NotAuthenticated, signedOut.PluginError);
            }
            Assert.Throws<ArgumentNullException>(() => Achievements.LoadImageAsync(null));
        }
    }
}
