#pragma once
// StoreKit: the App Store review prompt.

namespace platform {

class StoreKit {
public:
    virtual ~StoreKit() = default;
    // SKStoreReviewController requestReview: the platform decides whether the prompt shows.
    virtual void requestReview() = 0;
};

}  // namespace platform
