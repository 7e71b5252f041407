// AppKit on a Mac: the application's main window, view controllers and their modal presentation,
// and images with their pixel sizes and PNG bytes.

#import <AppKit/AppKit.h>
#import <Foundation/Foundation.h>

#include "platform/apple/ApplePlatform.h"
#include "platform/apple/Conversions.h"
#include "platform/apple/Guard.h"
#include "platform/apple/MainThread.h"
#include "platform/apple/Objects.h"

namespace platform::apple {

namespace {

// ---- Windows --------------------------------------------------------------------------------------

// Held weakly, as AppKit and GameKit hold parent windows: a closed window is not kept alive by the
// plug-in, and its interface object then answers as a window without content.
class AppleWindow final : public Window, public Backed {
public:
    explicit AppleWindow(NSWindow* _Nonnull window) : m_window(window), m_key((__bridge const void*)window) {}
    ~AppleWindow() override;
    id _Nullable object() const override { return m_window; }

    std::shared_ptr<ViewController> contentViewController() override {
        NSWindow* window = m_window;
        return wrapViewController(onMainThreadNow(^NSViewController* {
            return window.contentViewController;
        }));
    }

    Rect convertRectToScreen(const Rect& rect) override {
        NSWindow* window = m_window;
        if (!window) return rect;
        const NSRect given = toNSRect(rect);
        return toRect(onMainThreadNow(^{
            return [window convertRectToScreen:given];
        }));
    }

private:
    __weak NSWindow* _Nullable m_window;
    const void* m_key;
};

Identities<Window>& windows() {
    static auto* const identities = new Identities<Window>();
    return *identities;
}

AppleWindow::~AppleWindow() { windows().forget(m_key); }

// ---- Images ---------------------------------------------------------------------------------------

class AppleImage final : public Image, public Backed {
public:
    explicit AppleImage(NSImage* _Nonnull image) : m_image(image) {}
    id _Nullable object() const override { return m_image; }

    std::vector<ImageRepresentation> representations() const override {
        NSArray<NSImageRep*>* representations = m_image.representations;
        std::vector<ImageRepresentation> sizes;
        sizes.reserve(representations.count);
        for (NSUInteger i = 0; i < representations.count; ++i) {
            NSImageRep* representation = [representations objectAtIndex:i];
            sizes.push_back({static_cast<int64_t>(representation.pixelsWide),
                             static_cast<int64_t>(representation.pixelsHigh)});
        }
        return sizes;
    }

    std::optional<Bytes> TIFFRepresentation() const override { return toBytes(m_image.TIFFRepresentation); }

    // Through the image's first bitmap representation; an image without one is drawn into one from
    // its TIFF form. No bitmap at all means no PNG.
    std::optional<Bytes> PNGRepresentation() const override {
        NSBitmapImageRep* bitmap = nil;
        NSArray<NSImageRep*>* representations = m_image.representations;
        for (NSUInteger i = 0; i < representations.count && !bitmap; ++i) {
            NSImageRep* representation = [representations objectAtIndex:i];
            if ([representation isKindOfClass:[NSBitmapImageRep class]]) bitmap = (NSBitmapImageRep*)representation;
        }
        if (!bitmap) {
            NSData* tiff = m_image.TIFFRepresentation;
            if (tiff) bitmap = [NSBitmapImageRep imageRepWithData:tiff];
        }
        if (!bitmap) return std::nullopt;
        return toBytes([bitmap representationUsingType:NSBitmapImageFileTypePNG properties:[NSDictionary dictionary]]);
    }

private:
    NSImage* _Nonnull m_image;
};

Identities<ViewController>& viewControllers() {
    static auto* const identities = new Identities<ViewController>();
    return *identities;
}

}  // namespace

// ---- View controllers ---------------------------------------------------------------------------

AppleViewController::~AppleViewController() { viewControllers().forget((__bridge const void*)m_viewController); }

void AppleViewController::presentViewControllerAsModalWindow(const std::shared_ptr<ViewController>& viewController) {
    presentAsModalWindow(m_viewController, viewController);
}

void presentAsModalWindow(NSViewController* presenter, const std::shared_ptr<ViewController>& viewController) {
    NSViewController* presented = objectOf<NSViewController>(viewController);
    if (!presented) return;
    // AppKit raises when the presenter cannot present (no window of its own, or already presenting
    // that one): nothing is shown then, and the guard's line says why.
    onMainThreadNow(^{
        guarded("[NSViewController presentViewControllerAsModalWindow:]", ^{
            [presenter presentViewControllerAsModalWindow:presented];
        });
    });
}

ViewControllerPtr wrapViewController(NSViewController* viewController) {
    return viewControllers().wrap(viewController,
                                  [&] { return std::make_shared<AppleViewController>(viewController); });
}

WindowPtr wrapWindow(NSWindow* window) {
    return windows().wrap(window, [&] { return std::make_shared<AppleWindow>(window); });
}

ImagePtr wrapImage(NSImage* image) {
    if (!image) return nullptr;
    return std::make_shared<AppleImage>(image);
}

// ---- The framework -------------------------------------------------------------------------------

WindowPtr ApplePlatform::mainWindow() {
    return wrapWindow(onMainThreadNow(^NSWindow* {
        return NSApplication.sharedApplication.mainWindow;
    }));
}

}  // namespace platform::apple
