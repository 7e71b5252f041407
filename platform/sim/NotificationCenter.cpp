#include "platform/sim/NotificationCenter.h"

#include <utility>
#include <vector>

namespace platform::sim {

SimNotificationCenter::~SimNotificationCenter() {
    clear();
}

ObserverToken SimNotificationCenter::addObserverForName(const std::string& name, const void* object,
                                                        std::function<void(const Notification&)> block) {
    const std::string* keptName = &*m_names.emplace(name).first;
    // The owner pointer only has to be non-null: the deleter does nothing with it, and the token
    // handed out points at the record.
    std::shared_ptr<const void> owner(this, RecordHolder{});
    Record& record = std::get_deleter<RecordHolder>(owner)->record;
    ObserverToken token(owner, &record);

    Observers& observers = m_observers[Key{keptName, object}];
    record.name = keptName;
    record.object = object;
    record.sequence = m_nextSequence++;
    record.block = std::move(block);
    record.previous = observers.last;
    (observers.last ? observers.last->next : observers.first) = &record;
    observers.last = &record;
    record.center = this;
    record.self = token;
    ++m_observerCount;
    return token;
}

SimNotificationCenter::Record* SimNotificationCenter::registered(const ObserverToken& token) {
    if (!token) return nullptr;
    RecordHolder* holder = std::get_deleter<RecordHolder>(token);
    if (holder == nullptr || token.get() != &holder->record) return nullptr;
    return holder->record.center == this ? &holder->record : nullptr;
}

void SimNotificationCenter::erase(Record& record) {
    auto found = m_observers.find(Key{record.name, record.object});
    if (found != m_observers.end()) {
        Observers& observers = found->second;
        (record.previous ? record.previous->next : observers.first) = record.next;
        (record.next ? record.next->previous : observers.last) = record.previous;
        if (!observers.first) m_observers.erase(found);
    }
    record.previous = record.next = nullptr;
    record.center = nullptr;
    --m_observerCount;
    // Last: letting go of the centre's hold may end the record (unless a post or a caller holds it).
    ObserverToken released = std::move(record.self);
}

void SimNotificationCenter::removeObserver(const ObserverToken& token, const std::string& name, const void* object) {
    Record* record = registered(token);
    if (record == nullptr) return;
    if (!name.empty() && name != *record->name) return;
    if (object != nullptr && object != record->object) return;
    erase(*record);
}

void SimNotificationCenter::postNotification(const std::string& name, const void* object, Value::Dictionary userInfo) {
    // The observers to run are fixed at the post; one removed meanwhile (by an earlier observer of
    // the same post) is skipped. Observers of this sender and of any sender run in registration order.
    auto keptName = m_names.find(std::string_view(name));
    if (keptName == m_names.end()) return;
    const Observers* forSender = nullptr;
    const Observers* forAny = nullptr;
    if (auto it = m_observers.find(Key{&*keptName, object}); it != m_observers.end()) forSender = &it->second;
    if (object != nullptr) {
        if (auto it = m_observers.find(Key{&*keptName, nullptr}); it != m_observers.end()) forAny = &it->second;
    }
    if (forSender == nullptr && forAny == nullptr) return;
    // Each target is held for the post, so that one removed by an earlier observer (even the one
    // running) stays intact until the post is over.
    std::vector<ObserverToken> targets;
    const Record* a = forSender ? forSender->first : nullptr;
    const Record* b = forAny ? forAny->first : nullptr;
    while (a != nullptr || b != nullptr) {
        if (a != nullptr && (b == nullptr || a->sequence < b->sequence)) {
            targets.push_back(a->self);
            a = a->next;
        } else {
            targets.push_back(b->self);
            b = b->next;
        }
    }
    const Notification notification{name, object, std::move(userInfo)};
    for (const ObserverToken& target : targets) {
        const Record& record = *static_cast<const Record*>(target.get());
        if (record.center != this) continue;
        if (record.block) record.block(notification);
    }
}

void SimNotificationCenter::clear() {
    // The holds are let go of only once the index is empty: ending an observer's action may run code
    // that reaches the centre again.
    std::vector<ObserverToken> released;
    released.reserve(m_observerCount);
    for (auto& [key, observers] : m_observers) {
        for (Record* record = observers.first; record != nullptr;) {
            Record* next = record->next;
            record->previous = record->next = nullptr;
            record->center = nullptr;
            released.push_back(std::move(record->self));
            record = next;
        }
    }
    m_observers.clear();
    m_observerCount = 0;
}

}  // namespace platform::sim
