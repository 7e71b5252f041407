using System;
using System.Collections.Generic;

namespace QZMacCore
{
    public static partial class Simulation
    {
        /// <summary>
        /// Another of the player's devices saves a game. Online (the default), its version replaces one
        /// as a save does and <see cref="SavedGames.Modified"/> is raised; while the device is offline the
        /// save waits until <see cref="SetDeviceOnline"/> brings it back, and becomes a conflict
        /// (<see cref="SavedGames.Conflict"/>) when the name changed meanwhile.
        /// </summary>
        public static void SaveGameOnOtherDevice(string device, string name, byte[] data)
        {
            if (device == null) throw new ArgumentNullException("device");
            if (name == null) throw new ArgumentNullException("name");
            if (data == null) throw new ArgumentNullException("data");
            Dictionary<string, object> action = Action("saveGameOnOtherDevice");
            action["device"] = device;
            action["name"] = name;
            // A world action, not the game's road: the bytes travel as base64 in its JSON.
            action["data"] = Convert.ToBase64String(data);
            Act(action);
        }

        /// <summary>Takes another device (or, with a null device, this Mac) offline or back online.</summary>
        public static void SetDeviceOnline(string device, bool online)
        {
            Dictionary<string, object> action = Action(online ? "goOnline" : "goOffline");
            if (device != null) action["device"] = device;
            Act(action);
        }

        /// <summary>Changes the player's iCloud account: signed in, iCloud Drive, the game's container entitlement, free bytes.</summary>
        public static void SetICloud(bool? signedIn = null, bool? iCloudDrive = null, bool? containerEntitlement = null,
            long? freeSpace = null)
        {
            Dictionary<string, object> action = Action("setICloud");
            if (signedIn.HasValue) action["signedIn"] = signedIn.Value;
            if (iCloudDrive.HasValue) action["iCloudDrive"] = iCloudDrive.Value;
            if (containerEntitlement.HasValue) action["containerEntitlement"] = containerEntitlement.Value;
            if (freeSpace.HasValue) action["freeSpace"] = freeSpace.Value;
            Act(action);
        }
    }
}
