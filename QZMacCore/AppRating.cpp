// The App Store review prompt: the platform decides whether and when it shows, and nothing comes back.

#include "QZMacCore.h"
#include "QZMacCore/ThreadGuard.h"
#include "platform/Platform.h"

extern "C" void Unity_RequestReview(void) {
    QZ_ON_OWNER_THREAD_OR_RETURN();
    platform::current().requestReview();
}
