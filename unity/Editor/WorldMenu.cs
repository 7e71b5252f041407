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
        [MenuItem("Tools/QZMacCore/Simulated World/Choose World File...")]
        static void Choose()
        {
            string current = EditorUserSettings.GetConfigValue(EditorSimulation.WorldSetting);
            string folder = string.IsNullOrEmpty(current) ? "" : Path.GetDirectoryName(current);
            string path = EditorUtility.OpenFilePanel("World of the simulated platform", folder, "json");
            if (string.IsNullOrEmpty(path)) return;
            EditorUserSettings.SetConfigValue(EditorSimulation.WorldSetting, path);
            Debug.Log("QZMacCore: play mode uses the simulated world " + path);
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
