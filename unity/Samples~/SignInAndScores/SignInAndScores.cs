using System;
using System.Collections.Generic;
using System.Threading.Tasks;
using QZMacCore;
using UnityEngine;

/// <summary>
/// Put this on a game object in the first scene. At start it signs the player in to Game Center,
/// loads a leaderboard, submits a score, shows the top of the leaderboard, lists the game's
/// achievements with the player's progress and reads the player's saved progress from the iCloud
/// key-value store. In the editor it plays against the simulated
/// platform (Tools > QZMacCore > Simulated World picks its world); in a macOS player, against Game
/// Center and iCloud.
/// </summary>
public sealed class SignInAndScores : MonoBehaviour
{
    [SerializeField] string leaderboardId = "weekly_best";
    [SerializeField] long score = 130;

    async void Start()
    {
        // The tasks complete on the main thread; an exception of an async void method would only
        // reach the log, so every failure is caught and reported here.
        try
        {
            await PlayAsync();
        }
        catch (RequestException failure)
        {
            Debug.LogWarning("Game Center: " + failure.Request + " failed: " + failure.Reason);
        }
        catch (TimeoutException failure)
        {
            Debug.LogWarning("Game Center did not answer: " + failure.Message);
        }
    }

    async Task PlayAsync()
    {
        if (!await GameCenter.SignInAsync())
        {
            // The platform may show its sign-in window; the later verdict comes as an event.
            GameCenter.AuthenticationChanged += OnAuthenticationChanged;
            Debug.Log("Game Center: not signed in yet");
            return;
        }
        Debug.Log("Game Center: signed in as " + GameCenter.LocalPlayer.DisplayName);

        IList<Leaderboard> boards = await Leaderboards.LoadAsync(new[] { leaderboardId });
        if (boards.Count == 0)
        {
            Debug.LogWarning("Game Center: no leaderboard " + leaderboardId);
            return;
        }
        Leaderboard board = boards[0];
        await Leaderboards.SubmitScoreAsync(board, score);

        LeaderboardEntries top = await Leaderboards.LoadEntriesAsync(board, PlayerScope.Global, TimeScope.AllTime, 1, 5);
        foreach (LeaderboardEntry entry in top.Entries)
            Debug.Log(board.Title + " " + entry.Rank + ". " + entry.Player.DisplayName + " " + entry.FormattedScore +
                      (entry.IsLocalPlayer ? " (you)" : ""));

        // Every achievement of the game, with how far the player is; a hidden one stays secret until
        // the player has made progress in it.
        var progress = new Dictionary<string, double>();
        foreach (Achievement achievement in await Achievements.LoadAsync()) progress[achievement.Identifier] = achievement.PercentComplete;
        foreach (AchievementDescription description in await Achievements.LoadDescriptionsAsync())
        {
            double percent;
            progress.TryGetValue(description.Identifier, out percent);
            string title = description.IsHidden ? "(hidden)" : description.Title;
            string text = percent >= 100 ? description.AchievedDescription : description.UnachievedDescription;
            Debug.Log("Achievement " + title + ": " + percent + "% of " + description.MaximumPoints + " points" +
                      (description.IsHidden || text == null ? "" : " - " + text));
        }

        // The store answers from the machine's copy at once; Changed tells of changes from the
        // player's other machines.
        Cloud.Changed += change => Debug.Log("iCloud: changed on another machine: " + string.Join(", ", change.Keys));
        long coins = Cloud.GetLong("coins");
        Debug.Log("iCloud: " + coins + " coins saved");
        Cloud.SetLong("coins", coins + 1);
    }

    void OnAuthenticationChanged(bool signedIn)
    {
        if (!signedIn) return;
        GameCenter.AuthenticationChanged -= OnAuthenticationChanged;
        Start();
    }

    void OnDestroy()
    {
        GameCenter.AuthenticationChanged -= OnAuthenticationChanged;
    }
}
