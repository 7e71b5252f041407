using System;
using System.Collections.Generic;
using System.Linq;
using System.Text;
using System.Threading;
using NUnit.Framework;

namespace QZMacCore.Tests
{
    [TestFixture]
    public class SavedGameTests : SimulationFixture
    {
        protected override string World
        {
            get
            {
                return @"{ ""now"": ""2024-03-06T12:00:00Z"", ""iCloud"": { ""deviceName"": ""Ann's Mac"" },
                    ""savedGames"": [ { ""name"": ""slot|Zoë"", ""versions"": [
                        { ""deviceName"": ""Ann's iPad"", ""date"": ""2024-03-05T10:00:00.250Z"", ""text"": ""level 3"" } ] } ] }";
            }
        }

        static byte[] Bytes(string text) { return Encoding.UTF8.GetBytes(text); }
        static string Text(byte[] bytes) { return Encoding.UTF8.GetString(bytes); }

        [Test]
        public void SavesLoadAndAConflictFromAnotherDeviceIsResolvedOnTheGamesThread()
        {
            IList<SavedGame> fetched = Simulation.Run(SavedGames.FetchAsync());
            Assert.AreEqual(1, fetched.Count);
            SavedGame ipad = fetched[0];
            // The name holds the plug-in's separator of the test world's choosing and text beyond ASCII.
            Assert.AreEqual("slot|Zoë", ipad.Name);
            Assert.AreEqual("Ann's iPad", ipad.DeviceName);
            Assert.AreEqual(new DateTimeOffset(2024, 3, 5, 10, 0, 0, 250, TimeSpan.Zero), ipad.ModificationDate);
            Assert.AreEqual("level 3", Text(Simulation.Run(SavedGames.LoadAsync(ipad))));

            var context = new QueueContext();
            var modified = new List<SavedGame>();
            var conflicts = new List<SavedGameConflict>();
            SynchronizationContext previous = SynchronizationContext.Current;
            SynchronizationContext.SetSynchronizationContext(context);
            try
            {
                SavedGames.Modified += modified.Add;
                SavedGames.Conflict += conflicts.Add;
            }
            finally
            {
                SynchronizationContext.SetSynchronizationContext(previous);
            }

            // This Mac saves over the iPad's version (the only one); an empty save is a save too.
            SavedGame mine = Simulation.Run(SavedGames.SaveAsync("slot|Zoë", Bytes("level 4")));
            Assert.AreEqual("Ann's Mac", mine.DeviceName);
            Assert.AreEqual(0, Simulation.Run(SavedGames.LoadAsync(Simulation.Run(SavedGames.SaveAsync("empty", new byte[0])))).Length);

            // The iPad saved while offline, and this Mac saved meanwhile: a conflict when it is back.
            Simulation.SetDeviceOnline("Ann's iPad", false);
            Simulation.Run(SavedGames.SaveAsync("slot|Zoë", Bytes("level 5")));
            Simulation.SaveGameOnOtherDevice("Ann's iPad", "slot|Zoë", Bytes("level 4b"));
            Simulation.SetDeviceOnline("Ann's iPad", true);
            Simulation.SaveGameOnOtherDevice("Ann's iPhone", "other", Bytes("x"));
            Assert.AreEqual(0, conflicts.Count + modified.Count, "raised on the game's context, not on the platform's call");
            Assert.AreEqual(2, context.Drain());
            Assert.AreEqual(new[] { "other" }, modified.Select(m => m.Name).ToArray());
            Assert.AreEqual(1, conflicts.Count);
            Assert.AreEqual("slot|Zoë", conflicts[0].Name);
            CollectionAssert.AreEqual(new[] { "Ann's Mac", "Ann's iPad" }, conflicts[0].Versions.Select(v => v.DeviceName).ToArray());
            Assert.AreEqual("level 4b", Text(Simulation.Run(SavedGames.LoadAsync(conflicts[0].Versions[1]))));

            IList<SavedGame> left = Simulation.Run(SavedGames.ResolveAsync(conflicts[0].Versions, Bytes("merged")));
            Assert.AreEqual(1, left.Count, "the new version alone");
            Assert.AreEqual("merged", Text(Simulation.Run(SavedGames.LoadAsync(left[0]))));
            Assert.AreEqual(new[] { "slot|Zoë", "empty", "other" }, Simulation.Run(SavedGames.FetchAsync()).Select(v => v.Name).ToArray());

            Simulation.Run(SavedGames.DeleteAsync("other"));
            Assert.AreEqual(2, Simulation.Run(SavedGames.FetchAsync()).Count);
        }

        [Test]
        public void FailuresCarryICloudsErrorAndArgumentsAreCheckedFirst()
        {
            IList<SavedGame> fetched = Simulation.Run(SavedGames.FetchAsync());
            Simulation.SetICloud(signedIn: false);
            var signedOut = Assert.Throws<RequestException>(() => Simulation.Run(SavedGames.LoadAsync(fetched[0])));
            Assert.AreEqual(RequestException.GameCenterErrorDomain, signedOut.Domain);
            Assert.AreEqual(27, signedOut.Code);
            Simulation.SetICloud(signedIn: true, freeSpace: 3);
            var full = Assert.Throws<RequestException>(() => Simulation.Run(SavedGames.SaveAsync("big", new byte[4])));
            Assert.AreEqual("NSCocoaErrorDomain", full.Domain);
            Assert.AreEqual(640, full.Code);

            Assert.Throws<ArgumentNullException>(() => SavedGames.SaveAsync(null, new byte[1]));
            Assert.Throws<ArgumentNullException>(() => SavedGames.SaveAsync("slot", null));
            Assert.Throws<ArgumentNullException>(() => SavedGames.LoadAsync(null));
            Assert.Throws<ArgumentNullException>(() => SavedGames.DeleteAsync(null));
            Assert.Throws<ArgumentException>(() => SavedGames.ResolveAsync(new SavedGame[0], new byte[1]));
            Assert.AreEqual(0, Simulation.PendingCount);
        }

        [Test]
        public void DeinitializeSilencesOtherDevicesUntilTheNextUse()
        {
            var modified = new List<string>();
            SavedGames.Modified += saved => modified.Add(saved.DeviceName);
            Simulation.SaveGameOnOtherDevice("Ann's iPhone", "a", Bytes("1"));
            SavedGames.Deinitialize();
            Simulation.SaveGameOnOtherDevice("Ann's iPhone", "a", Bytes("2"));
            // The next use initialises the module again, and the listener with it.
            Assert.AreEqual(2, Simulation.Run(SavedGames.FetchAsync()).Count);
            Simulation.SaveGameOnOtherDevice("Ann's iPad", "a", Bytes("3"));
            CollectionAssert.AreEqual(new[] { "Ann's iPhone", "Ann's iPad" }, modified);
        }

        [Test]
        public void TenMegabytesRoundTrip()
        {
            Simulation.SetICloud(freeSpace: 100L << 20);
            var data = new byte[10 << 20];
            new Random(7).NextBytes(data);
            SavedGame saved = Simulation.Run(SavedGames.SaveAsync("large", data));
            CollectionAssert.AreEqual(data, Simulation.Run(SavedGames.LoadAsync(saved)));
        }
    }
}
