#include "QZMacCore/ThreadGuard.h"

#include <string>

#include "platform/Platform.h"

namespace qz::thread_guard {

std::atomic<std::uint64_t> g_owner{0};

bool AdmitOther(const char* exportName) {
    const std::uint64_t self = platform::currentThreadId();
    std::uint64_t unbound = 0;
    if (g_owner.compare_exchange_strong(unbound, self)) return true;
    if (unbound == self) return true;  // bound by this thread meanwhile
    if (platform::deliveringOnThisThread()) return true;
    // Written to the platform's log whatever the build: a host that breaks the rule must hear it. Nothing
    // else of the plug-in's state is touched from this thread.
    platform::current().log(std::string("QZMacCore: ") + exportName +
                            " was called on a thread other than the one that first called the plug-in "
                            "(the game's main thread); the call is refused. Call the plug-in on that thread only.");
    return false;
}

void Reset() {
    g_owner.store(0);
}

}  // namespace qz::thread_guard
