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
    public class SignInTests : SimulationFixture
    {
        [Test]
        public void ASignInWindowAnswersFalseFirstAndTheLaterVerdictArrivesAsAnEvent()
        {
            Simulation.LoadWorld("{\"localPlayer\": {\"authenticated\": false, \"signIn\": \"viewController\", \"gamePlayerID\": \"A:_zoe\", \"displayName\": \"Zoe\"}}");
            var verdicts = new List<bool>();
            GameCenter.AuthenticationChanged += verdicts.Add;
            Assert.IsFalse(Simulation.Run(GameCenter.SignInAsync()), "the window is up");
            StringAssert.Contains("\"view\":\"signIn\"", Simulation.Snapshot());
            Simulation.CompleteSignIn();
            Simulation.Pump();
            CollectionAssert.AreEqual(new[] { false, true }, verdicts);
            Assert.IsTrue(Simulation.Run(GameCenter.SignInAsync()), "later calls answer with the current state");
            Assert.AreEqual("Zoe", GameCenter.LocalPlayer.DisplayName);
        }

        // The continuation of the first await runs inline (no synchronisation context), completes the
        // sign-in and pumps: the events still come in the order the states happened, each before the
        // continuations that await it, while IsAuthenticated agrees with the latest one.
        [Test]
        public void AuthenticationChangedComesInOrderAndBeforeTheAwaitingCode()
        {
            Simulation.LoadWorld("{\"localPlayer\": {\"authenticated\": false, \"signIn\": \"viewController\", \"gamePlayerID\": \"A:_zoe\", \"displayName\": \"Zoe\"}}");
            var seen = new List<string>();
            GameCenter.AuthenticationChanged += signedIn => seen.Add("event " + signedIn + " (authenticated " + GameCenter.IsAuthenticated + ")");
            GameCenter.AuthenticationChanged += signedIn => seen.Add("second handler " + signedIn);
            Func<Task> play = async () =>
            {
                bool first = await GameCenter.SignInAsync();
                seen.Add("continuation " + first);
                Simulation.CompleteSignIn();
                Simulation.Pump();
                seen.Add("after the pump");
            };
            Simulation.Run(play());
            CollectionAssert.AreEqual(new[]
            {
                "event False (authenticated False)", "second handler False", "continuation False",
                "event True (authenticated True)", "second handler True", "after the pump",
            }, seen);
        }

        [Test]
        public void AHandlerThatMakesThePlatformAnswerAgainDoesNotReorderTheOtherHandlers()
        {
            Simulation.LoadWorld("{\"localPlayer\": {\"authenticated\": false, \"signIn\": \"viewController\", \"gamePlayerID\": \"A:_zoe\", \"displayName\": \"Zoe\"}}");
            var seen = new List<string>();
            GameCenter.AuthenticationChanged += signedIn =>
            {
                seen.Add("first " + signedIn);
                if (signedIn) return;
                Simulation.CompleteSignIn();
                Simulation.Pump();
            };
            GameCenter.AuthenticationChanged += signedIn => seen.Add("second " + signedIn);
            Simulation.Run(GameCenter.SignInAsync());
            CollectionAssert.AreEqual(new[] { "first False", "second False", "first True", "second True" }, seen);
        }

        // A handler that makes the platform answer again inside the first verdict's event: the task
        // still answers the first verdict, the event hears both, and the state is the later one.
        [TestCase("silent", "signOut", true, new[] { true, false }, false)]
        [TestCase("viewController", "completeSignIn", false, new[] { false, true }, true)]
        public void SignInAnswersTheFirstVerdictWhenAHandlerChangesItMeanwhile(string signIn, string action, bool answer,
            bool[] verdicts, bool finallySignedIn)
        {
            Simulation.LoadWorld("{\"localPlayer\": {\"authenticated\": false, \"signIn\": \"" + signIn +
                                 "\", \"gamePlayerID\": \"A:_zoe\", \"displayName\": \"Zoe\"}}");
            var heard = new List<bool>();
            GameCenter.AuthenticationChanged += signedIn =>
            {
                heard.Add(signedIn);
                if (heard.Count > 1) return;
                Simulation.Act("{\"action\": \"" + action + "\"}");
                Simulation.Pump();
            };
            Assert.AreEqual(answer, Simulation.Run(GameCenter.SignInAsync()));
            CollectionAssert.AreEqual(verdicts, heard);
            Assert.AreEqual(finallySignedIn, GameCenter.IsAuthenticated);
            Assert.AreEqual(finallySignedIn, Simulation.Run(GameCenter.SignInAsync()), "a later call answers the current state");
        }

        // The player stays signed in at the platform while the module forgets whom it registered,
        // until the sign-in handler runs again.
        [Test]
        public void AfterDeinitialisingThePlayerIsSignedInButUnregisteredUntilTheHandlerRunsAgain()
        {
            SignIn();
            GameCenter.Deinitialize();
            Assert.IsTrue(GameCenter.IsAuthenticated);
            Assert.AreEqual("A:_ann", GameCenter.GamePlayerId);
            Assert.IsNull(GameCenter.LocalPlayer);
            Assert.IsNull(GameCenter.GetPlayer("A:_ann"));
            var photo = Assert.Throws<RequestException>(() => Simulation.Run(GameCenter.LoadPhotoAsync("A:_ann")));
            Assert.AreEqual(PluginErrorCode.NotFound, photo.PluginError);
            Assert.IsTrue(Simulation.Run(GameCenter.SignInAsync()), "sign-in has answered: the state now, without a handler run");
            Assert.IsNull(GameCenter.LocalPlayer);

            GameCenter.StopSignInHandler();
            Assert.IsTrue(Simulation.Run(GameCenter.SignInAsync()));
            Assert.AreEqual("Ann", GameCenter.LocalPlayer.DisplayName);
            Assert.AreEqual(64, Simulation.Run(GameCenter.LoadPhotoAsync("A:_ann")).PixelWidth);
        }

        [Test]
        public void SignInThatNeverAnswersTimesOut()
        {
            Simulation.LoadWorld("{\"localPlayer\": {\"authenticated\": false, \"signIn\": \"never\"}}");
            var signIn = GameCenter.SignInAsync(TimeSpan.FromMilliseconds(30));
            Assert.Throws<TimeoutException>(() => Simulation.Run(signIn));
            Assert.IsFalse(GameCenter.IsAuthenticated);
            Assert.IsNull(GameCenter.GamePlayerId);
            Assert.IsTrue(GameCenter.IsUnderage, "the restriction queries answer true when the platform cannot tell");
        }

        [Test]
        public void APlayerChangeNamesTheRegisteredIdentifier()
        {
            SignIn();
            var changed = new List<string>();
            GameCenter.PlayerChanged += changed.Add;
            Simulation.ChangePlayer("A:_ann");
            CollectionAssert.AreEqual(new[] { "A:_ann" }, changed);
        }
    }

    [TestFixture]
    public class LeaderboardTests : SimulationFixture
    {
        Leaderboard Weekly()
        {
            SignIn();
            return Simulation.Run(Leaderboards.LoadAsync(new[] { "weekly_best" })).Single();
        }

        // The package keeps what it read of each entry: a load again hands out the same entries for the
        // same joins, and reads afresh what changed (a new score moves the joins below it, a renamed
        // player announces itself).
        [Test]
        public void ALoadAgainReusesWhatDidNotChangeAndReadsWhatDid()
        {
            Leaderboard weekly = Weekly();
            Func<LeaderboardEntries> load = () => Simulation.Run(Leaderboards.LoadEntriesAsync(weekly, PlayerScope.Global, TimeScope.AllTime, 1, 10));
            Func<LeaderboardEntries, string[]> names = result => result.Entries.Select(e => e.Rank + " " + e.Player.DisplayName + " " + e.Score).ToArray();
            LeaderboardEntries first = load();
            LeaderboardEntries again = load();
            CollectionAssert.AreEqual(names(first), names(again));
            int other = first.Entries.ToList().FindIndex(e => !e.IsLocalPlayer);
            Assert.AreSame(first.Entries[other], again.Entries[other], "an unchanged entry is not read again");

            Simulation.Run(Leaderboards.SubmitScoreAsync(weekly, 1000));
            LeaderboardEntries moved = load();
            var expected = new List<string> { "1 Ann 1000" };
            int rank = 2;
            foreach (LeaderboardEntry e in first.Entries.Where(e => e.Player.DisplayName != "Ann"))
                expected.Add(rank++ + " " + e.Player.DisplayName + " " + e.Score);
            CollectionAssert.AreEqual(expected, names(moved));

            string renamed = moved.Entries[1].Player.GamePlayerId;
            Simulation.Act("{\"action\": \"changePlayer\", \"player\": \"" + renamed + "\", \"displayName\": \"Renamed\"}");
            Assert.AreEqual("Renamed", load().Entries[1].Player.DisplayName);
        }

        // The record of a leaderboard's entries grows as entries come, finds each by its join among
        // others of its bucket and hash, takes no more once it holds 1,024, and empties when full or
        // when everything is forgotten.
        [Test]
        public unsafe void TheRecordOfEntriesFindsWhatItKeptUpToItsCapacity()
        {
            var cache = new QZMacCore.Internal.EntryCache();
            var joins = new List<byte[]>();
            var entries = new List<LeaderboardEntry>();
            for (int i = 0; i < 1030; i++)
            {
                string join = string.Join(Plugin.Separator, i.ToString(), "2024-03-05T10:00:00Z", "x", "1", "2", "false");
                joins.Add(System.Text.Encoding.UTF8.GetBytes(join + "\0"));
                entries.Add(LeaderboardEntry.Parse(join));
            }
            // Five hashes, all in one bucket: only the joins tell the entries apart.
            Func<int, int> hash = i => (i % 5) * 256;
            Func<int, LeaderboardEntry> find = i =>
            {
                fixed (byte* bytes = joins[i]) return cache.FindLocked(bytes, joins[i].Length - 1, hash(i));
            };
            lock (cache)
            {
                cache.BeginLocked();
                for (int i = 0; i < 1030; i++) cache.AddLocked(hash(i), entries[i]);
                var found = Enumerable.Range(0, 1030).Where(i => find(i) != null).ToList();
                CollectionAssert.AreEqual(Enumerable.Range(0, 1024), found, "the entries kept");
                for (int i = 0; i < 1024; i++) Assert.AreSame(entries[i], find(i));
                fixed (byte* bytes = joins[7]) Assert.IsNull(cache.FindLocked(bytes, joins[7].Length - 1, hash(8)), "another hash");

                cache.BeginLocked();
                Assert.IsNull(find(0), "a full record empties at the next load");
                cache.AddLocked(hash(3), entries[3]);
                cache.BeginLocked();
                Assert.AreSame(entries[3], find(3));
                QZMacCore.Internal.EntryCache.Clear();
                cache.BeginLocked();
                Assert.IsNull(find(3), "everything forgotten");
            }
        }

        // The package takes a load's entries in one batch; should they come one event at a time (the
        // batch callback not registered), each entry reads the same: every text made from the bytes it
        // kept, a name beyond ASCII included, and the local player's own entry with the local player.
        [Test]
        public void EntriesReadTheSameFromABatchAndFromOneEventAtATime()
        {
            Leaderboard weekly = Weekly();
            string bob = Simulation.Run(Leaderboards.LoadEntriesAsync(weekly, PlayerScope.Global, TimeScope.AllTime, 1, 10))
                .Entries.Select(e => e.Player).First(p => p.DisplayName == "Bob").GamePlayerId;
            Simulation.Act("{\"action\": \"changePlayer\", \"player\": \"" + bob + "\", \"displayName\": \"Zoë 日本\"}");
            Func<string[]> read = () => Simulation.Run(Leaderboards.LoadEntriesAsync(weekly, PlayerScope.Global, TimeScope.AllTime, 1, 10))
                .Entries.Select(e => string.Join("|", e.Rank, e.Score, e.Context, e.FormattedScore,
                    e.Date.HasValue ? e.Date.Value.ToString("o") : "no date", e.IsLocalPlayer,
                    e.Player.DisplayName, e.Player.GamePlayerId, e.Player.Identifier == e.PlayerIdentifier, e.PlayerIdentifier.Length))
                .ToArray();
            string[] batched = read();
            StringAssert.Contains("|Zoë 日本|" + bob + "|True|", string.Join("\n", batched));
            CollectionAssert.Contains(batched.Select(line => line.Split('|')[6]).ToArray(), "Ann");

            QZMacCore.Native.QZNative.QZRegisterEntryBatchCallback(null);
            QZMacCore.Internal.EntryCache.Clear();
            CollectionAssert.AreEqual(batched, read());
        }

        // A lent text is measured a word at a time, bytes one by one where a word would cross a page's
        // end: wherever the same text lies, even across a page's end, it measures the same (the record
        // of entries finds a join by that hash).
        [Test]
        public unsafe void ATextMeasuresTheSameWhereverItLies()
        {
            byte[] join = Encoding.UTF8.GetBytes("7\u001F2024-03-05T10:00:00Z\u001F1,000 pts\u001F12\u001F1000\u001Ffalse");
            byte[] named = Encoding.UTF8.GetBytes("A:_ann\u001FAnn \u00E9");
            IntPtr block = System.Runtime.InteropServices.Marshal.AllocHGlobal(3 * 4096);
            try
            {
                byte* page = (byte*)(((long)block + 4095) & ~4095L) + 4096;
                var seen = new HashSet<string>();
                // Every start from a text wholly before the page's end to one wholly after it.
                for (int start = -join.Length - 9; start <= 9; start++)
                {
                    byte* at = page + start;
                    for (int i = 0; i < join.Length; i++) at[i] = join[i];
                    at[join.Length] = 0;
                    int length;
                    bool ascii;
                    int hash = Internal.EntryCache.Measure(at, out length, out ascii);
                    seen.Add(hash + " " + length + " " + ascii);

                    for (int i = 0; i < named.Length; i++) at[i] = named[i];
                    at[named.Length] = 0;
                    bool namedAscii;
                    seen.Add(Internal.EntryCache.Measure(at, out namedAscii) + " " + namedAscii);
                    int cut;
                    seen.Add("cut " + Internal.EntryCache.Measure(at, out namedAscii, out cut) + " " + namedAscii + " " + cut);
                }
                int expectedHash;
                fixed (byte* copy = join.Concat(new byte[] { 0 }).ToArray())
                {
                    int length;
                    bool ascii;
                    expectedHash = Internal.EntryCache.Measure(copy, out length, out ascii);
                }
                CollectionAssert.AreEquivalent(new[] { expectedHash + " " + join.Length + " True", named.Length + " False", "cut " + named.Length + " False 6" }, seen);
            }
            finally
            {
                System.Runtime.InteropServices.Marshal.FreeHGlobal(block);
            }
        }

        // A player's join is cut at its first separator before its NUL; separators past the NUL (in
        // the same word) do not count. '|' stands for the separator.
        [TestCase("A:_ann|Ann", 6)]
        [TestCase("|Ann", 0)]
        [TestCase("abc", 3)]
        [TestCase("abcdefg|", 7)]
        [TestCase("abcdefgh", 8)]
        [TestCase("G:ABCDEFGHIJKL|Ann|Lee", 14)]
        [TestCase("", 0)]
        public unsafe void APlayersJoinIsCutAtItsFirstSeparator(string text, int expectedCut)
        {
            byte[] bytes = Encoding.UTF8.GetBytes(text.Replace("|", "\u001F"));
            byte[] lent = bytes.Concat(new byte[] { 0 }).Concat(Enumerable.Repeat((byte)0x1F, 16)).ToArray();
            fixed (byte* at = lent)
            {
                bool ascii;
                int cut;
                int length = Internal.EntryCache.Measure(at, out ascii, out cut);
                Assert.AreEqual(bytes.Length + " " + expectedCut + " True", length + " " + cut + " " + ascii);
            }
        }

        [Test]
        public void ThePreviousOccurrenceHasItsOwnDatesAndEntries()
        {
            Leaderboard weekly = Weekly();
            Leaderboard previous = Simulation.Run(Leaderboards.LoadPreviousOccurrenceAsync(weekly));
            Assert.IsTrue(previous.IsPreviousOccurrence);
            Assert.AreEqual("weekly_best", previous.Id);
            Assert.AreEqual(new DateTime(2024, 2, 26, 9, 0, 0, DateTimeKind.Utc), previous.StartDate);
            Assert.AreEqual(new DateTime(2024, 3, 4, 9, 0, 0, DateTimeKind.Utc), previous.NextStartDate);

            LeaderboardEntries entries = Simulation.Run(
                Leaderboards.LoadEntriesAsync(previous, PlayerScope.Global, TimeScope.AllTime, 1, 10));
            CollectionAssert.AreEqual(new[] { "Cat 140", "Ann 110", "Bob 70" },
                entries.Entries.Select(e => e.Player.DisplayName + " " + e.Score).ToArray());
            Assert.IsTrue(entries.Entries[1].IsLocalPlayer);
            Assert.AreEqual("Ann", entries.LocalEntry.Player.DisplayName);
        }

        [Test]
        public void ALeaderboardWithoutPreviousOccurrenceAnswersNull()
        {
            SignIn();
            Leaderboard high = Simulation.Run(Leaderboards.LoadAsync(new[] { "high_score" })).Single();
            Assert.IsNull(high.StartDate);
            Assert.IsNull(Simulation.Run(Leaderboards.LoadPreviousOccurrenceAsync(high)));
        }

        [Test]
        public void ImagesAndPhotosComeWithTheirPixelSize()
        {
            Leaderboard weekly = Weekly();
            ImageData image = Simulation.Run(Leaderboards.LoadImageAsync(weekly));
            Assert.AreEqual(512, image.PixelWidth);
            Assert.AreEqual(512, image.PixelHeight);
            CollectionAssert.AreEqual(new byte[] { 0x89, (byte)'P', (byte)'N', (byte)'G' }, image.TryGetBytes().Take(4).ToArray());

            ImageData photo = Simulation.Run(GameCenter.LoadPhotoAsync(GameCenter.LocalPlayer));
            Assert.AreEqual(64, photo.PixelWidth);
            ImageData small = Simulation.Run(GameCenter.LoadPhotoAsync(GameCenter.LocalPlayer, PhotoSize.Small));
            Assert.AreEqual(32, small.PixelHeight, "the small photo is half the normal one");
            var missing = Assert.Throws<RequestException>(() => Simulation.Run(GameCenter.LoadPhotoAsync("A:_nobody")));
            StringAssert.StartsWith("[GameCenterLocalPlayer] [Native] Unity_LoadPhotoForSize - Player not found with identifier:A:_nobody.", missing.Reason);
        }

        [Test]
        public void AScoreToSeveralLeaderboardsAndForAnEntrysPlayer()
        {
            Leaderboard weekly = Weekly();
            Simulation.Run(Leaderboards.SubmitScoreAsync(new[] { "high_score", "weekly_best" }, 1600));
            LeaderboardEntry bob = Simulation.Run(
                Leaderboards.LoadEntriesAsync(weekly, PlayerScope.Global, TimeScope.AllTime, 1, 10)).Entries
                .Single(e => e.Player != null && e.Player.DisplayName == "Bob");
            Simulation.Run(Leaderboards.SubmitScoreAsync(weekly, 2000, 5, bob.PlayerIdentifier));
            string snapshot = Simulation.Snapshot();
            StringAssert.Contains("\"leaderboard\":\"high_score\",\"player\":\"A:_ann\",\"score\":1600", snapshot.Replace(" ", ""));
            StringAssert.Contains("\"player\":\"A:_bob\",\"score\":2000", snapshot.Replace(" ", ""));
        }

        // The players of a load stay registered until the next load of the same kind on the same
        // leaderboard; its entries and their players stay readable.
        [Test]
        public void AnEntrysIdentifierNamesItsPlayerUntilTheNextLoadOfTheSameKindOnThatLeaderboard()
        {
            Leaderboard weekly = Weekly();
            Leaderboard high = Simulation.Run(Leaderboards.LoadAsync(new[] { "high_score" })).Single();
            LeaderboardEntry bob = Simulation.Run(Leaderboards.LoadEntriesAsync(weekly, PlayerScope.Global, TimeScope.AllTime, 1, 1)).Entries.Single();
            Simulation.Run(Leaderboards.LoadEntriesAsync(high, PlayerScope.Global, TimeScope.AllTime, 1, 3));
            Simulation.Run(Leaderboards.LoadEntriesForPlayersAsync(weekly, new[] { "A:_ann" }, TimeScope.AllTime));
            Assert.AreEqual("Bob", GameCenter.GetPlayer(bob.PlayerIdentifier).DisplayName, "another leaderboard, another kind of load");

            Simulation.Run(Leaderboards.LoadEntriesAsync(weekly, PlayerScope.Global, TimeScope.AllTime, 2, 2));
            Assert.IsNull(GameCenter.GetPlayer(bob.PlayerIdentifier));
            foreach (Func<System.Threading.Tasks.Task> request in new Func<System.Threading.Tasks.Task>[]
                     {
                         () => GameCenter.LoadPhotoAsync(bob.Player),
                         () => Leaderboards.SubmitScoreAsync(weekly, 5, 0, bob.PlayerIdentifier),
                     })
            {
                var failure = Assert.Throws<RequestException>(() => Simulation.Run(request()));
                Assert.AreEqual(PluginErrorCode.NotFound, failure.PluginError, failure.Request);
            }
            Assert.AreEqual("Bob", bob.Player.DisplayName, "what the load read stays");
            Assert.AreEqual("A:_bob", bob.Player.GamePlayerId);
        }

        // Ann and Fay share rank 2 on the weekly leaderboard: only Ann's entry is the local player's.
        [Test]
        public void OnlyTheLocalPlayersOwnEntryIsTheLocalPlayersNotOneTiedWithIt()
        {
            Leaderboard weekly = Weekly();
            Func<LeaderboardEntry, string> describe = e => e.Rank + " " + e.Player.DisplayName + (e.IsLocalPlayer ? " (you)" : "");
            for (int load = 0; load < 2; load++)
            {
                // The second load hands out the entries the first one made.
                LeaderboardEntries scope = Simulation.Run(Leaderboards.LoadEntriesAsync(weekly, PlayerScope.Global, TimeScope.AllTime, 1, 10));
                CollectionAssert.AreEqual(new[] { "1 Bob", "2 Ann (you)", "2 Fay", "4 Eve" }, scope.Entries.Select(describe).ToArray(), "load " + load);
                Assert.IsTrue(scope.LocalEntry.IsLocalPlayer);
            }
            LeaderboardEntry fay = Simulation.Run(Leaderboards.LoadEntriesAsync(weekly, PlayerScope.Global, TimeScope.AllTime, 1, 10))
                .Entries.Single(e => e.Player.DisplayName == "Fay");
            LeaderboardEntries chosen = Simulation.Run(Leaderboards.LoadEntriesForPlayersAsync(
                weekly, new[] { fay.PlayerIdentifier, GameCenter.GamePlayerId }, TimeScope.AllTime));
            CollectionAssert.AreEqual(new[] { "2 Ann (you)", "2 Fay" }, chosen.Entries.Select(describe).ToArray());
        }

        [Test]
        public void EntriesForChosenPlayersHaveNoTotal()
        {
            Leaderboard weekly = Weekly();
            LeaderboardEntries mine = Simulation.Run(
                Leaderboards.LoadEntriesForPlayersAsync(weekly, new[] { GameCenter.GamePlayerId }, TimeScope.AllTime));
            Assert.IsNull(mine.TotalPlayerCount);
            Assert.AreEqual(95, mine.LocalEntry.Score);
            CollectionAssert.AreEqual(new[] { "Ann 95" }, mine.Entries.Select(e => e.Player.DisplayName + " " + e.Score).ToArray());
        }

        [Test]
        public void EntriesForChosenPlayersCanNameAnEntrysPlayer()
        {
            Leaderboard weekly = Weekly();
            LeaderboardEntry fay = Simulation.Run(
                Leaderboards.LoadEntriesAsync(weekly, PlayerScope.Global, TimeScope.AllTime, 1, 10)).Entries
                .Single(e => e.Player != null && e.Player.DisplayName == "Fay");
            LeaderboardEntries chosen = Simulation.Run(Leaderboards.LoadEntriesForPlayersAsync(
                weekly, new[] { GameCenter.GamePlayerId, fay.PlayerIdentifier }, TimeScope.AllTime));
            CollectionAssert.AreEqual(new[] { "Ann 95", "Fay 95" },
                chosen.Entries.Select(e => e.Player.DisplayName + " " + e.Score).ToArray());
            Assert.Throws<ArgumentException>(() => Leaderboards.LoadEntriesForPlayersAsync(
                weekly, new[] { "a" + Plugin.Separator + "b" }, TimeScope.AllTime));
        }

        [Test]
        public void ANotSignedInPlayersRequestsFailWithTheReason()
        {
            Leaderboard weekly = Weekly();
            Simulation.SignOut();
            var failure = Assert.Throws<RequestException>(() => Simulation.Run(
                Leaderboards.LoadEntriesAsync(weekly, PlayerScope.Global, TimeScope.AllTime, 1, 10)));
            StringAssert.StartsWith("[GameCenterLeaderboard] [Native] Unity_LoadEntriesForPlayerScope - Player is not authenticated to GC.", failure.Reason);
            Assert.IsFalse(Leaderboards.IsAvailable);
            Assert.AreEqual(-1, Leaderboards.LastTotalPlayerCount);
        }

        [Test]
        public void ADeinitialisedModuleIsInitialisedAgainOnNextUse()
        {
            Leaderboard weekly = Weekly();
            Leaderboards.Deinitialize();
            Assert.Throws<RequestException>(() => Simulation.Run(Leaderboards.LoadImageAsync(weekly)),
                "the caches went with the module: the old leaderboard is not found");
            Assert.AreEqual(2, Simulation.Run(Leaderboards.LoadAsync()).Count);
        }

        // An entry load outstanding when the module is deinitialised ends as requests outstanding at a
        // reset do, whichever form it took and whatever its answer brings after.
        [Test]
        public void AnEntryLoadOutstandingAtDeinitialiseFailsWithTheReason()
        {
            Leaderboard weekly = Weekly();
            var loads = new[]
            {
                Tuple.Create("LoadEntriesForPlayerScope", Leaderboards.LoadEntriesAsync(weekly, PlayerScope.Global, TimeScope.AllTime, 1, 10)),
                Tuple.Create("LoadEntriesForPlayers", Leaderboards.LoadEntriesForPlayersAsync(weekly, new[] { GameCenter.GamePlayerId }, TimeScope.AllTime)),
            };
            Leaderboards.Deinitialize();
            foreach (var load in loads)
            {
                var failure = Assert.Throws<RequestException>(() => Simulation.Run(load.Item2), load.Item1);
                Assert.AreEqual(load.Item1, failure.Request);
                Assert.AreEqual("the leaderboard module was deinitialised before the request completed", failure.Reason);
            }
            Simulation.Pump();
            weekly = Simulation.Run(Leaderboards.LoadAsync(new[] { "weekly_best" })).Single();
            CollectionAssert.AreEqual(new[] { "1 Bob", "2 Ann", "2 Fay", "4 Eve" },
                RanksAndNames(Simulation.Run(Leaderboards.LoadEntriesAsync(weekly, PlayerScope.Global, TimeScope.AllTime, 1, 10))),
                "the module initialised again loads as before");
        }

        static string[] RanksAndNames(LeaderboardEntries entries)
        {
            return entries.Entries.Select(e => e.Rank + " " + (e.Player == null ? "(no player)" : e.Player.DisplayName)).ToArray();
        }

        // Entries answered while the local-player module was deinitialised come without their players
        // (in a world where the local player has no entry, whose event would initialise the module
        // again); they are not kept, so the next load asks again and has them.
        [Test]
        public void EntriesThatCameWithoutTheirPlayersAreNotHandedOutAgain()
        {
            Simulation.LoadWorld(WorldWithEntries(3));
            SignIn();
            Leaderboard many = Simulation.Run(Leaderboards.LoadAsync(new[] { "many" })).Single();
            Task<LeaderboardEntries> early = Leaderboards.LoadEntriesAsync(many, PlayerScope.Global, TimeScope.AllTime, 1, 10);
            GameCenter.Deinitialize();
            Simulation.Pump();
            CollectionAssert.AreEqual(new[] { "1 (no player)", "2 (no player)", "3 (no player)" }, RanksAndNames(early.Result),
                "answered while the module was deinitialised");

            // The load initialises the module again.
            LeaderboardEntries again = Simulation.Run(Leaderboards.LoadEntriesAsync(many, PlayerScope.Global, TimeScope.AllTime, 1, 10));
            CollectionAssert.AreEqual(new[] { "1 Player 0", "2 Player 1", "3 Player 2" }, RanksAndNames(again));
        }

        // Deinitialising the module lets the entries' players go, and with them the notices of their
        // changes: what the package read of the entries goes too, even for a leaderboard object kept.
        [Test]
        public void AfterDeinitialisingAKeptLeaderboardsEntriesAreReadAfresh()
        {
            Leaderboard weekly = Weekly();
            Func<LeaderboardEntries> load = () => Simulation.Run(Leaderboards.LoadEntriesAsync(weekly, PlayerScope.Global, TimeScope.AllTime, 1, 10));
            CollectionAssert.AreEqual(new[] { "1 Bob", "2 Ann", "2 Fay", "4 Eve" }, RanksAndNames(load()));
            Leaderboards.Deinitialize();
            var changed = new List<string>();
            GameCenter.PlayerChanged += changed.Add;
            Simulation.Act("{\"action\": \"changePlayer\", \"player\": \"A:_bob\", \"displayName\": \"Robert\"}");
            Simulation.Pump();
            CollectionAssert.IsEmpty(changed, "nobody listens for the players of the deinitialised module's loads");

            Simulation.Run(Leaderboards.LoadAsync(new[] { "weekly_best" }));
            CollectionAssert.AreEqual(new[] { "1 Robert", "2 Ann", "2 Fay", "4 Eve" }, RanksAndNames(load()));
        }
    }

    [TestFixture]
    public class AccountTests : SimulationFixture
    {
        [Test]
        public void IdentityVerificationReadsTheRecordAndGivesItsTextsBack()
        {
            SignIn();
            var first = Account.VerifyIdentityAsync(true);
            var second = Account.VerifyIdentityAsync();
            Assert.AreEqual(1, Simulation.PendingCount, "a second caller shares the running verification");
            Simulation.Pump();
            IdentityVerification identity = first.Result;
            Assert.AreSame(identity, second.Result);
            // The default world signs for real (IdentityRoadTests checks the signature).
            StringAssert.StartsWith("file:///", identity.PublicKeyUrl);
            StringAssert.EndsWith("/identity.cer", identity.PublicKeyUrl);
            Assert.AreEqual(256, identity.Signature.Length);
            Assert.AreEqual(32, identity.Salt.Length);
            Assert.AreEqual(1709726400000UL, identity.Timestamp);
            Assert.AreEqual("A:_ann", Account.AccountId, "the verification chose the game player ID");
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
            Simulation.FailNext("fetchItemsForIdentityVerificationSignature", "GKErrorDomain", 15, "The requested operation could not be completed because this application is not recognized by Game Center.");
            var failure = Assert.Throws<RequestException>(() => Simulation.Run(Account.VerifyIdentityAsync()));
            StringAssert.Contains("not recognized by Game Center", failure.Reason);
            Assert.AreEqual(GameCenterErrorCode.GameUnrecognized, failure.GameCenterError);
            Assert.AreEqual("The requested operation could not be completed because this application is not recognized by Game Center.", failure.Description);

            Simulation.SignOut();
            var signedOut = Assert.Throws<RequestException>(() => Simulation.Run(Account.VerifyIdentityAsync()));
            Assert.AreEqual("Player is not authenticated to GC.", signedOut.Reason);
            Assert.AreEqual(RequestException.PluginErrorDomain, signedOut.Domain);
            Assert.AreEqual(PluginErrorCode.NotAuthenticated, signedOut.PluginError);
            Assert.IsNull(Account.AccountId);
            Assert.IsFalse(Account.IsLoggedIn);
        }

        [Test]
        public void AFailedReportOrNameLoadCarriesThePlatformsError()
        {
            SignIn();
            Simulation.FailNext("reportAchievements", "GKErrorDomain", 3, "The network is down.");
            var report = Account.ReportAchievementAsync("first_win", 100f);
            var unknown = Account.ReportAchievementAsync("no_such_achievement", 10f);
            Simulation.Pump();
            var failed = Assert.Throws<AggregateException>(() => report.Wait()).InnerException as RequestException;
            Assert.AreEqual(new object[] { "ReportAchievement", GameCenterErrorCode.CommunicationsFailure, "The network is down." },
                new object[] { failed.Request, failed.GameCenterError, failed.Description });
            var refused = Assert.Throws<AggregateException>(() => unknown.Wait()).InnerException as RequestException;
            Assert.AreEqual(GameCenterErrorCode.InvalidParameter, refused.GameCenterError);

            Simulation.FailNext("loadPlayersForIdentifiers", "GKErrorDomain", 3, "The network is down.");
            var names = Account.LoadPlayerNamesAsync(new[] { "A:_bob" });
            var next = Account.LoadPlayerNamesAsync(new[] { "A:_bob" });
            Simulation.Pump();
            var namesFailure = Assert.Throws<RequestException>(() => Simulation.Run(names));
            Assert.AreEqual(new object[] { "LoadAccountPlayerNames", GameCenterErrorCode.CommunicationsFailure },
                new object[] { namesFailure.Request, namesFailure.GameCenterError });
            Assert.AreEqual("T:_bob|Bob", Simulation.Run(next).Single().ToString(), "the next load is not taken for failed");
        }

        [Test]
        public void PlayerNameRequestsAreAnsweredInTurn()
        {
            SignIn();
            var first = Account.LoadPlayerNamesAsync(new[] { "A:_bob", "A:_cat" });
            var second = Account.LoadPlayerNamesAsync(new[] { "A:_dan" });
            Assert.AreEqual(1, Simulation.PendingCount, "the second waits for the first's message");
            Simulation.Pump();
            CollectionAssert.AreEqual(new[] { "T:_bob|Bob", "T:_cat|Cat" }, first.Result.Select(n => n.ToString()).ToArray());
            CollectionAssert.AreEqual(new[] { "T:_dan|Dan" }, second.Result.Select(n => n.ToString()).ToArray());
        }

        [TestCase("", new string[0])]
        [TestCase("A1|Ann,B2|Bob", new[] { "A1=Ann", "B2=Bob" })]
        [TestCase("A1|Smith, Jo,B2|Bo|b", new[] { "A1=Smith, Jo", "B2=Bo|b" })]
        [TestCase("A1|", new[] { "A1=" })]
        [TestCase(@"A1|Smith\, J \| UK,B2|x\,T:_bob\|y", new[] { "A1=Smith, J | UK", "B2=x,T:_bob|y" })]
        [TestCase(@"A1|back\\slash\\,B2|\\\,", new[] { @"A1=back\slash\", @"B2=\," })]
        [TestCase(@"E\|5|Zoë 山田,F\\6|", new[] { "E|5=Zoë 山田", @"F\6=" })]
        [TestCase(@"A1|trailing\", new[] { @"A1=trailing\" })]
        [TestCase("A1|Ann,|Bob,|", new[] { "A1=Ann", "=Bob", "=" })]
        public void PlayerNamesAreReadWithNamesHoldingCommasAndBars(string payload, string[] expected)
        {
            CollectionAssert.AreEqual(expected, Account.ParsePlayerNames(payload).Select(n => n.Id + "=" + n.DisplayName).ToArray());
        }

        [Test]
        public void NamesHoldingSeparatorsBackslashesAndOtherScriptsComeBackAsThePlayersChoseThem()
        {
            // A name shaped like a second record must not make one up for Bob.
            string[][] players =
            {
                new[] { "A:_smith", "Smith, J | UK" },
                new[] { "A:_eve", "x,T:_bob|y" },
                new[] { "A:_bs", @"back\slash\" },
                new[] { "A:_zoe", "Zoë 山田, 🎮|" },
                new[] { @"A:_odd\|id", "Plain" },
            };
            var world = new System.Text.StringBuilder("{\"localPlayer\": {\"gamePlayerID\": \"A:_ann\", \"displayName\": \"Ann\"}, \"players\": [");
            for (int i = 0; i < players.Length; i++)
            {
                if (i > 0) world.Append(',');
                world.Append("{\"gamePlayerID\": \"").Append(players[i][0].Replace(@"\", @"\\"))
                    .Append("\", \"teamPlayerID\": \"").Append(players[i][0].Replace(@"\", @"\\"))
                    .Append("\", \"displayName\": \"").Append(players[i][1].Replace(@"\", @"\\")).Append("\"}");
            }
            Simulation.LoadWorld(world.Append("]}").ToString());
            SignIn();
            var names = Simulation.Run(Account.LoadPlayerNamesAsync(players.Select(p => p[0])));
            CollectionAssert.AreEqual(players.Select(p => p[0] + "=" + p[1]).ToArray(),
                names.Select(n => n.Id + "=" + n.DisplayName).ToArray());
        }
    }

    [TestFixture]
    public class CloudTests : SimulationFixture
    {
        [Test]
        public void TypedValuesKeysAndRemoval()
        {
            Cloud.SetInt("coins", -5);
            Cloud.SetFloat("volume", 0.1f);
            Cloud.SetBool("tutorialDone", true);
            Cloud.SetString("name", "Zoë");
            Assert.AreEqual(-5, Cloud.GetInt("coins"));
            Assert.AreEqual(0.1f, Cloud.GetFloat("volume"));
            Assert.IsTrue(Cloud.GetBool("tutorialDone"));
            Assert.AreEqual("Zoë", Cloud.GetString("name"));
            CollectionAssert.AreEquivalent(new[] { "coins", "volume", "tutorialDone", "name" }, Cloud.Keys);
            Cloud.Remove("coins");
            Assert.AreEqual(0, Cloud.GetInt("coins"));
            Assert.IsNull(Cloud.GetString("coins"));
            Assert.IsTrue(Cloud.Synchronize());
        }

        [TestCase(5000000000L, 705032704, TestName = "A 64-bit integer beyond 32 bits: whole through GetLong, its low 32 bits through GetInt")]
        [TestCase(long.MinValue, 0, TestName = "The smallest 64-bit integer")]
        [TestCase(-5L, -5, TestName = "A small negative integer reads the same both ways")]
        public void SixtyFourBitIntegers(long value, int low32)
        {
            Cloud.SetLong("score", value);
            Assert.AreEqual(value, Cloud.GetLong("score"));
            Assert.AreEqual(low32, Cloud.GetInt("score"));
            Cloud.SetInt("small", -7);
            Assert.AreEqual(-7L, Cloud.GetLong("small"), "a 32-bit integer reads back whole as a 64-bit one");
            Assert.AreEqual(0L, Cloud.GetLong("absent"));
        }

        [Test]
        public void ChangesCarryTheirReasonAndKeys()
        {
            var changes = new List<CloudChange>();
            Cloud.Changed += changes.Add;
            Simulation.ChangeCloudExternally(new Dictionary<string, object> { { "coins", 7 }, { "name", "Bob" } }, new[] { "old" },
                CloudChangeReason.AccountChange);
            // Over the store's quota: the platform reports the key it refused, later.
            Cloud.SetString("big", new string('x', 2 << 20));
            Assert.AreEqual(1, changes.Count);
            Simulation.Pump();
            Assert.AreEqual(2, changes.Count);
            Assert.AreEqual(CloudChangeReason.AccountChange, changes[0].Reason);
            CollectionAssert.AreEquivalent(new[] { "coins", "name", "old" }, changes[0].Keys);
            Assert.AreEqual(CloudChangeReason.QuotaViolationChange, changes[1].Reason);
            CollectionAssert.AreEqual(new[] { "big" }, changes[1].Keys);
            Assert.AreEqual(7, Cloud.GetInt("coins"));
        }
    }

    [TestFixture]
    public class PresentationAndDeviceTests : SimulationFixture
    {
        [Test]
        public void TheDashboardIsShownUntilThePlayerClosesIt()
        {
            SignIn();
            Dashboard.ShowGameCenter();
            Assert.IsTrue(Dashboard.IsPresentingGameCenter);
            Simulation.CloseGameCenterView();
            Assert.IsFalse(Dashboard.IsPresentingGameCenter);
        }

        [Test]
        public void OnMacOS26TheDashboardIsTheAccessPointsUntilThePlayerClosesIt()
        {
            Simulation.LoadWorld("{\"system\": {\"version\": \"26.0\"}}");
            SignIn();
            Dashboard.ShowAchievements();
            Assert.IsTrue(Dashboard.IsPresentingGameCenter);
            string snapshot = Simulation.Snapshot().Replace(" ", "");
            StringAssert.Contains("\"presentedBy\":\"accessPoint\"", snapshot);
            StringAssert.Contains("\"isPresentingGameCenter\":true", snapshot);
            Simulation.CloseGameCenterView();
            Assert.IsFalse(Dashboard.IsPresentingGameCenter);
            StringAssert.Contains("\"presented\":[]", Simulation.Snapshot().Replace(" ", ""));
        }

        [Test]
        public void AchievementsAreReportedAndTheirPageShown()
        {
            SignIn();
            Task first = Account.ReportAchievementAsync("first_win", 100f);
            Task second = Account.ReportAchievementAsync("ten_wins", 40f);
            Assert.IsFalse(first.IsCompleted, "a report ends when the platform answers");
            Simulation.Pump();
            Assert.IsTrue(first.Status == TaskStatus.RanToCompletion && second.Status == TaskStatus.RanToCompletion);
            string snapshot = Simulation.Snapshot().Replace(" ", "");
            StringAssert.Contains("{\"identifier\":\"first_win\",\"percentComplete\":100.0,\"showsCompletionBanner\":true}", snapshot);
            StringAssert.Contains("{\"identifier\":\"ten_wins\",\"percentComplete\":40.0,\"showsCompletionBanner\":false}", snapshot);
            Account.ShowAchievementPage();
            StringAssert.Contains("\"view\":\"gameCenter\"", Simulation.Snapshot().Replace(" ", ""));
        }

        [Test]
        public void TheAccessPointIsShownMeasuredAndHidden()
        {
            Assert.IsTrue(AccessPoint.IsAvailable);
            Assert.AreEqual(new ScreenRect(0, 0, 0, 0), AccessPoint.Frame, "no window before the first show");
            AccessPoint.Show(AccessPointLocation.TopTrailing, true);
            Assert.IsTrue(AccessPoint.IsShown);
            ScreenRect frame = AccessPoint.Frame;
            Assert.AreEqual(48, frame.Width);
            Assert.AreEqual(48, frame.Height);
            AccessPoint.Hide();
            Assert.IsFalse(AccessPoint.IsShown);

            Simulation.SetSystemVersion("10.15.7");
            Assert.IsFalse(AccessPoint.IsAvailable);
            Assert.AreEqual(new ScreenRect(-1, -1, -1, -1), AccessPoint.Frame);
            Assert.IsTrue(Leaderboards.IsOlderApi);
        }

        [Test]
        public void TheMachinesFacts()
        {
            Device.Initialize("Core");
            Assert.AreEqual("en_GB", Device.LocaleIdentifier);
            Assert.AreEqual("en-GB", Device.LanguageCode);
            Assert.AreEqual("GB", Device.CountryCode);
            Assert.AreEqual("19103744", Device.ClientCode, "1.2.3 as the platform packs it: 0x01238000");
            Device.RequestReview();
            StringAssert.Contains("\"reviewRequests\":1", Simulation.Snapshot().Replace(" ", ""));
        }
    }

    [TestFixture]
    public class JoinTests
    {
        const string S = Plugin.Separator;

        [Test]
        public void AnEntryWhoseFormattedScoreHoldsTheSeparatorIsReadWhole()
        {
            LeaderboardEntry entry = LeaderboardEntry.Parse("18446744073709551615" + S + "2024-03-05T10:00:00Z" + S + "1" + S + "200 pts" + S + "3" + S + "-5" + S + "false");
            Assert.AreEqual(ulong.MaxValue, entry.Context);
            Assert.AreEqual("1" + S + "200 pts", entry.FormattedScore);
            Assert.AreEqual(3, entry.Rank);
            Assert.AreEqual(-5, entry.Score);
            Assert.AreEqual(new DateTime(2024, 3, 5, 10, 0, 0, DateTimeKind.Utc), entry.Date);
        }

        // Joins as the plug-in writes them and their neighbours: long and signed numbers, a formatted
        // score holding the separator and digits, dates of other lengths, a date-long field holding
        // the separator; each read field by field.
        [TestCase("7", "2024-03-05T10:00:00Z", "1,000 pts", "12", "1000", "false", "7 12 1000 False 1,000 pts|2024-03-05 10:00:00")]
        [TestCase("0", "2024-03-05T10:00:00Z", "", "1", "0", "true", "0 1 0 True |2024-03-05 10:00:00")]
        [TestCase("9999999999999999999", "2024-03-05T10:00:00Z", "x", "3", "5", "false", "9999999999999999999 3 5 False x|2024-03-05 10:00:00")]
        [TestCase("18446744073709551615", "2024-03-05T10:00:00Z", "x", "3", "5", "false", "18446744073709551615 3 5 False x|2024-03-05 10:00:00")]
        [TestCase("1", "2024-03-05T10:00:00Z", "x", "12345678901234567", "123456789012345678", "false", "1 12345678901234567 123456789012345678 False x|2024-03-05 10:00:00")]
        [TestCase("1", "2024-03-05T10:00:00Z", "x", "2", "9223372036854775807", "true", "1 2 9223372036854775807 True x|2024-03-05 10:00:00")]
        [TestCase("1", "2024-03-05T10:00:00Z", "x", "-2", "-9223372036854775808", "false", "1 -2 -9223372036854775808 False x|2024-03-05 10:00:00")]
        [TestCase("1", "2024-03-05T10:00:00Z", "1<S>200", "3", "40", "false", "1 3 40 False 1<S>200|2024-03-05 10:00:00")]
        [TestCase("1", "(null)", "(null)", "3", "40", "true", "1 3 40 True <none>|<none>")]
        [TestCase("1", "2024-03-05<S>T10:00:00", "pts", "3", "40", "true", "1 3 40 True T10:00:00<S>pts|<none>")]
        [TestCase("1", "2024-03-05T10:00:00Z", "007 pts", "0003", "0040", "false", "1 3 40 False 007 pts|2024-03-05 10:00:00")]
        [TestCase("1234567", "2024-03-05T10:00:00Z", "x", "7654321", "1234567", "true", "1234567 7654321 1234567 True x|2024-03-05 10:00:00")]
        [TestCase("12345678", "2024-03-05T10:00:00Z", "x", "87654321", "12345678", "false", "12345678 87654321 12345678 False x|2024-03-05 10:00:00")]
        [TestCase("9", "2024-03-05T10:00:00Z", "99 999", "9999999", "9000009", "false", "9 9999999 9000009 False 99 999|2024-03-05 10:00:00")]
        public void AnEntryIsReadFieldByField(string context, string date, string formatted, string rank, string score, string flag, string expected)
        {
            string join = string.Join(S, context, date.Replace("<S>", S), formatted.Replace("<S>", S), rank, score, flag);
            LeaderboardEntry entry = LeaderboardEntry.Parse(join);
            string read = entry.Context + " " + entry.Rank + " " + entry.Score + " " + entry.IsLocalPlayer + " " +
                          (entry.FormattedScore == null ? "<none>" : entry.FormattedScore.Replace(S, "<S>")) + "|" +
                          (entry.Date == null ? "<none>" : entry.Date.Value.ToString("yyyy-MM-dd HH:mm:ss", System.Globalization.CultureInfo.InvariantCulture));
            Assert.AreEqual(expected, read);
        }

        [TestCase("a" + S + "b")]
        [TestCase("0" + S + "date" + S + "f" + S + "1" + S + "2" + S + "maybe")]
        // Each a field away from a join as the plug-in writes it.
        [TestCase("" + S + "2024-03-05T10:00:00Z" + S + "pts" + S + "3" + S + "40" + S + "true")]
        [TestCase("7" + S + "2024-03-05T10:00:00Z" + S + "pts" + S + "3" + S + "" + S + "true")]
        [TestCase("7" + S + "2024-03-05T10:00:00Z" + S + "pts" + S + "" + S + "40" + S + "true")]
        [TestCase("7" + S + "2024-03-05T10:00:00Z" + S + "pts" + S + "3x" + S + "40" + S + "false")]
        [TestCase("7" + S + "2024-03-05T10:00:00Z" + S + "pts" + S + "3" + S + "4 0" + S + "false")]
        [TestCase("7" + S + "2024-03-05T10:00:00Z" + S + "pts" + S + "3" + S + "40" + S + "TRUE")]
        [TestCase("7x" + S + "2024-03-05T10:00:00Z" + S + "pts" + S + "3" + S + "40" + S + "true")]
        [TestCase("7" + S + "2024-03-05T10:00:00Z" + S + "3" + S + "40" + S + "true")]
        public void AMalformedEntryIsAFormatError(string join)
        {
            Assert.Throws<FormatException>(() => LeaderboardEntry.Parse(join));
        }

        [Test]
        public void ALeaderboardOfTheOlderInterfaceHasNoTypeDatesOrDuration()
        {
            Leaderboard board = Leaderboard.Parse("classic" + S + "(null)" + S + "(null)" + S + "" + S + "(null)" + S + "(null)" + S + "(null)", false);
            Assert.AreEqual("classic", board.Id);
            Assert.IsNull(board.Title);
            Assert.IsNull(board.Type);
            Assert.IsNull(board.GroupIdentifier);
            Assert.IsNull(board.StartDate);
            Assert.IsNull(board.Duration);
            Assert.Throws<FormatException>(() => Leaderboard.Parse("one" + S + "two", false));
        }

        [Test]
        public void APlayersDisplayNameMayHoldTheSeparator()
        {
            Player player = Player.Parse("id", "A:_x" + S + "Odd" + S + "Name");
            Assert.AreEqual("A:_x", player.GamePlayerId);
            Assert.AreEqual("Odd" + S + "Name", player.DisplayName);
        }
    }
}
