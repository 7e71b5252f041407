using System;
using System.Collections.Generic;

namespace QZMacCore
{
    public static partial class Simulation
    {
        /// <summary>A remote player of the match in progress sends the bytes to the local player.</summary>
        public static void MatchSend(string playerId, byte[] data, bool reliable = true)
        {
            if (playerId == null) throw new ArgumentNullException("playerId");
            if (data == null) throw new ArgumentNullException("data");
            Dictionary<string, object> action = Action("matchSend");
            action["player"] = playerId;
            action["data"] = Convert.ToBase64String(data);
            action["reliable"] = reliable;
            Act(action);
        }

        /// <summary>A remote player leaves the match in progress (or stops connecting to it).</summary>
        public static void MatchDisconnect(string playerId)
        {
            if (playerId == null) throw new ArgumentNullException("playerId");
            Dictionary<string, object> action = Action("matchDisconnect");
            action["player"] = playerId;
            Act(action);
        }

        /// <summary>The player accepts, in the system's UI, an invitation from that player.</summary>
        public static void InviteLocalPlayer(string fromPlayerId)
        {
            if (fromPlayerId == null) throw new ArgumentNullException("fromPlayerId");
            Dictionary<string, object> action = Action("inviteLocalPlayer");
            action["player"] = fromPlayerId;
            Act(action);
        }
    
        /// <summary>The player finds a match in the matchmaker view on screen.</summary>
        public static void MatchmakerFindMatch()
        {
            Act(Action("matchmakerFindMatch"));
        }

        /// <summary>The player cancels the matchmaker view on screen.</summary>
        public static void MatchmakerCancel()
        {
            Act(Action("matchmakerCancel"));
        }

        /// <summary>The matchmaker view on screen fails with that GameKit error.</summary>
        public static void MatchmakerFail(long code = 3, string description = null)
        {
            Dictionary<string, object> action = Action("matchmakerFail");
            var error = new Dictionary<string, object>();
            error["code"] = code;
            if (description != null) error["description"] = description;
            action["error"] = error;
            Act(action);
        }
    }
}
