/*
 * Each class here answers the platform's virtual getters from plain values handed to its
 * constructor, so a test decides every field an entry completion reads. A test fills one
 * StandInFields, wraps it in an entry for the newer interface or in a score for the older one, and
 * passes the result straight to the completion code. Both wrappers keep their own copy of the
 * fields, while the player inside is shared through its pointer. The load methods drop their
 * handlers, so nothing here ever calls back and no simulator queue is involved.
 */
#pragma once
// Stand-in platform players, entries, score objects and leaderboards, for feeding an entry-load completion
// directly with answers the simulated Game Center does not give (no formatted score, rank 0,
// thousands of entries).

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/GameKit.h"

namespace qztest::requests {

// The three identifiers differ so that a mix-up shows in the output: a player made with "A:_eve"
// answers "A:_eve" as game player ID, "TA:_eve" as team player ID and "GA:_eve" as player ID.
// Alias and display name are the same text.
class StandInPlayer : public platform::Player {
  public:
    StandInPlayer(std::string gamePlayerID, std::string displayName)
        : m_gamePlayerID(std::move(gamePlayerID)), m_displayName(std::move(displayName)) {}
    std::optional<std::string> gamePlayerID() const override { return m_gamePlayerID; }
    std::optional<std::string> teamPlayerID() const override { return "T" + m_gamePlayerID; }
    std::optional<std::string> playerID() const override { return "G" + m_gamePlayerID; }
    std::optional<std::string> alias() const override { return m_displayName; }
    std::optional<std::string> displayName() const override { return m_displayName; }
    void loadPhotoForSize(int64_t, platform::ImageHandler) override {}

  private:
    std::string m_gamePlayerID;
    std::string m_displayName;
};

// Tests fill this aggregate by position, so the order of the members is part of its use: {3, date,
// "10", 2, 10, eve} means context 3, rank 2 and score 10. Swapping rank and score would still
// compile.
struct StandInFields {
    uint64_t context = 0;
    platform::OptionalDate date;
    std::optional<std::string> formattedScore;
    int64_t rank = 0;
    int64_t score = 0;
    platform::PlayerPtr player;
};

class StandInEntry : public platform::LeaderboardEntry {
  public:
    explicit StandInEntry(StandInFields fields) : m_fields(std::move(fields)) {}
    uint64_t context() const override { return m_fields.context; }
    platform::OptionalDate date() const override { return m_fields.date; }
    std::optional<std::string> formattedScore() const override { return m_fields.formattedScore; }
    int64_t rank() const override { return m_fields.rank; }
    int64_t score() const override { return m_fields.score; }
    platform::PlayerPtr player() const override { return m_fields.player; }

  private:
    StandInFields m_fields;
};

// The older interface's names map onto the shared fields: value() reads score and formattedValue()
// reads formattedScore. The setters change this object's copy only, not the StandInFields it was
// built from.
class StandInScore : public platform::Score {
  public:
    explicit StandInScore(StandInFields fields) : m_fields(std::move(fields)) {}
    std::string leaderboardIdentifier() const override { return "fake"; }
    void setContext(uint64_t context) override { m_fields.context = context; }
    void setValue(int64_t value) override { m_fields.score = value; }
    uint64_t context() const override { return m_fields.context; }
    int64_t value() const override { return m_fields.score; }
    std::optional<std::string> formattedValue() const override { return m_fields.formattedScore; }
    int64_t rank() const override { return m_fields.rank; }
    platform::OptionalDate date() const override { return m_fields.date; }
    platform::PlayerPtr player() const override { return m_fields.player; }

  private:
    StandInFields m_fields;
};

// A leaderboard that only answers for its identity; its requests never complete.
class StandInLeaderboard : public platform::Leaderboard {
  public:
    // One text serves as base ID, identifier and title, so output built from this object cannot
    // show which of the three was read.
    explicit StandInLeaderboard(std::string id) : m_id(std::move(id)) {}
    std::optional<std::string> baseLeaderboardID() const override { return m_id; }
    std::optional<std::string> identifier() const override { return m_id; }
    std::optional<std::string> title() const override { return m_id; }
    std::optional<std::string> groupIdentifier() const override { return std::nullopt; }
    int64_t type() const override { return platform::kGKLeaderboardTypeClassic; }
    platform::OptionalDate startDate() const override { return std::nullopt; }
    platform::OptionalDate nextStartDate() const override { return std::nullopt; }
    double duration() const override { return 0; }
    void loadPreviousOccurrence(platform::LeaderboardHandler) override {}
    void loadImage(platform::ImageHandler) override {}
    void submitScore(int64_t, uint64_t, const platform::PlayerPtr&, platform::ErrorHandler) override {}
    void loadEntriesForPlayerScope(int64_t, int64_t, platform::Range,
                                   platform::EntriesForPlayerScopeHandler) override {}
    void loadEntriesForPlayers(const std::vector<platform::PlayerPtr>&, int64_t,
                               platform::EntriesForPlayersHandler) override {}

  private:
    std::string m_id;
};

}  // namespace qztest::requests
