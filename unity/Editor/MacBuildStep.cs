#if UNITY_EDITOR
using System;
using System.Collections.Generic;
using System.IO;
using UnityEditor;
using UnityEditor.Build;
using UnityEditor.Build.Reporting;
using UnityEngine;

namespace QZMacCore.EditorTools
{
    /// <summary>
    /// After a macOS build: writes the entitlements the signed game needs beside the application
    /// (Game.app gives Game.entitlements) and prints the commands that sign it, and writes the
    /// friends list's usage description into the application's Info.plist (a warning when there is
    /// none). The capabilities the game uses, the team identifier, the game's own entitlements file
    /// and the description come from ProjectSettings/QZMacCoreSettings.json.
    /// </summary>
    sealed class MacBuildStep : IPostprocessBuildWithReport
    {
        public int callbackOrder { get { return 100; } }

        public void OnPostprocessBuild(BuildReport report)
        {
            if (report.summary.platform != BuildTarget.StandaloneOSX) return;
            string application = report.summary.outputPath;
            MacSigningSettings settings = MacSigningSettings.Load();
            try
            {
                string bundle = PlayerSettings.applicationIdentifier;
                string container = settings.SavedGamesContainer(bundle);
                string entitlements = MacEntitlements.PropertyList(bundle, settings.usesCloudStore, settings.teamIdentifier, container,
                                                                   settings.usesRealTimeMatches);
                string merged = "";
                if (!string.IsNullOrEmpty(settings.entitlementsFile))
                {
                    IList<string> changed, kept;
                    entitlements = MacEntitlements.Merged(File.ReadAllText(settings.entitlementsFile), entitlements, out changed, out kept);
                    merged = "; merged into the game's own " + settings.entitlementsFile +
                             (changed.Count > 0 ? ", turning on " + string.Join(", ", changed) : "") +
                             (kept.Count > 0 ? ", keeping the game's value of " + string.Join(", ", kept) : "");
                }
                string path = MacEntitlements.PathBeside(application);
                File.WriteAllText(path, entitlements);
                Debug.Log("QZMacCore: the entitlements of " + application + " are in " + path + " (Game Center" +
                          (settings.usesCloudStore ? ", the iCloud key-value store" : "") +
                          (container != null ? ", iCloud Documents with the container " + container + " for saved games" : "") +
                          (settings.usesRealTimeMatches ? ", the network client and server for real-time matches" : "") +
                          merged + "). Sign the game with:\n" + MacEntitlements.SigningCommands(application, path) +
                          (container != null ? "The App ID needs the iCloud capability with that container (Apple developer account, Identifiers)." : ""));
            }
            catch (Exception failure)
            {
                if (!(failure is ArgumentException || failure is IOException || failure is UnauthorizedAccessException)) throw;
                Debug.LogError("QZMacCore: no entitlements written for " + application + ": " + failure.Message +
                               " (settings: " + MacSigningSettings.FilePath + ")");
            }
            WriteFriendListUsageDescription(application, settings.friendListUsageDescription);
        }

        // Game Center refuses the friends list (error 100) to a game whose Info.plist lacks the key.
        static void WriteFriendListUsageDescription(string application, string description)
        {
            if (string.IsNullOrEmpty(description))
            {
                Debug.LogWarning("QZMacCore: friendListUsageDescription is empty in " + MacSigningSettings.FilePath + ", so " +
                                 application + " has no " + MacInfoPlist.FriendListUsageDescription +
                                 " and Game Center refuses its friends-list requests (error 100). Recent players still load.");
                return;
            }
            string path = Path.Combine(application, "Contents", "Info.plist");
            try
            {
                File.WriteAllText(path, MacInfoPlist.WithString(File.ReadAllText(path), MacInfoPlist.FriendListUsageDescription, description));
            }
            catch (Exception failure)
            {
                if (!(failure is ArgumentException || failure is IOException || failure is UnauthorizedAccessException)) throw;
                Debug.LogError("QZMacCore: " + MacInfoPlist.FriendListUsageDescription + " not written into " + path + ": " +
                               failure.Message);
            }
        }
    }

    /// <summary>
    /// Before a macOS build: stops it when the package's macOS bundle is missing or lacks an
    /// architecture the build targets (MacBundle says why and where the complete package is), rather
    /// than let the game fail at its first call.
    /// </summary>
    sealed class MacBundleBuildCheck : IPreprocessBuildWithReport
    {
        public int callbackOrder { get { return 0; } }

        public void OnPreprocessBuild(BuildReport report)
        {
            if (report.summary.platform != BuildTarget.StandaloneOSX) return;
            UnityEditor.PackageManager.PackageInfo package =
                UnityEditor.PackageManager.PackageInfo.FindForAssembly(typeof(MacBundleBuildCheck).Assembly);
            string root = package != null && !string.IsNullOrEmpty(package.resolvedPath)
                ? package.resolvedPath
                : Path.GetFullPath("Packages/com.qzmaccore.plugin");
            string setting = EditorUserBuildSettings.GetPlatformSettings(BuildPipeline.GetBuildTargetName(BuildTarget.StandaloneOSX), "Architecture");
            string problem = MacBundle.Problem(Path.Combine(root, MacBundle.PackagePath), MacBundle.TargetArchitectures(setting));
            if (problem != null) throw new BuildFailedException(problem);
        }
    }

    /// <summary>The project's signing settings for macOS, kept in ProjectSettings/ with the project.</summary>
    [Serializable]
    sealed class MacSigningSettings
    {
        internal const string FilePath = "ProjectSettings/QZMacCoreSettings.json";

        /// <summary>The developer account's team identifier (10 capital letters and digits); the cloud store needs it.</summary>
        public string teamIdentifier = "";

        /// <summary>Whether the game uses the iCloud key-value store (Cloud), which needs its own entitlement.</summary>
        public bool usesCloudStore = false;

        /// <summary>
        /// Why the game wants the player's friends list, as macOS shows it when Game Center asks
        /// (Info.plist NSGKFriendListUsageDescription); without it the friends list is refused.
        /// </summary>
        public string friendListUsageDescription = "";

        /// <summary>Whether the game uses saved games (SavedGames), which need the iCloud Documents capability.</summary>
        public bool usesSavedGames = false;

        /// <summary>The game's iCloud container for saved games; empty is "iCloud." and the bundle identifier.</summary>
        public string iCloudContainer = "";

        /// <summary>
        /// Whether the game plays real-time matches (Matchmaking): a sandboxed game then needs the
        /// network client and server entitlements, without which every match fails. Off by default,
        /// as a game asks for no network access it does not use.
        /// </summary>
        public bool usesRealTimeMatches = false;

        /// <summary>
        /// The game's own entitlements file (a path from the project's folder), for capabilities of
        /// its own such as the sandbox; the plug-in's are merged into a copy of it and the file
        /// itself is left as it is. Empty: the plug-in's entitlements alone.
        /// </summary>
        public string entitlementsFile = "";

        /// <summary>The container the entitlements name, or null when the game uses no saved games.</summary>
        internal string SavedGamesContainer(string bundleIdentifier)
        {
            if (!usesSavedGames) return null;
            return string.IsNullOrEmpty(iCloudContainer) ? MacEntitlements.DefaultICloudContainer(bundleIdentifier) : iCloudContainer;
        }

        internal static MacSigningSettings Load()
        {
            if (!File.Exists(FilePath)) return new MacSigningSettings();
            try
            {
                return JsonUtility.FromJson<MacSigningSettings>(File.ReadAllText(FilePath)) ?? new MacSigningSettings();
            }
            catch (Exception failure)
            {
                if (!(failure is ArgumentException || failure is IOException || failure is UnauthorizedAccessException)) throw;
                Debug.LogError("QZMacCore: " + FilePath + " cannot be read (" + failure.Message + "); the defaults apply");
                return new MacSigningSettings();
            }
        }

        [MenuItem("Tools/QZMacCore/macOS Signing Settings")]
        static void Edit()
        {
            if (!File.Exists(FilePath))
            {
                File.WriteAllText(FilePath, JsonUtility.ToJson(new MacSigningSettings(), true));
                Debug.Log("QZMacCore: " + FilePath + " created; set teamIdentifier, usesCloudStore, friendListUsageDescription, usesSavedGames, iCloudContainer, usesRealTimeMatches and entitlementsFile there");
            }
            EditorUtility.RevealInFinder(FilePath);
        }
    }
}
#endif
