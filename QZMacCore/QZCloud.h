#pragma once
// The cloud key-value bridge: typed values in the iCloud key-value store, and notice of changes made
// on the user's other machines, sent to the game on the cloud channel and to an optional delegate.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/Foundation.h"

namespace qz {

// Other native code of the process may listen to change reports; it gets the JSON text the game gets.
class QZCloud_Delegate {
public:
    virtual ~QZCloud_Delegate() = default;
    virtual void cloudDidChange(const std::string& json) = 0;
};

class QZCloud : public std::enable_shared_from_this<QZCloud> {
public:
    // The one instance, created on first use.
    static const std::shared_ptr<QZCloud>& instance();
    // Sets the instance's delegate; held weakly, so it reads as absent once its owner lets it go.
    static void setDelegate(const std::shared_ptr<QZCloud_Delegate>& delegate);

    // The methods take the host's strings as they came and convert them themselves.
    void initializeWithGameObjectName(const char* gameObjectName);
    bool synchronize();
    // All keys joined by the separator in the store's order; null when the store holds none.
    char* retrieveAllCloudKeys(const char* separator);
    // The store's external-change notification.
    void cloudDidChange(const platform::Notification& notification);
    char* stringForKey(const char* key);
    void setStringForKey(const char* value, const char* key);
    float floatForKey(const char* key);
    void setFloatForKey(float value, const char* key);
    int32_t intForKey(const char* key);
    void setIntForKey(int32_t value, const char* key);
    int64_t longForKey(const char* key);
    void setLongForKey(int64_t value, const char* key);
    bool boolForKey(const char* key);
    void setBoolForKey(bool value, const char* key);
    void removeForKey(const char* key);

    const std::optional<std::string>& gameObjectName() const { return m_gameObjectName; }
    void setGameObjectName(std::optional<std::string> name) { m_gameObjectName = std::move(name); }
    std::shared_ptr<QZCloud_Delegate> delegate() const { return m_delegate.lock(); }
    std::shared_ptr<platform::KeyValueStore> keyValueStore() const { return m_keyValueStore.lock(); }
    void setKeyValueStore(const std::shared_ptr<platform::KeyValueStore>& store) { m_keyValueStore = store; }

private:
    friend void ResetCloudState();

    // Registers for the store's external changes unless already registered with this very store.
    void observeStore(const std::shared_ptr<platform::KeyValueStore>& store);
    void stopObserving();

    std::optional<std::string> m_gameObjectName;
    std::weak_ptr<QZCloud_Delegate> m_delegate;
    std::weak_ptr<platform::KeyValueStore> m_keyValueStore;

    // The one registration for the change notification, and the store it listens to.
    platform::ObserverToken m_observerToken;
    std::weak_ptr<platform::KeyValueStore> m_observedStore;
    const void* m_observedSender = nullptr;

    static std::shared_ptr<QZCloud> _instance;
};

}  // namespace qz
