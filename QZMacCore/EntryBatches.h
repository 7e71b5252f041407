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
// in one text. The storage is kept from load to load (a load makes no allocation once it has grown
// to the loads' size); a batch made while another is being filled has its own.
class Batch {
  public:
    struct Storage {
        std::string text;
        std::vector<size_t> entryStarts;
        std::vector<size_t> playerStarts;
        std::vector<const char*> pointers;
        bool inUse = false;
    };

    explicit Batch(size_t expectedEntries);
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

    // registered is the player the registry holds under the join (null for none).
    void add(std::string_view entryJoin, const platform::PlayerPtr& registered);
    // Hands the batch over; nothing when it is empty.
    void deliver(const char* eventName);

  private:
    Storage m_own;
    Storage* m_storage;
};

void Reset();

}  // namespace qz::entry_batches
