#pragma once
// The interface objects that stand for Apple's objects. One Apple object has one interface object
// while both live, so that every identity the modules rely on (notification senders, the player
// registry, finds) holds as it does on the simulated platform.

#import <AppKit/AppKit.h>
#import <Foundation/Foundation.h>
#import <GameKit/GameKit.h>

#include <memory>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "platform/AppKit.h"
#include "platform/GameKit.h"

// Marks backend code that only runs on macOS 11.0 and later (it is reached inside @available).
#define QZ_AVAILABLE_BIG_SUR __attribute__((availability(macos, introduced = 11.0)))

// Around exactly the GameKit members the arm64 slice (macOS 11 and later) knows as deprecated and the
// backend still reaches: the older interface, taken only where the modules' version checks send them
// (before 11.0), and the few members read on every system (the legacy player ID, a leaderboard's
// identifier). And around the review prompt, deprecated from macOS 15 with only a Swift replacement
// (StoreKit.mm). Any other deprecated use stays an error.
#define QZ_DEPRECATED_USE_BEGIN \
    _Pragma("clang diagnostic push") _Pragma("clang diagnostic ignored \"-Wdeprecated-declarations\"")
#define QZ_DEPRECATED_USE_END _Pragma("clang diagnostic pop")

namespace platform::apple {

// GameKit's code for a request the running system cannot serve.
inline constexpr int64_t kGKErrorNotSupported = 16;

// Implemented by every interface object that stands for an Apple object.
class Backed {
public:
    virtual ~Backed() = default;
    virtual id _Nullable object() const = 0;
};

// The Apple object behind an interface object, if it is one of ours and of that class.
template <class Class, class Interface>
Class* _Nullable objectOf(const std::shared_ptr<Interface>& wrapper) {
    const auto* backed = dynamic_cast<const Backed*>(wrapper.get());
    if (!backed) return nil;
    id object = backed->object();
    return [object isKindOfClass:[Class class]] ? (Class*)object : nil;
}

// The interface objects of an array's elements, in order: absent for nil (or what is no array), and
// an element that wraps to nothing (of another class) left out.
template <class Wrap>
std::optional<std::vector<std::invoke_result_t<Wrap, id>>> wrapEach(NSArray* _Nullable objects, Wrap wrap) {
    if (![objects isKindOfClass:[NSArray class]]) return std::nullopt;
    std::vector<std::invoke_result_t<Wrap, id>> wrapped;
    wrapped.reserve(objects.count);
    for (NSUInteger i = 0; i < objects.count; ++i) {
        if (auto object = wrap([objects objectAtIndex:i])) wrapped.push_back(std::move(object));
    }
    return wrapped;
}

// Apple object to interface object, for the objects that live: keyed by the object's address, an
// entry counts only while its interface object lives and still stands for that object.
template <class Wrapper>
class Identities {
public:
    template <class Make>
    std::shared_ptr<Wrapper> wrap(id _Nullable object, Make make) {
        if (!object) return nullptr;
        const void* key = (__bridge const void*)object;
        auto found = m_wrappers.find(key);
        if (found != m_wrappers.end()) {
            std::shared_ptr<Wrapper> existing = found->second.lock();
            const auto* backed = dynamic_cast<const Backed*>(existing.get());
            if (backed && backed->object() == object) return existing;
        }
        std::shared_ptr<Wrapper> made = make();
        m_wrappers[key] = made;
        return made;
    }
    // Makes that interface object the one of its Apple object.
    void remember(id _Nonnull object, const std::shared_ptr<Wrapper>& wrapper) {
        m_wrappers[(__bridge const void*)object] = wrapper;
    }
    // From an interface object's destructor: its entry goes unless another took its place.
    void forget(const void* _Nullable key) {
        auto found = m_wrappers.find(key);
        if (found != m_wrappers.end() && found->second.expired()) m_wrappers.erase(found);
    }

private:
    std::unordered_map<const void*, std::weak_ptr<Wrapper>> m_wrappers;
};

// ---- Notification senders ----------------------------------------------------------------------

// The modules name a sender by its interface object (a player, the store); the notification centre
// finds the Apple object behind it here. Entries live as long as their interface objects.
void rememberSender(const void* _Nonnull sender, id _Nonnull object);
void forgetSender(const void* _Nonnull sender);
id _Nullable senderObject(const void* _Nonnull sender);
// Whether a notification's object is that sender: the same object, or for players the same player in
// another object (GameKit does not promise one object per player).
bool isSameSender(id _Nullable posted, id _Nonnull registered);

// ---- AppKit objects (AppKit.mm) -----------------------------------------------------------------

ImagePtr wrapImage(NSImage* _Nullable image);
ViewControllerPtr wrapViewController(NSViewController* _Nullable viewController);
WindowPtr wrapWindow(NSWindow* _Nullable window);

// A view controller of Apple's. GameKit's own view controller has its wrapper in GameKit.
class AppleViewController : public ViewController, public Backed {
public:
    explicit AppleViewController(NSViewController* _Nonnull viewController) : m_viewController(viewController) {}
    ~AppleViewController() override;
    id _Nullable object() const override { return m_viewController; }
    void presentViewControllerAsModalWindow(const std::shared_ptr<ViewController>& viewController) override;

private:
    NSViewController* _Nonnull m_viewController;
};

// Presents one view controller over another as a modal window, on the main thread.
void presentAsModalWindow(NSViewController* _Nonnull presenter, const std::shared_ptr<ViewController>& viewController);

// ---- Players (GameKitPlayers.mm) ------------------------------------------------------------------

PlayerPtr wrapPlayer(GKPlayer* _Nullable player);
// Absent for nil; players of other kinds are left out.
std::optional<std::vector<PlayerPtr>> wrapPlayers(NSArray* _Nullable players);
// The GameKit players behind interface players; those that are not ours are left out.
NSArray<GKPlayer*>* _Nonnull toGKPlayers(const std::vector<PlayerPtr>& players);

// ---- Friends (Friends.mm): the local player's friend calls ------------------------------------------

void loadFriendsAuthorizationStatus(GKLocalPlayer* _Nonnull player, FriendsAuthorizationStatusHandler completionHandler);
void loadFriends(GKLocalPlayer* _Nonnull player, PlayersHandler completionHandler);
void loadFriendsWithIdentifiers(GKLocalPlayer* _Nonnull player, const std::vector<std::string>& identifiers,
                                PlayersHandler completionHandler);
void loadRecentPlayers(GKLocalPlayer* _Nonnull player, PlayersHandler completionHandler);
void loadChallengableFriends(GKLocalPlayer* _Nonnull player, PlayersHandler completionHandler);

// An error of GameKit's domain with its code and description, for answers the backend gives itself:
// requests GameKit would refuse or raise an exception for, and members the running system lacks.
ErrorPtr gameKitError(int64_t code, const std::string& description);

}  // namespace platform::apple
