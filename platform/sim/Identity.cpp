/*
 * Answers identity-verification requests with a signature, a salt and the URL of the certificate
 * that checks them. IdentitySigner::sign makes the key when it is first needed, has publish write
 * the certificate files, then signs the bytes laid out by identitySignedBytes. Where the files go
 * is process-wide state set through QZSim_SetPublicKeyLocation; without a folder from the host, a
 * signer makes a temporary one. Each signer remembers what it last published and writes again only
 * when that location has changed. Temporary folders go with their signer, or at process exit if
 * the signer is still alive then.
 */
#include "platform/sim/Identity.h"

#include <cstdlib>
#include <set>

#include "QZMacCoreSim.h"
#include "platform/sim/Files.h"
#include "platform/sim/Sim.h"

namespace platform::sim {

namespace {

constexpr size_t kSaltBytes = 32;
constexpr size_t kUnsignedSignatureBytes = 256;  // a 2048-bit RSA signature's length
// Date counts seconds from the start of 2001 and Unix time from the start of 1970: 11323 days of
// 86400 seconds lie between them.
constexpr double kSecondsFrom1970To2001 = 978307200;

// Where the host wants the certificate: a folder, and the URL it serves that folder at (empty: the
// file's own URL). Process-wide, like the host.
std::string s_folder;
std::string s_baseURL;

std::string fileURL(const std::string& file) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string path = files::genericForm(file);
    if (path.empty() || path[0] != '/') path.insert(0, "/");  // C:/... on Windows
    std::string url = "file://";
    for (char c : path) {
        // char may be signed; without the cast, a byte above 0x7F could shift to a negative index
        // into kHex.
        const auto byte = static_cast<unsigned char>(c);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
            c == '-' || c == '.' || c == '_' || c == '~' || c == ':') {
            url += c;
        } else {
            url += '%';
            url += kHex[byte >> 4];
            url += kHex[byte & 0xF];
        }
    }
    return url;
}

// Adds a slash only where one is missing, so "keys" and "keys/" both give "keys/identity.cer". An
// empty base would give "/identity.cer", which is why callers use fileURL in that case.
std::string joinURL(std::string base, const char* file) {
    if (base.empty() || base.back() != '/') base += '/';
    return base + file;
}

// Temporary folders of worlds still alive. The world in force lives until the process ends, so its
// folder goes at exit. Never destroyed: the exit handler may run after static destructors.
std::set<std::string>& liveTemporaryFolders() {
    static auto* folders = new std::set<std::string>();
    return *folders;
}

// A new folder of a random name in the system's temporary folder; empty when none could be made.
std::string makeTemporaryFolder() {
    static const char* const kHex = "0123456789abcdef";
    const std::string base = files::absolute(files::temporaryFolder());
    if (base.empty()) return {};
    // Six random bytes give a name of twelve hex digits. When a folder cannot be made, another
    // name is tried, eight in all; a lack of random bytes ends the attempts at once.
    for (int attempt = 0; attempt < 8; ++attempt) {
        Bytes random;
        if (!randomBytes(6, random)) return {};
        std::string name = "qzsim-identity-";
        for (uint8_t byte : random) {
            name += kHex[byte >> 4];
            name += kHex[byte & 0xF];
        }
        const std::string folder = files::join(base, name);
        if (files::makeFolder(folder)) {
            // The static initializer runs once, so one exit handler serves all folders. It reads
            // the set at exit and therefore covers folders added later, while those already
            // removed by their signer have left the set.
            static const bool registered = std::atexit([] {
                                               for (const std::string& live : liveTemporaryFolders())
                                                   files::removeFolder(live);
                                           }) == 0;
            (void)registered;
            liveTemporaryFolders().insert(folder);
            return folder;
        }
    }
    return {};
}

ErrorPtr publishingError(const std::string& reason) {
    return makeWorldError("GKErrorDomain", 3,
                          "The identity-verification key could not be published: " + reason);
}

}  // namespace

bool isIdentityVerification(const std::string& operation) {
    return operation == "fetchItemsForIdentityVerificationSignature" ||
           operation == "generateIdentityVerificationSignature";
}

ErrorPtr identityRequestCutOffError() {
    return makeWorldError(kGKErrorDomain, kGKErrorCommunicationsFailure,
                          "The world that held this request was replaced before it answered.");
}

// The parts follow each other with no separators or lengths, so whoever checks the signature must
// join them in exactly this order. The timestamp takes eight bytes, highest first: 258 is written
// as 00 00 00 00 00 00 01 02.
Bytes identitySignedBytes(const std::string& playerID, const std::string& bundleID, uint64_t timestamp,
                          const Bytes& salt) {
    Bytes bytes(playerID.begin(), playerID.end());
    bytes.insert(bytes.end(), bundleID.begin(), bundleID.end());
    for (int shift = 56; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(timestamp >> shift));
    bytes.insert(bytes.end(), salt.begin(), salt.end());
    return bytes;
}

// Removes only a folder this signer made; files written to the host's folder stay there.
IdentitySigner::~IdentitySigner() {
    if (m_temporaryFolder.empty()) return;
    files::removeFolder(m_temporaryFolder);
    liveTemporaryFolders().erase(m_temporaryFolder);
}

// Needs m_key to be set, which sign sees to before calling. It returns null when the files are in
// place and m_url names the certificate.
ErrorPtr IdentitySigner::publish() {
    // An unchanged folder and base URL mean the earlier files still serve, so repeated requests do
    // not rewrite them. m_url is empty until a first publication succeeds.
    if (!m_url.empty() && m_publishedFolder == (s_folder.empty() ? m_temporaryFolder : s_folder) &&
        m_publishedBase == s_baseURL) {
        return nullptr;
    }
    std::string folder = s_folder;
    if (folder.empty()) {
        // The temporary folder is made once and kept, even while the host's folder is in use, so
        // that a later return to it finds the same one.
        if (m_temporaryFolder.empty()) {
            m_temporaryFolder = makeTemporaryFolder();
            if (m_temporaryFolder.empty()) return publishingError("no temporary folder");
        }
        folder = m_temporaryFolder;
    }
    const std::string certificate = files::join(folder, kIdentityCertificateFile);
    const std::string authority = files::join(folder, kIdentityAuthorityFile);
    const Bytes& der = m_key->certificateDER();
    if (!files::writeFile(certificate, der.data(), der.size()))
        return publishingError("cannot write " + certificate);
    if (const auto& pem = m_key->authorityPEM()) {
        if (!files::writeFile(authority, pem->data(), pem->size()))
            return publishingError("cannot write " + authority);
    } else {
        // A world's own certificate has its own authority: an earlier world's must not be taken for it.
        files::removeFile(authority);
    }
    // Noted only after the writes succeeded. Had a failed attempt been noted, the next request
    // would take the new location for published and hand out a URL with no matching files.
    m_publishedFolder = folder;
    m_publishedBase = s_baseURL;
    m_url = s_baseURL.empty() ? fileURL(certificate) : joinURL(s_baseURL, kIdentityCertificateFile);
    return nullptr;
}

// The answer is complete only when null is returned: a failure while signing can leave the new
// salt in it without a URL.
ErrorPtr IdentitySigner::sign(const std::string& playerID, const std::string& bundleID, uint64_t timestamp,
                              Date now, SignedIdentity& answer) {
    if (!signingAvailable()) {
        // The unsigned placeholder: shaped like a signed answer, and no certificate behind the URL.
        const std::string folder = s_folder.empty() ? files::absolute(files::temporaryFolder()) : s_folder;
        answer.publicKeyURL = s_baseURL.empty() ? fileURL(files::join(folder, kIdentityCertificateFile))
                                                : joinURL(s_baseURL, kIdentityCertificateFile);
        answer.signature.assign(kUnsignedSignatureBytes, 0);
        answer.salt.assign(kSaltBytes, 0);
        return nullptr;
    }
    std::string reason;
    if (!m_key) {
        // A now of 0 gives 978307200; the cast drops fractions of a second.
        const auto unixNow = static_cast<int64_t>(now + kSecondsFrom1970To2001);
        m_key = m_sharedKeyPairs ? identityKeyOnSharedPairs(unixNow, reason)
                                 : generateIdentityKey(unixNow, reason);
        // A failed attempt leaves m_key null, so the next request tries to make the key again.
        // Once made, it serves all later requests of this signer.
        if (!m_key) return publishingError(reason);
    }
    if (ErrorPtr error = publish()) return error;
    // Drawn anew for each request, so two requests with the same player, bundle and timestamp
    // still sign different bytes.
    if (!randomBytes(kSaltBytes, answer.salt)) return publishingError("no random bytes for the salt");
    if (!m_key->sign(identitySignedBytes(playerID, bundleID, timestamp, answer.salt), answer.signature,
                     reason)) {
        return publishingError(reason);
    }
    answer.publicKeyURL = m_url;
    return nullptr;
}

}  // namespace platform::sim

// Returns 1 when the location is taken and 0 when it is refused, with the reason in lastError.
// Null counts as empty for both arguments: an empty folder returns to temporary folders, an empty
// baseURL to file URLs.
extern "C" uint8_t QZSim_SetPublicKeyLocation(const char* folder, const char* baseURL) {
    platform::sim::sim().lastError.clear();
    namespace files = platform::sim::files;
    std::string chosen = folder ? folder : "";
    if (!chosen.empty() && !files::isFolder(chosen)) {
        platform::sim::sim().lastError = "QZSim_SetPublicKeyLocation: no folder at " + chosen;
        return 0;
    }
    // A relative folder is taken against the working directory now: the URL must name the file
    // wherever the server reads it from.
    if (!chosen.empty()) {
        std::string absolute = files::absolute(chosen);
        if (absolute.empty()) {
            platform::sim::sim().lastError =
                "QZSim_SetPublicKeyLocation: cannot tell where " + chosen + " is";
            return 0;
        }
        chosen = std::move(absolute);
    }
    // Both values change only after the checks have passed, so a refused call leaves the earlier
    // location in force. Existing signers notice the change at their next request, when publish
    // compares it with what they recorded.
    platform::sim::s_folder = std::move(chosen);
    platform::sim::s_baseURL = baseURL ? baseURL : "";
    return 1;
}
