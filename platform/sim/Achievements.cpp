// Achievements beyond reporting: the local player's progress as Game Center keeps it, the game's
// descriptions with their images, the two placeholder images and the reset.

#include <algorithm>
#include <utility>

#include "platform/sim/Image.h"
#include "platform/sim/Objects.h"
#include "platform/sim/Sim.h"
#include "platform/sim/SimPlatform.h"
#include "platform/sim/Version.h"

namespace platform::sim {

namespace {

// The size Game Center's own placeholders have on a Mac is not documented; any real bitmap will do.
constexpr int64_t kPlaceholderSide = 128;

}  // namespace

const AchievementInfo* World::findAchievement(const std::string& id) const {
    auto found = std::find_if(achievementInfos.begin(), achievementInfos.end(),
                              [&](const AchievementInfo& info) { return info.id == id; });
    return found == achievementInfos.end() ? nullptr : &*found;
}

AchievementProgress* World::findAchievementProgress(const std::string& id) {
    auto found = std::find_if(achievementProgress.begin(), achievementProgress.end(),
                              [&](const AchievementProgress& p) { return p.identifier == id; });
    return found == achievementProgress.end() ? nullptr : &*found;
}

void World::recordAchievementReport(const std::string& id, double percentComplete, bool showsCompletionBanner) {
    AchievementProgress* progress = findAchievementProgress(id);
    if (!progress) {
        // The first report, whatever its value, makes the achievement the player's (and no longer hidden).
        achievementProgress.push_back({id, percentComplete, now, showsCompletionBanner});
        return;
    }
    // A report that does not raise the kept value changes nothing, its date included.
    if (percentComplete <= progress->percentComplete) return;
    progress->percentComplete = percentComplete;
    progress->lastReportedDate = now;
    progress->showsCompletionBanner = showsCompletionBanner;
}

bool SimAchievementDescription::since(int major, int minor) const {
    return isAtLeast(m_world->machine.version, OSVersion{major, minor, 0});
}

std::optional<double> SimAchievementDescription::rarityPercent() const {
    return since(14, 0) ? m_info.rarityPercent : std::nullopt;
}

std::optional<int64_t> SimAchievementDescription::releaseState() const {
    return since(15, 4) ? std::optional<int64_t>(m_info.releaseState) : std::nullopt;
}

// Apple does not say what an achievement without an activity gives (the members are nonnull): the
// empty text and no properties.
std::optional<std::string> SimAchievementDescription::activityIdentifier() const {
    if (!since(26, 0)) return std::nullopt;
    return m_info.activityIdentifier.value_or(std::string());
}

std::optional<std::vector<std::pair<std::string, std::string>>> SimAchievementDescription::activityProperties() const {
    if (!since(26, 0)) return std::nullopt;
    return m_info.activityProperties;
}

void SimAchievementDescription::loadImage(ImageHandler completionHandler) {
    static constexpr const char* kOperation = "loadImage";
    ErrorPtr error = m_world->precheck(kOperation);
    ImagePtr image;
    if (!error) {
        // The world's current description: an image changed since the load is the one delivered.
        const AchievementInfo* info = m_world->findAchievement(m_info.id);
        if (info && info->image) {
            image = std::make_shared<SimImage>(info->image->width, info->image->height, "achievement:" + m_info.id);
        }
    }
    m_world->enqueue(kOperation, [completionHandler = std::move(completionHandler), image, error] {
        if (completionHandler) completionHandler(error ? nullptr : image, error);
    });
}

void SimPlatform::loadAchievements(AchievementsHandler completionHandler) {
    static constexpr const char* kOperation = "loadAchievements";
    World& w = world();
    ErrorPtr error = w.precheck(kOperation);
    if (!error && w.takeEmptyAnswer(kOperation)) {
        w.enqueue(kOperation, [completionHandler = std::move(completionHandler)] {
            if (completionHandler) completionHandler(std::nullopt, nullptr);
        });
        return;
    }
    std::vector<AchievementPtr> achievements;
    if (!error) {
        // Only what the player has progress in, in the order first reported.
        for (const AchievementProgress& progress : w.achievementProgress) {
            auto achievement = std::make_shared<SimAchievement>(progress.identifier, progress.lastReportedDate,
                                                                w.localPlayer);
            achievement->setPercentComplete(progress.percentComplete);
            achievement->setShowsCompletionBanner(progress.showsCompletionBanner);
            achievements.push_back(std::move(achievement));
        }
    }
    w.enqueue(kOperation, [completionHandler = std::move(completionHandler), achievements = std::move(achievements),
                           error]() mutable {
        if (!completionHandler) return;
        if (error) {
            completionHandler(std::nullopt, error);
        } else {
            completionHandler(std::move(achievements), nullptr);
        }
    });
}

void SimPlatform::resetAchievements(ErrorHandler completionHandler) {
    static constexpr const char* kOperation = "resetAchievements";
    World& w = world();
    ErrorPtr error = w.precheck(kOperation);
    if (!error) {
        w.achievementProgress.clear();
        ++w.achievementResets;
    }
    w.enqueue(kOperation, [completionHandler = std::move(completionHandler), error] {
        if (completionHandler) completionHandler(error);
    });
}

void SimPlatform::loadAchievementDescriptions(AchievementDescriptionsHandler completionHandler) {
    static constexpr const char* kOperation = "loadAchievementDescriptions";
    World& w = world();
    ErrorPtr error = w.precheck(kOperation);
    if (!error && w.takeEmptyAnswer(kOperation)) {
        w.enqueue(kOperation, [completionHandler = std::move(completionHandler)] {
            if (completionHandler) completionHandler(std::nullopt, nullptr);
        });
        return;
    }
    std::vector<AchievementDescriptionPtr> descriptions;
    if (!error) {
        // Every achievement of the game, hidden ones included, with the texts App Store Connect holds;
        // one the world marks hidden is hidden until the player's first report and again after a reset.
        auto self = w.shared_from_this();
        for (const AchievementInfo& info : w.achievementInfos) {
            const bool hidden = info.hidden && !w.findAchievementProgress(info.id);
            descriptions.push_back(std::make_shared<SimAchievementDescription>(self, info, hidden));
        }
    }
    w.enqueue(kOperation, [completionHandler = std::move(completionHandler), descriptions = std::move(descriptions),
                           error]() mutable {
        if (!completionHandler) return;
        if (error) {
            completionHandler(std::nullopt, error);
        } else {
            completionHandler(std::move(descriptions), nullptr);
        }
    });
}

ImagePtr SimPlatform::incompleteAchievementImage() {
    return std::make_shared<SimImage>(kPlaceholderSide, kPlaceholderSide, "achievement-placeholder:incomplete");
}

ImagePtr SimPlatform::placeholderCompletedAchievementImage() {
    return std::make_shared<SimImage>(kPlaceholderSide, kPlaceholderSide, "achievement-placeholder:completed");
}

}  // namespace platform::sim
