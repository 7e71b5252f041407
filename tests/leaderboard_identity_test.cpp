// The leaderboard properties join, its split, the equality's windows and the two-cache find, with the
// module state set directly and leaderboards of chosen properties.

#include <cmath>
#include <limits>

#include "QZMacCore/GameCenterLeaderboard.h"
#include "leaderboard_identity_fakes.h"
#include "platform/ISO8601.h"
#include "support/CommaLocale.h"
#include "support/Timeline.h"

namespace {

using qz::GameCenterLeaderboard;
using qztest::LeaderboardFields;
using qztest::makeLeaderboard;

// The parse result is dereferenced unchecked, so pass only well-formed date literals.
platform::Date at(const char* rfc3339) {
    return *platform::parseRFC3339(rfc3339);
}

// A recurring leaderboard without a group. Its dates lie 0.6 seconds past the whole second, so a
// join that rounded instead of cutting would show 09:00:01. The duration of 604800 seconds is the
// seven days between the two dates.
LeaderboardFields weeklyBest() {
    LeaderboardFields f;
    f.baseLeaderboardID = "weekly_best";
    f.identifier = "weekly_best";
    f.title = "Weekly Best";
    f.type = 1;
    f.startDate = at("2024-03-04T09:00:00.600Z");
    f.nextStartDate = at("2024-03-11T09:00:00.600Z");
    f.duration = 604800;
    return f;
}

// A classic leaderboard with a group. Type, dates and duration keep the defaults of
// LeaderboardFields, which the joins below show as type 0, no dates and duration 0.
LeaderboardFields highScore() {
    LeaderboardFields f;
    f.baseLeaderboardID = "high_score";
    f.identifier = "high_score";
    f.title = "High Score";
    f.groupIdentifier = "grp.main";
    return f;
}

// Gives each test the module state that a load would leave behind: a separator, two caches and a
// system version. Tests change these globals directly, so the order of setVersion, load and find
// within a test matters.
class LeaderboardIdentityTest : public qztest::PluginTest {
  protected:
    void SetUp() override {
        PluginTest::SetUp();
        setVersion("14.4.0");
        qz::m_gameCenterLeaderboardSeparator = "|";
        // Emplacing replaces whatever an optional held, so both caches start present but empty.
        // FindWithoutCachesAnswersNothing covers the other state, in which they are absent.
        qz::m_loadedLeaderboards.emplace();
        qz::m_loadedPreviousOccurrence.emplace();
    }

    // The version is pasted into the JSON text as it is, so it must hold nothing that needs
    // escaping.
    void setVersion(const std::string& version) {
        act(R"({"action": "setSystemVersion", "version": ")" + version + R"("})");
    }

    // Caches the leaderboard under the ID that the running version uses, so call setVersion first
    // when the identifier and the base ID differ. Loading a second leaderboard with the same ID
    // replaces the first.
    static platform::LeaderboardPtr load(const LeaderboardFields& fields) {
        auto leaderboard = makeLeaderboard(fields);
        (*qz::m_loadedLeaderboards)[*GameCenterLeaderboard::leaderboardID(leaderboard)] = leaderboard;
        return leaderboard;
    }

    // Caches under the base ID whatever the version. It is a separate map, so a current and a
    // previous occurrence with the same ID can both be present.
    static platform::LeaderboardPtr loadPrevious(const LeaderboardFields& fields) {
        auto leaderboard = makeLeaderboard(fields);
        (*qz::m_loadedPreviousOccurrence)[*fields.baseLeaderboardID] = leaderboard;
        return leaderboard;
    }

    // The find, with the flag started at true so that a find that forgets to clear it shows.
    static std::pair<platform::LeaderboardPtr, bool> find(const std::string& join) {
        bool isPreviousOccurrence = true;
        platform::LeaderboardPtr found =
            GameCenterLeaderboard::findLeaderboardEqual(isPreviousOccurrence, join);
        return {found, isPreviousOccurrence};
    }

    // Works on a leaderboard that enters neither cache, for tests that look at the text alone.
    static std::string join(const LeaderboardFields& fields) {
        return GameCenterLeaderboard::leaderboardToPropertiesJoinToIdentifyLeaderboard(
            makeLeaderboard(fields));
    }
};

TEST_F(LeaderboardIdentityTest, RecurringLeaderboardJoinKeepsWholeSecondsAndFindsItAgain) {
    auto leaderboard = load(weeklyBest());
    const std::string text =
        GameCenterLeaderboard::leaderboardToPropertiesJoinToIdentifyLeaderboard(leaderboard);
    // The two separators after the type enclose the absent group. The .600 of both dates is cut
    // off, not rounded up.
    EXPECT_EQ(text, "weekly_best|Weekly Best|1||2024-03-04T09:00:00Z|2024-03-11T09:00:00Z|604800");
    // Both dates lie 0.6 seconds after the join's.
    EXPECT_EQ(find(text), std::make_pair(leaderboard, false));
    // The overload without the flag must give the same answer.
    EXPECT_EQ(GameCenterLeaderboard::findLeaderboardEqual(text), leaderboard);
}

TEST_F(LeaderboardIdentityTest, ClassicLeaderboardBeforeMacOS11JoinsThreeFieldsAndFindsByFourPieces) {
    setVersion("10.15.7");
    auto leaderboard = load(highScore());
    EXPECT_EQ(GameCenterLeaderboard::leaderboardToPropertiesJoinToIdentifyLeaderboard(leaderboard),
              "high_score|High Score|(null)|grp.main|(null)|(null)|(null)");
    // Before macOS 11.0 the third piece is not compared, so x does as well as (null), and four
    // pieces are enough.
    EXPECT_EQ(find("high_score|High Score|x|grp.main"), std::make_pair(leaderboard, false));
    EXPECT_EQ(find("high_score|High Score|(null)|grp.main|(null)|(null)|(null)"),
              std::make_pair(leaderboard, false));
    // The identifier decides before macOS 11.0, not the base ID.
    LeaderboardFields renamed = highScore();
    renamed.baseLeaderboardID = "other";
    qz::m_loadedLeaderboards->clear();
    // Cached under high_score, since the older system takes the identifier as the ID. Had the
    // lookup or the comparison used the base ID, other, the find would miss.
    auto byIdentifier = load(renamed);
    EXPECT_EQ(find("high_score|High Score|x|grp.main").first, byIdentifier);
}

// Pins how each field is written: an absent title as (null), an absent group as nothing, and a
// duration in its short form, so 0 has no decimals, a half is 0.5 and 1e20 becomes 1e+20.
TEST_F(LeaderboardIdentityTest, FieldTextsFromMacOS11) {
    struct Case {
        const char* name;
        LeaderboardFields fields;
        const char* join;
    };
    LeaderboardFields classic = highScore();  // no dates, type 0, no duration
    LeaderboardFields untitled = classic;
    untitled.title.reset();
    untitled.groupIdentifier.reset();
    LeaderboardFields halfSecond = classic;
    halfSecond.duration = 0.5;
    LeaderboardFields huge = classic;
    huge.duration = 1e20;
    huge.type = -2;
    const Case cases[] = {
        {"classic without dates", classic, "high_score|High Score|0|grp.main|(null)|(null)|0"},
        {"no title, no group", untitled, "high_score|(null)|0||(null)|(null)|0"},
        {"fractional duration", halfSecond, "high_score|High Score|0|grp.main|(null)|(null)|0.5"},
        {"exponent duration, negative type", huge, "high_score|High Score|-2|grp.main|(null)|(null)|1e+20"},
    };
    for (const Case& c : cases) EXPECT_EQ(join(c.fields), c.join) << c.name;
}

// The game's runtime may switch the C locale to a decimal comma; the duration keeps its point, and the
// join still finds the leaderboard whose duration it names.
TEST_F(LeaderboardIdentityTest, DurationTextKeepsItsPointWhateverTheHostsLocale) {
    qztest::CommaLocale comma;
    // Without this check the test would pass on a host where the switch to a comma had no effect,
    // and would prove nothing.
    ASSERT_TRUE(comma.active());
    LeaderboardFields fields = highScore();
    fields.duration = 1.5;
    auto leaderboard = load(fields);
    const std::string text =
        GameCenterLeaderboard::leaderboardToPropertiesJoinToIdentifyLeaderboard(leaderboard);
    EXPECT_EQ(text, "high_score|High Score|0|grp.main|(null)|(null)|1.5");
    // Finding it needs the reading side to accept the point as well. If 1.5 were read as 1, the
    // difference of 0.5 would still lie within the one-second window, so the text check above is
    // the stricter one.
    EXPECT_EQ(find(text).first, leaderboard);
}

TEST_F(LeaderboardIdentityTest, ClassicLeaderboardFromMacOS11FindsItselfThroughItsAbsentDates) {
    auto leaderboard = load(highScore());
    const std::string text =
        GameCenterLeaderboard::leaderboardToPropertiesJoinToIdentifyLeaderboard(leaderboard);
    // The outputs start at values that differ from the expected ones. An output the split left
    // alone would keep its 7, 1.0, 2.0 or 9 and fail.
    std::optional<std::string> id, title, group;
    int64_t type = 7;
    platform::OptionalDate start = 1.0, next = 2.0;
    double duration = 9;
    GameCenterLeaderboard::splitPropertiesJoinToIdentifyLeaderboard(text, id, title, type, group, start, next,
                                                                    duration);
    EXPECT_EQ(id, "high_score");
    EXPECT_EQ(title, "High Score");
    EXPECT_EQ(type, 0);
    EXPECT_EQ(group, "grp.main");
    EXPECT_EQ(start, std::nullopt);
    EXPECT_EQ(next, std::nullopt);
    EXPECT_EQ(duration, 0);
    EXPECT_EQ(find(text), std::make_pair(leaderboard, false));
}

// An absent separator is written as (null) between the fields. The doubled (null)(null) after the
// type is two separators around the empty group, not a missing value.
TEST_F(LeaderboardIdentityTest, JoinWithoutSeparatorWritesItAsAbsent) {
    qz::m_gameCenterLeaderboardSeparator.reset();
    EXPECT_EQ(
        join(weeklyBest()),
        "weekly_best(null)Weekly Best(null)1(null)(null)2024-03-04T09:00:00Z(null)2024-03-11T09:00:00Z(null)"
        "604800");
}

TEST_F(LeaderboardIdentityTest, SplitReadsNumbersAsThePlatformDoes) {
    struct Case {
        const char* typeText;
        int64_t type;
        const char* durationText;
        double duration;
    };
    // Out of range by their many digits, whatever the exponent's sign says.
    const std::string tinyWithoutExponent = "0." + std::string(400, '0') + "1";
    // 1 followed by 400 zeros, times 1e-10, is still about 1e390, far above the largest double of
    // about 1.8e308. The text before it is about 1e-401, below the smallest one, and so reads as
    // 0.
    const std::string hugeWithNegativeExponent = "1" + std::string(400, '0') + "e-10";
    // Numbers are read from the front: leading blanks and a sign are accepted, and reading stops
    // at the first character that does not fit, so " 12abc" gives 12 and "0x10" gives 0. Text
    // without a leading number gives 0, including inf. Integers out of range stop at the limits of
    // int64_t and doubles at plus or minus HUGE_VAL, while the subnormal 4e-320 survives.
    const Case cases[] = {
        {"1", 1, "604800", 604800},
        {"-5", -5, "0.5", 0.5},
        {" 12abc", 12, "1e+20", 1e20},
        {"+3", 3, ".25", 0.25},
        {"x", 0, "abc", 0},
        {"", 0, "", 0},
        {"99999999999999999999", std::numeric_limits<int64_t>::max(), "-2.5e-3s", -0.0025},
        {"-99999999999999999999", std::numeric_limits<int64_t>::min(), "1e999", HUGE_VAL},
        {"2", 2, "-1e999", -HUGE_VAL},
        {"3", 3, "1e-999", 0},
        {"4", 4, "4e-320", 4e-320},
        {"5", 5, tinyWithoutExponent.c_str(), 0},
        {"6", 6, hugeWithNegativeExponent.c_str(), HUGE_VAL},
        {"(null)", 0, "(null)", 0},
        {"0x10", 0, "0x10", 0},
        {"- 1", 0, "inf", 0},
    };
    for (const Case& c : cases) {
        // The empty fourth piece must come back as an absent group. Both x and (null) must come
        // back as absent dates, so unreadable date text is not told apart from a missing date.
        const std::string text = std::string("id|t|") + c.typeText + "||x|(null)|" + c.durationText;
        // The stale group and the preset dates show that the split clears an output and does not
        // merely skip it.
        std::optional<std::string> id, title, group = "stale";
        int64_t type = 7;
        platform::OptionalDate start = 1.0, next = 2.0;
        double duration = 9;
        GameCenterLeaderboard::splitPropertiesJoinToIdentifyLeaderboard(text, id, title, type, group, start,
                                                                        next, duration);
        EXPECT_EQ(type, c.type) << text;
        EXPECT_EQ(duration, c.duration) << text;
        EXPECT_EQ(group, std::nullopt) << text;
        EXPECT_EQ(start, std::nullopt) << text;
        EXPECT_EQ(next, std::nullopt) << text;
    }
}

// Only pieces one, two and four are taken on the older system. The text holds valid values for the
// others, and an eighth piece, yet type stays 7 and the dates and duration keep what the caller
// put in.
TEST_F(LeaderboardIdentityTest, SplitBeforeMacOS11LeavesTheNewerFieldsAsTheCallerSetThem) {
    setVersion("10.15.7");
    std::optional<std::string> id, title, group;
    int64_t type = 7;
    platform::OptionalDate start = 1.0, next = 2.0;
    double duration = 9;
    GameCenterLeaderboard::splitPropertiesJoinToIdentifyLeaderboard(
        "a|b|1|g|2024-03-04T09:00:00Z|2024-03-11T09:00:00Z|5|extra", id, title, type, group, start, next,
        duration);
    EXPECT_EQ(id, "a");
    EXPECT_EQ(title, "b");
    EXPECT_EQ(group, "g");
    EXPECT_EQ(type, 7);
    EXPECT_EQ(start, 1.0);
    EXPECT_EQ(next, 2.0);
    EXPECT_EQ(duration, 9);
}

// The leaderboard's date minus the join's: 0 <= d < 1, whole seconds being all the join keeps.
TEST_F(LeaderboardIdentityTest, DateAndDurationWindowsAreOneSidedAndOneSecondWide) {
    const platform::Date start = at("2024-03-04T09:00:00Z");
    const platform::Date next = at("2024-03-11T09:00:00Z");
    LeaderboardFields fields = weeklyBest();
    fields.startDate = start;
    fields.nextStartDate = next;
    auto leaderboard = makeLeaderboard(fields);
    // Compares one leaderboard with given values moved by a shift. The date shifts are subtracted,
    // so 0.5 puts the given date half a second before the leaderboard's. The duration shift is
    // added, but its sign makes no difference because that window is symmetric.
    auto equal = [&](double startShift, double nextShift, double durationShift, int64_t type = 1) {
        return GameCenterLeaderboard::isLeaderboardEqual(leaderboard, "weekly_best", "Weekly Best", type,
                                                         std::nullopt, start - startShift, next - nextShift,
                                                         604800 + durationShift);
    };
    struct Case {
        double shift;
        bool equal;
    };
    // shift = how far the given date lies before the leaderboard's.
    const Case windows[] = {{0, true},    {0.5, true},     {0.999, true}, {1, false},
                            {1.5, false}, {-0.001, false}, {-1, false},   {std::nan(""), false}};
    // One date is shifted at a time while the rest match exactly, so a failure points to the field
    // at fault. A shift of 0.999 still passes, 1 does not, and -0.001 fails because the join's
    // date may not lie after the leaderboard's.
    for (const Case& c : windows) {
        EXPECT_EQ(equal(c.shift, 0, 0), c.equal) << "start, shift " << c.shift;
        EXPECT_EQ(equal(0, c.shift, 0), c.equal) << "next start, shift " << c.shift;
    }
    // Unlike a date, a duration may differ in both directions by less than one second, so -0.999
    // passes here. NaN fails, since no comparison with it holds.
    const Case durations[] = {{0, true},   {0.999, true}, {-0.999, true},       {1, false},
                              {-1, false}, {7, false},    {std::nan(""), false}};
    for (const Case& c : durations) EXPECT_EQ(equal(0, 0, c.shift), c.equal) << "duration, shift " << c.shift;
    // The type has no window: 0 against 1 is refused with all else equal.
    EXPECT_FALSE(equal(0, 0, 0, 0)) << "type";
}

TEST_F(LeaderboardIdentityTest, AbsentDatesOnEitherSide) {
    LeaderboardFields undated = weeklyBest();
    undated.startDate.reset();
    undated.nextStartDate.reset();
    auto withoutDates = makeLeaderboard(undated);
    auto withDates = makeLeaderboard(weeklyBest());
    LeaderboardFields early = weeklyBest();
    early.startDate = 0.5;  // within the first second of 2001
    early.nextStartDate = 0.0;
    auto inFirstSecond = makeLeaderboard(early);
    // A NaN start date is present, not absent, so it must not get the free pass of a leaderboard
    // without dates.
    LeaderboardFields nanDates = weeklyBest();
    nanDates.startDate = std::nan("");
    auto withNaN = makeLeaderboard(nanDates);
    auto equal = [](const platform::LeaderboardPtr& leaderboard, platform::OptionalDate start,
                    platform::OptionalDate next) {
        return GameCenterLeaderboard::isLeaderboardEqual(leaderboard, "weekly_best", "Weekly Best", 1,
                                                         std::nullopt, start, next, 604800);
    };
    // A date far from the other dates here, so a pass cannot come from the one-second window.
    const platform::Date someDate = at("1999-01-01T00:00:00Z");
    // A leaderboard without dates passes whatever was given.
    EXPECT_TRUE(equal(withoutDates, someDate, std::nullopt));
    EXPECT_TRUE(equal(withoutDates, std::nullopt, someDate));
    // A given absent date measures the leaderboard's from 2001-01-01T00:00:00Z.
    EXPECT_FALSE(equal(withDates, std::nullopt, at("2024-03-11T09:00:00Z")));
    // The next start date follows the same rule as the start: 2024 measured from 2001 is far more
    // than one second, so an absent date does not act as a wildcard.
    EXPECT_FALSE(equal(withDates, at("2024-03-04T09:00:00Z"), std::nullopt));
    // The leaderboard's dates are 0.5 and 0.0 seconds after the reference, both inside the window
    // from 0 up to 1, so absent dates match them.
    EXPECT_TRUE(equal(inFirstSecond, std::nullopt, std::nullopt));
    EXPECT_FALSE(equal(withNaN, at("2024-03-04T09:00:00Z"), at("2024-03-11T09:00:00Z")));
}

TEST_F(LeaderboardIdentityTest, TextFieldsCompareExactlyAndAbsentTextsNeverMatch) {
    auto withGroup = makeLeaderboard(highScore());
    LeaderboardFields noGroupFields = highScore();
    noGroupFields.groupIdentifier.reset();
    auto noGroup = makeLeaderboard(noGroupFields);
    LeaderboardFields untitledFields = highScore();
    untitledFields.title.reset();
    auto untitled = makeLeaderboard(untitledFields);
    // Type, dates and duration are held at the leaderboards' own values, which leaves the three
    // texts to decide.
    auto equal = [](const platform::LeaderboardPtr& leaderboard, std::optional<std::string> id,
                    std::optional<std::string> title, std::optional<std::string> group) {
        return GameCenterLeaderboard::isLeaderboardEqual(leaderboard, id, title, 0, group, std::nullopt,
                                                         std::nullopt, 0);
    };
    EXPECT_TRUE(equal(withGroup, "high_score", "High Score", "grp.main"));
    EXPECT_FALSE(equal(withGroup, "high_score", "High Score", std::nullopt));
    EXPECT_FALSE(equal(withGroup, "high_score", "High Score", "GRP.main"));
    // The group is the exception among the texts: absent on both sides counts as equal, while
    // absent on one side does not.
    EXPECT_TRUE(equal(noGroup, "high_score", "High Score", std::nullopt));
    EXPECT_FALSE(equal(noGroup, "high_score", "High Score", "grp.main"));
    EXPECT_FALSE(equal(withGroup, "High_score", "High Score", "grp.main"));
    EXPECT_FALSE(equal(withGroup, "high_score", "high score", "grp.main"));
    // A given ID or title that is absent fails even with the other fields matching, although an
    // absent group can match.
    EXPECT_FALSE(equal(withGroup, std::nullopt, "High Score", "grp.main"));
    EXPECT_FALSE(equal(withGroup, "high_score", std::nullopt, "grp.main"));
    // An absent title compares as the join writes it.
    EXPECT_TRUE(equal(untitled, "high_score", "(null)", "grp.main"));
    EXPECT_FALSE(equal(untitled, "high_score", "", "grp.main"));
    EXPECT_FALSE(equal(withGroup, "high_score", "(null)", "grp.main"));
    // A null leaderboard must answer false, not crash, whatever texts are given.
    EXPECT_FALSE(equal(nullptr, "high_score", "High Score", "grp.main"));
}

TEST_F(LeaderboardIdentityTest, LeaderboardsMissingFieldsAreFoundThroughTheirOwnJoins) {
    struct Case {
        const char* name;
        LeaderboardFields fields;
        const char* join;
        const char* version;
    };
    LeaderboardFields untitled = highScore();
    untitled.title.reset();
    LeaderboardFields untitledUngrouped = untitled;
    untitledUngrouped.groupIdentifier.reset();
    LeaderboardFields emptyGroup = highScore();
    emptyGroup.groupIdentifier = "";
    LeaderboardFields titledNull = highScore();
    // A title that is literally (null) yields the same join as no title. With both loaded under
    // different IDs the ID would still separate them, but the title text alone cannot.
    titledNull.title = "(null)";
    LeaderboardFields undated = weeklyBest();
    undated.title.reset();
    undated.startDate.reset();
    undated.nextStartDate.reset();
    LeaderboardFields unwritable = weeklyBest();
    unwritable.startDate = 1e300;  // no calendar form: the join writes it as absent
    unwritable.nextStartDate = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"no title", untitled, "high_score|(null)|0|grp.main|(null)|(null)|0", "14.4.0"},
        {"no title, no group", untitledUngrouped, "high_score|(null)|0||(null)|(null)|0", "14.4.0"},
        {"empty group", emptyGroup, "high_score|High Score|0||(null)|(null)|0", "14.4.0"},
        {"the title (null)", titledNull, "high_score|(null)|0|grp.main|(null)|(null)|0", "14.4.0"},
        {"no title, no dates", undated, "weekly_best|(null)|1||(null)|(null)|604800", "14.4.0"},
        {"dates without text", unwritable, "weekly_best|Weekly Best|1||(null)|(null)|604800", "14.4.0"},
        {"no title before macOS 11", untitled, "high_score|(null)|(null)|grp.main|(null)|(null)|(null)",
         "10.15.7"},
        {"empty group before macOS 11", emptyGroup, "high_score|High Score|(null)||(null)|(null)|(null)",
         "10.15.7"},
    };
    // Several cases share an ID, so the cache is emptied each time and a find can return only the
    // leaderboard of its own case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the load, so that the cache key, the join and the find all follow the same
        // system version.
        setVersion(c.version);
        qz::m_loadedLeaderboards->clear();
        auto leaderboard = load(c.fields);
        const std::string text =
            GameCenterLeaderboard::leaderboardToPropertiesJoinToIdentifyLeaderboard(leaderboard);
        EXPECT_EQ(text, c.join);
        EXPECT_EQ(find(text), std::make_pair(leaderboard, false));
    }
    // The absent forms still tell leaderboards apart: a titled one is not found by (null), a dated
    // one not by absent dates, a grouped one not by an empty group.
    setVersion("14.4.0");
    qz::m_loadedLeaderboards->clear();
    load(highScore());
    load(weeklyBest());
    // Each text names the ID of a loaded leaderboard, so the lookup by ID succeeds and the refusal
    // has to come from comparing the remaining fields.
    for (const char* text :
         {"high_score|(null)|0|grp.main|(null)|(null)|0", "high_score|High Score|0||(null)|(null)|0",
          "weekly_best|Weekly Best|1||(null)|(null)|604800"}) {
        EXPECT_EQ(find(text).first, nullptr) << text;
    }
}

TEST_F(LeaderboardIdentityTest, EmptyGroupFieldMatchesOnlyLeaderboardsWithoutGroup) {
    LeaderboardFields noGroup = highScore();
    noGroup.groupIdentifier.reset();
    auto leaderboard = load(noGroup);
    const std::string text =
        GameCenterLeaderboard::leaderboardToPropertiesJoinToIdentifyLeaderboard(leaderboard);
    EXPECT_EQ(text, "high_score|High Score|0||(null)|(null)|0");
    EXPECT_EQ(find(text).first, leaderboard);
    // The second leaderboard has the same ID and title but the group grp.main. The empty piece
    // must refuse it and not be taken to mean any group.
    qz::m_loadedLeaderboards->clear();
    load(highScore());
    EXPECT_EQ(find(text).first, nullptr);
}

// Both caches hold a leaderboard with the same ID, title, type and duration, so the dates alone
// tell the two occurrences apart.
TEST_F(LeaderboardIdentityTest, PreviousOccurrenceIsTriedFirstAndTheDatesDecide) {
    LeaderboardFields previousFields = weeklyBest();
    previousFields.startDate = at("2024-02-26T09:00:00.600Z");
    previousFields.nextStartDate = at("2024-03-04T09:00:00.600Z");
    auto current = load(weeklyBest());
    auto previous = loadPrevious(previousFields);
    // The previous start is 0.6 seconds after the join's, inside the window, so the first cache
    // answers and the flag stays true.
    EXPECT_EQ(find("weekly_best|Weekly Best|1||2024-02-26T09:00:00Z|2024-03-04T09:00:00Z|604800"),
              std::make_pair(previous, true));
    // Measured against this join, the previous start is 604799.4 seconds too early. The find must
    // go on to the other cache and clear the flag.
    EXPECT_EQ(find("weekly_best|Weekly Best|1||2024-03-04T09:00:00Z|2024-03-11T09:00:00Z|604800"),
              std::make_pair(current, false));
    // When both equal the join, the previous occurrence answers.
    auto twin = loadPrevious(weeklyBest());
    EXPECT_EQ(find("weekly_best|Weekly Best|1||2024-03-04T09:00:00Z|2024-03-11T09:00:00Z|604800"),
              std::make_pair(twin, true));
}

TEST_F(LeaderboardIdentityTest, JoinsThatNameNoLoadedLeaderboardFindNothing) {
    load(weeklyBest());
    LeaderboardFields classicFields;  // would match if missing pieces were read as absent and 0
    classicFields.baseLeaderboardID = "classic";
    classicFields.identifier = "classic";
    classicFields.title = "Classic";
    load(classicFields);
    // The second text starts 0.4 seconds after the leaderboard, which is outside the one-sided
    // window. The classic texts have at most six pieces where seven are needed from macOS 11.0,
    // and the last text has seven pieces that are all empty, so its ID names nothing.
    const char* joins[] = {
        "other|Weekly Best|1||2024-03-04T09:00:00Z|2024-03-11T09:00:00Z|604800",        // ID in neither cache
        "weekly_best|Weekly Best|1||2024-03-04T09:00:01Z|2024-03-11T09:00:00Z|604800",  // starts after it
        "",
        "weekly_best",
        "classic|Classic",
        "classic|Classic|0|",
        "classic|Classic|0||(null)|(null)",
        "||||||",
    };
    for (const char* text : joins)
        EXPECT_EQ(find(text), std::make_pair(platform::LeaderboardPtr(), false)) << text;
    // The same leaderboard with all seven pieces is found, so the misses above come from the
    // missing pieces and not from the fields.
    EXPECT_EQ(find("classic|Classic|0||(null)|(null)|0").first, (*qz::m_loadedLeaderboards)["classic"]);

    // No reload is needed after the switch, because the base ID and the identifier of the classic
    // leaderboard are the same and its cache key still fits.
    setVersion("10.15.7");
    for (const char* text : {"classic", "classic|Classic", "classic|Classic|x"}) {
        EXPECT_EQ(find(text).first, nullptr) << text;
    }
    // The fourth piece must exist but may be empty. The closing separator is what makes the
    // difference from the three-piece text that was refused.
    EXPECT_EQ(find("classic|Classic|x|").first, (*qz::m_loadedLeaderboards)["classic"]);
}

// With nothing to cut at, the whole text stays one piece and falls short of the seven a match
// needs. An empty separator must also not send the split into an endless search.
TEST_F(LeaderboardIdentityTest, EmptyOrAbsentSeparatorCutsNothingAndFindsNothing) {
    auto leaderboard = load(weeklyBest());
    const std::string text = "weekly_best|Weekly Best|1||2024-03-04T09:00:00Z|2024-03-11T09:00:00Z|604800";
    qz::m_gameCenterLeaderboardSeparator = "";
    EXPECT_EQ(find(text).first, nullptr);
    EXPECT_EQ(find("").first, nullptr);
    qz::m_gameCenterLeaderboardSeparator.reset();
    EXPECT_EQ(find(text).first, nullptr);
    qz::m_gameCenterLeaderboardSeparator = "|";
    // The same text finds the leaderboard once the separator is back, so the earlier misses were
    // due to the separator alone.
    EXPECT_EQ(find(text).first, leaderboard);
}

TEST_F(LeaderboardIdentityTest, FindWithoutCachesAnswersNothing) {
    load(weeklyBest());
    loadPrevious(weeklyBest());
    // This makes the maps themselves absent, which differs from emptying them. The find must test
    // for that before it looks anything up, and still set the flag to false.
    qz::m_loadedLeaderboards.reset();
    qz::m_loadedPreviousOccurrence.reset();
    EXPECT_EQ(find("weekly_best|Weekly Best|1||2024-03-04T09:00:00Z|2024-03-11T09:00:00Z|604800"),
              std::make_pair(platform::LeaderboardPtr(), false));
}

TEST_F(LeaderboardIdentityTest, TitleHoldingTheSeparatorIsWrittenUnchangedAndNoLongerFinds) {
    LeaderboardFields fields = weeklyBest();
    fields.title = "Best|Week";
    auto leaderboard = load(fields);
    const std::string text =
        GameCenterLeaderboard::leaderboardToPropertiesJoinToIdentifyLeaderboard(leaderboard);
    // The separator inside the title is not escaped, so this text cuts into eight pieces. The
    // title is read as Best and the type from Week, which gives 0, and neither equals the
    // leaderboard's.
    EXPECT_EQ(text, "weekly_best|Best|Week|1||2024-03-04T09:00:00Z|2024-03-11T09:00:00Z|604800");
    EXPECT_EQ(find(text).first, nullptr);
}

TEST_F(LeaderboardIdentityTest, MultiCharacterSeparator) {
    qz::m_gameCenterLeaderboardSeparator = "::";
    auto leaderboard = load(weeklyBest());
    const std::string text =
        GameCenterLeaderboard::leaderboardToPropertiesJoinToIdentifyLeaderboard(leaderboard);
    // The run of four colons is two separators around the empty group. The single colons inside
    // the times must not be cut, so the split has to look for the whole separator and not for one
    // of its characters.
    EXPECT_EQ(text, "weekly_best::Weekly Best::1::::2024-03-04T09:00:00Z::2024-03-11T09:00:00Z::604800");
    EXPECT_EQ(find(text).first, leaderboard);
}

// One leaderboard object gives both IDs as the version changes, so the choice is made on each call
// and not stored with the object.
TEST_F(LeaderboardIdentityTest, LeaderboardIDFollowsTheRunningGeneration) {
    LeaderboardFields fields = weeklyBest();
    fields.identifier = "old_weekly";
    auto leaderboard = makeLeaderboard(fields);
    EXPECT_EQ(GameCenterLeaderboard::leaderboardID(leaderboard), "weekly_best");
    setVersion("10.15.7");
    EXPECT_EQ(GameCenterLeaderboard::leaderboardID(leaderboard), "old_weekly");
    // 11.0.0 is the boundary and already belongs to the newer side.
    setVersion("11.0.0");
    EXPECT_EQ(GameCenterLeaderboard::leaderboardID(leaderboard), "weekly_best");
    EXPECT_EQ(GameCenterLeaderboard::leaderboardID(nullptr), std::nullopt);
}

TEST_F(LeaderboardIdentityTest, DateFormatterIsKeptUntilReleased) {
    const platform::ISO8601DateFormatter* first = &GameCenterLeaderboard::getDateFormatter();
    // The same address twice shows that the second call reuses the formatter and does not build
    // another.
    EXPECT_EQ(&GameCenterLeaderboard::getDateFormatter(), first);
    EXPECT_TRUE(qz::m_leaderboardDateFormatter.has_value());
    // Even 0.999 seconds are cut off and not rounded up. This is why a leaderboard's date can lie
    // up to, but not including, one second after the date in its join.
    EXPECT_EQ(first->stringFromDate(at("2024-03-04T09:00:00.999Z")), "2024-03-04T09:00:00Z");
    // An absent date gives no text, and it is the join that turns this into (null).
    EXPECT_EQ(first->stringFromDate(std::nullopt), std::nullopt);
}

}  // namespace
