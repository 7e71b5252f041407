// The built-in fetcher: libcurl, restricted to the URL's own scheme, without redirects (a redirect
// could leave the allowed hosts), with short time limits and a size limit. Over HTTP only a 200 with
// a body is a certificate: a redirect's or a 204's body is not the file the URL names.

#include <curl/curl.h>

#include <cstdlib>
#include <mutex>
#include <string>

#include "verify/Verifier.h"

namespace qzverify {

namespace {

// The limit is inclusive: a body of exactly 65536 bytes passes. The error text in curlFetch states
// the same size, so change both together.
constexpr size_t kMaxBody = 64 * 1024;

// Links the callbacks to curlFetch. It lives on that function's stack, which is enough because
// curl_easy_perform returns only after the last callback.
struct Transfer {
    Fetched* fetched;
    bool tooLarge = false;
};

// libcurl may deliver the body in several pieces. Returning fewer bytes than it offered aborts the
// transfer.
size_t onBody(char* data, size_t size, size_t count, void* context) {
    auto* transfer = static_cast<Transfer*>(context);
    const size_t bytes = size * count;
    // Tested before appending, so the body never grows past the limit here: with 60000 bytes held,
    // a piece of 6000 is refused. Bytes already in the body when the fetch starts count too.
    if (transfer->fetched->body.size() + bytes > kMaxBody) {
        transfer->tooLarge = true;
        return 0;
    }
    transfer->fetched->body.insert(transfer->fetched->body.end(), data, data + bytes);
    return bytes;
}

// Cache-Control: no-store or no-cache keep nothing; max-age=N keeps N seconds.
size_t onHeader(char* data, size_t size, size_t count, void* context) {
    auto* transfer = static_cast<Transfer*>(context);
    // The header data has no terminating null; the copy supplies the one strtoll needs.
    std::string line(data, size * count);
    for (char& c : line) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    if (line.rfind("cache-control:", 0) == 0) {
        if (line.find("no-store") != std::string::npos || line.find("no-cache") != std::string::npos) {
            transfer->fetched->maxAgeSeconds = 0;
        } else if (const size_t at = line.find("max-age="); at != std::string::npos) {
            // Skips the 8 characters of "max-age="; strtoll stops at the first non-digit, so
            // "max-age=300, public" gives 300.
            transfer->fetched->maxAgeSeconds = std::strtoll(line.c_str() + at + 8, nullptr, 10);
        }
    }
    return size * count;
}

}  // namespace

bool curlFetch(const std::string& url, Fetched& fetched, std::string& error) {
    static std::once_flag initialised;
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    CURL* curl = curl_easy_init();
    if (curl == nullptr) {
        error = "libcurl could not start a transfer";
        return false;
    }
    const std::string scheme = url.substr(0, url.find(':'));
    Transfer transfer{&fetched};
    char message[CURL_ERROR_SIZE] = "";
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, scheme.c_str());
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for its timeouts, which matters when several threads fetch.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 5L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
    // Statuses of 400 and above become a libcurl error, so the status checks below see only lower
    // ones.
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, message);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    // Must be read before the cleanup frees the handle.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    // Comes before the code check, since the abort from onBody would otherwise be reported as a
    // generic write error.
    if (transfer.tooLarge) {
        error = "more than 64 KiB at " + url;
        return false;
    }
    if (code != CURLE_OK) {
        // libcurl may leave the buffer empty, so the code's general text stands in.
        error = message[0] ? message : curl_easy_strerror(code);
        return false;
    }
    std::string lowered = scheme;
    for (char& c : lowered) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    // Other schemes, such as file, have no HTTP status and skip these checks, so an empty file
    // succeeds here.
    if (lowered == "http" || lowered == "https") {
        if (status >= 300 && status < 400) {
            error = "the server answered " + std::to_string(status) +
                    " (a redirect, which is not followed) for " + url;
            return false;
        }
        if (status != 200) {
            error = "the server answered " + std::to_string(status) + ", not 200, for " + url;
            return false;
        }
        if (fetched.body.empty()) {
            error = "the server answered 200 with no body for " + url;
            return false;
        }
    }
    return true;
}

}  // namespace qzverify
