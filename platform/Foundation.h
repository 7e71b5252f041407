#pragma once
// Foundation and CoreFoundation services the modules rely on: system version, platform log, bundle
// facts, locale, notification centre, the iCloud key-value store and the ubiquity container.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Error.h"
#include "platform/Value.h"

namespace platform {

// Seconds since 2001-01-01T00:00:00Z, like the platform's dates. An absent date is std::nullopt; a
// date measured against an absent one counts from the reference date, as the platform's does.
using Date = double;
using OptionalDate = std::optional<Date>;

using Bytes = std::vector<uint8_t>;

struct OSVersion {
    int major = 0;
    int minor = 0;
    int patch = 0;
};

// ---- Notification centre -------------------------------------------------------------------

inline constexpr const char* kUbiquitousKeyValueStoreDidChangeExternallyNotification =
    "NSUbiquitousKeyValueStoreDidChangeExternallyNotification";
// User-information keys of that notification, and its reasons.
inline constexpr const char* kUbiquitousKeyValueStoreChangeReasonKey = "NSUbiquitousKeyValueStoreChangeReasonKey";
inline constexpr const char* kUbiquitousKeyValueStoreChangedKeysKey = "NSUbiquitousKeyValueStoreChangedKeysKey";
inline constexpr int64_t kUbiquitousKeyValueStoreServerChange = 0;
inline constexpr int64_t kUbiquitousKeyValueStoreInitialSyncChange = 1;
inline constexpr int64_t kUbiquitousKeyValueStoreQuotaViolationChange = 2;
inline constexpr int64_t kUbiquitousKeyValueStoreAccountChange = 3;

struct Notification {
    std::string name;
    const void* object = nullptr;  // the sender; identity is pointer identity
    Value::Dictionary userInfo;
};

// Opaque token of one observer registration.
using ObserverToken = std::shared_ptr<const void>;

class NotificationCenter {
public:
    virtual ~NotificationCenter() = default;
    // Runs block synchronously on the posting thread for every notification of that name whose sender
    // is object (any sender when object is null). No delivery queue.
    virtual ObserverToken addObserverForName(const std::string& name, const void* object,
                                             std::function<void(const Notification&)> block) = 0;
    // Ends the registration of that token for that name and sender; unknown tokens are ignored.
    virtual void removeObserver(const ObserverToken& token, const std::string& name, const void* object) = 0;
    virtual void postNotification(const std::string& name, const void* object, Value::Dictionary userInfo) = 0;
};

// ---- iCloud key-value store -----------------------------------------------------------------

// Keys: the current header allows 128 UTF-16 code units and the store raises an exception past that;
// the documentation says 64 bytes of UTF-8, and older systems raise past those. A store refuses a key
// past its system's limit without storing anything: a write stores nothing, a read answers absent.
inline constexpr size_t kUbiquitousKeyValueStoreMaxKeyLength = 128;     // UTF-16 code units
inline constexpr size_t kUbiquitousKeyValueStoreOlderMaxKeyBytes = 64;  // UTF-8 bytes

// Typed access as the platform converts: a stored number read with another numeric getter is
// converted as a C conversion does, a numeric text read as a number gives that number, absent keys
// read as null, 0 and false.
class KeyValueStore {
public:
    virtual ~KeyValueStore() = default;
    virtual bool synchronize() = 0;
    virtual std::optional<std::string> stringForKey(const std::string& key) = 0;
    virtual void setString(const std::string& value, const std::string& key) = 0;
    virtual double doubleForKey(const std::string& key) = 0;
    virtual void setDouble(double value, const std::string& key) = 0;
    virtual int64_t longLongForKey(const std::string& key) = 0;
    virtual void setLongLong(int64_t value, const std::string& key) = 0;
    virtual bool boolForKey(const std::string& key) = 0;
    virtual void setBool(bool value, const std::string& key) = 0;
    virtual void removeObjectForKey(const std::string& key) = 0;
    // All pairs, in the store's own order.
    virtual Value::Dictionary dictionaryRepresentation() = 0;
};

// ---- The framework -------------------------------------------------------------------------

class Foundation {
public:
    virtual ~Foundation() = default;

    // Whether the running system is that version or later; asked afresh each time.
    virtual bool isOperatingSystemAtLeastVersion(OSVersion version) = 0;

    // NSLog: one line to the platform log.
    virtual void log(const std::string& line) = 0;

    // The main application bundle.
    virtual std::optional<std::string> mainBundleIdentifier() = 0;
    // CFBundleGetVersionNumber of the main bundle: the version packed into 32 bits, 0 when malformed.
    virtual uint32_t mainBundleVersionNumber() = 0;

    // The current locale's NSLocaleIdentifier and NSLocaleCountryCode values, and the user's
    // preferred languages; each may be missing.
    virtual std::optional<std::string> currentLocaleIdentifier() = 0;
    virtual std::optional<std::string> currentLocaleCountryCode() = 0;
    virtual std::vector<std::string> preferredLanguages() = 0;

    virtual NotificationCenter& defaultCenter() = 0;

    // The file manager's URLForUbiquityContainerIdentifier: with no identifier: the default iCloud
    // container's URL text, absent when iCloud is not available.
    virtual std::optional<std::string> URLForUbiquityContainerIdentifier() = 0;

    // NSUbiquitousKeyValueStore defaultStore; the store lives for the process (for a world).
    virtual std::shared_ptr<KeyValueStore> defaultKeyValueStore() = 0;
};

}  // namespace platform
