// What the C# package adds to one entry-load completion of 100 entries (request, platform answer,
// completion, result), measured against the same library and world in one process, all on the road
// the package takes (the entries of a completion handed over in one batch, with their players' joins),
// the local player signed in for each (the players' joins come only then) and the platform driven by
// its own pump, checked before measuring to get the same entries and players' joins:
//   native:  the completion's events and its batch go to C functions that only look at the texts;
//   bridge:  they go to C# delegates that do the same (the cost of crossing into managed code);
//   package: Leaderboards.LoadEntriesAsync, with its dispatch, parsing and players, loading the same
//            leaderboard again as a game does (the entries it has read before are reused);
//   first:   the same with the package's record of entries emptied before each load, so every entry
//            is read afresh (a leaderboard the game has not loaded before).
// It prints the package's cost as a multiple of the native completion (the first load's is the figure
// held to its target: all the work), and the managed bytes each load allocates, per entry.
using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.Globalization;
using System.Runtime.InteropServices;
using System.Text;
using QZMacCore;

static unsafe class EntryLoadBench
{
    const int Entries = 100;
    const int Rounds = 9;
    const int LoadsPerRound = 400;
    const string Separator = "\u001F";

    [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
    delegate void EventCallback(IntPtr eventName, IntPtr payload);

    [DllImport("QZMacCore", EntryPoint = "Unity_InitialiseGameCenterLeaderboards")]
    static extern void InitialiseWithPointer(IntPtr unityCallback, byte[] separator);

    [DllImport("QZMacCore", EntryPoint = "Unity_InitialiseGameCenterLeaderboards")]
    static extern void InitialiseWithDelegate(EventCallback unityCallback, byte[] separator);

    [DllImport("QZMacCore", EntryPoint = "Unity_InitialiseGameCenterLocalPlayer")]
    static extern void InitialiseLocalPlayerWithPointer(IntPtr unityCallback, byte[] separator);

    [DllImport("QZMacCore", EntryPoint = "Unity_InitialiseGameCenterLocalPlayer")]
    static extern void InitialiseLocalPlayerWithDelegate(EventCallback unityCallback, byte[] separator);

    [DllImport("QZMacCore")]
    static extern void Unity_RegisterAuthenticateHandler();

    [DllImport("qzbenchcallback")]
    static extern void qz_bench_take_counts(out ulong entries, out ulong playerJoins, out ulong localEntries, out ulong bytes);

    [DllImport("QZMacCore")]
    static extern void Unity_LoadEntriesForPlayerScope(int hashCode, long playerScope, long timeScope,
        ulong rangeLocation, ulong rangeLength, byte[] propertiesJoinToIdentifyLeaderboard);

    [DllImport("QZMacCore")]
    static extern void Unity_LoadLeaderboards(int hashCode, byte[] leaderboardIDsJoin);

    [DllImport("QZMacCore")]
    static extern int QZSim_Pump();

    [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
    delegate void BatchCallback(IntPtr eventName, uint count, IntPtr entryJoins, IntPtr playerJoins);

    [DllImport("QZMacCore", EntryPoint = "QZRegisterEntryBatchCallback")]
    static extern void RegisterBatchWithPointer(IntPtr callback);

    [DllImport("QZMacCore", EntryPoint = "QZRegisterEntryBatchCallback")]
    static extern void RegisterBatchWithDelegate(BatchCallback callback);

    // The package's first-load figure is held to this multiple of the native completion.
    const double Target = 1.3;

    [DllImport("libc")]
    static extern IntPtr dlopen(string path, int mode);

    [DllImport("libc")]
    static extern IntPtr dlsym(IntPtr handle, string symbol);

    static long s_bytes;
    static long s_managedEntries, s_managedPlayerJoins, s_managedLocalEntries;
    static string s_join;
    static readonly EventCallback s_managedCallback = ManagedCallback;
    static readonly BatchCallback s_managedBatch = ManagedBatch;

    static void ManagedBatch(IntPtr eventName, uint count, IntPtr entryJoins, IntPtr playerJoins)
    {
        long bytes = Length(eventName);
        IntPtr* entries = (IntPtr*)entryJoins;
        IntPtr* players = (IntPtr*)playerJoins;
        long playerCount = 0;
        for (uint i = 0; i < count; i++)
        {
            bytes += Length(entries[i]);
            if (players[i] != IntPtr.Zero)
            {
                bytes += Length(players[i]);
                playerCount++;
            }
        }
        s_bytes += bytes;
        s_managedEntries += count;
        s_managedPlayerJoins += playerCount;
    }

    static void ManagedCallback(IntPtr eventName, IntPtr payload)
    {
        s_bytes += Length(eventName) + Length(payload);
        if (IsName(eventName, s_localEntryName)) s_managedLocalEntries++;
        // The bridge run needs one leaderboard join to name the leaderboard.
        if (s_join == null && Marshal.PtrToStringAnsi(eventName) == "LoadLeaderboard") s_join = Marshal.PtrToStringAnsi(payload);
    }

    static readonly byte[] s_localEntryName = Encoding.ASCII.GetBytes("LoadLocalEntryForPlayerScope\0");

    static bool IsName(IntPtr text, byte[] name)
    {
        byte* bytes = (byte*)text;
        for (int i = 0; i < name.Length; i++)
        {
            if (bytes[i] != name[i]) return false;
        }
        return true;
    }

    static int Length(IntPtr text)
    {
        byte* bytes = (byte*)text;
        int n = 0;
        while (bytes[n] != 0) n++;
        return n;
    }

    static byte[] Utf8(string text) { return Encoding.UTF8.GetBytes(text + "\0"); }

    static string World()
    {
        var players = new StringBuilder();
        var entries = new StringBuilder();
        for (int i = 0; i < Entries; i++)
        {
            string id = "A:_p" + i.ToString("000", CultureInfo.InvariantCulture);
            if (i > 0)
            {
                players.Append(',');
                entries.Append(',');
            }
            players.Append("{\"gamePlayerID\":\"" + id + "\",\"teamPlayerID\":\"T" + id + "\",\"displayName\":\"Player " + i + "\"}");
            entries.Append("{\"player\":\"" + id + "\",\"score\":" + (100000 - i) + ",\"context\":" + i +
                           ",\"date\":\"2024-03-05T10:00:00Z\",\"formattedScore\":\"" + (100000 - i) + " pts\"}");
        }
        return "{\"players\":[" + players + "],\"leaderboards\":[{\"id\":\"many\",\"title\":\"Many\",\"type\":0,\"entries\":[" + entries + "]}]}";
    }

    // A variant sets the plug-in up and returns one load; the variants take turns round by round
    // (so a busy machine slows them alike) and each keeps the mean of its fastest round, in microseconds.
    static double[] Measure(params Func<Action>[] variants)
    {
        var best = new double[variants.Length];
        for (int v = 0; v < best.Length; v++) best[v] = double.MaxValue;
        for (int round = 0; round < Rounds; round++)
        {
            for (int v = 0; v < variants.Length; v++)
            {
                Action load = variants[v]();
                for (int i = 0; i < 50; i++) load();
                GC.Collect();
                GC.WaitForPendingFinalizers();
                Stopwatch clock = Stopwatch.StartNew();
                for (int i = 0; i < LoadsPerRound; i++) load();
                clock.Stop();
                best[v] = Math.Min(best[v], clock.Elapsed.TotalMilliseconds * 1000.0 / LoadsPerRound);
            }
        }
        return best;
    }

    // The managed bytes this thread allocates in one load, per entry, averaged over many loads.
    static double AllocatedPerEntry(Action load)
    {
        for (int i = 0; i < 50; i++) load();
        const int loads = 200;
        long before = GC.GetAllocatedBytesForCurrentThread();
        for (int i = 0; i < loads; i++) load();
        return (GC.GetAllocatedBytesForCurrentThread() - before) / (double)loads / Entries;
    }

    // Before measuring: one load of each variant does the same work. The native and bridge loads see
    // the same texts, every entry with its player's join; the package's load gets every entry with its
    // player, and a local entry exactly when they do.
    static void CheckSameWork(Func<Action> nativeVariant, Func<Action> bridgeVariant, Func<Action> packageVariant,
        Func<LeaderboardEntries> packageResult)
    {
        ulong entries, playerJoins, localEntries, bytes;
        Action native = nativeVariant();
        qz_bench_take_counts(out entries, out playerJoins, out localEntries, out bytes);
        native();
        qz_bench_take_counts(out entries, out playerJoins, out localEntries, out bytes);
        if (entries != Entries || playerJoins != Entries || localEntries > 1)
            throw new InvalidOperationException("the native load got " + entries + " entries, " + playerJoins +
                                                " players' joins and " + localEntries + " local entries; " + Entries + ", " + Entries + " and at most 1 expected");
        Action bridge = bridgeVariant();
        s_bytes = s_managedEntries = s_managedPlayerJoins = s_managedLocalEntries = 0;
        bridge();
        if (s_managedEntries != Entries || s_managedPlayerJoins != Entries || (ulong)s_managedLocalEntries != localEntries || (ulong)s_bytes != bytes)
            throw new InvalidOperationException("the bridge load got other texts than the native load");
        packageVariant()();
        LeaderboardEntries result = packageResult();
        if ((result.LocalEntry != null) != (localEntries == 1))
            throw new InvalidOperationException("the package's load and the native load differ in their local entry");
        foreach (LeaderboardEntry entry in result.Entries)
        {
            if (entry.Player == null) throw new InvalidOperationException("an entry of the package's load came without its player");
        }
    }

    static void Main()
    {
        string world = World();

        // The leaderboard's join, taken once through the managed callback; it names the same
        // leaderboard after every reset of the same world.
        Simulation.Reset(world);
        InitialiseWithDelegate(s_managedCallback, Utf8(Separator));
        Unity_LoadLeaderboards(1, null);
        QZSim_Pump();
        byte[] join = Utf8(s_join);

        IntPtr helper = dlopen("libqzbenchcallback.so", 2);
        IntPtr native = helper == IntPtr.Zero ? IntPtr.Zero : dlsym(helper, "qz_bench_game_callback");
        IntPtr nativeBatch = helper == IntPtr.Zero ? IntPtr.Zero : dlsym(helper, "qz_bench_batch_callback");
        if (native == IntPtr.Zero || nativeBatch == IntPtr.Zero)
            throw new InvalidOperationException("libqzbenchcallback.so is not on the library path");

        Action rawLoad = () =>
        {
            Unity_LoadEntriesForPlayerScope(7, 0, 2, 1, Entries, join);
            QZSim_Pump();
        };
        // Signed in as the package's variants are: the plug-in then writes every entry's player join
        // into the batch, which it leaves out while the local-player module is not initialised.
        Func<Action> nativeVariant = () =>
        {
            Simulation.Reset(world);
            InitialiseLocalPlayerWithPointer(native, Utf8(Separator));
            Unity_RegisterAuthenticateHandler();
            QZSim_Pump();
            InitialiseWithPointer(native, Utf8(Separator));
            RegisterBatchWithPointer(nativeBatch);
            Unity_LoadLeaderboards(2, null);
            QZSim_Pump();
            return rawLoad;
        };
        Func<Action> bridgeVariant = () =>
        {
            Simulation.Reset(world);
            InitialiseLocalPlayerWithDelegate(s_managedCallback, Utf8(Separator));
            Unity_RegisterAuthenticateHandler();
            QZSim_Pump();
            InitialiseWithDelegate(s_managedCallback, Utf8(Separator));
            RegisterBatchWithDelegate(s_managedBatch);
            Unity_LoadLeaderboards(2, null);
            QZSim_Pump();
            return rawLoad;
        };
        int checkedEntries = 0;
        LeaderboardEntries lastResult = null;
        // The package's own record of entries, emptied through its internal entry point (the bench is
        // not a friend assembly); the call costs a counter increment.
        Action forgetEntries = (Action)Delegate.CreateDelegate(typeof(Action),
            typeof(Leaderboards).Assembly.GetType("QZMacCore.Internal.EntryCache", true)
                .GetMethod("Clear", System.Reflection.BindingFlags.Static | System.Reflection.BindingFlags.NonPublic));
        Func<bool, Func<Action>> packageVariant = first => () =>
        {
            Simulation.Reset(world);
            Simulation.Run(GameCenter.SignInAsync());
            Leaderboard board = Simulation.Run(Leaderboards.LoadAsync())[0];
            return () =>
            {
                if (first) forgetEntries();
                var load = Leaderboards.LoadEntriesAsync(board, PlayerScope.Global, TimeScope.AllTime, 1, Entries);
                // The platform driven as for the native variants: the simulated platform's own pump
                // (Simulation.Pump adds the simulator's locks and its identity-verification check).
                QZSim_Pump();
                LeaderboardEntries result = load.Result;
                if (result.Entries.Count != Entries || result.Entries[Entries - 1].Player == null ||
                    result.Entries[Entries - 1].Player.DisplayName != "Player " + (Entries - 1))
                    throw new InvalidOperationException("a load came back incomplete");
                checkedEntries += result.Entries.Count;
                lastResult = result;
            };
        };
        CheckSameWork(nativeVariant, bridgeVariant, packageVariant(true), () => lastResult);
        double[] times = Measure(nativeVariant, bridgeVariant, packageVariant(false), packageVariant(true));
        double nativeTime = times[0], bridgeTime = times[1], packageTime = times[2], firstTime = times[3];
        double bytesPerEntry = AllocatedPerEntry(packageVariant(false)());
        double firstBytesPerEntry = AllocatedPerEntry(packageVariant(true)());

        Console.WriteLine("One entry-load completion of " + Entries + " entries (request, simulated platform, completion; entries in one batch), best of " +
                          Rounds + " rounds of " + LoadsPerRound + " loads, mean per load:");
        Console.WriteLine(string.Format(CultureInfo.InvariantCulture, "  native (C callbacks)      {0,9:F1} us", nativeTime));
        Console.WriteLine(string.Format(CultureInfo.InvariantCulture, "  bridge (C# delegates)     {0,9:F1} us  (+{1:F1} us crossing into managed code)", bridgeTime, bridgeTime - nativeTime));
        Console.WriteLine(string.Format(CultureInfo.InvariantCulture, "  package (LoadEntriesAsync){0,9:F1} us  (+{1:F1} us over native, {2:F2}x)", packageTime, packageTime - nativeTime, packageTime / nativeTime));
        Console.WriteLine(string.Format(CultureInfo.InvariantCulture, "  package, first load       {0,9:F1} us  (+{1:F1} us over native, {2:F2}x: every entry read)", firstTime, firstTime - nativeTime, firstTime / nativeTime));
        Console.WriteLine(string.Format(CultureInfo.InvariantCulture, "Package / native ratio: {0:F2} (at most {2:F1} wanted), a first load; {1:F2} a load again", firstTime / nativeTime, packageTime / nativeTime, Target));
        Console.WriteLine(string.Format(CultureInfo.InvariantCulture, "Managed bytes allocated per entry: {0:F0} (a load again), {1:F0} (a first load); the whole load's allocations, request and task included, over {2} entries", bytesPerEntry, firstBytesPerEntry, Entries));
        if (checkedEntries == 0 || s_bytes == 0) throw new InvalidOperationException("nothing was measured");
    }
}
