/*
 * Gives the host its operating system services: locating its own folder, reading whole files and
 * joining paths. Windows and POSIX each get their own branch, while readAll and the path functions
 * are shared, with isSeparator and isAbsolute supplying the platform's rules. Paths travel as
 * UTF-8 and are widened only at the Windows calls.
 */
#include "System.h"

#include <cstdint>
#include <cstdio>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>

#include <climits>
#endif
#ifdef __APPLE__
#include <mach-o/dyld.h>
#endif

namespace qzhost {

namespace {

// Takes ownership of the handle and closes it. A null handle, from a failed open, returns false
// with contents untouched; a read error returns false but leaves the part already read.
bool readAll(FILE* file, std::string& contents) {
    if (file == nullptr) return false;
    contents.clear();
    char chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) contents.append(chunk, n);
    // The error flag must be read before fclose ends the stream's life.
    bool ok = std::ferror(file) == 0;
    std::fclose(file);
    return ok;
}

#ifdef _WIN32
bool isSeparator(char c) { return c == '/' || c == '\\'; }
bool isAbsolute(const std::string& path) {
    // A drive prefix counts even with no separator after it. Setting bit 0x20 folds case, so 'C'
    // (0x43) tests as 'c' (0x63).
    return (!path.empty() && isSeparator(path[0])) ||
           (path.size() >= 2 && path[1] == ':' && ((path[0] | 0x20) >= 'a' && (path[0] | 0x20) <= 'z'));
}
#else
bool isSeparator(char c) { return c == '/'; }
bool isAbsolute(const std::string& path) { return !path.empty() && path[0] == '/'; }
#endif

}  // namespace

std::string folderOf(const std::string& path) {
    for (size_t i = path.size(); i > 0; --i) {
        // The separator stays on, so "a/b.json" gives "a/" and "/b.json" gives "/", which
        // resolvePath can join directly.
        if (isSeparator(path[i - 1])) return path.substr(0, i);
    }
    return {};
}

std::string resolvePath(const std::string& folder, const std::string& path) {
    if (folder.empty() || isAbsolute(path)) return path;
    return isSeparator(folder.back()) ? folder + path : folder + "/" + path;
}

#ifdef _WIN32

std::wstring widen(const std::string& utf8) {
    if (utf8.empty()) return {};
    // The first call only measures. With an explicit length no terminator is counted, so n is
    // exactly the string's size.
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    if (n <= 0) return {};
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    return wide;
}

std::string narrow(const std::wstring& wide) {
    if (wide.empty()) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr,
                                nullptr);
    if (n <= 0) return {};
    std::string utf8(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), n, nullptr,
                        nullptr);
    return utf8;
}

std::string executableDirectory() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return ".";
        // A result equal to the buffer size means the path was cut off, so the buffer doubles and
        // the call repeats.
        if (n < buffer.size()) {
            std::wstring path(buffer.data(), n);
            size_t slash = path.find_last_of(L"\\/");
            return slash == std::wstring::npos ? std::string(".") : narrow(path.substr(0, slash));
        }
        buffer.resize(buffer.size() * 2);
    }
}

bool readFile(const std::string& path, std::string& contents) {
    FILE* file = _wfopen(widen(path).c_str(), L"rb");
    return readAll(file, contents);
}

void useBinaryOutput() {
    // Text already buffered goes out under the old mode before the switch.
    std::fflush(stdout);
    std::fflush(stderr);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

#else

std::string executableDirectory() {
    char self[PATH_MAX];
#ifdef __APPLE__
    uint32_t size = sizeof self;
    if (_NSGetExecutablePath(self, &size) != 0) return ".";
#else
    // readlink adds no terminator, so one byte is held back for it.
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return ".";
    self[n] = '\0';
#endif
    std::string path(self);
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

bool readFile(const std::string& path, std::string& contents) {
    FILE* file = std::fopen(path.c_str(), "rb");
    return readAll(file, contents);
}

void useBinaryOutput() {}

#endif

}  // namespace qzhost
