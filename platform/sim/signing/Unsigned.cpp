// Builds without a cryptography library (the Windows DLL: Debian has no OpenSSL for MinGW) do not
// sign: verification answers with the documented unsigned placeholder instead (docs/world-format.md).

#include "platform/sim/Signing.h"

namespace platform::sim {

bool signingAvailable() {
    return false;
}

std::unique_ptr<IdentityKey> generateIdentityKey(int64_t, std::string& error) {
    error = "this build of the simulated platform does not sign";
    return nullptr;
}

std::unique_ptr<IdentityKey> identityKeyOnSharedPairs(int64_t, std::string& error) {
    error = "this build of the simulated platform does not sign";
    return nullptr;
}

std::unique_ptr<IdentityKey> identityKeyFromPEM(const std::string&, const std::string&, std::string& error) {
    error = "this build of the simulated platform does not sign";
    return nullptr;
}

bool randomBytes(size_t, Bytes&) {
    return false;
}

}  // namespace platform::sim
