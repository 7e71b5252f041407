// The C interface (QZVerify.h) over the C++ verifier.

#include <cstdlib>
#include <cstring>
#include <new>

#include "QZVerify.h"
#include "verify/Verifier.h"

// The handle behind the C functions. It keeps the last error beside the verifier because
// QZVerifier_LastError hands out a bare pointer into that string, which must outlive the call and
// is overwritten by the next configuration call.
struct QZVerifier {
    explicit QZVerifier(const char* bundleID) : verifier(bundleID) {}
    qzverify::Verifier verifier;
    std::string lastError;
};

namespace {

// The copy comes from malloc, so that std::free in QZVerify_Free matches it. The extra byte is the
// terminating null: a text of 5 characters takes 6 bytes. Null when memory runs out.
char* copy(const std::string& text) {
    char* out = static_cast<char*>(std::malloc(text.size() + 1));
    if (out != nullptr) std::memcpy(out, text.c_str(), text.size() + 1);
    return out;
}

// Both check functions return through here, their null-argument paths included, so *detail is
// written whenever the caller asked for it. If the copy fails, *detail is null and the result
// still stands.
QZVerifyResult answer(const qzverify::Outcome& outcome, char** detail) {
    if (detail != nullptr) *detail = copy(outcome.detail);
    return outcome.result;
}

// A success clears the previous error, so QZVerifier_LastError then gives an empty text. The error
// is taken by reference: callers fill it while computing the argument before it, and it is read
// only in here.
bool configured(QZVerifier* verifier, bool done, const std::string& error) {
    verifier->lastError = done ? std::string() : error;
    return done;
}

}  // namespace

extern "C" {

const char* QZVerify_ResultName(int result) {
    switch (result) {
        case QZVERIFY_VALID:
            return "valid";
        case QZVERIFY_MALFORMED_REQUEST:
            return "malformed-request";
        case QZVERIFY_BUNDLE_ID_MISMATCH:
            return "bundle-id-mismatch";
        case QZVERIFY_TIMESTAMP_STALE:
            return "timestamp-stale";
        case QZVERIFY_TIMESTAMP_IN_FUTURE:
            return "timestamp-in-future";
        case QZVERIFY_URL_SCHEME_NOT_ALLOWED:
            return "url-scheme-not-allowed";
        case QZVERIFY_URL_HOST_NOT_ALLOWED:
            return "url-host-not-allowed";
        case QZVERIFY_CERTIFICATE_UNAVAILABLE:
            return "certificate-unavailable";
        case QZVERIFY_CERTIFICATE_MALFORMED:
            return "certificate-malformed";
        case QZVERIFY_CERTIFICATE_UNTRUSTED:
            return "certificate-untrusted";
        case QZVERIFY_CERTIFICATE_EXPIRED:
            return "certificate-expired";
        case QZVERIFY_CERTIFICATE_NOT_FOR_CODE_SIGNING:
            return "certificate-not-for-code-signing";
        case QZVERIFY_SIGNATURE_INVALID:
            return "signature-invalid";
    }
    return "unknown";
}

// Null and empty IDs are refused here, because the bundle ID is part of every message whose
// signature is checked. The functions that take a verifier accept the null this may return.
QZVerifier* QZVerifier_Create(const char* bundleID) {
    if (bundleID == nullptr || bundleID[0] == '\0') return nullptr;
    return new (std::nothrow) QZVerifier(bundleID);
}

void QZVerifier_Destroy(QZVerifier* verifier) {
    delete verifier;
}

const char* QZVerifier_LastError(const QZVerifier* verifier) {
    return verifier ? verifier->lastError.c_str() : "no verifier";
}

int QZVerifier_TrustRootsFile(QZVerifier* verifier, const char* pemPath) {
    if (verifier == nullptr) return 0;
    std::string error = "no roots file named";
    // A null path skips the call and keeps the preset text; otherwise the verifier replaces that
    // text when it fails.
    return configured(verifier, pemPath && verifier->verifier.trustRootsFile(pemPath, error), error);
}

int QZVerifier_AllowOrigin(QZVerifier* verifier, const char* origin) {
    if (verifier == nullptr) return 0;
    std::string error = "no origin given";
    return configured(verifier, origin && verifier->verifier.allowOrigin(origin, error), error);
}

int QZVerifier_SetWindow(QZVerifier* verifier, uint64_t maxAge, uint64_t futureSkew) {
    if (verifier == nullptr) return 0;
    std::string error;
    return configured(verifier, verifier->verifier.setWindow(maxAge, futureSkew, error), error);
}

void QZVerifier_SetClock(QZVerifier* verifier, uint64_t (*now)(void* context), void* context) {
    if (verifier == nullptr) return;
    if (now == nullptr) {
        verifier->verifier.setClock(nullptr);
    } else {
        // Only the context pointer is captured, so what it points to must live as long as the
        // verifier may call the clock. Checks on several threads call it at the same time.
        verifier->verifier.setClock([now, context] { return now(context); });
    }
}

void QZVerifier_SetFetcher(QZVerifier* verifier, QZVerifyFetcher fetcher, void* context) {
    if (verifier == nullptr) return;
    if (fetcher == nullptr) {
        verifier->verifier.setFetcher(nullptr);
        return;
    }
    verifier->verifier.setFetcher(
        [fetcher, context](const std::string& url, qzverify::Fetched& fetched, std::string& error) {
            uint8_t* body = nullptr;
            size_t length = 0;
            // A fetcher that leaves this at -1 reports no lifetime: maxAgeSeconds then stays unset
            // and the verifier applies its own default. 0 is passed on and means that nothing is
            // kept.
            int64_t maxAge = -1;
            const int done = fetcher(context, url.c_str(), &body, &length, &maxAge);
            if (done && body != nullptr) fetched.body.assign(body, body + length);
            // Freed on failure too, since a fetcher may have allocated the body before it failed.
            // Freeing null does nothing.
            std::free(body);
            if (!done) {
                error = "the server's fetcher failed for " + url;
                return false;
            }
            if (maxAge >= 0) fetched.maxAgeSeconds = maxAge;
            return true;
        });
}

QZVerifyResult QZVerifier_Check(QZVerifier* verifier, const QZVerifyRequest* request, char** detail) {
    if (verifier == nullptr || request == nullptr) {
        return answer({QZVERIFY_MALFORMED_REQUEST, "no verifier or no request"}, detail);
    }
    qzverify::Request r;
    // A std::string cannot be built from null, so a missing text becomes an empty one, which
    // verify answers as a malformed request.
    r.playerID = request->playerID ? request->playerID : "";
    // A null bundle ID leaves the optional unset and the comparison is skipped; an empty text
    // counts as a named ID and is compared.
    if (request->bundleID) r.bundleID = std::string(request->bundleID);
    r.publicKeyURL = request->publicKeyURL ? request->publicKeyURL : "";
    // With a null pointer the length is ignored and the bytes stay empty, which verify refuses.
    if (request->signature)
        r.signature.assign(request->signature, request->signature + request->signatureLength);
    if (request->salt) r.salt.assign(request->salt, request->salt + request->saltLength);
    r.timestamp = request->timestamp;
    return answer(verifier->verifier.verify(r), detail);
}

QZVerifyResult QZVerifier_CheckJSON(QZVerifier* verifier, const char* json, char** detail) {
    if (verifier == nullptr || json == nullptr)
        return answer({QZVERIFY_MALFORMED_REQUEST, "no verifier or no JSON"}, detail);
    return answer(verifier->verifier.verifyJSON(json), detail);
}

void QZVerify_Free(void* pointer) {
    std::free(pointer);
}

}  // extern "C"
