#pragma once
// No Objective-C exception reaches the game. Apple's frameworks raise NSException for what they call
// programmer errors (a key the store refuses, nil in a collection, a player array of the wrong kind,
// an invalid range); in a game's process an exception that leaves the backend unwinds through C++
// frames that were never meant to see it and ends the game. Every synchronous call into Apple's
// frameworks that is documented or known to raise goes through guarded(), which catches it where it is
// raised and turns it into one platform-log line and the interface's answer: the absent value, or an
// error for a call with a completion (tools/apple-check/guards.py checks the call sites).
//
// ARC: the backend is Objective-C++, where clang's ARC releases strong locals on unwinding
// (-fobjc-arc-exceptions, the default for Objective-C++, given explicitly by the build), so a caught
// exception leaks nothing of ours. Apple's frameworks are not exception-safe themselves: after one
// raised, that object may be left as it was or half changed; the guard does not undo that.

#import <Foundation/Foundation.h>

#include <optional>
#include <string>
#include <type_traits>

#include "platform/Error.h"

namespace platform::apple {

// Writes the platform-log line for an exception a call raised and returns it:
// "<call> - raised <name>: <reason>". The thrown object need not be an NSException.
std::string logRaised(const char* _Nonnull call, id _Nullable thrown);

// Runs the block; absent when it ran through, else the line logged for what it raised.
inline std::optional<std::string> guarded(const char* _Nonnull call,
                                          __attribute__((noescape)) void (^_Nonnull block)(void)) {
    @try {
        block();
        return std::nullopt;
    } @catch (id thrown) {
        return logRaised(call, thrown);
    }
}

// Runs the block and gives its answer; the interface's absent value if it raised.
template <class Result>
Result guarded(const char* _Nonnull call, std::type_identity_t<Result> absent,
               __attribute__((noescape)) Result (^_Nonnull block)(void)) {
    @try {
        return block();
    } @catch (id thrown) {
        logRaised(call, thrown);
        return absent;
    }
}

// The error a GameKit call's completion is answered with when the call raised instead of starting:
// GameKit's domain, "unknown" (GameKit gives the exception no code), the logged line as description.
ErrorPtr raisedGameKitError(const std::string& line);

}  // namespace platform::apple
