#pragma once
// The player's iCloud account as saved games see it: whether it can be used at all (signed in,
// iCloud Drive on, the game's container entitlement, this Mac online), its free space, the saved
// games by name with their versions, the other devices that write to them, and the registered
// local-player listeners.

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/GameKitSavedGames.h"

namespace platform::sim {

class World;

struct SavedGameVersion {
    uint64_t serial = 0;  // the version's identity: a version handed out finds its data by it
    std::string deviceName;
    Date modificationDate = 0;
    DataPtr data;  // shared with the objects that loaded it, never copied
};

struct SavedGameRecord {
    std::string name;
    std::vector<SavedGameVersion> versions;  // oldest first
    uint64_t lastChange = 0;                 // the account's change counter at the record's last change
};

// A save another device made while it was offline: it reaches the account when the device is back.
struct HeldSave {
    std::string name;
    DataPtr data;
    Date date = 0;
};

struct OtherDevice {
    std::string name;
    bool online = true;
    uint64_t offlineSince = 0;  // the account's change counter when the device went offline
    std::vector<HeldSave> held;
};

struct ICloudAccount {
    bool signedIn = true;
    bool iCloudDrive = true;
    bool containerEntitlement = true;
    bool online = true;  // this Mac
    std::string deviceName = "Mac";
    uint64_t freeSpace = 5ull * 1024 * 1024 * 1024;  // bytes the account has left
    std::vector<SavedGameRecord> games;              // in the order names were first saved
    std::vector<OtherDevice> devices;
    uint64_t changeCounter = 0;
    uint64_t nextSerial = 1;
    // Held weakly, as GameKit is not known to retain them.
    std::vector<std::weak_ptr<LocalPlayerListener>> listeners;
};

// World file, actions and snapshot (SavedGames.cpp).
void readICloud(World& world, const nlohmann::ordered_json& value);
void readSavedGames(World& world, const nlohmann::ordered_json& value);
// False when the name is not one of the saved-game actions.
bool performSavedGameAction(World& world, const std::string& name, const nlohmann::ordered_json& action);
nlohmann::ordered_json iCloudSnapshot(const World& world);
nlohmann::ordered_json savedGamesSnapshot(const World& world);

}  // namespace platform::sim
