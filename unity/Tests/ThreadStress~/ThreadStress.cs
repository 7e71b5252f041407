using System;
using System.Collections.Concurrent;
using System.Collections.Generic;
using System.Linq;
using System.Threading;
using System.Threading.Tasks;
using QZMacCore;

// Entry loads started from many threads at once, the way a game's worker code might: only the main
// thread's reach the plug-in, the others are refused before it. Its own process, because a refusal
// that lets a call through corrupts the plug-in's heap and would take a test runner down with it.
public static class ThreadStress
{
    public static int Main()
    {
        Simulation.Reset();
        int main = Thread.CurrentThread.ManagedThreadId;
        Simulation.Run(GameCenter.SignInAsync());
        Leaderboard weekly = Simulation.Run(Leaderboards.LoadAsync(new[] { "weekly_best" })).Single();

        // As the game did it: Parallel.For on four threads, the main thread among them.
        var started = new ConcurrentBag<Task<LeaderboardEntries>>();
        int refused = 0, refusedOnMain = 0, startedElsewhere = 0;
        Parallel.For(0, 400, new ParallelOptions { MaxDegreeOfParallelism = 4 }, i =>
        {
            bool onMain = Thread.CurrentThread.ManagedThreadId == main;
            try
            {
                started.Add(Leaderboards.LoadEntriesAsync(weekly, PlayerScope.Global, TimeScope.AllTime, 1, 3));
                if (!onMain) Interlocked.Increment(ref startedElsewhere);
            }
            catch (InvalidOperationException)
            {
                Interlocked.Increment(ref refused);
                if (onMain) Interlocked.Increment(ref refusedOnMain);
            }
        });
        Report("Parallel.For", started, refused, refusedOnMain, startedElsewhere);

        // Four workers and the main thread released at the same moment, 100 loads each.
        started = new ConcurrentBag<Task<LeaderboardEntries>>();
        refused = refusedOnMain = startedElsewhere = 0;
        var gate = new Barrier(5);
        var workers = Enumerable.Range(0, 4).Select(n => new Thread(() =>
        {
            gate.SignalAndWait();
            for (int i = 0; i < 100; i++)
            {
                try
                {
                    started.Add(Leaderboards.LoadEntriesAsync(weekly, PlayerScope.Global, TimeScope.AllTime, 1, 3));
                    Interlocked.Increment(ref startedElsewhere);
                }
                catch (InvalidOperationException)
                {
                    Interlocked.Increment(ref refused);
                }
            }
        })).ToList();
        workers.ForEach(w => w.Start());
        gate.SignalAndWait();
        for (int i = 0; i < 100; i++) started.Add(Leaderboards.LoadEntriesAsync(weekly, PlayerScope.Global, TimeScope.AllTime, 1, 3));
        workers.ForEach(w => w.Join());
        Report("threads", started, refused, refusedOnMain, startedElsewhere);
        return 0;
    }

    static void Report(string how, ConcurrentBag<Task<LeaderboardEntries>> started, int refused, int refusedOnMain, int startedElsewhere)
    {
        int queued = Simulation.PendingCount;
        Simulation.Pump();
        int completed = started.Count(t => t.Status == TaskStatus.RanToCompletion && t.Result.Entries.Count == 3 &&
                                           t.Result.Entries[0].Player.DisplayName == "Bob");
        Console.WriteLine(how + ": " + (started.Count + refused) + " calls, " + refused + " refused (" + refusedOnMain +
                          " on the main thread), " + startedElsewhere + " started elsewhere, " + queued +
                          " reached the platform, " + (started.Count - completed) + " of the started not completed");
    }
}
