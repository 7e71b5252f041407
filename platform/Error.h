#pragma once
// The platform's error object: code, domain and user information, with the localized texts the
// platform derives from the user information.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/Value.h"

namespace platform {

// User-information keys the platform reads its localized texts from.
inline constexpr const char* kLocalizedDescriptionKey = "NSLocalizedDescription";
inline constexpr const char* kLocalizedRecoverySuggestionKey = "NSLocalizedRecoverySuggestion";
inline constexpr const char* kLocalizedFailureReasonKey = "NSLocalizedFailureReason";

class Error {
public:
    Error(std::string domain, int64_t code, Value::Dictionary userInfo = {})
        : m_domain(std::move(domain)), m_code(code), m_userInfo(std::move(userInfo)) {}

    int64_t code() const { return m_code; }
    const std::string& domain() const { return m_domain; }
    const Value::Dictionary& userInfo() const { return m_userInfo; }

    // The user information's description if it has one, else the platform's generic sentence
    // "The operation couldn’t be completed. (<domain> error <code>.)".
    std::string localizedDescription() const;
    std::optional<std::string> localizedRecoverySuggestion() const;
    std::optional<std::string> localizedFailureReason() const;

    // Stable text form: Error Domain=<domain> Code=<code> "<localized description>" UserInfo={...}
    std::string description() const;

private:
    std::string m_domain;
    int64_t m_code;
    Value::Dictionary m_userInfo;
};

using ErrorPtr = std::shared_ptr<const Error>;

inline ErrorPtr makeError(std::string domain, int64_t code, Value::Dictionary userInfo = {}) {
    return std::make_shared<const Error>(std::move(domain), code, std::move(userInfo));
}

}  // namespace platform
