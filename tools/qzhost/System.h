#pragma once
// What the host needs from the operating system beyond standard C++: the folder it runs from, files
// read by a UTF-8 path (through the wide-character API on Windows, where a narrow path is read in the
// ANSI code page and loses what that page cannot hold), and standard output kept byte for byte.

#include <string>

namespace qzhost {

// The folder holding this program, as UTF-8; "." when it cannot be told.
std::string executableDirectory();

// The whole file at the UTF-8 path, read as bytes; false when it cannot be read.
bool readFile(const std::string& path, std::string& contents);

// The folder part of a UTF-8 path ("" when it has none), and a path taken relative to a folder
// (absolute paths and an empty folder leave it as it is). Both separators count on Windows.
std::string folderOf(const std::string& path);
std::string resolvePath(const std::string& folder, const std::string& path);

// Standard output and error write "\n" as it is, so timelines and messages are the same bytes on
// every system.
void useBinaryOutput();

#ifdef _WIN32
std::wstring widen(const std::string& utf8);
std::string narrow(const std::wstring& wide);
#endif

}  // namespace qzhost
