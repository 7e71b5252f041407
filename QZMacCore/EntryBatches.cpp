#include "QZMacCore/EntryBatches.h"

#include "QZMacCore/GameCenterLocalPlayer.h"

namespace qz::entry_batches {

EntryBatchCallback s_callback = nullptr;

namespace {
constexpr size_t kNoPlayer = static_cast<size_t>(-1);
}

Batch::Batch(size_t expectedEntries) {
    // Room for typical joins (about 45 bytes) and player joins (about 40): one allocation per load.
    m_text.reserve(expectedEntries * 96);
    m_entryStarts.reserve(expectedEntries);
    m_playerStarts.reserve(expectedEntries);
}

void Batch::add(std::string_view entryJoin, const platform::PlayerPtr& registered) {
    m_entryStarts.push_back(m_text.size());
    m_text.append(entryJoin);
    m_text.push_back('\0');
    // What Unity_GetPlayerPropertiesJoin answers for the join now, without its error lines: nothing
    // while the local-player module, whose separator the join uses, is not initialised.
    if (!registered || !m_gameCenterLocalPlayerSeparator) {
        m_playerStarts.push_back(kNoPlayer);
        return;
    }
    m_playerStarts.push_back(m_text.size());
    GameCenterLocalPlayer::appendPlayerPropertiesJoin(m_text, registered);
    m_text.push_back('\0');
}

void Batch::deliver(const char* eventName) {
    EntryBatchCallback callback = s_callback;
    const size_t count = m_entryStarts.size();
    if (callback == nullptr || count == 0) return;
    // Pointers only now: the text no longer grows.
    std::vector<const char*> pointers(2 * count);
    for (size_t i = 0; i < count; ++i) {
        pointers[i] = m_text.data() + m_entryStarts[i];
        pointers[count + i] = m_playerStarts[i] == kNoPlayer ? nullptr : m_text.data() + m_playerStarts[i];
    }
    callback(eventName, static_cast<uint32_t>(count), pointers.data(), pointers.data() + count);
}

void Reset() {
    s_callback = nullptr;
}

}  // namespace qz::entry_batches

extern "C" void QZRegisterEntryBatchCallback(EntryBatchCallback callback) {
    qz::entry_batches::s_callback = callback;
}
