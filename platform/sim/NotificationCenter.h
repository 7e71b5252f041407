#pragma once
// The default notification centre. Observers are indexed by (name, sender), so a post costs time in
// the observers of that name and sender (and those of that name for any sender) only; adding and
// removing an observer take constant time however many are registered.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "platform/Foundation.h"

namespace platform::sim {

class SimNotificationCenter : public NotificationCenter {
public:
    SimNotificationCenter() = default;
    SimNotificationCenter(const SimNotificationCenter&) = delete;
    SimNotificationCenter& operator=(const SimNotificationCenter&) = delete;
    ~SimNotificationCenter() override;

    ObserverToken addObserverForName(const std::string& name, const void* object,
                                     std::function<void(const Notification&)> block) override;
    // An empty name or a null object matches any name or sender of the registration.
    void removeObserver(const ObserverToken& token, const std::string& name, const void* object) override;
    void postNotification(const std::string& name, const void* object, Value::Dictionary userInfo) override;

    // Forgets every observer; their tokens become unknown.
    void clear();
    size_t observerCount() const { return m_observerCount; }

private:
    // Names are kept once each: a registration and its index key point at the kept text, so keys
    // hash and compare as two pointers. The few names in use stay for the centre's life.
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view name) const noexcept { return std::hash<std::string_view>()(name); }
    };
    using Names = std::unordered_set<std::string, NameHash, std::equal_to<>>;

    struct Key {
        const std::string* name;
        const void* object;
        friend bool operator==(const Key&, const Key&) = default;
    };
    struct KeyHash {
        size_t operator()(const Key& key) const noexcept {
            return std::hash<const void*>()(key.object) ^
                   (std::hash<const void*>()(key.name) * 0x9E3779B97F4A7C15ull);
        }
    };

    // One registration. It lives inside its token's control block (as the token's deleter), so a
    // registration is one allocation and a token can be recognised as this centre's without a table.
    struct Record {
        const std::string* name = nullptr;
        const void* object = nullptr;
        uint64_t sequence = 0;
        std::function<void(const Notification&)> block;
        // Registration order within the record's (name, sender) list.
        Record* previous = nullptr;
        Record* next = nullptr;
        // The centre it is registered with; null once removed or forgotten.
        SimNotificationCenter* center = nullptr;
        // The centre's own hold on the registration while it is registered.
        ObserverToken self;
    };
    struct RecordHolder {
        Record record;
        void operator()(const void*) const noexcept {}
    };
    struct Observers {
        Record* first = nullptr;
        Record* last = nullptr;
    };

    // The registration behind a token of this centre that is still registered, else null.
    Record* registered(const ObserverToken& token);
    void erase(Record& record);

    Names m_names;
    std::unordered_map<Key, Observers, KeyHash> m_observers;
    size_t m_observerCount = 0;
    uint64_t m_nextSequence = 1;
};

}  // namespace platform::sim
