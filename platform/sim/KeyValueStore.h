#pragma once
// The iCloud key-value store of a world. Pairs keep the order in which their keys were first stored;
// reading and writing one key take constant time, listing is linear.
//
// Limits as iCloud sets them: at most 1024 keys and 1 MB of keys and values together. A write that
// would pass a limit stores nothing; the store reports it later (at the next pump) through its
// external-change notification with the quota-violation reason, as the real store does.

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/Foundation.h"

namespace platform::sim {

class World;

inline constexpr size_t kKeyValueStoreMaxKeys = 1024;
inline constexpr size_t kKeyValueStoreMaxBytes = 1024 * 1024;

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

    // A write from this machine, within the limits; false (nothing stored) past a limit.
    bool put(const std::string& key, Value value);
    // Changes made on another machine: applied as they come, without the local limits.
    void putExternal(const std::string& key, Value value);
    bool erase(const std::string& key);
    const Value* get(const std::string& key) const;
    size_t count() const { return m_index.size(); }
    size_t bytes() const { return m_bytes; }

    void detach() { m_world.reset(); }

private:
    void write(const std::string& key, Value value);
    void reportQuotaViolation(const std::string& key);

    std::shared_ptr<World> m_world;
    std::list<std::pair<std::string, Value>> m_pairs;
    std::unordered_map<std::string, std::list<std::pair<std::string, Value>>::iterator> m_index;
    size_t m_bytes = 0;
};

// Bytes a pair takes against the store's quota.
size_t storedSize(const std::string& key, const Value& value);

// The store's typed conversions of a stored value.
double valueAsDouble(const Value* value);
int64_t valueAsLongLong(const Value* value);
bool valueAsBool(const Value* value);

}  // namespace platform::sim
