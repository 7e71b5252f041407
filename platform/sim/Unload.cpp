// The engine's editor unloads native plug-ins and may load them again in the same process. What the
// simulated platform keeps on the heap (the world, the completion queue, the notification centre)
// goes with the library then, instead of staying behind at every reload. At the end of the process
// nothing is released, as before: the memory goes with the process, and the modules' own objects
// may already be gone.

#include "platform/sim/Sim.h"

#ifdef _WIN32
#include <windows.h>

#if defined(__GLIBCXX__)
namespace __gnu_cxx {
// The C++ runtime linked into the DLL keeps a buffer for exceptions thrown when memory is short;
// this releases it (GCC's runtime declares it for memory checkers, in no header).
void __freeres() noexcept;
}  // namespace __gnu_cxx
#endif

// DllMain hears FreeLibrary with no reserved pointer; the end of the process gives it one.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
        platform::sim::releaseSim();
#if defined(__GLIBCXX__)
        __gnu_cxx::__freeres();
#endif
    }
    return TRUE;
}

#else

namespace {

// At dlclose the library's destructor functions run before its static objects are destroyed; at
// exit they run after them. The watch's destructor tells the two apart.
bool s_staticsDestroyed = false;
struct StaticsWatch {
    ~StaticsWatch() { s_staticsDestroyed = true; }
} s_watch;

__attribute__((destructor)) void releaseAtUnload() {
    if (!s_staticsDestroyed) platform::sim::releaseSim();
}

}  // namespace

#endif
