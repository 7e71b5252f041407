// The simulated iCloud key-value store and the notification centre.

#include <string>
#include <vector>

#include "platform/sim/KeyValueStore.h"
#include "platform/sim/NotificationCenter.h"
#include "sim_support.h"

namespace {

using platform::Value;
using simtest::SimTest;

// Drives the default key-value store and the notification centre as a program would, then checks
// what can be read back, heard or logged. A test writes through store() and, after observe(),
// finds each external-change notification as one line of text in notes. A write refused for want
// of room only queues its notification, so notes stays empty until pump(); a change made with
// act() is heard before act() returns. load() replaces the world and forgets its observers, so
// observe() has to come after it. The last tests use the centre without a store.
class SimStoreTest : public SimTest {
protected:
    // Asked for afresh at each use, so a test that loads several worlds reads the store of the
    // current one and holds none from before.
    std::shared_ptr<platform::KeyValueStore> store() { return p().defaultKeyValueStore(); }

    // Records every external-change notification of the store as "reason:key,key".
    void observe() {
        auto s = store();
        // The sender is matched by address, so only notifications posted for this store arrive.
        // The returned token is dropped, which leaves the observer registered until another world
        // is loaded; the action uses the fixture through its captured this and must not run after
        // it is gone.
        p().defaultCenter().addObserverForName(platform::kUbiquitousKeyValueStoreDidChangeExternallyNotification,
                                               static_cast<const platform::KeyValueStore*>(s.get()),
                                               [this](const platform::Notification& n) {
                                                   // The number goes first and the keys keep the order
                                                   // in which the notification lists them: reason 1
                                                   // with coins, level and name becomes
                                                   // "1:coins,level,name", and reason 0 with no keys
                                                   // becomes "0:".
                                                   std::string line = std::to_string(
                                                       platform::find(n.userInfo, platform::kUbiquitousKeyValueStoreChangeReasonKey)
                                                           ->asInteger());
                                                   line += ":";
                                                   for (const auto& key : platform::find(
                                                                              n.userInfo,
                                                                              platform::kUbiquitousKeyValueStoreChangedKeysKey)
                                                                              ->asArray()) {
                                                       // The line ends in a colon only before the first
                                                       // key, so a comma is put before the second and later
                                                       // ones. This holds for keys that do not themselves
                                                       // end in a colon.
                                                       if (line.back() != ':') line += ",";
                                                       line += key.asString();
                                                   }
                                                   notes.push_back(line);
                                               });
    }
    std::vector<std::string> notes;
};

// Each stored value is read through all four getters. Numbers and numeric texts convert to one
// another and to booleans, but stringForKey answers only for values stored as text: 2.67 and true
// have no string form, and "42" has all four.
TEST_F(SimStoreTest, TypedReadsConvertAsThePlatformDoes) {
    auto s = store();
    s->setDouble(2.67, "pos");
    s->setDouble(-2.5, "neg");
    s->setBool(true, "yes");
    s->setBool(false, "no");
    s->setString("42", "int text");
    s->setString("-2.5", "real text");
    s->setString("abc", "word");
    s->setLongLong(-5, "minus five");
    // Far past the range of a 64-bit integer: the integer read is held at INT64_MAX while the
    // double read returns the value unchanged.
    s->setDouble(1e300, "huge");
    // Texts of numbers past either end of the doubles are no numbers; a denormal is one.
    s->setString("1e400", "overflow text");
    // Too small for even a denormal double. It is treated as no number, not as a rounded zero,
    // though both would read as 0 and false here.
    s->setString("-1e-400", "underflow text");
    // The spaces and the plus sign do not stop the text from being read as a number, and
    // stringForKey returns them untouched. The integer read truncates to 0 while the boolean read
    // is true, so the boolean comes from the double and not from the integer.
    s->setString(" +4e-320 ", "denormal text");

    // The four answers expected for one key. Integer reads cut toward zero, so 2.67 gives 2 and
    // -2.5 gives -2; nullopt means that no text is stored there.
    struct Case {
        const char* key;
        int64_t asLongLong;
        double asDouble;
        bool asBool;
        std::optional<std::string> asString;
    } cases[] = {
        {"pos", 2, 2.67, true, std::nullopt},
        {"neg", -2, -2.5, true, std::nullopt},
        {"yes", 1, 1, true, std::nullopt},
        {"no", 0, 0, false, std::nullopt},
        {"int text", 42, 42, true, "42"},
        {"real text", -2, -2.5, true, "-2.5"},
        {"word", 0, 0, false, "abc"},
        {"minus five", -5, -5, true, std::nullopt},
        {"huge", INT64_MAX, 1e300, true, std::nullopt},
        {"overflow text", 0, 0, false, "1e400"},
        {"underflow text", 0, 0, false, "-1e-400"},
        {"denormal text", 0, 4e-320, true, " +4e-320 "},
        {"absent", 0, 0, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(s->longLongForKey(c.key), c.asLongLong);
        EXPECT_EQ(s->doubleForKey(c.key), c.asDouble);
        EXPECT_EQ(s->boolForKey(c.key), c.asBool);
        EXPECT_EQ(s->stringForKey(c.key), c.asString);
    }
}

TEST_F(SimStoreTest, PairsKeepTheOrderOfTheirFirstWrite) {
    auto s = store();
    s->setLongLong(1, "b");
    s->setLongLong(2, "a");
    s->setLongLong(3, "c");
    // Overwriting "b" changes its value and even its type, but it keeps the first place.
    s->setString("again", "b");
    s->removeObjectForKey("a");
    // The removal gave up the second place, so this write counts as a first one and "a" goes to
    // the end, after "c".
    s->setBool(true, "a");
    auto pairs = s->dictionaryRepresentation();
    EXPECT_EQ(pairs, (Value::Dictionary{{"b", Value("again")}, {"c", Value(int64_t{3})}, {"a", Value(true)}}));
    // A nlohmann::json object sorts its keys, so this compares the snapshot's contents only; the
    // order is checked by the line before.
    EXPECT_EQ(simtest::snapshot()["cloud"], (nlohmann::json{{"b", "again"}, {"c", 3}, {"a", true}}));
}

TEST_F(SimStoreTest, AWritePastTheKeyLimitStoresNothingAndReportsAQuotaViolationLater) {
    observe();
    auto s = store();
    // Fills the store to exactly its 1024 keys. The last of these still fits, so nothing may be
    // pending afterwards.
    for (int i = 0; i < 1024; ++i) s->setLongLong(i, "k" + std::to_string(i));
    EXPECT_EQ(QZSim_PendingCount(), 0);
    // The 1025th key. The setter returns nothing, so the caller learns of the refusal only from
    // the queued notification or by reading the key back.
    s->setLongLong(7, "one too many");
    s->setLongLong(99, "k5");  // replacing a value adds no key
    EXPECT_EQ(s->dictionaryRepresentation().size(), 1024u);
    EXPECT_EQ(s->longLongForKey("one too many"), 0);
    EXPECT_EQ(s->longLongForKey("k5"), 99);
    // The violation is queued but not yet heard: observers must not be called from inside the
    // setter that was refused.
    EXPECT_TRUE(notes.empty());
    EXPECT_EQ(simtest::snapshot()["pending"], nlohmann::json::array({"keyValueStoreDidChangeExternally"}));
    pump();
    // One entry for one refused write: reason 2, naming the key that was not stored. The overwrite
    // of k5 in the full store adds none.
    EXPECT_EQ(notes, (std::vector<std::string>{"2:one too many"}));
}

TEST_F(SimStoreTest, OneMegabyteOfValuesWhateverTheKeysAndRemovalsGiveTheirBytesBack) {
    observe();
    auto s = store();
    const size_t limit = 1024 * 1024;
    // Takes 1048575 of the 1048576 bytes. Had the two characters of the key counted as well, this
    // write would already be past the limit.
    s->setString(std::string(limit - 1, 'x'), "v1");  // all but one byte: keys take none
    s->setString("yz", "v2");                         // two bytes: one past the limit
    EXPECT_EQ(s->stringForKey("v2"), std::nullopt);
    s->setBool(true, std::string(128, 'k'));  // a boolean takes the last byte, its long key nothing
    EXPECT_TRUE(s->boolForKey(std::string(128, 'k')));
    s->setString("", "empty");  // the empty text takes nothing
    EXPECT_EQ(s->stringForKey("empty"), "");
    // The store is exactly full at this point, so an integer's eight bytes would bring it to
    // 1048584.
    s->setLongLong(1, "one more");  // eight bytes: past the limit
    EXPECT_EQ(s->longLongForKey("one more"), 0);
    pump();
    // Two refused writes give two notifications in the order of the writes; they are not merged
    // into one that lists both keys.
    EXPECT_EQ(notes, (std::vector<std::string>{"2:v2", "2:one more"}));

    // A removed value's bytes are free again: the next write that fits is stored and reports nothing.
    s->removeObjectForKey("v1");
    // Only the boolean's one byte is still in use, so this fills the store to the last byte. It
    // would be refused if the removal of v1 had not given its bytes back.
    s->setString(std::string(limit - 1, 'y'), "v3");
    EXPECT_EQ(s->stringForKey("v3").value_or("").size(), limit - 1);
    // So are the bytes a smaller value gives back.
    s->setString("y", "v3");
    // In use are one byte for the boolean and one for the shortened v3, which leaves exactly limit
    // - 2. Replacing a value must therefore subtract the old size before adding the new one.
    s->setString(std::string(limit - 2, 'z'), "v4");
    EXPECT_EQ(s->stringForKey("v4").value_or("").size(), limit - 2);
    EXPECT_EQ(QZSim_PendingCount(), 0);
    pump();
    EXPECT_EQ(notes, (std::vector<std::string>{"2:v2", "2:one more"}));
}

TEST_F(SimStoreTest, AKeyLongerThan128UTF16CodeUnitsIsRefusedWithALineAndReadsAsAbsent) {
    // Static because the sink is a lambda without captures, which can reach no ordinary local. It
    // outlives the test body, hence the clear() before use.
    static std::vector<std::string> lines;
    lines.clear();
    QZSim_SetLogSink([](const char* line) { lines.push_back(line); });
    observe();
    auto s = store();
    auto times = [](const std::string& unit, int n) {
        std::string text;
        for (int i = 0; i < n; ++i) text += unit;
        return text;
    };
    const std::string accent = "\xC3\xA9";        // é: two bytes, one code unit
    const std::string han = "\xE4\xB8\xAD";       // 中: three bytes, one code unit
    const std::string face = "\xF0\x9F\x98\x80";  // U+1F600: four bytes, a surrogate pair
    // 128 code units fit, whatever their bytes.
    for (const std::string& key : {times("a", 128), times(accent, 128), times(han, 128), times(face, 64),
                                   times(face, 63) + "ab"}) {
        // The five keys take 128, 256, 384, 256 and 254 bytes, yet each is 128 code units: in the
        // last, 63 faces make 126 and "ab" adds two. A limit counted in bytes or in characters
        // would fail here.
        s->setLongLong(7, key);
        EXPECT_EQ(s->longLongForKey(key), 7);
    }
    EXPECT_EQ(s->dictionaryRepresentation().size(), 5u);
    EXPECT_TRUE(lines.empty());

    // The third key has only 65 characters but 64 * 2 + 1 = 129 code units, one too many; the last
    // has 3000 bytes and is reported as 1000 units.
    struct Case {
        std::string key;
        size_t units;
    } cases[] = {{times("a", 129), 129}, {times(accent, 129), 129}, {times(face, 64) + "a", 129},
                 {times(han, 1000), 1000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.units);
        lines.clear();
        s->setString("text", c.key);
        s->setDouble(1.5, c.key);
        s->setLongLong(2, c.key);
        s->setBool(true, c.key);
        s->removeObjectForKey(c.key);
        // The line gives the key's length and not the key, so the five expected lines differ only
        // in the method's name. A removal is refused like a write, although there is nothing to
        // remove.
        const std::string tail = "] - a key of " + std::to_string(c.units) +
                                 " UTF-16 code units is longer than the store's 128; nothing was stored.";
        EXPECT_EQ(lines, (std::vector<std::string>{"[NSUbiquitousKeyValueStore setString:forKey:" + tail,
                                                   "[NSUbiquitousKeyValueStore setDouble:forKey:" + tail,
                                                   "[NSUbiquitousKeyValueStore setLongLong:forKey:" + tail,
                                                   "[NSUbiquitousKeyValueStore setBool:forKey:" + tail,
                                                   "[NSUbiquitousKeyValueStore removeObjectForKey:" + tail}));
        lines.clear();
        // Reading with such a key gives the same answers as an absent key and, unlike writing,
        // logs nothing.
        EXPECT_EQ(s->stringForKey(c.key), std::nullopt);
        EXPECT_EQ(s->doubleForKey(c.key), 0);
        EXPECT_EQ(s->longLongForKey(c.key), 0);
        EXPECT_FALSE(s->boolForKey(c.key));
        EXPECT_TRUE(lines.empty());
    }
    // Nothing was stored and nothing is reported later: the refusal was the line.
    EXPECT_EQ(s->dictionaryRepresentation().size(), 5u);
    EXPECT_EQ(QZSim_PendingCount(), 0);
    EXPECT_TRUE(notes.empty());
}

// A machine with the older systems' limit: a key within 128 code units but past 64 UTF-8 bytes reaches
// the store and is refused there, every read and write of it, with the line the Apple backend's guard
// writes for the system's exception; a key past 128 code units is still refused before, as on any
// machine.
TEST_F(SimStoreTest, OnAMachineWithTheOlderKeyLimitAKeyPast64BytesIsRefusedAsTheGuardReportsIt) {
    // Loaded before observe(), since a new world would forget the observer. The coins entry counts
    // as one key in the size checked at the end.
    load(R"({"system": {"keyValueStoreKeyLimit": "64 UTF-8"}, "cloud": {"coins": 5}})");
    static std::vector<std::string> lines;
    lines.clear();
    QZSim_SetLogSink([](const char* line) { lines.push_back(line); });
    observe();
    auto s = store();
    auto times = [](const std::string& unit, int n) {
        std::string text;
        for (int i = 0; i < n; ++i) text += unit;
        return text;
    };
    const std::string accent = "\xC3\xA9";  // two bytes, one code unit
    // 64 bytes fit, whatever their characters.
    for (const std::string& key : {times("a", 64), times(accent, 32), times("a", 62) + accent}) {
        // Each key is exactly 64 bytes: 64 letters, 32 accents of two bytes, or 62 letters and one
        // accent.
        s->setLongLong(7, key);
        EXPECT_EQ(s->longLongForKey(key), 7);
    }
    EXPECT_TRUE(lines.empty());

    // The number reported is of bytes, so 33 accents count as 66. The last key, with 128 code
    // units, just passes the check made before the store and so is refused by the store's own
    // limit.
    struct Case {
        std::string key;
        size_t bytes;
    } cases[] = {{times("a", 65), 65}, {times(accent, 33), 66}, {times("a", 63) + accent, 65}, {times("a", 128), 128}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        lines.clear();
        s->setString("text", c.key);
        s->setDouble(1.5, c.key);
        s->setLongLong(2, c.key);
        s->setBool(true, c.key);
        s->removeObjectForKey(c.key);
        // With this limit the reads are refused with a line too, while still returning what an
        // absent key gives.
        EXPECT_EQ(s->stringForKey(c.key), std::nullopt);
        EXPECT_EQ(s->doubleForKey(c.key), 0);
        EXPECT_EQ(s->longLongForKey(c.key), 0);
        EXPECT_FALSE(s->boolForKey(c.key));
        const std::string tail = "] - raised NSInvalidArgumentException: a key of " + std::to_string(c.bytes) +
                                 " UTF-8 bytes is longer than the store's 64";
        std::vector<std::string> expected;
        // Follows the order of the nine calls above, because the lines are compared in sequence; a
        // call added or moved there must be matched here.
        for (const char* method : {"setString:forKey:", "setDouble:forKey:", "setLongLong:forKey:", "setBool:forKey:",
                                   "removeObjectForKey:", "stringForKey:", "doubleForKey:", "longLongForKey:",
                                   "boolForKey:"}) {
            expected.push_back("[NSUbiquitousKeyValueStore " + std::string(method) + tail);
        }
        EXPECT_EQ(lines, expected);
    }

    // Past 128 code units the backend refuses before the system sees the key: its own line for
    // writes, nothing for reads.
    lines.clear();
    const std::string tooLong = times("a", 129);
    s->setBool(true, tooLong);
    EXPECT_FALSE(s->boolForKey(tooLong));
    EXPECT_EQ(lines, (std::vector<std::string>{"[NSUbiquitousKeyValueStore setBool:forKey:] - a key of 129 UTF-16 code "
                                               "units is longer than the store's 128; nothing was stored."}));

    // Nothing was stored, nothing is reported later, and the snapshot names the limit.
    EXPECT_EQ(s->dictionaryRepresentation().size(), 4u);
    EXPECT_EQ(QZSim_PendingCount(), 0);
    EXPECT_TRUE(notes.empty());
    EXPECT_EQ(simtest::snapshot().at("system").at("keyValueStoreKeyLimit"), "64 UTF-8");
}

TEST_F(SimStoreTest, TheKeyLimitIsOneOfTwoAndBindsTheWorldAndExternalChanges) {
    // One byte past the older limit and well within the default one, so the same key tells which
    // of the two is in force.
    const std::string key65(65, 'k');
    struct Case {
        std::string world;
        std::string error;
    } worlds[] = {
        {R"({"system": {"keyValueStoreKeyLimit": "64 UTF-16"}})",
         R"(system.keyValueStoreKeyLimit: expected "128 UTF-16" or "64 UTF-8")"},
        {R"({"system": {"keyValueStoreKeyLimit": 64}})", "system.keyValueStoreKeyLimit: expected a string"},
        {R"({"system": {"keyValueStoreKeyLimit": "64 UTF-8"}, "cloud": {")" + key65 + R"(": 1}})",
         "cloud." + key65 + ": a key of 65 UTF-8 bytes is longer than the store's 64"},
    };
    for (const Case& c : worlds) {
        SCOPED_TRACE(c.world);
        EXPECT_FALSE(QZSim_LoadWorld(c.world.c_str()));
        EXPECT_EQ(QZSim_LastError(), c.error);
    }
    // The same key is any other key under the default limit, which the snapshot names.
    load((R"({"cloud": {")" + key65 + R"(": 1}})").c_str());
    EXPECT_EQ(simtest::snapshot().at("system").at("keyValueStoreKeyLimit"), "128 UTF-16");
    EXPECT_EQ(store()->longLongForKey(key65), 1);

    load(R"({"system": {"keyValueStoreKeyLimit": "64 UTF-8"}, "cloud": {"a": 1}})");
    // Here the member called world holds the text of an action. The index in the second message
    // counts from 0, so removed[1] is the long key after "a".
    const Case actions[] = {
        {R"({"action": "changeCloudExternally", "values": {")" + key65 + R"(": 1}})",
         "values." + key65 + ": a key of 65 UTF-8 bytes is longer than the store's 64"},
        {R"({"action": "changeCloudExternally", "removed": ["a", ")" + key65 + R"("]})",
         "removed[1]: a key of 65 UTF-8 bytes is longer than the store's 64"},
    };
    const auto before = simtest::snapshot();
    for (const Case& c : actions) {
        EXPECT_FALSE(QZSim_Act(c.world.c_str()));
        EXPECT_EQ(QZSim_LastError(), c.error);
    }
    // A refused action changes nothing at all: "a" is a valid key listed before the bad one, and
    // it must still be in the store.
    EXPECT_EQ(simtest::snapshot(), before);
}

TEST_F(SimStoreTest, AWorldOrAnExternalChangeCannotHoldWhatTheStoreCannot) {
    const std::string longKey(129, 'k');
    // One key more than the store holds; dropping k0 further down turns the same object into the
    // largest world accepted.
    nlohmann::json tooMany = nlohmann::json::object();
    for (int i = 0; i < 1025; ++i) tooMany["k" + std::to_string(i)] = i;
    struct Case {
        std::string world;
        std::string error;
    } worlds[] = {
        {R"({"cloud": {")" + longKey + R"(": 1}})",
         "cloud." + longKey + ": a key of 129 UTF-16 code units is longer than the store's 128"},
        {nlohmann::json{{"cloud", tooMany}}.dump(), "cloud: 1025 keys, more than the store's 1024"},
        {nlohmann::json{{"cloud", {{"a", std::string(1024 * 1024, 'x')}, {"b", true}}}}.dump(),
         "cloud: values of 1048577 bytes, more than the store's 1048576 (1 MB)"},
    };
    // Each world breaks one limit only. In the third, the text alone fills the 1048576 bytes and
    // the boolean adds the one that is too many.
    for (const Case& c : worlds) {
        EXPECT_FALSE(QZSim_LoadWorld(c.world.c_str()));
        EXPECT_EQ(QZSim_LastError(), c.error);
    }
    // The most the store holds is a world too.
    tooMany.erase("k0");
    load(nlohmann::json{{"cloud", tooMany}}.dump().c_str());
    // Both the key's length and the bytes of the values are exactly at their limits.
    load(nlohmann::json{{"cloud", {{std::string(128, 'k'), std::string(1024 * 1024, 'x')}}}}.dump().c_str());

    const Case actions[] = {
        {R"({"action": "changeCloudExternally", "values": {")" + longKey + R"(": 1}})",
         "values." + longKey + ": a key of 129 UTF-16 code units is longer than the store's 128"},
        {R"({"action": "changeCloudExternally", "removed": ["a", ")" + longKey + R"("]})",
         "removed[1]: a key of 129 UTF-16 code units is longer than the store's 128"},
    };
    const auto before = simtest::snapshot();
    for (const Case& c : actions) {
        EXPECT_FALSE(QZSim_Act(c.world.c_str()));
        EXPECT_EQ(QZSim_LastError(), c.error);
    }
    EXPECT_EQ(simtest::snapshot(), before);
}

TEST_F(SimStoreTest, SynchronizeNeedsTheEntitlementAndNotTheContainer) {
    // The entitlement and the container are switched independently, in all four combinations, so
    // that synchronize() can be seen to follow the first alone.
    struct Case {
        const char* world;
        bool synchronizes;
        bool hasContainer;
    } cases[] = {
        {"{}", true, true},
        {R"({"system": {"ubiquityContainer": null}})", true, false},
        {R"({"system": {"keyValueStoreEntitlement": false}})", false, true},
        {R"({"system": {"keyValueStoreEntitlement": false, "ubiquityContainer": null}})", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.world);
        load(c.world);
        EXPECT_EQ(store()->synchronize(), c.synchronizes);
        EXPECT_EQ(p().URLForUbiquityContainerIdentifier().has_value(), c.hasContainer);
        EXPECT_EQ(simtest::snapshot()["system"]["keyValueStoreEntitlement"], c.synchronizes);
        // The store keeps values on this machine either way.
        store()->setLongLong(3, "kept");
        EXPECT_EQ(store()->longLongForKey("kept"), 3);
    }
}

TEST_F(SimStoreTest, ExternalChangesUpdateTheStoreAndNotifyAtOnce) {
    load(R"({"cloud": {"coins": 5, "name": "Ann", "volume": 0.5, "tutorialDone": true}})");
    observe();
    // The keys of values are listed before those of removed, which is why name comes last in the
    // notification.
    act(R"({"action": "changeCloudExternally", "values": {"coins": 9, "level": "3"}, "removed": ["name"], "reason": 1})");
    // Heard with no pump() in between, unlike a quota violation.
    EXPECT_EQ(notes, (std::vector<std::string>{"1:coins,level,name"}));
    EXPECT_EQ(store()->longLongForKey("coins"), 9);
    // The level arrived as the text "3" and is converted on reading; the snapshot below still
    // shows it as text.
    EXPECT_EQ(store()->longLongForKey("level"), 3);
    EXPECT_EQ(store()->stringForKey("name"), std::nullopt);
    EXPECT_EQ(simtest::snapshot()["cloud"],
              (nlohmann::json{{"coins", 9}, {"volume", 0.5}, {"tutorialDone", true}, {"level", "3"}}));

    // With no fields the action is still valid: it notifies with reason 0 and an empty list of
    // keys.
    act(R"({"action": "changeCloudExternally"})");
    EXPECT_EQ(notes.back(), "0:");
    EXPECT_FALSE(QZSim_Act(R"({"action": "changeCloudExternally", "reason": 7})"));
    EXPECT_STREQ(QZSim_LastError(), "reason: expected a change reason from 0 to 3");
    EXPECT_FALSE(QZSim_Act(R"({"action": "changeCloudExternally", "values": {"x": null}})"));
    EXPECT_STREQ(QZSim_LastError(), "values.x: expected a string, number, boolean, array or object");
}

// ---- Notification centre -----------------------------------------------------------------------

TEST(SimNotificationCenterTest, ObserversHearTheirSenderOrAnySenderInRegistrationOrder) {
    platform::sim::SimNotificationCenter center;
    int a = 0, b = 0;
    std::vector<std::string> heard;
    // The name is captured by value because the parameter is gone once record returns; heard is
    // captured by reference so that all observers write to one list.
    auto record = [&](std::string who) { return [&heard, who](const platform::Notification&) { heard.push_back(who); }; };
    auto any1 = center.addObserverForName("N", nullptr, record("any1"));
    auto fromA = center.addObserverForName("N", &a, record("a"));
    auto any2 = center.addObserverForName("N", nullptr, record("any2"));
    center.addObserverForName("N", &b, record("b"));
    center.addObserverForName("Other", &a, record("other"));

    center.postNotification("N", &a, {});
    EXPECT_EQ(heard, (std::vector<std::string>{"any1", "a", "any2"}));
    heard.clear();
    // A post without a sender reaches only the observers registered for any sender; a null here
    // does not mean all of them.
    center.postNotification("N", nullptr, {});
    EXPECT_EQ(heard, (std::vector<std::string>{"any1", "any2"}));

    // Removal needs the registration's own name and sender (or none); other tokens are ignored.
    heard.clear();
    // Four removals that must do nothing: a wrong name, a wrong sender, a token the centre never
    // gave out and a null token. The post after them still reaches all three observers.
    center.removeObserver(fromA, "Other", nullptr);
    center.removeObserver(fromA, "N", &b);
    center.removeObserver(std::make_shared<int>(1), "N", &a);
    center.removeObserver(nullptr, "N", &a);
    center.postNotification("N", &a, {});
    EXPECT_EQ(heard, (std::vector<std::string>{"any1", "a", "any2"}));
    heard.clear();
    center.removeObserver(fromA, "N", &a);
    center.removeObserver(any1, "", nullptr);
    center.postNotification("N", &a, {});
    EXPECT_EQ(heard, (std::vector<std::string>{"any2"}));
    // Five were registered and two removed, which leaves any2 and the observers of &b and of
    // "Other".
    EXPECT_EQ(center.observerCount(), 3u);
}

TEST(SimNotificationCenterTest, AnObserverMayRemoveItselfOrAnotherWhileAPostRuns) {
    platform::sim::SimNotificationCenter center;
    int sender = 0;
    std::vector<std::string> heard;
    // Declared before the registrations because the first action captures both by reference;
    // second is assigned only after that action is registered, but before the post that runs it.
    platform::ObserverToken first, second;
    first = center.addObserverForName("N", &sender, [&](const platform::Notification& n) {
        heard.push_back("first");
        EXPECT_EQ(n.object, &sender);
        center.removeObserver(first, "N", &sender);
        // The second observer was registered when the post began, yet it must not run: a removal
        // takes effect within the post under way, not only from the next one.
        center.removeObserver(second, "N", &sender);
    });
    second = center.addObserverForName("N", &sender, [&](const platform::Notification&) { heard.push_back("second"); });
    center.postNotification("N", &sender, {});
    center.postNotification("N", &sender, {});
    EXPECT_EQ(heard, (std::vector<std::string>{"first"}));
    EXPECT_EQ(center.observerCount(), 0u);
}

TEST_F(SimStoreTest, ANewWorldForgetsEveryObserver) {
    int heard = 0;
    int sender = 0;
    auto token = p().defaultCenter().addObserverForName("N", &sender, [&](const platform::Notification&) { ++heard; });
    // The token is still held here, so holding one does not keep its observer registered in the
    // next world.
    load(nullptr);
    p().defaultCenter().postNotification("N", &sender, {});
    EXPECT_EQ(heard, 0);
    p().defaultCenter().removeObserver(token, "N", &sender);  // an old token is ignored
}

}  // namespace
