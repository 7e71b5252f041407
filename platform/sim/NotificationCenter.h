#pragma once
// The default notification centre. Observers are indexed by (name, sender), so a post costs time in
// the observers of that name and sender (and those of that name for any sender) only; adding and
// removing an observer take constant time however many are registered.

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/Foundation.h"

namespace platform::sim {

class SimNotificationCenter : public NotificationCenter {
public:
    ObserverToken addObserverForName(const std::string& name, const void* object,
                                     std::function<void(const Notification&)> block) override;
    // An empty name or a null object matches any name or sender of the registration.
    void removeObserver(const ObserverToken& token, const std::string& name, const void* object) override;
    void postNotification(const std::string& name, const void* object, Value::Dictionary userInfo) override;

    // Forgets every observer; their tokens become unknown.
    void clear();
    size_t observerCount() const { return m_records.size(); }

private:
    struct Key {
        std::string name;
        const void* object;
        friend bool operator==(const Key&, const Key&) = default;
    };
    struct KeyHash {
        size_t operator()(const Key& key) const {
            return std::hash<std::string>()(key.name) ^ (std::hash<const void*>()(key.object) * 31);
        }
    };
    struct Record;
    using Bucket = std::list<std::shared_ptr<Record>>;
    struct Record {
        Key key;
        uint64_t sequence = 0;
        std::function<void(const Notification&)> block;
        bool alive = true;
        Bucket::iterator position;
    };

    void erase(Record* record);

    std::unordered_map<Key, Bucket, KeyHash> m_buckets;
    std::unordered_map<const void*, std::shared_ptr<Record>> m_records;  // token identity -> record
    uint64_t m_nextSequence = 1;
};

}  // namespace platform::sim
