#pragma once
// The plug-in takes no locks: two threads inside it at once corrupt its state. The first export a
// host calls binds the plug-in to that thread (the game's main thread); every export begins with
// QZ_ON_OWNER_THREAD_OR_RETURN, which refuses a call from any other thread with a log line and
// answers as a refused call does (0, false, NULL or nothing). A call the platform makes possible
// while it delivers completions on some thread (the simulated platform's pump, a world action)
// passes: that is the plug-in calling the game calling back in.

#include <atomic>
#include <cstdint>

#include "platform/Threads.h"

namespace qz::thread_guard {

// The bound thread's id; 0 while unbound.
extern std::atomic<std::uint64_t> g_owner;

// The slow road: binds an unbound plug-in, admits platform delivery, logs and refuses the rest.
bool AdmitOther(const char* exportName);

inline bool Admit(const char* exportName) {
    // One thread-id read and one relaxed load: the cost of every export on the owner thread.
    if (g_owner.load(std::memory_order_relaxed) == platform::currentThreadId()) [[likely]] return true;
    return AdmitOther(exportName);
}

// The plug-in is bound again by the next export called (QZSim_ResetPlugin, a reloaded library).
void Reset();

}  // namespace qz::thread_guard

#define QZ_ON_OWNER_THREAD_OR_RETURN(...)                                    \
    do {                                                                     \
        if (!::qz::thread_guard::Admit(__func__)) return __VA_ARGS__;        \
    } while (0)
