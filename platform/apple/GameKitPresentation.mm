// GameKit on a Mac: the Game Center view controller and its delegate, the dialog
// controller and the access point with its trigger and the observation of its dashboard. Everything
// that touches the screen runs on the main thread.

#import <AppKit/AppKit.h>
#import <Foundation/Foundation.h>
#import <GameKit/GameKit.h>
#import <objc/runtime.h>

#include <functional>
#include <memory>
#include <vector>

#include "platform/apple/ApplePlatform.h"
#include "platform/apple/Conversions.h"
#include "platform/apple/Guard.h"
#include "platform/apple/MainThread.h"
#include "platform/apple/Objects.h"

namespace platform::apple {
GameCenterViewControllerPtr wrapGameCenterViewController(GKGameCenterViewController* _Nullable viewController);
}

// GameKit holds its delegate weakly; this one is kept by the view controller it serves (an associated
// object), so the game hears of the view's end however long the view stays up. It holds the
// interface's delegate weakly, as the interface asks, and keeps it alive while it calls it.
@interface QZMacCoreGameCenterDelegate : NSObject <GKGameCenterControllerDelegate>
- (void)setInterfaceDelegate:(std::weak_ptr<platform::GameCenterControllerDelegate>)delegate;
@end

@implementation QZMacCoreGameCenterDelegate {
    std::weak_ptr<platform::GameCenterControllerDelegate> _delegate;
}

- (void)setInterfaceDelegate:(std::weak_ptr<platform::GameCenterControllerDelegate>)delegate {
    _delegate = std::move(delegate);
}

- (void)gameCenterViewControllerDidFinish:(GKGameCenterViewController*)gameCenterViewController {
    if (!NSThread.isMainThread) {
        platform::apple::onMainQueue(^{
            [self gameCenterViewControllerDidFinish:gameCenterViewController];
        });
        return;
    }
    std::shared_ptr<platform::GameCenterControllerDelegate> delegate = _delegate.lock();
    if (!delegate) return;
    delegate->gameCenterViewControllerDidFinish(platform::apple::wrapGameCenterViewController(gameCenterViewController));
}

@end

// The context of our observation of isPresentingGameCenter: the address of this object.
static char kPresentingContext = 0;

// Observes the access point's isPresentingGameCenter for one interface observer. Key-value observing
// does not retain it: the access point's interface object keeps it until it is removed.
@interface QZMacCoreAccessPointObserver : NSObject
- (instancetype)initWithObserver:(std::weak_ptr<platform::AccessPointObserver>)observer;
// Whether it still stands for that interface observer (alive and not removed).
- (BOOL)standsFor:(const platform::AccessPointObserver*)observer;
@property(nonatomic, readonly) BOOL orphaned;
- (void)stop;
@end

@implementation QZMacCoreAccessPointObserver {
    std::weak_ptr<platform::AccessPointObserver> _observer;
    BOOL _stopped;
}

- (instancetype)initWithObserver:(std::weak_ptr<platform::AccessPointObserver>)observer {
    self = [super init];
    if (self) _observer = std::move(observer);
    return self;
}

- (BOOL)standsFor:(const platform::AccessPointObserver*)observer {
    std::shared_ptr<platform::AccessPointObserver> alive = _observer.lock();
    return !_stopped && alive && alive.get() == observer;
}

- (BOOL)orphaned {
    return _stopped || _observer.expired();
}

- (void)stop {
    _stopped = YES;
}

- (void)observeValueForKeyPath:(NSString*)keyPath
                      ofObject:(id)object
                        change:(NSDictionary<NSKeyValueChangeKey, id>*)change
                       context:(void*)context {
    // Only our own registration reaches this object; NSObject's version would throw for anything else.
    if (context != &kPresentingContext) return;
    // The new value as it was at the change: read later on the main thread, a quick open and close
    // would both read "closed".
    id value = [change objectForKey:NSKeyValueChangeNewKey];
    const bool presenting = [value isKindOfClass:[NSNumber class]] && [(NSNumber*)value boolValue];
    // Reported on the thread that made the change; the plug-in hears it on the main thread, after the
    // call that changed it, and not once it removed the observer.
    platform::apple::onMainQueue(^{
        if (self->_stopped) return;
        if (std::shared_ptr<platform::AccessPointObserver> observer = self->_observer.lock()) {
            observer->accessPointIsPresentingGameCenterDidChange(presenting);
        }
    });
}

@end

namespace platform::apple {

namespace {

// The key of the delegate kept by its view controller: the address of this object.
const char kDelegateKey = 0;

NSString* const kPresentingKeyPath = @"isPresentingGameCenter";

// Ends one observation of isPresentingGameCenter: key-value observing's registration, and its calls
// still on their way to the main queue.
QZ_AVAILABLE_BIG_SUR void endObservation(GKAccessPoint* _Nonnull accessPoint,
                                         QZMacCoreAccessPointObserver* _Nonnull forwarder) {
    // Key-value observing raises for a registration it does not hold.
    guarded("[GKAccessPoint removeObserver:forKeyPath:context:]", ^{
        [accessPoint removeObserver:forwarder forKeyPath:kPresentingKeyPath context:&kPresentingContext];
    });
    [forwarder stop];
}

// ---- The Game Center view controller --------------------------------------------------------------

Identities<GameCenterViewController>& gameCenterViewControllers() {
    static auto* const identities = new Identities<GameCenterViewController>();
    return *identities;
}

class AppleGameCenterViewController final : public GameCenterViewController, public Backed {
public:
    explicit AppleGameCenterViewController(GKGameCenterViewController* _Nonnull viewController)
        : m_viewController(viewController) {}
    ~AppleGameCenterViewController() override {
        gameCenterViewControllers().forget((__bridge const void*)m_viewController);
    }
    id _Nullable object() const override { return m_viewController; }

    void presentViewControllerAsModalWindow(const std::shared_ptr<ViewController>& viewController) override {
        presentAsModalWindow(m_viewController, viewController);
    }
    // The state property of systems before 11.0; from 11.0 the modules make the view controller with
    // initWithState: and never set it.
    QZ_DEPRECATED_USE_BEGIN
    void setViewState(int64_t viewState) override {
        m_viewController.viewState = static_cast<GKGameCenterViewControllerState>(viewState);
    }
    int64_t viewState() const override { return m_viewController.viewState; }
    QZ_DEPRECATED_USE_END

    void setGameCenterDelegate(std::weak_ptr<GameCenterControllerDelegate> delegate) override {
        GKGameCenterViewController* viewController = m_viewController;
        QZMacCoreGameCenterDelegate* forwarder = [[QZMacCoreGameCenterDelegate alloc] init];
        [forwarder setInterfaceDelegate:std::move(delegate)];
        onMainThreadNow(^{
            objc_setAssociatedObject(viewController, &kDelegateKey, forwarder, OBJC_ASSOCIATION_RETAIN_NONATOMIC);
            viewController.gameCenterDelegate = forwarder;
        });
    }

private:
    GKGameCenterViewController* _Nonnull m_viewController;
};

// ---- The dialog controller ----------------------------------------------------------------------

class AppleDialogController final : public DialogController, public Backed {
public:
    explicit AppleDialogController(GKDialogController* _Nonnull controller) : m_controller(controller) {}
    id _Nullable object() const override { return m_controller; }

    void setParentWindow(const WindowPtr& window) override {
        GKDialogController* controller = m_controller;
        NSWindow* parent = objectOf<NSWindow>(window);
        onMainThreadNow(^{
            controller.parentWindow = parent;
        });
    }
    WindowPtr parentWindow() const override {
        GKDialogController* controller = m_controller;
        return wrapWindow(onMainThreadNow(^NSWindow* {
            return controller.parentWindow;
        }));
    }
    // Only GameKit's own view controllers can be presented by the dialog controller.
    bool presentViewController(const ViewControllerPtr& viewController) override {
        NSViewController* presented = objectOf<NSViewController>(viewController);
        if (![presented conformsToProtocol:@protocol(GKViewController)]) return false;
        GKDialogController* controller = m_controller;
        return onMainThreadNow(^{
                   return guarded("[GKDialogController presentViewController:]", NO, ^BOOL {
                       return [controller presentViewController:(NSViewController<GKViewController>*)presented];
                   });
               }) != NO;
    }
    // The sender is the plug-in's own object, which AppKit does not know: the controller sends it.
    void dismiss(const void* /*sender*/) override {
        GKDialogController* controller = m_controller;
        onMainThreadNow(^{
            [controller dismiss:controller];
        });
    }

private:
    GKDialogController* _Nonnull m_controller;
};

// ---- The access point (11.0) --------------------------------------------------------------------

class QZ_AVAILABLE_BIG_SUR AppleAccessPoint final : public AccessPoint, public Backed {
public:
    explicit AppleAccessPoint(GKAccessPoint* _Nonnull accessPoint) : m_accessPoint(accessPoint) {}
    id _Nullable object() const override { return m_accessPoint; }

    void setParentWindow(const WindowPtr& window) override {
        GKAccessPoint* accessPoint = m_accessPoint;
        NSWindow* parent = objectOf<NSWindow>(window);
        onMainThreadNow(^{
            accessPoint.parentWindow = parent;
        });
    }
    WindowPtr parentWindow() const override {
        GKAccessPoint* accessPoint = m_accessPoint;
        return wrapWindow(onMainThreadNow(^NSWindow* {
            return accessPoint.parentWindow;
        }));
    }
    void setLocation(int64_t location) override {
        GKAccessPoint* accessPoint = m_accessPoint;
        // A location GameKit does not know raises.
        onMainThreadNow(^{
            guarded("[GKAccessPoint setLocation:]", ^{
                accessPoint.location = static_cast<GKAccessPointLocation>(location);
            });
        });
    }
    int64_t location() const override {
        GKAccessPoint* accessPoint = m_accessPoint;
        return onMainThreadNow(^{
            return accessPoint.location;
        });
    }
    void setShowHighlights(bool showHighlights) override {
        GKAccessPoint* accessPoint = m_accessPoint;
        onMainThreadNow(^{
            accessPoint.showHighlights = showHighlights ? YES : NO;
        });
    }
    bool showHighlights() const override {
        GKAccessPoint* accessPoint = m_accessPoint;
        return onMainThreadNow(^{
                   return accessPoint.showHighlights;
               }) != NO;
    }
    void setActive(bool active) override {
        GKAccessPoint* accessPoint = m_accessPoint;
        onMainThreadNow(^{
            accessPoint.active = active ? YES : NO;
        });
    }
    bool isActive() const override {
        GKAccessPoint* accessPoint = m_accessPoint;
        return onMainThreadNow(^{
                   return accessPoint.active;
               }) != NO;
    }
    // It moves as GameKit lays it out: read afresh each time.
    Rect frameInScreenCoordinates() const override {
        GKAccessPoint* accessPoint = m_accessPoint;
        return toRect(onMainThreadNow(^{
            return accessPoint.frameInScreenCoordinates;
        }));
    }

    void triggerAccessPointWithState(int64_t state, std::function<void()> handler) override {
        GKAccessPoint* accessPoint = m_accessPoint;
        std::shared_ptr<Completion<std::function<void()>>> done;
        if (handler) done = completion(std::move(handler));
        // A raise shows nothing and runs no handler; the guard's line says why.
        onMainThreadNow(^{
            guarded("[GKAccessPoint triggerAccessPointWithState:handler:]", ^{
                // The 11.0 trigger's block is nonnull: an empty one when the module has nothing to run.
                [accessPoint triggerAccessPointWithState:static_cast<GKGameCenterViewControllerState>(state)
                                                 handler:^{
                                                     if (!done) return;
                                                     onMainQueue(^{
                                                         done->run();
                                                     });
                                                 }];
            });
        });
    }
    bool isPresentingGameCenter() const override {
        GKAccessPoint* accessPoint = m_accessPoint;
        return onMainThreadNow(^{
                   return accessPoint.isPresentingGameCenter;
               }) != NO;
    }
    void addIsPresentingGameCenterObserver(std::weak_ptr<AccessPointObserver> observer) override {
        if (observer.expired()) return;
        GKAccessPoint* accessPoint = m_accessPoint;
        QZMacCoreAccessPointObserver* forwarder =
            [[QZMacCoreAccessPointObserver alloc] initWithObserver:std::move(observer)];
        std::vector<QZMacCoreAccessPointObserver*>* observers = &m_observers;
        onMainThreadNow(^{
            // Those whose interface observer went without removing itself go now.
            std::erase_if(*observers, [&](QZMacCoreAccessPointObserver* held) {
                if (!held.orphaned) return false;
                endObservation(accessPoint, held);
                return true;
            });
            observers->push_back(forwarder);
            guarded("[GKAccessPoint addObserver:forKeyPath:options:context:]", ^{
                [accessPoint addObserver:forwarder
                              forKeyPath:kPresentingKeyPath
                                 options:NSKeyValueObservingOptionNew
                                 context:&kPresentingContext];
            });
        });
    }
    void removeIsPresentingGameCenterObserver(const AccessPointObserver* observer) override {
        GKAccessPoint* accessPoint = m_accessPoint;
        std::vector<QZMacCoreAccessPointObserver*>* observers = &m_observers;
        onMainThreadNow(^{
            // An orphan may stand at a reused address: it goes too, as it would at the next add.
            std::erase_if(*observers, [&](QZMacCoreAccessPointObserver* held) {
                if (!held.orphaned && ![held standsFor:observer]) return false;
                endObservation(accessPoint, held);
                return true;
            });
        });
    }

private:
    GKAccessPoint* _Nonnull m_accessPoint;
    // Our registrations with the access point, touched on the main thread only.
    std::vector<QZMacCoreAccessPointObserver*> m_observers;
};

}  // namespace

GameCenterViewControllerPtr wrapGameCenterViewController(GKGameCenterViewController* viewController) {
    if (![viewController isKindOfClass:[GKGameCenterViewController class]]) return nullptr;
    return gameCenterViewControllers().wrap(
        viewController, [&] { return std::make_shared<AppleGameCenterViewController>(viewController); });
}

// ---- The framework -------------------------------------------------------------------------------

GameCenterViewControllerPtr ApplePlatform::newGameCenterViewController() {
    return wrapGameCenterViewController(onMainThreadNow(^GKGameCenterViewController* {
        return [[GKGameCenterViewController alloc] init];
    }));
}

GameCenterViewControllerPtr ApplePlatform::newGameCenterViewControllerWithState(int64_t state) {
    if (@available(macOS 11.0, *)) {
        return wrapGameCenterViewController(onMainThreadNow(^GKGameCenterViewController* {
            return [[GKGameCenterViewController alloc]
                initWithState:static_cast<GKGameCenterViewControllerState>(state)];
        }));
    }
    // The initializer came with macOS 11.0.
    return nullptr;
}

std::shared_ptr<DialogController> ApplePlatform::sharedDialogController() {
    // GameKit's one dialog controller, and so one interface object for the process.
    static const std::shared_ptr<DialogController>* const controller = [] {
        GKDialogController* shared = [GKDialogController sharedDialogController];
        return new std::shared_ptr<DialogController>(shared ? std::make_shared<AppleDialogController>(shared)
                                                            : nullptr);
    }();
    return *controller;
}

std::shared_ptr<AccessPoint> ApplePlatform::sharedAccessPoint() {
    if (@available(macOS 11.0, *)) {
        static const std::shared_ptr<AccessPoint>* const accessPoint =
            new std::shared_ptr<AccessPoint>(std::make_shared<AppleAccessPoint>(GKAccessPoint.shared));
        return *accessPoint;
    }
    // The access point came with macOS 11.0.
    return nullptr;
}

}  // namespace platform::apple
