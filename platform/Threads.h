#pragma once
// The calling thread's identity, as cheaply as the system gives it. Not std::this_thread::get_id():
// on Windows, winpthreads (linked into the DLL) makes a record for every thread it first sees, which
// stays behind when the library is unloaded.

#include <cstdint>

#if defined(_WIN32)
extern "C" __declspec(dllimport) unsigned long __stdcall GetCurrentThreadId(void);
#else
#include <pthread.h>
#endif

namespace platform {

// Never 0 for a running thread: 0 means "no thread".
inline std::uint64_t currentThreadId() {
#if defined(_WIN32)
    return GetCurrentThreadId();
#elif defined(__APPLE__)
    return reinterpret_cast<std::uintptr_t>(pthread_self());
#else
    return static_cast<std::uint64_t>(pthread_self());
#endif
}

}  // namespace platform
