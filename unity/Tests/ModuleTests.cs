using System;
using System.Collections.Generic;
using System.Linq;
using System.Text;
using System.Threading;
using NUnit.Framework;

namespace QZMacCore.Tests
{
    [TestFixture]
    public class SignInTests : SimulationFixture
    {
        [Test]
        public void ASignInWindowAnswersFalseFirstAndTheLaterVerdictArrivesAsAnEvent()
        {
            QZSimulation.LoadWorld("{\"localPlayer\": {\"authenticated\": false, \"signIn\": \"viewController\", \"gamePlayerID\": \"A:_zoe\", \"displayName\": \"Zoe\"}}");
            var verdicts = new List<bool>();
            QZGameCenter.AuthenticationChanged += verdicts.Add;
            Assert.IsFalse(QZSimulation.Run(QZGameCenter.SignInAsync()), "the window is up");
            StringAssert.Contains("\"view\":\"signIn\"", QZSimulation.Snapshot());
            QZSimulation.CompleteSignIn();
            QZSimulation.Pump();
            CollectionAssert.AreEqual(new[] { false, true }, verdicts);
            Assert.IsTrue(QZSimulation.Run(QZGameCenter.SignInAsync()), "later calls answer with the current state");
            Assert.AreEqual("Zoe", QZGameCenter.LocalPlayer.DisplayName);
        }

        [Test]
        public void SignInThatNeverAnswersTimesOut()
        {
            QZSimulation.LoadWorld("{\"localPlayer\": {\"authenticated\": false, \"signIn\": \"never\"}}");
            var signIn = QZGameCenter.SignInAsync(TimeSpan.FromMilliseconds(30));
            Assert.Throws<TimeoutException>(() => QZSimulation.Run(signIn));
            Assert.IsFalse(QZGameCenter.IsAuthenticated);
            Assert.IsNull(QZGameCenter.GamePlayerID);
            Assert.IsTrue(QZGameCenter.IsUnderage, "the restriction queries answer true when the platform cannot tell");
        }

        [Test]
        public void APlayerChangeNamesTheRegisteredIdentifier()
        {
            SignIn();
            var changed = new List<string>();
            QZGameCenter.PlayerChanged += changed.Add;
            QZSimulation.ChangePlayer("A:_ann");
            CollectionAssert.AreEqual(new[] { "A:_ann" }, changed);
        }
    }

    [TestFixture]
    public class LeaderboardTests : SimulationFixture
    {
        QZLeaderboard Weekly()
        {
            SignIn();
            return QZSimulation.Run(QZLeaderboards.LoadAsync(new[] { "weekly_best" })).Single();
        }

        [Test]
        public void ThePreviousOccurrenceHasItsOwnDatesAndEntries()
        {
            QZLeaderboard weekly = Weekly();
            QZLeaderboard previous = QZSimulation.Run(QZLeaderboards.LoadPreviousOccurrenceAsync(weekly));
            Assert.IsTrue(previous.IsPreviousOccurrence);
            Assert.AreEqual("weekly_best", previous.Id);
            Assert.AreEqual(new DateTime(2024, 2, 26, 9, 0, 0, DateTimeKind.Utc), previous.StartDate);
            Assert.AreEqual(new DateTime(2024, 3, 4, 9, 0, 0, DateTimeKind.Utc), previous.NextStartDate);

            QZLeaderboardEntries entries = QZSimulation.Run(
                QZLeaderboards.LoadEntriesAsync(previous, QZPlayerScope.Global, QZTimeScope.AllTime, 1, 10));
            CollectionAssert.AreEqual(new[] { "Cat 140", "Ann 110", "Bob 70" },
                entries.Entries.Select(e => e.Player.DisplayName + " " + e.Score).ToArray());
            Assert.IsTrue(entries.Entries[1].IsLocalPlayer);
            Assert.AreEqual("Ann", entries.LocalEntry.Player.DisplayName);
        }

        [Test]
        public void ALeaderboardWithoutPreviousOccurrenceAnswersNull()
        {
            SignIn();
            QZLeaderboard high = QZSimulation.Run(QZLeaderboards.LoadAsync(new[] { "high_score" })).Single();
            Assert.IsNull(high.StartDate);
            Assert.IsNull(QZSimulation.Run(QZLeaderboards.LoadPreviousOccurrenceAsync(high)));
        }

        [Test]
        public void ImagesAndPhotosComeWithTheirPixelSize()
        {
            QZLeaderboard weekly = Weekly();
            QZImage image = QZSimulation.Run(QZLeaderboards.LoadImageAsync(weekly));
            Assert.AreEqual(512, image.PixelWidth);
            Assert.AreEqual(512, image.PixelHeight);
            CollectionAssert.AreEqual(new byte[] { 0x89, (byte)'P', (byte)'N', (byte)'G' }, image.TryGetBytes().Take(4).ToArray());

            QZImage photo = QZSimulation.Run(QZGameCenter.LoadPhotoAsync(QZGameCenter.LocalPlayer));
            Assert.AreEqual(64, photo.PixelWidth);
            QZImage small = QZSimulation.Run(QZGameCenter.LoadPhotoAsync(QZGameCenter.LocalPlayer, QZPhotoSize.Small));
            Assert.AreEqual(32, small.PixelHeight, "the small photo is half the normal one");
            var missing = Assert.Throws<QZRequestException>(() => QZSimulation.Run(QZGameCenter.LoadPhotoAsync("A:_nobody")));
            StringAssert.StartsWith("[GameCenterLocalPlayer] [Native] Unity_LoadPhotoForSize - Player not found with identifier:A:_nobody.", missing.Reason);
        }

        [Test]
        public void AScoreToSeveralLeaderboardsAndForAnEntrysPlayer()
        {
            QZLeaderboard weekly = Weekly();
            QZSimulation.Run(QZLeaderboards.SubmitScoreAsync(new[] { "high_score", "weekly_best" }, 1600));
            QZLeaderboardEntry bob = QZSimulation.Run(
                QZLeaderboards.LoadEntriesAsync(weekly, QZPlayerScope.Global, QZTimeScope.AllTime, 1, 10)).Entries
                .Single(e => e.Player != null && e.Player.DisplayName == "Bob");
            QZSimulation.Run(QZLeaderboards.SubmitScoreAsync(weekly, 2000, 5, bob.PlayerIdentifier));
            string snapshot = QZSimulation.Snapshot();
            StringAssert.Contains("\"leaderboard\":\"high_score\",\"player\":\"A:_ann\",\"score\":1600", snapshot.Replace(" ", ""));
            StringAssert.Contains("\"player\":\"A:_bob\",\"score\":2000", snapshot.Replace(" ", ""));
        }

        [Test]
        public void EntriesForChosenPlayersHaveNoTotal()
        {
            QZLeaderboard weekly = Weekly();
            QZLeaderboardEntries mine = QZSimulation.Run(
                QZLeaderboards.LoadEntriesForPlayersAsync(weekly, new[] { QZGameCenter.GamePlayerID }, QZTimeScope.AllTime));
            Assert.IsNull(mine.TotalPlayerCount);
            Assert.AreEqual(95, mine.LocalEntry.Score);
            CollectionAssert.AreEqual(new[] { "Ann 95" }, mine.Entries.Select(e => e.Player.DisplayName + " " + e.Score).ToArray());
        }

        [Test]
        public void EntriesForChosenPlayersCanNameAnEntrysPlayer()
        {
            QZLeaderboard weekly = Weekly();
            QZLeaderboardEntry fay = QZSimulation.Run(
                QZLeaderboards.LoadEntriesAsync(weekly, QZPlayerScope.Global, QZTimeScope.AllTime, 1, 10)).Entries
                .Single(e => e.Player != null && e.Player.DisplayName == "Fay");
            QZLeaderboardEntries chosen = QZSimulation.Run(QZLeaderboards.LoadEntriesForPlayersAsync(
                weekly, new[] { QZGameCenter.GamePlayerID, fay.PlayerIdentifier }, QZTimeScope.AllTime));
            CollectionAssert.AreEqual(new[] { "Ann 95", "Fay 95" },
                chosen.Entries.Select(e => e.Player.DisplayName + " " + e.Score).ToArray());
            Assert.Throws<ArgumentException>(() => QZLeaderboards.LoadEntriesForPlayersAsync(
                weekly, new[] { "a" + QZPlugin.Separator + "b" }, QZTimeScope.AllTime));
        }

        [Test]
        public void ANotSignedInPlayersRequestsFailWithTheReason()
        {
            QZLeaderboard weekly = Weekly();
            QZSimulation.SignOut();
            var failure = Assert.Throws<QZRequestException>(() => QZSimulation.Run(
                QZLeaderboards.LoadEntriesAsync(weekly, QZPlayerScope.Global, QZTimeScope.AllTime, 1, 10)));
            StringAssert.StartsWith("[GameCenterLeaderboard] [Native] Unity_LoadEntriesForPlayerScope - Player is not authenticated to GC.", failure.Reason);
            Assert.IsFalse(QZLeaderboards.IsAvailable);
            Assert.AreEqual(-1, QZLeaderboards.LastTotalPlayerCount);
        }

        [Test]
        public void ADeinitialisedModuleIsInitialisedAgainOnNextUse()
        {
            QZLeaderboard weekly = Weekly();
            QZLeaderboards.Deinitialise();
            Assert.Throws<QZRequestException>(() => QZSimulation.Run(QZLeaderboards.LoadImageAsync(weekly)),
                "the caches went with the module: the old leaderboard is not found");
            Assert.AreEqual(2, QZSimulation.Run(QZLeaderboards.LoadAsync()).Count);
        }
    }

    [TestFixture]
    public class AccountTests : SimulationFixture
    {
        [Test]
        public void IdentityVerificationReadsTheRecordAndGivesItsTextsBack()
        {
            SignIn();
            var first = QZAccount.VerifyIdentityAsync(true);
            var second = QZAccount.VerifyIdentityAsync();
            Assert.AreEqual(1, QZSimulation.PendingCount, "a second caller shares the running verification");
            QZSimulation.Pump();
            QZIdentityVerification identity = first.Result;
            Assert.AreSame(identity, second.Result);
            // The default world signs for real (IdentityRoadTests checks the signature).
            StringAssert.StartsWith("file:///", identity.PublicKeyUrl);
            StringAssert.EndsWith("/identity.cer", identity.PublicKeyUrl);
            Assert.AreEqual(256, identity.Signature.Length);
            Assert.AreEqual(32, identity.Salt.Length);
            Assert.AreEqual(1709726400000UL, identity.Timestamp);
            Assert.AreEqual("A:_ann", QZAccount.AccountId, "the verification chose the game player ID");
            unsafe
            {
                Native.AuthenticationData* record = Native.QZNative.QZGetAuthenticationData();
                Assert.AreEqual(IntPtr.Zero, record->publicKeyUrl, "the text was taken and freed");
                Assert.AreEqual(256, record->signatureLength, "the plug-in's own buffers stay");
            }
        }

        [Test]
        public void IdentityVerificationFailsWithThePlatformsErrorOrWhenSignedOut()
        {
            SignIn();
            QZSimulation.FailNext("fetchItemsForIdentityVerificationSignature", "GKErrorDomain", 15, "The requested operation could not be completed because this application is not recognized by Game Center.");
            var failure = Assert.Throws<QZRequestException>(() => QZSimulation.Run(QZAccount.VerifyIdentityAsync()));
            StringAssert.Contains("not recognized by Game Center", failure.Reason);

            QZSimulation.SignOut();
            var signedOut = Assert.Throws<QZRequestException>(() => QZSimulation.Run(QZAccount.VerifyIdentityAsync()));
            Assert.AreEqual("the player is not signed in to Game Center", signedOut.Reason);
            Assert.IsNull(QZAccount.AccountId);
            Assert.IsFalse(QZAccount.IsLoggedIn);
        }

        [Test]
        public void PlayerNameRequestsAreAnsweredInTurn()
        {
            SignIn();
            var first = QZAccount.LoadPlayerNamesAsync(new[] { "A:_bob", "A:_cat" });
            var second = QZAccount.LoadPlayerNamesAsync(new[] { "A:_dan" });
            Assert.AreEqual(1, QZSimulation.PendingCount, "the second waits for the first's message");
            QZSimulation.Pump();
            CollectionAssert.AreEqual(new[] { "T:_bob|Bob", "T:_cat|Cat" }, first.Result.Select(n => n.ToString()).ToArray());
            CollectionAssert.AreEqual(new[] { "T:_dan|Dan" }, second.Result.Select(n => n.ToString()).ToArray());
        }

        [TestCase("", new string[0])]
        [TestCase("A1|Ann,B2|Bob", new[] { "A1=Ann", "B2=Bob" })]
        [TestCase("A1|Smith, Jo,B2|Bo|b", new[] { "A1=Smith, Jo", "B2=Bo|b" })]
        [TestCase("A1|", new[] { "A1=" })]
        public void PlayerNamesAreReadWithNamesHoldingCommasAndBars(string payload, string[] expected)
        {
            CollectionAssert.AreEqual(expected, QZAccount.ParsePlayerNames(payload).Select(n => n.Id + "=" + n.DisplayName).ToArray());
        }
    }

    [TestFixture]
    public class CloudTests : SimulationFixture
    {
        [Test]
        public void TypedValuesKeysAndRemoval()
        {
            QZCloud.SetInt("coins", -5);
            QZCloud.SetFloat("volume", 0.1f);
            QZCloud.SetBool("tutorialDone", true);
            QZCloud.SetString("name", "Zoë");
            Assert.AreEqual(-5, QZCloud.GetInt("coins"));
            Assert.AreEqual(0.1f, QZCloud.GetFloat("volume"));
            Assert.IsTrue(QZCloud.GetBool("tutorialDone"));
            Assert.AreEqual("Zoë", QZCloud.GetString("name"));
            CollectionAssert.AreEquivalent(new[] { "coins", "volume", "tutorialDone", "name" }, QZCloud.Keys);
            QZCloud.Remove("coins");
            Assert.AreEqual(0, QZCloud.GetInt("coins"));
            Assert.IsNull(QZCloud.GetString("coins"));
            Assert.IsTrue(QZCloud.Synchronize());
        }

        [Test]
        public void ChangesCarryTheirReasonAndKeys()
        {
            var changes = new List<QZCloudChange>();
            QZCloud.Changed += changes.Add;
            QZSimulation.ChangeCloudExternally(new Dictionary<string, object> { { "coins", 7 }, { "name", "Bob" } }, new[] { "old" },
                QZCloudChangeReason.AccountChange);
            // Over the store's quota: the platform reports the key it refused, later.
            QZCloud.SetString("big", new string('x', 2 << 20));
            Assert.AreEqual(1, changes.Count);
            QZSimulation.Pump();
            Assert.AreEqual(2, changes.Count);
            Assert.AreEqual(QZCloudChangeReason.AccountChange, changes[0].Reason);
            CollectionAssert.AreEquivalent(new[] { "coins", "name", "old" }, changes[0].Keys);
            Assert.AreEqual(QZCloudChangeReason.QuotaViolationChange, changes[1].Reason);
            CollectionAssert.AreEqual(new[] { "big" }, changes[1].Keys);
            Assert.AreEqual(7, QZCloud.GetInt("coins"));
        }
    }

    [TestFixture]
    public class PresentationAndDeviceTests : SimulationFixture
    {
        [Test]
        public void TheDashboardIsShownUntilThePlayerClosesIt()
        {
            SignIn();
            QZDashboard.ShowGameCenter();
            Assert.IsTrue(QZDashboard.IsPresentingGameCenter);
            QZSimulation.CloseGameCenterView();
            Assert.IsFalse(QZDashboard.IsPresentingGameCenter);
        }

        [Test]
        public void AchievementsAreReportedAndTheirPageShown()
        {
            SignIn();
            QZAccount.ReportAchievement("first_win", 100f);
            QZAccount.ReportAchievement("ten_wins", 40f);
            QZSimulation.Pump();
            string snapshot = QZSimulation.Snapshot().Replace(" ", "");
            StringAssert.Contains("{\"identifier\":\"first_win\",\"percentComplete\":100.0,\"showsCompletionBanner\":true}", snapshot);
            StringAssert.Contains("{\"identifier\":\"ten_wins\",\"percentComplete\":40.0,\"showsCompletionBanner\":false}", snapshot);
            QZAccount.ShowAchievementPage();
            StringAssert.Contains("\"view\":\"gameCenter\"", QZSimulation.Snapshot().Replace(" ", ""));
        }

        [Test]
        public void TheAccessPointIsShownMeasuredAndHidden()
        {
            Assert.IsTrue(QZAccessPoint.IsAvailable);
            Assert.AreEqual(new QZRect(0, 0, 0, 0), QZAccessPoint.Frame, "no window before the first show");
            QZAccessPoint.Show(QZAccessPointLocation.TopTrailing, true);
            Assert.IsTrue(QZAccessPoint.IsShown);
            QZRect frame = QZAccessPoint.Frame;
            Assert.AreEqual(48, frame.Width);
            Assert.AreEqual(48, frame.Height);
            QZAccessPoint.Hide();
            Assert.IsFalse(QZAccessPoint.IsShown);

            QZSimulation.SetSystemVersion("10.15.7");
            Assert.IsFalse(QZAccessPoint.IsAvailable);
            Assert.AreEqual(new QZRect(-1, -1, -1, -1), QZAccessPoint.Frame);
            Assert.IsTrue(QZLeaderboards.IsOlderAPI);
        }

        [Test]
        public void TheMachinesFacts()
        {
            QZDevice.Initialise("Core");
            Assert.AreEqual("en_GB", QZDevice.LocaleIdentifier);
            Assert.AreEqual("en-GB", QZDevice.LanguageCode);
            Assert.AreEqual("GB", QZDevice.CountryCode);
            Assert.AreEqual("19103744", QZDevice.ClientCode, "1.2.3 as the platform packs it: 0x01238000");
            QZDevice.RequestReview();
            StringAssert.Contains("\"reviewRequests\":1", QZSimulation.Snapshot().Replace(" ", ""));
        }
    }

    [TestFixture]
    public class JoinTests
    {
        const string S = QZPlugin.Separator;

        [Test]
        public void AnEntryWhoseFormattedScoreHoldsTheSeparatorIsReadWhole()
        {
            QZLeaderboardEntry entry = QZLeaderboardEntry.Parse("18446744073709551615" + S + "2024-03-05T10:00:00Z" + S + "1" + S + "200 pts" + S + "3" + S + "-5" + S + "false");
            Assert.AreEqual(ulong.MaxValue, entry.Context);
            Assert.AreEqual("1" + S + "200 pts", entry.FormattedScore);
            Assert.AreEqual(3, entry.Rank);
            Assert.AreEqual(-5, entry.Score);
            Assert.AreEqual(new DateTime(2024, 3, 5, 10, 0, 0, DateTimeKind.Utc), entry.Date);
        }

        [TestCase("a" + S + "b")]
        [TestCase("0" + S + "date" + S + "f" + S + "1" + S + "2" + S + "maybe")]
        public void AMalformedEntryIsAFormatError(string join)
        {
            Assert.Throws<FormatException>(() => QZLeaderboardEntry.Parse(join));
        }

        [Test]
        public void ALeaderboardOfTheOlderInterfaceHasNoTypeDatesOrDuration()
        {
            QZLeaderboard board = QZLeaderboard.Parse("classic" + S + "(null)" + S + "(null)" + S + "" + S + "(null)" + S + "(null)" + S + "(null)", false);
            Assert.AreEqual("classic", board.Id);
            Assert.IsNull(board.Title);
            Assert.IsNull(board.Type);
            Assert.IsNull(board.GroupIdentifier);
            Assert.IsNull(board.StartDate);
            Assert.IsNull(board.Duration);
            Assert.Throws<FormatException>(() => QZLeaderboard.Parse("one" + S + "two", false));
        }

        [Test]
        public void APlayersDisplayNameMayHoldTheSeparator()
        {
            QZPlayer player = QZPlayer.Parse("id", "A:_x" + S + "Odd" + S + "Name");
            Assert.AreEqual("A:_x", player.GamePlayerID);
            Assert.AreEqual("Odd" + S + "Name", player.DisplayName);
        }
    }
}
