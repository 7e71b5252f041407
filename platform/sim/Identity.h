#pragma once
// What the simulated Game Center answers to an identity-verification request when the world gives no
// fixed data: a real signature over the bytes Game Center signs, with the world's key, and the URL of
// the certificate a game's server fetches to check it.

#include <memory>
#include <optional>
#include <string>

#include "platform/Platform.h"
#include "platform/sim/Signing.h"

namespace platform::sim {

// File names in the public-key folder: the leaf certificate (DER) and its authority (PEM).
inline constexpr const char* kIdentityCertificateFile = "identity.cer";
inline constexpr const char* kIdentityAuthorityFile = "authority.pem";

struct SignedIdentity {
    std::string publicKeyURL;
    Bytes signature;
    Bytes salt;
};

// One world's signing: its key (made at the first request, on new key pairs or on the process's
// shared ones, unless the world file gave one) and the files it publishes. A temporary folder it made
// goes with it.
class IdentitySigner {
  public:
    explicit IdentitySigner(bool sharedKeyPairs = false) : m_sharedKeyPairs(sharedKeyPairs) {}
    explicit IdentitySigner(std::unique_ptr<IdentityKey> givenKey) : m_key(std::move(givenKey)) {}
    ~IdentitySigner();
    IdentitySigner(const IdentitySigner&) = delete;
    IdentitySigner& operator=(const IdentitySigner&) = delete;

    // Signs playerID, bundleID, the timestamp (big-endian, milliseconds) and a fresh 32-byte salt.
    // Null with the answer filled in; else the error the request answers with.
    ErrorPtr sign(const std::string& playerID, const std::string& bundleID, uint64_t timestamp, Date now,
                  SignedIdentity& answer);

  private:
    ErrorPtr publish();

    bool m_sharedKeyPairs = false;
    std::unique_ptr<IdentityKey> m_key;
    std::string m_temporaryFolder;  // made by this signer; removed with it
    std::string m_publishedFolder, m_publishedBase, m_url;
};

// Whether a queued operation is one of the two identity-verification requests.
bool isIdentityVerification(const std::string& operation);

// What a verification request answers when the world it was made in is replaced before it answers.
ErrorPtr identityRequestCutOffError();

// The exact bytes Game Center signs.
Bytes identitySignedBytes(const std::string& playerID, const std::string& bundleID, uint64_t timestamp,
                          const Bytes& salt);

}  // namespace platform::sim
