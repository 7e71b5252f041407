// StoreKit on a Mac: the App Store review prompt.

#import <StoreKit/StoreKit.h>

#include "platform/apple/ApplePlatform.h"
#include "platform/apple/Guard.h"
#include "platform/apple/MainThread.h"
#include "platform/apple/Objects.h"

namespace platform::apple {

// App Store policy decides whether the prompt shows; it is a window, so it is asked for on the main
// thread.
void ApplePlatform::requestReview() {
    onMainThreadNow(^{
        guarded("[SKStoreReviewController requestReview]", ^{
            // Deprecated from macOS 15 in favour of AppStore.requestReview(in:), which is Swift only;
            // the call is not unavailable and still asks for the prompt, so it stays, on every system.
            QZ_DEPRECATED_USE_BEGIN
            [SKStoreReviewController requestReview];
            QZ_DEPRECATED_USE_END
        });
    });
}

}  // namespace platform::apple
