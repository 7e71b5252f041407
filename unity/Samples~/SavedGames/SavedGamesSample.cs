using System;
using System.Collections.Generic;
using System.Text;
using System.Threading.Tasks;
using QZMacCore;
using UnityEngine;

/// <summary>
/// Put this on a game object in the first scene. At start it saves the player's progress to their
/// iCloud account, reads it back, and resolves every conflict it hears of by keeping the furthest
/// level. In the editor it also rehearses a conflict: the simulated player's iPad saves while offline
/// and comes back. A macOS player needs the iCloud Documents capability: turn usesSavedGames on in
/// Tools > QZMacCore > macOS Signing Settings.
/// </summary>
public sealed class SavedGamesSample : MonoBehaviour
{
    [SerializeField] string slot = "slot 1";
    [SerializeField] int level = 4;

    async void Start()
    {
        // Conflict is raised on the main thread (the context current when it was subscribed).
        SavedGames.Conflict += OnConflict;
        try
        {
            SavedGame saved = await SavedGames.SaveAsync(slot, Encode(level));
            Debug.Log("Saved games: level " + level + " saved on " + saved.DeviceName);
            byte[] back = await SavedGames.LoadAsync(saved);
            Debug.Log("Saved games: read back level " + Decode(back));

            // A player may have several versions already: resolve each name found in conflict.
            var byName = new Dictionary<string, List<SavedGame>>();
            foreach (SavedGame version in await SavedGames.FetchAsync())
            {
                if (!byName.ContainsKey(version.Name)) byName[version.Name] = new List<SavedGame>();
                byName[version.Name].Add(version);
            }
            foreach (List<SavedGame> versions in byName.Values)
            {
                if (versions.Count > 1) await ResolveAsync(versions);
            }

            if (Simulation.IsAvailable) await RehearseConflictAsync();
        }
        catch (RequestException failure)
        {
            // 27 (GameCenterErrorCode.UbiquityContainerUnavailable): not signed in to iCloud, or iCloud Drive off.
            Debug.LogWarning("Saved games: " + failure.Request + " failed: " + failure.Reason);
        }
        catch (TimeoutException failure)
        {
            Debug.LogWarning("Saved games: iCloud did not answer: " + failure.Message);
        }
    }

    // In the editor only: another device that was offline saved the same slot further on.
    async Task RehearseConflictAsync()
    {
        Simulation.SetDeviceOnline("Ann's iPad", false);
        await SavedGames.SaveAsync(slot, Encode(level + 1));
        Simulation.SaveGameOnOtherDevice("Ann's iPad", slot, Encode(level + 2));
        Simulation.SetDeviceOnline("Ann's iPad", true);
    }

    async void OnConflict(SavedGameConflict conflict)
    {
        try
        {
            Debug.Log("Saved games: " + conflict.Name + " is in conflict between " + conflict.Versions.Count + " versions");
            await ResolveAsync(conflict.Versions);
        }
        catch (RequestException failure)
        {
            Debug.LogWarning("Saved games: " + failure.Request + " failed: " + failure.Reason);
        }
    }

    // Keeps the furthest level of the versions; a version another device added meanwhile stays and
    // is resolved in turn.
    static async Task ResolveAsync(IList<SavedGame> versions)
    {
        int best = 0;
        foreach (SavedGame version in versions) best = Math.Max(best, Decode(await SavedGames.LoadAsync(version)));
        IList<SavedGame> left = await SavedGames.ResolveAsync(versions, Encode(best));
        Debug.Log("Saved games: " + left[0].Name + " resolved at level " + best +
                  (left.Count > 1 ? "; " + (left.Count - 1) + " newer versions remain" : ""));
        if (left.Count > 1) await ResolveAsync(left);
    }

    static byte[] Encode(int value) { return Encoding.UTF8.GetBytes("level=" + value); }

    static int Decode(byte[] data)
    {
        string text = Encoding.UTF8.GetString(data);
        int value;
        return text.StartsWith("level=", StringComparison.Ordinal) && int.TryParse(text.Substring(6), out value) ? value : 0;
    }

    void OnDestroy()
    {
        SavedGames.Conflict -= OnConflict;
    }
}
