// The simulated platform's signing keys: a world that makes its own key gets new key pairs, or with
// shareKeyPairs the process's, made once (making a pair takes hundreds of milliseconds, and a host
// may load many worlds); its certificates are its own either way.

#include <gtest/gtest.h>

#include <string>

#include "QZMacCoreSim.h"
#include "platform/sim/Signing.h"

namespace {

using platform::Bytes;

constexpr int64_t kMarch2024 = 1709726400;
constexpr int64_t kYear = 365 * 24 * 60 * 60;

// RSASSA-PKCS1-v1_5 is deterministic: the same signature over the same bytes is the same key.
Bytes SignatureOf(const platform::sim::IdentityKey& key) {
    const Bytes message{'T', ':', '_', 'a', 'n', 'n', 0x00, 0x01, 0xff};
    Bytes signature;
    std::string error;
    EXPECT_TRUE(key.sign(message, signature, error)) << error;
    EXPECT_EQ(signature.size(), 256u);
    return signature;
}

TEST(SimIdentityKeys, SharedKeyPairsAreTheProcesssAndTheCertificatesEachCallsOwn) {
    if (!platform::sim::signingAvailable())
        GTEST_SKIP() << "this build answers with the unsigned placeholder";
    std::string error;
    const auto shared = platform::sim::identityKeyOnSharedPairs(kMarch2024, error);
    ASSERT_NE(shared, nullptr) << error;
    const auto sharedLater = platform::sim::identityKeyOnSharedPairs(kMarch2024 + 2 * kYear, error);
    ASSERT_NE(sharedLater, nullptr) << error;
    const auto own = platform::sim::generateIdentityKey(kMarch2024, error);
    ASSERT_NE(own, nullptr) << error;

    EXPECT_EQ(SignatureOf(*shared), SignatureOf(*sharedLater));
    EXPECT_NE(SignatureOf(*shared), SignatureOf(*own));
    EXPECT_NE(shared->certificateDER(), sharedLater->certificateDER());
    ASSERT_TRUE(shared->authorityPEM() && sharedLater->authorityPEM());
    EXPECT_NE(*shared->authorityPEM(), *sharedLater->authorityPEM());
}

TEST(SimIdentityKeys, AWorldSharesKeyPairsOnlyWhenItMakesThem) {
    struct Case {
        const char* identity;
        const char* error;  // null: accepted
    };
    const Case cases[] = {
        {R"({"shareKeyPairs": true})", nullptr},
        {R"({"shareKeyPairs": false})", nullptr},
        {R"({"shareKeyPairs": 1})", "localPlayer.identityVerification.shareKeyPairs: expected a boolean"},
        {R"({"shareKeyPairs": true, "signingKey": "k", "certificate": "c"})",
         "localPlayer.identityVerification.shareKeyPairs: a world that gives its signingKey makes no key "
         "pairs "
         "to share"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.identity);
        const std::string world =
            std::string(R"({"localPlayer": {"identityVerification": )") + c.identity + "}}";
        EXPECT_EQ(QZSim_LoadWorld(world.c_str()), c.error == nullptr ? 1 : 0);
        EXPECT_STREQ(QZSim_LastError(), c.error == nullptr ? "" : c.error);
    }
    QZSim_LoadWorld(nullptr);
}

}  // namespace
