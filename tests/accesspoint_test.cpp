// The Game Center access point: availability, showing, hiding, highlights and its frame on screen.

#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "QZMacCore.h"
#include "QZMacCoreSim.h"
#include "support/Timeline.h"

namespace {

using qztest::logErrorLine;

// Drives the exported access point calls against the simulated platform and checks each result
// from up to three sides: the call's return value, the lines it logged, and the simulator's own
// JSON snapshot. Reading the timeline also empties it, so an expectation covers just the calls
// made since the previous one, and an empty list means nothing was logged. The simulator hands the
// snapshot out as C text that the caller must free. It is parsed into an independent JSON value
// first, so freeing it straight afterwards is fine.
nlohmann::json accessPointState() {
    char* text = QZSim_Snapshot();
    nlohmann::json state = nlohmann::json::parse(text);
    std::free(text);
    return state["accessPoint"];
}

// active, location and highlights as one comparable text.
std::string accessPointSummary() {
    // Takes one snapshot, so the three values belong to the same moment. Reading it adds nothing
    // to the timeline, which lets tests call this between log expectations.
    const nlohmann::json ap = accessPointState();
    return std::string(ap["active"].get<bool>() ? "active" : "inactive") + " location " +
           std::to_string(ap["location"].get<int64_t>()) + " highlights " +
           (ap["showHighlights"].get<bool>() ? "on" : "off");
}

// The four getters run in the order written, and each one is a separate call that logs for itself.
// One geometry() before macOS 11 therefore leaves four lines.
std::vector<float> geometry() {
    return {Unity_GetAccessPointOriginX(), Unity_GetAccessPointOriginY(), Unity_GetAccessPointSizeWidth(),
            Unity_GetAccessPointSizeHeight()};
}

// Shared by several calls: the shown query, the highlights setter and the four geometry getters
// all refuse with this text.
const std::string kCantBeAvailable =
    "Device is not on macOS 11 or greater so GameCenter access point can't be available.";
const std::string kCantBeShown =
    "Device is not on macOS 11 or greater so GameCenter access point can't be shown.";
const std::string kCantBeHidden =
    "Device is not on macOS 11 or greater so GameCenter access point can't be hidden.";
const std::string kAlreadyShown = "GameCenter access point is already shown.";
const std::string kAlreadyHidden = "GameCenter access point is already hidden.";

class AccessPoint : public qztest::PluginTest {
  protected:
    // The main window sits away from the screen's origin so that its screen conversion shows.
    const char* initialWorld() const override {
        // Window origin and access point origin differ on both axes, so a swapped axis or a
        // skipped conversion gives a different number.
        return R"({"system": {"mainWindow": {"frame": [100, 200, 1280, 800]}},
                   "accessPoint": {"frame": [20, 30, 48, 40]}})";
    }

    void SetUp() override {
        PluginTest::SetUp();
        SetDevelopmentBuild(1);
    }
};

TEST_F(AccessPoint, AvailableExactlyFromMacOS11) {
    struct Case {
        const char* version;
        uint8_t available;
    };
    // 10.15.7 and 11.0 lie on either side of the boundary. A comparison that looked at the minor
    // number alone would put them in the wrong order.
    const Case cases[] = {{"10.15.7", 0}, {"11.0", 1}, {"14.4.0", 1}};
    for (const Case& c : cases) {
        act(std::string(R"({"action": "setSystemVersion", "version": ")") + c.version + R"("})");
        EXPECT_EQ(Unity_IsAccessPointAvailable(), c.available) << c.version;
    }
    // The availability question itself never logs.
    EXPECT_EQ(timeline(), std::vector<std::string>{});
}

TEST_F(AccessPoint, BeforeMacOS11EveryCallRefusesWithItsOwnLine) {
    act(R"({"action": "setSystemVersion", "version": "10.15.7"})");
    // Taken before the refused calls, so that the comparison after them proves that neither the
    // show nor the highlights call changed the platform's state.
    const std::string before = accessPointSummary();

    EXPECT_EQ(Unity_IsAccessPointShown(), 0);
    EXPECT_EQ(timeline(), std::vector<std::string>{logErrorLine(kCantBeAvailable)});

    Unity_ShowAccessPoint(1, 1);
    EXPECT_EQ(timeline(), std::vector<std::string>{logErrorLine(kCantBeShown)});
    Unity_HideAccessPoint();
    EXPECT_EQ(timeline(), std::vector<std::string>{logErrorLine(kCantBeHidden)});
    Unity_SetShowHighlights(1);
    EXPECT_EQ(timeline(), std::vector<std::string>{logErrorLine(kCantBeAvailable)});
    EXPECT_EQ(accessPointSummary(), before);

    // Minus one in all four values marks an unsupported system. It differs from the zero
    // rectangle, which means supported but without a parent window.
    EXPECT_EQ(geometry(), (std::vector<float>{-1.0f, -1.0f, -1.0f, -1.0f}));
    EXPECT_EQ(timeline(), std::vector<std::string>(4, logErrorLine(kCantBeAvailable)));
}

TEST_F(AccessPoint, ShowTwiceKeepsTheFirstSettingsAndHideTwiceRefusesTheSecond) {
    EXPECT_EQ(Unity_IsAccessPointShown(), 0);
    Unity_ShowAccessPoint(3, 1);
    EXPECT_EQ(Unity_IsAccessPointShown(), 1);
    EXPECT_EQ(accessPointSummary(), "active location 3 highlights on");
    EXPECT_EQ(timeline(), std::vector<std::string>{});

    // Both arguments differ from the first show, so a refused call that still wrote either of them
    // would be visible in the summary.
    Unity_ShowAccessPoint(0, 0);
    EXPECT_EQ(timeline(), std::vector<std::string>{logErrorLine(kAlreadyShown)});
    EXPECT_EQ(accessPointSummary(), "active location 3 highlights on");

    Unity_HideAccessPoint();
    EXPECT_EQ(Unity_IsAccessPointShown(), 0);
    // A hide keeps the location and highlight setting.
    EXPECT_EQ(accessPointSummary(), "inactive location 3 highlights on");
    EXPECT_EQ(timeline(), std::vector<std::string>{});

    Unity_HideAccessPoint();
    EXPECT_EQ(timeline(), std::vector<std::string>{logErrorLine(kAlreadyHidden)});
    EXPECT_EQ(accessPointSummary(), "inactive location 3 highlights on");

    // Shown again, the new arguments apply.
    Unity_ShowAccessPoint(1, 0);
    EXPECT_EQ(accessPointSummary(), "active location 1 highlights off");
    EXPECT_EQ(timeline(), std::vector<std::string>{});
}

TEST_F(AccessPoint, TheLocationReachesThePlatformWithItsSign) {
    // The snapshot value is compared as 64 bits. Had -1 passed through an unsigned 32-bit type on
    // the way, it would read 4294967295 here.
    for (int32_t location : {0, 2, -1, INT32_MIN}) {
        Unity_ShowAccessPoint(location, 0);
        EXPECT_EQ(accessPointState()["location"].get<int64_t>(), static_cast<int64_t>(location));
        // Without this hide the next show would be refused as already shown, and the location
        // would stay at the first value, 0.
        Unity_HideAccessPoint();
    }
    EXPECT_EQ(timeline(), std::vector<std::string>{});
}

TEST_F(AccessPoint, HighlightsChangeWhileHiddenWithoutShowingIt) {
    Unity_SetShowHighlights(1);
    // The world gives no location, so 0 is the simulator's starting value.
    EXPECT_EQ(accessPointSummary(), "inactive location 0 highlights on");
    Unity_SetShowHighlights(0);
    EXPECT_EQ(accessPointSummary(), "inactive location 0 highlights off");
    Unity_ShowAccessPoint(2, 1);
    Unity_SetShowHighlights(0);
    EXPECT_EQ(accessPointSummary(), "active location 2 highlights off");
    EXPECT_EQ(timeline(), std::vector<std::string>{});
}

// Highlights are "No longer supported" on macOS 26: the game's calls are taken as before, with no line,
// and the setting is kept, but nothing shows there.
TEST_F(AccessPoint, OnMacOS26HighlightsAreAcceptedAndShowNothing) {
    // The two versions sit just below and at the change. The second member says whether highlights
    // are expected on screen while the setting is on.
    for (const auto& [version, shown] : {std::pair{"25.9", true}, std::pair{"26.0", false}}) {
        SCOPED_TRACE(version);
        act(std::string(R"({"action": "setSystemVersion", "version": ")") + version + R"("})");
        Unity_ShowAccessPoint(1, 1);
        // The stored setting is on in both versions. What is on screen is the separate
        // highlightsShown value, which also depends on the version and on the access point being
        // active.
        EXPECT_EQ(accessPointSummary(), "active location 1 highlights on");
        EXPECT_EQ(accessPointState()["highlightsShown"], shown);
        Unity_SetShowHighlights(0);
        EXPECT_EQ(accessPointState()["highlightsShown"], false);
        Unity_SetShowHighlights(1);
        EXPECT_EQ(accessPointState()["highlightsShown"], shown);
        Unity_HideAccessPoint();
        // The setting was switched on again just before the hide, so this false comes from the
        // access point being inactive.
        EXPECT_EQ(accessPointState()["highlightsShown"], false);
        EXPECT_EQ(timeline(), std::vector<std::string>{});
    }
}

TEST_F(AccessPoint, GeometryFollowsTheParentWindowsScreenConversion) {
    // Never shown: no parent window, so the zero rectangle.
    EXPECT_EQ(geometry(), (std::vector<float>{0.0f, 0.0f, 0.0f, 0.0f}));

    // Shown over the main window at (100, 200): the frame is passed through its screen conversion.
    Unity_ShowAccessPoint(0, 0);
    // Origin 100 + 20 = 120 and 200 + 30 = 230. The conversion moves the origin and leaves the
    // size of 48 by 40 alone.
    EXPECT_EQ(geometry(), (std::vector<float>{120.0f, 230.0f, 48.0f, 40.0f}));

    // A hide keeps the parent window, so the getters still report the converted frame.
    Unity_HideAccessPoint();
    EXPECT_EQ(geometry(), (std::vector<float>{120.0f, 230.0f, 48.0f, 40.0f}));
    EXPECT_EQ(timeline(), std::vector<std::string>{});
}

TEST_F(AccessPoint, ShownWithoutAMainWindowItsGeometryIsZero) {
    // Replaces the fixture's world. The access point keeps the same frame, so a getter that
    // skipped the missing window would report 20 and 30 instead of zeros.
    loadWorld(R"({"system": {"mainWindow": null}, "accessPoint": {"frame": [20, 30, 48, 40]}})");
    Unity_ShowAccessPoint(1, 1);
    EXPECT_EQ(Unity_IsAccessPointShown(), 1);
    EXPECT_EQ(geometry(), (std::vector<float>{0.0f, 0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(timeline(), std::vector<std::string>{});
}

TEST_F(AccessPoint, AFractionalFrameIsNarrowedToFloat) {
    loadWorld(R"({"system": {"mainWindow": {"frame": [0.25, 0, 800, 600]}},
                  "accessPoint": {"frame": [10.5, 0.1, 44.75, 44.75]}})");
    Unity_ShowAccessPoint(0, 0);
    // 0.25 + 10.5 = 10.75 and 44.75 are exact in binary, so they compare as written. 0.1 is not
    // exact, so the expected value has to be the double 0.1 rounded to float.
    EXPECT_EQ(geometry(), (std::vector<float>{10.75f, static_cast<float>(0.1), 44.75f, 44.75f}));
}

}  // namespace
