// Signing through OpenSSL's EVP interface: key generation, certificates and signatures are the
// library's; this file only says what to make.

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <mutex>
#include <utility>

#include "platform/sim/Signing.h"

namespace platform::sim {

namespace {

// Makes signing identities, each an RSA key paired with an X.509 certificate, and signs messages
// with them. An identity comes from generateIdentityKey, which creates a self-signed authority and
// a leaf issued by it, or from identityKeyFromPEM, which loads a key and a certificate and checks
// that they belong together. Both end in an OpenSSLIdentityKey holding the key, the certificate as
// DER and, for a generated identity, the authority as PEM. Failures come back as null or false,
// with the library's error queue turned into text or cleared.
struct Free {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
    void operator()(EVP_PKEY_CTX* p) const { EVP_PKEY_CTX_free(p); }
    void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
    void operator()(X509* p) const { X509_free(p); }
    void operator()(BIO* p) const { BIO_free(p); }
    void operator()(X509_EXTENSION* p) const { X509_EXTENSION_free(p); }
};
// The pointer's type picks the deleter overload, so a library type needs its own overload in Free
// before it can be owned this way. Early returns then release whatever was made so far.
template <class T>
using Owned = std::unique_ptr<T, Free>;

constexpr int kKeyBits = 2048;
constexpr int64_t kDay = 24 * 60 * 60;

// The library's reason for the last failure, for a message; never key material.
std::string libraryError(const char* what) {
    // Takes the oldest queued entry and drops the rest, so a later failure cannot report this
    // one's leftovers. With an empty queue the code is 0 and the text is just the caller's words.
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    std::string text = what;
    if (code != 0) {
        char reason[256];
        ERR_error_string_n(code, reason, sizeof reason);
        text += ": ";
        text += reason;
    }
    return text;
}

Owned<EVP_PKEY> generateKey() {
    Owned<EVP_PKEY_CTX> context(EVP_PKEY_CTX_new_id(EVP_PKEY_RSA, nullptr));
    EVP_PKEY* key = nullptr;
    // These calls report failure as zero or a negative number, hence the comparison with <= 0. The
    // error queue is left as it is for the caller's libraryError.
    if (!context || EVP_PKEY_keygen_init(context.get()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_keygen_bits(context.get(), kKeyBits) <= 0 ||
        EVP_PKEY_keygen(context.get(), &key) <= 0) {
        return nullptr;
    }
    return Owned<EVP_PKEY>(key);
}

// The process's two shared key pairs, made at the first call: making a 2048-bit RSA pair takes
// hundreds of milliseconds, and a host may load many worlds (a test suite, a fuzzer). False when the
// library cannot make them.
bool sharedKeyPairs(Owned<EVP_PKEY>& authority, Owned<EVP_PKEY>& leaf) {
    struct Pairs {
        std::mutex lock;
        Owned<EVP_PKEY> authority, leaf;
    };
    // The library is set up first, so that its own exit handler runs after these keys are freed.
    static Pairs pairs = (OPENSSL_init_crypto(0, nullptr), Pairs{});
    const std::lock_guard<std::mutex> guard(pairs.lock);
    if (!pairs.leaf) {
        Owned<EVP_PKEY> madeAuthority = generateKey();
        Owned<EVP_PKEY> madeLeaf = madeAuthority ? generateKey() : nullptr;
        if (!madeLeaf) return false;
        pairs.authority = std::move(madeAuthority);
        pairs.leaf = std::move(madeLeaf);
    }
    if (EVP_PKEY_up_ref(pairs.authority.get()) != 1) return false;
    authority.reset(pairs.authority.get());
    if (EVP_PKEY_up_ref(pairs.leaf.get()) != 1) return false;
    leaf.reset(pairs.leaf.get());
    return true;
}

bool addExtension(X509* certificate, X509* issuer, int nid, const char* value) {
    // The context tells the library whose keys to read: "hash" digests the certificate's own
    // public key, and "keyid" copies the issuer's subject key identifier. Both must already be in
    // place when those values are used.
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    Owned<X509_EXTENSION> extension(X509V3_EXT_conf_nid(nullptr, &context, nid, value));
    // X509_add_ext stores a copy, so the extension here is still ours to free; -1 appends it after
    // the existing ones.
    return extension && X509_add_ext(certificate, extension.get(), -1) == 1;
}

bool setName(X509_NAME* name, const char* commonName) {
    const auto text = [](const char* s) { return reinterpret_cast<const unsigned char*>(s); };
    // A length of -1 has the library measure the null-terminated text; the next -1 and 0 append
    // the entry as a separate name component, which puts O before CN.
    return X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8, text("QZMacCore simulated platform"), -1, -1,
                                      0) == 1 &&
           X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, text(commonName), -1, -1, 0) == 1;
}

// A certificate for the subject's key, issued by the issuer (itself when issuer is null).
Owned<X509> makeCertificate(EVP_PKEY* subjectKey, const char* commonName, X509* issuer, EVP_PKEY* issuerKey,
                            int64_t notBefore, int64_t notAfter, bool authority) {
    Owned<X509> certificate(X509_new());
    if (!certificate) return nullptr;
    X509* c = certificate.get();
    unsigned char serial[8];
    if (RAND_bytes(serial, sizeof serial) != 1) return nullptr;
    serial[0] &= 0x7f;  // a positive serial number
    // The conversion writes into the certificate's own serial field, so the number stays ours and
    // is freed on success and failure alike.
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    const bool serialSet = number && BN_to_ASN1_INTEGER(number, X509_get_serialNumber(c)) != nullptr;
    BN_free(number);
    // Versions count from zero, so 2 means X.509 v3, which extensions require. The subject name
    // must be set before the issuer name, because a self-issued certificate copies its issuer from
    // its own subject.
    if (!serialSet || X509_set_version(c, 2) != 1 || !setName(X509_get_subject_name(c), commonName) ||
        X509_set_issuer_name(c, issuer ? X509_get_subject_name(issuer) : X509_get_subject_name(c)) != 1 ||
        !ASN1_TIME_set(X509_getm_notBefore(c), static_cast<time_t>(notBefore)) ||
        !ASN1_TIME_set(X509_getm_notAfter(c), static_cast<time_t>(notAfter)) ||
        X509_set_pubkey(c, subjectKey) != 1) {
        return nullptr;
    }
    X509* signer = issuer ? issuer : c;
    // With pathlen:0 the authority can issue leaves but no further authorities. Its subject key
    // identifier is needed later: a leaf's "keyid:always" copies it and fails if the issuer has
    // none.
    const bool extended =
        authority ? addExtension(c, signer, NID_basic_constraints, "critical,CA:TRUE,pathlen:0") &&
                        addExtension(c, signer, NID_key_usage, "critical,keyCertSign,cRLSign") &&
                        addExtension(c, signer, NID_subject_key_identifier, "hash")
                  : addExtension(c, signer, NID_basic_constraints, "critical,CA:FALSE") &&
                        addExtension(c, signer, NID_key_usage, "critical,digitalSignature") &&
                        addExtension(c, signer, NID_ext_key_usage, "codeSigning") &&
                        addExtension(c, signer, NID_subject_key_identifier, "hash") &&
                        addExtension(c, signer, NID_authority_key_identifier, "keyid:always");
    // Signing comes last because the signature covers the names, dates, key and extensions; a
    // field changed afterwards would invalidate it.
    if (!extended || X509_sign(c, issuerKey ? issuerKey : subjectKey, EVP_sha256()) <= 0) return nullptr;
    return certificate;
}

bool derOf(X509* certificate, Bytes& der) {
    // The first call, with no buffer, only measures the encoding.
    const int length = i2d_X509(certificate, nullptr);
    if (length <= 0) return false;
    der.resize(static_cast<size_t>(length));
    // i2d_X509 moves the pointer it is given past the bytes it wrote, so it gets this copy and not
    // the vector's own pointer.
    unsigned char* out = der.data();
    return i2d_X509(certificate, &out) == length;
}

std::optional<std::string> pemOf(X509* certificate) {
    Owned<BIO> bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_X509(bio.get(), certificate) != 1) return std::nullopt;
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio.get(), &data);
    // The data still belongs to the BIO, which is freed on return, so it is copied into a string
    // first.
    return std::string(data, static_cast<size_t>(length));
}

class OpenSSLIdentityKey final : public IdentityKey {
  public:
    OpenSSLIdentityKey(Owned<EVP_PKEY> key, Bytes certificate, std::optional<std::string> authority)
        : m_key(std::move(key)), m_certificate(std::move(certificate)), m_authority(std::move(authority)) {}

    const Bytes& certificateDER() const override { return m_certificate; }
    const std::optional<std::string>& authorityPEM() const override { return m_authority; }

    bool sign(const Bytes& message, Bytes& signature, std::string& error) const override {
        Owned<EVP_MD_CTX> context(EVP_MD_CTX_new());
        // Filled in by EVP_DigestSignInit and owned by the digest context, so it must not be freed
        // separately.
        EVP_PKEY_CTX* keyContext = nullptr;
        size_t length = 0;
        if (!context ||
            EVP_DigestSignInit(context.get(), &keyContext, EVP_sha256(), nullptr, m_key.get()) != 1 ||
            EVP_PKEY_CTX_set_rsa_padding(keyContext, RSA_PKCS1_PADDING) <= 0 ||
            EVP_DigestSign(context.get(), nullptr, &length, message.data(), message.size()) != 1) {
            error = libraryError("signing failed");
            return false;
        }
        // The measured length is an upper bound, so the buffer is sized to it and then cut to what
        // the second call reports. A 2048-bit key gives 256 bytes.
        signature.resize(length);
        if (EVP_DigestSign(context.get(), signature.data(), &length, message.data(), message.size()) != 1) {
            error = libraryError("signing failed");
            return false;
        }
        signature.resize(length);
        return true;
    }

  private:
    // An RSA key on both construction paths, which the padding call in sign depends on.
    Owned<EVP_PKEY> m_key;
    Bytes m_certificate;
    std::optional<std::string> m_authority;
};

std::unique_ptr<IdentityKey> certify(Owned<EVP_PKEY> authorityKey, Owned<EVP_PKEY> leafKey, int64_t unixNow,
                                     std::string& error) {
    // The authority outlives every leaf it issues; the leaf, like Apple's, is renewed yearly.
    Owned<X509> authority =
        makeCertificate(authorityKey.get(), "QZMacCore Simulated Game Center Authority", nullptr, nullptr,
                        unixNow - kDay, unixNow + 20 * 365 * kDay, true);
    Owned<X509> leaf = authority ? makeCertificate(leafKey.get(), "QZMacCore Simulated Game Center Identity",
                                                   authority.get(), authorityKey.get(), unixNow - kDay,
                                                   unixNow + 365 * kDay, false)
                                 : nullptr;
    Bytes der;
    std::optional<std::string> authorityPEM = authority ? pemOf(authority.get()) : std::nullopt;
    if (!leaf || !authorityPEM || !derOf(leaf.get(), der)) {
        error = libraryError("could not make the certificates");
        return nullptr;
    }
    return std::make_unique<OpenSSLIdentityKey>(std::move(leafKey), std::move(der), std::move(authorityPEM));
}

}  // namespace

bool signingAvailable() {
    return true;
}

std::unique_ptr<IdentityKey> generateIdentityKey(int64_t unixNow, std::string& error) {
    Owned<EVP_PKEY> authorityKey = generateKey();
    Owned<EVP_PKEY> leafKey = authorityKey ? generateKey() : nullptr;
    if (!leafKey) {
        error = libraryError("could not generate a key");
        return nullptr;
    }
    return certify(std::move(authorityKey), std::move(leafKey), unixNow, error);
}

std::unique_ptr<IdentityKey> identityKeyOnSharedPairs(int64_t unixNow, std::string& error) {
    Owned<EVP_PKEY> authorityKey, leafKey;
    if (!sharedKeyPairs(authorityKey, leafKey)) {
        error = libraryError("could not generate a key");
        return nullptr;
    }
    return certify(std::move(authorityKey), std::move(leafKey), unixNow, error);
}

std::unique_ptr<IdentityKey> identityKeyFromPEM(const std::string& privateKeyPEM,
                                                const std::string& certificatePEM, std::string& error) {
    Owned<BIO> keyText(BIO_new_mem_buf(privateKeyPEM.data(), static_cast<int>(privateKeyPEM.size())));
    Owned<EVP_PKEY> key(keyText ? PEM_read_bio_PrivateKey(keyText.get(), nullptr, nullptr, nullptr)
                                : nullptr);
    // The messages below are fixed text, so the parser's queued errors are dropped here; otherwise
    // a later libraryError could report them for an unrelated failure.
    ERR_clear_error();
    if (!key) {
        error = "signingKey: not a PEM private key";
        return nullptr;
    }
    if (EVP_PKEY_base_id(key.get()) != EVP_PKEY_RSA) {
        error = "signingKey: Game Center signs with RSA; this key is of another kind";
        return nullptr;
    }
    Owned<BIO> certificateText(
        BIO_new_mem_buf(certificatePEM.data(), static_cast<int>(certificatePEM.size())));
    Owned<X509> certificate(
        certificateText ? PEM_read_bio_X509(certificateText.get(), nullptr, nullptr, nullptr) : nullptr);
    ERR_clear_error();
    if (!certificate) {
        error = "certificate: not a PEM X.509 certificate";
        return nullptr;
    }
    // Compares the public halves. Without this check, signatures could be made that the supplied
    // certificate does not verify.
    if (X509_check_private_key(certificate.get(), key.get()) != 1) {
        ERR_clear_error();
        error = "certificate: its public key is not the signing key's";
        return nullptr;
    }
    Bytes der;
    if (!derOf(certificate.get(), der)) {
        error = libraryError("certificate: could not be encoded");
        return nullptr;
    }
    // No authority was supplied with the PEM pair, so authorityPEM is empty for a loaded identity.
    return std::make_unique<OpenSSLIdentityKey>(std::move(key), std::move(der), std::nullopt);
}

bool randomBytes(size_t count, Bytes& bytes) {
    bytes.assign(count, 0);
    // A count of zero succeeds without asking the library. On false the vector still has count
    // bytes, but they are not random, so the result must be checked.
    return count == 0 || RAND_bytes(bytes.data(), static_cast<int>(count)) == 1;
}

}  // namespace platform::sim
