#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/sim/Identity.h"
#include "platform/sim/Image.h"
#include "platform/sim/Objects.h"
#include "platform/sim/Sim.h"

namespace platform::sim {

namespace {

constexpr const char* kAuthenticateHandlerRun = "authenticateHandler";
// The world's clock counts seconds from 2001, so this is added to reach Unix time: a clock of 0 is
// 978307200 seconds since 1970.
constexpr double kSecondsFrom1970To2001 = 978307200;

}  // namespace

const char* signInModeName(SignInMode mode) {
    switch (mode) {
        case SignInMode::Silent: return "silent";
        case SignInMode::ViewController: return "viewController";
        case SignInMode::Error: return "error";
        case SignInMode::Never: return "never";
    }
    // Reached by a value outside the four enumerators, which then reads like Silent.
    return "silent";
}

template <class Base>
void PlayerObject<Base>::loadPhotoForSize(int64_t photoSize, ImageHandler completionHandler) {
    static constexpr const char* kOperation = "loadPhotoForSize";
    // precheck may use up an injected failure, so it is called once per request. It comes before
    // the size check, so an injected failure wins over a bad size.
    ErrorPtr error = m_world->precheck(kOperation);
    if (!error && photoSize != 0 && photoSize != 1) error = invalidParameterError();
    ImagePtr image;
    // A player without a photo is answered with neither image nor error. Halving rounds down but
    // stays at least 1: a width of 101 gives 50, a width of 1 stays 1.
    if (!error && m_info.photo) {
        // The small photo is half the normal size.
        const int64_t width = photoSize == 0 ? std::max<int64_t>(1, m_info.photo->width / 2) : m_info.photo->width;
        const int64_t height = photoSize == 0 ? std::max<int64_t>(1, m_info.photo->height / 2) : m_info.photo->height;
        image = std::make_shared<SimImage>(width, height, "photo:" + m_key);
    }
    m_world->enqueue(kOperation, [completionHandler = std::move(completionHandler), image, error] {
        if (completionHandler) completionHandler(error ? nullptr : image, error);
    });
}

// The member templates are defined in this source file, so both player kinds are instantiated here
// for other sources to link against.
template class PlayerObject<Player>;
template class PlayerObject<LocalPlayer>;

void SimLocalPlayer::queueHandlerRun(std::function<std::pair<ViewControllerPtr, ErrorPtr>()> prepare) {
    // The queued run holds a reference to the player. The callback passed by
    // setAuthenticateHandler captures a plain this, which stays valid because of it.
    auto self = std::static_pointer_cast<SimLocalPlayer>(shared_from_this());
    m_world->enqueue(kAuthenticateHandlerRun, [self, prepare = std::move(prepare)] {
        // The sign-in step runs even if the handler was removed meanwhile, so a silent sign-in
        // still takes effect.
        auto [viewController, error] = prepare();
        // The handler installed now: installing another one replaces it, as on the platform.
        AuthenticateHandler handler = self->m_handler;
        if (handler) handler(viewController, error);
    });
}

void SimLocalPlayer::setAuthenticateHandler(AuthenticateHandler handler) {
    // An empty handler removes the old one and queues nothing. Two installs before a pump queue
    // two runs, and both call the later handler.
    m_handler = std::move(handler);
    if (!m_handler) return;
    if (!authenticated && signIn == SignInMode::Never) return;
    // What the run reports is decided when it runs: the state may change in between.
    queueHandlerRun([this]() -> std::pair<ViewControllerPtr, ErrorPtr> {
        if (authenticated) return {nullptr, nullptr};
        switch (signIn) {
            case SignInMode::Silent:
                authenticated = true;
                return {nullptr, nullptr};
            case SignInMode::ViewController: {
                auto viewController = std::make_shared<SimSignInViewController>(m_world);
                // The player stays unauthenticated here; the world keeps the controller as the
                // sign-in in progress.
                m_world->pendingSignIn = viewController;
                return {viewController, nullptr};
            }
            case SignInMode::Error:
                authenticated = false;
                return {nullptr, signInError ? signInError : cancelledError()};
            // Reached when the mode became Never after the run was queued: the handler then gets
            // neither controller nor error.
            case SignInMode::Never: break;
        }
        return {nullptr, nullptr};
    });
}

void SimLocalPlayer::verify(const char* operation, IdentityVerificationHandler completionHandler,
                            const std::optional<std::string>& signedID) {
    ErrorPtr error = m_world->precheck(operation);
    if (!error) error = identity.error;
    IdentityVerification answer = identity;
    if (!error && !identity.fixed) {
        // Signed now, at the world's clock in milliseconds since 1970.
        const double milliseconds = std::round((m_world->now + kSecondsFrom1970To2001) * 1000);
        answer.timestamp = milliseconds > 0 ? static_cast<uint64_t>(milliseconds) : 0;
        if (!m_world->identitySigner) m_world->identitySigner = std::make_shared<IdentitySigner>();
        SignedIdentity signature;
        error = m_world->identitySigner->sign(signedID.value_or(""), m_world->machine.bundleIdentifier.value_or(""),
                                              answer.timestamp, m_world->now, signature);
        answer.publicKeyURL = std::move(signature.publicKeyURL);
        answer.signature = std::move(signature.signature);
        answer.salt = std::move(signature.salt);
    }
    std::weak_ptr<World> madeIn = m_world;
    m_world->enqueue(operation, [completionHandler = std::move(completionHandler), answer, error, madeIn] {
        if (!completionHandler) return;
        // Its world was replaced before it answered: installWorld runs it then.
        if (madeIn.lock() != sim().world) {
            completionHandler(std::nullopt, std::nullopt, std::nullopt, 0, identityRequestCutOffError());
        } else if (error) {
            completionHandler(std::nullopt, std::nullopt, std::nullopt, 0, error);
        } else {
            completionHandler(answer.publicKeyURL, answer.signature, answer.salt, answer.timestamp, nullptr);
        }
    });
}

void SimLocalPlayer::fetchItemsForIdentityVerificationSignature(IdentityVerificationHandler completionHandler) {
    // Game Center signs the team player ID here, the legacy player ID in the older request.
    verify("fetchItemsForIdentityVerificationSignature", std::move(completionHandler), m_info.teamPlayerID);
}

void SimLocalPlayer::generateIdentityVerificationSignature(IdentityVerificationHandler completionHandler) {
    verify("generateIdentityVerificationSignature", std::move(completionHandler), m_info.playerID);
}

}  // namespace platform::sim
