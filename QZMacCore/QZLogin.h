#pragma once
// The login module: the identity-verification record, the account facts, player names, achievement
// reports and the achievements presenter. The exports are in QZMacCore.h; this header gives the
// module's state and internal operations to its own files and to the tests.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "QZMacCore.h"
#include "QZMacCore/PluginError.h"
#include "platform/GameKit.h"

namespace qz {

// Presents the platform's achievements page and is its view controller's delegate; from macOS 26 it
// opens the page through the access point and observes it to learn that the page closed.
class AchievementHelper : public platform::GameCenterControllerDelegate,
                          public platform::AccessPointObserver,
                          public std::enable_shared_from_this<AchievementHelper> {
  public:
    ~AchievementHelper() override;
    void showAchievementsUI();
    void gameCenterViewControllerDidFinish(
        const platform::GameCenterViewControllerPtr& gameCenterViewController) override;
    void accessPointIsPresentingGameCenterDidChange(bool isPresentingGameCenter) override;

  private:
    std::shared_ptr<platform::AccessPoint> m_accessPoint;  // observed while a triggered page may be up
    bool m_sawPresenting = false;
};

// Reports progress on an achievement for the signed-in player; reported runs with the platform's
// answer. A report that cannot start runs nothing and says why.
struct AchievementRefusal {
    PluginErrorCode code;
    const char* description;
};
std::optional<AchievementRefusal> ReportAchievement(const char* identifier, float percentComplete,
                                                   std::function<void(const platform::ErrorPtr& error)> reported);

namespace login {

// An identity-verification request is still running (or the outcome of the last one is not recorded).
extern bool s_isBusy;
// Verification requests started and not yet completed; busy stays true while any is outstanding.
extern int32_t s_outstandingRequests;
// The account id is the game player ID (true) or the team player ID (false).
extern bool s_useGamePlayerID;
// The one record, zero at load, never moved and never freed.
extern AuthenticationData* const s_authenticationData;
extern std::string s_previousErrorDomain;
extern int32_t s_previousErrorCode;
// The achievements presenter: absent until the first QZShowAchievementPage, released when its view finishes.
extern std::shared_ptr<AchievementHelper> m_wrapper;

// Outcome codes of a verification request, in ERROR_DOMAIN_QZLOGIN.
inline constexpr int32_t kLoginSucceeded = 0;
inline constexpr int32_t kLoginNotAuthenticated = 1;
inline constexpr int32_t kLoginPlatformError = 3;

// Records the outcome and ends the busy state once no request is outstanding. When notify is true it
// composes the outcome's text (domain, line feed, code, and line feed and account id when there is
// one) and returns it; nothing sends that text to the game.
std::optional<std::string> LoginRequestResult(const std::string& domain, int32_t code, bool notify);

// The platform's answer to one verification request: resets the record, then fills it.
void CompletionHandler(std::optional<std::string> publicKeyUrl, std::optional<platform::Bytes> signature,
                       std::optional<platform::Bytes> salt, uint64_t timestamp, platform::ErrorPtr error);

// The account id by the rules of the running system and s_useGamePlayerID; absent when not signed in.
std::optional<std::string> AccountId();

// A player's id by the same rules (no sign-in test).
std::optional<std::string> PlayerAccountId(const platform::PlayerPtr& player);

}  // namespace login

}  // namespace qz
