// Runs the package's player-loop edit on loops built from the declared types (compile.sh): the pump
// goes first into the Update phase, the loop's other systems stay in order, installing again leaves
// one pump, and removing it restores the loop.
using System;
using System.Linq;
using QZMacCore.Internal;
using UnityEngine.LowLevel;

static class PlayerLoopHarness
{
    struct Initialization { }
    struct ScriptRunBehaviourUpdate { }
    struct ScriptRunDelayedTasks { }
    struct PostLateUpdate { }

    static int s_failures;

    static void Expect(string what, string actual, string expected)
    {
        if (actual == expected) { Console.WriteLine("ok   " + what); return; }
        Console.WriteLine("FAIL " + what + ": " + actual + " (expected " + expected + ")");
        s_failures++;
    }

    static PlayerLoopSystem Node(Type type, params PlayerLoopSystem[] children)
    {
        return new PlayerLoopSystem { type = type, subSystemList = children.Length == 0 ? null : children };
    }

    // The loop as "Type[Child,Child]" with the pump as "pump".
    static string Describe(PlayerLoopSystem node)
    {
        string name = node.type == typeof(EditorSimulation) ? "pump" : node.type == null ? "root" : node.type.Name;
        if (node.subSystemList == null || node.subSystemList.Length == 0) return name;
        return name + "[" + string.Join(",", node.subSystemList.Select(Describe).ToArray()) + "]";
    }

    static int Main()
    {
        int ticks = 0;
        PlayerLoopSystem.UpdateFunction tick = () => ticks++;
        PlayerLoopSystem loop = Node(null, Node(typeof(Initialization)),
            Node(typeof(UnityEngine.PlayerLoop.Update), Node(typeof(ScriptRunBehaviourUpdate)), Node(typeof(ScriptRunDelayedTasks))),
            Node(typeof(PostLateUpdate)));
        string before = Describe(loop);

        PlayerLoopSystem once = EditorSimulation.WithPump(loop, tick);
        Expect("the pump first in Update", Describe(once),
               "root[Initialization,Update[pump,ScriptRunBehaviourUpdate,ScriptRunDelayedTasks],PostLateUpdate]");
        Expect("the loop handed in unchanged", Describe(loop), before);
        once.subSystemList[1].subSystemList[0].updateDelegate();
        Expect("the pump's delegate is the tick", ticks.ToString(), "1");

        PlayerLoopSystem twice = EditorSimulation.WithPump(once, tick);
        Expect("installed again: one pump", Describe(twice), Describe(once));
        Expect("removed", Describe(EditorSimulation.WithoutPump(twice)), before);

        PlayerLoopSystem custom = Node(null, Node(typeof(Initialization)));
        Expect("no Update phase: last at the top", Describe(EditorSimulation.WithPump(custom, tick)), "root[Initialization,pump]");
        Expect("an empty loop", Describe(EditorSimulation.WithPump(new PlayerLoopSystem(), tick)), "root[pump]");
        return s_failures == 0 ? 0 : 1;
    }
}
