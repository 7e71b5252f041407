/*
 * Keeps one machine's copy of the iCloud key-value store as a list of pairs, an index into that
 * list and a running byte count. A typed setter checks its key first and then goes through put,
 * which works out the keys and bytes the store would hold afterwards and either hands the value to
 * write or queues a quota notification in the world. Typed getters pass the same key limits
 * silently or with a log line, then convert whatever type is stored to the type asked for. The
 * list, index and byte count change only in write and erase, which keep the three in step.
 */
#include "platform/sim/KeyValueStore.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

#include "platform/Numbers.h"
#include "platform/UTF8.h"
#include "platform/sim/NotificationCenter.h"
#include "platform/sim/Sim.h"
#include "platform/sim/World.h"

namespace platform::sim {

namespace {

// Recursive: true with 5 in an array takes 1 + 8 = 9 bytes. A value of no listed type, like an
// empty container, takes 0.
size_t valueSize(const Value& value) {
    if (value.isString()) return value.asString().size();
    if (value.isBool()) return 1;
    if (value.isInteger() || value.isReal()) return 8;
    size_t total = 0;
    if (value.isArray()) {
        for (const auto& item : value.asArray()) total += valueSize(item);
    } else if (value.isDictionary()) {
        // Keys inside a nested dictionary do count, unlike the store's own keys: {"ab": 5} takes 2
        // + 8 = 10 bytes.
        for (const auto& [key, item] : value.asDictionary()) total += key.size() + valueSize(item);
    }
    return total;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

// A decimal number written as text ("42", "-2.5", "1e3"); absent for any other text.
std::optional<double> numericText(std::string_view text) {
    text = trimmed(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    // Only plain decimal forms: no hexadecimal, infinities or NaN.
    for (char c : text) {
        // The filter stops "0x1F" at the x, "inf" at the i and "nan" at the n, before the parser
        // sees them.
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E')) {
            return std::nullopt;
        }
    }
    // A number out of range is no number here, whichever side it falls out on.
    const platform::ParsedNumber number = platform::parseNumber(text);
    // The filter still lets through text such as "1-2"; a parse that ends before the last
    // character refuses it.
    if (number.status != platform::NumberStatus::Ok || number.end != text.data() + text.size()) return std::nullopt;
    return number.value;
}

std::optional<int64_t> integerText(std::string_view text) {
    text = trimmed(text);
    // std::from_chars takes a leading minus but no plus, so "+42" needs its sign removed to read
    // as 42.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    int64_t result = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), result);
    // "12.5" stops at the point and a number past 64 bits reports an error; both come back absent,
    // and valueAsLongLong then tries numericText.
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return result;
}

// C's conversion toward zero, kept defined where C leaves it undefined: NaN gives 0 and values out
// of range give the nearest representable integer.
int64_t truncateToInteger(double value) {
    if (std::isnan(value)) return 0;
    // As a double this literal is 2^63, the first value int64_t cannot hold, so the comparison
    // must include equality; each double below it can be cast.
    if (value >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
    if (value <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(value);
}

}  // namespace

size_t storedSize(const Value& value) { return valueSize(value); }

bool fitsKeyLength(std::string_view key) { return utf16Length(key) <= kKeyValueStoreMaxKeyLength; }

std::string keyTooLong(std::string_view key) {
    return "a key of " + std::to_string(utf16Length(key)) + " UTF-16 code units is longer than the store's " +
           std::to_string(kKeyValueStoreMaxKeyLength);
}

namespace {

std::optional<std::string> pastOlderLimit(std::string_view key, KeyValueStoreKeyLimit limit) {
    // Counts bytes, not code units: a key of 40 "é" is 40 UTF-16 units but 80 UTF-8 bytes, so it
    // fits the general limit and is refused here.
    if (limit != KeyValueStoreKeyLimit::UTF8Bytes64 || key.size() <= kUbiquitousKeyValueStoreOlderMaxKeyBytes) {
        return std::nullopt;
    }
    return "a key of " + std::to_string(key.size()) + " UTF-8 bytes is longer than the store's " +
           std::to_string(kUbiquitousKeyValueStoreOlderMaxKeyBytes);
}

}  // namespace

std::optional<std::string> keyRefused(std::string_view key, KeyValueStoreKeyLimit limit) {
    // The general limit goes first, so a key past both limits is described in UTF-16 code units.
    if (!fitsKeyLength(key)) return keyTooLong(key);
    return pastOlderLimit(key, limit);
}

double valueAsDouble(const Value* value) {
    if (value == nullptr) return 0;
    if (value->isReal()) return value->asReal();
    if (value->isInteger()) return static_cast<double>(value->asInteger());
    if (value->isBool()) return value->asBool() ? 1 : 0;
    if (value->isString()) return numericText(value->asString()).value_or(0);
    return 0;
}

int64_t valueAsLongLong(const Value* value) {
    if (value == nullptr) return 0;
    if (value->isInteger()) return value->asInteger();
    if (value->isReal()) return truncateToInteger(value->asReal());
    if (value->isBool()) return value->asBool() ? 1 : 0;
    if (value->isString()) {
        // Integer text is parsed directly because a double loses digits above 2^53:
        // "9007199254740993" keeps its final 3. "12.9" falls through to the next line and gives
        // 12.
        if (auto integer = integerText(value->asString())) return *integer;
        if (auto number = numericText(value->asString())) return truncateToInteger(*number);
    }
    return 0;
}

bool valueAsBool(const Value* value) {
    if (value == nullptr) return false;
    if (value->isBool()) return value->asBool();
    if (value->isInteger()) return value->asInteger() != 0;
    if (value->isReal()) return value->asReal() != 0;
    if (value->isString()) {
        // Numeric text decides by its value, so "0.0" is false and "2" is true. Other text is true
        // only as "true" or "yes", in any case and with spaces around it.
        if (auto number = numericText(value->asString())) return *number != 0;
        std::string lower;
        for (char c : trimmed(value->asString())) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return lower == "true" || lower == "yes";
    }
    return false;
}

// Only the entitlement decides: without an iCloud account or container the store still synchronises
// with its copy on this machine.
bool SimKeyValueStore::synchronize() { return m_world && m_world->machine.keyValueStoreEntitlement; }

// The Apple backend's own check comes first (a key past 128 code units never reaches the system);
// a key past the system's stricter limit reaches it and is refused with the guard's line.
std::optional<std::string> SimKeyValueStore::systemRefusal(const std::string& key, const char* method) const {
    // Once detach has dropped the world, the wider limit applies, which pastOlderLimit does not
    // refuse.
    const auto why = pastOlderLimit(key, m_world ? m_world->machine.keyValueStoreKeyLimit
                                                 : KeyValueStoreKeyLimit::UTF16CodeUnits128);
    if (!why) return std::nullopt;
    return "[NSUbiquitousKeyValueStore " + std::string(method) + "] - raised NSInvalidArgumentException: " + *why;
}

bool SimKeyValueStore::acceptsKey(const std::string& key, const char* method) const {
    if (!fitsKeyLength(key)) {
        platform::current().log("[NSUbiquitousKeyValueStore " + std::string(method) + "] - " + keyTooLong(key) +
                                "; nothing was stored.");
        return false;
    }
    if (auto refusal = systemRefusal(key, method)) {
        platform::current().log(*refusal);
        return false;
    }
    return true;
}

// Nothing is ever stored under a key that is too long (writes refuse it, worlds and external changes
// cannot hold it), so it reads as absent without a line.
const Value* SimKeyValueStore::get(const std::string& key) const {
    auto found = m_index.find(key);
    // The pointer leads into a list node, so storing other keys leaves it valid; overwriting this
    // key changes the value behind it and erasing the key ends it.
    return found == m_index.end() ? nullptr : &found->second->second;
}

const Value* SimKeyValueStore::read(const std::string& key, const char* method) const {
    if (!fitsKeyLength(key)) return nullptr;
    if (auto refusal = systemRefusal(key, method)) {
        platform::current().log(*refusal);
        return nullptr;
    }
    return get(key);
}

std::optional<std::string> SimKeyValueStore::stringForKey(const std::string& key) {
    const Value* value = read(key, "stringForKey:");
    // No conversion here, unlike the numeric and boolean getters: a stored 5 reads as absent text.
    if (value == nullptr || !value->isString()) return std::nullopt;
    return value->asString();
}

double SimKeyValueStore::doubleForKey(const std::string& key) { return valueAsDouble(read(key, "doubleForKey:")); }
int64_t SimKeyValueStore::longLongForKey(const std::string& key) {
    return valueAsLongLong(read(key, "longLongForKey:"));
}
bool SimKeyValueStore::boolForKey(const std::string& key) { return valueAsBool(read(key, "boolForKey:")); }

void SimKeyValueStore::setString(const std::string& value, const std::string& key) {
    if (acceptsKey(key, "setString:forKey:")) put(key, Value(value));
}
void SimKeyValueStore::setDouble(double value, const std::string& key) {
    if (acceptsKey(key, "setDouble:forKey:")) put(key, Value(value));
}
void SimKeyValueStore::setLongLong(int64_t value, const std::string& key) {
    if (acceptsKey(key, "setLongLong:forKey:")) put(key, Value(value));
}
void SimKeyValueStore::setBool(bool value, const std::string& key) {
    if (acceptsKey(key, "setBool:forKey:")) put(key, Value(value));
}
void SimKeyValueStore::removeObjectForKey(const std::string& key) {
    if (acceptsKey(key, "removeObjectForKey:")) erase(key);
}

Value::Dictionary SimKeyValueStore::dictionaryRepresentation() {
    Value::Dictionary out;
    out.reserve(m_pairs.size());
    for (const auto& pair : m_pairs) out.push_back(pair);
    return out;
}

void SimKeyValueStore::write(const std::string& key, Value value) {
    auto found = m_index.find(key);
    if (found != m_index.end()) {
        // The old size must come off before the value is replaced. The pair stays where it is, so
        // an overwritten key keeps its place in the listing.
        m_bytes -= storedSize(found->second->second);
        m_bytes += storedSize(value);
        found->second->second = std::move(value);
        return;
    }
    // Measured before the move below empties the value; the pair goes into the list before the
    // index, which needs an iterator to it.
    m_bytes += storedSize(value);
    m_pairs.emplace_back(key, std::move(value));
    m_index.emplace(key, std::prev(m_pairs.end()));
}

bool SimKeyValueStore::put(const std::string& key, Value value) {
    const Value* old = get(key);
    // Overwriting adds no key, so a store that holds 1024 keys still takes new values for them.
    const size_t keysAfter = m_index.size() + (old == nullptr ? 1 : 0);
    // With 100 bytes stored, replacing a 10-byte value by a 4-byte one gives 94. External changes
    // can take the store past the limit, and then a local write is refused unless its own result
    // fits.
    const size_t bytesAfter = m_bytes - (old ? storedSize(*old) : 0) + storedSize(value);
    if (keysAfter > kKeyValueStoreMaxKeys || bytesAfter > kKeyValueStoreMaxBytes) {
        reportQuotaViolation(key);
        return false;
    }
    write(key, std::move(value));
    return true;
}

void SimKeyValueStore::putExternal(const std::string& key, Value value) { write(key, std::move(value)); }

bool SimKeyValueStore::erase(const std::string& key) {
    auto found = m_index.find(key);
    if (found == m_index.end()) return false;
    m_bytes -= storedSize(found->second->second);
    // The pair goes first, because its iterator is read from the index entry that the next line
    // removes.
    m_pairs.erase(found->second);
    m_index.erase(found);
    return true;
}

void SimKeyValueStore::reportQuotaViolation(const std::string& key) {
    if (!m_world) return;
    // The queued event shares ownership of the store and copies the key, so both outlast the call
    // that was refused. This requires the store to be held by a shared_ptr.
    auto self = shared_from_this();
    m_world->enqueue("keyValueStoreDidChangeExternally", [self, key] {
        Value::Dictionary userInfo{
            {kUbiquitousKeyValueStoreChangeReasonKey, Value(kUbiquitousKeyValueStoreQuotaViolationChange)},
            {kUbiquitousKeyValueStoreChangedKeysKey, Value(Value::Array{Value(key)})}};
        sim().center->postNotification(kUbiquitousKeyValueStoreDidChangeExternallyNotification, self->sender(),
                                       std::move(userInfo));
    });
}

}  // namespace platform::sim
