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
        // Bounded: a full cache takes no more entries, and starts again empty at the next load.
        const int Capacity = 1024;
        // A full cache has chains of four. A power of two.
        const int Buckets = 256;

        // Emptying every cache at once moves this on; a cache of an older generation is empty.
        static int s_generation;

        // Used under the cache's lock (a load takes it once): the entries in an array of nodes, each
        // chained to the next of its bucket by index, so that emptying the cache is clearing two arrays
        // and an entry holds no link to another.
        struct Node
        {
            internal LeaderboardEntry Entry;
            internal int Hash;
            // The next node of the bucket, plus one (0: none).
            internal int Next;
        }

        // Each bucket's first node, plus one (0: empty).
        readonly int[] m_heads = new int[Buckets];
        // Grown as entries come, up to the capacity.
        Node[] m_nodes = new Node[128];
        int m_count;
        int m_generation = Volatile.Read(ref s_generation);

        /// <summary>Forgets everything, in every cache (a player changed, sign-in changed, a module was deinitialised, a reset).</summary>
        internal static void Clear()
        {
            Interlocked.Increment(ref s_generation);
        }

        /// <summary>Hashes a lent NUL-terminated text (FNV-1a) and measures it; ascii tells whether every byte is below 0x80.</summary>
        internal static int Measure(byte* bytes, out int length, out bool ascii)
        {
            // One pass: the hash and the high bits over the text's own words from its first byte, the
            // same wherever it lies; the bytes before the NUL in the last word count as one word, the
            // bytes past it as zeros.
            ulong hash = 14695981039346656037UL;
            ulong high = 0;
            byte* p = bytes;
            ulong word;
            int tail;
            while (true)
            {
                // A word is read at once only when it lies within one page (the page holding the
                // text's end, or an earlier one, is mapped); near a page's end its bytes are read
                // one by one up to the NUL.
                if (((long)p & 4095) <= 4088)
                {
                    word = *(ulong*)p;
                    ulong zero = (word - Ones) & ~word & Highs;
                    if (zero != 0)
                    {
                        tail = FirstMarked(zero);
                        word &= ~(ulong.MaxValue << (tail << 3));
                        break;
                    }
                }
                else
                {
                    word = 0;
                    tail = 0;
                    while (tail < 8 && p[tail] != 0)
                    {
                        word |= (ulong)p[tail] << (tail << 3);
                        tail++;
                    }
                    if (tail < 8) break;
                }
                high |= word;
                hash = (hash ^ word) * 1099511628211UL;
                p += 8;
            }
            if (tail > 0)
            {
                high |= word;
                hash = (hash ^ word) * 1099511628211UL;
            }
            length = (int)(p - bytes) + tail;
            ascii = (high & Highs) == 0;
            return (int)(hash ^ (hash >> 32));
        }

        /// <summary>The length of a lent NUL-terminated text; ascii tells whether every byte is below 0x80.</summary>
        internal static int Measure(byte* bytes, out bool ascii)
        {
            int cut;
            return Measure(bytes, out ascii, out cut);
        }

        /// <summary>
        /// The same, and where its first separator (0x1F) is: the length when it holds none. A
        /// player's join is its game player ID, the separator, then its display name.
        /// </summary>
        internal static int Measure(byte* bytes, out bool ascii, out int cut)
        {
            ulong high = 0;
            byte* p = bytes;
            byte* separator = null;
            while (true)
            {
                // The same reading as above; near a page's end the rest goes byte by byte.
                if (((long)p & 4095) > 4088) break;
                ulong word = *(ulong*)p;
                ulong zero = (word - Ones) & ~word & Highs;
                if (separator == null)
                {
                    ulong marked = word ^ Separators;
                    marked = (marked - Ones) & ~marked & Highs;
                    // Only a separator before the NUL counts; the lowest mark of each kind is exact.
                    if (marked != 0 && (zero == 0 || LowestBit(marked) < LowestBit(zero)))
                        separator = p + FirstMarked(marked);
                }
                if (zero != 0)
                {
                    int tail = FirstMarked(zero);
                    high |= word & ~(ulong.MaxValue << (tail << 3));
                    p += tail;
                    ascii = (high & Highs) == 0;
                    cut = separator == null ? (int)(p - bytes) : (int)(separator - bytes);
                    return (int)(p - bytes);
                }
                high |= word;
                p += 8;
            }
            for (; *p != 0; p++)
            {
                if (separator == null && *p == 0x1F) separator = p;
                high |= *p;
            }
            ascii = (high & Highs) == 0;
            cut = separator == null ? (int)(p - bytes) : (int)(separator - bytes);
            return (int)(p - bytes);
        }

        const ulong Ones = 0x0101010101010101UL, Highs = 0x8080808080808080UL, Separators = 0x1F1F1F1F1F1F1F1FUL;

        /// <summary>The index of the lowest byte whose high bit is set in a word of marks (not zero).</summary>
        internal static int FirstMarked(ulong marks)
        {
            // The lowest mark alone, moved to its byte's lowest bit, times the byte indexes: its byte's
            // index lands in the top byte.
            return (int)((((marks & (~marks + 1)) >> 7) * 0x0001020304050607UL) >> 56);
        }

        static ulong LowestBit(ulong marks) { return marks & (~marks + 1); }

        /// <summary>
        /// Takes the cache for one load, the caller holding its lock: empties it when everything was
        /// forgotten since, or when it is full.
        /// </summary>
        internal void BeginLocked()
        {
            int generation = Volatile.Read(ref s_generation);
            if (m_count < Capacity && m_generation == generation) return;
            // Emptied in place: nothing handed out stays reachable from here.
            Array.Clear(m_nodes, 0, m_count);
            Array.Clear(m_heads, 0, Buckets);
            m_count = 0;
            m_generation = generation;
        }

        /// <summary>The entry read earlier for exactly these bytes, or null. The caller began the load.</summary>
        internal LeaderboardEntry FindLocked(byte* bytes, int length, int hash)
        {
            Node[] nodes = m_nodes;
            for (int n = m_heads[hash & (Buckets - 1)]; n != 0; n = nodes[n - 1].Next)
            {
                if (nodes[n - 1].Hash == hash && nodes[n - 1].Entry.HasJoin(bytes, length)) return nodes[n - 1].Entry;
            }
            return null;
        }

        /// <summary>Keeps a new entry under the hash of its join. The caller began the load.</summary>
        internal void AddLocked(int hash, LeaderboardEntry entry)
        {
            // A full cache takes no more until the next load empties it.
            int count = m_count;
            if (count >= Capacity) return;
            if (count == m_nodes.Length) Array.Resize(ref m_nodes, Math.Min(count * 2, Capacity));
            int bucket = hash & (Buckets - 1);
            m_nodes[count].Entry = entry;
            m_nodes[count].Hash = hash;
            m_nodes[count].Next = m_heads[bucket];
            m_heads[bucket] = count + 1;
            m_count = count + 1;
        }
    }
}
