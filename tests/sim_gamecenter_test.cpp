// The simulated Game Center beyond leaderboard ranking: players and photos, identity verification,
// achievements, occurrences, the older score interface, injected failures and presentation.

#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/sim/Signing.h"
#include "sim_support.h"

namespace {

using platform::Bytes;
using platform::PlayerPtr;
using simtest::SimTest;

// Reads four bytes, most significant first, so 00 00 00 80 gives 128. The caller must make sure
// that at + 3 is inside the buffer, since nothing here checks it. Widening to uint32_t before the
// shift keeps a byte of 0x80 or more from being shifted into the sign bit of an int.
uint32_t bigEndian32(const Bytes& bytes, size_t at) {
    return (uint32_t{bytes[at]} << 24) | (uint32_t{bytes[at + 1]} << 16) | (uint32_t{bytes[at + 2]} << 8) | bytes[at + 3];
}

class SimGameCenterTest : public SimTest {
protected:
    // Turns the asynchronous load into a plain call: the request is made, then pump() delivers its
    // answer before the list is returned. Ids the world doesn't know are left out instead of
    // leaving a gap, so the result can be shorter than ids, and callers that index it directly
    // rely on the id being known.
    std::vector<PlayerPtr> loadPlayers(const std::vector<std::string>& ids) {
        std::vector<PlayerPtr> players;
        p().loadPlayersForIdentifiers(ids, [&](auto list, auto error) {
            EXPECT_FALSE(error);
            if (list) players.assign(list->begin(), list->end());
        });
        // The completion writes to a local captured by reference, so it has to run before this
        // function returns.
        pump();
        return players;
    }
    // Gives the board with this id, or null when the answer holds none. The error is ignored here,
    // so a test that could be given an unknown id has to check the pointer itself.
    platform::LeaderboardPtr leaderboard(const std::string& id) {
        platform::LeaderboardPtr found;
        p().loadLeaderboardsWithIDs(std::vector<std::string>{id}, [&](auto list, auto) {
            if (list && !list->empty()) found = list->front();
        });
        pump();
        return found;
    }
};

TEST_F(SimGameCenterTest, PlayersLoadByAnyOfTheirIdsAsOneObjectEach) {
    // Five ids give three players: "nobody" is dropped, and the two ids of Bob collapse into one
    // entry at the place of the first. That leaves Cat at 0, Bob at 1 and the local player at 2.
    auto players = loadPlayers({"T:_cat", "nobody", "A:_bob", "G:bob", "A:_ann"});
    ASSERT_EQ(players.size(), 3u);
    EXPECT_EQ(players[0]->displayName(), "Cat");
    EXPECT_EQ(players[1]->gamePlayerID(), "A:_bob");
    // Comparing the pointers compares identity, not contents: the loaded player has to be the very
    // object that localPlayer() returns, not an equal copy.
    EXPECT_EQ(players[2], p().localPlayer());
    // A second, separate load must hand out the object of the first one, which is what lets
    // callers keep a player and compare it later.
    EXPECT_EQ(loadPlayers({"A:_bob"})[0], players[1]);
    EXPECT_TRUE(loadPlayers({"nobody", ""}).empty());

    // The entries' players are those same objects.
    auto lb = leaderboard("high_score");
    std::vector<platform::LeaderboardEntryPtr> entries;
    lb->loadEntriesForPlayerScope(1, 2, {1, 10}, [&](auto, auto list, auto, auto) {
        if (list) entries.assign(list->begin(), list->end());
    });
    pump();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0]->player(), players[1]);
    EXPECT_EQ(entries[1]->player(), players[0]);
    EXPECT_EQ(entries[2]->player(), p().localPlayer());
}

TEST_F(SimGameCenterTest, PhotosAreRealPNGsWithTheSmallOneHalfTheSize) {
    auto cat = loadPlayers({"A:_cat"})[0];
    struct Case {
        // This is the size constant passed to the request, not a length in pixels: 1 gives an
        // image 128 pixels wide and high, 0 one of 64.
        int64_t size;
        uint32_t side;
    } cases[] = {{1, 128}, {0, 64}};
    for (const auto& c : cases) {
        platform::ImagePtr image;
        platform::ErrorPtr error;
        cat->loadPhotoForSize(c.size, [&](auto i, auto e) {
            image = i;
            error = e;
        });
        pump();
        ASSERT_TRUE(image);
        EXPECT_FALSE(error);
        ASSERT_EQ(image->representations().size(), 1u);
        EXPECT_EQ(image->representations()[0].pixelsWide, c.side);
        EXPECT_EQ(image->representations()[0].pixelsHigh, c.side);
        auto png = image->PNGRepresentation();
        ASSERT_TRUE(png);
        // 33 bytes are the 8 of the PNG signature plus the 25 of a whole IHDR chunk (4 length, 4
        // type, 13 data, 4 checksum). Stopping here when there are fewer keeps the fixed offsets
        // below inside the buffer.
        ASSERT_GT(png->size(), 33u);
        EXPECT_EQ(Bytes(png->begin(), png->begin() + 8), (Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}));
        // The first chunk starts at offset 8 with its four length bytes, so its type is at 12 to
        // 15. The data follows at 16, with the width first and the height at 20.
        EXPECT_EQ(std::string(png->begin() + 12, png->begin() + 16), "IHDR");
        EXPECT_EQ(bigEndian32(*png, 16), c.side);
        EXPECT_EQ(bigEndian32(*png, 20), c.side);
        // The closing chunk has no data, so it is 4 bytes of length, 4 of type and 4 of checksum.
        // Its type therefore starts 8 bytes before the end.
        EXPECT_EQ(std::string(png->end() - 8, png->end() - 4), "IEND");
        auto tiff = image->TIFFRepresentation();
        ASSERT_TRUE(tiff);
        // "II" marks a little-endian TIFF, which is why the 42 that follows has its low byte
        // first.
        EXPECT_EQ(Bytes(tiff->begin(), tiff->begin() + 4), (Bytes{'I', 'I', 42, 0}));
    }

    // A player without a photo: neither image nor error. An unknown size: invalid parameter.
    auto dan = loadPlayers({"A:_dan"})[0];
    // Neither an image nor an error is expected, so a completion that never ran would look just
    // like success. The flag tells the two apart.
    bool answered = false;
    dan->loadPhotoForSize(1, [&](auto image, auto error) {
        answered = true;
        EXPECT_FALSE(image);
        EXPECT_FALSE(error);
    });
    platform::ErrorPtr error;
    // Queued behind Dan's request, so the single pump below answers both. Cat does have photos,
    // which leaves the size 2 as the only reason for the error.
    cat->loadPhotoForSize(2, [&](auto, auto e) { error = e; });
    pump();
    EXPECT_TRUE(answered);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), 17);
}

TEST_F(SimGameCenterTest, TheChangedPlayerPostsThePlayerChangedNotification) {
    auto bob = loadPlayers({"A:_bob"})[0];
    std::vector<std::string> heard;
    // The observer is bound to one object as well as to the name. Both observers listen for the
    // same notification, and each hears only the change of its own player, so two changes give two
    // records and not four.
    auto onBob = p().defaultCenter().addObserverForName(platform::kGKPlayerDidChangeNotificationName,
                                                        static_cast<const platform::Player*>(bob.get()),
                                                        [&](const platform::Notification& n) {
                                                            EXPECT_EQ(n.object, bob.get());
                                                            heard.push_back("bob");
                                                        });
    platform::PlayerPtr local = p().localPlayer();
    p().defaultCenter().addObserverForName(platform::kGKPlayerDidChangeNotificationName, local.get(),
                                           [&](const platform::Notification&) { heard.push_back("ann"); });
    act(R"({"action": "changePlayer", "player": "A:_bob", "displayName": "Robert"})");
    // No new value is given and the player is named by another kind of id, yet the notification is
    // still posted to the observer of the local player object.
    act(R"({"action": "changePlayer", "player": "T:_ann"})");
    // Nothing has been pumped by this test since the observers were added: the notifications
    // arrive as part of the action itself, and the pending count below confirms that none is left
    // waiting.
    EXPECT_EQ(heard, (std::vector<std::string>{"bob", "ann"}));
    // The player was loaded before the change, so the object already in the caller's hands is
    // updated in place.
    EXPECT_EQ(bob->displayName(), "Robert");
    EXPECT_EQ(QZSim_PendingCount(), 0);
}

TEST_F(SimGameCenterTest, IdentityVerificationAnswersWithTheWorldsDataOrError) {
    load(R"({"localPlayer": {"identityVerification": {"publicKeyURL": "https://keys.example/k.cer",
             "signature": "AQID", "salt": "", "timestamp": 1709726400123}}})");
    int answers = 0;
    // One callback serves both the fetch and the generate call, which holds the two to the same
    // data. The counter is needed because the expectations inside would pass unnoticed if a call
    // never answered.
    auto check = [&](std::optional<std::string> url, std::optional<Bytes> signature, std::optional<Bytes> salt,
                     uint64_t timestamp, platform::ErrorPtr error) {
        ++answers;
        EXPECT_FALSE(error);
        EXPECT_EQ(url, "https://keys.example/k.cer");
        EXPECT_EQ(signature, (Bytes{1, 2, 3}));
        EXPECT_EQ(salt, Bytes{});
        EXPECT_EQ(timestamp, 1709726400123u);
    };
    p().localPlayer()->fetchItemsForIdentityVerificationSignature(check);
    p().localPlayer()->generateIdentityVerificationSignature(check);
    pump();
    EXPECT_EQ(answers, 2);

    // Loading replaces the data with an error, and the answer then carries the error alone: no
    // address, and a timestamp of 0.
    load(R"({"localPlayer": {"identityVerification": {"error": {"code": 3, "description": "No network."}}}})");
    platform::ErrorPtr error;
    p().localPlayer()->fetchItemsForIdentityVerificationSignature(
        [&](auto url, auto, auto, uint64_t timestamp, auto e) {
            error = e;
            EXPECT_FALSE(url);
            EXPECT_EQ(timestamp, 0u);
        });
    pump();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), 3);
    EXPECT_EQ(error->localizedDescription(), "No network.");
}

// Signed where the build has OpenSSL (the road test checks the signature), the unsigned placeholder of
// the same shape elsewhere: the Windows DLL's timelines are the same as Linux's.
TEST_F(SimGameCenterTest, IdentityVerificationWithoutFixedDataIsSignedOrTheUnsignedPlaceholder) {
    load(R"({"now": "2025-01-01T00:00:00.250Z"})");
    // A folder of this run's own: another build's suite may run this test at the same time.
    const std::string folder =
        (std::filesystem::temp_directory_path() / ("qz-sim-identity-shape-" + std::to_string(std::random_device()())))
            .string();
    std::filesystem::create_directories(folder);
    // Has to come before the requests: the address they answer with is the base given here plus
    // "/identity.cer", and the certificate is written to this folder. The folder must already
    // exist, as the refusal further down shows.
    ASSERT_TRUE(QZSim_SetPublicKeyLocation(folder.c_str(), "http://127.0.0.1:8080/keys"));
    std::vector<Bytes> salts, signatures;
    auto record = [&](std::optional<std::string> url, std::optional<Bytes> signature,
                      std::optional<Bytes> salt, uint64_t timestamp, platform::ErrorPtr error) {
        EXPECT_FALSE(error);
        EXPECT_EQ(url, "http://127.0.0.1:8080/keys/identity.cer");
        // The world's clock in milliseconds: 1735689600 seconds times 1000, plus the 250 of the
        // fraction. A fixed "now" is what makes the value predictable.
        EXPECT_EQ(timestamp, 1735689600250u);
        // A missing value is stored as an empty one, so it fails the size checks below with a
        // readable message instead of throwing inside the callback.
        signatures.push_back(signature.value_or(Bytes{}));
        salts.push_back(salt.value_or(Bytes{}));
    };
    p().localPlayer()->fetchItemsForIdentityVerificationSignature(record);
    p().localPlayer()->fetchItemsForIdentityVerificationSignature(record);
    pump();
    ASSERT_EQ(signatures.size(), 2u);
    // These sizes hold in both kinds of build, 256 bytes of signature and 32 of salt. Only the
    // contents differ, and the branches below check those.
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(signatures[i].size(), 256u);
        EXPECT_EQ(salts[i].size(), 32u);
    }
    const bool certificateWritten = std::filesystem::exists(std::filesystem::path(folder) / "identity.cer");
    if (platform::sim::signingAvailable()) {
        EXPECT_NE(salts[0], salts[1]) << "a new salt at every request";
        // The clock is fixed and the player is the same for both requests, so it is the fresh salt
        // that sets the two signatures apart.
        EXPECT_NE(signatures[0], signatures[1]);
        EXPECT_TRUE(certificateWritten);
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(folder) / "authority.pem"));
    } else {
        EXPECT_EQ(signatures[0], Bytes(256, 0));
        EXPECT_EQ(salts[0], Bytes(32, 0));
        EXPECT_FALSE(certificateWritten);
    }
    // A folder that doesn't exist is refused, and the message names the whole path that was asked
    // for.
    EXPECT_FALSE(QZSim_SetPublicKeyLocation((folder + "/none").c_str(), nullptr));
    EXPECT_STREQ(QZSim_LastError(), ("QZSim_SetPublicKeyLocation: no folder at " + folder + "/none").c_str());
    // Takes the setting back before the folder is deleted, so that the simulator isn't left
    // pointing at a folder that is gone.
    ASSERT_TRUE(QZSim_SetPublicKeyLocation(nullptr, nullptr));
    std::filesystem::remove_all(folder);
}

TEST_F(SimGameCenterTest, AchievementReportsAreRecordedOnlyForKnownAchievements) {
    auto make = [&](const char* id, double percent, bool banner) {
        auto a = p().newAchievement(id);
        a->setPercentComplete(percent);
        a->setShowsCompletionBanner(banner);
        return a;
    };
    std::vector<int64_t> codes;
    // Stores 0 for success, so one list shows the result of each batch and the order in which the
    // batches were answered.
    auto keep = [&](platform::ErrorPtr e) { codes.push_back(e ? e->code() : 0); };
    // A percentage above 100 is cut to the limit: the 150 given here is recorded as 100 in the
    // report and in the progress.
    p().reportAchievements({make("first_win", 100, true), make("ten_wins", 150, true)}, keep);
    // One unknown id fails the whole batch with code 17. The valid report of 40 beside it is
    // dropped too, which is why no 40 appears among the recorded reports.
    p().reportAchievements({make("ten_wins", 40, false), make("no_such", 10, false)}, keep);
    // Accepted and recorded as sent, but it doesn't lower the progress: ten_wins stays at 100, the
    // highest value so far. Reports are a log, progress is a maximum.
    p().reportAchievements({make("ten_wins", 30, false)}, keep);
    pump();
    EXPECT_EQ(codes, (std::vector<int64_t>{0, 17, 0}));
    auto snap = simtest::snapshot();
    EXPECT_EQ(snap["achievementReports"],
              (nlohmann::json{{{"identifier", "first_win"}, {"percentComplete", 100.0}, {"showsCompletionBanner", true}},
                              {{"identifier", "ten_wins"}, {"percentComplete", 100.0}, {"showsCompletionBanner", true}},
                              {{"identifier", "ten_wins"}, {"percentComplete", 30.0}, {"showsCompletionBanner", false}}}));
    EXPECT_EQ(snap["achievementProgress"], (nlohmann::json{{"first_win", 100.0}, {"ten_wins", 100.0}}));
}

TEST_F(SimGameCenterTest, RecurringLeaderboardsWalkBackThroughTheirOccurrences) {
    auto current = leaderboard("weekly_best");
    ASSERT_TRUE(current);
    EXPECT_EQ(current->type(), 1);
    EXPECT_EQ(current->duration(), 604800);
    EXPECT_EQ(current->startDate(), platform::parseRFC3339("2024-03-04T09:00:00.600Z"));
    std::vector<std::string> starts;
    platform::LeaderboardPtr at = current;
    // Two earlier occurrences are expected, so the third round gets a null answer and ends the
    // loop. The limit of four stops the walk if the answers ever went round in a circle, and the
    // list of starts would then show it.
    for (int i = 0; i < 4 && at; ++i) {
        // Declared inside the loop so that each round begins at null. Otherwise a null answer
        // could not be told from the result of the round before.
        platform::LeaderboardPtr previous;
        bool answered = false;
        at->loadPreviousOccurrence([&](auto lb, auto error) {
            answered = true;
            EXPECT_FALSE(error);
            previous = lb;
        });
        pump();
        EXPECT_TRUE(answered);
        // The formatter writes whole seconds, so the .600 of the start time is missing from the
        // expected strings although the date itself has it.
        if (previous) starts.push_back(*platform::ISO8601DateFormatter().stringFromDate(previous->startDate()));
        at = previous;
    }
    EXPECT_EQ(starts, (std::vector<std::string>{"2024-02-26T09:00:00Z", "2024-02-19T09:00:00Z"}));

    // A classic leaderboard has no dates and no previous occurrence.
    auto classic = leaderboard("high_score");
    EXPECT_EQ(classic->startDate(), std::nullopt);
    EXPECT_EQ(classic->nextStartDate(), std::nullopt);
    EXPECT_EQ(classic->duration(), 0);
    bool answered = false;
    classic->loadPreviousOccurrence([&](auto lb, auto error) {
        answered = true;
        EXPECT_FALSE(lb);
        EXPECT_FALSE(error);
    });
    pump();
    EXPECT_TRUE(answered);
}

TEST_F(SimGameCenterTest, ThePreviousOccurrenceIsTheLatestEarlierOneTheLocalPlayerScoredIn) {
    // Weekly occurrences, most recent first: w4 (the current one) back to w0. Whether Ann scored in
    // each is the case; the walk starts at the current occurrence and follows each answer back.
    struct Case {
        const char* what;
        const char* annScored;  // per previous occurrence w3, w2, w1, w0: 'y' or 'n'
        // The starts expected when each answer is followed to the next. For "nyny" the first step
        // passes over w3 to w2, the second passes over w1 to w0, and the third finds nothing. For
        // "ynnn" the first step gives w3. Ann has no score before that, so each later step takes
        // the direct neighbour: w2, w1, w0.
        std::vector<std::string> walk;
    } cases[] = {
        {"Ann scored in every one", "yyyy", {"w3", "w2", "w1", "w0"}},
        {"Ann scored in none: each time the one right before", "nnnn", {"w3", "w2", "w1", "w0"}},
        {"occurrences without Ann are passed over", "nyny", {"w2", "w0"}},
        {"past the last one Ann scored in, the one right before", "ynnn", {"w3", "w2", "w1", "w0"}},
        {"only the oldest", "nnny", {"w0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        nlohmann::json previous = nlohmann::json::array();
        for (int i = 0; i < 4; ++i) {
            // Bob scored in every one: only Ann's own scores count.
            nlohmann::json entries = nlohmann::json::array({{{"player", "A:_bob"}, {"score", 5}}});
            // Position i means the same in annScored, in the world's list and in names: 0 is the
            // most recent previous occurrence, w3. Changing the order of one of them means
            // changing all three.
            if (c.annScored[i] == 'y') entries.push_back({{"player", "A:_ann"}, {"score", 1}});
            previous.push_back({{"entries", entries}});
        }
        const nlohmann::json world = {
            {"players", {{{"gamePlayerID", "A:_bob"}}}},
            {"leaderboards",
             {{{"id", "weekly"},
               {"type", 1},
               {"startDate", "2024-03-04T00:00:00Z"},
               {"entries", {{{"player", "A:_ann"}, {"score", 9}}}},
               {"previousOccurrences", previous}}}}};
        // The previous occurrences are given without dates, so their starts come from counting
        // back whole weeks from the board's startDate. The walk below identifies them by that
        // distance.
        load(world.dump().c_str());
        const std::vector<std::string> names = {"w3", "w2", "w1", "w0"};
        std::vector<std::string> walk;
        platform::LeaderboardPtr at = leaderboard("weekly");
        // Each answer becomes the board that is asked next, and a null answer ends the walk.
        while (at) {
            platform::LeaderboardPtr earlier;
            at->loadPreviousOccurrence([&](auto lb, auto error) {
                EXPECT_FALSE(error);
                earlier = lb;
            });
            pump();
            if (earlier) {
                // The weeks count back from 2024-03-04, one per occurrence.
                const double weeksBack =
                    (*platform::parseRFC3339("2024-03-04T00:00:00Z") - *earlier->startDate()) / 604800;
                // One week back is 604800 / 604800 = 1 and so index 0, "w3"; four weeks back is
                // index 3, "w0". at() throws if the occurrence is older than the four in the list.
                walk.push_back(names.at(static_cast<size_t>(weeksBack) - 1));
            }
            at = earlier;
        }
        EXPECT_EQ(walk, c.walk);
    }
}

TEST_F(SimGameCenterTest, APreviousOccurrenceHasItsOwnEntriesAndTimeScopeDoesNotApply) {
    auto current = leaderboard("weekly_best");
    platform::LeaderboardPtr previous;
    current->loadPreviousOccurrence([&](auto lb, auto) { previous = lb; });
    pump();
    std::string seen;
    int64_t total = 0;
    // Time scope 0 is passed on purpose: the occurrence is already over, and still all three of
    // its entries are returned.
    previous->loadEntriesForPlayerScope(0, 0, {1, 10}, [&](auto, auto entries, int64_t t, auto) {
        // A missing list is treated as an empty one, so a failed load shows up as a wrong string
        // below and not as a crash.
        for (const auto& e : entries.value_or(std::vector<platform::LeaderboardEntryPtr>{})) {
            seen += *e->player()->alias() + "=" + *e->formattedScore() + " ";
        }
        total = t;
    });
    pump();
    EXPECT_EQ(seen, "cat=140 pts ann=110 pts bob=70 pts ");
    EXPECT_EQ(total, 3);
}

TEST_F(SimGameCenterTest, TheClockRollsARecurringLeaderboardIntoItsNextOccurrence) {
    // 432000 seconds are five days, enough to pass the end of the current week by three hours. The
    // roll happens through the clock alone, without a request.
    act(R"({"action": "advanceClock", "seconds": 432000})");  // 2024-03-11T12:00:00Z
    auto snap = simtest::snapshot();
    EXPECT_EQ(snap["now"], "2024-03-11T12:00:00Z");
    const auto& weekly = snap["leaderboards"][1];
    EXPECT_EQ(weekly["startDate"], "2024-03-11T09:00:00.600Z");
    EXPECT_EQ(weekly["nextStartDate"], "2024-03-18T09:00:00.600Z");
    // The new occurrence starts without scores. The old entries moved with their occurrence to the
    // front of the previous ones, which makes the two there before into three.
    EXPECT_TRUE(weekly["entries"].empty());
    ASSERT_EQ(weekly["previousOccurrences"].size(), 3u);
    EXPECT_EQ(weekly["previousOccurrences"][0]["startDate"], "2024-03-04T09:00:00.600Z");
    EXPECT_EQ(weekly["previousOccurrences"][0]["entries"][0]["player"], "A:_bob");
    // Two players share second place, and the tie survives the move into the list of previous
    // occurrences.
    EXPECT_EQ(weekly["previousOccurrences"][0]["entries"][1]["rank"], 2);
    EXPECT_EQ(weekly["previousOccurrences"][0]["entries"][2]["rank"], 2);
}

TEST_F(SimGameCenterTest, ChosenPlayerLoadsGiveEntriesOnlyForPlayersThatHaveOne) {
    auto lb = leaderboard("weekly_best");
    auto players = loadPlayers({"A:_cat", "A:_fay", "A:_bob"});
    std::string seen;
    platform::LeaderboardEntryPtr local;
    lb->loadEntriesForPlayers(players, 2, [&](auto l, auto entries, auto error) {
        EXPECT_FALSE(error);
        local = l;
        for (const auto& e : entries.value_or(std::vector<platform::LeaderboardEntryPtr>{})) {
            seen += *e->player()->alias() + ":" + std::to_string(e->rank()) + " ";
        }
    });
    pump();
    // The answer is in order of rank, not in the order asked for (Cat, Fay, Bob). Cat has no entry
    // on this board and is simply missing, without an error.
    EXPECT_EQ(seen, "bob:1 fay:2 ");
    // The local player's own entry comes separately and is given although she isn't among the
    // players asked for. Her rank 2 equals Fay's.
    ASSERT_TRUE(local);
    EXPECT_EQ(local->rank(), 2);
    EXPECT_EQ(local->context(), 3u);
}

TEST_F(SimGameCenterTest, TheOlderInterfaceReadsAndWritesTheSameData) {
    load(R"({"system": {"version": "10.15.7"}})");
    load(nullptr);
    auto query = p().newLeaderboardQuery();
    ASSERT_TRUE(query);
    query->setIdentifier("high_score");
    std::string seen;
    query->loadScores([&](auto scores, auto error) {
        EXPECT_FALSE(error);
        for (const auto& s : scores.value_or(std::vector<platform::ScorePtr>{})) {
            seen += *s->player()->alias() + ":" + std::to_string(s->value()) + ":" + std::to_string(s->rank()) + " ";
        }
    });
    // The range is filled in together with the answer, so until the pump it is still 0.
    EXPECT_EQ(query->maxRange(), 0u);
    pump();
    // Equal scores share a rank and the next one skips the places used up: Cat and Ann are both 3
    // with 1200, so Dan follows as 5 and not 4.
    EXPECT_EQ(seen, "eve:2100:1 bob:1500:2 cat:1200:3 ann:1200:3 dan:900:5 ");
    EXPECT_EQ(query->maxRange(), 5u);

    auto score = p().newScore("high_score", p().localPlayer());
    ASSERT_TRUE(score);
    score->setContext(4);
    score->setValue(1600);
    // Starts as an error on purpose. Only a completion that ran and reported success can set it
    // back to null for the check below.
    platform::ErrorPtr error = platform::makeError("x", 1);
    p().reportScores({score}, [&](auto e) { error = e; });
    pump();
    EXPECT_FALSE(error);

    auto mine = p().newLeaderboardQueryWithPlayers({p().localPlayer()});
    mine->setIdentifier("high_score");
    mine->setRange({0, 0});  // ignored for chosen players
    std::vector<platform::ScorePtr> scores;
    mine->loadScores([&](auto list, auto) {
        if (list) scores.assign(list->begin(), list->end());
    });
    pump();
    ASSERT_EQ(scores.size(), 1u);
    EXPECT_EQ(scores[0]->value(), 1600);
    // The 1600 replaces Ann's 1200 on the board and falls between Eve's 2100 and Bob's 1500, which
    // makes her second.
    EXPECT_EQ(scores[0]->rank(), 2);
    EXPECT_EQ(scores[0]->context(), 4u);
    EXPECT_EQ(scores[0]->formattedValue(), "1600");
    EXPECT_EQ(scores[0]->leaderboardIdentifier(), "high_score");
    // A score sent through this interface is also entered in the simulator's log of submissions.
    EXPECT_EQ(simtest::snapshot()["submissions"][0]["score"], 1600);

    // An object can be made for a board that doesn't exist; the identifier is checked when the
    // score is reported, and that answers with code 17.
    auto unknown = p().newScore("nope", nullptr);
    p().reportScores({unknown}, [&](auto e) { error = e; });
    auto badRange = p().newLeaderboardQuery();
    badRange->setIdentifier("high_score");
    // Making the query accepts this range as well. It is refused when the scores are loaded, with
    // the same code 17.
    badRange->setRange({1, 101});
    platform::ErrorPtr rangeError;
    badRange->loadScores([&](auto, auto e) { rangeError = e; });
    pump();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), 17);
    ASSERT_TRUE(rangeError);
    EXPECT_EQ(rangeError->code(), 17);
}

TEST_F(SimGameCenterTest, InjectedFailuresAnswerTheNextCallOfTheirOperation) {
    // Failures can come with the world or be added later by the failNext action. Both end up in
    // one list, here one plus three.
    load(R"({"leaderboards": [{"id": "only"}], "failures": [{"operation": "loadEntriesForPlayerScope",
             "error": {"domain": "GKErrorDomain", "code": 3, "description": "The server is busy.",
                       "recoverySuggestion": "Try later."}}]})");
    act(R"({"action": "failNext", "operation": "loadPlayersForIdentifiers", "error": {"domain": "NSURLErrorDomain", "code": -1009}})");
    // Initializers have no completion to give an error to, so the failure needs none: the next
    // attempt to make the object returns null.
    act(R"({"action": "failNext", "operation": "GKLeaderboard.init"})");
    act(R"({"action": "failNext", "operation": "GKGameCenterViewController.init"})");
    EXPECT_EQ(simtest::snapshot()["failures"].size(), 4u);

    std::vector<std::string> seen;
    // The two identical calls show that a failure is used up by the first matching call: the first
    // gets the error and the second goes through.
    p().loadPlayersForIdentifiers({"A:_ann"}, [&](auto players, auto e) {
        seen.push_back(e ? e->domain() + " " + std::to_string(e->code()) : "ok " + std::to_string(players->size()));
    });
    p().loadPlayersForIdentifiers({"A:_ann"}, [&](auto players, auto e) {
        seen.push_back(e ? e->domain() + " " + std::to_string(e->code()) : "ok " + std::to_string(players->size()));
    });
    pump();
    EXPECT_EQ(seen, (std::vector<std::string>{"NSURLErrorDomain -1009", "ok 1"}));

    EXPECT_FALSE(p().newLeaderboardQuery());
    EXPECT_TRUE(p().newLeaderboardQuery());
    EXPECT_FALSE(p().newGameCenterViewController());
    EXPECT_TRUE(p().newGameCenterViewController());

    platform::LeaderboardPtr lb;
    // Failures are matched by operation, not by their place in the list. This load isn't named by
    // one, so it succeeds, and the failure that came with the world keeps waiting for the entries
    // call below.
    p().loadLeaderboards([&](auto list, auto) {
        if (list && !list->empty()) lb = list->front();
    });
    pump();
    ASSERT_TRUE(lb);
    platform::ErrorPtr error;
    lb->loadEntriesForPlayerScope(0, 2, {1, 10}, [&](auto, auto, auto, auto e) { error = e; });
    pump();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), 3);
    EXPECT_EQ(error->localizedDescription(), "The server is busy.");
    EXPECT_EQ(error->localizedRecoverySuggestion(), "Try later.");
    EXPECT_TRUE(simtest::snapshot()["failures"].empty());
}

// ---- Presentation ------------------------------------------------------------------------------

class Delegate : public platform::GameCenterControllerDelegate {
public:
    // Closing only tells the delegate that the player is done; taking the view off the screen is
    // the delegate's job. That is why it calls dismiss here, and why a view without a living
    // delegate stays up.
    void gameCenterViewControllerDidFinish(const platform::GameCenterViewControllerPtr& controller) override {
        finished.push_back(controller);
        platform::current().sharedDialogController()->dismiss(this);
    }
    std::vector<platform::GameCenterViewControllerPtr> finished;
};

TEST_F(SimGameCenterTest, TheDialogControllerShowsTheGameCenterViewUntilItsDelegateDismissesIt) {
    auto dialog = p().sharedDialogController();
    ASSERT_EQ(dialog, p().sharedDialogController());
    auto view = p().newGameCenterViewController();
    // A view made without a state has -1 until one is set.
    EXPECT_EQ(view->viewState(), -1);
    auto delegate = std::make_shared<Delegate>();
    view->setGameCenterDelegate(delegate);
    view->setViewState(1);
    dialog->setParentWindow(p().mainWindow());
    EXPECT_EQ(dialog->parentWindow(), p().mainWindow());
    EXPECT_TRUE(dialog->presentViewController(view));
    EXPECT_FALSE(dialog->presentViewController(p().newGameCenterViewController()));  // one at a time
    auto presented = simtest::snapshot()["presented"];
    ASSERT_EQ(presented.size(), 1u);
    EXPECT_EQ(presented[0]["view"], "gameCenter");
    EXPECT_EQ(presented[0]["viewState"], 1);

    // The action reaches the delegate before it returns, and the delegate dismisses the view. Both
    // effects can therefore be checked without a pump.
    act(R"({"action": "closeGameCenterView"})");
    ASSERT_EQ(delegate->finished.size(), 1u);
    EXPECT_EQ(delegate->finished[0], view);
    EXPECT_TRUE(simtest::snapshot()["presented"].empty());
    // With nothing on screen there is no view to close, and the action is refused.
    EXPECT_FALSE(QZSim_Act(R"({"action": "closeGameCenterView"})"));
}

TEST_F(SimGameCenterTest, ClosingAViewWhoseDelegateIsGoneKeepsItOnScreen) {
    auto view = p().newGameCenterViewController();
    {
        // The view doesn't keep its delegate alive: this pointer is the only owner, so the
        // delegate is destroyed at the end of the block, before the view is even presented.
        auto delegate = std::make_shared<Delegate>();
        view->setGameCenterDelegate(delegate);
    }
    EXPECT_TRUE(p().sharedDialogController()->presentViewController(view));
    // The action itself is accepted, but nobody is left to call dismiss, so the view is still
    // listed as presented.
    act(R"({"action": "closeGameCenterView"})");
    EXPECT_EQ(simtest::snapshot()["presented"].size(), 1u);
}

// Records what an observer of isPresentingGameCenter hears, into a shared log of the test.
class PresentingObserver : public platform::AccessPointObserver {
public:
    // Keeps only a reference to the log, so the log must outlive the observer. The tests declare
    // it first for that reason.
    PresentingObserver(std::string name, std::vector<std::string>& heard) : m_name(std::move(name)), m_heard(heard) {}
    // Writes to the log before running the hook, so the entry is there whatever the hook does to
    // the registrations.
    void accessPointIsPresentingGameCenterDidChange(bool presenting) override {
        m_heard.push_back(m_name + (presenting ? " presenting" : " not presenting"));
        if (onChange) onChange();
    }
    // Optional hook that runs while the change is still being told, which lets a test alter the
    // list of observers at that moment.
    std::function<void()> onChange;

private:
    std::string m_name;
    std::vector<std::string>& m_heard;
};

TEST_F(SimGameCenterTest, ATriggerOpensTheDashboardAtOnceAndItsHandlerRunsOnlyAtThePumpAfter) {
    load(R"({"system": {"version": "26.0"}})");
    auto point = p().sharedAccessPoint();
    ASSERT_TRUE(point);
    std::vector<std::string> heard;
    auto observer = std::make_shared<PresentingObserver>("A", heard);
    point->addIsPresentingGameCenterObserver(observer);

    // Two things happen at different times: the view opens and the observers are told within this
    // call, while the handler is only queued and waits for the pump.
    point->triggerAccessPointWithState(1, [&] { heard.push_back("handler 1"); });
    EXPECT_TRUE(point->isPresentingGameCenter());
    EXPECT_EQ(heard, std::vector<std::string>{"A presenting"});
    EXPECT_EQ(simtest::snapshot()["presented"],
              nlohmann::json::parse(R"([{"view": "gameCenter", "viewState": 1, "initializer": null,
                                         "presentedBy": "accessPoint"}])"));
    EXPECT_EQ(simtest::snapshot()["pending"], nlohmann::json::parse(R"(["triggerAccessPointWithState"])"));

    // A second trigger while it is up: the page stays, nobody hears a change, the handler still runs once.
    point->triggerAccessPointWithState(-1, [&] { heard.push_back("handler -1"); });
    EXPECT_EQ(simtest::snapshot()["presented"][0]["viewState"], 1);
    // pump() returns how many queued completions it ran: one handler for each of the two triggers,
    // in the order they were made.
    EXPECT_EQ(pump(), 2);
    EXPECT_EQ(heard, (std::vector<std::string>{"A presenting", "handler 1", "handler -1"}));

    // Closing a view that the access point opened needs no delegate, and the observers hear of it
    // immediately.
    act(R"({"action": "closeGameCenterView"})");
    EXPECT_FALSE(point->isPresentingGameCenter());
    EXPECT_EQ(heard.back(), "A not presenting");
    EXPECT_TRUE(simtest::snapshot()["presented"].empty());
    EXPECT_EQ(simtest::snapshot()["accessPoint"]["isPresentingGameCenter"], false);
    EXPECT_FALSE(QZSim_Act(R"({"action": "closeGameCenterView"})"));
    EXPECT_EQ(pump(), 0);
}

TEST_F(SimGameCenterTest, ThePlayerPressesTheAccessPointOnlyWhereItIsShownAndItOpensTheDefaultPage) {
    load(R"({"system": {"version": "10.15.7"}})");
    EXPECT_FALSE(QZSim_Act(R"({"action": "pressAccessPoint"})"));
    EXPECT_STREQ(QZSim_LastError(), "action: the access point came with macOS 11, and this system is 10.15.7");

    load(R"({"system": {"version": "14.4"}})");
    auto point = p().sharedAccessPoint();
    std::vector<std::string> heard;
    auto observer = std::make_shared<PresentingObserver>("A", heard);
    point->addIsPresentingGameCenterObserver(observer);
    // The point has to be active to be pressed, because an inactive one isn't on screen.
    point->setActive(true);
    act(R"({"action": "pressAccessPoint"})");
    act(R"({"action": "pressAccessPoint"})");  // pressed again while it is up: nothing changes
    EXPECT_EQ(heard, std::vector<std::string>{"A presenting"});
    // A press carries no state, so the view opens with -1, and unlike a trigger it queues no
    // handler, as the empty pump below shows.
    EXPECT_EQ(simtest::snapshot()["presented"],
              nlohmann::json::parse(R"([{"view": "gameCenter", "viewState": -1, "initializer": null,
                                         "presentedBy": "accessPoint"}])"));
    EXPECT_EQ(pump(), 0);
    act(R"({"action": "closeGameCenterView"})");
    EXPECT_EQ(heard, (std::vector<std::string>{"A presenting", "A not presenting"}));
}

TEST_F(SimGameCenterTest, PresentingObserversAreHeldWeaklyAndEachRegisteredAtTheChangeHearsIt) {
    load(R"({"system": {"version": "26.0"}})");
    auto point = p().sharedAccessPoint();
    std::vector<std::string> heard;
    auto first = std::make_shared<PresentingObserver>("A", heard);
    auto second = std::make_shared<PresentingObserver>("B", heard);
    auto gone = std::make_shared<PresentingObserver>("C", heard);
    point->addIsPresentingGameCenterObserver(first);
    point->addIsPresentingGameCenterObserver(gone);
    point->addIsPresentingGameCenterObserver(second);
    // Drops the only owner while the observer is still registered. Registration doesn't keep it
    // alive, so "C" is missing from everything heard below.
    gone.reset();
    // The first one removes the second while the change is told: the second still hears this one.
    first->onChange = [&] { point->removeIsPresentingGameCenterObserver(second.get()); };
    point->triggerAccessPointWithState(-1, nullptr);
    EXPECT_EQ(heard, (std::vector<std::string>{"A presenting", "B presenting"}));
    EXPECT_EQ(pump(), 0) << "no handler, nothing queued";

    // The second observer is already unregistered by now, so only the first one hears the closing,
    // and the hook has nothing left to remove.
    first->onChange = nullptr;
    act(R"({"action": "closeGameCenterView"})");
    EXPECT_EQ(heard, (std::vector<std::string>{"A presenting", "B presenting", "A not presenting"}));
    point->removeIsPresentingGameCenterObserver(first.get());
    point->removeIsPresentingGameCenterObserver(first.get());  // harmless twice
    point->triggerAccessPointWithState(-1, nullptr);
    // The trigger did open the view again, but with both observers removed the log stays at its
    // three entries.
    EXPECT_EQ(heard.size(), 3u);
}

// On 26 the view controller is deprecated, "Replaced by GKAccessPoint", and reported to show nothing:
// it can still be made, but the dialog controller puts none on screen, while a sign-in view still shows.
TEST_F(SimGameCenterTest, TheViewControllerIsMadeWithItsInitializersUntil26AndShowsNothingFrom26) {
    struct Case {
        const char* version;
        bool withState;  // initWithState: exists
        bool shown;
    };
    for (const Case& c : {Case{"10.15.7", false, true}, Case{"11.0", true, true}, Case{"25.9", true, true},
                          Case{"26.0", true, false}}) {
        SCOPED_TRACE(c.version);
        load((std::string(R"({"system": {"version": ")") + c.version + R"("}})").c_str());
        // Returns null where the system has no such initializer, which here is 10.15.7. The plain
        // one below works in all four versions.
        auto withState = p().newGameCenterViewControllerWithState(1);
        EXPECT_EQ(withState != nullptr, c.withState);
        if (withState) {
            EXPECT_EQ(withState->viewState(), 1);
        }
        auto plain = p().newGameCenterViewController();
        ASSERT_TRUE(plain);
        EXPECT_EQ(plain->viewState(), -1);
        // Prefers the view made with a state, so the oldest version presents the plain one and the
        // others the one with a state. The snapshot tells the two apart by the initializer it
        // names.
        auto shown = withState ? withState : plain;
        // From 26 the refusal shows in the return value and in the empty list of presented views;
        // making the controller still succeeds.
        EXPECT_EQ(p().sharedDialogController()->presentViewController(shown), c.shown);
        const nlohmann::json presented = simtest::snapshot()["presented"];
        if (c.shown) {
            ASSERT_EQ(presented.size(), 1u);
            EXPECT_EQ(presented[0]["initializer"], withState ? "initWithState" : "init");
            EXPECT_EQ(presented[0]["presentedBy"], "dialogController");
        } else {
            EXPECT_TRUE(presented.empty());
        }
    }
}

TEST_F(SimGameCenterTest, HighlightsAreKeptAsSetButShowOnlyBefore26) {
    for (const auto& [version, shows] : {std::pair{"14.4", true}, std::pair{"26.0", false}}) {
        SCOPED_TRACE(version);
        load((std::string(R"({"system": {"version": ")") + version + R"("}})").c_str());
        auto point = p().sharedAccessPoint();
        point->setShowHighlights(true);
        // The setting is stored at once, but highlights show only when three things hold together:
        // they are switched on, the point is active, and the system is older than 26. The stored
        // value reads true in both versions.
        EXPECT_EQ(simtest::snapshot()["accessPoint"]["highlightsShown"], false) << "not while inactive";
        point->setActive(true);
        EXPECT_TRUE(point->showHighlights());
        EXPECT_EQ(simtest::snapshot()["accessPoint"]["showHighlights"], true);
        EXPECT_EQ(simtest::snapshot()["accessPoint"]["highlightsShown"], shows);
    }
}

TEST_F(SimGameCenterTest, TheAccessPointAndTheWindowConvertToScreen) {
    load(R"({"system": {"mainWindow": {"frame": [100, 50, 800, 600]}}, "accessPoint": {"frame": [10, 20, 48, 48]}})");
    auto point = p().sharedAccessPoint();
    ASSERT_TRUE(point);
    EXPECT_FALSE(point->isActive());
    EXPECT_FALSE(point->parentWindow());
    // The parent window is null until it is set, and the conversion below goes through it.
    point->setParentWindow(p().mainWindow());
    point->setLocation(3);
    point->setShowHighlights(true);
    point->setActive(true);
    auto frame = point->parentWindow()->convertRectToScreen(point->frameInScreenCoordinates());
    // The window's origin is added to the point's frame: 100 + 10 = 110 and 50 + 20 = 70. The size
    // stays 48 by 48.
    EXPECT_EQ(frame, (platform::Rect{110, 70, 48, 48}));
    auto snap = simtest::snapshot()["accessPoint"];
    EXPECT_EQ(snap["active"], true);
    EXPECT_EQ(snap["location"], 3);
    EXPECT_EQ(snap["showHighlights"], true);
}

TEST_F(SimGameCenterTest, TheSharedAccessPointIsThereExactlyFromMacOS11) {
    // From 11.0 on, a world cannot be without one.
    for (const char* version : {"11", "11.0.1", "14.4.0"}) {
        SCOPED_TRACE(version);
        EXPECT_FALSE(QZSim_LoadWorld(
            (std::string(R"({"system": {"version": ")") + version + R"("}, "accessPoint": null})").c_str()));
        EXPECT_EQ(std::string(QZSim_LastError()),
                  std::string("accessPoint: macOS 11 and later always have the shared access point (GKAccessPoint "
                              "shared is never nil); null is only for a machine before macOS 11, and "
                              "system.version is ") +
                      version);
    }

    // Before 11.0 the platform has none to give, whatever the world holds; it appears with the system.
    load(R"({"system": {"version": "10.15.7"}, "accessPoint": {"frame": [1, 2, 3, 4], "location": 2}})");
    EXPECT_FALSE(p().sharedAccessPoint());
    // The world keeps the data of the access point even while the system is too old to offer it,
    // so raising the version below brings up the same frame.
    EXPECT_EQ(simtest::snapshot()["accessPoint"]["location"], 2);
    act(R"({"action": "setSystemVersion", "version": "11.0"})");
    auto point = p().sharedAccessPoint();
    ASSERT_TRUE(point);
    EXPECT_EQ(point->frameInScreenCoordinates(), (platform::Rect{1, 2, 3, 4}));
    EXPECT_EQ(p().sharedAccessPoint(), point);
    // Availability follows the current version in both directions: going back takes the point away
    // again.
    act(R"({"action": "setSystemVersion", "version": "10.15.7"})");
    EXPECT_FALSE(p().sharedAccessPoint());

    // A world before 11.0 may say it has none; it then cannot move to 11.0 or later.
    load(R"({"system": {"version": "10.15.7"}, "accessPoint": null})");
    EXPECT_FALSE(p().sharedAccessPoint());
    EXPECT_TRUE(simtest::snapshot()["accessPoint"].is_null());
    EXPECT_FALSE(QZSim_Act(R"({"action": "setSystemVersion", "version": "12.1"})"));
    EXPECT_STREQ(QZSim_LastError(),
                 "version: macOS 11 and later always have the shared access point, and this world has none "
                 "(its accessPoint is null)");
    // A refused action leaves the world as it was, so the old version is still in force. The last
    // step shows that a move between versions before 11 is allowed without an access point.
    EXPECT_EQ(simtest::snapshot()["systemVersion"], "10.15.7");
    act(R"({"action": "setSystemVersion", "version": "10.14"})");
}

}  // namespace
