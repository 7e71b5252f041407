using System;
using System.Collections.Generic;
using System.Threading;

namespace QZMacCore.Internal
{
    /// <summary>
    /// What the package read of the entries of each leaderboard (per kind of load): for each entry join
    /// it has seen, the entry's fields and its player. A game loads the same leaderboard again and
    /// again and most entries come back unchanged; an entry whose join the package has seen on that
    /// leaderboard is taken from here, without reading the join again or asking the plug-in for its
    /// player: the join holds the entry's score, rank, context and date to the second, so the same join
    /// on the same leaderboard is the same player's same score. What could make it stale is dropped:
    /// every entry of a player the platform reports changed, everything when the local player signs in
    /// or out, when a module is deinitialised and when the plug-in is reset.
    /// </summary>
    internal sealed unsafe class EntryCache
    {
        // Bounded: a cache that fills up starts again empty.
        const int Capacity = 1024;
        // Chained: a full cache has chains of four.
        const int Buckets = 256;

        // Emptying every cache at once moves this on; a cache of an older generation is empty.
        static int s_generation;

        // The entry keeps its own join's bytes: the slot compares against them.
        sealed class Slot
        {
            internal int Hash;
            internal LeaderboardEntry Entry;
            internal Slot Next;
        }

        // Read without a lock on the completion's thread: a slot never changes once published, and
        // emptying the cache puts in a new array.
        volatile Slot[] m_buckets = new Slot[Buckets];
        int m_count;
        volatile int m_generation = Volatile.Read(ref s_generation);

        /// <summary>Forgets everything, in every cache (a player changed, sign-in changed, a module was deinitialised, a reset).</summary>
        internal static void Clear()
        {
            Interlocked.Increment(ref s_generation);
        }

        /// <summary>Hashes a lent NUL-terminated text (FNV-1a) and measures it; ascii tells whether every byte is below 0x80.</summary>
        internal static int Measure(byte* bytes, out int length, out bool ascii)
        {
            const ulong Ones = 0x0101010101010101UL, Highs = 0x8080808080808080UL;
            // The length, a word at a time once aligned (an aligned word never crosses into an unmapped page).
            byte* p = bytes;
            while (((long)p & 7) != 0 && *p != 0) p++;
            if (*p != 0)
            {
                while (true)
                {
                    ulong word = *(ulong*)p;
                    if (((word - Ones) & ~word & Highs) != 0) break;
                    p += 8;
                }
                while (*p != 0) p++;
            }
            int n = (int)(p - bytes);
            length = n;
            // Then the hash and the high bits over the text's own bytes, the same wherever it lies.
            ulong hash = 14695981039346656037UL;
            ulong high = 0;
            int i = 0;
            for (; i + 8 <= n; i += 8)
            {
                ulong word = *(ulong*)(bytes + i);
                high |= word;
                hash = (hash ^ word) * 1099511628211UL;
            }
            for (; i < n; i++)
            {
                high |= bytes[i];
                hash = (hash ^ bytes[i]) * 1099511628211UL;
            }
            ascii = (high & Highs) == 0;
            return (int)(hash ^ (hash >> 32));
        }

        /// <summary>The entry read earlier for exactly these bytes, or null.</summary>
        internal LeaderboardEntry Find(byte* bytes, int length, int hash)
        {
            if (m_generation != Volatile.Read(ref s_generation)) return null;
            Slot[] buckets = m_buckets;
            for (Slot slot = buckets[(hash & int.MaxValue) % buckets.Length]; slot != null; slot = slot.Next)
            {
                if (slot.Hash == hash && slot.Entry.HasJoin(bytes, length)) return slot.Entry;
            }
            return null;
        }

        /// <summary>Keeps an entry under the hash of its join.</summary>
        internal void Add(int hash, LeaderboardEntry entry)
        {
            lock (this)
            {
                int generation = Volatile.Read(ref s_generation);
                if (m_count >= Capacity || m_generation != generation)
                {
                    // The new array first: a reader that sees the new generation never sees old slots.
                    m_buckets = new Slot[Buckets];
                    m_count = 0;
                    m_generation = generation;
                }
                Slot[] buckets = m_buckets;
                int bucket = (hash & int.MaxValue) % buckets.Length;
                buckets[bucket] = new Slot { Hash = hash, Entry = entry, Next = buckets[bucket] };
                m_count++;
            }
        }
    }
}
