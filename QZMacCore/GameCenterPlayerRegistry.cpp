// The player registry: the players the game may name by an identifier text, each with an observer of
// the platform's player-changed notification that reports "PlayerDidChange" on the local-player channel.

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <new>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "QZMacCore/CoreUtilities.h"
#include "QZMacCore/GameCenterLocalPlayer.h"
#include "QZMacCore/QZOutput.h"
#include "platform/Platform.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/asan_interface.h>
#endif
#endif

namespace qz {

std::optional<PlayerMap> m_players;
std::optional<PlayerObserverMap> m_playerObservers;

struct PlayerMap::Node {
    Node* chain = nullptr;  // the next node of the bucket
    platform::PlayerPtr player;
    platform::ObserverToken observer;  // null when the identifier has no observer of its own
    uint32_t length = 0;
    uint8_t mark = 0;    // a turnover's bookkeeping (PlayerTurnover)
    uint8_t tag = 0;     // high bits of the identifier's hash, which tell most other nodes apart
    uint16_t room8 = 0;  // the room of the text, in eights of bytes; 0 when too large to say

    static uint8_t tagOf(size_t hash) { return static_cast<uint8_t>(hash >> (8 * sizeof(size_t) - 8)); }

    // The identifier's text follows the node in the same allocation, in room rounded up to eight
    // bytes, so that a node can take another identifier of about the same length.
    static size_t roomFor(size_t length) { return (length + 1 + 7) & ~static_cast<size_t>(7); }
    bool fits(size_t otherLength) const { return roomFor(otherLength) <= 8 * static_cast<size_t>(room8); }
    char* text() { return reinterpret_cast<char*>(this + 1); }
    const char* text() const { return reinterpret_cast<const char*>(this + 1); }
    std::string_view identifier() const { return {text(), length}; }
    void setIdentifier(std::string_view identifier) {
        if (!identifier.empty()) std::memcpy(text(), identifier.data(), identifier.size());
        text()[identifier.size()] = '\0';
        length = static_cast<uint32_t>(identifier.size());
    }
};

namespace {

using Node = PlayerMap::Node;

// Nodes freed so far: a turnover keeps the nodes it looked up only while none has been freed since.
uint64_t s_releases = 0;
// Changes of the table's contents so far (nodes linked, unlinked or freed): a node found before
// stands where it was while there has been none.
uint64_t s_changes = 0;
// Tables dropped so far. An observer whose node went with a dropped table (a reset of the plug-in
// does not reach the platform) stays registered; its action then sees the epoch changed and does
// nothing rather than read its node.
uint32_t s_epoch = 0;
// The last turnover's number (PlayerTurnover marks).
uint32_t s_lastTurnover = 0;
// The mark of a node a turnover has taken out of the table with its observer still registered, to
// be given the identifier of a new entry of the same player (or ended with the turnover): its
// observer reports nothing meanwhile, as it would have ended already.
constexpr uint8_t kLeavingObserved = 0xFF;

// The notification centre filters by sender identity: the player object's address as a Player.
const void* senderOf(const platform::PlayerPtr& player) {
    return static_cast<const void*>(player.get());
}

// Made once: every add and remove names the notification.
const std::string& playerDidChangeName() {
    static const std::string name(platform::kGKPlayerDidChangeNotificationName);
    return name;
}

// A change observer's action: "PlayerDidChange" with its identifier, on the local-player channel as
// it is when the notification arrives. It reads the identifier from its node, which lives as long
// as the observer is registered, and never holds the player. Small and trivially copyable, so the
// platform's function object keeps it without an allocation of its own.
struct PlayerDidChangeAction {
    const Node* node;
    uint32_t epoch;

    void operator()(const platform::Notification&) const {
        if (epoch != s_epoch || node->mark == kLeavingObserved) return;
        // A copy: the game may end this registration from inside its callback.
        const std::string identifier(node->identifier());
        SendEvent(m_unityGameCenterLocalPlayerCallback, "PlayerDidChange", identifier);
    }
};
static_assert(std::is_trivially_copyable_v<PlayerDidChangeAction> && sizeof(PlayerDidChangeAction) <= 16);

std::optional<std::string> gamePlayerIDOf(const platform::PlayerPtr& player, bool readsGamePlayerID) {
    if (!player) return std::nullopt;
    return readsGamePlayerID ? player->gamePlayerID() : player->playerID();
}

bool readsGamePlayerID() {
    return IsSystemAtLeast(10, 14, 6);
}

bool isRecordedLocalPlayer(const std::optional<std::string>& gamePlayerID) {
    return m_localPlayerGamePlayerID && gamePlayerID == m_localPlayerGamePlayerID;
}

// The token put in the observer map apart from any player node, for identifier; null for none.
platform::ObserverToken* apartToken(std::string_view identifier) {
    if (!m_playerObservers || m_playerObservers->m_apart.empty()) return nullptr;
    auto found = m_playerObservers->m_apart.find(std::string(identifier));
    return found == m_playerObservers->m_apart.end() ? nullptr : &found->second;
}

// addPlayer with the identifier's hash and the system version already read.
// registered, when given, is set to the node under the identifier once done (null for none).
platform::PlayerPtr addHashed(const platform::PlayerPtr& player, std::string_view identifier, size_t hash,
                              bool readsID, PlayerTurnover* turnover = nullptr, Node** registered = nullptr) {
    Node* ignored = nullptr;
    Node*& under = registered ? *registered : ignored;
    under = nullptr;
    // One look at the turnover's leaving players serves the protection check and the node to take.
    bool leftWithTurnover = false;
    PlayerTurnover::Leaving* leaving =
        turnover != nullptr ? turnover->LeavingOf(player.get(), leftWithTurnover) : nullptr;
    // The recorded local player is protected by its own game player ID, whatever the identifier.
    // With none recorded the ID decides nothing, so it is not read; nor for a player whose ID the
    // turnover compared with the same recorded ID.
    if (m_localPlayerGamePlayerID && !(leftWithTurnover && turnover->RecordedUnchangedSinceSweep()) &&
        isRecordedLocalPlayer(gamePlayerIDOf(player, readsID))) {
        if (!m_players) return nullptr;
        under = m_players->find(identifier, hash);
        return under ? under->player : nullptr;
    }
    if (!m_players) m_players.emplace();
    if ((under = m_players->find(identifier, hash)) != nullptr) return under->player;
    if (!m_playerObservers) m_playerObservers.emplace();
    if (apartToken(identifier) != nullptr) return nullptr;

    // A player leaving with this load takes the identifier in its node, with its observer.
    if (leaving != nullptr) {
        if (Node* node = turnover->Take(*leaving, identifier.size())) {
            node->setIdentifier(identifier);
            node->mark = 0;
            m_players->link(node, hash);
            ++m_playerObservers->m_heldByPlayers;
            under = node;
            return player;
        }
    }
    Node* node = m_players->insert(identifier, hash, player);
    try {
        node->observer = platform::current().defaultCenter().addObserverForName(
            playerDidChangeName(), senderOf(player), PlayerDidChangeAction{node, s_epoch});
    } catch (...) {
        m_players->release(node, hash);
        throw;
    }
    ++m_playerObservers->m_heldByPlayers;
    under = node;
    return player;
}

bool isProtected(const Node* node, bool readsID) {
    // Read only where it decides something: the local player's protection.
    return m_localPlayerGamePlayerID && isRecordedLocalPlayer(gamePlayerIDOf(node->player, readsID));
}

// removePlayer's steps once the identifier's node is found and both maps exist.
void removeFound(Node* node, size_t hash, bool readsID) {
    if (isProtected(node, readsID)) return;
    platform::ObserverToken* apart = nullptr;
    if (!node->observer) {
        apart = apartToken(node->identifier());
        if (apart == nullptr) return;
    }
    platform::current().defaultCenter().removeObserver(apart ? *apart : node->observer, playerDidChangeName(),
                                                       senderOf(node->player));
    if (apart) {
        m_playerObservers->m_apart.erase(std::string(node->identifier()));
    } else {
        --m_playerObservers->m_heldByPlayers;
    }
    m_players->release(node, hash);
}

struct BlockHeader {
    char* next;
    size_t size;
};
static_assert(sizeof(BlockHeader) % alignof(PlayerMap::Node) == 0);

// Nodes of up to kPooledRoom8 eights of text come from blocks of the registry's own, one after
// another: a node then costs its size, not its size rounded up with the allocator's header (112
// bytes for 104 with a join of 54 characters), and a table's nodes lie together. A freed node waits
// on the list of its size for the next node of that size; the blocks go back once no node is left,
// as when the registry is emptied. Plain data: nothing to destroy at unload.
struct NodePool {
    static constexpr size_t kPooledRoom8 = 32;
    static constexpr size_t kFirstBlock = 1024;
    static constexpr size_t kLargestBlock = 65536;

    char* blocks = nullptr;  // each begins with a BlockHeader
    char* next = nullptr;    // the block in use, from here to end
    char* end = nullptr;
    size_t blockSize = 0;
    size_t live = 0;
    void* freed[kPooledRoom8 + 1] = {};  // by room8, linked through each node's first word
};
NodePool s_pool;

// Freed nodes and uncarved room are out of bounds for the address checker.
#if defined(__SANITIZE_ADDRESS__)
#define QZ_POOL_HIDE(at, size) __asan_poison_memory_region((at), (size))
#define QZ_POOL_SHOW(at, size) __asan_unpoison_memory_region((at), (size))
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QZ_POOL_HIDE(at, size) __asan_poison_memory_region((at), (size))
#define QZ_POOL_SHOW(at, size) __asan_unpoison_memory_region((at), (size))
#endif
#endif
#ifndef QZ_POOL_HIDE
#define QZ_POOL_HIDE(at, size) ((void)(at), (void)(size))
#define QZ_POOL_SHOW(at, size) ((void)(at), (void)(size))
#endif

size_t nodeBytes(size_t room8) {
    return sizeof(Node) + 8 * room8;
}

// Memory for a node with room8 eights of text.
void* allocateNode(size_t room8) {
    if (room8 == 0 || room8 > NodePool::kPooledRoom8) return ::operator new(nodeBytes(room8));
    NodePool& pool = s_pool;
    const size_t bytes = nodeBytes(room8);
    if (void* node = pool.freed[room8]) {
        QZ_POOL_SHOW(node, bytes);
        pool.freed[room8] = *static_cast<void**>(node);
        ++pool.live;
        return node;
    }
    if (static_cast<size_t>(pool.end - pool.next) < bytes) {
        pool.blockSize = pool.blockSize == 0 ? NodePool::kFirstBlock
                                             : std::min(2 * pool.blockSize, NodePool::kLargestBlock);
        char* block = static_cast<char*>(::operator new(pool.blockSize));
        new (block) BlockHeader{pool.blocks, pool.blockSize};
        pool.blocks = block;
        pool.next = block + sizeof(BlockHeader);
        pool.end = block + pool.blockSize;
        QZ_POOL_HIDE(pool.next, static_cast<size_t>(pool.end - pool.next));
    }
    void* node = pool.next;
    QZ_POOL_SHOW(node, bytes);
    pool.next += bytes;
    ++pool.live;
    return node;
}

void releaseNodeMemory(void* node, size_t room8) {
    if (room8 == 0 || room8 > NodePool::kPooledRoom8) return ::operator delete(node);
    NodePool& pool = s_pool;
    if (--pool.live == 0) {
        for (char* block = pool.blocks; block != nullptr;) {
            const BlockHeader header = *reinterpret_cast<const BlockHeader*>(block);
            QZ_POOL_SHOW(block, header.size);
            ::operator delete(block);
            block = header.next;
        }
        pool = NodePool{};
        return;
    }
    *static_cast<void**>(node) = pool.freed[room8];
    pool.freed[room8] = node;
    QZ_POOL_HIDE(node, nodeBytes(room8));
}

void freeNode(Node* node) {
    ++s_releases;
    ++s_changes;
    const size_t room8 = node->room8;
    node->~Node();
    releaseNodeMemory(node, room8);
}

}  // namespace

// ---- the table ----

size_t PlayerMap::hashOf(std::string_view identifier) {
    return std::hash<std::string_view>()(identifier);
}

PlayerMap::~PlayerMap() {
    ++s_epoch;
    ++s_releases;
    size_t held = 0;
    for (Node* first : m_buckets) {
        for (Node* node = first; node != nullptr;) {
            Node* next = node->chain;
            if (node->observer) ++held;
            freeNode(node);
            node = next;
        }
    }
    if (m_playerObservers)
        m_playerObservers->m_heldByPlayers -= std::min(held, m_playerObservers->m_heldByPlayers);
}

// Every load looks each entry up once or twice: kept inline in this file, its only user.
[[gnu::always_inline]] inline PlayerMap::Node* PlayerMap::find(std::string_view identifier, size_t hash) const {
    if (m_buckets.empty()) return nullptr;
    const uint8_t tag = Node::tagOf(hash);
    for (Node* node = m_buckets[hash & (m_buckets.size() - 1)]; node != nullptr; node = node->chain) {
        if (node->tag == tag && node->length == identifier.size() && node->identifier() == identifier)
            return node;
    }
    return nullptr;
}

void PlayerMap::grow() {
    std::vector<Node*> buckets(m_buckets.empty() ? 16 : m_buckets.size() * 2, nullptr);
    for (Node* first : m_buckets) {
        for (Node* node = first; node != nullptr;) {
            Node* next = node->chain;
            Node*& head = buckets[hashOf(node->identifier()) & (buckets.size() - 1)];
            node->chain = head;
            head = node;
            node = next;
        }
    }
    m_buckets.swap(buckets);
}

PlayerMap::Node* PlayerMap::insert(std::string_view identifier, size_t hash, platform::PlayerPtr player) {
    const size_t room = Node::roomFor(identifier.size());
    // 0 for a text too large to say in room8: such a node is allocated on its own.
    size_t room8 = room / 8 <= 0xFFFF ? room / 8 : 0;
    void* memory = room8 == 0 ? ::operator new(sizeof(Node) + room) : allocateNode(room8);
    Node* node = new (memory) Node;
    node->room8 = static_cast<uint16_t>(room8);
    node->setIdentifier(identifier);
    node->player = std::move(player);
    link(node, hash);
    return node;
}

void PlayerMap::link(Node* node, size_t hash) {
    // At most one node a bucket on average: two cost six bytes a player less, and a tenth of the time
    // of a changed page of 10,000 entries, as their walks leave the caches.
    if (m_size >= m_buckets.size()) grow();
    node->tag = Node::tagOf(hash);
    Node*& head = m_buckets[hash & (m_buckets.size() - 1)];
    node->chain = head;
    head = node;
    ++m_size;
    ++s_changes;
}

void PlayerMap::unlink(Node* node, size_t hash) {
    for (Node** at = &m_buckets[hash & (m_buckets.size() - 1)]; *at != nullptr; at = &(*at)->chain) {
        if (*at != node) continue;
        *at = node->chain;
        node->chain = nullptr;
        --m_size;
        // What a turnover looked up may have gone.
        ++s_releases;
        ++s_changes;
        return;
    }
}

void PlayerMap::release(Node* node, size_t hash) {
    unlink(node, hash);
    freeNode(node);
}

void PlayerMap::clearMarks() {
    for (Node* first : m_buckets) {
        for (Node* node = first; node != nullptr; node = node->chain) node->mark = 0;
    }
}

bool PlayerMap::emplace(std::string_view identifier, platform::PlayerPtr player) {
    const size_t hash = hashOf(identifier);
    if (find(identifier, hash) != nullptr) return false;
    insert(identifier, hash, std::move(player));
    return true;
}

size_t PlayerMap::erase(std::string_view identifier) {
    const size_t hash = hashOf(identifier);
    Node* node = find(identifier, hash);
    if (node == nullptr) return 0;
    if (node->observer) {
        platform::current().defaultCenter().removeObserver(node->observer, playerDidChangeName(),
                                                           senderOf(node->player));
        if (m_playerObservers && m_playerObservers->m_heldByPlayers > 0) --m_playerObservers->m_heldByPlayers;
    }
    release(node, hash);
    return 1;
}

bool PlayerMap::contains(std::string_view identifier) const {
    return find(identifier, hashOf(identifier)) != nullptr;
}

PlayerMap::const_iterator PlayerMap::begin() const {
    for (size_t bucket = 0; bucket < m_buckets.size(); ++bucket) {
        if (m_buckets[bucket] != nullptr) return const_iterator(this, bucket, m_buckets[bucket]);
    }
    return end();
}

std::pair<std::string, const platform::PlayerPtr&> PlayerMap::const_iterator::operator*() const {
    return {std::string(m_node->identifier()), m_node->player};
}

PlayerMap::const_iterator& PlayerMap::const_iterator::operator++() {
    m_node = m_node->chain;
    while (m_node == nullptr && ++m_bucket < m_map->m_buckets.size()) m_node = m_map->m_buckets[m_bucket];
    return *this;
}

bool PlayerObserverMap::emplace(const std::string& identifier, platform::ObserverToken token) {
    if (contains(identifier)) return false;
    return m_apart.emplace(identifier, std::move(token)).second;
}

size_t PlayerObserverMap::erase(const std::string& identifier) {
    if (m_apart.erase(identifier) > 0) return 1;
    if (!m_playerObservers || this != &*m_playerObservers || !m_players) return 0;
    Node* node = m_players->find(identifier, PlayerMap::hashOf(identifier));
    if (node == nullptr || !node->observer) return 0;
    // Its action reads the node: the observer ends with its place in this map.
    platform::current().defaultCenter().removeObserver(node->observer, playerDidChangeName(),
                                                       senderOf(node->player));
    node->observer.reset();
    --m_heldByPlayers;
    return 1;
}

bool PlayerObserverMap::contains(std::string_view identifier) const {
    if (!m_apart.empty() && m_apart.count(std::string(identifier)) > 0) return true;
    if (m_heldByPlayers == 0 || !m_players) return false;
    const Node* node = m_players->find(identifier, PlayerMap::hashOf(identifier));
    return node != nullptr && node->observer;
}

// ---- the registry's operations ----

std::optional<std::string> GameCenterLocalPlayer::getGamePlayerID(const platform::PlayerPtr& player) {
    if (!player) return std::nullopt;
    return gamePlayerIDOf(player, readsGamePlayerID());
}

platform::PlayerPtr GameCenterLocalPlayer::addPlayer(const platform::PlayerPtr& player,
                                                     const std::optional<std::string>& identifier) {
    if (!player) {
        QZOutput::LogError("[GameCenterLocalPlayer] [Native] addPlayer - player is nil.");
        return findPlayer(identifier);
    }
    if (!identifier) {
        QZOutput::LogError("[GameCenterLocalPlayer] [Native] addPlayer - identifier is nil.");
        return nullptr;
    }
    // The version only decides the local player's protection: read when a local player is recorded.
    return addHashed(player, *identifier, PlayerMap::hashOf(*identifier),
                     m_localPlayerGamePlayerID ? readsGamePlayerID() : true);
}

void GameCenterLocalPlayer::removePlayer(const std::optional<std::string>& identifier) {
    if (!identifier) {
        QZOutput::LogError("[GameCenterLocalPlayer] [Native] removePlayer - identifier is nil.");
        return;
    }
    if (!m_players) {
        QZOutput::LogError(
            "[GameCenterLocalPlayer] [Native] removePlayer - Player with identifier '%@' cannot be removed "
            "because "
            "m_players are nil.",
            *identifier);
        return;
    }
    const size_t hash = PlayerMap::hashOf(*identifier);
    Node* found = m_players->find(*identifier, hash);
    if (found == nullptr) return;
    if (!m_playerObservers) {
        const std::optional<std::string> gamePlayerID = getGamePlayerID(found->player);
        if (isRecordedLocalPlayer(gamePlayerID)) return;
        QZOutput::LogError(
            "[GameCenterLocalPlayer] [Native] removePlayer - Player with displayName '%@' and gamePlayerID "
            "'%@' "
            "cannot be removed because m_playerObjservers are nil.",
            found->player ? found->player->displayName() : std::nullopt, gamePlayerID);
        return;
    }
    removeFound(found, hash, m_localPlayerGamePlayerID ? readsGamePlayerID() : true);
}

platform::PlayerPtr GameCenterLocalPlayer::findPlayer(const std::optional<std::string>& identifier) {
    if (!identifier || !m_players) return nullptr;
    const Node* found = m_players->find(*identifier, PlayerMap::hashOf(*identifier));
    return found ? found->player : nullptr;
}

// ---- an entry load's turnover ----

namespace {

// What each cache list's identifiers were registered as when its load ended: the node under each
// (or null) and its identifier's hash, good while the table has not changed since. The next load of
// that list finds its previous players without hashing them again. Keyed by the list's address; a
// list at an address another list had is told apart by the nodes' identifiers.
struct Snapshot {
    uint64_t changes = 0;
    std::vector<std::pair<Node*, size_t>> nodes;
};
// Made at the first turnover: a library that never runs one (and is unloaded) keeps no more.
bool s_snapshotsMade = false;
std::unordered_map<const void*, Snapshot>& snapshots() {
    static std::unordered_map<const void*, Snapshot> kept;
    s_snapshotsMade = true;
    return kept;
}

// A turnover's lists, kept from load to load so that a load allocates none of them once they have
// grown; a turnover started while another runs (from the game's callback) has its own. Not
// thread_local (the plug-in serves one thread): a thread-local object with a destructor keeps the
// library loaded after the game unloads it.
struct TurnoverLists {
    std::vector<PlayerTurnover::Previous> previous;
    std::vector<PlayerTurnover::Named> named;
    std::vector<PlayerTurnover::Leaving> leaving;
    std::vector<uint32_t> slots;
    bool inUse = false;
};
TurnoverLists t_lists;

constexpr uint8_t kNamed = 1;    // the previous list names the node
constexpr uint8_t kKept = 2;     // and a new entry names it for the same player
constexpr uint8_t kLeaving = 3;  // or the first new entry naming it has another player
// Turnover numbers go up to this one, then come round again (below kLeavingObserved's): every 62
// loads the marks are cleared, a walk of the table.
constexpr uint32_t kLastTurnover = 62;
}  // namespace

bool PlayerTurnover::Available() {
    return m_players.has_value() && m_playerObservers.has_value();
}

PlayerTurnover::PlayerTurnover(const std::vector<std::string>& previous, size_t entries)
    : m_readsGamePlayerID(!m_localPlayerGamePlayerID || readsGamePlayerID()) {
    if (!t_lists.inUse) {
        t_lists.inUse = true;
        m_usesKeptLists = true;
        m_previous.swap(t_lists.previous);
        m_named.swap(t_lists.named);
        m_leaving.swap(t_lists.leaving);
        m_slots.swap(t_lists.slots);
    }
    m_named.reserve(entries);
    // Marks carry the turnover's number in their upper bits; when the numbers come round again, the
    // marks left from the last round are cleared first.
    if (++s_lastTurnover > kLastTurnover) {
        m_players->clearMarks();
        s_lastTurnover = 1;
    }
    m_mark = static_cast<uint8_t>(s_lastTurnover << 2);
    m_epoch = s_epoch;
    m_list = &previous;
    m_previous.reserve(previous.size());
    const Snapshot* snapshot = nullptr;
    std::unordered_map<const void*, Snapshot>& kept = snapshots();
    if (auto found = kept.find(m_list); found != kept.end() && found->second.changes == s_changes &&
                                        found->second.nodes.size() == previous.size()) {
        snapshot = &found->second;
    }
    for (size_t i = 0; i < previous.size(); ++i) {
        const std::string& identifier = previous[i];
        Node* node = nullptr;
        size_t hash = 0;
        if (snapshot != nullptr && snapshot->nodes[i].first != nullptr &&
            snapshot->nodes[i].first->identifier() == identifier) {
            std::tie(node, hash) = snapshot->nodes[i];
        } else {
            hash = PlayerMap::hashOf(identifier);
            node = m_players->find(identifier, hash);
        }
        if (node == nullptr || node->mark == (m_mark | kNamed)) continue;
        node->mark = static_cast<uint8_t>(m_mark | kNamed);
        m_previous.push_back({node, hash});
    }
}

PlayerTurnover::~PlayerTurnover() {
    // The nodes recorded are in place if the whole list was added and nothing left meanwhile.
    const bool complete =
        m_next == m_named.size() && s_releases == m_releasesAfterSweep && m_epoch == s_epoch;
    // The leaving players no new entry took end as a removal ends them.
    for (const Leaving& leaving : m_leaving) {
        if (leaving.node == nullptr) continue;
        platform::current().defaultCenter().removeObserver(leaving.node->observer, playerDidChangeName(),
                                                           senderOf(leaving.node->player));
        freeNode(leaving.node);
    }
    std::unordered_map<const void*, Snapshot>& kept = snapshots();
    if (!complete || !m_players) {
        kept.erase(m_list);
    } else {
        // Lists that went (a module deinitialised) leave snapshots no load will use again.
        if (kept.size() >= 64) {
            for (auto it = kept.begin(); it != kept.end();) {
                it = it->second.changes != s_changes ? kept.erase(it) : std::next(it);
            }
        }
        Snapshot& snapshot = kept[m_list];
        snapshot.changes = s_changes;
        snapshot.nodes.resize(m_named.size());
        for (size_t i = 0; i < m_named.size(); ++i) snapshot.nodes[i] = {m_named[i].node, m_named[i].hash};
    }
    if (m_usesKeptLists) {
        m_previous.clear();
        m_named.clear();
        m_leaving.clear();
        m_previous.swap(t_lists.previous);
        m_named.swap(t_lists.named);
        m_leaving.swap(t_lists.leaving);
        m_slots.swap(t_lists.slots);
        t_lists.inUse = false;
    }
}

namespace {
size_t pointerSlot(const platform::Player* player, size_t mask) {
    uint64_t h = reinterpret_cast<uintptr_t>(player) * 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(h >> 32) & mask;
}
}  // namespace

bool PlayerTurnover::RecordedUnchangedSinceSweep() const {
    return m_localPlayerGamePlayerID == m_recordedAtSweep;
}

PlayerTurnover::Leaving* PlayerTurnover::LeavingOf(const platform::Player* player, bool& left) {
    left = false;
    if (m_leaving.empty()) return nullptr;
    // A page of the same players as before, in the same order, takes the records in turn: the first
    // record not taken yet, every one before it taken, is its player's first.
    while (m_firstUntaken < m_leaving.size() && m_leaving[m_firstUntaken].node == nullptr) ++m_firstUntaken;
    if (m_firstUntaken < m_leaving.size() && m_leaving[m_firstUntaken].player == player) {
        left = true;
        return &m_leaving[m_firstUntaken];
    }
    if (!m_leavingPlaced) PlaceLeaving();
    const size_t mask = m_slots.size() - 1;
    // A player's records were placed in the order they left, along one probe sequence.
    for (size_t slot = pointerSlot(player, mask);; slot = (slot + 1) & mask) {
        const uint32_t at = m_slots[slot];
        if (at == 0) return nullptr;
        Leaving& leaving = m_leaving[at - 1];
        if (leaving.player != player) continue;
        left = true;
        if (leaving.node != nullptr) return &leaving;
    }
}

PlayerMap::Node* PlayerTurnover::TakeForNewIdentifier(const platform::Player* player, std::string_view join,
                                                      size_t hash) {
    // What addHashed does for a player that left with this turnover and comes back under a join not
    // registered yet, with both maps in place and no token apart: the protection check is known to
    // pass, and the player's leaving node takes the join with its observer. Anything else goes the
    // whole way.
    if (!m_players || !m_playerObservers || !m_playerObservers->m_apart.empty()) return nullptr;
    bool left = false;
    Leaving* leaving = LeavingOf(player, left);
    if (leaving == nullptr || (m_localPlayerGamePlayerID && !RecordedUnchangedSinceSweep())) return nullptr;
    if (m_epoch != s_epoch || !leaving->node->fits(join.size()) || m_players->find(join, hash) != nullptr)
        return nullptr;
    Node* node = leaving->node;
    leaving->node = nullptr;
    node->setIdentifier(join);
    node->mark = 0;
    m_players->link(node, hash);
    ++m_playerObservers->m_heldByPlayers;
    return node;
}

PlayerMap::Node* PlayerTurnover::Take(Leaving& leaving, size_t length) {
    // Only into the table its observer was started for.
    if (m_epoch != s_epoch || !leaving.node->fits(length)) return nullptr;
    Node* node = leaving.node;
    leaving.node = nullptr;
    return node;
}

void PlayerTurnover::Name(std::string_view join, const platform::Player* player) {
    const size_t hash = PlayerMap::hashOf(join);
    Node* kept = nullptr;
    if (!m_previous.empty()) {
        Node* node = m_players->find(join, hash);
        if (node != nullptr && node->mark == (m_mark | kNamed)) {
            // What the removal and the add would leave: the same player under the same identifier.
            if (player != nullptr && node->player.get() == player) {
                node->mark = static_cast<uint8_t>(m_mark | kKept);
                kept = node;
            } else {
                node->mark = static_cast<uint8_t>(m_mark | kLeaving);
            }
        }
    }
    m_named.push_back({kept, hash});
}

void PlayerTurnover::Sweep() {
    for (const Previous& previous : m_previous) {
        Node* node = previous.node;
        if (node->mark == (m_mark | kKept)) continue;
        if (!node->observer) {
            // Without an observer of its own the removal has its own course (it may stay).
            removeFound(node, previous.hash, m_readsGamePlayerID);
            continue;
        }
        if (isProtected(node, m_readsGamePlayerID)) continue;
        // Out of the registry, as removed; its node and observer wait for a new entry of its player.
        m_players->unlink(node, previous.hash);
        --m_playerObservers->m_heldByPlayers;
        node->mark = kLeavingObserved;
        if (m_leaving.empty()) m_leaving.reserve(m_previous.size());
        m_leaving.push_back({node, node->player.get()});
    }
    // Every leaving player was found unprotected against this recorded ID.
    m_recordedAtSweep = m_localPlayerGamePlayerID;
    m_releasesAfterSweep = s_releases;
}

void PlayerTurnover::PlaceLeaving() {
    size_t size = 16;
    while (size < 2 * m_leaving.size()) size *= 2;
    m_slots.assign(size, 0);
    for (size_t i = 0; i < m_leaving.size(); ++i) {
        size_t slot = pointerSlot(m_leaving[i].player, size - 1);
        while (m_slots[slot] != 0) slot = (slot + 1) & (size - 1);
        m_slots[slot] = static_cast<uint32_t>(i + 1);
    }
    m_leavingPlaced = true;
}

const platform::PlayerPtr& PlayerTurnover::Add(const platform::PlayerPtr& player, const std::string& join) {
    static const platform::PlayerPtr kNone;
    Named& named = m_named[m_next++];
    // A kept node is still in place unless the game, called back meanwhile, changed the registry.
    if (named.node != nullptr && s_releases == m_releasesAfterSweep) return named.node->player;
    if (!player) {
        GameCenterLocalPlayer::addPlayer(player, join);
        named.node = m_players ? m_players->find(join, named.hash) : nullptr;
    } else if (Node* node = TakeForNewIdentifier(player.get(), join, named.hash)) {
        named.node = node;
    } else {
        addHashed(player, join, named.hash, m_readsGamePlayerID, this, &named.node);
    }
    // What addPlayer answers: the player under the join, if any.
    return named.node != nullptr ? named.node->player : kNone;
}

std::string GameCenterLocalPlayer::playerToPlayerPropertiesJoin(const platform::PlayerPtr& player) {
    std::string join;
    appendPlayerPropertiesJoin(join, player);
    return join;
}

void GameCenterLocalPlayer::appendPlayerPropertiesJoin(std::string& out, const platform::PlayerPtr& player) {
    // As "%@%@%@" writes them: an absent text is "(null)".
    auto append = [&out](const std::optional<std::string>& text) { out.append(text ? *text : "(null)"); };
    append(getGamePlayerID(player));
    append(m_gameCenterLocalPlayerSeparator);
    append(player ? player->displayName() : std::nullopt);
}

void ResetPlayerRegistry() {
    m_players.reset();
    m_playerObservers.reset();
    if (s_snapshotsMade) snapshots() = {};
}

std::ptrdiff_t RegisteredPlayerCount() {
    return m_players ? static_cast<std::ptrdiff_t>(m_players->size()) : -1;
}

std::ptrdiff_t RegisteredObserverCount() {
    return m_playerObservers ? static_cast<std::ptrdiff_t>(m_playerObservers->size()) : -1;
}

bool RegistryMapsAgree() {
    if (m_players.has_value() != m_playerObservers.has_value()) {
        // An add creates m_players a step before m_playerObservers; an empty map stands for an absent one.
        return (m_players ? m_players->size() : m_playerObservers->size()) == 0;
    }
    if (!m_players) return true;
    if (m_players->size() != m_playerObservers->size()) return false;
    for (auto it = m_players->begin(); it != m_players->end(); ++it) {
        if (!m_playerObservers->contains((*it).first)) return false;
    }
    return true;
}

}  // namespace qz
