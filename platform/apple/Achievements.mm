// GameKit on a Mac: achievements and their descriptions. Reports, the player's progress, the game's
// descriptions with their images and placeholders, and the reset. Members newer than the oldest
// system answer absent where the running macOS lacks them.

#import <AppKit/AppKit.h>
#import <Foundation/Foundation.h>
#import <GameKit/GameKit.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/apple/ApplePlatform.h"
#include "platform/apple/Conversions.h"
#include "platform/apple/Guard.h"
#include "platform/apple/MainThread.h"
#include "platform/apple/Objects.h"

namespace platform::apple {

namespace {

class AppleAchievement final : public Achievement, public Backed {
public:
    explicit AppleAchievement(GKAchievement* _Nonnull achievement) : m_achievement(achievement) {}
    id _Nullable object() const override { return m_achievement; }

    std::string identifier() const override { return toString(m_achievement.identifier).value_or(std::string()); }
    void setPercentComplete(double percentComplete) override { m_achievement.percentComplete = percentComplete; }
    double percentComplete() const override { return m_achievement.percentComplete; }
    void setShowsCompletionBanner(bool showsCompletionBanner) override {
        m_achievement.showsCompletionBanner = showsCompletionBanner ? YES : NO;
    }
    bool showsCompletionBanner() const override { return m_achievement.showsCompletionBanner != NO; }
    bool isCompleted() const override { return m_achievement.completed != NO; }
    // Declared nonnull; an answer without one reads as absent rather than as 2001.
    OptionalDate lastReportedDate() const override { return toDate(m_achievement.lastReportedDate); }
    PlayerPtr player() const override { return wrapPlayer(m_achievement.player); }

private:
    GKAchievement* _Nonnull m_achievement;
};

AchievementPtr wrapAchievement(id _Nullable object) {
    if (![object isKindOfClass:[GKAchievement class]]) return nullptr;
    return std::make_shared<AppleAchievement>((GKAchievement*)object);
}

// A dictionary of texts, in the order of its keys; entries that are not texts are left out.
std::vector<std::pair<std::string, std::string>> toTextPairs(NSDictionary* _Nullable dictionary) {
    std::vector<std::pair<std::string, std::string>> pairs;
    if (![dictionary isKindOfClass:[NSDictionary class]]) return pairs;
    NSArray* keys = dictionary.allKeys;
    for (NSUInteger i = 0; i < keys.count; ++i) {
        id key = [keys objectAtIndex:i];
        std::optional<std::string> name = toString(key);
        std::optional<std::string> value = toString([dictionary objectForKey:key]);
        if (name && value) pairs.emplace_back(*name, *value);
    }
    return pairs;
}

class AppleAchievementDescription final : public AchievementDescription, public Backed {
public:
    explicit AppleAchievementDescription(GKAchievementDescription* _Nonnull description)
        : m_description(description) {}
    id _Nullable object() const override { return m_description; }

    std::optional<std::string> identifier() const override { return toString(m_description.identifier); }
    std::optional<std::string> groupIdentifier() const override { return toString(m_description.groupIdentifier); }
    std::optional<std::string> title() const override { return toString(m_description.title); }
    std::optional<std::string> achievedDescription() const override {
        return toString(m_description.achievedDescription);
    }
    std::optional<std::string> unachievedDescription() const override {
        return toString(m_description.unachievedDescription);
    }
    int64_t maximumPoints() const override { return m_description.maximumPoints; }
    bool isHidden() const override { return m_description.hidden != NO; }
    bool isReplayable() const override { return m_description.replayable != NO; }

    std::optional<double> rarityPercent() const override {
        if (@available(macOS 14.0, *)) {
            NSNumber* rarity = m_description.rarityPercent;
            if ([rarity isKindOfClass:[NSNumber class]]) return rarity.doubleValue;
        }
        return std::nullopt;
    }
    std::optional<int64_t> releaseState() const override {
        if (@available(macOS 15.4, *)) return static_cast<int64_t>(m_description.releaseState);
        return std::nullopt;
    }
    std::optional<std::string> activityIdentifier() const override {
        if (@available(macOS 26.0, *)) return toString(m_description.activityIdentifier);
        return std::nullopt;
    }
    std::optional<std::vector<std::pair<std::string, std::string>>> activityProperties() const override {
        if (@available(macOS 26.0, *)) return toTextPairs(m_description.activityProperties);
        return std::nullopt;
    }

    void loadImage(ImageHandler completionHandler) override {
        auto done = completion(std::move(completionHandler));
        GKAchievementDescription* description = m_description;
        const auto raised = guarded("[GKAchievementDescription loadImageWithCompletionHandler:]", ^{
            [description loadImageWithCompletionHandler:^(NSImage* image, NSError* error) {
                onMainQueue(^{
                    (void)description;
                    ErrorPtr failure = toError(error);
                    done->run(failure ? nullptr : wrapImage(image), failure);
                });
            }];
        });
        if (raised) answerLater(done, ImagePtr(), raisedGameKitError(*raised));
    }

private:
    GKAchievementDescription* _Nonnull m_description;
};

AchievementDescriptionPtr wrapDescription(id _Nullable object) {
    if (![object isKindOfClass:[GKAchievementDescription class]]) return nullptr;
    return std::make_shared<AppleAchievementDescription>((GKAchievementDescription*)object);
}

}  // namespace

// ---- The framework -------------------------------------------------------------------------------

AchievementPtr ApplePlatform::newAchievement(const std::string& identifier) {
    GKAchievement* achievement = [[GKAchievement alloc] initWithIdentifier:toNSString(identifier)];
    return achievement ? std::make_shared<AppleAchievement>(achievement) : nullptr;
}

void ApplePlatform::reportAchievements(const std::vector<AchievementPtr>& achievements,
                                       ErrorHandler completionHandler) {
    auto done = completion(std::move(completionHandler));
    NSMutableArray<GKAchievement*>* gameKitAchievements = [NSMutableArray arrayWithCapacity:achievements.size()];
    for (const AchievementPtr& achievement : achievements) {
        GKAchievement* gameKitAchievement = objectOf<GKAchievement>(achievement);
        if (!gameKitAchievement) {
            answerLater(done, gameKitError(kGKErrorInvalidParameter, "Achievements are reported as GameKit made them."));
            return;
        }
        guarded("[NSMutableArray addObject:]", ^{
            [gameKitAchievements addObject:gameKitAchievement];
        });
    }
    const auto raised = guarded("[GKAchievement reportAchievements:withCompletionHandler:]", ^{
        [GKAchievement reportAchievements:gameKitAchievements
                    withCompletionHandler:^(NSError* error) {
                        onMainQueue(^{
                            done->run(toError(error));
                        });
                    }];
    });
    if (raised) answerLater(done, raisedGameKitError(*raised));
}

void ApplePlatform::loadAchievements(AchievementsHandler completionHandler) {
    auto done = completion(std::move(completionHandler));
    const auto raised = guarded("[GKAchievement loadAchievementsWithCompletionHandler:]", ^{
        [GKAchievement loadAchievementsWithCompletionHandler:^(NSArray<GKAchievement*>* list, NSError* error) {
            onMainQueue(^{
                ErrorPtr failure = toError(error);
                if (failure) {
                    done->run(std::nullopt, failure);
                    return;
                }
                done->run(wrapEach(list, [](id object) { return wrapAchievement(object); }), nullptr);
            });
        }];
    });
    if (raised) answerLater(done, std::optional<std::vector<AchievementPtr>>(), raisedGameKitError(*raised));
}

void ApplePlatform::resetAchievements(ErrorHandler completionHandler) {
    auto done = completion(std::move(completionHandler));
    const auto raised = guarded("[GKAchievement resetAchievementsWithCompletionHandler:]", ^{
        [GKAchievement resetAchievementsWithCompletionHandler:^(NSError* error) {
            onMainQueue(^{
                done->run(toError(error));
            });
        }];
    });
    if (raised) answerLater(done, raisedGameKitError(*raised));
}

void ApplePlatform::loadAchievementDescriptions(AchievementDescriptionsHandler completionHandler) {
    auto done = completion(std::move(completionHandler));
    const auto raised = guarded("[GKAchievementDescription loadAchievementDescriptionsWithCompletionHandler:]", ^{
        [GKAchievementDescription loadAchievementDescriptionsWithCompletionHandler:^(
                                      NSArray<GKAchievementDescription*>* list, NSError* error) {
            onMainQueue(^{
                // Apple may pass what it loaded before an error as well: an error is a failure here.
                ErrorPtr failure = toError(error);
                if (failure) {
                    done->run(std::nullopt, failure);
                    return;
                }
                done->run(wrapEach(list, [](id object) { return wrapDescription(object); }), nullptr);
            });
        }];
    });
    if (raised) {
        answerLater(done, std::optional<std::vector<AchievementDescriptionPtr>>(), raisedGameKitError(*raised));
    }
}

ImagePtr ApplePlatform::incompleteAchievementImage() {
    return wrapImage(onMainThreadNow(^NSImage* {
        return [GKAchievementDescription incompleteAchievementImage];
    }));
}

ImagePtr ApplePlatform::placeholderCompletedAchievementImage() {
    return wrapImage(onMainThreadNow(^NSImage* {
        return [GKAchievementDescription placeholderCompletedAchievementImage];
    }));
}

}  // namespace platform::apple
