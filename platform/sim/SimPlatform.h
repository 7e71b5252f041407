/*
 * Declares the one concrete class through which the simulator answers Foundation, AppKit, GameKit
 * and StoreKit calls. It has no data members, so what it answers from lives outside it. Getters
 * and factories return their result directly, while loads, submissions and reports return nothing
 * and take a completion handler for the outcome.
 */
#pragma once
// The platform of this machine: every framework call answered by the world in force.

#include "platform/Platform.h"

namespace platform::sim {

// Each method is marked override, so a signature changed in Platform stops the build here instead
// of leaving a call without its answer.
class SimPlatform final : public Platform {
public:
    // Foundation
    bool isOperatingSystemAtLeastVersion(OSVersion version) override;
    void log(const std::string& line) override;
    std::optional<std::string> mainBundleIdentifier() override;
    // Unlike the optional getters around it, this has no absent value: the return type cannot tell
    // a missing version from a number.
    uint32_t mainBundleVersionNumber() override;
    std::optional<std::string> currentLocaleIdentifier() override;
    std::optional<std::string> currentLocaleCountryCode() override;
    std::vector<std::string> preferredLanguages() override;
    NotificationCenter& defaultCenter() override;
    std::optional<std::string> URLForUbiquityContainerIdentifier() override;
    std::shared_ptr<KeyValueStore> defaultKeyValueStore() override;

    // AppKit
    WindowPtr mainWindow() override;

    // GameKit
    LocalPlayerPtr localPlayer() override;
    void loadPlayersForIdentifiers(const std::vector<std::string>& identifiers, PlayersHandler completionHandler) override;
    // No list and an empty list are different arguments here, which is why the vector is wrapped
    // in an optional.
    void loadLeaderboardsWithIDs(const std::optional<std::vector<std::string>>& leaderboardIDs,
                                 LeaderboardsHandler completionHandler) override;
    void loadLeaderboards(LeaderboardsHandler completionHandler) override;
    void submitScore(int64_t score, uint64_t context, const PlayerPtr& player,
                     const std::vector<std::string>& leaderboardIDs, ErrorHandler completionHandler) override;
    LeaderboardQueryPtr newLeaderboardQuery() override;
    LeaderboardQueryPtr newLeaderboardQueryWithPlayers(const std::vector<PlayerPtr>& players) override;
    ScorePtr newScore(const std::string& leaderboardIdentifier, const PlayerPtr& player) override;
    // Takes score objects such as newScore makes, each for one leaderboard, where submitScore
    // sends one number to a list of leaderboards.
    void reportScores(const std::vector<ScorePtr>& scores, ErrorHandler completionHandler) override;
    AchievementPtr newAchievement(const std::string& identifier) override;
    void reportAchievements(const std::vector<AchievementPtr>& achievements, ErrorHandler completionHandler) override;
    void loadAchievements(AchievementsHandler completionHandler) override;
    void resetAchievements(ErrorHandler completionHandler) override;
    void loadAchievementDescriptions(AchievementDescriptionsHandler completionHandler) override;
    ImagePtr incompleteAchievementImage() override;
    ImagePtr placeholderCompletedAchievementImage() override;
    GameCenterViewControllerPtr newGameCenterViewController() override;
    GameCenterViewControllerPtr newGameCenterViewControllerWithState(int64_t state) override;
    std::shared_ptr<DialogController> sharedDialogController() override;
    std::shared_ptr<AccessPoint> sharedAccessPoint() override;
    std::shared_ptr<Matchmaker> sharedMatchmaker() override;

    // StoreKit
    void requestReview() override;
};

}  // namespace platform::sim
