using System;
using System.IO;
using QZMacCore.Native;

namespace QZMacCore.Internal
{
    /// <summary>
    /// Where the plug-in cannot be loaded (a platform the package ships no plug-in for, or a player
    /// whose build left it out), the package's first use says so with a
    /// <see cref="PlatformNotSupportedException"/> naming the platform, the file looked for and where
    /// the package keeps it, instead of the runtime's DllNotFoundException at whichever call came first.
    /// </summary>
    internal static class PlatformSupport
    {
        const int Unknown = 0, Loaded = 1, Missing = 2;
        static volatile int s_state;
        static string s_reason;

        internal const string Served = "The package's plug-in serves macOS players (Apple silicon and Intel) and the " +
                                       "engine's editor on macOS, on Windows (x86_64) and on Linux (x86_64).";

        /// <summary>True when the plug-in loads here; probes it once.</summary>
        internal static bool IsLoaded
        {
            get
            {
                if (s_state == Unknown) Probe();
                return s_state == Loaded;
            }
        }

        /// <summary>
        /// Throws <see cref="PlatformNotSupportedException"/> when the plug-in cannot be loaded here, and
        /// <see cref="InvalidOperationException"/> when the call is not on the game's main thread.
        /// </summary>
        internal static void Require()
        {
            RequireLoaded();
            MainThread.Require();
        }

        /// <summary>The same without the thread check: for the simulated platform's own side (pumps, world actions).</summary>
        internal static void RequireLoaded()
        {
            if (s_state == Loaded) return;
            if (!IsLoaded) throw new PlatformNotSupportedException(s_reason);
        }

        static void Probe()
        {
            try
            {
                // Frees nothing: the cheapest export, present on every platform the plug-in is built for.
                QZNative.QZFree(IntPtr.Zero);
                s_state = Loaded;
                return;
            }
            catch (DllNotFoundException failure)
            {
                s_reason = Describe("its native plug-in is not there: looked for " + ExpectedFile + ", expected " + ExpectedPlace +
                                    " (the runtime said: " + failure.Message + ")");
            }
            catch (BadImageFormatException failure)
            {
                s_reason = Describe("its native plug-in (" + QZNative.Library + ") is built for another CPU: " + failure.Message);
            }
            catch (EntryPointNotFoundException failure)
            {
                s_reason = Describe("the library loaded as " + ExpectedFile + " is not this version of the plug-in (expected " +
                                    ExpectedPlace + "): " + failure.Message);
            }
            s_state = Missing;
        }

        // The folder the engine gives an installed package, wherever its files are kept.
        const string PackageFolder = "Packages/com.qzmaccore.plugin/";

        /// <summary>The file the runtime looks for when it loads the plug-in here.</summary>
        internal static string ExpectedFile
        {
            get
            {
#if UNITY_EDITOR_WIN
                return "QZMacCore.dll";
#elif UNITY_EDITOR_OSX || UNITY_STANDALONE_OSX
                return "QZMacCore.bundle";
#elif UNITY_EDITOR_LINUX
                return "libQZMacCore.so";
#else
                if (Path.DirectorySeparatorChar == '\\') return "QZMacCore.dll";
                return IsMac ? "libQZMacCore.dylib (or QZMacCore.bundle)" : "libQZMacCore.so";
#endif
            }
        }

        /// <summary>Where the package keeps that file for this platform (and what it must be marked for).</summary>
        internal static string ExpectedPlace
        {
            get
            {
#if UNITY_EDITOR_WIN
                return "at " + PackageFolder + "Plugins/Editor/Windows/x86_64/QZMacCore.dll, enabled for the editor on Windows (x86_64)";
#elif UNITY_EDITOR_OSX
                return "at " + PackageFolder + "Plugins/Editor/macOS/QZMacCore.bundle, enabled for the editor on macOS";
#elif UNITY_EDITOR_LINUX
                return "at " + PackageFolder + "Plugins/Editor/Linux/x86_64/libQZMacCore.so, enabled for the editor on Linux (x86_64)";
#elif UNITY_STANDALONE_OSX
                return "in the game's Contents/PlugIns, copied there by the build from " + PackageFolder +
                       "Plugins/macOS/QZMacCore.bundle (only the package the macOS workflow completes holds it)";
#else
                // Outside the engine (Mono or .NET running the tests): the runtime's own search.
                if (Path.DirectorySeparatorChar == '\\')
                    return "beside the program or on PATH (the package keeps it in Plugins/Editor/Windows/x86_64)";
                if (IsMac)
                    return "on DYLD_LIBRARY_PATH or beside the program (the package keeps QZMacCore.bundle in Plugins/Editor/macOS)";
                return "on LD_LIBRARY_PATH or beside the program (the package keeps it in Plugins/Editor/Linux/x86_64)";
#endif
            }
        }

        static bool IsMac { get { return File.Exists("/System/Library/CoreServices/SystemVersion.plist"); } }

        static string Describe(string why)
        {
            return "QZMacCore is not supported on " + PlatformName + ": " + why + ". " + Served;
        }

        static string PlatformName
        {
            get
            {
#if UNITY_5_3_OR_NEWER
                string platform = UnityEngine.Application.platform.ToString();
#else
                string platform = Environment.OSVersion.Platform.ToString();
#endif
                return platform + " (" + (IntPtr.Size * 8) + "-bit process)";
            }
        }
    }
}
