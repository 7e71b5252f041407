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
#include <unordered_set>
#include <vector>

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
    // Names are kept once each: a registration points at the kept text, so its (name, sender) key
    // hashes and compares as two pointers. The few names in use stay for the centre's life.
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view name) const noexcept { return std::hash<std::string_view>()(name); }
    };
    using Names = std::unordered_set<std::string, NameHash, std::equal_to<>>;

    // One registration. It lives inside its token's control block (as the token's deleter), so a
    // registration is one allocation, a token is recognised as this centre's without a table, and
    // the record is itself the node of the index.
    struct Record {
        const std::string* name = nullptr;
        const void* object = nullptr;
        uint64_t sequence = 0;
        std::function<void(const Notification&)> block;
        // Neighbours in the record's slot of the index, in registration order.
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
    // A slot of the index: the records whose (name, sender) hashes to it, in registration order.
    struct Slot {
        Record* first = nullptr;
        Record* last = nullptr;
    };

    // The kept text of a name, kept now if it is new.
    const std::string* keep(const std::string& name);
    static size_t hashOf(const std::string* name, const void* object);
    Slot& slotOf(const std::string* name, const void* object);
    void grow();
    // The registration behind a token of this centre that is still registered, else null.
    Record* registered(const ObserverToken& token);
    void erase(Record& record);

    Names m_names;
    const std::string* m_lastKeptName = nullptr;
    std::vector<Slot> m_slots;  // a power of two in size, never fewer than the observers
    size_t m_observerCount = 0;
    uint64_t m_nextSequence = 1;
};

}  // namespace platform::sim
