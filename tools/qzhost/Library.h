#pragma once
// The plug-in as a game sees it: a library opened with dlopen (LoadLibrary on Windows) whose
// functions are found by name and called through plain C function pointers of the right type.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "QZMacCore.h"

namespace qzhost {

// Kinds of argument and result at the boundary.
enum class Kind {
    Void,
    Text,         // const char* argument
    OwnedText,    // char* result the caller frees
    BorrowedText, // const char* result the library keeps
    Bool,         // uint8_t
    Int32,
    Int64,
    UInt64,
    Float,
    IntPtr,
    EventCallback,    // HostEventCallback
    MessageCallback,  // HostMessageCallback
    LogSink,          // void (*)(const char*)
    ErrorCallback,    // RequestErrorCallback
    BatchCallback,    // EntryBatchCallback
    Record,           // AuthenticationData*
    Data,             // const uint8_t* and its int64_t length: two C arguments, one script argument
    DataCallback,     // SavedGameDataCallback
    TextList,         // const char* const* and its int32_t count: two C arguments, one script argument
    MatchDataCallback,  // MatchDataCallback
};

struct FunctionInfo {
    const char* name;
    Kind result;
    std::vector<Kind> arguments;
};

// Every exported function the host knows, with its C signature.
const std::vector<FunctionInfo>& knownFunctions();
const FunctionInfo* findFunction(const std::string& name);
const char* kindName(Kind kind);

// One argument or result value.
struct Value {
    Kind kind = Kind::Void;
    std::optional<std::string> text;  // Text kinds; absent = null pointer
    int64_t integer = 0;              // Bool, Int32, Int64, IntPtr
    uint64_t unsignedInteger = 0;     // UInt64
    double real = 0;                  // Float
    void* pointer = nullptr;          // callbacks and the record
    std::optional<std::vector<uint8_t>> bytes;  // Data; absent = a null pointer
    std::vector<std::optional<std::string>> texts;  // TextList
    bool nullList = false;                            // TextList given as null
};

class Library {
public:
    // Opens the library; false with a message naming it when it cannot be loaded.
    bool open(const std::string& path, std::string& error);
    ~Library();

    // Resolves the named symbol; null when the library lacks it.
    void* symbol(const std::string& name) const;

    // Calls a known function with arguments of its signature; strings it returns are copied and
    // released with release(). False with a message for a missing symbol.
    bool call(const FunctionInfo& function, const std::vector<Value>& arguments, Value& result,
              std::string& error) const;

    // Frees a heap buffer the library handed over, with its QZFree (free for a library that predates it).
    void release(void* pointer) const;

private:
    void* m_handle = nullptr;
    void (*m_free)(void*) = nullptr;
};

}  // namespace qzhost
