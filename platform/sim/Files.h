#pragma once
// The few file operations the simulated platform needs, on the system's own calls: the bundles run on
// macOS 10.14, whose C++ library has no std::filesystem. Paths are UTF-8 texts, as everywhere at the
// boundary (on Windows they reach the system in its wide form). Joins, generic forms and the temporary
// folder are those std::filesystem gave, so the URLs and messages made from them read as before.

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::sim::files {

// The system's temporary folder as the C++ library named it: the first of TMPDIR, TMP, TEMP and
// TEMPDIR that is set, else /tmp (on Windows GetTempPath's, final backslash included). Empty when that
// is not a folder.
std::string temporaryFolder();

// folder and name with the platform's separator ('\' on Windows) between them, none when the folder is
// empty, ends in a separator or is a bare drive ("C:").
std::string join(std::string_view folder, std::string_view name);

// The path with one '/' for each run of separators ('/', and '\' on Windows); a drive ("C:") stays as
// written. std::filesystem's generic form, but for a POSIX folder of slashes alone ("//"), which it kept.
std::string genericForm(std::string_view path);

// An existing path made absolute against the working directory, so that a URL made of it names the
// same file from anywhere (on POSIX systems the kernel's own resolution: links and "." or ".." parts
// resolved); an absolute path is returned as it is. Empty when it cannot be resolved.
std::string absolute(const std::string& path);

// True for a folder, or a link to one.
bool isFolder(const std::string& path);
// Makes the folder; false when something is there already or it cannot be made.
bool makeFolder(const std::string& path);
// Creates or truncates the file and writes the bytes; false when any of it failed.
bool writeFile(const std::string& path, const void* data, size_t size);
// Removes a file (or an empty folder); nothing when there is none.
void removeFile(const std::string& path);
// Removes a folder this code filled: each entry that is not a folder, then the folder. Links are removed
// themselves, never followed, and nothing outside the folder is touched (a link in the folder's place
// is left alone).
void removeFolder(const std::string& path);

}  // namespace platform::sim::files
