// Foundation and CoreFoundation on a Mac: the system version, the platform log, the bundle, the
// locale, the default notification centre, the ubiquity container and the iCloud key-value store.

#import <CoreFoundation/CoreFoundation.h>
#import <Foundation/Foundation.h>
#import <GameKit/GameKit.h>

#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "platform/apple/ApplePlatform.h"
#include "platform/apple/Conversions.h"
#include "platform/apple/Guard.h"
#include "platform/apple/MainThread.h"
#include "platform/apple/Objects.h"

namespace platform::apple {

Platform& currentPlatform() {
    static ApplePlatform* const platform = new ApplePlatform();
    return *platform;
}

// ---- Notification senders ----------------------------------------------------------------------

namespace {

// Entries hold their objects unretained: each is removed by the interface object that holds its
// Apple object, before that object can go.
std::unordered_map<const void*, const void*>& senders() {
    static auto* const table = new std::unordered_map<const void*, const void*>();
    return *table;
}

}  // namespace

void rememberSender(const void* sender, id object) { senders()[sender] = (__bridge const void*)object; }

void forgetSender(const void* sender) { senders().erase(sender); }

id senderObject(const void* sender) {
    auto found = senders().find(sender);
    return found == senders().end() ? nil : (__bridge id)found->second;
}

namespace {

std::optional<std::string> playerIdentity(GKPlayer* player) {
    if (@available(macOS 10.14.6, *)) return toString(player.gamePlayerID);
    QZ_DEPRECATED_USE_BEGIN
    return toString(player.playerID);
    QZ_DEPRECATED_USE_END
}

}  // namespace

bool isSameSender(id posted, id registered) {
    if (posted == registered) return true;
    if (![posted isKindOfClass:[GKPlayer class]] || ![registered isKindOfClass:[GKPlayer class]]) return false;
    const std::optional<std::string> identity = playerIdentity(registered);
    return identity && !identity->empty() && identity == playerIdentity(posted);
}

// ---- The notification centre ---------------------------------------------------------------------

namespace {

// Interface names to Apple's: the frameworks' constants, whose texts Apple does not promise.
NSNotificationName _Nullable appleName(const std::string& name) {
    if (name.empty()) return nil;
    if (name == kUbiquitousKeyValueStoreDidChangeExternallyNotification) {
        return NSUbiquitousKeyValueStoreDidChangeExternallyNotification;
    }
    if (name == kGKPlayerDidChangeNotificationName && &GKPlayerDidChangeNotificationName != nullptr) {
        return GKPlayerDidChangeNotificationName;
    }
    return toNSString(name);
}

// The store's notification carries its reason and changed keys under Apple's keys; the modules read
// them under the interface's.
Value::Dictionary interfaceUserInfo(NSDictionary* _Nullable userInfo) {
    Value::Dictionary pairs = toDictionary(userInfo);
    const std::pair<NSString*, const char*> keys[] = {
        {NSUbiquitousKeyValueStoreChangeReasonKey, kUbiquitousKeyValueStoreChangeReasonKey},
        {NSUbiquitousKeyValueStoreChangedKeysKey, kUbiquitousKeyValueStoreChangedKeysKey},
    };
    for (const auto& [appleKey, key] : keys) {
        const std::optional<std::string> name = toString(appleKey);
        if (!name || *name == key) continue;
        for (auto& pair : pairs) {
            if (pair.first == *name) pair.first = key;
        }
    }
    return pairs;
}

// One registration: what the interface's token stands for.
struct Registration {
    id<NSObject> _Nullable token;
    std::string name;
    const void* _Nullable sender = nullptr;
    // Cleared when the registration ends, so that a delivery already handed to the main queue does
    // not reach an observer that was removed meanwhile.
    std::shared_ptr<bool> live = std::make_shared<bool>(true);
};

class AppleNotificationCenter final : public NotificationCenter {
public:
    ObserverToken addObserverForName(const std::string& name, const void* object,
                                     std::function<void(const Notification&)> block) override {
        auto registration = std::make_shared<Registration>();
        registration->name = name;
        registration->sender = object;
        // A sender that is not one of Apple's objects never posts; a filter of its own keeps the
        // registration from hearing every sender.
        id filter = object ? senderObject(object) : nil;
        if (object && !filter) filter = [[NSObject alloc] init];
        auto action = std::make_shared<std::function<void(const Notification&)>>(std::move(block));
        const std::string interfaceName = name;
        const void* const sender = object;
        // Players are matched by identity in the block, so the centre is asked for every sender then.
        const bool byIdentity = [filter isKindOfClass:[GKPlayer class]];
        std::shared_ptr<bool> live = registration->live;
        registration->token = [NSNotificationCenter.defaultCenter
            addObserverForName:appleName(name)
                        object:byIdentity ? nil : filter
                         queue:nil
                    usingBlock:^(NSNotification* note) {
                        if (filter && !isSameSender(note.object, filter)) return;
                        Notification notification{interfaceName.empty() ? toString(note.name).value_or(std::string()) : interfaceName, sender,
                                                  interfaceUserInfo(note.userInfo)};
                        if (NSThread.isMainThread) {
                            // The centre may have handed this delivery over before the observer was
                            // removed (a removal during another observer's run of the same post).
                            if (*live) (*action)(notification);
                        } else {
                            onMainQueue(^{
                                if (*live) (*action)(notification);
                            });
                        }
                    }];
        m_registrations.insert(registration.get());
        return registration;
    }

    void removeObserver(const ObserverToken& token, const std::string& name, const void* object) override {
        if (!token || m_registrations.count(token.get()) == 0) return;
        auto* registration = const_cast<Registration*>(static_cast<const Registration*>(token.get()));
        // An empty name or a null sender matches any; otherwise both must be the registration's.
        if (!name.empty() && name != registration->name) return;
        if (object && object != registration->sender) return;
        if (id<NSObject> observer = registration->token) {
            [NSNotificationCenter.defaultCenter removeObserver:observer name:nil object:nil];
        }
        registration->token = nil;
        *registration->live = false;
        m_registrations.erase(token.get());
    }

    void postNotification(const std::string& name, const void* object, Value::Dictionary userInfo) override {
        NSNotificationName appleNotificationName = appleName(name);
        if (!appleNotificationName) return;
        [NSNotificationCenter.defaultCenter postNotificationName:appleNotificationName
                                                          object:object ? senderObject(object) : nil
                                                        userInfo:toNSDictionary(userInfo)];
    }

private:
    std::unordered_set<const void*> m_registrations;
};

}  // namespace

// ---- The iCloud key-value store ----------------------------------------------------------------

namespace {

// Apple raises an exception for a key longer than this many UTF-16 code units; the store refuses it
// first, with a line of its own. Older systems raise for less (past 64 UTF-8 bytes): the guard takes
// those.
constexpr NSUInteger kMaxKeyLength = kUbiquitousKeyValueStoreMaxKeyLength;

class AppleKeyValueStore final : public KeyValueStore, public Backed {
public:
    explicit AppleKeyValueStore(NSUbiquitousKeyValueStore* _Nonnull store) : m_store(store) {
        rememberSender(static_cast<const KeyValueStore*>(this), store);
    }
    ~AppleKeyValueStore() override { forgetSender(static_cast<const KeyValueStore*>(this)); }
    id _Nullable object() const override { return m_store; }

    bool synchronize() override {
        NSUbiquitousKeyValueStore* store = m_store;
        return guarded("[NSUbiquitousKeyValueStore synchronize]", false, ^bool {
            return [store synchronize] != NO;
        });
    }

    // Reads and writes go through the guard: a key within the length checked here can still be refused
    // by the system with an exception (older systems take at most 64 UTF-8 bytes), which then reads as
    // absent or stores nothing, with the guard's line.
    std::optional<std::string> stringForKey(const std::string& key) override {
        NSString* name = readableKey(key);
        if (!name) return std::nullopt;
        NSUbiquitousKeyValueStore* store = m_store;
        return toString(guarded("[NSUbiquitousKeyValueStore stringForKey:]", nil, ^NSString* {
            return [store stringForKey:name];
        }));
    }
    void setString(const std::string& value, const std::string& key) override {
        NSString* name = writableKey(key, "setString:forKey:");
        if (!name) return;
        NSUbiquitousKeyValueStore* store = m_store;
        NSString* text = toNSString(value);
        guarded("[NSUbiquitousKeyValueStore setString:forKey:]", ^{
            [store setString:text forKey:name];
        });
    }
    double doubleForKey(const std::string& key) override {
        NSString* name = readableKey(key);
        if (!name) return 0;
        NSUbiquitousKeyValueStore* store = m_store;
        return guarded("[NSUbiquitousKeyValueStore doubleForKey:]", 0.0, ^double {
            return [store doubleForKey:name];
        });
    }
    void setDouble(double value, const std::string& key) override {
        NSString* name = writableKey(key, "setDouble:forKey:");
        if (!name) return;
        NSUbiquitousKeyValueStore* store = m_store;
        guarded("[NSUbiquitousKeyValueStore setDouble:forKey:]", ^{
            [store setDouble:value forKey:name];
        });
    }
    int64_t longLongForKey(const std::string& key) override {
        NSString* name = readableKey(key);
        if (!name) return 0;
        NSUbiquitousKeyValueStore* store = m_store;
        return guarded("[NSUbiquitousKeyValueStore longLongForKey:]", int64_t{0}, ^int64_t {
            return static_cast<int64_t>([store longLongForKey:name]);
        });
    }
    void setLongLong(int64_t value, const std::string& key) override {
        NSString* name = writableKey(key, "setLongLong:forKey:");
        if (!name) return;
        NSUbiquitousKeyValueStore* store = m_store;
        guarded("[NSUbiquitousKeyValueStore setLongLong:forKey:]", ^{
            [store setLongLong:value forKey:name];
        });
    }
    bool boolForKey(const std::string& key) override {
        NSString* name = readableKey(key);
        if (!name) return false;
        NSUbiquitousKeyValueStore* store = m_store;
        return guarded("[NSUbiquitousKeyValueStore boolForKey:]", false, ^bool {
            return [store boolForKey:name] != NO;
        });
    }
    void setBool(bool value, const std::string& key) override {
        NSString* name = writableKey(key, "setBool:forKey:");
        if (!name) return;
        NSUbiquitousKeyValueStore* store = m_store;
        guarded("[NSUbiquitousKeyValueStore setBool:forKey:]", ^{
            [store setBool:value ? YES : NO forKey:name];
        });
    }
    void removeObjectForKey(const std::string& key) override {
        NSString* name = writableKey(key, "removeObjectForKey:");
        if (!name) return;
        NSUbiquitousKeyValueStore* store = m_store;
        guarded("[NSUbiquitousKeyValueStore removeObjectForKey:]", ^{
            [store removeObjectForKey:name];
        });
    }
    Value::Dictionary dictionaryRepresentation() override {
        NSUbiquitousKeyValueStore* store = m_store;
        return toDictionary(guarded("[NSUbiquitousKeyValueStore dictionaryRepresentation]", nil, ^NSDictionary* {
            return store.dictionaryRepresentation;
        }));
    }

private:
    // Absent for a key the store would refuse: nothing can be stored under it, so it reads as absent.
    static NSString* _Nullable readableKey(const std::string& key) {
        NSString* name = toNSString(key);
        return name.length > kMaxKeyLength ? nil : name;
    }
    NSString* _Nullable writableKey(const std::string& key, const char* method) {
        NSString* name = toNSString(key);
        if (name.length <= kMaxKeyLength) return name;
        currentPlatform().log("[NSUbiquitousKeyValueStore " + std::string(method) + "] - a key of " +
                              std::to_string(name.length) +
                              " UTF-16 code units is longer than the store's 128; nothing was stored.");
        return nil;
    }

    NSUbiquitousKeyValueStore* _Nonnull m_store;
};

}  // namespace

// ---- The framework -------------------------------------------------------------------------------

bool ApplePlatform::isOperatingSystemAtLeastVersion(OSVersion version) {
    NSOperatingSystemVersion wanted;
    wanted.majorVersion = version.major;
    wanted.minorVersion = version.minor;
    wanted.patchVersion = version.patch;
    return [NSProcessInfo.processInfo isOperatingSystemAtLeastVersion:wanted] != NO;
}

void ApplePlatform::log(const std::string& line) {
    // The line is an argument, never the format: a "%" in it is text.
    NSLog(@"%@", toNSString(line));
}

std::optional<std::string> ApplePlatform::mainBundleIdentifier() {
    return toString(NSBundle.mainBundle.bundleIdentifier);
}

uint32_t ApplePlatform::mainBundleVersionNumber() {
    CFBundleRef bundle = CFBundleGetMainBundle();
    return bundle ? CFBundleGetVersionNumber(bundle) : 0;
}

std::optional<std::string> ApplePlatform::currentLocaleIdentifier() {
    return toString([NSLocale.currentLocale objectForKey:NSLocaleIdentifier]);
}

std::optional<std::string> ApplePlatform::currentLocaleCountryCode() {
    return toString([NSLocale.currentLocale objectForKey:NSLocaleCountryCode]);
}

std::vector<std::string> ApplePlatform::preferredLanguages() { return toStrings(NSLocale.preferredLanguages); }

NotificationCenter& ApplePlatform::defaultCenter() {
    static AppleNotificationCenter* const center = new AppleNotificationCenter();
    return *center;
}

std::optional<std::string> ApplePlatform::URLForUbiquityContainerIdentifier() {
    // Apple asks for this off the main thread, as it may take a while; the interface answers at once,
    // so the caller pays for it here (see the README).
    NSURL* url = [NSFileManager.defaultManager URLForUbiquityContainerIdentifier:nil];
    return url ? toString(url.absoluteString) : std::nullopt;
}

std::shared_ptr<KeyValueStore> ApplePlatform::defaultKeyValueStore() {
    // The store lives for the process, and so does its one interface object.
    static const std::shared_ptr<KeyValueStore> store =
        std::make_shared<AppleKeyValueStore>(NSUbiquitousKeyValueStore.defaultStore);
    return store;
}

}  // namespace platform::apple

namespace platform {

Platform& current() { return apple::currentPlatform(); }

bool deliveringOnThisThread() { return false; }

}  // namespace platform
