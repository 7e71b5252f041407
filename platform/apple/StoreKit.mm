// StoreKit on a Mac: the App Store review prompt.

#import <StoreKit/StoreKit.h>

#include "platform/apple/ApplePlatform.h"
#include "platform/apple/MainThread.h"

namespace platform::apple {

// App Store policy decides whether the prompt shows; it is a window, so it is asked for on the main
// thread.
void ApplePlatform::requestReview() {
    onMainThreadNow(^{
        [SKStoreReviewController requestReview];
    });
}

}  // namespace platform::apple
