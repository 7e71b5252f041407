using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.Threading;

namespace QZMacCore.Internal
{
    /// <summary>
    /// The one clock of every request's timeout: the deadlines in a heap, earliest first, and one
    /// timer set for the earliest. A request that ends leaves the heap at once, so nothing of it stays
    /// reachable from the clock; a timer per request would keep each one's state alive until its due
    /// time on Mono, disposed or not.
    /// </summary>
    internal static class TimeoutClock
    {
        /// <summary>A deadline in the heap; the operation's handle on it.</summary>
        internal sealed class Deadline
        {
            internal long DueTicks;
            internal long Order;
            internal Operation Operation;
            internal int Index = -1;
        }

        static readonly object s_lock = new object();
        static readonly List<Deadline> s_heap = new List<Deadline>();
        static readonly Timer s_timer = new Timer(state => Fire(), null, Timeout.Infinite, Timeout.Infinite);
        static long s_order;
        // The due time the timer is set for, in stopwatch ticks; long.MaxValue when it is stopped.
        static long s_armedFor = long.MaxValue;
        // The longest wait a timer takes (about 49 days); a later deadline is waited for in steps.
        static readonly long s_longestWaitTicks = (long)((uint.MaxValue - 1L) / 1000.0 * Stopwatch.Frequency);

        /// <summary>Fails the operation with a timeout once timeout has passed, unless it ends first.</summary>
        internal static Deadline Start(Operation operation, TimeSpan timeout)
        {
            long now = Stopwatch.GetTimestamp();
            double ticks = timeout.TotalSeconds * Stopwatch.Frequency;
            var deadline = new Deadline
            {
                DueTicks = ticks >= long.MaxValue - now ? long.MaxValue : now + (long)ticks,
                Operation = operation,
            };
            lock (s_lock)
            {
                deadline.Order = ++s_order;
                deadline.Index = s_heap.Count;
                s_heap.Add(deadline);
                Up(deadline.Index);
                ArmLocked(now);
            }
            return deadline;
        }

        /// <summary>The operation ended: its deadline leaves the heap. Nothing when it has left already.</summary>
        internal static void Stop(Deadline deadline)
        {
            lock (s_lock)
            {
                if (deadline.Index >= 0) RemoveAt(deadline.Index);
                deadline.Operation = null;
            }
        }

        /// <summary>Deadlines not yet passed nor stopped (for tests).</summary>
        internal static int Count
        {
            get
            {
                lock (s_lock) return s_heap.Count;
            }
        }

        static void Fire()
        {
            List<Operation> due = null;
            lock (s_lock)
            {
                s_armedFor = long.MaxValue;
                long now = Stopwatch.GetTimestamp();
                while (s_heap.Count > 0 && s_heap[0].DueTicks <= now)
                {
                    Deadline first = s_heap[0];
                    RemoveAt(0);
                    if (first.Operation != null) (due ?? (due = new List<Operation>())).Add(first.Operation);
                    first.Operation = null;
                }
                ArmLocked(now);
            }
            // Outside the lock: a timed-out operation's delivery runs the game's continuations.
            if (due == null) return;
            foreach (Operation operation in due) operation.TimedOut();
        }

        // Sets the timer for the earliest deadline, unless it is set for it or for an earlier time
        // already: then it fires first and sets itself again for what is left. (Requests end long
        // before their deadlines, each new one's later than the last: the timer is rarely moved.)
        static void ArmLocked(long now)
        {
            if (s_heap.Count == 0) return;
            long due = s_heap[0].DueTicks;
            if (due >= s_armedFor) return;
            long wait = Math.Max(0, Math.Min(due - now, s_longestWaitTicks));
            // Rounded up to the next millisecond, so that the timer does not fire just before the deadline.
            long milliseconds = (long)Math.Ceiling(wait * 1000.0 / Stopwatch.Frequency);
            s_armedFor = due;
            s_timer.Change(milliseconds, Timeout.Infinite);
        }

        static bool Earlier(Deadline a, Deadline b)
        {
            return a.DueTicks < b.DueTicks || (a.DueTicks == b.DueTicks && a.Order < b.Order);
        }

        static void RemoveAt(int index)
        {
            Deadline removed = s_heap[index];
            int last = s_heap.Count - 1;
            if (index != last)
            {
                Deadline moved = s_heap[last];
                s_heap[index] = moved;
                moved.Index = index;
            }
            s_heap.RemoveAt(last);
            removed.Index = -1;
            if (index < s_heap.Count)
            {
                if (index > 0 && Earlier(s_heap[index], s_heap[(index - 1) / 2])) Up(index);
                else Down(index);
            }
        }

        static void Up(int index)
        {
            Deadline item = s_heap[index];
            while (index > 0)
            {
                int parent = (index - 1) / 2;
                if (!Earlier(item, s_heap[parent])) break;
                s_heap[index] = s_heap[parent];
                s_heap[index].Index = index;
                index = parent;
            }
            s_heap[index] = item;
            item.Index = index;
        }

        static void Down(int index)
        {
            Deadline item = s_heap[index];
            int count = s_heap.Count;
            while (true)
            {
                int child = 2 * index + 1;
                if (child >= count) break;
                if (child + 1 < count && Earlier(s_heap[child + 1], s_heap[child])) child++;
                if (!Earlier(s_heap[child], item)) break;
                s_heap[index] = s_heap[child];
                s_heap[index].Index = index;
                index = child;
            }
            s_heap[index] = item;
            item.Index = index;
        }
    }
}
