#include <algorithm>
#include <utility>

#include "platform/sim/Image.h"
#include "platform/sim/Objects.h"

namespace platform::sim {

namespace {

constexpr const char* kAuthenticateHandlerRun = "authenticateHandler";

}  // namespace

const char* signInModeName(SignInMode mode) {
    switch (mode) {
        case SignInMode::Silent: return "silent";
        case SignInMode::ViewController: return "viewController";
        case SignInMode::Error: return "error";
        case SignInMode::Never: return "never";
    }
    return "silent";
}

template <class Base>
void PlayerObject<Base>::loadPhotoForSize(int64_t photoSize, ImageHandler completionHandler) {
    static constexpr const char* kOperation = "loadPhotoForSize";
    ErrorPtr error = m_world->precheck(kOperation);
    if (!error && photoSize != 0 && photoSize != 1) error = invalidParameterError();
    ImagePtr image;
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

template class PlayerObject<Player>;
template class PlayerObject<LocalPlayer>;

void SimLocalPlayer::queueHandlerRun(std::function<std::pair<ViewControllerPtr, ErrorPtr>()> prepare) {
    auto self = std::static_pointer_cast<SimLocalPlayer>(shared_from_this());
    m_world->enqueue(kAuthenticateHandlerRun, [self, prepare = std::move(prepare)] {
        auto [viewController, error] = prepare();
        // The handler installed now: installing another one replaces it, as on the platform.
        AuthenticateHandler handler = self->m_handler;
        if (handler) handler(viewController, error);
    });
}

void SimLocalPlayer::setAuthenticateHandler(AuthenticateHandler handler) {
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
                m_world->pendingSignIn = viewController;
                return {viewController, nullptr};
            }
            case SignInMode::Error:
                authenticated = false;
                return {nullptr, signInError ? signInError : cancelledError()};
            case SignInMode::Never: break;
        }
        return {nullptr, nullptr};
    });
}

void SimLocalPlayer::verify(const char* operation, IdentityVerificationHandler completionHandler) {
    ErrorPtr error = m_world->precheck(operation);
    if (!error) error = identity.error;
    IdentityVerification answer = identity;
    m_world->enqueue(operation, [completionHandler = std::move(completionHandler), answer, error] {
        if (!completionHandler) return;
        if (error) {
            completionHandler(std::nullopt, std::nullopt, std::nullopt, 0, error);
        } else {
            completionHandler(answer.publicKeyURL, answer.signature, answer.salt, answer.timestamp, nullptr);
        }
    });
}

void SimLocalPlayer::fetchItemsForIdentityVerificationSignature(IdentityVerificationHandler completionHandler) {
    verify("fetchItemsForIdentityVerificationSignature", std::move(completionHandler));
}

void SimLocalPlayer::generateIdentityVerificationSignature(IdentityVerificationHandler completionHandler) {
    verify("generateIdentityVerificationSignature", std::move(completionHandler));
}

}  // namespace platform::sim
