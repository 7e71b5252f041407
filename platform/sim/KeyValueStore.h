#pragma once
// The iCloud key-value store of a world. Pairs keep the order in which their keys were first stored;
// reading and writing one key take constant time, listing is linear.
//
// Limits as iCloud sets them: at most 1024 keys, 1 MB of values (keys do not count) and keys of at
// most 128 UTF-16 code units. A write that would pass the key or byte limit stores nothing; the store
// reports it later (at the next pump) through its external-change notification with the
// quota-violation reason, as the real store does. A key that is too long is refused at once with a
// platform-log line, where the real store would raise an exception into the game; reads of such a key
// answer absent.
//
// A world can give the machine the stricter limit of older systems, 64 UTF-8 bytes
// (system.keyValueStoreKeyLimit). A key within 128 code units but past 64 bytes then reaches the store
// and is refused there, as the Apple backend's guard reports the system's exception: a line
// "[NSUbiquitousKeyValueStore <method>] - raised NSInvalidArgumentException: <why>" for every read and
// write of it, nothing stored and absent read.

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/Foundation.h"

namespace platform::sim {

class World;

inline constexpr size_t kKeyValueStoreMaxKeys = 1024;
inline constexpr size_t kKeyValueStoreMaxBytes = 1024 * 1024;
inline constexpr size_t kKeyValueStoreMaxKeyLength = kUbiquitousKeyValueStoreMaxKeyLength;  // UTF-16 code units

// The key limit of the machine's system: the current one, or the older systems' 64 UTF-8 bytes.
enum class KeyValueStoreKeyLimit { UTF16CodeUnits128, UTF8Bytes64 };

class SimKeyValueStore : public KeyValueStore, public std::enable_shared_from_this<SimKeyValueStore> {
public:
    explicit SimKeyValueStore(std::shared_ptr<World> world) : m_world(std::move(world)) {}

    bool synchronize() override;
    std::optional<std::string> stringForKey(const std::string& key) override;
    void setString(const std::string& value, const std::string& key) override;
    double doubleForKey(const std::string& key) override;
    void setDouble(double value, const std::string& key) override;
    int64_t longLongForKey(const std::string& key) override;
    void setLongLong(int64_t value, const std::string& key) override;
    bool boolForKey(const std::string& key) override;
    void setBool(bool value, const std::string& key) override;
    void removeObjectForKey(const std::string& key) override;
    Value::Dictionary dictionaryRepresentation() override;

    // The sender of the store's notifications: the store as the plug-in sees it.
    const void* sender() const { return static_cast<const KeyValueStore*>(this); }

    // A write from this machine, within the quota; false (nothing stored) past a limit. The key's
    // length is the caller's to check.
    bool put(const std::string& key, Value value);
    // Changes made on another machine: applied as they come, without the local quota; the key must
    // fit the store.
    void putExternal(const std::string& key, Value value);
    bool erase(const std::string& key);
    const Value* get(const std::string& key) const;
    size_t count() const { return m_index.size(); }
    size_t bytes() const { return m_bytes; }

    void detach() { m_world.reset(); }

private:
    void write(const std::string& key, Value value);
    void reportQuotaViolation(const std::string& key);
    // False, with the platform's line naming the method, for a key the store cannot hold.
    bool acceptsKey(const std::string& key, const char* method) const;
    // The stored value for a read, or null: a key past the system's limit is refused as a write is.
    const Value* read(const std::string& key, const char* method) const;
    // With the machine's stricter limit: the line for a key past it; absent for a key it takes.
    std::optional<std::string> systemRefusal(const std::string& key, const char* method) const;

    std::shared_ptr<World> m_world;
    std::list<std::pair<std::string, Value>> m_pairs;
    std::unordered_map<std::string, std::list<std::pair<std::string, Value>>::iterator> m_index;
    size_t m_bytes = 0;
};

// Bytes a value takes against the store's quota (the key takes none).
size_t storedSize(const Value& value);

bool fitsKeyLength(std::string_view key);
// Why a world or an action cannot give that key to the store.
std::string keyTooLong(std::string_view key);
// Why a world or an action cannot give that key to a store with that limit; absent if it can.
std::optional<std::string> keyRefused(std::string_view key, KeyValueStoreKeyLimit limit);

// The store's typed conversions of a stored value.
double valueAsDouble(const Value* value);
int64_t valueAsLongLong(const Value* value);
bool valueAsBool(const Value* value);

}  // namespace platform::sim
