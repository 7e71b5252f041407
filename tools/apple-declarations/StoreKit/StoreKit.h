// Written for this project's compile check of platform/apple on Linux (make apple-check); not Apple's
// header. StoreKit as the backend uses it: the review prompt.
#pragma once

#include <Foundation/Foundation.h>

QZ_ASSUME_NONNULL_BEGIN

QZ_MACOS(10.14)
@interface SKStoreReviewController : NSObject
// Deprecated in macOS 15.0, as Apple's header says, pointing to a Swift-only replacement.
+ (void)requestReview QZ_MACOS_DEPRECATED(10.14, 15.0, "Use AppStore.requestReview(in:).");
@end

QZ_ASSUME_NONNULL_END
