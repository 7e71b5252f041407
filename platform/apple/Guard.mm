#import "platform/apple/Guard.h"

#include "platform/GameKit.h"
#include "platform/apple/ApplePlatform.h"
#include "platform/apple/Conversions.h"
#include "platform/apple/Objects.h"

namespace platform::apple {

std::string logRaised(const char* call, id thrown) {
    std::string what;
    if ([thrown isKindOfClass:[NSException class]]) {
        NSException* exception = thrown;
        what = toString(exception.name).value_or("(null)") + ": " + toString(exception.reason).value_or("(null)");
    } else {
        // Objective-C can throw any object; its description is all there is to say.
        what = "an object: " + (thrown ? toString([(id<NSObject>)thrown description]).value_or("(null)") : "nil");
    }
    std::string line = std::string(call) + " - raised " + what;
    currentPlatform().log(line);
    return line;
}

ErrorPtr raisedGameKitError(const std::string& line) { return gameKitError(kGKErrorUnknown, line); }

}  // namespace platform::apple
