#include "QZMacCore/EntryBatches.h"
#include "QZMacCore/ThreadGuard.h"

#include "QZMacCore/GameCenterLocalPlayer.h"

namespace qz::entry_batches {

EntryBatchCallback s_callback = nullptr;

namespace {
constexpr size_t kNoPlayer = static_cast<size_t>(-1);
// Completions come on one thread, the game's (the plug-in refuses others). Not thread_local: a
// thread-local object with a destructor keeps the library loaded after the game unloads it.
Batch::Storage t_storage;
}  // namespace

Batch::Batch(size_t expectedEntries) : m_storage(t_storage.inUse ? &m_own : &t_storage) {
    Storage& s = *m_storage;
    s.inUse = true;
    s.text.clear();
    s.entryStarts.clear();
    s.playerStarts.clear();
    // Room for typical joins (about 45 bytes) and player joins (about 40).
    s.text.reserve(expectedEntries * 96);
    s.entryStarts.reserve(expectedEntries);
    s.playerStarts.reserve(expectedEntries);
}

Batch::~Batch() {
    m_storage->inUse = false;
}

void Batch::add(std::string_view entryJoin, const platform::PlayerPtr& registered) {
    Storage& s = *m_storage;
    s.entryStarts.push_back(s.text.size());
    s.text.append(entryJoin);
    s.text.push_back('\0');
    // What Unity_GetPlayerPropertiesJoin answers for the join now, without its error lines: nothing
    // while the local-player module, whose separator the join uses, is not initialised.
    if (!registered || !m_gameCenterLocalPlayerSeparator) {
        s.playerStarts.push_back(kNoPlayer);
        return;
    }
    s.playerStarts.push_back(s.text.size());
    GameCenterLocalPlayer::appendPlayerPropertiesJoin(s.text, registered);
    s.text.push_back('\0');
}

void Batch::deliver(const char* eventName) {
    EntryBatchCallback callback = s_callback;
    Storage& s = *m_storage;
    const size_t count = s.entryStarts.size();
    if (callback == nullptr || count == 0) return;
    // Pointers only now: the text no longer grows.
    s.pointers.resize(2 * count);
    for (size_t i = 0; i < count; ++i) {
        s.pointers[i] = s.text.data() + s.entryStarts[i];
        s.pointers[count + i] = s.playerStarts[i] == kNoPlayer ? nullptr : s.text.data() + s.playerStarts[i];
    }
    // The game may start another load from the callback, which then fills storage of its own.
    callback(eventName, static_cast<uint32_t>(count), s.pointers.data(), s.pointers.data() + count);
}

void Reset() {
    s_callback = nullptr;
}

}  // namespace qz::entry_batches

extern "C" void QZRegisterEntryBatchCallback(EntryBatchCallback callback) {
    QZ_ON_OWNER_THREAD_OR_RETURN();
    qz::entry_batches::s_callback = callback;
}
