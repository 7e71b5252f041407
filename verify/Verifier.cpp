/*
 * Decides whether a signed player identity is genuine. JSON is parsed into a Request, and verify
 * then goes from the cheap checks to the costly ones: fields, time window, URL, certificate
 * download, chain, permitted use and finally the signature; the first failure ends it. One clock
 * reading serves the time window, the cache and certificate validity. Leaf and issuer downloads
 * share one cache behind a mutex. Roots, origins, window, clock and fetcher have no lock, so they
 * must be set before checks run on several threads.
 */
#include "verify/Verifier.h"

#include <curl/curl.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>

namespace qzverify {

namespace {

// One deleter for all the C handles: the pointer's type selects the overload. A certificate stack
// frees its certificates with it. The char overload is for strings that libcurl allocated, so
// Owned<char> must not hold memory from elsewhere.
struct Free {
    void operator()(X509* p) const { X509_free(p); }
    void operator()(X509_STORE* p) const { X509_STORE_free(p); }
    void operator()(X509_STORE_CTX* p) const { X509_STORE_CTX_free(p); }
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
    void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
    void operator()(BIO* p) const { BIO_free(p); }
    void operator()(STACK_OF(X509) * p) const { sk_X509_pop_free(p, X509_free); }
    void operator()(AUTHORITY_INFO_ACCESS* p) const { AUTHORITY_INFO_ACCESS_free(p); }
    void operator()(CURLU* p) const { curl_url_cleanup(p); }
    void operator()(char* p) const { curl_free(p); }
};
template <class T>
using Owned = std::unique_ptr<T, Free>;

// How long a download is kept when its answer states no lifetime.
constexpr int64_t kDefaultCacheSeconds = 60 * 60;
// Rounds 0, 1 and 2 of the chain loop may each add one issuer; round 3 is the last attempt.
constexpr int kMaxIntermediates = 3;

// Lowers ASCII letters only, whatever the locale, so other bytes, such as those of UTF-8 text,
// stay as they are.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return text;
}

Outcome fail(QZVerifyResult result, std::string detail) {
    return {result, std::move(detail)};
}

uint64_t systemNow() {
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

// Accepts only whole groups of four with padding at the very end. The check comes first because
// EVP_DecodeBlock tolerates surrounding white space and counts padding as decoded bytes. Empty
// text gives empty bytes and succeeds; verify refuses those later.
bool decodeBase64(const std::string& text, Bytes& bytes) {
    if (text.size() % 4 != 0) return false;
    size_t padding = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool alphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                              c == '+' || c == '/';
        // An equals sign counts only in the last two places, and in the last but one only if
        // another follows. "QQ==" gives a padding of 2, while "Q===" is refused at its second
        // character.
        if (c == '=' && i + 2 >= text.size() && (i + 1 == text.size() || text[i + 1] == '=')) {
            ++padding;
        } else if (!alphabet || padding > 0) {
            return false;
        }
    }
    bytes.assign(text.size() / 4 * 3, 0);
    if (text.empty()) return true;
    const int length = EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                       static_cast<int>(text.size()));
    if (length < 0) return false;
    // Takes off the zero bytes that stand for padding: "QQ==" decodes to 3 bytes, less 2 leaves 1.
    bytes.resize(static_cast<size_t>(length) - padding);
    return true;
}

// Scheme and host are in lower case. The port is set only when the URL writes one; a scheme's
// default port is not filled in.
struct URLParts {
    std::string scheme, host;
    std::optional<std::string> port;
};

// Reads the URL with libcurl's parser, as curlFetch also leaves the URL to libcurl. Schemes that
// libcurl cannot transfer are still parsed, so that checkURL can name them in its answer. A URL
// without a scheme fails.
bool splitURL(const std::string& url, URLParts& parts) {
    Owned<CURLU> handle(curl_url());
    if (!handle ||
        curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
        return false;
    }
    const auto part = [&](CURLUPart which, std::optional<std::string>& out) {
        char* value = nullptr;
        // A part the URL lacks leaves its optional unset, which is no failure: a file URL may have
        // no host.
        if (curl_url_get(handle.get(), which, &value, 0) != CURLUE_OK) return;
        Owned<char> owned(value);
        out = value;
    };
    std::optional<std::string> scheme, host;
    part(CURLUPART_SCHEME, scheme);
    part(CURLUPART_HOST, host);
    part(CURLUPART_PORT, parts.port);
    if (!scheme) return false;
    parts.scheme = lower(*scheme);
    parts.host = lower(host.value_or(""));
    return true;
}

// Builds the message the signature covers. The fields follow one another without separators or
// lengths, so their order and exact bytes must match what was signed.
Bytes signedBytes(const std::string& playerID, const std::string& bundleID, uint64_t timestamp,
                  const Bytes& salt) {
    Bytes bytes(playerID.begin(), playerID.end());
    bytes.insert(bytes.end(), bundleID.begin(), bundleID.end());
    // Highest byte first, whatever the machine's byte order: 1000 is 0x3E8, so six zero bytes are
    // followed by 03 (shift 8) and E8 (shift 0).
    for (int shift = 56; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(timestamp >> shift));
    bytes.insert(bytes.end(), salt.begin(), salt.end());
    return bytes;
}

// For messages only: a subject that does not fit in 256 bytes is cut short.
std::string certificateName(X509* certificate) {
    char name[256] = "";
    X509_NAME_oneline(X509_get_subject_name(certificate), name, sizeof name);
    return name;
}

// The http(s) URLs of the issuers' certificates the certificate names (Authority Information Access).
std::vector<std::string> issuerURLs(X509* certificate) {
    std::vector<std::string> urls;
    Owned<AUTHORITY_INFO_ACCESS> access(static_cast<AUTHORITY_INFO_ACCESS*>(
        X509_get_ext_d2i(certificate, NID_info_access, nullptr, nullptr)));
    if (!access) return urls;
    for (int i = 0; i < sk_ACCESS_DESCRIPTION_num(access.get()); ++i) {
        ACCESS_DESCRIPTION* description = sk_ACCESS_DESCRIPTION_value(access.get(), i);
        // The extension also lists other services, such as OCSP responders; only issuer
        // certificates given as a URI are wanted.
        if (OBJ_obj2nid(description->method) != NID_ad_ca_issuers || description->location->type != GEN_URI)
            continue;
        const ASN1_IA5STRING* uri = description->location->d.uniformResourceIdentifier;
        // ASN.1 strings carry their length and need not end in a null, so the length bounds the
        // copy.
        std::string url(reinterpret_cast<const char*>(ASN1_STRING_get0_data(uri)),
                        static_cast<size_t>(ASN1_STRING_length(uri)));
        URLParts parts;
        // The certificate chooses these URLs, so other schemes are dropped; a file URL in it is
        // not read.
        if (splitURL(url, parts) && (parts.scheme == "http" || parts.scheme == "https")) urls.push_back(url);
    }
    return urls;
}

// Gives null for bytes that are not exactly one DER certificate. d2i_X509 moves the pointer past
// what it read, which shows whether anything is left over.
Owned<X509> readCertificate(const Bytes& bytes) {
    const unsigned char* in = bytes.data();
    Owned<X509> certificate(d2i_X509(nullptr, &in, static_cast<long>(bytes.size())));
    if (certificate && in != bytes.data() + bytes.size())
        certificate.reset();  // trailing bytes: not one certificate
    ERR_clear_error();
    return certificate;
}

}  // namespace

// The store that chains must end in. system is true until trustRootsFile replaces the system's
// roots. The store is null if OpenSSL could not make one, and verify then answers that the chain
// could not be checked.
struct Verifier::Roots {
    Owned<X509_STORE> store;
    bool system = true;
};

Verifier::Verifier(std::string bundleID)
    : m_bundleID(std::move(bundleID)),
      m_roots(std::make_unique<Roots>()),
      m_clock(systemNow),
      m_fetcher(curlFetch) {
    // The built-in origin is any port of any host under the domain. It goes into m_origins alone,
    // not into m_originTexts, so departures does not list it.
    m_origins.push_back({"https", ".apple.com", std::nullopt, true});
    m_roots->store.reset(X509_STORE_new());
    if (m_roots->store) X509_STORE_set_default_paths(m_roots->store.get());
    ERR_clear_error();
}

// Defined here, where Roots is a complete type, as destroying the pointer to it requires.
Verifier::~Verifier() = default;

// Reads the whole file before it touches the store, so a file that is missing or holds no
// certificate leaves the current roots in force.
bool Verifier::trustRootsFile(const std::string& pemPath, std::string& error) {
    Owned<BIO> file(BIO_new_file(pemPath.c_str(), "r"));
    if (!file) {
        ERR_clear_error();
        error = "cannot read the roots file " + pemPath;
        return false;
    }
    std::vector<Owned<X509>> certificates;
    while (X509* certificate = PEM_read_bio_X509(file.get(), nullptr, nullptr, nullptr)) {
        certificates.emplace_back(certificate);
    }
    // The reading loop ends on a null, which leaves an error queued in OpenSSL even at an ordinary
    // end of file.
    ERR_clear_error();
    if (certificates.empty()) {
        error = "no PEM certificate in the roots file " + pemPath;
        return false;
    }
    // Only the first file replaces the store. After files A and B the roots of both are trusted
    // and the system's are not.
    if (m_roots->system) {
        m_roots->store.reset(X509_STORE_new());
        m_roots->system = false;
    }
    for (const auto& certificate : certificates) {
        // The store takes its own reference to a certificate, so the vector can release its own on
        // return.
        if (!m_roots->store || X509_STORE_add_cert(m_roots->store.get(), certificate.get()) != 1) {
            ERR_clear_error();
            error = "cannot add the roots of " + pemPath;
            return false;
        }
    }
    m_rootFiles.push_back(pemPath);
    return true;
}

bool Verifier::allowOrigin(const std::string& text, std::string& error) {
    Origin origin;
    const size_t separator = text.find("://");
    if (separator == std::string::npos || separator == 0) {
        error = "an origin is scheme://host, scheme://host:port or file://, not \"" + text + "\"";
        return false;
    }
    origin.scheme = lower(text.substr(0, separator));
    std::string rest = lower(text.substr(separator + 3));
    if (!rest.empty() && rest.back() == '/') rest.pop_back();
    if (origin.scheme == "file") {
        if (!rest.empty()) {
            error = "a file origin names no host: \"file://\"";
            return false;
        }
    } else {
        // The last colon starts a port unless a bracket closes after it. "[::1]" therefore stays
        // whole, while "[::1]:8443" gives the host "[::1]" and the port 8443.
        if (const size_t colon = rest.rfind(':');
            colon != std::string::npos && rest.find(']', colon) == std::string::npos) {
            origin.port = rest.substr(colon + 1);
            rest.resize(colon);
        }
        if (rest.empty() || rest == "." || rest.find('/') != std::string::npos) {
            error = "an origin names one host (or .domain for the hosts under it), not \"" + text + "\"";
            return false;
        }
        // The leading dot stays in the host, since the comparison in checkURL relies on it.
        origin.suffix = rest[0] == '.';
    }
    origin.host = rest;
    m_origins.push_back(origin);
    m_originTexts.push_back(text);
    return true;
}

// A refused call leaves the earlier window in place. A skew of zero is accepted and allows no
// timestamp ahead of the clock.
bool Verifier::setWindow(uint64_t maxAge, uint64_t skew, std::string& error) {
    if (maxAge == 0) {
        error = "a maximum age of zero accepts no timestamp";
        return false;
    }
    m_maxAge = maxAge;
    m_skew = skew;
    return true;
}

// An empty function restores the system clock, so m_clock can be called without a test. setFetcher
// does the same with curlFetch.
void Verifier::setClock(Clock clock) {
    m_clock = clock ? std::move(clock) : Clock(systemNow);
}

void Verifier::setFetcher(Fetcher fetcher) {
    m_fetcher = fetcher ? std::move(fetcher) : Fetcher(curlFetch);
}

// Describes in words how the configuration differs from the default one; an empty list means no
// difference.
std::vector<std::string> Verifier::departures() const {
    std::vector<std::string> notes;
    for (const std::string& file : m_rootFiles)
        notes.push_back("trusting the roots in " + file + ", not the system's");
    for (const std::string& origin : m_originTexts)
        notes.push_back("also allowing public-key URLs of " + origin);
    // These numbers repeat the default window given in QZVerify.h, 600000 and 60000 ms, and must
    // change with it. Setting the defaults explicitly adds no note.
    if (m_maxAge != 10 * 60 * 1000 || m_skew != 60 * 1000) {
        notes.push_back("timestamps up to " + std::to_string(m_maxAge) + " ms old and " +
                        std::to_string(m_skew) + " ms ahead");
    }
    return notes;
}

// The URL passes if one origin matches in scheme, host and port. An empty Outcome means allowed;
// verify compares its result with QZVERIFY_VALID.
Outcome Verifier::checkURL(const std::string& url) const {
    URLParts parts;
    if (!splitURL(url, parts))
        return fail(QZVERIFY_URL_SCHEME_NOT_ALLOWED, "the public-key URL cannot be read");
    bool schemeAllowed = false;
    for (const Origin& origin : m_origins) {
        if (origin.scheme != parts.scheme) continue;
        // Remembered so that a known scheme with the wrong host or port is answered as a host
        // failure, not as a scheme failure.
        schemeAllowed = true;
        if (origin.scheme == "file") {
            if (parts.host.empty() || parts.host == "localhost") return {};
            continue;
        }
        // A suffix must be preceded by at least one character. For ".example.com" (12),
        // "a.example.com" (13) matches from offset 1, "example.com" (11) is too short, and
        // "badexample.com" ends in "dexample.com", which differs. The size test also keeps the
        // subtraction from wrapping.
        const bool hostMatches = origin.suffix
                                     ? parts.host.size() > origin.host.size() &&
                                           parts.host.compare(parts.host.size() - origin.host.size(),
                                                              origin.host.size(), origin.host) == 0
                                     : parts.host == origin.host;
        // An origin without a port allows any. One with a port needs the URL to write the same
        // port, so ":443" does not match a URL that leaves it out.
        if (hostMatches && (!origin.port || origin.port == parts.port)) return {};
    }
    if (!schemeAllowed) {
        return fail(QZVERIFY_URL_SCHEME_NOT_ALLOWED,
                    "public-key URLs of the scheme " + parts.scheme + " are not allowed");
    }
    return fail(QZVERIFY_URL_HOST_NOT_ALLOWED,
                "the public-key URL's host " + (parts.host.empty() ? std::string("(none)") : parts.host) +
                    (parts.port ? ":" + *parts.port : std::string()) + " is not allowed");
}

// Returns the cached body while it is fresh, otherwise downloads it. The lock is not held during
// the download, so a slow server does not hold up other checks; two threads may then fetch the
// same URL, and the later one replaces the entry.
bool Verifier::fetch(const std::string& url, uint64_t now, Bytes& body, std::string& error) {
    {
        std::lock_guard<std::mutex> lock(m_cacheLock);
        if (auto found = m_cache.find(url); found != m_cache.end()) {
            // An entry ends at its expiry time: stored at 1000000 with 300 seconds, it serves at
            // 1299999 and is fetched again at 1300000.
            if (found->second.expires > now) {
                body = found->second.body;
                return true;
            }
            m_cache.erase(found);
        }
    }
    Fetched fetched;
    if (!m_fetcher(url, fetched, error)) return false;
    // Copied before the original is moved into the cache below.
    body = fetched.body;
    // Local files are read each time: tests replace them.
    URLParts parts;
    const bool local = splitURL(url, parts) && parts.scheme == "file";
    // An unset lifetime becomes an hour; a lifetime of 0 stays 0 and the body is not stored.
    const int64_t seconds = fetched.maxAgeSeconds.value_or(kDefaultCacheSeconds);
    if (!local && seconds > 0) {
        std::lock_guard<std::mutex> lock(m_cacheLock);
        m_cache[url] = {std::move(fetched.body), now + static_cast<uint64_t>(seconds) * 1000};
    }
    return true;
}

// Runs the checks in the order QZVerify.h promises. Nothing is downloaded until the fields, the
// bundle ID, the timestamp and the URL have passed.
Outcome Verifier::verify(const Request& request) {
    if (request.playerID.empty()) return fail(QZVERIFY_MALFORMED_REQUEST, "the request names no player ID");
    if (request.publicKeyURL.empty())
        return fail(QZVERIFY_MALFORMED_REQUEST, "the request has no public-key URL");
    if (request.signature.empty()) return fail(QZVERIFY_MALFORMED_REQUEST, "the request has no signature");
    if (request.salt.empty()) return fail(QZVERIFY_MALFORMED_REQUEST, "the request has no salt");
    if (request.bundleID && *request.bundleID != m_bundleID) {
        return fail(QZVERIFY_BUNDLE_ID_MISMATCH, "the request's bundle ID \"" + *request.bundleID +
                                                     "\" is not this server's \"" + m_bundleID + "\"");
    }

    const uint64_t now = m_clock();
    // The times are unsigned, so they are compared before they are subtracted; otherwise a
    // timestamp ahead of the clock would wrap to a huge age. With the default window, an age of
    // 600000 ms passes and 600001 is stale.
    if (request.timestamp < now && now - request.timestamp > m_maxAge) {
        return fail(QZVERIFY_TIMESTAMP_STALE, "the timestamp is " + std::to_string(now - request.timestamp) +
                                                  " ms old; at most " + std::to_string(m_maxAge) +
                                                  " is accepted");
    }
    if (request.timestamp > now && request.timestamp - now > m_skew) {
        return fail(QZVERIFY_TIMESTAMP_IN_FUTURE,
                    "the timestamp is " + std::to_string(request.timestamp - now) +
                        " ms ahead of the clock; at most " + std::to_string(m_skew) + " is accepted");
    }

    if (Outcome url = checkURL(request.publicKeyURL); url.result != QZVERIFY_VALID) return url;
    Bytes der;
    std::string error;
    if (!fetch(request.publicKeyURL, now, der, error)) {
        return fail(QZVERIFY_CERTIFICATE_UNAVAILABLE, "the certificate could not be fetched: " + error);
    }
    Owned<X509> leaf = readCertificate(der);
    if (!leaf)
        return fail(QZVERIFY_CERTIFICATE_MALFORMED, "the public-key URL holds no DER X.509 certificate");

    // The chain: the roots are trusted; intermediates the certificates name are fetched, not trusted.
    Owned<STACK_OF(X509)> intermediates(sk_X509_new_null());
    // Each round verifies the chain afresh and, when an issuer is missing, fetches one and tries
    // again. For a leaf issued by A, A by B and B by a root, round 0 adds A, round 1 adds B and
    // round 2 succeeds. The loop ends by break on success or by returning a failure.
    for (int round = 0;; ++round) {
        Owned<X509_STORE_CTX> context(X509_STORE_CTX_new());
        if (!context || !m_roots->store ||
            X509_STORE_CTX_init(context.get(), m_roots->store.get(), leaf.get(), intermediates.get()) != 1) {
            ERR_clear_error();
            return fail(QZVERIFY_CERTIFICATE_UNTRUSTED, "the certificate chain could not be checked");
        }
        // Certificates are judged at the verifier's own time, in seconds, so a clock given to
        // setClock governs them too.
        X509_VERIFY_PARAM_set_time(X509_STORE_CTX_get0_param(context.get()), static_cast<time_t>(now / 1000));
        if (X509_verify_cert(context.get()) == 1) break;
        ERR_clear_error();
        // The code is kept in the context, apart from the error queue cleared above.
        const int code = X509_STORE_CTX_get_error(context.get());
        // Borrowed from the context and valid only within this round. It is the certificate the
        // check stopped at, which may be an intermediate, so the messages name it and not simply
        // the leaf.
        X509* at = X509_STORE_CTX_get_current_cert(context.get());
        const std::string subject = at ? certificateName(at) : certificateName(leaf.get());
        if (code == X509_V_ERR_CERT_HAS_EXPIRED || code == X509_V_ERR_CERT_NOT_YET_VALID) {
            return fail(QZVERIFY_CERTIFICATE_EXPIRED,
                        std::string("the certificate ") + subject +
                            (code == X509_V_ERR_CERT_HAS_EXPIRED ? " has expired" : " is not valid yet"));
        }
        const bool missingIssuer = code == X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY ||
                                   code == X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT;
        if (missingIssuer && round < kMaxIntermediates && at != nullptr) {
            bool added = false;
            // Tries the named URLs in turn and stops at the first that yields a readable
            // certificate. Whether that is the right issuer shows only in the next round's
            // verification.
            for (const std::string& url : issuerURLs(at)) {
                Bytes issuerDer;
                std::string ignored;
                if (!fetch(url, now, issuerDer, ignored)) continue;
                if (Owned<X509> issuer = readCertificate(issuerDer)) {
                    // The stack takes ownership, hence the release; Free later frees the stack
                    // with its certificates.
                    sk_X509_push(intermediates.get(), issuer.release());
                    added = true;
                    break;
                }
            }
            if (added) continue;
        }
        return fail(QZVERIFY_CERTIFICATE_UNTRUSTED, "the certificate " + subject +
                                                        " does not chain to a trusted root (" +
                                                        X509_verify_cert_error_string(code) + ")");
    }

    const uint32_t flags = X509_get_extension_flags(leaf.get());
    // The extended usage must be present and include code signing. Its presence is tested
    // separately because OpenSSL reports every bit as set when the extension is absent. Key usage
    // is optional, but if present it must allow digital signatures.
    if (!(flags & EXFLAG_XKUSAGE) || !(X509_get_extended_key_usage(leaf.get()) & XKU_CODE_SIGN) ||
        ((flags & EXFLAG_KUSAGE) && !(X509_get_key_usage(leaf.get()) & KU_DIGITAL_SIGNATURE))) {
        return fail(QZVERIFY_CERTIFICATE_NOT_FOR_CODE_SIGNING,
                    "the certificate " + certificateName(leaf.get()) + " is not meant for code signing");
    }

    // Borrowed from the leaf, so it is not freed here and must not outlive it. Other key types are
    // refused before the RSA padding is set below.
    EVP_PKEY* key = X509_get0_pubkey(leaf.get());
    if (key == nullptr || EVP_PKEY_base_id(key) != EVP_PKEY_RSA) {
        ERR_clear_error();
        return fail(QZVERIFY_SIGNATURE_INVALID, "the certificate's key is not an RSA key");
    }
    // Uses the server's bundle ID even when the request names none, so a signature made for
    // another game does not verify.
    const Bytes message = signedBytes(request.playerID, m_bundleID, request.timestamp, request.salt);
    Owned<EVP_MD_CTX> digest(EVP_MD_CTX_new());
    // Belongs to the digest context, which frees it.
    EVP_PKEY_CTX* keyContext = nullptr;
    // Each step runs only if the one before it succeeded. EVP_DigestVerify can return 0 or a
    // negative number on failure, so only 1 counts as verified.
    const bool verified = digest &&
                          EVP_DigestVerifyInit(digest.get(), &keyContext, EVP_sha256(), nullptr, key) == 1 &&
                          EVP_PKEY_CTX_set_rsa_padding(keyContext, RSA_PKCS1_PADDING) > 0 &&
                          EVP_DigestVerify(digest.get(), request.signature.data(), request.signature.size(),
                                           message.data(), message.size()) == 1;
    ERR_clear_error();
    if (!verified) {
        return fail(
            QZVERIFY_SIGNATURE_INVALID,
            "the signature does not verify over the player ID, this server's bundle ID, the timestamp and "
            "the salt with the certificate's key");
    }
    return {QZVERIFY_VALID, "the player ID " + request.playerID + " is verified"};
}

// Turns the JSON into a Request and stops at the first bad member with a message. It checks form
// only; empty texts pass and are left to verify. Members it does not know are ignored.
bool parseRequest(const std::string& text, Request& request, std::string& error) {
    // The false turns exceptions off: bad JSON gives a discarded value, tested next.
    const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        error = "the request is not a JSON object";
        return false;
    }
    // Reads one text member. A null counts as missing; a missing optional member succeeds and
    // leaves out untouched, while a value of another type fails even for an optional one.
    const auto text_ = [&](const char* member, std::string& out, bool required) {
        auto found = json.find(member);
        if (found == json.end() || found->is_null()) {
            if (required) error = std::string("the request has no ") + member;
            return !required;
        }
        if (!found->is_string()) {
            error = std::string(member) + " is not a text";
            return false;
        }
        out = found->get<std::string>();
        return true;
    };
    std::string bundleID, signature, salt;
    if (!text_("playerID", request.playerID, true) || !text_("publicKeyURL", request.publicKeyURL, true) ||
        !text_("signature", signature, true) || !text_("salt", salt, true) ||
        !text_("bundleID", bundleID, false)) {
        return false;
    }
    // Set only when the member is really there, so that verify can tell an absent ID from an empty
    // one.
    if (json.contains("bundleID") && !json["bundleID"].is_null()) request.bundleID = bundleID;
    if (!decodeBase64(signature, request.signature)) {
        error = "signature is not base64";
        return false;
    }
    if (!decodeBase64(salt, request.salt)) {
        error = "salt is not base64";
        return false;
    }
    auto timestamp = json.find("timestamp");
    if (timestamp == json.end()) {
        error = "the request has no timestamp";
        return false;
    }
    // The parser stores non-negative whole numbers as unsigned, so negative numbers and fractions
    // fall through to the error below.
    if (timestamp->is_number_unsigned()) {
        request.timestamp = timestamp->get<uint64_t>();
    } else if (timestamp->is_string() && !timestamp->get<std::string>().empty() &&
               timestamp->get<std::string>().size() <= 20 &&
               timestamp->get<std::string>().find_first_not_of("0123456789") == std::string::npos) {
        // strtoull sets errno only on failure, so an old value must be cleared first. The largest
        // 64-bit number, 18446744073709551615, has 20 digits, but so has 99999999999999999999,
        // which the length limit lets through and ERANGE catches.
        errno = 0;
        const unsigned long long value = std::strtoull(timestamp->get<std::string>().c_str(), nullptr, 10);
        if (errno == ERANGE) {
            error = "timestamp is out of range";
            return false;
        }
        request.timestamp = value;
    } else {
        error = "timestamp is not a count of milliseconds";
        return false;
    }
    return true;
}

// Text that cannot be parsed is answered as a malformed request; the rest takes the same path as a
// request built by the caller.
Outcome Verifier::verifyJSON(const std::string& json) {
    Request request;
    std::string error;
    if (!parseRequest(json, request, error)) return fail(QZVERIFY_MALFORMED_REQUEST, error);
    return verify(request);
}

}  // namespace qzverify
