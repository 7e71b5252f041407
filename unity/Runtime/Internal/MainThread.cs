using System;
using System.Threading;

namespace QZMacCore.Internal
{
    /// <summary>
    /// The plug-in takes no locks and expects every call on the game's main thread: two threads in it
    /// at once corrupt its state. The package therefore binds itself to the thread of its first use
    /// (the engine's main thread in a game; <see cref="Simulation.ResetPlugin"/> binds it again) and
    /// refuses a game's call from any other thread before it reaches the plug-in. Calls made while
    /// the platform runs its completions on a thread (a pump of the simulated platform, a callback)
    /// are the plug-in's own re-entry and pass.
    /// </summary>
    internal static class MainThread
    {
        // The managed thread id of the bound thread; 0 while unbound.
        static int s_id;
        [ThreadStatic] static int t_platformDepth;

        /// <summary>Throws <see cref="InvalidOperationException"/> unless called on the bound thread (binding it on first use).</summary>
        internal static void Require()
        {
            int current = Thread.CurrentThread.ManagedThreadId;
            int bound = Volatile.Read(ref s_id);
            if (bound == current || t_platformDepth > 0) return;
            if (bound == 0)
            {
                bound = Interlocked.CompareExchange(ref s_id, current, 0);
                if (bound == 0 || bound == current) return;
            }
            throw new InvalidOperationException(
                "QZMacCore is called on the game's main thread only (thread " + bound + ", where the package was first used); " +
                "this call came on thread " + current + ". Start requests on the main thread and await them there.");
        }

        /// <summary>Makes the calling thread the main thread (the package returns to its just-loaded state).</summary>
        internal static void BindToCurrent()
        {
            Volatile.Write(ref s_id, Thread.CurrentThread.ManagedThreadId);
        }

        /// <summary>The platform runs completions or world actions on this thread until <see cref="ExitPlatform"/>.</summary>
        internal static void EnterPlatform() { t_platformDepth++; }

        internal static void ExitPlatform() { t_platformDepth--; }
    }
}
