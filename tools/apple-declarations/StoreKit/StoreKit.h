// Written for this project's compile check of platform/apple on Linux (make apple-check); not Apple's
// header. StoreKit as the backend uses it: the review prompt.
#pragma once

#include <Foundation/Foundation.h>

QZ_ASSUME_NONNULL_BEGIN

QZ_MACOS(10.14)
@interface SKStoreReviewController : NSObject
// Apple deprecates it in macOS 15.0 without an Objective-C replacement for a plain macOS app.
+ (void)requestReview QZ_MACOS_DEPRECATED(10.14, 15.0, "No replacement for AppKit applications");
@end

QZ_ASSUME_NONNULL_END
