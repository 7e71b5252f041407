#if UNITY_5_3_OR_NEWER
using System;
using System.Threading;
using QZMacCore;
using QZMacCore.Samples.TwoPlayerMatch;
using UnityEngine;

/// <summary>
/// Put this on the player's object in a scene, and give it another object to show the opponent. At
/// start it signs in and finds a two-player match; once the match is ready the arrow keys move the
/// player, its position goes to the opponent ten times a second, Space scores (sent reliably), and
/// the opponent's object follows the opponent's newest position. Quitting leaves the match. In the
/// editor the opponent is the world's (choose TwoPlayerMatchWorld.json of this sample in Tools >
/// QZMacCore > Simulated World); in a macOS player, a Game Center player.
/// </summary>
public sealed class TwoPlayerMatchSample : MonoBehaviour
{
    [SerializeField] Transform opponent;
    [SerializeField] float speed = 5f;

    readonly CancellationTokenSource m_quit = new CancellationTokenSource();
    TwoPlayerSession m_session;

    async void Start()
    {
        m_session = new TwoPlayerSession(line => Debug.Log("Two players: " + line));
        // The session's events come on the main thread (the context current when it subscribed); an
        // exception of an async void method would only reach the log, so failures are caught here.
        try
        {
            await m_session.StartAsync(m_quit.Token);
        }
        catch (RequestException failure)
        {
            Debug.LogWarning("Two players: " + failure.Request + " failed: " + failure.Reason);
        }
        catch (TimeoutException failure)
        {
            Debug.LogWarning("Two players: Game Center did not answer: " + failure.Message);
        }
    }

    void Update()
    {
        // The simulated world's clock moves only when told: here it follows the game's time, so the
        // world's opponent connects, plays its script and leaves when the world says.
        if (Simulation.IsAvailable) Simulation.AdvanceClock(Time.deltaTime);
        if (m_session == null || m_session.State != SessionState.Playing) return;

        Vector3 step = new Vector3(Input.GetAxis("Horizontal"), Input.GetAxis("Vertical"), 0f) * (speed * Time.deltaTime);
        Vector3 position = transform.position + step;
        position.x = Mathf.Clamp(position.x, -MatchMessages.Field, MatchMessages.Field);
        position.y = Mathf.Clamp(position.y, -MatchMessages.Field, MatchMessages.Field);
        transform.position = position;
        m_session.Update(Time.time, position.x, position.y);
        if (Input.GetKeyDown(KeyCode.Space)) m_session.Score();

        if (opponent != null && m_session.HasOpponentPosition)
            opponent.position = new Vector3(m_session.OpponentX, m_session.OpponentY, 0f);
    }

    void OnDestroy()
    {
        m_quit.Cancel();
        if (m_session != null) m_session.Quit();
    }
}
#endif
