using System;
using System.Linq;
using NUnit.Framework;

namespace QZMacCore.Tests
{
    [TestFixture]
    public class FriendsTests : SimulationFixture
    {
        // The default world: Ann's friends are Bob and Cat; she played with Dan and Bob lately.
        static string[] Names(System.Collections.Generic.IList<Player> players)
        {
            return players.Select(p => p.Identifier + " " + p.DisplayName).ToArray();
        }

        [Test]
        public void TheFirstLoadAsksThePlayerAndTheFriendsAreRegisteredPlayers()
        {
            SignIn();
            Assert.IsTrue(Friends.IsAvailable);
            Assert.AreEqual(FriendsAuthorizationStatus.NotDetermined, Simulation.Run(Friends.GetAuthorizationStatusAsync()));
            CollectionAssert.AreEqual(new[] { "A:_bob Bob", "A:_cat Cat" }, Names(Simulation.Run(Friends.LoadAsync())));
            Assert.AreEqual(FriendsAuthorizationStatus.Authorized, Simulation.Run(Friends.GetAuthorizationStatusAsync()));
            Assert.AreEqual("Cat", GameCenter.GetPlayer("A:_cat").DisplayName);
            CollectionAssert.AreEqual(new[] { "A:_cat Cat" }, Names(Simulation.Run(Friends.LoadAsync(new[] { "A:_dan", "T:_cat" }))));
        }

        [Test]
        public void ADeniedOrRestrictedListFailsWithItsStatusAndRecentPlayersStillLoad()
        {
            SignIn();
            Simulation.Run(Friends.LoadAsync());
            foreach (FriendsAuthorizationStatus status in new[] { FriendsAuthorizationStatus.Denied, FriendsAuthorizationStatus.Restricted })
            {
                Simulation.SetFriendsAuthorization(status);
                var refused = Assert.Throws<FriendsAccessException>(() => Simulation.Run(Friends.LoadAsync()));
                Assert.AreEqual(status, refused.Status);
                Assert.AreEqual(status == FriendsAuthorizationStatus.Denied ? GameCenterErrorCode.FriendListDenied
                    : GameCenterErrorCode.FriendListRestricted, refused.GameCenterError);
                Assert.AreEqual("LoadFriends", refused.Request);
            }
            Assert.AreEqual("Bob", GameCenter.GetPlayer("A:_bob").DisplayName, "the earlier friends stay registered");
            CollectionAssert.AreEqual(new[] { "A:_dan Dan", "A:_bob Bob" }, Names(Simulation.Run(Friends.LoadRecentAsync())));
            CollectionAssert.AreEqual(new[] { "A:_bob Bob", "A:_cat Cat" }, Names(Simulation.Run(Friends.LoadChallengeableAsync())));
        }

        [Test]
        public void AQuestionLeftOpenAnswersOnceThePlayerDoes()
        {
            Simulation.LoadWorld("{\"players\": [{\"gamePlayerID\": \"A:_bob\", \"displayName\": \"Bob\"}], \"friends\": [\"A:_bob\"], " +
                                 "\"friendsAuthorization\": {\"status\": \"notDetermined\", \"prompt\": \"wait\"}}");
            SignIn();
            var load = Friends.LoadAsync(TimeSpan.FromMinutes(5));
            Simulation.Pump();
            Assert.IsFalse(load.IsCompleted);
            StringAssert.Contains("\"promptShown\":true", Simulation.Snapshot());
            Simulation.AnswerFriendsPrompt(false);
            var refused = Assert.Throws<FriendsAccessException>(() => Simulation.Run(load));
            Assert.AreEqual(FriendsAuthorizationStatus.Denied, refused.Status);
        }

        [Test]
        public void WithoutTheUsageDescriptionOrBeforeMacOS113TheListIsRefusedWithTheReason()
        {
            Simulation.LoadWorld("{\"system\": {\"friendListUsageDescription\": null}}");
            SignIn();
            var missing = Assert.Throws<RequestException>(() => Simulation.Run(Friends.LoadAsync()));
            Assert.IsNotInstanceOf<FriendsAccessException>(missing);
            Assert.AreEqual(GameCenterErrorCode.FriendListDescriptionMissing, missing.GameCenterError);
            StringAssert.Contains("NSGKFriendListUsageDescription", missing.Reason);

            Simulation.SetSystemVersion("11.2");
            Assert.IsFalse(Friends.IsAvailable);
            var old = Assert.Throws<RequestException>(() => Simulation.Run(Friends.GetAuthorizationStatusAsync()));
            Assert.AreEqual(PluginErrorCode.NotSupported, old.PluginError);
            Assert.AreEqual(0, Simulation.Run(Friends.LoadRecentAsync()).Count, "the world has no recent players");
        }

        [Test]
        public void NullsAndSeparatorsInChosenIdsAreRefusedBeforeTheCall()
        {
            Assert.Throws<ArgumentNullException>(() => Friends.LoadAsync((string[])null));
            Assert.Throws<ArgumentException>(() => Friends.LoadAsync(new[] { "A:_bob", null }));
            Assert.Throws<ArgumentException>(() => Friends.LoadAsync(new[] { "A:_bob" + Plugin.Separator + "A:_cat" }));
        }

        [Test]
        public void TheFriendsPageOpensFromMacOS12()
        {
            SignIn();
            Simulation.SetSystemVersion("11.5");
            Assert.IsFalse(Friends.IsFriendsPageAvailable);
            Friends.ShowFriendsPage();
            Assert.IsFalse(Dashboard.IsPresentingGameCenter);
            Simulation.SetSystemVersion("12.0");
            Friends.ShowFriendsPage();
            Assert.IsTrue(Dashboard.IsPresentingGameCenter);
            StringAssert.Contains("\"viewState\":5", Simulation.Snapshot());
            Simulation.CloseGameCenterView();
            Assert.IsFalse(Dashboard.IsPresentingGameCenter);
        }
    }
}
