#pragma once
// Identity-verification signing for the simulated Game Center: one key per world, and the certificate
// a game's server fetches to check the signature. The cryptography is the build's library behind this
// interface (signing/OpenSSL.cpp); a build without one answers with the unsigned placeholder
// (signing/Unsigned.cpp), so nothing here is written by hand.

#include <memory>
#include <optional>
#include <string>

#include "platform/Platform.h"

namespace platform::sim {

// The key a world signs with and its certificate.
class IdentityKey {
  public:
    virtual ~IdentityKey() = default;
    // The leaf certificate, DER X.509: the file the public-key URL names.
    virtual const Bytes& certificateDER() const = 0;
    // The authority that issued the certificate, PEM; absent when the world gave its own certificate.
    virtual const std::optional<std::string>& authorityPEM() const = 0;
    // RSASSA-PKCS1-v1_5 over SHA-256 of the message; false (with a reason) when the library fails.
    virtual bool sign(const Bytes& message, Bytes& signature, std::string& error) const = 0;
};

// Whether this build signs for real; false: verification answers with the unsigned placeholder.
bool signingAvailable();

// A test authority and a leaf certificate meant for code signing, both 2048-bit RSA, valid around
// that time (seconds since 1970). Null with a reason when the library fails.
std::unique_ptr<IdentityKey> generateIdentityKey(int64_t unixNow, std::string& error);

// The same with new certificates over the process's two shared key pairs, made at the first call.
std::unique_ptr<IdentityKey> identityKeyOnSharedPairs(int64_t unixNow, std::string& error);

// The key and certificate a world file gives (PEM), so a game's test server can pin them. Null with
// a reason (never the key's text) when either is unreadable or they do not belong together.
std::unique_ptr<IdentityKey> identityKeyFromPEM(const std::string& privateKeyPEM,
                                                const std::string& certificatePEM, std::string& error);

// Bytes from the library's random generator; false when it has none to give.
bool randomBytes(size_t count, Bytes& bytes);

}  // namespace platform::sim
