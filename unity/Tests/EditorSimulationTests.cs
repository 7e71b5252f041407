using System;
using System.IO;
using System.Linq;
using System.Threading.Tasks;
using NUnit.Framework;
using QZMacCore.Internal;

namespace QZMacCore.Tests
{
    /// <summary>Play mode in the editor: each session's world, and the per-frame pump that completes requests.</summary>
    public class EditorSimulationTests : SimulationFixture
    {
        const string Laps = "{\"leaderboards\": [{\"id\": \"laps\", \"title\": \"Fastest Lap\", \"type\": 0}]}";
        string m_folder;

        [SetUp]
        public void MakeFolder()
        {
            m_folder = Path.Combine(Path.GetTempPath(), "qz-editor-" + Guid.NewGuid().ToString("N"));
            Directory.CreateDirectory(m_folder);
        }

        [TearDown]
        public void RemoveFolder()
        {
            if (Simulation.IsAvailable) EditorSimulation.EndSession();
            if (m_folder != null) Directory.Delete(m_folder, true);
        }

        static string LeaderboardIds()
        {
            return string.Join(",", Simulation.Run(Leaderboards.LoadAsync()).Select(b => b.Id));
        }

        [Test]
        public void ASessionStartsFromTheLoadTimeStateInTheChosenWorld()
        {
            Simulation.Reset(Laps);
            SignIn();
            bool warning;
            Assert.AreEqual("QZMacCore: the simulated platform, in its built-in world", EditorSimulation.StartSession(null, out warning));
            Assert.IsFalse(warning);
            Assert.AreEqual("high_score,weekly_best", LeaderboardIds());

            string path = Path.Combine(m_folder, "laps world.json");
            File.WriteAllText(path, Laps);
            Assert.AreEqual("QZMacCore: the simulated platform, in the world " + path, EditorSimulation.StartSession(path, out warning));
            Assert.IsFalse(warning);
            Assert.AreEqual("laps", LeaderboardIds());
        }

        // The worlds the package ships for the world menu (QZ_PACKAGE_DIR names the package: the test
        // scripts set it): the example plays as its description says, the built-in world's copy is it.
        [Test]
        public void TheWorldsThePackageShipsPlayAsTheySay()
        {
            string package = Environment.GetEnvironmentVariable("QZ_PACKAGE_DIR");
            if (string.IsNullOrEmpty(package)) Assert.Ignore("QZ_PACKAGE_DIR names no package folder (the test scripts set it).");
            string example = Path.Combine(Path.Combine(package, "Worlds"), "example.json");
            bool warning;
            Assert.AreEqual("QZMacCore: the simulated platform, in the world " + example, EditorSimulation.StartSession(example, out warning));
            Assert.IsFalse(warning);
            Assert.IsFalse(Simulation.Run(GameCenter.SignInAsync()), "the sign-in window is up");
            Simulation.CompleteSignIn();
            Simulation.Pump();
            Assert.AreEqual("Zoe", GameCenter.LocalPlayer.DisplayName);
            Leaderboard high = Simulation.Run(Leaderboards.LoadAsync()).Single();
            var failed = Assert.Throws<RequestException>(() => Simulation.Run(Leaderboards.LoadEntriesAsync(high, PlayerScope.Global, TimeScope.AllTime, 1, 10)));
            Assert.AreEqual(GameCenterErrorCode.CommunicationsFailure, failed.GameCenterError);
            LeaderboardEntries entries = Simulation.Run(Leaderboards.LoadEntriesAsync(high, PlayerScope.Global, TimeScope.AllTime, 1, 10));
            CollectionAssert.AreEqual(new[] { "1 Max 480 pts", "2 Ida 420 pts", "3 Zoe 300 pts" },
                entries.Entries.Select(e => e.Rank + " " + e.Player.DisplayName + " " + e.FormattedScore).ToArray());

            // Only the assembled package holds the copy of the built-in world.
            string builtIn = Path.Combine(Path.Combine(package, "Worlds"), "default.json");
            if (!File.Exists(builtIn)) return;
            Simulation.Reset();
            string expected = Simulation.Snapshot();
            EditorSimulation.StartSession(builtIn, out warning);
            Assert.IsFalse(warning);
            Assert.AreEqual(expected, Simulation.Snapshot(), "the package's default.json is the built-in world");
        }

        [TestCase("missing.json", null, "it cannot be read: Could not find file")]
        [TestCase("broken.json", "{\"leaderboards\": [", "the platform refused it: ")]
        [TestCase("wrong.json", "{\"leaderboards\": 5}", "the platform refused it: ")]
        public void AWorldThatCannotBeLoadedLeavesTheBuiltInOneWithAWarning(string name, string content, string why)
        {
            Simulation.Reset(Laps);
            string path = Path.Combine(m_folder, name);
            if (content != null) File.WriteAllText(path, content);
            bool warning;
            string line = EditorSimulation.StartSession(path, out warning);
            Assert.IsTrue(warning);
            StringAssert.StartsWith("QZMacCore: the simulated world " + path + " is not loaded (" + why, line);
            StringAssert.EndsWith("); the built-in world is", line);
            Assert.AreEqual("high_score,weekly_best", LeaderboardIds());
        }

        [Test]
        public void OneFrameCompletesWhatThePlatformAnswered()
        {
            bool warning;
            EditorSimulation.StartSession(null, out warning);
            Task<bool> signIn = GameCenter.SignInAsync();
            Assert.IsFalse(signIn.IsCompleted, "the platform answers on a later frame");
            EditorSimulation.Tick();
            Assert.IsTrue(signIn.IsCompleted);
            Assert.IsTrue(signIn.Result);

            Task<System.Collections.Generic.IList<Leaderboard>> load = Leaderboards.LoadAsync();
            Assert.AreEqual(1, Simulation.PendingCount);
            EditorSimulation.Tick();
            Assert.AreEqual(0, Simulation.PendingCount);
            Assert.AreEqual(2, load.Result.Count);
        }
    }
}
