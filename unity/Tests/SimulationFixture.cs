using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using NUnit.Framework;

namespace QZMacCore.Tests
{
    /// <summary>
    /// Every test starts as if the plug-in had just been loaded into a world: the plug-in and the
    /// package reset, the fixture's world loaded, development output on, and every platform-log line
    /// recorded in <see cref="Log"/>.
    /// </summary>
    public abstract class SimulationFixture
    {
        protected readonly List<string> Log = new List<string>();

        /// <summary>The world of the fixture's tests; null is the built-in default world.</summary>
        protected virtual string World { get { return null; } }

        [SetUp]
        public void StartFromLoadedState()
        {
            if (!Simulation.IsAvailable) Assert.Ignore("The loaded plug-in is not built with the simulated platform.");
            Simulation.Reset(World);
            lock (Log) Log.Clear();
            Simulation.LogLine += RecordLine;
            Plugin.DevelopmentBuild = true;
        }

        [TearDown]
        public void LeaveNothingRunning()
        {
            // Also runs after a skipped SetUp, where there may be no plug-in to reset.
            if (Simulation.IsAvailable) Simulation.ResetPlugin();
        }

        void RecordLine(string line)
        {
            lock (Log) Log.Add(line);
        }

        protected List<string> LogSnapshot()
        {
            lock (Log) return new List<string>(Log);
        }

        /// <summary>Signs the default world's local player in through the package.</summary>
        protected static void SignIn()
        {
            Assert.IsTrue(Simulation.Run(GameCenter.SignInAsync()), "the world's player signs in");
        }

        protected static string SourceDirectory
        {
            get
            {
                string dir = Environment.GetEnvironmentVariable("QZ_SOURCE_DIR");
                // Outside the repository (the engine's test runner) the tests that read its files are skipped.
                if (string.IsNullOrEmpty(dir)) Assert.Ignore("QZ_SOURCE_DIR names no repository (the test script sets it).");
                return dir;
            }
        }

        protected static string ReadSource(string relative)
        {
            return File.ReadAllText(Path.Combine(SourceDirectory, relative));
        }

        /// <summary>A world with one leaderboard of the given number of entries (players p000, p001, ...), highest score first.</summary>
        internal static string WorldWithEntries(int count)
        {
            var players = new List<object>();
            var entries = new List<object>();
            for (int i = 0; i < count; i++)
            {
                string id = "A:_p" + i.ToString("000");
                players.Add(new Dictionary<string, object> { { "gamePlayerID", id }, { "teamPlayerID", "T:_p" + i.ToString("000") }, { "displayName", "Player " + i } });
                entries.Add(new Dictionary<string, object>
                {
                    { "player", id }, { "score", 10000 - i }, { "context", 0 }, { "date", "2024-03-05T10:00:00Z" },
                    { "formattedScore", (10000 - i) + " pts" },
                });
            }
            var world = new Dictionary<string, object>
            {
                { "players", players },
                {
                    "leaderboards", new List<object>
                    {
                        new Dictionary<string, object> { { "id", "many" }, { "title", "Many" }, { "type", 0 }, { "entries", entries } },
                    }
                },
            };
            return Internal.Json.Write(world);
        }
    }
}
