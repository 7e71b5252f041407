#pragma once
// AppKit services: the main window, modal presentation and images.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/Foundation.h"

namespace platform {

struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

class ViewController : public std::enable_shared_from_this<ViewController> {
public:
    virtual ~ViewController() = default;
    // presentViewControllerAsModalWindow: shows another view controller as a modal window over this one.
    virtual void presentViewControllerAsModalWindow(const std::shared_ptr<ViewController>& viewController) = 0;
};

class Window {
public:
    virtual ~Window() = default;
    // May be absent.
    virtual std::shared_ptr<ViewController> contentViewController() = 0;
    virtual Rect convertRectToScreen(const Rect& rect) = 0;
};

struct ImageRepresentation {
    int64_t pixelsWide = 0;
    int64_t pixelsHigh = 0;
};

class Image {
public:
    virtual ~Image() = default;
    virtual std::vector<ImageRepresentation> representations() const = 0;
    virtual std::optional<Bytes> TIFFRepresentation() const = 0;
    // The image encoded as PNG (NSBitmapImageRep representationUsingType:PNG on the platform).
    virtual std::optional<Bytes> PNGRepresentation() const = 0;
};

using ImagePtr = std::shared_ptr<Image>;
using ViewControllerPtr = std::shared_ptr<ViewController>;
using WindowPtr = std::shared_ptr<Window>;

class AppKit {
public:
    virtual ~AppKit() = default;
    // NSApplication sharedApplication mainWindow; absent when the application has none.
    virtual WindowPtr mainWindow() = 0;
};

}  // namespace platform
