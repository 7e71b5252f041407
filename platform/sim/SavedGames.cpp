// Saved games in the simulated iCloud account: the local player's saved-game calls, the listener
// registration, and the world file, actions and snapshot of the account.
//
// The rules are GameKit's: a fetch answers every version of every name; a save into a name overwrites
// the version this Mac wrote if there is one, else the most recent, and leaves the others; resolving
// deletes exactly the versions passed and answers the new version first, then the ones that remain;
// deleting removes every version of the name. Versions come from other devices through actions: a
// device online replaces as a save does; a device that was offline while the name changed adds its
// version beside the others, which is a conflict.

#include "platform/sim/SavedGames.h"

#include <algorithm>
#include <utility>

#include "platform/Base64.h"
#include "platform/ISO8601.h"
#include "platform/UTF8.h"
#include "platform/sim/Json.h"
#include "platform/sim/Objects.h"
#include "platform/sim/Sim.h"

namespace platform::sim {

using json = nlohmann::ordered_json;

namespace {

// What the snapshot shows of a version's bytes: only small ones, so that a large save keeps it short.
constexpr size_t kSnapshotDataLimit = 4096;

// A handle keeps the name, device and date as they were when it was made, but not the bytes:
// loadData looks those up by serial. A handle to a version that was later overwritten or deleted
// therefore still answers its old name and date, while loading it fails. The shared pointer keeps
// the world alive for as long as any handle is held.
class SimSavedGame final : public SavedGame {
  public:
    SimSavedGame(std::shared_ptr<World> world, const std::string& name, const SavedGameVersion& version)
        : m_world(std::move(world)),
          m_name(name),
          m_deviceName(version.deviceName),
          m_date(version.modificationDate),
          m_serial(version.serial) {}

    std::optional<std::string> name() const override { return m_name; }
    std::optional<std::string> deviceName() const override { return m_deviceName; }
    OptionalDate modificationDate() const override { return m_date; }
    void loadData(SavedGameDataHandler completionHandler) override;

    // resolveConflictingSavedGames needs both of these: the world pointer to refuse a handle from
    // another world, and the serial to find the exact version the handle stands for.
    const World* world() const { return m_world.get(); }
    uint64_t serial() const { return m_serial; }

  private:
    std::shared_ptr<World> m_world;
    std::string m_name;
    std::string m_deviceName;
    Date m_date;
    uint64_t m_serial;
};

ErrorPtr gameKitError(int64_t code, const char* description) {
    return makeError(kGKErrorDomain, code, {{kLocalizedDescriptionKey, Value(description)}});
}

// Why the account cannot be used now, in GameKit's terms; null when it can.
ErrorPtr unavailable(const World& world) {
    const ICloudAccount& account = world.iCloud;
    // The order of the tests decides which error wins when several apply. An account that is both
    // signed out and offline answers the sign-in error, since being online matters only once the
    // account and the entitlement are in place.
    if (!account.signedIn || !account.iCloudDrive) {
        return gameKitError(kGKErrorUbiquityContainerUnavailable,
                            "The requested operation could not be completed because you are not signed in to "
                            "iCloud or have not enabled iCloud Drive.");
    }
    if (!account.containerEntitlement) {
        return gameKitError(kGKErrorUbiquityContainerUnavailable,
                            "The requested operation could not be completed because the app has no iCloud "
                            "container entitlement.");
    }
    // The major version is compared on its own first, so that 15.0 counts as later than 14.2
    // although its minor number is smaller. 14.2 and 15.0 answer the iCloud code; 14.1 and 13.6
    // answer the communications failure.
    if (!account.online) {
        // The code for an account that cannot be reached came with macOS 14.2.
        if (world.machine.version.major > 14 ||
            (world.machine.version.major == 14 && world.machine.version.minor >= 2)) {
            return gameKitError(
                kGKErrorICloudUnavailable,
                "The requested operation could not be completed because iCloud is not available.");
        }
        return gameKitError(
            kGKErrorCommunicationsFailure,
            "The requested operation could not be completed due to an error communicating with "
            "the server.");
    }
    return nullptr;
}

// Each call of the player runs this before it reads or changes the account, so a call that fails
// here leaves the saved games untouched.
ErrorPtr precheck(World& world, const char* operation) {
    // A failure set up for this operation goes before the state of the account, so it is answered
    // even when the account is also signed out or offline.
    if (ErrorPtr injected = world.takeFailure(operation)) return injected;
    return unavailable(world);
}

ErrorPtr outOfSpaceError() {
    return makeError(
        "NSCocoaErrorDomain", 640,
        {{kLocalizedDescriptionKey,
          Value("The file couldn’t be saved because there isn’t enough space in the iCloud account.")}});
}

// Answered when a handle's serial is no longer in the account, because its version was
// overwritten, resolved away or deleted after the handle was made.
ErrorPtr noSuchVersionError() {
    return makeError("NSCocoaErrorDomain", 4,
                     {{kLocalizedDescriptionKey, Value("The saved game doesn’t exist any more.")}});
}

// Names are unique among the records, so the first match is the only one. The pointer goes into
// the list of games and must not be used after a record is added or removed.
SavedGameRecord* findRecord(ICloudAccount& account, const std::string& name) {
    auto found = std::find_if(account.games.begin(), account.games.end(),
                              [&](const SavedGameRecord& record) { return record.name == name; });
    return found == account.games.end() ? nullptr : &*found;
}

// Searches by serial alone, across all names, which works because every version takes its serial
// from the account's one counter. `in` is written only when the version is found; otherwise it
// keeps the caller's value.
const SavedGameVersion* findVersion(const ICloudAccount& account, uint64_t serial,
                                    const SavedGameRecord** in = nullptr) {
    for (const SavedGameRecord& record : account.games) {
        for (const SavedGameVersion& version : record.versions) {
            if (version.serial == serial) {
                if (in) *in = &record;
                return &version;
            }
        }
    }
    return nullptr;
}

size_t lengthOf(const DataPtr& data) {
    return data ? data->length() : 0;
}

// Uses shared_from_this, so the world must be owned by a shared_ptr before any call, action or
// notification hands out a saved game.
SavedGamePtr handOut(World& world, const std::string& name, const SavedGameVersion& version) {
    return std::make_shared<SimSavedGame>(world.shared_from_this(), name, version);
}

std::vector<SavedGamePtr> handOutAll(World& world, const SavedGameRecord& record) {
    std::vector<SavedGamePtr> out;
    out.reserve(record.versions.size());
    for (const SavedGameVersion& version : record.versions)
        out.push_back(handOut(world, record.name, version));
    return out;
}

// The version a save of this device overwrites: its own, else the most recent; none in an empty record.
SavedGameVersion* versionToOverwrite(SavedGameRecord& record, const std::string& deviceName) {
    // The device's own version is taken even when another device's is newer. Only a device with no
    // version here goes on to the search by date.
    for (SavedGameVersion& version : record.versions) {
        if (version.deviceName == deviceName) return &version;
    }
    SavedGameVersion* latest = nullptr;
    for (SavedGameVersion& version : record.versions) {
        // With equal dates the later entry wins. Versions written at the same simulated time are
        // common, as the clock need not move between saves, and newer ones are appended at the
        // end.
        if (!latest || version.modificationDate >= latest->modificationDate) latest = &version;
    }
    return latest;
}

// Whether the account has room for data that would take the place of `replaced` bytes.
bool hasRoom(const ICloudAccount& account, size_t length, size_t replaced) {
    // The first test also guards the unsigned subtraction, which would wrap round for a smaller
    // save. It lets a shrinking save through even with no space left. With 60 bytes free, 150
    // bytes over 100 need 50 more and fit; 170 over 100 need 70 and do not.
    return length <= replaced || length - replaced <= account.freeSpace;
}

// Moves the free space by the difference between the bytes written and the bytes they replace. It
// does not decide whether they fit: callers that can refuse a save ask hasRoom first.
void account(ICloudAccount& account, size_t added, size_t removed) {
    if (added >= removed) {
        const uint64_t more = added - removed;
        // Stops at zero instead of wrapping round to a huge value. A held save can reach this
        // point needing more than is left, because the space may have been used up between its
        // making and its delivery.
        account.freeSpace = more > account.freeSpace ? 0 : account.freeSpace - more;
    } else {
        account.freeSpace += removed - added;
    }
}

// The new record has no versions yet, so the caller must add one before it returns; the rest of
// the code drops names without versions. Adding a record can also invalidate pointers to other
// records that were taken earlier.
SavedGameRecord& recordFor(ICloudAccount& iCloud, const std::string& name) {
    if (SavedGameRecord* record = findRecord(iCloud, name)) return *record;
    iCloud.games.push_back(SavedGameRecord{name, {}, 0});
    return iCloud.games.back();
}

// Writes a version by the save rule (or, with `alongside`, as one more version) and answers it.
SavedGameVersion& write(World& world, const std::string& name, const std::string& deviceName, DataPtr data,
                        bool alongside) {
    ICloudAccount& iCloud = world.iCloud;
    SavedGameRecord& record = recordFor(iCloud, name);
    SavedGameVersion* target = nullptr;
    if (alongside) {
        // A device adds a version beside those of the others, but its own earlier version is still
        // replaced. Two stale saves from one device thus end as one version from it, not two.
        for (SavedGameVersion& version : record.versions) {
            if (version.deviceName == deviceName) target = &version;
        }
    } else {
        target = versionToOverwrite(record, deviceName);
    }
    // Measured before the data is moved into the version; afterwards the pointer would be empty
    // and count as zero bytes.
    const size_t added = lengthOf(data);
    if (target) {
        account(iCloud, added, lengthOf(target->data));
        // The overwritten version is gone: one handed out before no longer finds its data.
        target->serial = iCloud.nextSerial++;
        target->deviceName = deviceName;
        target->modificationDate = world.now;
        target->data = std::move(data);
    } else {
        account(iCloud, added, 0);
        record.versions.push_back(
            SavedGameVersion{iCloud.nextSerial++, deviceName, world.now, std::move(data)});
        target = &record.versions.back();
    }
    // Marks the name as changed at this point in the account's history. deliverHeld compares this
    // number with the one a device stored on going offline, so each write must raise it. The
    // returned reference lasts only until the record's versions or the list of games change.
    record.lastChange = ++iCloud.changeCounter;
    return *target;
}

// Keeps the rule that a listed name has at least one version. Erasing shifts the records, so a
// pointer from findRecord must not be used after this call.
void removeEmptyRecords(ICloudAccount& iCloud) {
    iCloud.games.erase(std::remove_if(iCloud.games.begin(), iCloud.games.end(),
                                      [](const SavedGameRecord& record) { return record.versions.empty(); }),
                       iCloud.games.end());
}

// The live listeners now; the expired ones are dropped. Copied, as a listener may unregister itself.
std::vector<std::shared_ptr<LocalPlayerListener>> liveListeners(ICloudAccount& iCloud) {
    std::vector<std::shared_ptr<LocalPlayerListener>> live;
    auto& listeners = iCloud.listeners;
    listeners.erase(
        std::remove_if(listeners.begin(), listeners.end(),
                       [](const std::weak_ptr<LocalPlayerListener>& weak) { return weak.expired(); }),
        listeners.end());
    for (const auto& weak : listeners) {
        // Locking gives a strong pointer, which keeps each listener alive until the whole round of
        // notifications is over, even if an earlier listener releases it.
        if (auto listener = weak.lock()) live.push_back(std::move(listener));
    }
    return live;
}

// The listeners run at once, inside the action that caused the change, and not through the
// completion queue. All of them get the same handle. Only changes from other devices come here;
// the local player's own saves and deletions notify nobody.
void postModified(World& world, const std::string& name, const SavedGameVersion& version) {
    PlayerPtr player = world.localPlayer;
    SavedGamePtr savedGame = handOut(world, name, version);
    for (const auto& listener : liveListeners(world.iCloud))
        listener->playerDidModifySavedGame(player, savedGame);
}

void postConflict(World& world, const std::string& name) {
    SavedGameRecord* record = findRecord(world.iCloud, name);
    if (!record) return;
    PlayerPtr player = world.localPlayer;
    // The handles are made before the first listener runs, since a listener may resolve the
    // conflict right away and so change or move the record that `record` points to. Every listener
    // sees the same set of versions.
    const std::vector<SavedGamePtr> versions = handOutAll(world, *record);
    for (const auto& listener : liveListeners(world.iCloud))
        listener->playerHasConflictingSavedGames(player, versions);
}

// A device is created the first time it is named, online and with nothing held, so actions need no
// separate step to declare it. Creating one can move the others, so a reference from an earlier
// call should not be kept across this one.
OtherDevice& deviceNamed(ICloudAccount& iCloud, const std::string& name) {
    for (OtherDevice& device : iCloud.devices) {
        if (device.name == name) return device;
    }
    iCloud.devices.push_back(OtherDevice{name, true, 0, {}});
    return iCloud.devices.back();
}

// A held save reaching the account: stale when the name changed after the device went offline.
void deliverHeld(World& world, OtherDevice& device, HeldSave held) {
    ICloudAccount& iCloud = world.iCloud;
    SavedGameRecord* record = findRecord(iCloud, held.name);
    // Must be worked out before the write, which raises lastChange itself. If a device went
    // offline at change 5 and this Mac then saved the name as change 6, 6 > 5 makes the held save
    // stale and it is added beside the other. If the name's last change was 4, the held save
    // replaces as an online one would. A name deleted meanwhile has no record, so the save simply
    // creates it again.
    const bool stale = record && !record->versions.empty() && record->lastChange > device.offlineSince;
    const Date now = world.now;
    // write stamps versions with the world's time, so the clock is set back to when the device
    // made the save and restored straight afterwards, before any listener can read it.
    world.now = held.date;
    SavedGameVersion& version = write(world, held.name, device.name, std::move(held.data), stale);
    world.now = now;
    const SavedGameVersion copy = version;
    // A stale save is not always a conflict. When a device delivers two saves of one new name, the
    // first raises lastChange, so the second counts as stale, but it replaces the device's own
    // version. One version remains, and the listeners hear of a modification.
    if (stale && findRecord(iCloud, held.name)->versions.size() > 1) {
        postConflict(world, held.name);
    } else {
        postModified(world, held.name, copy);
    }
}

// The bytes an action or world file gives: "text" (UTF-8), "data" (base64) or "size" (that many
// bytes of a repeating pattern, for large saves); exactly one of them.
DataPtr readBytes(const json& object, const std::string& path) {
    const bool hasText = object.contains("text"), hasData = object.contains("data"),
               hasSize = object.contains("size");
    if (hasText + hasData + hasSize != 1)
        fail(path, "expected exactly one of \"text\", \"data\" and \"size\"");
    if (hasText) {
        const std::string text = readText(object["text"], memberPath(path, "text"));
        return makeData(Bytes(text.begin(), text.end()));
    }
    if (hasData) return makeData(readBase64(object["data"], memberPath(path, "data")));
    const uint64_t size = readUnsigned(object["size"], memberPath(path, "size"));
    constexpr uint64_t kMaxSize = 1ull << 30;
    // Checked before the buffer is allocated, so a mistyped size is refused instead of asking for
    // a huge amount of memory.
    if (size > kMaxSize) fail(memberPath(path, "size"), "at most 1 GiB");
    Bytes bytes(static_cast<size_t>(size));
    // Each byte keeps the low eight bits: the pattern starts 7, 38, 69, and index 9 gives 286,
    // stored as 30. It repeats after 256 bytes and depends only on the index, so the same size
    // gives the same bytes every time.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 31 + 7);
    return makeData(std::move(bytes));
}

const json* member(const json& object, const char* name) {
    auto found = object.find(name);
    return found == object.end() ? nullptr : &*found;
}

// Used for both the world file and the setICloud action. Callers run allowOnly first, so which
// fields are accepted is decided there, not here. A freeSpace that is left out keeps the value
// already in the account.
void readAccountFacts(ICloudAccount& iCloud, const json& value, const std::string& path,
                      bool withDeviceName) {
    readOptionalBool(value, path, "signedIn", iCloud.signedIn);
    readOptionalBool(value, path, "iCloudDrive", iCloud.iCloudDrive);
    readOptionalBool(value, path, "containerEntitlement", iCloud.containerEntitlement);
    readOptionalBool(value, path, "online", iCloud.online);
    if (const json* free = member(value, "freeSpace"))
        iCloud.freeSpace = readUnsigned(*free, memberPath(path, "freeSpace"));
    if (!withDeviceName) return;
    if (const json* device = member(value, "deviceName")) {
        iCloud.deviceName = readText(*device, memberPath(path, "deviceName"));
        if (iCloud.deviceName.empty()) fail(memberPath(path, "deviceName"), "expected a device name");
    }
}

}  // namespace

// ---- The local player's calls ------------------------------------------------------------------------

void SimSavedGame::loadData(SavedGameDataHandler completionHandler) {
    static constexpr const char* kOperation = "loadData";
    World& w = *m_world;
    // The outcome and the bytes are fixed now, and only the answer waits in the queue. An
    // overwrite between this call and the completion does not change what the completion receives.
    ErrorPtr error = precheck(w, kOperation);
    DataPtr data;
    if (!error) {
        const SavedGameVersion* version = findVersion(w.iCloud, m_serial);
        if (!version) {
            error = noSuchVersionError();
        } else {
            // A version stored without data answers an empty block, so that null data in the
            // completion goes only with an error.
            data = version->data ? version->data : makeData({});
        }
    }
    w.enqueue(kOperation, [completionHandler = std::move(completionHandler), data = std::move(data), error] {
        if (completionHandler) completionHandler(error ? nullptr : data, error);
    });
}

// The list is taken at the time of the call, so saves made before the completion runs do not
// appear in it. With no saved games it answers an empty list; only an error answers no list at
// all.
void SimLocalPlayer::fetchSavedGames(SavedGamesHandler completionHandler) {
    static constexpr const char* kOperation = "fetchSavedGames";
    World& w = *m_world;
    ErrorPtr error = precheck(w, kOperation);
    std::vector<SavedGamePtr> savedGames;
    if (!error) {
        for (const SavedGameRecord& record : w.iCloud.games) {
            for (SavedGamePtr& savedGame : handOutAll(w, record)) savedGames.push_back(std::move(savedGame));
        }
    }
    // The lambda is mutable so that it can move its list into the handler. It can therefore answer
    // in full only once, which fits the queue, as that takes an item out before running it.
    w.enqueue(kOperation, [completionHandler = std::move(completionHandler),
                           savedGames = std::move(savedGames), error]() mutable {
        if (!completionHandler) return;
        if (error) return completionHandler(std::nullopt, error);
        completionHandler(std::move(savedGames), nullptr);
    });
}

// The account changes during the call itself; the completion only reports it. A fetch made right
// after this call already finds the new version, even if the queue has not been pumped.
void SimLocalPlayer::saveGameData(DataPtr data, const std::string& name, SavedGameHandler completionHandler) {
    static constexpr const char* kOperation = "saveGameData";
    World& w = *m_world;
    ErrorPtr error = precheck(w, kOperation);
    if (!error && name.empty()) error = invalidParameterError();
    SavedGamePtr saved;
    if (!error) {
        ICloudAccount& iCloud = w.iCloud;
        size_t replaced = 0;
        // Picks the version by the same rule as write, so the room checked here is the room the
        // write will use. A new name replaces nothing and needs its full length free.
        if (SavedGameRecord* record = findRecord(iCloud, name)) {
            if (SavedGameVersion* target = versionToOverwrite(*record, iCloud.deviceName))
                replaced = lengthOf(target->data);
        }
        if (!hasRoom(iCloud, lengthOf(data), replaced)) {
            error = outOfSpaceError();
        } else {
            saved = handOut(w, name, write(w, name, iCloud.deviceName, std::move(data), false));
        }
    }
    w.enqueue(kOperation,
              [completionHandler = std::move(completionHandler), saved = std::move(saved), error] {
                  if (completionHandler) completionHandler(error ? nullptr : saved, error);
              });
}

// Deleting a name that does not exist is answered without an error and changes nothing.
void SimLocalPlayer::deleteSavedGamesWithName(const std::string& name, ErrorHandler completionHandler) {
    static constexpr const char* kOperation = "deleteSavedGamesWithName";
    World& w = *m_world;
    ErrorPtr error = precheck(w, kOperation);
    if (!error) {
        if (SavedGameRecord* record = findRecord(w.iCloud, name)) {
            for (const SavedGameVersion& version : record->versions)
                account(w.iCloud, 0, lengthOf(version.data));
            record->versions.clear();
            // The record and its lastChange are about to go, but the counter still moves on, so
            // later writes get higher numbers than anything before the deletion.
            ++w.iCloud.changeCounter;
            removeEmptyRecords(w.iCloud);
        }
    }
    w.enqueue(kOperation, [completionHandler = std::move(completionHandler), error] {
        if (completionHandler) completionHandler(error);
    });
}

void SimLocalPlayer::resolveConflictingSavedGames(const std::vector<SavedGamePtr>& conflictingSavedGames,
                                                  DataPtr data, SavedGamesHandler completionHandler) {
    static constexpr const char* kOperation = "resolveConflictingSavedGames";
    World& w = *m_world;
    ErrorPtr error = precheck(w, kOperation);
    std::optional<std::string> name;
    std::vector<uint64_t> serials;
    if (!error) {
        // Versions of one name, handed out by this world.
        for (const SavedGamePtr& savedGame : conflictingSavedGames) {
            // The cast gives null for a null entry as well as for a foreign kind of saved game, so
            // both are refused as invalid parameters. Nothing has been changed by then, so one bad
            // entry fails the whole call cleanly.
            const auto* ours = dynamic_cast<const SimSavedGame*>(savedGame.get());
            if (!ours || ours->world() != &w || (name && ours->name() != name)) {
                error = invalidParameterError();
                break;
            }
            name = ours->name();
            serials.push_back(ours->serial());
        }
        // An empty list leaves the name unset and is refused too, since there would be no name to
        // save the data under.
        if (!name) error = invalidParameterError();
    }
    std::vector<SavedGamePtr> answer;
    if (!error) {
        ICloudAccount& iCloud = w.iCloud;
        SavedGameRecord* record = findRecord(iCloud, *name);
        // Versions passed that are already gone free nothing; the others make room for the new one.
        size_t freed = 0;
        if (record) {
            // Walks the stored versions and not the serials, so a handle passed twice frees its
            // bytes once. A version overwritten since it was handed out has a new serial, does not
            // match, and stays among the remaining ones.
            for (const SavedGameVersion& version : record->versions) {
                if (std::count(serials.begin(), serials.end(), version.serial))
                    freed += lengthOf(version.data);
            }
        }
        if (!hasRoom(iCloud, lengthOf(data), freed)) {
            error = outOfSpaceError();
        } else {
            if (record) {
                auto& versions = record->versions;
                versions.erase(std::remove_if(versions.begin(), versions.end(),
                                              [&](const SavedGameVersion& version) {
                                                  return std::count(serials.begin(), serials.end(),
                                                                    version.serial) != 0;
                                              }),
                               versions.end());
            }
            // The freed bytes are given back before the new ones are charged, because account
            // stops at zero. With 150 free, 500 freed and 600 new, this order gives 650 and then
            // 50; charging first would stop at 0 and end at 500.
            account(iCloud, 0, freed);
            // Looked up again because there may be no record: if the name was deleted after the
            // handles were made, the resolved data brings it back as a new record.
            SavedGameRecord& target = recordFor(iCloud, *name);
            account(iCloud, lengthOf(data), 0);
            target.versions.push_back(
                SavedGameVersion{iCloud.nextSerial++, iCloud.deviceName, w.now, std::move(data)});
            target.lastChange = ++iCloud.changeCounter;
            answer.push_back(handOut(w, *name, target.versions.back()));
            // The new version was appended last and is already in the answer, so the loop stops
            // one short of the end.
            for (size_t i = 0; i + 1 < target.versions.size(); ++i)
                answer.push_back(handOut(w, *name, target.versions[i]));
        }
    }
    w.enqueue(kOperation, [completionHandler = std::move(completionHandler), answer = std::move(answer),
                           error]() mutable {
        if (!completionHandler) return;
        if (error) return completionHandler(std::nullopt, error);
        completionHandler(std::move(answer), nullptr);
    });
}

// Only a weak pointer is stored, so registering does not keep a listener alive and its owner must
// hold it. An empty or expired pointer registers nothing.
void SimLocalPlayer::registerListener(std::weak_ptr<LocalPlayerListener> listener) {
    auto& listeners = m_world->iCloud.listeners;
    const LocalPlayerListener* given = listener.lock().get();
    if (!given) return;
    for (const auto& registered : listeners) {
        if (registered.lock().get() == given) {
            // Undefined on a Mac; here the second registration is refused out loud.
            current().log(
                "registerListener: - the listener is already registered; the second registration is "
                "ignored.");
            return;
        }
    }
    listeners.push_back(std::move(listener));
}

// Expired entries are swept out on the way. A null argument matches no live listener, so it does
// only that sweep.
void SimLocalPlayer::unregisterListener(const LocalPlayerListener* listener) {
    auto& listeners = m_world->iCloud.listeners;
    listeners.erase(std::remove_if(listeners.begin(), listeners.end(),
                                   [&](const std::weak_ptr<LocalPlayerListener>& registered) {
                                       auto held = registered.lock();
                                       return !held || held.get() == listener;
                                   }),
                    listeners.end());
}

// ---- World file ----------------------------------------------------------------------------------

void readICloud(World& world, const json& value) {
    const std::string path = "iCloud";
    expectObject(value, path);
    allowOnly(value, path,
              {"signedIn", "iCloudDrive", "containerEntitlement", "online", "deviceName", "freeSpace"});
    readAccountFacts(world.iCloud, value, path, true);
}

// Needs the account facts and the clock to be set already: a version without a device name is
// given this Mac's, and one without a date the world's present time. The bytes loaded here are not
// taken off freeSpace, which stays as it was.
void readSavedGames(World& world, const json& value) {
    const std::string path = "savedGames";
    expectArray(value, path);
    ICloudAccount& iCloud = world.iCloud;
    for (size_t i = 0; i < value.size(); ++i) {
        const std::string at = indexPath(path, i);
        const json& game = value[i];
        expectObject(game, at);
        allowOnly(game, at, {"name", "versions"});
        const std::string name =
            readText(game.contains("name") ? game["name"] : json(), memberPath(at, "name"));
        if (name.empty()) fail(memberPath(at, "name"), "expected a name");
        if (findRecord(iCloud, name))
            fail(memberPath(at, "name"), "\"" + name + "\" is already a saved game");
        const std::string versionsAt = memberPath(at, "versions");
        if (!game.contains("versions")) fail(versionsAt, "missing");
        const json& versions = game["versions"];
        expectArray(versions, versionsAt);
        if (versions.empty()) fail(versionsAt, "expected at least one version");
        // lastChange 0 places a loaded game before every counted change, so loading alone never
        // makes a held save stale.
        SavedGameRecord record{name, {}, 0};
        for (size_t k = 0; k < versions.size(); ++k) {
            const std::string vAt = indexPath(versionsAt, k);
            const json& item = versions[k];
            expectObject(item, vAt);
            allowOnly(item, vAt, {"deviceName", "date", "text", "data", "size"});
            SavedGameVersion version;
            version.serial = iCloud.nextSerial++;
            version.deviceName = item.contains("deviceName")
                                     ? readText(item["deviceName"], memberPath(vAt, "deviceName"))
                                     : iCloud.deviceName;
            version.modificationDate =
                item.contains("date") ? readDate(item["date"], memberPath(vAt, "date")) : world.now;
            version.data = readBytes(item, vAt);
            record.versions.push_back(std::move(version));
        }
        // Puts the versions oldest first, and the stable sort keeps those with equal dates in file
        // order. Serials were given out before sorting, so they identify a version but say nothing
        // about its age.
        std::stable_sort(record.versions.begin(), record.versions.end(),
                         [](const SavedGameVersion& a, const SavedGameVersion& b) {
                             return a.modificationDate < b.modificationDate;
                         });
        iCloud.games.push_back(std::move(record));
    }
}

// ---- Actions -----------------------------------------------------------------------------------

bool performSavedGameAction(World& world, const std::string& name, const json& action) {
    ICloudAccount& iCloud = world.iCloud;
    if (name == "saveGameOnOtherDevice") {
        allowOnly(action, "", {"action", "device", "name", "text", "data", "size"});
        if (!action.contains("device")) fail("device", "missing");
        if (!action.contains("name")) fail("name", "missing");
        const std::string deviceName = readText(action["device"], "device");
        const std::string gameName = readText(action["name"], "name");
        if (deviceName.empty()) fail("device", "expected a device name");
        if (deviceName == iCloud.deviceName)
            fail("device", "\"" + deviceName + "\" is this Mac, not another device");
        if (gameName.empty()) fail("name", "expected a name");
        DataPtr data = readBytes(action, "");
        if (data->length() > iCloud.freeSpace) fail("action", "more bytes than the account's free space");
        OtherDevice& device = deviceNamed(iCloud, deviceName);
        // The save waits on the device with the time it was made. The account and its change
        // counter stay untouched and no listener is called until the device goes online.
        if (!device.online) {
            device.held.push_back(HeldSave{gameName, std::move(data), world.now});
            return true;
        }
        const SavedGameVersion version = write(world, gameName, deviceName, std::move(data), false);
        postModified(world, gameName, version);
        return true;
    }
    if (name == "goOffline" || name == "goOnline") {
        allowOnly(action, "", {"action", "device"});
        const bool online = name == "goOnline";
        // Without a device the action is about this Mac's own connection, which the player's calls
        // test. It neither holds saves back nor delivers any.
        if (!action.contains("device")) {
            iCloud.online = online;
            return true;
        }
        const std::string deviceName = readText(action["device"], "device");
        if (deviceName.empty()) fail("device", "expected a device name");
        if (deviceName == iCloud.deviceName)
            fail("device", "\"" + deviceName + "\" is this Mac: leave out \"device\"");
        OtherDevice& device = deviceNamed(iCloud, deviceName);
        // Repeating goOffline must not move offlineSince. If a device left at change 5 and the
        // name changed at 6, storing 6 now would make 6 > 6 false, and the held save would
        // overwrite the change instead of conflicting with it.
        if (device.online == online) return true;
        device.online = online;
        if (!online) {
            device.offlineSince = iCloud.changeCounter;
            return true;
        }
        // The list is taken off the device first, because delivery calls listeners, and one that
        // performs further actions could change the list during the loop.
        std::vector<HeldSave> held = std::move(device.held);
        device.held.clear();
        const std::string key = device.name;
        // Saves arrive in the order they were made. The device is looked up by a copy of its name
        // each time, since a listener's action may add a device and leave the earlier reference
        // pointing at moved memory.
        for (HeldSave& save : held) deliverHeld(world, deviceNamed(iCloud, key), std::move(save));
        return true;
    }
    if (name == "setICloud") {
        allowOnly(action, "", {"action", "signedIn", "iCloudDrive", "containerEntitlement", "freeSpace"});
        // The fields are read into a copy and taken over only once all have been read, so an
        // action with a bad value leaves the account as it was instead of half changed.
        ICloudAccount changed = iCloud;
        readAccountFacts(changed, action, "", false);
        iCloud.signedIn = changed.signedIn;
        iCloud.iCloudDrive = changed.iCloudDrive;
        iCloud.containerEntitlement = changed.containerEntitlement;
        iCloud.freeSpace = changed.freeSpace;
        return true;
    }
    return false;
}

// ---- Snapshot ----------------------------------------------------------------------------------

json iCloudSnapshot(const World& world) {
    const ICloudAccount& iCloud = world.iCloud;
    json devices = json::array();
    for (const OtherDevice& device : iCloud.devices) {
        devices.push_back(
            {{"name", device.name}, {"online", device.online}, {"heldSaves", device.held.size()}});
    }
    size_t listeners = 0;
    // Expired listeners are left out of the count but not removed, since the snapshot must not
    // change the world.
    for (const auto& listener : iCloud.listeners) listeners += listener.expired() ? 0 : 1;
    return json{{"signedIn", iCloud.signedIn},
                {"iCloudDrive", iCloud.iCloudDrive},
                {"containerEntitlement", iCloud.containerEntitlement},
                {"online", iCloud.online},
                {"deviceName", iCloud.deviceName},
                {"freeSpace", iCloud.freeSpace},
                {"otherDevices", devices},
                {"listeners", listeners}};
}

json savedGamesSnapshot(const World& world) {
    json out = json::array();
    for (const SavedGameRecord& record : world.iCloud.games) {
        json versions = json::array();
        for (const SavedGameVersion& version : record.versions) {
            json item{{"deviceName", version.deviceName},
                      {"modificationDate", formatRFC3339Precise(version.modificationDate)},
                      {"size", lengthOf(version.data)}};
            const size_t length = lengthOf(version.data);
            // A version of exactly 4096 bytes is still shown. A larger one appears with its size
            // alone, without text or data.
            if (length <= kSnapshotDataLimit) {
                const uint8_t* bytes = length ? version.data->bytes() : nullptr;
                // An empty version becomes an empty text, not empty base64, and the conversion is
                // skipped because there is no byte pointer to give it.
                std::optional<std::string> text = length ? stringFromUTF8Bytes(bytes, length) : std::string();
                // Text a reader can read: control characters other than tabs and line breaks say binary.
                if (text && std::any_of(text->begin(), text->end(), [](char c) {
                        // The cast matters where char is signed: the bytes of non-ASCII letters
                        // would be negative, fall below 0x20 and make accented text look binary.
                        return static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r';
                    })) {
                    text.reset();
                }
                if (text) {
                    item["text"] = *text;
                } else {
                    item["data"] = base64Encode(bytes, length);
                }
            }
            versions.push_back(std::move(item));
        }
        out.push_back({{"name", record.name}, {"versions", versions}});
    }
    return out;
}

}  // namespace platform::sim
