// The simulated notification centre beyond its basic contract: registration order survives the index
// growing, tokens of another centre are unknown, and an observer's action is let go of once it can no
// longer run (removed or forgotten, and no token left), never while a post is running it.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/sim/NotificationCenter.h"

namespace {

using platform::Notification;
using platform::ObserverToken;
using platform::sim::SimNotificationCenter;
using Strings = std::vector<std::string>;

TEST(SimNotificationCenterIndexTest, RegistrationOrderSurvivesTheIndexGrowing) {
    SimNotificationCenter center;
    std::vector<int> others(300);
    int a = 0;
    Strings heard;
    auto record = [&heard](std::string who) {
        return [&heard, who](const Notification&) { heard.push_back(who); };
    };
    Strings expected;
    // Observers of a and of any sender, interleaved with many of other senders, so that the index
    // grows several times between them.
    for (int i = 0; i < 40; ++i) {
        const std::string who = (i % 3 == 0 ? "any" : "a") + std::to_string(i);
        center.addObserverForName("N", i % 3 == 0 ? nullptr : &a, record(who));
        expected.push_back(who);
        for (int k = 0; k < 7; ++k)
            center.addObserverForName("N", &others[(i * 7 + k) % others.size()], record("x"));
        center.addObserverForName("Other", &a, record("other"));
    }
    EXPECT_EQ(center.observerCount(), 40u * 9u);

    center.postNotification("N", &a, {});
    EXPECT_EQ(heard, expected);
    heard.clear();
    center.postNotification("Unknown", &a, {});
    EXPECT_EQ(heard, Strings{});
}

TEST(SimNotificationCenterIndexTest, ATokenOfAnotherCentreIsUnknown) {
    SimNotificationCenter center;
    SimNotificationCenter other;
    int sender = 0;
    int heard = 0;
    center.addObserverForName("N", &sender, [&heard](const Notification&) { ++heard; });
    ObserverToken foreign = other.addObserverForName("N", &sender, [](const Notification&) {});

    center.removeObserver(foreign, "N", &sender);
    center.removeObserver(foreign, "", nullptr);
    center.postNotification("N", &sender, {});
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(center.observerCount(), 1u);
    EXPECT_EQ(other.observerCount(), 1u);
}

TEST(SimNotificationCenterIndexTest, AnActionIsLetGoOfOnceItCanNoLongerRun) {
    auto captured = std::make_shared<int>(0);
    auto action = [captured](const Notification&) { ++*captured; };
    int sender = 0;
    {
        SimNotificationCenter center;
        // Removed: gone as soon as the caller's token goes.
        ObserverToken removed = center.addObserverForName("N", &sender, action);
        center.removeObserver(removed, "N", &sender);
        EXPECT_EQ(captured.use_count(), 3);  // here, in action, in the removed registration
        removed.reset();
        EXPECT_EQ(captured.use_count(), 2);

        // Registered with no token kept: the centre holds it until it is forgotten.
        center.addObserverForName("N", &sender, action);
        center.postNotification("N", &sender, {});
        EXPECT_EQ(*captured, 1);
        EXPECT_EQ(captured.use_count(), 3);
        center.clear();
        EXPECT_EQ(captured.use_count(), 2);
        center.postNotification("N", &sender, {});
        EXPECT_EQ(*captured, 1);
    }
    EXPECT_EQ(captured.use_count(), 2);

    // Still registered when the centre goes: let go of with the last token.
    auto center = std::make_unique<SimNotificationCenter>();
    ObserverToken kept = center->addObserverForName("N", &sender, action);
    center->addObserverForName("N", nullptr, action);
    EXPECT_EQ(captured.use_count(), 4);
    center.reset();
    EXPECT_EQ(captured.use_count(), 3);
    kept.reset();
    EXPECT_EQ(captured.use_count(), 2);
}

TEST(SimNotificationCenterIndexTest, AnActionRemovingItselfAndGrowingTheIndexRunsToItsEnd) {
    SimNotificationCenter center;
    int sender = 0;
    std::vector<int> more(100);
    Strings heard;
    ObserverToken self;
    self = center.addObserverForName("N", &sender, [&, text = std::string(100, 's')](const Notification&) {
        center.removeObserver(self, "N", &sender);
        self.reset();
        // The index grows while this post runs; the registrations made now do not run in it.
        for (int& other : more)
            center.addObserverForName("N", &other, [&](const Notification&) { heard.push_back("x"); });
        center.addObserverForName("N", &sender, [&](const Notification&) { heard.push_back("late"); });
        heard.push_back(text.substr(0, 4));  // the action's own state is still there
    });
    center.addObserverForName("N", &sender, [&](const Notification&) { heard.push_back("second"); });

    center.postNotification("N", &sender, {});
    EXPECT_EQ(heard, (Strings{"ssss", "second"}));
    heard.clear();
    center.postNotification("N", &sender, {});
    EXPECT_EQ(heard, (Strings{"second", "late"}));
}

}  // namespace
