// Declarations of the engine's types and members that the package's engine-only code uses, so that
// code compiles here with mcs (tools/engine-check/compile.sh). Only that check uses this file: it is
// not the engine, ships in no package, and declares nothing the package does not call. Signatures
// follow the engine's scripting reference; a body is never run.
using System;

namespace UnityEngine
{
    public enum RuntimeInitializeLoadType
    {
        AfterSceneLoad = 0,
        BeforeSceneLoad = 1,
        AfterAssembliesLoaded = 2,
        BeforeSplashScreen = 3,
        SubsystemRegistration = 4,
    }

    [AttributeUsage(AttributeTargets.Method, AllowMultiple = false)]
    public sealed class RuntimeInitializeOnLoadMethodAttribute : Attribute
    {
        public RuntimeInitializeOnLoadMethodAttribute() { }
        public RuntimeInitializeOnLoadMethodAttribute(RuntimeInitializeLoadType loadType) { }
        public RuntimeInitializeLoadType loadType { get { throw null; } set { } }
    }

    public enum RuntimePlatform
    {
        OSXEditor = 0,
        OSXPlayer = 1,
        WindowsPlayer = 2,
        WindowsEditor = 7,
        IPhonePlayer = 8,
        Android = 11,
        LinuxPlayer = 13,
        LinuxEditor = 16,
    }

    public static class Application
    {
        public static RuntimePlatform platform { get { throw null; } }
        public static bool isEditor { get { throw null; } }
        public static event Action quitting { add { } remove { } }
    }

    public static class Debug
    {
        public static void Log(object message) { }
        public static void LogWarning(object message) { }
        public static void LogError(object message) { }
        public static void LogException(Exception exception) { }
    }

    public static class JsonUtility
    {
        public static string ToJson(object obj, bool prettyPrint) { throw null; }
        public static T FromJson<T>(string json) { throw null; }
    }
}

namespace UnityEngine.LowLevel
{
    public struct PlayerLoopSystem
    {
        public delegate void UpdateFunction();

        public Type type;
        public PlayerLoopSystem[] subSystemList;
        public UpdateFunction updateDelegate;
        public IntPtr updateFunction;
        public IntPtr loopConditionFunction;
    }

    public class PlayerLoop
    {
        public static PlayerLoopSystem GetCurrentPlayerLoop() { throw null; }
        public static PlayerLoopSystem GetDefaultPlayerLoop() { throw null; }
        public static void SetPlayerLoop(PlayerLoopSystem loop) { }
    }
}

namespace UnityEngine.PlayerLoop
{
    public struct Update
    {
    }
}

namespace AOT
{
    [AttributeUsage(AttributeTargets.Method)]
    public class MonoPInvokeCallbackAttribute : Attribute
    {
        public MonoPInvokeCallbackAttribute(Type type) { }
    }
}

namespace UnityEditor
{
    [AttributeUsage(AttributeTargets.Method, AllowMultiple = true)]
    public sealed class MenuItem : Attribute
    {
        public MenuItem(string itemName) { }
        public MenuItem(string itemName, bool isValidateFunction) { }
        public MenuItem(string itemName, bool isValidateFunction, int priority) { }
    }

    public sealed class EditorUtility
    {
        public static string OpenFilePanel(string title, string directory, string extension) { throw null; }
        public static void RevealInFinder(string path) { }
    }

    public class EditorUserSettings
    {
        public static string GetConfigValue(string name) { throw null; }
        public static void SetConfigValue(string name, string value) { }
    }

    public enum BuildTarget
    {
        StandaloneOSX = 2,
        StandaloneWindows = 5,
        iOS = 9,
        Android = 13,
        StandaloneWindows64 = 19,
        StandaloneLinux64 = 24,
    }

    public sealed class PlayerSettings
    {
        public static string applicationIdentifier { get { throw null; } set { } }
    }

    public class EditorUserBuildSettings
    {
        public static string GetPlatformSettings(string platformName, string name) { throw null; }
    }

    public class BuildPipeline
    {
        public static string GetBuildTargetName(BuildTarget targetPlatform) { throw null; }
    }
}

namespace UnityEditor.PackageManager
{
    public sealed class PackageInfo
    {
        public string resolvedPath { get { throw null; } }
        public static PackageInfo FindForAssembly(System.Reflection.Assembly assembly) { throw null; }
    }
}

namespace UnityEditor.Build
{
    public interface IOrderedCallback
    {
        int callbackOrder { get; }
    }

    public interface IPostprocessBuildWithReport : IOrderedCallback
    {
        void OnPostprocessBuild(UnityEditor.Build.Reporting.BuildReport report);
    }

    public interface IPreprocessBuildWithReport : IOrderedCallback
    {
        void OnPreprocessBuild(UnityEditor.Build.Reporting.BuildReport report);
    }

    public class BuildFailedException : Exception
    {
        public BuildFailedException(string message) { }
        public BuildFailedException(Exception innerException) { }
    }
}

namespace UnityEditor.Build.Reporting
{
    public struct BuildSummary
    {
        public BuildTarget platform { get { throw null; } }
        public string outputPath { get { throw null; } }
    }

    public sealed class BuildReport
    {
        public BuildSummary summary { get { throw null; } }
    }
}

namespace UnityEngine
{
    public class Object
    {
    }

    public class Component : Object
    {
        public Transform transform { get { throw null; } }
    }

    public class Behaviour : Component
    {
    }

    public class MonoBehaviour : Behaviour
    {
    }

    public class Transform : Component
    {
        public Vector3 position { get { throw null; } set { } }
    }

    public struct Vector3
    {
        public float x;
        public float y;
        public float z;
        public Vector3(float x, float y, float z) { this.x = x; this.y = y; this.z = z; }
        public static Vector3 operator +(Vector3 a, Vector3 b) { throw null; }
        public static Vector3 operator *(Vector3 a, float d) { throw null; }
    }

    public struct Mathf
    {
        public static float Clamp(float value, float min, float max) { throw null; }
    }

    public class Time
    {
        public static float time { get { throw null; } }
        public static float deltaTime { get { throw null; } }
    }

    public enum KeyCode
    {
        Space = 32,
    }

    public class Input
    {
        public static float GetAxis(string axisName) { throw null; }
        public static bool GetKeyDown(KeyCode key) { throw null; }
    }

    [AttributeUsage(AttributeTargets.Field)]
    public sealed class SerializeField : Attribute
    {
    }
}
