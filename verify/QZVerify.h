/*
 * QZVerify: checks Game Center identity-verification data on a game's server.
 *
 * A game sends its server the record the plug-in hands it (public-key URL, signature, salt,
 * timestamp) with the player ID and bundle ID. Before the server trusts the player ID it checks, in
 * this order, and answers with the first check that fails:
 *   the request is complete and well formed;
 *   its bundle ID, if it names one, is the server's own (the signature is always checked against the
 *     server's own, from its configuration);
 *   the timestamp is no older than the window (default ten minutes) and not ahead of the clock by
 *     more than the skew (default one minute);
 *   the public-key URL is https on a host under apple.com (or an origin the configuration allows);
 *   the certificate there can be fetched and read (DER X.509), chains to a trusted root (the system's
 *     store unless the configuration names roots), is valid now, and is meant for code signing;
 *   the signature verifies, RSASSA-PKCS1-v1_5 over SHA-256, over the player ID (UTF-8), the bundle ID
 *     (UTF-8), the timestamp (big-endian unsigned 64-bit milliseconds) and the salt bytes.
 * A verifier starts with the strict production settings; every change is a call of its own and
 * nothing turns a check off.
 *
 * Installed as <qzverify/QZVerify.h>. From C: `pkg-config --cflags --libs qzverify` (the shared
 * library, which brings OpenSSL, libcurl and its C++ library) or `qzverify-static` (the static
 * library with what it needs); from CMake: find_package(QZVerify), QZVerify::qzverify or
 * QZVerify::qzverify_static.
 */
#ifndef QZVERIFY_H
#define QZVERIFY_H

#include <stddef.h>
#include <stdint.h>

/* The names the shared library exports. */
#if defined(QZVERIFY_BUILDING) && (defined(__GNUC__) || defined(__clang__))
#define QZVERIFY_API __attribute__((visibility("default")))
#else
#define QZVERIFY_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The outcome: valid, or the first check that failed. Stable numbers: qzverify exits with them. */
typedef enum QZVerifyResult {
    QZVERIFY_VALID = 0,
    QZVERIFY_MALFORMED_REQUEST = 1,
    QZVERIFY_BUNDLE_ID_MISMATCH = 2,
    QZVERIFY_TIMESTAMP_STALE = 3,
    QZVERIFY_TIMESTAMP_IN_FUTURE = 4,
    QZVERIFY_URL_SCHEME_NOT_ALLOWED = 5,
    QZVERIFY_URL_HOST_NOT_ALLOWED = 6,
    QZVERIFY_CERTIFICATE_UNAVAILABLE = 7,
    QZVERIFY_CERTIFICATE_MALFORMED = 8,
    QZVERIFY_CERTIFICATE_UNTRUSTED = 9,
    QZVERIFY_CERTIFICATE_EXPIRED = 10,
    QZVERIFY_CERTIFICATE_NOT_FOR_CODE_SIGNING = 11,
    QZVERIFY_SIGNATURE_INVALID = 12
} QZVerifyResult;

/* The result's name: "valid", "malformed-request", "bundle-id-mismatch", "timestamp-stale",
 * "timestamp-in-future", "url-scheme-not-allowed", "url-host-not-allowed", "certificate-unavailable",
 * "certificate-malformed", "certificate-untrusted", "certificate-expired",
 * "certificate-not-for-code-signing", "signature-invalid"; "unknown" for any other number (an int, so
 * that any exit status can be named). */
QZVERIFY_API const char* QZVerify_ResultName(int result);

/* What the game sends. Texts are UTF-8; bundleID may be null (the server's own is used). */
typedef struct QZVerifyRequest {
    const char* playerID;
    const char* bundleID;
    const char* publicKeyURL;
    const uint8_t* signature;
    size_t signatureLength;
    const uint8_t* salt;
    size_t saltLength;
    uint64_t timestamp; /* milliseconds since 1970 */
} QZVerifyRequest;

typedef struct QZVerifier QZVerifier;

/* A verifier for the server's own bundle ID, with the production settings; null for an empty one. */
QZVERIFY_API QZVerifier* QZVerifier_Create(const char* bundleID);
QZVERIFY_API void QZVerifier_Destroy(QZVerifier* verifier);

/* Why the last configuration call of this verifier failed; valid until its next call. */
QZVERIFY_API const char* QZVerifier_LastError(const QZVerifier* verifier);

/* Trust only the roots in this PEM file (a test authority, or a pinned one) instead of the system's
 * store. 0 when the file holds no certificate. Calling it again adds the file's roots. */
QZVERIFY_API int QZVerifier_TrustRootsFile(QZVerifier* verifier, const char* pemPath);

/* Also allow public-key URLs of this origin: "scheme://host" (any port), "scheme://host:port", a
 * host starting with "." for every host under it ("https://.apple.com", always allowed), or
 * "file://" for local files. 0 for an origin it cannot read. */
QZVERIFY_API int QZVerifier_AllowOrigin(QZVerifier* verifier, const char* origin);

/* The window a timestamp must fall in: at most maxAgeMilliseconds old (default 600000) and at most
 * futureSkewMilliseconds ahead (default 60000). 0 for a maximum age of zero. */
QZVERIFY_API int QZVerifier_SetWindow(QZVerifier* verifier, uint64_t maxAgeMilliseconds, uint64_t futureSkewMilliseconds);

/* The clock, in milliseconds since 1970 (default: the system's). Null restores the system's. */
QZVERIFY_API void QZVerifier_SetClock(QZVerifier* verifier, uint64_t (*now)(void* context), void* context);

/* Fetches the bytes at a URL into *body (allocated with malloc; the verifier frees it), and the
 * seconds they may be cached (*maxAgeSeconds, -1 for unknown). Returns 0 for a failure. Null
 * restores the built-in fetcher (libcurl, no redirects, ten seconds). */
typedef int (*QZVerifyFetcher)(void* context, const char* url, uint8_t** body, size_t* length,
                               int64_t* maxAgeSeconds);
QZVERIFY_API void QZVerifier_SetFetcher(QZVerifier* verifier, QZVerifyFetcher fetcher, void* context);

/* Checks a request. *detail, when detail is not null, receives a malloc'ed sentence saying what was
 * found (free it with QZVerify_Free); it never repeats the signature or salt. Safe to call from
 * several threads at once on one verifier once it is configured. */
QZVERIFY_API QZVerifyResult QZVerifier_Check(QZVerifier* verifier, const QZVerifyRequest* request, char** detail);

/* Checks the JSON a game sends: {"playerID", "bundleID" (optional), "publicKeyURL", "signature" and
 * "salt" (base64), "timestamp" (milliseconds since 1970, a number or a decimal text)}. */
QZVERIFY_API QZVerifyResult QZVerifier_CheckJSON(QZVerifier* verifier, const char* json, char** detail);

QZVERIFY_API void QZVerify_Free(void* pointer);

#ifdef __cplusplus
}
#endif

#endif /* QZVERIFY_H */
