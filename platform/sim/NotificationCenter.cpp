#include "platform/sim/NotificationCenter.h"

#include <utility>
#include <vector>

namespace platform::sim {

ObserverToken SimNotificationCenter::addObserverForName(const std::string& name, const void* object,
                                                        std::function<void(const Notification&)> block) {
    auto record = std::make_shared<Record>();
    record->key = {name, object};
    record->sequence = m_nextSequence++;
    record->block = std::move(block);
    Bucket& bucket = m_buckets[record->key];
    record->position = bucket.insert(bucket.end(), record);
    m_records.emplace(record.get(), record);
    return record;
}

void SimNotificationCenter::erase(Record* record) {
    record->alive = false;
    auto bucket = m_buckets.find(record->key);
    if (bucket != m_buckets.end()) {
        bucket->second.erase(record->position);
        if (bucket->second.empty()) m_buckets.erase(bucket);
    }
    m_records.erase(record);
}

void SimNotificationCenter::removeObserver(const ObserverToken& token, const std::string& name, const void* object) {
    if (!token) return;
    auto found = m_records.find(token.get());
    if (found == m_records.end()) return;
    Record* record = found->second.get();
    if (!name.empty() && name != record->key.name) return;
    if (object != nullptr && object != record->key.object) return;
    erase(record);
}

void SimNotificationCenter::postNotification(const std::string& name, const void* object, Value::Dictionary userInfo) {
    // The observers to run are fixed at the post; one removed meanwhile (by an earlier observer of
    // the same post) is skipped. Observers of this sender and of any sender run in registration order.
    std::vector<std::shared_ptr<Record>> targets;
    const Bucket* forSender = nullptr;
    const Bucket* forAny = nullptr;
    if (auto it = m_buckets.find(Key{name, object}); it != m_buckets.end()) forSender = &it->second;
    if (object != nullptr) {
        if (auto it = m_buckets.find(Key{name, nullptr}); it != m_buckets.end()) forAny = &it->second;
    }
    if (forSender == nullptr && forAny == nullptr) return;
    targets.reserve((forSender ? forSender->size() : 0) + (forAny ? forAny->size() : 0));
    auto a = forSender ? forSender->begin() : Bucket::const_iterator{};
    auto aEnd = forSender ? forSender->end() : Bucket::const_iterator{};
    auto b = forAny ? forAny->begin() : Bucket::const_iterator{};
    auto bEnd = forAny ? forAny->end() : Bucket::const_iterator{};
    while ((forSender && a != aEnd) || (forAny && b != bEnd)) {
        if (forSender && a != aEnd && (!(forAny && b != bEnd) || (*a)->sequence < (*b)->sequence)) {
            targets.push_back(*a++);
        } else {
            targets.push_back(*b++);
        }
    }
    const Notification notification{name, object, std::move(userInfo)};
    for (const auto& record : targets) {
        if (!record->alive) continue;
        // A copy: the observer may remove itself while it runs.
        auto block = record->block;
        if (block) block(notification);
    }
}

void SimNotificationCenter::clear() {
    for (auto& [identity, record] : m_records) record->alive = false;
    m_buckets.clear();
    m_records.clear();
}

}  // namespace platform::sim
