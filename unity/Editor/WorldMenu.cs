#if UNITY_EDITOR
using System.IO;
using QZMacCore.Internal;
using UnityEditor;
using UnityEngine;

namespace QZMacCore.EditorTools
{
    /// <summary>
    /// Chooses the simulated platform's world for play mode in the editor (a setting of this user in
    /// this project); the package loads it when play mode starts.
    /// </summary>
    static class WorldMenu
    {
        // The package's Worlds folder: the built-in world (default.json) and a small example to copy.
        static string PackageWorlds
        {
            get
            {
                UnityEditor.PackageManager.PackageInfo package =
                    UnityEditor.PackageManager.PackageInfo.FindForAssembly(typeof(WorldMenu).Assembly);
                string root = package != null && !string.IsNullOrEmpty(package.resolvedPath)
                    ? package.resolvedPath
                    : Path.GetFullPath("Packages/com.qzmaccore.plugin");
                return Path.Combine(root, "Worlds");
            }
        }

        [MenuItem("Tools/QZMacCore/Simulated World/Choose World File...")]
        static void Choose()
        {
            string current = EditorUserSettings.GetConfigValue(EditorSimulation.WorldSetting);
            string folder = string.IsNullOrEmpty(current) ? PackageWorlds : Path.GetDirectoryName(current);
            string path = EditorUtility.OpenFilePanel("World of the simulated platform", folder, "json");
            if (string.IsNullOrEmpty(path)) return;
            EditorUserSettings.SetConfigValue(EditorSimulation.WorldSetting, path);
            Debug.Log("QZMacCore: play mode uses the simulated world " + path);
        }

        [MenuItem("Tools/QZMacCore/Simulated World/Use Example World")]
        static void UseExample()
        {
            // The package's copy is read-only: copy it into the project to change it, then choose the copy.
            string path = Path.Combine(PackageWorlds, "example.json");
            EditorUserSettings.SetConfigValue(EditorSimulation.WorldSetting, path);
            Debug.Log("QZMacCore: play mode uses the example world " + path + " (copy it into your project to make it your own)");
        }

        [MenuItem("Tools/QZMacCore/Simulated World/Use Built-in World")]
        static void UseBuiltIn()
        {
            EditorUserSettings.SetConfigValue(EditorSimulation.WorldSetting, "");
            Debug.Log("QZMacCore: play mode uses the simulated platform's built-in world");
        }
    }
}
#endif
