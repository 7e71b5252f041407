/*
 * Builds an error's readable texts from its domain, code and user information. The localized
 * getters share stringEntry for lookup, and description embeds the result of localizedDescription.
 */
#include "platform/Error.h"

namespace platform {

namespace {

// An entry of another type counts as absent, so callers fall back instead of failing; an empty
// string still counts as present.
std::optional<std::string> stringEntry(const Value::Dictionary& userInfo, const char* key) {
    const Value* value = find(userInfo, key);
    if (value == nullptr || !value->isString()) return std::nullopt;
    return value->asString();
}

}  // namespace

std::string Error::localizedDescription() const {
    if (auto text = stringEntry(m_userInfo, kLocalizedDescriptionKey)) return *text;
    return "The operation couldn\u2019t be completed. (" + m_domain + " error " + std::to_string(m_code) +
           ".)";
}

std::optional<std::string> Error::localizedRecoverySuggestion() const {
    return stringEntry(m_userInfo, kLocalizedRecoverySuggestionKey);
}

std::optional<std::string> Error::localizedFailureReason() const {
    return stringEntry(m_userInfo, kLocalizedFailureReasonKey);
}

std::string Error::description() const {
    std::string text = "Error Domain=" + m_domain + " Code=" + std::to_string(m_code) + " \"" +
                       localizedDescription() + "\"";
    // With no user information the suffix is left out altogether, not written as empty braces.
    // Otherwise the pairs follow the dictionary's own iteration order.
    if (!m_userInfo.empty()) {
        text += " UserInfo={";
        bool first = true;
        for (const auto& [key, value] : m_userInfo) {
            if (!first) text += ", ";
            first = false;
            text += key + "=" + describe(value);
        }
        text += "}";
    }
    return text;
}

}  // namespace platform
