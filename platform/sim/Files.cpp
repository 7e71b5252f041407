/*
 * Joins and normalises paths and carries out a few file operations, with one set of functions on
 * the Win32 wide calls and one on POSIX, chosen by the preprocessor. join() and genericForm() work
 * on text alone and are shared; they rest on the separator and drive helpers defined for each
 * system. On Windows, paths pass from UTF-8 to wide text through wide() before a system call, and
 * paths the system gives come back through utf8(). Failure shows as an empty string or false, and
 * the two removers report nothing at all. No state is kept between calls.
 */
#include "platform/sim/Files.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform::sim::files {

namespace {

#ifdef _WIN32
constexpr char kSeparator = '\\';
// Both slashes are recognised, though join() only ever adds the backslash.
bool isSeparator(char c) {
    return c == '/' || c == '\\';
}
// "C:": the one root name std::filesystem sees in a narrow path here (a drive, whatever its letter).
bool startsWithDrive(std::string_view path) {
    return path.size() >= 2 && path[1] == ':';
}
#else
constexpr char kSeparator = '/';
bool isSeparator(char c) {
    return c == '/';
}
// "C:" is an ordinary name here, so join("C:", "x") gives "C:/x", where Windows gives "C:x".
bool startsWithDrive(std::string_view) {
    return false;
}
#endif

#ifdef _WIN32
// Empty for text that is not UTF-8: no file has that name, so every call on it fails.
std::wstring wide(const std::string& text) {
    if (text.empty()) return {};
    // The first call only measures. As the length is passed explicitly, no terminator is counted
    // and the result has exactly the converted characters. Invalid UTF-8 makes the call return 0.
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                           static_cast<int>(text.size()), nullptr, 0);
    if (length <= 0) return {};
    std::wstring result(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                        result.data(), length);
    return result;
}

// Unlike wide(), this does not refuse bad input: with no flags set, an unpaired surrogate becomes
// a replacement character, and the text then no longer names the same file.
std::string utf8(std::wstring_view text) {
    if (text.empty()) return {};
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                           nullptr, nullptr);
    if (length <= 0) return {};
    std::string result(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), length,
                        nullptr, nullptr);
    return result;
}
#endif

}  // namespace

// The name is appended as it is, even when it starts with a separator: on POSIX "/a" and "/b" give
// "/a//b".
std::string join(std::string_view folder, std::string_view name) {
    std::string path(folder);
    // A separator after a bare drive would change the meaning: "C:x" is relative to that drive's
    // current folder, "C:\x" starts at its root.
    const bool bareDrive = startsWithDrive(folder) && folder.size() == 2;
    if (!folder.empty() && !isSeparator(folder.back()) && !bareDrive) path += kSeparator;
    path += name;
    return path;
}

// A separator is written only when the character before it is not one, so "//a//b/" becomes
// "/a/b/", with the trailing one kept. After a drive the previous character is the colon, so
// "C:\\a" still gets its first slash.
std::string genericForm(std::string_view path) {
    std::string generic;
    size_t at = 0;
    if (startsWithDrive(path)) {
        generic.assign(path.substr(0, 2));
        at = 2;
    }
    for (; at < path.size(); ++at) {
        if (!isSeparator(path[at])) {
            generic += path[at];
        } else if (at == 0 || !isSeparator(path[at - 1])) {
            generic += '/';
        }
    }
    return generic;
}

#ifdef _WIN32

std::string temporaryFolder() {
    std::wstring buffer(MAX_PATH + 1, L'\0');
    for (;;) {
        const DWORD length = GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
        if (length == 0) return {};
        // On success the length leaves out the terminator and is below the buffer size; when the
        // buffer is too small it is the size needed. The loop asks again because the setting may
        // have grown in between.
        if (length < buffer.size()) {
            buffer.resize(length);
            break;
        }
        buffer.assign(length + 1, L'\0');  // too small: length is the size needed
    }
    std::string folder = utf8(buffer);
    return isFolder(folder) ? folder : std::string();
}

std::string absolute(const std::string& path) {
    // "C:x" and "\x" match neither test: both depend on the current drive or folder and are
    // resolved below.
    const bool fromRoot = path.size() >= 3 && startsWithDrive(path) && isSeparator(path[2]);
    const bool network = path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1]);
    if (fromRoot || network) return path;
    const std::wstring name = wide(path);
    if (name.empty()) return {};
    // The measured size includes the terminator, the length of the second call does not. A length
    // not below the size means the working directory changed to a longer one between the calls.
    // GetFullPathNameW works on the text alone, so a missing file gets a path too, where realpath
    // in the POSIX branch fails.
    const DWORD size = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
    if (size == 0) return {};
    std::wstring full(size, L'\0');
    const DWORD length = GetFullPathNameW(name.c_str(), size, full.data(), nullptr);
    if (length == 0 || length >= size) return {};
    full.resize(length);
    return utf8(full);
}

bool isFolder(const std::string& path) {
    const std::wstring name = wide(path);
    if (name.empty()) return false;
    const DWORD attributes = GetFileAttributesW(name.c_str());
    // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit included, so it must be ruled
    // out first.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Only the last part is made; the parent folder must exist.
bool makeFolder(const std::string& path) {
    const std::wstring name = wide(path);
    return !name.empty() && CreateDirectoryW(name.c_str(), nullptr);
}

bool writeFile(const std::string& path, const void* data, size_t size) {
    const std::wstring name = wide(path);
    if (name.empty()) return false;
    FILE* file = _wfopen(name.c_str(), L"wb");
    if (!file) return false;
    const bool written = std::fwrite(data, 1, size, file) == size;
    // fclose comes first in the condition so that the file is closed after a short write as well.
    // It also flushes buffered bytes, so a full disk may show up only here. A failed write leaves
    // the partial file behind.
    return std::fclose(file) == 0 && written;
}

void removeFile(const std::string& path) {
    const std::wstring name = wide(path);
    if (name.empty()) return;
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    // DeleteFileW refuses folders, and RemoveDirectoryW refuses one that is not empty.
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveDirectoryW(name.c_str());
    } else {
        DeleteFileW(name.c_str());
    }
}

void removeFolder(const std::string& path) {
    const std::wstring folder = wide(path);
    if (folder.empty()) return;
    // A junction or link in the folder's place leads elsewhere: left alone.
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        return;
    }
    WIN32_FIND_DATAW entry;
    const HANDLE found = FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (found != INVALID_HANDLE_VALUE) {
        // The names are gathered first and the search is closed before anything is deleted: an
        // open search handle could keep the folder from being removed.
        std::vector<std::wstring> files;
        do {
            // Folders (".", "..", and links to folders, which count as folders here) are not entered.
            if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) files.emplace_back(entry.cFileName);
        } while (FindNextFileW(found, &entry));
        FindClose(found);
        for (const std::wstring& file : files) DeleteFileW((folder + L"\\" + file).c_str());
    }
    // Fails, leaving the folder in place, when a subfolder was skipped above.
    RemoveDirectoryW(folder.c_str());
}

#else

std::string temporaryFolder() {
    const char* folder = nullptr;
    // The first variable set decides, with no second try: a TMPDIR that names no folder gives an
    // empty result even when TMP is good.
    for (const char* variable : {"TMPDIR", "TMP", "TEMP", "TEMPDIR"}) {
        if ((folder = std::getenv(variable)) != nullptr) break;
    }
    const std::string chosen = folder ? folder : "/tmp";
    return isFolder(chosen) ? chosen : std::string();
}

std::string absolute(const std::string& path) {
    if (path.empty()) return {};
    if (path[0] == '/') return path;
    // With a null buffer realpath allocates the result, which must be freed here. It fails for a
    // path that does not exist.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return {};
    std::string result = resolved;
    std::free(resolved);
    return result;
}

bool isFolder(const std::string& path) {
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The process's umask narrows this mode.
bool makeFolder(const std::string& path) {
    return ::mkdir(path.c_str(), 0777) == 0;
}

bool writeFile(const std::string& path, const void* data, size_t size) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool written = std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

void removeFile(const std::string& path) {
    std::remove(path.c_str());
}

void removeFolder(const std::string& path) {
    // Entries are reached through the opened folder: a link put in its place while this runs leads nowhere.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) return;
    // On success the stream owns the descriptor, which stays usable for the calls below until
    // closedir; on failure it is still ours to close.
    DIR* folder = ::fdopendir(descriptor);
    if (!folder) {
        ::close(descriptor);
        return;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat status;
        // Without AT_SYMLINK_NOFOLLOW a link to a folder would count as a folder, be skipped, and
        // keep the final rmdir from succeeding.
        if (::fstatat(descriptor, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
            !S_ISDIR(status.st_mode))
            names.push_back(name);
    }
    // Runs after the listing, so that deletions do not disturb readdir, and before closedir, which
    // ends the descriptor.
    for (const std::string& name : names) ::unlinkat(descriptor, name.c_str(), 0);
    ::closedir(folder);  // closes the descriptor too
    ::rmdir(path.c_str());
}

#endif

}  // namespace platform::sim::files
