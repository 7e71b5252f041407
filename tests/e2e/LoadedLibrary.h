#pragma once
// The built plug-in opened the way a game's engine opens it: dlopen on Linux and macOS, LoadLibrary
// on Windows, functions and data found by name.

#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace qze2e {

class LoadedLibrary {
  public:
    // Opens the library; on failure handle() is null and error() says why.
    explicit LoadedLibrary(const std::string& path) {
#ifdef _WIN32
        std::string windowsPath = path;
        for (char& c : windowsPath) {
            if (c == '/') c = '\\';
        }
        m_handle = LoadLibraryA(windowsPath.c_str());
        if (m_handle == nullptr) m_error = "LoadLibrary failed with error " + std::to_string(GetLastError());
#else
        m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (m_handle == nullptr) m_error = dlerror();
#endif
    }
    ~LoadedLibrary() {
        close();
    }
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;

    void* handle() const {
        return m_handle;
    }
    const std::string& error() const {
        return m_error;
    }

    void* symbol(const char* name) const {
        if (m_handle == nullptr) return nullptr;
#ifdef _WIN32
        return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(m_handle), name));
#else
        return dlsym(m_handle, name);
#endif
    }

    template <class T>
    T get(const char* name) const {
        return reinterpret_cast<T>(symbol(name));
    }

    // Releases this handle; the system unloads the library when no other handle holds it.
    bool close() {
        if (m_handle == nullptr) return true;
#ifdef _WIN32
        bool closed = FreeLibrary(static_cast<HMODULE>(m_handle)) != 0;
#else
        bool closed = dlclose(m_handle) == 0;
#endif
        m_handle = nullptr;
        return closed;
    }

    // Whether the library at this path is loaded in the process, without loading it.
    static bool isLoaded(const std::string& path) {
#ifdef _WIN32
        const size_t slash = path.find_last_of("/\\");
        return GetModuleHandleA(path.substr(slash == std::string::npos ? 0 : slash + 1).c_str()) != nullptr;
#else
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
        if (handle != nullptr) dlclose(handle);
        return handle != nullptr;
#endif
    }

  private:
    void* m_handle = nullptr;
    std::string m_error;
};

}  // namespace qze2e
