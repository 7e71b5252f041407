// The request-error callback's reports as a test records them, and GameKit's errors as the simulated
// platform answers them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Error.h"

namespace qztest {

struct RequestError {
    int32_t hashCode;
    std::string request, domain;
    int64_t code;
    std::string description;
};

inline std::vector<RequestError>& requestErrors() {
    static std::vector<RequestError> errors;
    return errors;
}

inline void onRequestError(int32_t hashCode, const char* request, const char* domain, int64_t code,
                           const char* description) {
    requestErrors().push_back({hashCode, request, domain, code, description});
}

inline platform::ErrorPtr gkError(int64_t code, const std::string& description) {
    return platform::makeError("GKErrorDomain", code, {{platform::kLocalizedDescriptionKey, description}});
}

}  // namespace qztest
