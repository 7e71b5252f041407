// The App Store review prompt: the platform decides whether and when it shows, and nothing comes back.

#include "QZMacCore.h"
#include "platform/Platform.h"

extern "C" void Unity_RequestReview(void) {
    platform::current().requestReview();
}
