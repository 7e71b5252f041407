#include "platform/sim/NotificationCenter.h"

#include <utility>

namespace platform::sim {

SimNotificationCenter::~SimNotificationCenter() {
    clear();
}

size_t SimNotificationCenter::hashOf(const std::string* name, const void* object) {
    // Addresses have their low bits clear and their high bits alike: mixed, so that the low bits
    // that pick a slot differ.
    uint64_t h = reinterpret_cast<uintptr_t>(object) ^ (reinterpret_cast<uintptr_t>(name) * 0x9E3779B97F4A7C15ull);
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 29;
    return static_cast<size_t>(h);
}

SimNotificationCenter::Slot& SimNotificationCenter::slotOf(const std::string* name, const void* object) {
    return m_slots[hashOf(name, object) & (m_slots.size() - 1)];
}

void SimNotificationCenter::grow() {
    std::vector<Slot> old(m_slots.empty() ? 16 : m_slots.size() * 2);
    old.swap(m_slots);
    // Taken slot by slot, each in its order: records that share a key share a slot, so their
    // registration order carries over.
    for (const Slot& slot : old) {
        for (Record* record = slot.first; record != nullptr;) {
            Record* next = record->next;
            Slot& to = slotOf(record->name, record->object);
            record->previous = to.last;
            record->next = nullptr;
            (to.last ? to.last->next : to.first) = record;
            to.last = record;
            record = next;
        }
    }
}

const std::string* SimNotificationCenter::keep(const std::string& name) {
    // Callers name the same notification again and again: the name kept last is tried first.
    if (m_lastKeptName != nullptr && *m_lastKeptName == name) return m_lastKeptName;
    auto kept = m_names.find(std::string_view(name));
    if (kept == m_names.end()) kept = m_names.insert(name).first;
    m_lastKeptName = &*kept;
    return m_lastKeptName;
}

ObserverToken SimNotificationCenter::addObserverForName(const std::string& name, const void* object,
                                                        std::function<void(const Notification&)> block) {
    const std::string* keptName = keep(name);
    if (m_observerCount >= m_slots.size()) grow();
    // The owner pointer only has to be non-null: the deleter does nothing with it, and the token
    // handed out points at the record.
    std::shared_ptr<const void> owner(this, RecordHolder{});
    Record& record = std::get_deleter<RecordHolder>(owner)->record;
    ObserverToken token(owner, &record);

    Slot& slot = slotOf(keptName, object);
    record.name = keptName;
    record.object = object;
    record.sequence = m_nextSequence++;
    record.block = std::move(block);
    record.previous = slot.last;
    (slot.last ? slot.last->next : slot.first) = &record;
    slot.last = &record;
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
    Slot& slot = slotOf(record.name, record.object);
    (record.previous ? record.previous->next : slot.first) = record.next;
    (record.next ? record.next->previous : slot.last) = record.previous;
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
    if (m_observerCount == 0) return;
    auto kept = m_names.find(std::string_view(name));
    if (kept == m_names.end()) return;
    const std::string* keptName = &*kept;
    // A slot may also hold records of other keys; each walk keeps the records of its own.
    auto firstOf = [&](const Record* record, const void* sender) {
        while (record != nullptr && (record->name != keptName || record->object != sender)) record = record->next;
        return record;
    };
    const Record* a = firstOf(slotOf(keptName, object).first, object);
    const Record* b = object != nullptr ? firstOf(slotOf(keptName, nullptr).first, nullptr) : nullptr;
    if (a == nullptr && b == nullptr) return;
    // Each target is held for the post, so that one removed by an earlier observer (even the one
    // running) stays intact until the post is over.
    std::vector<ObserverToken> targets;
    while (a != nullptr || b != nullptr) {
        if (a != nullptr && (b == nullptr || a->sequence < b->sequence)) {
            targets.push_back(a->self);
            a = firstOf(a->next, object);
        } else {
            targets.push_back(b->self);
            b = firstOf(b->next, nullptr);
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
    for (Slot& slot : m_slots) {
        for (Record* record = slot.first; record != nullptr;) {
            Record* next = record->next;
            record->previous = record->next = nullptr;
            record->center = nullptr;
            released.push_back(std::move(record->self));
            record = next;
        }
        slot = Slot{};
    }
    m_observerCount = 0;
}

}  // namespace platform::sim
