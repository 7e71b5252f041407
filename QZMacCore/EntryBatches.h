#pragma once
// Entry batches, for a game that registered QZRegisterEntryBatchCallback: the entry events of one
// completion are gathered and handed over in one call, each with its player's properties join, in
// place of one event (and one player look-up by the game) per entry.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "QZMacCore.h"
#include "platform/GameKit.h"

namespace qz::entry_batches {

extern EntryBatchCallback s_callback;

inline bool Enabled() {
    return s_callback != nullptr;
}

// The entries of one completion, in the order their events would have been sent, kept back to back
// in one text (a load of a hundred entries makes a few allocations, not a hundred).
class Batch {
  public:
    explicit Batch(size_t expectedEntries);
    // registered is the player the registry holds under the join (null for none).
    void add(std::string_view entryJoin, const platform::PlayerPtr& registered);
    // Hands the batch over; nothing when it is empty.
    void deliver(const char* eventName);

  private:
    std::string m_text;
    std::vector<size_t> m_entryStarts;
    std::vector<size_t> m_playerStarts;
};

void Reset();

}  // namespace qz::entry_batches
