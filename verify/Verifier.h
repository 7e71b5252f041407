#pragma once
// The verifier behind QZVerify.h, for C++ servers and for the C interface.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "QZVerify.h"

namespace qzverify {

using Bytes = std::vector<uint8_t>;

struct Request {
    std::string playerID;
    std::optional<std::string> bundleID;
    std::string publicKeyURL;
    Bytes signature;
    Bytes salt;
    uint64_t timestamp = 0;
};

struct Outcome {
    QZVerifyResult result = QZVERIFY_VALID;
    std::string detail;
};

struct Fetched {
    Bytes body;
    std::optional<int64_t> maxAgeSeconds;  // absent: the server said nothing
};
using Fetcher = std::function<bool(const std::string& url, Fetched& fetched, std::string& error)>;
using Clock = std::function<uint64_t()>;  // milliseconds since 1970

// The built-in fetcher: libcurl, the URL's own scheme only, no redirects, ten seconds, 64 KiB.
bool curlFetch(const std::string& url, Fetched& fetched, std::string& error);

// Reads the JSON a game sends; false with the reason.
bool parseRequest(const std::string& json, Request& request, std::string& error);

class Verifier {
  public:
    explicit Verifier(std::string bundleID);
    ~Verifier();
    Verifier(const Verifier&) = delete;
    Verifier& operator=(const Verifier&) = delete;

    bool trustRootsFile(const std::string& pemPath, std::string& error);
    bool allowOrigin(const std::string& origin, std::string& error);
    bool setWindow(uint64_t maxAgeMilliseconds, uint64_t futureSkewMilliseconds, std::string& error);
    void setClock(Clock clock);
    void setFetcher(Fetcher fetcher);

    Outcome verify(const Request& request);
    Outcome verifyJSON(const std::string& json);

    // How this verifier departs from the production settings, one sentence each (none: production).
    std::vector<std::string> departures() const;

  private:
    struct Origin {
        std::string scheme, host;
        std::optional<std::string> port;
        bool suffix = false;
    };
    struct Cached {
        Bytes body;
        uint64_t expires = 0;
    };
    struct Roots;

    bool fetch(const std::string& url, uint64_t now, Bytes& body, std::string& error);
    Outcome checkURL(const std::string& url) const;

    std::string m_bundleID;
    std::vector<Origin> m_origins;
    std::vector<std::string> m_originTexts;
    std::unique_ptr<Roots> m_roots;
    std::vector<std::string> m_rootFiles;
    uint64_t m_maxAge = 10 * 60 * 1000;
    uint64_t m_skew = 60 * 1000;
    Clock m_clock;
    Fetcher m_fetcher;
    std::mutex m_cacheLock;
    std::map<std::string, Cached> m_cache;
};

}  // namespace qzverify
