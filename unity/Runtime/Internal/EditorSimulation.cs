using System;
using System.IO;
using System.Runtime.CompilerServices;
#if UNITY_EDITOR
using UnityEngine;
using UnityEngine.LowLevel;
#endif

// The editor's menu sets the world setting this class reads.
[assembly: InternalsVisibleTo("QZMacCore.Editor")]

namespace QZMacCore.Internal
{
    /// <summary>
    /// Play mode in the engine's editor, where the plug-in is the simulated platform. That platform
    /// runs no completion by itself, so the package pumps it once per frame from the player loop, as a
    /// game's update loop would; and each play session starts from the plug-in's load-time state in the
    /// world chosen in the editor (the plug-in stays loaded for the whole editor session, so the state
    /// of the previous session would otherwise carry over).
    /// </summary>
    internal static class EditorSimulation
    {
        /// <summary>The editor setting (per user and project) that names the world file; unset or empty: the built-in world.</summary>
        internal const string WorldSetting = "QZMacCore.SimulatedWorld";

        static bool s_failureReported;

        /// <summary>
        /// Starts a play session in the world of the file at <paramref name="worldPath"/> (null or
        /// empty: the built-in default world). A file that cannot be read or a world the platform
        /// refuses leaves the default world loaded, and says why. Returns the line to log; warning is
        /// true when the chosen world was not loaded.
        /// </summary>
        internal static string StartSession(string worldPath, out bool warning)
        {
            warning = false;
            s_failureReported = false;
            if (string.IsNullOrEmpty(worldPath))
            {
                Simulation.Reset();
                return "QZMacCore: the simulated platform, in its built-in world";
            }
            string problem;
            try
            {
                Simulation.Reset(File.ReadAllText(worldPath));
                return "QZMacCore: the simulated platform, in the world " + worldPath;
            }
            catch (SimulationException refused)
            {
                problem = "the platform refused it: " + refused.Message;
            }
            catch (Exception unreadable)
            {
                if (!(unreadable is IOException || unreadable is UnauthorizedAccessException ||
                      unreadable is ArgumentException || unreadable is NotSupportedException)) throw;
                problem = "it cannot be read: " + unreadable.Message;
            }
            Simulation.Reset();
            warning = true;
            return "QZMacCore: the simulated world " + worldPath + " is not loaded (" + problem + "); the built-in world is";
        }

        /// <summary>
        /// One frame: runs the completions the platform queued since the last frame. Nothing escapes
        /// into the player loop; the first failure of a run of failing frames is reported.
        /// </summary>
        internal static void Tick()
        {
            try
            {
                Simulation.Pump();
                s_failureReported = false;
            }
            catch (Exception failure)
            {
                if (s_failureReported) return;
                s_failureReported = true;
                Plugin.ReportHandlerFailure(failure);
            }
        }

        /// <summary>Ends a play session: no callback of the session stays with the plug-in, which outlives it.</summary>
        internal static void EndSession()
        {
            Simulation.ResetPlugin();
            Simulation.DetachLogSink();
        }

#if UNITY_EDITOR
        [RuntimeInitializeOnLoadMethod(RuntimeInitializeLoadType.SubsystemRegistration)]
        static void OnPlaySessionStart()
        {
            // Apple's platform, or no plug-in for this editor: nothing to pump.
            if (!Simulation.IsAvailable) return;
            bool warning;
            string line = StartSession(UnityEditor.EditorUserSettings.GetConfigValue(WorldSetting), out warning);
            if (warning) Debug.LogWarning(line);
            else Debug.Log(line);
            PlayerLoop.SetPlayerLoop(WithPump(PlayerLoop.GetCurrentPlayerLoop(), Tick));
            Application.quitting -= OnPlaySessionEnd;
            Application.quitting += OnPlaySessionEnd;
        }

        // The editor raises quitting when play mode ends.
        static void OnPlaySessionEnd()
        {
            Application.quitting -= OnPlaySessionEnd;
            PlayerLoop.SetPlayerLoop(WithoutPump(PlayerLoop.GetCurrentPlayerLoop()));
            EndSession();
        }

        /// <summary>
        /// The loop with the pump first in its Update phase (before the game's Update, so what the
        /// platform completed is there when the game looks), replacing any pump installed before;
        /// at the end of the top level when the loop has no Update phase.
        /// </summary>
        internal static PlayerLoopSystem WithPump(PlayerLoopSystem root, PlayerLoopSystem.UpdateFunction tick)
        {
            root = WithoutPump(root);
            var pump = new PlayerLoopSystem { type = typeof(EditorSimulation), updateDelegate = tick };
            if (InsertFirst(ref root, typeof(UnityEngine.PlayerLoop.Update), pump)) return root;
            root.subSystemList = Concat(root.subSystemList, pump, false);
            return root;
        }

        /// <summary>The loop without the package's pump, wherever it was.</summary>
        internal static PlayerLoopSystem WithoutPump(PlayerLoopSystem root)
        {
            PlayerLoopSystem[] children = root.subSystemList;
            if (children == null) return root;
            var kept = new System.Collections.Generic.List<PlayerLoopSystem>(children.Length);
            foreach (PlayerLoopSystem child in children)
            {
                if (child.type != typeof(EditorSimulation)) kept.Add(WithoutPump(child));
            }
            root.subSystemList = kept.ToArray();
            return root;
        }

        static bool InsertFirst(ref PlayerLoopSystem node, Type phase, PlayerLoopSystem system)
        {
            if (node.type == phase)
            {
                node.subSystemList = Concat(node.subSystemList, system, true);
                return true;
            }
            PlayerLoopSystem[] children = node.subSystemList;
            if (children == null) return false;
            for (int i = 0; i < children.Length; i++)
            {
                PlayerLoopSystem child = children[i];
                if (!InsertFirst(ref child, phase, system)) continue;
                var copy = (PlayerLoopSystem[])children.Clone();
                copy[i] = child;
                node.subSystemList = copy;
                return true;
            }
            return false;
        }

        static PlayerLoopSystem[] Concat(PlayerLoopSystem[] list, PlayerLoopSystem system, bool first)
        {
            int count = list == null ? 0 : list.Length;
            var result = new PlayerLoopSystem[count + 1];
            if (count > 0) Array.Copy(list, 0, result, first ? 1 : 0, count);
            result[first ? 0 : count] = system;
            return result;
        }
#endif
    }
}
