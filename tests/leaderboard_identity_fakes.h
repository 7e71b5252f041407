/*
 * Each fake moves a struct of field values into itself and answers the platform's getters from it,
 * so a test sets the fields it cares about and leaves the rest at their defaults. One EntryFields
 * can feed both FakeEntry and FakeScore, which lets a test hold the two kinds of score object to
 * the same text. Loaders and submitScore drop their handlers without calling them, so a caller
 * that waits for an answer gets none. After construction a fake leaderboard changes only its count
 * of title reads, while a fake score can be altered through its setters.
 */
#pragma once
// Plain platform objects with chosen properties, for the unit tests of the leaderboard joins, split,
// equality and finds (and the find benchmark). Their asynchronous operations are never started here.

#include <memory>
#include <optional>
#include <string>

#include "platform/GameKit.h"

namespace qztest {

// An absent text or date is distinct from an empty or zero one, and the join and the equality
// treat them differently, so leave a field unset to mean that the platform has no value.
struct LeaderboardFields {
    std::optional<std::string> baseLeaderboardID;
    std::optional<std::string> identifier;
    std::optional<std::string> title;
    std::optional<std::string> groupIdentifier;
    int64_t type = 0;
    platform::OptionalDate startDate;
    platform::OptionalDate nextStartDate;
    double duration = 0;
};

class FakeLeaderboard : public platform::Leaderboard {
  public:
    explicit FakeLeaderboard(LeaderboardFields fields) : m_fields(std::move(fields)) {}

    std::optional<std::string> baseLeaderboardID() const override { return m_fields.baseLeaderboardID; }
    std::optional<std::string> identifier() const override { return m_fields.identifier; }
    std::optional<std::string> title() const override {
        // Every equality test reads the title exactly once; the find benchmark counts them this way.
        ++m_titleReads;
        return m_fields.title;
    }
    std::optional<std::string> groupIdentifier() const override { return m_fields.groupIdentifier; }
    int64_t type() const override { return m_fields.type; }
    platform::OptionalDate startDate() const override { return m_fields.startDate; }
    platform::OptionalDate nextStartDate() const override { return m_fields.nextStartDate; }
    double duration() const override { return m_fields.duration; }

    void loadPreviousOccurrence(platform::LeaderboardHandler) override {}
    void loadImage(platform::ImageHandler) override {}
    void submitScore(int64_t, uint64_t, const platform::PlayerPtr&, platform::ErrorHandler) override {}
    void loadEntriesForPlayerScope(int64_t, int64_t, platform::Range,
                                   platform::EntriesForPlayerScopeHandler) override {}
    void loadEntriesForPlayers(const std::vector<platform::PlayerPtr>&, int64_t,
                               platform::EntriesForPlayersHandler) override {}

    long titleReads() const { return m_titleReads; }

  private:
    LeaderboardFields m_fields;
    // Mutable because the const title getter counts in it. It runs from construction and is never
    // reset, so a measurement of one find needs the difference of two readings.
    mutable long m_titleReads = 0;
};

// Returns the concrete type so that titleReads() stays reachable; the pointer still converts to
// the platform's base type.
inline std::shared_ptr<FakeLeaderboard> makeLeaderboard(LeaderboardFields fields) {
    return std::make_shared<FakeLeaderboard>(std::move(fields));
}

// The tests fill this struct by position, as in {0, date, "-5 pts", 3, -5}, so the member order is
// part of its use: rank and score share a type, and swapping them would compile and silently
// exchange their values.
struct EntryFields {
    uint64_t context = 0;
    platform::OptionalDate date;
    std::optional<std::string> formattedScore;
    int64_t rank = 0;
    int64_t score = 0;
};

class FakeEntry : public platform::LeaderboardEntry {
  public:
    explicit FakeEntry(EntryFields fields) : m_fields(std::move(fields)) {}
    uint64_t context() const override { return m_fields.context; }
    platform::OptionalDate date() const override { return m_fields.date; }
    std::optional<std::string> formattedScore() const override { return m_fields.formattedScore; }
    int64_t rank() const override { return m_fields.rank; }
    int64_t score() const override { return m_fields.score; }
    platform::PlayerPtr player() const override { return nullptr; }

  private:
    EntryFields m_fields;
};

// The setters write to the same fields the getters read, but setValue leaves the formatted text
// and the rank as they were given.
class FakeScore : public platform::Score {
  public:
    explicit FakeScore(EntryFields fields) : m_fields(std::move(fields)) {}
    std::string leaderboardIdentifier() const override { return "high_score"; }
    void setContext(uint64_t context) override { m_fields.context = context; }
    void setValue(int64_t value) override { m_fields.score = value; }
    uint64_t context() const override { return m_fields.context; }
    int64_t value() const override { return m_fields.score; }
    std::optional<std::string> formattedValue() const override { return m_fields.formattedScore; }
    int64_t rank() const override { return m_fields.rank; }
    platform::OptionalDate date() const override { return m_fields.date; }
    platform::PlayerPtr player() const override { return nullptr; }

  private:
    EntryFields m_fields;
};

}  // namespace qztest
