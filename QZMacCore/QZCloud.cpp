/*
 * Gives the game typed reads and writes in the iCloud key-value store and reports changes made
 * elsewhere. The C functions at the end pass the thread guard and then call the shared QZCloud
 * instance, whose methods convert the host's strings, log the call and go to the store through a
 * weak pointer. Initialising comes first, since it sets that pointer and registers for changes;
 * without a store, reads answer null, zero or false and writes do nothing. A change travels the
 * other way, from the notification centre through cloudDidChange to the game and then to the
 * delegate.
 */
#include "QZMacCore/QZCloud.h"
#include "QZMacCore/ThreadGuard.h"

#include "QZMacCore.h"
#include "QZMacCore/CoreUtilities.h"
#include "QZMacCore/Format.h"
#include "QZMacCore/ModuleState.h"
#include "QZMacCore/QZOutput.h"
#include "platform/JSON.h"
#include "platform/Platform.h"
#include "platform/UTF8.h"

namespace qz {

// Must be owned by a shared_ptr: observeStore calls weak_from_this, which gives an empty pointer
// for an object that no shared_ptr owns.
std::shared_ptr<QZCloud> QZCloud::_instance;

namespace {

// Asks for the default iCloud container afresh and says whether iCloud is there; the bridge goes on
// either way.
std::optional<std::string> LogUbiquityContainer() {
    platform::Platform& p = platform::current();
    std::optional<std::string> container = p.URLForUbiquityContainerIdentifier();
    if (container) {
        p.log(format("QZCloud iCloud available at: %@", *container));
    } else {
        p.log("QZCloud iCloud not available");
    }
    // cloudDidChange puts the result in its closing log line; initialising ignores it.
    return container;
}

// The current store takes keys of up to 128 UTF-16 code units, but older systems refuse a key of more
// than 64 UTF-8 bytes, with an exception the Apple backend catches: the value is then neither stored
// nor read. Said in development builds, before the store is asked; a key past 128 units gets the
// store's own refusal instead.
void WarnOfOlderKeyLimit(const char* method, const std::string& key) {
    // The two limits count different units. Forty letters "é" of two bytes each make 80 bytes but
    // 40 UTF-16 units, so they are warned about; 129 ASCII letters exceed 128 units and are left
    // to the store's refusal.
    if (!QZOutput::IsDevelopmentBuild() || key.size() <= platform::kUbiquitousKeyValueStoreOlderMaxKeyBytes) return;
    if (platform::utf16Length(key) > platform::kUbiquitousKeyValueStoreMaxKeyLength) return;
    QZOutput::Log("[QZCloud %@] - a key of %lu UTF-8 bytes: older systems refuse keys longer than 64 UTF-8 bytes",
                  method, static_cast<uint64_t>(key.size()));
}

}  // namespace

// Creation takes no lock, so callers belong on the owner thread, as the C functions ensure with
// their guard. After ResetCloudState the next call makes a new instance with no name, store or
// delegate.
const std::shared_ptr<QZCloud>& QZCloud::instance() {
    if (!_instance) _instance = std::make_shared<QZCloud>();
    return _instance;
}

// Creates the instance if there is none yet, so a delegate can be set before the game initialises
// the bridge. A reset drops it along with the instance.
void QZCloud::setDelegate(const std::shared_ptr<QZCloud_Delegate>& delegate) {
    instance()->m_delegate = delegate;
}

// The object name is stored before observing starts, so that a change report already has its
// destination. Calling this again with the same store replaces the name and keeps the
// registration.
void QZCloud::initializeWithGameObjectName(const char* gameObjectName) {
    LogUbiquityContainer();
    m_gameObjectName = NSStringFromUnityString(gameObjectName);
    platform::current().log(format("[QZCloud initializeWithGameObjectName:`%@`]", m_gameObjectName));
    std::shared_ptr<platform::KeyValueStore> store = platform::current().defaultKeyValueStore();
    m_keyValueStore = store;
    observeStore(store);
}

void QZCloud::observeStore(const std::shared_ptr<platform::KeyValueStore>& store) {
    // One registration per store: initialising again must not make every change arrive twice.
    if (m_observerToken && m_observedStore.lock() == store) return;
    // The old registration has to go before the token is overwritten below, because removing it
    // needs that token.
    stopObserving();
    // A null sender would mean every sender; only the store's own notifications are wanted.
    if (!store) return;
    // The centre does not keep the bridge alive, as it does not retain its observers.
    std::weak_ptr<QZCloud> weakSelf = weak_from_this();
    // The store's address serves as the sender filter, and stopObserving must later pass the same
    // name and sender.
    m_observerToken = platform::current().defaultCenter().addObserverForName(
        platform::kUbiquitousKeyValueStoreDidChangeExternallyNotification, store.get(),
        [weakSelf](const platform::Notification& notification) {
            // The lock keeps the bridge alive for the length of the call; once the instance is
            // gone, a late notification does nothing.
            if (std::shared_ptr<QZCloud> self = weakSelf.lock()) self->cloudDidChange(notification);
        });
    m_observedStore = store;
    // Kept as a plain address because the weak pointer may have expired by the time the observer
    // is removed. It is passed on as an identity and not dereferenced here.
    m_observedSender = store.get();
}

// Can be called with nothing registered: it then just clears the three fields, which change
// together.
void QZCloud::stopObserving() {
    if (m_observerToken) {
        platform::current().defaultCenter().removeObserver(
            m_observerToken, platform::kUbiquitousKeyValueStoreDidChangeExternallyNotification,
            m_observedSender);
    }
    m_observerToken.reset();
    m_observedStore.reset();
    m_observedSender = nullptr;
}

// False also stands for having no store, so the caller can't tell that from a synchronisation that
// failed.
bool QZCloud::synchronize() {
    std::shared_ptr<platform::KeyValueStore> store = keyValueStore();
    const bool synchronized = store ? store->synchronize() : false;
    platform::current().log(format("QZCloud synchronized:%@", YesNo(synchronized)));
    return synchronized;
}

// Measures the result first and then builds it in one allocation. Keys "a", "bc" and "d" with
// separator "," need 1 * 2 + 4 = 6 bytes and give "a,bc,d".
char* QZCloud::retrieveAllCloudKeys(const char* separator) {
    std::shared_ptr<platform::KeyValueStore> store = keyValueStore();
    if (!store) return nullptr;
    const platform::Value::Dictionary pairs = store->dictionaryRepresentation();
    // Besides giving the null answer, this keeps pairs.size() - 1 below from wrapping round to a
    // huge unsigned number.
    if (pairs.empty()) return nullptr;
    const std::string joiner = NSStringFromUnityString(separator);
    size_t length = joiner.size() * (pairs.size() - 1);
    for (const auto& pair : pairs) length += pair.first.size();
    std::string keys;
    keys.reserve(length);
    for (const auto& pair : pairs) {
        // The first pair is recognised by its address, which works because the loop takes
        // references; with copies the joiner would also precede the first key.
        if (&pair != &pairs.front()) keys += joiner;
        keys += pair.first;
    }
    return MarshallString(std::string_view(keys));
}

// Runs for each notification the observer passes on. The game gets its message first and the
// delegate comes last, with the same JSON text.
void QZCloud::cloudDidChange(const platform::Notification& notification) {
    platform::Platform& p = platform::current();
    p.log("[QZCloud cloudDidChange:]");
    const std::optional<std::string> container = LogUbiquityContainer();
    // The platform's map holds a number and a list of texts, which always serialise; should it ever
    // not, the game still gets a text it can parse.
    const std::string json = platform::writeJSON(platform::Value(notification.userInfo)).value_or("{}");
    // If no name was set, the message goes out with an empty object name.
    const std::string objectName = m_gameObjectName.value_or("");
    // The two copies become the receiver's; with nobody to receive them they would only leak.
    if (cloud::s_unityCallback != nullptr) {
        UnitySendMessage(MarshallString(std::string_view(objectName)), QZCloud_CloudDidChange,
                         MarshallString(std::string_view(json)));
    }
    // Written even when no callback is set, so the log line alone doesn't prove that the game was
    // told. The inner format joins container and JSON into the third argument.
    p.log(format("[QZCloud UnitySendMessage(%@, %@, %@)]", objectName, QZCloud_CloudDidChange,
                 format("%@, %@", container, json)));
    // The local shared pointer keeps the delegate alive until its call returns, even if its owner
    // lets go meanwhile.
    if (std::shared_ptr<QZCloud_Delegate> listener = delegate()) listener->cloudDidChange(json);
}

// Logs after the read, unlike the numeric getters, because the line includes the value. Without a
// store the value is absent.
char* QZCloud::stringForKey(const char* key) {
    const std::string name = NSStringFromUnityString(key);
    std::shared_ptr<platform::KeyValueStore> store = keyValueStore();
    WarnOfOlderKeyLimit("stringForKey:", name);
    std::optional<std::string> value = store ? store->stringForKey(name) : std::nullopt;
    QZOutput::Log("[QZCloud stringForKey:`%@`, value:`%@`]", name, value);
    return MarshallString(value);
}

// The value comes before the key. Both are C strings, so swapped arguments would still compile.
void QZCloud::setStringForKey(const char* value, const char* key) {
    const std::string text = NSStringFromUnityString(value);
    const std::string name = NSStringFromUnityString(key);
    QZOutput::Log("[QZCloud setString:%@ forKey:`%@`]", text, name);
    WarnOfOlderKeyLimit("setString:forKey:", name);
    if (std::shared_ptr<platform::KeyValueStore> store = keyValueStore()) store->setString(text, name);
}

// The store holds a double, narrowed here to float. A number written by setFloatForKey comes back
// unchanged, while a double with more precision is rounded. Zero is also the answer without a
// store.
float QZCloud::floatForKey(const char* key) {
    const std::string name = NSStringFromUnityString(key);
    QZOutput::Log("[QZCloud floatForKey:`%@`]", name);
    WarnOfOlderKeyLimit("floatForKey:", name);
    std::shared_ptr<platform::KeyValueStore> store = keyValueStore();
    return store ? static_cast<float>(store->doubleForKey(name)) : 0.0f;
}

// Widening float to double is exact, so nothing is lost on the way in.
void QZCloud::setFloatForKey(float value, const char* key) {
    const std::string name = NSStringFromUnityString(key);
    QZOutput::Log("[QZCloud setFloat:%f forKey:`%@`]", value, name);
    WarnOfOlderKeyLimit("setFloat:forKey:", name);
    if (std::shared_ptr<platform::KeyValueStore> store = keyValueStore()) {
        store->setDouble(static_cast<double>(value), name);
    }
}

// A stored number outside the int range wraps: 4294967301, which is 2^32 + 5, reads as 5. Use
// longForKey for such values.
int32_t QZCloud::intForKey(const char* key) {
    const std::string name = NSStringFromUnityString(key);
    QZOutput::Log("[QZCloud intForKey:`%@`]", name);
    WarnOfOlderKeyLimit("intForKey:", name);
    std::shared_ptr<platform::KeyValueStore> store = keyValueStore();
    if (!store) return 0;
    // The low 32 bits, as the game's int holds them.
    return static_cast<int32_t>(static_cast<uint32_t>(store->longLongForKey(name)));
}

// Widening keeps the sign, so -1 is stored as the 64-bit -1 and longForKey reads the same number.
void QZCloud::setIntForKey(int32_t value, const char* key) {
    const std::string name = NSStringFromUnityString(key);
    QZOutput::Log("[QZCloud setInt:%d forKey:`%@`]", value, name);
    WarnOfOlderKeyLimit("setInt:forKey:", name);
    if (std::shared_ptr<platform::KeyValueStore> store = keyValueStore()) {
        store->setLongLong(static_cast<int64_t>(value), name);
    }
}

// Returns all 64 bits, so 4294967301 comes back whole here.
int64_t QZCloud::longForKey(const char* key) {
    const std::string name = NSStringFromUnityString(key);
    QZOutput::Log("[QZCloud longLongForKey:`%@`]", name);
    WarnOfOlderKeyLimit("longLongForKey:", name);
    std::shared_ptr<platform::KeyValueStore> store = keyValueStore();
    return store ? store->longLongForKey(name) : 0;
}

void QZCloud::setLongForKey(int64_t value, const char* key) {
    const std::string name = NSStringFromUnityString(key);
    QZOutput::Log("[QZCloud setLongLong:%ld forKey:`%@`]", value, name);
    WarnOfOlderKeyLimit("setLongLong:forKey:", name);
    if (std::shared_ptr<platform::KeyValueStore> store = keyValueStore()) {
        store->setLongLong(value, name);
    }
}

// A false answer may mean a stored false or no store at all.
bool QZCloud::boolForKey(const char* key) {
    const std::string name = NSStringFromUnityString(key);
    QZOutput::Log("[QZCloud boolForKey:`%@`]", name);
    WarnOfOlderKeyLimit("boolForKey:", name);
    std::shared_ptr<platform::KeyValueStore> store = keyValueStore();
    return store ? store->boolForKey(name) : false;
}

void QZCloud::setBoolForKey(bool value, const char* key) {
    const std::string name = NSStringFromUnityString(key);
    QZOutput::Log("[QZCloud setBool:%@ forKey:`%@`]", YesNo(value), name);
    WarnOfOlderKeyLimit("setBool:forKey:", name);
    if (std::shared_ptr<platform::KeyValueStore> store = keyValueStore()) store->setBool(value, name);
}

// The key goes through the same conversion as in the setters, so the same host string names the
// same entry.
void QZCloud::removeForKey(const char* key) {
    const std::string name = NSStringFromUnityString(key);
    QZOutput::Log("[QZCloud removeForKey:`%@`]", name);
    WarnOfOlderKeyLimit("removeForKey:", name);
    if (std::shared_ptr<platform::KeyValueStore> store = keyValueStore()) store->removeObjectForKey(name);
}

// Observing is stopped explicitly, as the class has no destructor that would do it; dropping the
// instance alone would leave the registration in the notification centre.
void ResetCloudState() {
    if (QZCloud::_instance) QZCloud::_instance->stopObserving();
    QZCloud::_instance.reset();
}

}  // namespace qz

extern "C" {

// Call this before the other functions, because it is what gives the instance its store.
void QZCloud_InitializeWithGameObjectName(const char* gameObjectName) {
    QZ_ON_OWNER_THREAD_OR_RETURN();
    qz::QZCloud::instance()->initializeWithGameObjectName(gameObjectName);
}

uint8_t QZCloud_Synchronize(void) {
    QZ_ON_OWNER_THREAD_OR_RETURN(0);
    return qz::QZCloud::instance()->synchronize() ? 1 : 0;
}

// Null can mean that the guard returned early, that there is no store or that the store is empty.
char* QZCloud_RetrieveAllCloudKeys(const char* separator) {
    QZ_ON_OWNER_THREAD_OR_RETURN(nullptr);
    return qz::QZCloud::instance()->retrieveAllCloudKeys(separator);
}

char* QZCloud_StringForKey(const char* key) {
    QZ_ON_OWNER_THREAD_OR_RETURN(nullptr);
    return qz::QZCloud::instance()->stringForKey(key);
}

void QZCloud_SetStringForKey(const char* value, const char* key) {
    QZ_ON_OWNER_THREAD_OR_RETURN();
    qz::QZCloud::instance()->setStringForKey(value, key);
}

float QZCloud_FloatForKey(const char* key) {
    QZ_ON_OWNER_THREAD_OR_RETURN(0);
    return qz::QZCloud::instance()->floatForKey(key);
}

void QZCloud_SetFloatForKey(float value, const char* key) {
    QZ_ON_OWNER_THREAD_OR_RETURN();
    qz::QZCloud::instance()->setFloatForKey(value, key);
}

int32_t QZCloud_IntForKey(const char* key) {
    QZ_ON_OWNER_THREAD_OR_RETURN(0);
    return qz::QZCloud::instance()->intForKey(key);
}

void QZCloud_SetIntForKey(int32_t value, const char* key) {
    QZ_ON_OWNER_THREAD_OR_RETURN();
    qz::QZCloud::instance()->setIntForKey(value, key);
}

int64_t QZCloud_LongForKey(const char* key) {
    QZ_ON_OWNER_THREAD_OR_RETURN(0);
    return qz::QZCloud::instance()->longForKey(key);
}

void QZCloud_SetLongForKey(int64_t value, const char* key) {
    QZ_ON_OWNER_THREAD_OR_RETURN();
    qz::QZCloud::instance()->setLongForKey(value, key);
}

// Booleans cross the C boundary as one byte, 0 or 1, so the host doesn't depend on the size of a
// C++ bool.
uint8_t QZCloud_BoolForKey(const char* key) {
    QZ_ON_OWNER_THREAD_OR_RETURN(0);
    return qz::QZCloud::instance()->boolForKey(key) ? 1 : 0;
}

// Any byte other than zero counts as true, so 2 is stored as true.
void QZCloud_SetBoolForKey(uint8_t value, const char* key) {
    QZ_ON_OWNER_THREAD_OR_RETURN();
    qz::QZCloud::instance()->setBoolForKey(value != 0, key);
}

void QZCloud_RemoveForKey(const char* key) {
    QZ_ON_OWNER_THREAD_OR_RETURN();
    qz::QZCloud::instance()->removeForKey(key);
}

}  // extern "C"
