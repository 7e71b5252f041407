// Real-time matches in the simulated world. Opponents are the world's players that the world file
// (or the game's invitation) brings into a match; each acts on the world clock: it connects a while
// after the match is handed over, sends its scripted messages, echoes what it is sent if told to,
// and leaves when its time is up or an action makes it. Everything reaches the game through the
// completion queue, so a game hears its match only when the host pumps.

#include "platform/sim/Matches.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "platform/Base64.h"
#include "platform/UTF8.h"
#include "platform/sim/Json.h"
#include "platform/sim/MatchTransport.h"
#include "platform/sim/Objects.h"
#include "platform/sim/Sim.h"
#include "platform/sim/SimPlatform.h"

namespace platform::sim {

using json = nlohmann::ordered_json;

namespace {

// These labels go with the queued events to enqueue. Timers carry them too, and runDueMatchEvents
// passes them on, so a scripted message and a live one are filed under the same operation.
constexpr const char* kReceiveOperation = "match:didReceiveData:fromRemotePlayer:";
constexpr const char* kStateOperation = "match:player:didChangeConnectionState:";
constexpr const char* kFailOperation = "match:didFailWithError:";
// A payload of exactly 256 bytes still appears in full in the snapshot; from 257 on bytesSnapshot
// reports just its length.
constexpr size_t kSnapshotDataLimit = 256;

ErrorPtr gameKitError(int64_t code, const char* description) {
    return makeError(kGKErrorDomain, code, {{kLocalizedDescriptionKey, Value(description)}});
}

ErrorPtr requestInvalidError() {
    return gameKitError(kGKErrorMatchRequestInvalid,
                        "The requested operation could not be completed because the match request is invalid.");
}

ErrorPtr notConnectedError() {
    return gameKitError(kGKErrorMatchNotConnected,
                        "The requested operation could not be completed because the match is not connected.");
}

// Also the answer to a send with an empty player list, and to an invitation whose recipient is the
// local player or has no key in the world.
ErrorPtr invalidPlayerError() {
    return gameKitError(kGKErrorInvalidPlayer,
                        "The requested operation could not be completed because the player is not in the match.");
}

// What developers report GameKit answers for a reliable message over the limit.
ErrorPtr payloadTooLargeError() {
    return gameKitError(kGKErrorUnknown, "InternalError: reliable, maxPayloadSizeExceeded");
}

// Looks an opponent up by the player's world key. The pointer goes into the world's opponents
// vector, so callers copy what they need instead of keeping it. Null means the world gives this
// player no behaviour, which the invitation paths turn into an answer that waits.
const Opponent* findOpponent(const World& world, const std::string& key) {
    for (const Opponent& opponent : world.matchmaking.opponents)
        if (opponent.player == key) return &opponent;
    return nullptr;
}

// Puts an event on the world clock without running it; runDueMatchEvents moves it to the
// completion queue once its time has come. With now at 10, an after of 2.5 gives 12.5, and a
// negative after counts as 0. The order number settles ties between equal times and also lets a
// match recognise its own timers when it disconnects.
void addTimer(World& world, double after, std::string operation, std::function<void()> run) {
    Matchmaking& m = world.matchmaking;
    m.timers.push_back({world.now + std::max(0.0, after), m.nextOrder++, std::move(operation), std::move(run)});
}

}  // namespace

// ---- The match ---------------------------------------------------------------------------------

class SimMatch final : public Match {
  public:
    // One remote player's place in the match; the local player has none. The behaviour is a copy,
    // so the slot keeps its own script and link. A state goes from unknown to connected or
    // disconnected, and from connected to disconnected; disconnected is final.
    struct Slot {
        std::string key;
        PlayerPtr player;
        Opponent behaviour;
        // Unknown means that the player has not answered yet, and such slots are what m_expected
        // counts.
        int64_t state = kGKPlayerStateUnknown;
        bool invited = false;  // answers an invitation: the request's response handler hears it
    };

    // The serial comes from matchesMade when the match is made, not when it starts, so a match
    // that is made but not yet handed over already uses up a number.
    SimMatch(std::shared_ptr<World> world, uint64_t serial) : m_world(std::move(world)), m_serial(serial) {}

    // Lists connected players only: one who is still to answer, who declined or who left is
    // missing, and so is the local player. A local disconnect leaves slot states as they are, so
    // the list does not empty because of it.
    std::vector<PlayerPtr> players() const override {
        std::vector<PlayerPtr> out;
        for (const Slot& slot : m_slots)
            if (slot.state == kGKPlayerStateConnected) out.push_back(slot.player);
        return out;
    }
    uint64_t expectedPlayerCount() const override { return m_expected; }
    // Held weakly, so the match does not keep the game's delegate alive. Each callback locks it
    // first and is skipped once the delegate is gone.
    void setDelegate(std::weak_ptr<MatchDelegate> delegate) override { m_delegate = std::move(delegate); }

    // Checks the whole list before anything goes out: one player without a slot, or one not
    // connected, fails the call and nobody receives the message. The collected Slot pointers go
    // into m_slots and hold only until a slot is added, so they must not outlive the call.
    bool sendDataToPlayers(const DataPtr& data, const std::vector<PlayerPtr>& players, int64_t mode,
                           ErrorPtr* error) override {
        std::vector<Slot*> to;
        for (const PlayerPtr& player : players) {
            Slot* slot = slotOf(player);
            if (!slot) return failSend(error, invalidPlayerError());
            if (slot->state != kGKPlayerStateConnected) return failSend(error, notConnectedError());
            to.push_back(slot);
        }
        if (to.empty()) return failSend(error, invalidPlayerError());
        return send(data, to, mode, error);
    }

    // Sends to whoever is connected at this moment. Players still expected are skipped without an
    // error, and the call fails only when nobody is connected or when send itself refuses.
    bool sendDataToAllPlayers(const DataPtr& data, int64_t mode, ErrorPtr* error) override {
        std::vector<Slot*> to;
        for (Slot& slot : m_slots)
            if (slot.state == kGKPlayerStateConnected) to.push_back(&slot);
        if (to.empty()) return failSend(error, notConnectedError());
        return send(data, to, mode, error);
    }

    // Ends the match for the local player; a second call does nothing. The flag is set before the
    // links are closed, so whatever a link reports while closing finds the match already over. The
    // delegate hears nothing about it, because changeState returns early from here on.
    void disconnect() override {
        if (m_disconnected) return;
        m_disconnected = true;
        m_held.reset();
        for (Slot& slot : m_slots)
            if (slot.behaviour.remote) slot.behaviour.remote->close();
        m_responses = nullptr;
        // Removes the timers numbered from m_firstTimer on. A match started when nextOrder was 7
        // drops timers 7 and up and leaves 6 and below. Events already moved to the completion
        // queue are not removed; they check m_disconnected when they run.
        Matchmaking& m = m_world->matchmaking;
        m.timers.erase(std::remove_if(m.timers.begin(), m.timers.end(),
                                      [&](const TimedEvent& timer) { return timer.order >= m_firstTimer; }),
                       m.timers.end());
    }

    // ---- What the other players do -----------------------------------------------------------
    Slot* slotOf(const PlayerPtr& player) {
        for (Slot& slot : m_slots)
            if (slot.player == player) return &slot;
        return nullptr;
    }
    // Finds a slot by world key. Null means the player has no place in the match. The pointer is
    // good until addSlot grows the vector, so code that calls into the game must look the slot up
    // again afterwards.
    Slot* slotOf(const std::string& key) {
        for (Slot& slot : m_slots)
            if (slot.key == key) return &slot;
        return nullptr;
    }
    // Every new slot counts as expected until its first answer. Growing m_slots may move the
    // existing slots, which ends the life of pointers and references taken from slotOf or slots.
    void addSlot(std::string key, PlayerPtr player, Opponent behaviour, bool invited = false) {
        m_slots.push_back({std::move(key), std::move(player), std::move(behaviour), kGKPlayerStateUnknown, invited});
        ++m_expected;
    }
    // One handler serves the whole match. When addPlayersToMatch invites more players it replaces
    // the handler, and earlier invited slots that are still unanswered then report to the new one.
    void setResponses(RecipientResponseHandler responses) { m_responses = std::move(responses); }
    // Just records the fact, which matchmakingSnapshot shows. It neither closes the match nor
    // withdraws the answers still on the clock.
    void finish() { m_finished = true; }
    bool finished() const { return m_finished; }

    void chooseBestHostingPlayer(HostingPlayerHandler completionHandler) override;
    void rematch(MatchHandler completionHandler) override;
    bool disconnected() const { return m_disconnected; }
    const std::vector<Slot>& slots() const { return m_slots; }
    uint64_t serial() const { return m_serial; }

    // Timers this match sets from now on are its own: a disconnect drops them.
    void startTimers() { m_firstTimer = m_world->matchmaking.nextOrder; }

    // Queues the change of the player's state; the change itself happens when it reaches the game.
    void queueState(const std::string& key, int64_t state) {
        // The event holds the match strongly, so the match still exists when the event runs even
        // if the game has let go of it. It carries the key rather than a Slot pointer, because
        // slots can move in the meantime.
        auto self = std::static_pointer_cast<SimMatch>(shared_from_this());
        m_world->enqueue(kStateOperation, [self, key, state] { self->changeState(key, state); });
    }

    // The one place where a slot's state changes, run from a queued event. It ignores a match that
    // is over, an unknown key, a player who has already left and a change to the same state. So
    // two queued disconnects for one player give one callback, and a late connect cannot bring
    // back someone who left.
    void changeState(const std::string& key, int64_t state) {
        Slot* slot = slotOf(key);
        if (m_disconnected || !slot || slot->state == kGKPlayerStateDisconnected || slot->state == state) return;
        // Only the first answer lowers the expected count, and a refusal lowers it as an
        // acceptance does. With two slots, one accepting and one declining takes it from 2 to 1 to
        // 0; the first player leaving later keeps it at 0. The test for more than 0 keeps the
        // unsigned count from wrapping.
        const bool wasExpected = slot->state == kGKPlayerStateUnknown;
        slot->state = state;
        if (wasExpected && m_expected > 0) --m_expected;
        if (wasExpected && slot->invited && m_responses) {
            // A copy, because the game may call disconnect from inside the handler, and that
            // clears m_responses while the handler is still running.
            RecipientResponseHandler responses = m_responses;
            responses(slot->player, state == kGKPlayerStateConnected ? kGKInviteRecipientResponseAccepted
                                                                      : kGKInviteRecipientResponseDeclined);
            // The game may have ended the match meanwhile, or added players (which moves the slots).
            slot = slotOf(key);
            // Without this second lookup the lines below could use a slot that has moved, or
            // report a player of a match the game has just ended.
            if (m_disconnected || !slot) return;
        }
        // Scheduled before the delegate is told, so that if the game disconnects from that
        // callback, the timers set here are dropped with the rest.
        if (state == kGKPlayerStateConnected) scheduleBehaviour(*slot);
        if (auto delegate = m_delegate.lock()) delegate->matchPlayerDidChangeConnectionState(shared_from_this(), slot->player, state);
    }

    // A message from a remote player to the local one, through the world's loss setting.
    void deliver(const std::string& fromKey, DataPtr data, bool reliable) {
        // Scripted messages, echoes, the matchSend action and messages from another game all come
        // through here, so the loss settings treat them alike. Reliable messages skip both the
        // dropping and the reordering.
        if (m_disconnected) return;
        Matchmaking& m = m_world->matchmaking;
        if (!reliable) {
            // The counter belongs to the world's matchmaking, so it runs on from one match to the
            // next and counts every sender. With dropEvery at 3, unreliable messages 3, 6 and 9
            // are lost; 0 turns the loss off. A dropped message is counted but never held for
            // reordering.
            ++m.unreliableSeen;
            if (m.dropEvery != 0 && m.unreliableSeen % m.dropEvery == 0) return;
            // Reordering swaps neighbours: the first message waits in m_held, and the second goes
            // out ahead of it. Messages 1, 2, 3, 4 arrive as 2, 1, 4, 3. An odd one stays held
            // until the next unreliable message comes, and disconnect discards it.
            if (m.reorder) {
                if (!m_held) {
                    m_held = Held{fromKey, std::move(data)};
                    return;
                }
                Held held = std::move(*m_held);
                m_held.reset();
                queueReceive(fromKey, std::move(data));
                queueReceive(held.from, std::move(held.data));
                return;
            }
        }
        queueReceive(fromKey, std::move(data));
    }

    // Tells the delegate about an error without changing the match: no slot changes state and the
    // match is not ended. A caller that wants the players gone must queue those changes itself, as
    // signedOutDuringMatch does.
    void fail(ErrorPtr error) {
        auto self = std::static_pointer_cast<SimMatch>(shared_from_this());
        m_world->enqueue(kFailOperation, [self, error] {
            // Checked when the event runs, not when it is queued, since the game may disconnect
            // between the two.
            if (self->m_disconnected) return;
            if (auto delegate = self->m_delegate.lock()) delegate->matchDidFailWithError(self, error);
        });
    }

  private:
    // The sender's key is kept with the data, because the message that releases it may come from
    // another player.
    struct Held {
        std::string from;
        DataPtr data;
    };

    // The caller may pass no place for the error; the false result still tells it that the send
    // failed.
    static bool failSend(ErrorPtr* error, ErrorPtr why) {
        if (error) *error = std::move(why);
        return false;
    }

    bool send(const DataPtr& data, const std::vector<Slot*>& to, int64_t mode, ErrorPtr* error) {
        // The slots keep their connected state after a local disconnect, so the callers' own
        // checks would let a send through. This test is what refuses it.
        if (m_disconnected) return failSend(error, notConnectedError());
        // Every mode other than the reliable one is handled as unreliable.
        const bool reliable = mode == kGKMatchSendDataReliable;
        // Null data counts as an empty message.
        const size_t length = data ? data->length() : 0;
        Matchmaking& m = m_world->matchmaking;
        // The limit applies to reliable messages only, and a message of exactly that size passes:
        // with a limit of 1000, 1000 bytes go and 1001 fail.
        if (reliable && length > m.reliableLimit) return failSend(error, payloadTooLargeError());
        // Another game on this machine that takes nothing in: reliable messages fail, unreliable ones are lost.
        for (Slot* slot : to)
            if (slot->behaviour.remote && !slot->behaviour.remote->canQueue(length)) {
                if (!reliable) return true;
                // The links are checked before the message is recorded or sent, so a reliable send
                // that fails here has reached no recipient and leaves no entry in m.sent.
                return failSend(error, gameKitError(kGKErrorCommunicationsFailure,
                                                    "The requested operation could not be completed due to an error communicating with the server."));
            }
        SentMessage sent{{}, reliable, data};
        // The record holds keys, not slots, so it stays readable after the match has gone.
        for (Slot* slot : to) sent.to.push_back(slot->key);
        m.sent.push_back(std::move(sent));
        ++m.sentCount;
        // Keeps the newest kSentKept messages and drops the oldest, while sentCount goes on
        // counting them all.
        if (m.sent.size() > kSentKept) m.sent.pop_front();
        for (Slot* slot : to) {
            // A slot with a link sends to the other game and does not echo here. An echo comes
            // back through deliver as if the player had written it, so an unreliable echo can be
            // dropped or swapped. For a slot with neither, the message is just recorded.
            if (slot->behaviour.remote) slot->behaviour.remote->send(data, reliable);
            else if (slot->behaviour.echo) deliver(slot->key, data, reliable);
        }
        return true;
    }

    // The last step before the delegate. The sender must be connected when the event runs, so a
    // message that gets here before its sender's connection, or after the sender has left, is
    // dropped without an error.
    void queueReceive(const std::string& fromKey, DataPtr data) {
        auto self = std::static_pointer_cast<SimMatch>(shared_from_this());
        m_world->enqueue(kReceiveOperation, [self, fromKey, data] {
            Slot* slot = self->slotOf(fromKey);
            if (self->m_disconnected || !slot || slot->state != kGKPlayerStateConnected) return;
            if (auto delegate = self->m_delegate.lock()) delegate->matchDidReceiveData(self, data, slot->player);
        });
    }

    // Called when a player connects, so the script's times count from the connection and not from
    // the start of the match. If the player connects at 12, a message with an after of 3 becomes
    // due at 15.
    void scheduleBehaviour(const Slot& slot) {
        auto self = std::static_pointer_cast<SimMatch>(shared_from_this());
        const std::string key = slot.key;
        for (const ScriptedMessage& message : slot.behaviour.script) {
            // The closure copies the key and the message, because the slot it came from may move
            // before the timer runs.
            addTimer(*m_world, message.after, kReceiveOperation,
                     [self, key, message] { self->deliver(key, message.data, message.reliable); });
        }
        if (slot.behaviour.disconnectAfter) {
            // Also counted from the connection. The change goes through changeState, so it has no
            // effect if the player has already left for another reason.
            addTimer(*m_world, *slot.behaviour.disconnectAfter, kStateOperation,
                     [self, key] { self->changeState(key, kGKPlayerStateDisconnected); });
        }
        // Messages with an after of 0 are due already; this queues them now instead of leaving
        // them until the clock next moves.
        runDueMatchEvents(*m_world);
    }

    // The world holds the current match and the match holds the world, so the two keep each other
    // alive until teardownMatchmaking resets the world's side.
    std::shared_ptr<World> m_world;
    uint64_t m_serial;
    std::vector<Slot> m_slots;
    // The number of slots whose state is still unknown: addSlot raises it and a slot's first
    // answer lowers it. The choice of a best host needs it to be 0.
    uint64_t m_expected = 0;
    std::weak_ptr<MatchDelegate> m_delegate;
    bool m_disconnected = false;
    // The order number the next timer had when the match started; disconnect removes timers from
    // this number on.
    uint64_t m_firstTimer = 0;
    std::optional<Held> m_held;
    RecipientResponseHandler m_responses;
    bool m_finished = false;
};

namespace {

// An invitation the local player has accepted, of one of two kinds. Without a link its sender is a
// player of this world, found by key; with a link it comes from another game and matchForInvite
// builds the match around that link. It keeps its world so that an invite made in a different
// world can be told apart.
class SimInvite final : public Invite {
  public:
    SimInvite(std::shared_ptr<World> world, std::string key, PlayerPtr sender, std::shared_ptr<RemoteLink> link = nullptr)
        : m_world(std::move(world)), m_key(std::move(key)), m_sender(std::move(sender)), m_link(std::move(link)) {}
    PlayerPtr sender() const override { return m_sender; }
    bool isHosted() const override { return false; }
    uint64_t playerGroup() const override { return 0; }
    uint32_t playerAttributes() const override { return 0xFFFFFFFFu; }
    const std::string& key() const { return m_key; }
    const World* world() const { return m_world.get(); }
    const std::shared_ptr<RemoteLink>& link() const { return m_link; }

  private:
    std::shared_ptr<World> m_world;
    std::string m_key;
    PlayerPtr m_sender;
    std::shared_ptr<RemoteLink> m_link;  // an invitation from another game
};

// Starts a match with these slots: connections, refusals and waits as each opponent answers.
std::shared_ptr<SimMatch> makeMatch(World& world, const std::vector<std::pair<std::string, Opponent>>& chosen,
                                    bool invited = false) {
    // The slots are all added before the first link is attached, because attach receives the match
    // and a key that must already have its slot. Nobody connects yet; that waits for startMatch,
    // after the game has been given the match.
    auto match = std::make_shared<SimMatch>(world.shared_from_this(), ++world.matchmaking.matchesMade);
    for (const auto& [key, behaviour] : chosen) match->addSlot(key, world.findPlayer(key), behaviour, invited);
    for (const auto& [key, behaviour] : chosen)
        if (behaviour.remote) behaviour.remote->attach(match, key);
    return match;
}

// A match with the player of another game on this machine.
std::shared_ptr<SimMatch> makeRemoteMatch(World& world, const std::string& key, PlayerPtr player,
                                          std::shared_ptr<RemoteLink> link) {
    // The opponent made here has just a key and a link, and the player is passed in, so nothing is
    // looked up in the world. The slot gets a copy of the behaviour, which shares the same link,
    // so it can still be attached below.
    Opponent behaviour;
    behaviour.player = key;
    behaviour.remote = std::move(link);
    auto match = std::make_shared<SimMatch>(world.shared_from_this(), ++world.matchmaking.matchesMade);
    match->addSlot(key, std::move(player), behaviour);
    behaviour.remote->attach(match, key);
    return match;
}

void scheduleAnswers(World& world, const std::shared_ptr<SimMatch>& match, bool invited, size_t first);

// After the match has reached the game: each slot connects, refuses or waits as its opponent does.
void startMatch(World& world, const std::shared_ptr<SimMatch>& match, bool invited) {
    // Must run after the completion handler, so that the game has had the chance to set its
    // delegate before the first player connects. The world plays one match at a time, and an
    // earlier one is disconnected here.
    if (world.matchmaking.match && world.matchmaking.match != match) world.matchmaking.match->disconnect();
    world.matchmaking.match = match;
    // Comes after the old match has dropped its timers and before the first new one is set, so
    // that m_firstTimer marks exactly where this match's timers begin.
    match->startTimers();
    scheduleAnswers(world, match, invited, 0);
}

// Each slot from the first one given connects, refuses or waits, as its opponent does.
void scheduleAnswers(World& world, const std::shared_ptr<SimMatch>& match, bool invited, size_t first) {
    // Starting from an index lets addPlayersToMatch schedule the slots it has just added without
    // asking the earlier ones again.
    for (size_t i = first; i < match->slots().size(); ++i) {
        const SimMatch::Slot& slot = match->slots()[i];
        const std::string key = slot.key;
        // The invitation setting matters only to invited players. Those found by automatch, met
        // again in a rematch or sending the invitation themselves accept whatever it says.
        const InvitationAnswer answer = invited ? slot.behaviour.invitation : InvitationAnswer::Accept;
        // A waiting player gets no timer. The slot stays unknown until an answerInvitation or
        // matchDisconnect action, a sign-out or its link changes it.
        if (answer == InvitationAnswer::Wait) continue;
        const int64_t state = answer == InvitationAnswer::Accept ? kGKPlayerStateConnected : kGKPlayerStateDisconnected;
        std::weak_ptr<SimMatch> weak = match;
        // Refusals are delayed by connectAfter just as connections are: with now at 20 and a delay
        // of 1.5, the answer is due at 21.5. The weak pointer means that a pending answer does not
        // keep the match alive.
        addTimer(world, slot.behaviour.connectAfter, kStateOperation, [weak, key, state] {
            if (auto held = weak.lock()) held->changeState(key, state);
        });
    }
    runDueMatchEvents(world);
}

// A rule-based queue's name is reverse-DNS letters, digits, hyphens and periods, and the queue must
// exist for the game.
ErrorPtr queueError(const World& world, const MatchRequest& request) {
    // A request without a queue is fine and gives null. An empty name, a name with other
    // characters and a well-formed name the world does not list all give the same error.
    if (!request.queueName) return nullptr;
    const std::string& name = *request.queueName;
    // The cast is needed because isalnum is undefined for negative values, which a plain char can
    // hold for bytes above 127.
    const bool wellFormed = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.';
    });
    const auto& queues = world.matchmaking.queues;
    if (!wellFormed || std::find(queues.begin(), queues.end(), name) == queues.end()) return requestInvalidError();
    return nullptr;
}

// Automatch: the opponents that take part, or none when fewer than the request's minimum are there.
std::vector<std::pair<std::string, Opponent>> automatch(const World& world, const MatchRequest& request) {
    // The local player takes one seat, hence the + 1. A maximum of 4 stops at three opponents; a
    // minimum of 3 with one opponent found makes 2, so the list is cleared and the caller treats
    // it as nobody found. Opponents are taken in the order the world lists them.
    std::vector<std::pair<std::string, Opponent>> chosen;
    for (const Opponent& opponent : world.matchmaking.opponents) {
        if (chosen.size() + 1 >= request.maxPlayers) break;
        // Both queue names are optional, so an opponent without a queue suits only a request
        // without one, and a queued request takes only opponents of that same queue.
        if (opponent.automatch && opponent.queue == request.queueName && world.findPlayer(opponent.player))
            chosen.emplace_back(opponent.player, opponent);
    }
    if (chosen.size() + 1 < request.minPlayers) chosen.clear();
    return chosen;
}

// Keeps no state of its own: each call works on the current world, and what is waiting is stored
// in its matchmaking. Completion handlers run from queued events, not inside the call, so a game
// may call back into the matchmaker from them.
class SimMatchmaker final : public Matchmaker {
  public:
    void findMatchForRequest(const MatchRequest& request, MatchHandler completionHandler) override {
        World& w = world();
        // Captured by the queued completion below, so the world still exists when startMatch needs
        // it.
        std::shared_ptr<World> held = w.shared_from_this();
        if (ErrorPtr error = w.precheck("findMatchForRequest")) return answer(w, std::move(completionHandler), error);
        // Taken before the request is checked, so the snapshot shows a refused request too.
        w.matchmaking.lastRequest = requestSnapshot(w, request);
        if (ErrorPtr error = queueError(w, request)) return answer(w, std::move(completionHandler), error);
        // Recipients turn the request into an invitation, and the minimum and maximum are then not
        // looked at.
        const bool invited = !request.recipients.empty();
        std::vector<std::pair<std::string, Opponent>> chosen;
        if (invited) {
            for (const PlayerPtr& recipient : request.recipients) {
                std::optional<std::string> key = w.keyOfPlayer(recipient);
                // One recipient who is unknown or local fails the whole request. A find that was
                // already waiting goes on, since it is replaced only after these checks.
                if (!key || *key == w.localPlayerKey())
                    return answer(w, std::move(completionHandler), invalidPlayerError());
                const Opponent* opponent = findOpponent(w, *key);
                Opponent behaviour = opponent ? *opponent : Opponent{};
                // A player the world gives no behaviour never answers.
                if (!opponent) behaviour.invitation = InvitationAnswer::Wait;
                // ... unless it is the local player of another game here.
                if (!opponent) behaviour.remote = remoteInvitee(w, recipient, request.inviteMessage);
                // Both kinds of recipient get a slot. If remoteInvitee gives no link, the player
                // stays unanswered until an action in the world answers for them.
                chosen.emplace_back(*key, behaviour);
            }
        } else {
            // The count includes the local player, so the least a match can ask for is 2. A
            // maximum equal to kMaxPlayersAllowedForMatch is still accepted.
            if (request.minPlayers < 2 || request.maxPlayers < request.minPlayers ||
                request.maxPlayers > kMaxPlayersAllowedForMatch)
                return answer(w, std::move(completionHandler), requestInvalidError());
            chosen = automatch(w, request);
        }
        Matchmaking& m = w.matchmaking;
        // A second find takes the place of one still waiting; the first ends as a cancel does.
        if (m.pendingFind) answer(w, std::exchange(m.pendingFind, nullptr), cancelledError());
        if (chosen.empty()) {
            // Nobody suits yet, so the find waits without an answer. It is stored before
            // remoteSeek is called, because remoteMatchFound turns a match away when no find is
            // waiting. A cancel, a newer find or a sign-out also ends it.
            m.pendingFind = std::move(completionHandler);
            if (!invited) remoteSeek(w, request);
            return;
        }
        std::shared_ptr<SimMatch> match = makeMatch(w, chosen, invited);
        // The handler is set before the match starts, so it is there for the first answer.
        if (invited) match->setResponses(request.recipientResponseHandler);
        // The match reaches the game first and starts second; the other way round, the answers
        // would be scheduled before the game held the match.
        w.enqueue("findMatchForRequest", [held, match, invited, handler = std::move(completionHandler)] {
            handler(match, nullptr);
            startMatch(*held, match, invited);
        });
    }

    void matchForInvite(const InvitePtr& invite, MatchHandler completionHandler) override {
        World& w = world();
        std::shared_ptr<World> held = w.shared_from_this();
        if (ErrorPtr error = w.precheck("matchForInvite")) return answerAs(w, "matchForInvite", std::move(completionHandler), error);
        auto simInvite = std::dynamic_pointer_cast<SimInvite>(invite);
        // Refuses an invite of another kind, one made in a different world, and one whose sender
        // this world does not know. The last test is skipped for an invite with a link, whose
        // player need not be in the world.
        if (!simInvite || simInvite->world() != &w || (!simInvite->link() && !w.findPlayer(simInvite->key()))) {
            return answerAs(w, "matchForInvite", std::move(completionHandler),
                            gameKitError(kGKErrorCancelled, "Invite cancelled"));
        }
        const Opponent* opponent = findOpponent(w, simInvite->key());
        Opponent behaviour = opponent ? *opponent : Opponent{};
        // The local player has already said yes, so the match starts as not invited and the sender
        // connects whatever their invitation setting is. A sender who is no opponent gets default
        // behaviour, without a script from the world file.
        std::shared_ptr<SimMatch> match = simInvite->link()
                                              ? makeRemoteMatch(w, simInvite->key(), simInvite->sender(), simInvite->link())
                                              : makeMatch(w, {{simInvite->key(), behaviour}});
        w.enqueue("matchForInvite", [held, match, handler = std::move(completionHandler)] {
            handler(match, nullptr);
            startMatch(*held, match, false);
        });
    }

    // Ends what is waiting and nothing else: a match already made is still handed over. The
    // handlers are taken out of the world before their answers are queued, so a second cancel
    // cannot answer them again.
    void cancel() override {
        World& w = world();
        if (w.matchmaking.pendingFind) answer(w, std::exchange(w.matchmaking.pendingFind, nullptr), cancelledError());
        if (w.matchmaking.pendingAdd) {
            w.enqueue("addPlayersToMatch", [handler = std::exchange(w.matchmaking.pendingAdd, nullptr)] {
                handler(cancelledError());
            });
        }
    }

    void finishMatchmakingForMatch(const MatchPtr& match) override {
        auto simMatch = std::dynamic_pointer_cast<SimMatch>(match);
        // Ignored for null and for a match that is not the one the world is playing.
        if (simMatch && simMatch == world().matchmaking.match) simMatch->finish();
    }

    void addPlayersToMatch(const MatchPtr& match, const MatchRequest& request,
                           AddPlayersHandler completionHandler) override {
        World& w = world();
        std::shared_ptr<World> held = w.shared_from_this();
        auto reply = [&w](AddPlayersHandler handler, ErrorPtr error) {
            w.enqueue("addPlayersToMatch", [handler = std::move(handler), error] { handler(error); });
        };
        if (ErrorPtr error = w.precheck("addPlayersToMatch")) return reply(std::move(completionHandler), error);
        w.matchmaking.lastRequest = requestSnapshot(w, request);
        auto simMatch = std::dynamic_pointer_cast<SimMatch>(match);
        // Players can join only the match the world is playing now. One that has been replaced or
        // ended gets the same error as one that is not connected.
        if (!simMatch || simMatch != w.matchmaking.match || simMatch->disconnected())
            return reply(std::move(completionHandler), notConnectedError());
        if (ErrorPtr error = queueError(w, request)) return reply(std::move(completionHandler), error);
        const bool invited = !request.recipients.empty();
        std::vector<std::pair<std::string, Opponent>> chosen;
        if (invited) {
            for (const PlayerPtr& recipient : request.recipients) {
                std::optional<std::string> key = w.keyOfPlayer(recipient);
                // A player who has a slot is refused whatever its state, so someone who declined
                // or left cannot be added to the same match again. The automatch branch below
                // skips such players for the same reason.
                if (!key || *key == w.localPlayerKey() || simMatch->slotOf(*key))
                    return reply(std::move(completionHandler), invalidPlayerError());
                const Opponent* opponent = findOpponent(w, *key);
                Opponent behaviour = opponent ? *opponent : Opponent{};
                // A player without behaviour in the world gets a slot that stays unanswered until
                // something else answers for it.
                if (!opponent) behaviour.invitation = InvitationAnswer::Wait;
                chosen.emplace_back(*key, behaviour);
            }
        } else {
            if (request.minPlayers < 2 || request.maxPlayers < request.minPlayers ||
                request.maxPlayers > kMaxPlayersAllowedForMatch)
                return reply(std::move(completionHandler), requestInvalidError());
            // Seats left: the request's maximum less the local player and everyone still in the match.
            uint64_t taken = 1;
            // Players who left give their seat back. With a maximum of 4, the local player, one
            // connected slot and one disconnected slot make 2 taken, so two more opponents can
            // join.
            for (const SimMatch::Slot& slot : simMatch->slots())
                if (slot.state != kGKPlayerStateDisconnected) ++taken;
            for (const Opponent& opponent : w.matchmaking.opponents) {
                if (taken + chosen.size() >= request.maxPlayers) break;
                if (opponent.automatch && opponent.queue == request.queueName && !simMatch->slotOf(opponent.player) &&
                    w.findPlayer(opponent.player))
                    chosen.emplace_back(opponent.player, opponent);
            }
        }
        Matchmaking& m = w.matchmaking;
        // An add that is still waiting is cancelled by the new one, whether or not the new one
        // finds players. Only one can wait at a time.
        if (m.pendingAdd) {
            w.enqueue("addPlayersToMatch", [handler = std::exchange(m.pendingAdd, nullptr)] { handler(cancelledError()); });
        }
        if (chosen.empty()) {
            // Nobody can join, so the handler is kept without an answer; cancel, a later add and a
            // sign-out each end it with an error.
            m.pendingAdd = std::move(completionHandler);
            return;
        }
        // Remembered before the new slots are added: in a match of two slots it is 2, and only
        // slots 2 and up are scheduled. The slots are added at once, so expectedPlayerCount rises
        // before the completion handler is called.
        const size_t first = simMatch->slots().size();
        for (const auto& [key, behaviour] : chosen) simMatch->addSlot(key, w.findPlayer(key), behaviour, invited);
        if (invited) simMatch->setResponses(request.recipientResponseHandler);
        w.enqueue("addPlayersToMatch", [held, simMatch, invited, first, handler = std::move(completionHandler)] {
            handler(nullptr);
            // The handler may have ended the match, in which case there is nobody left to connect.
            if (!simMatch->disconnected()) scheduleAnswers(*held, simMatch, invited, first);
        });
    }

    void queryPlayerGroupActivity(uint64_t playerGroup, ActivityHandler completionHandler) override {
        World& w = world();
        const auto found = w.matchmaking.groupActivity.find(playerGroup);
        // A group the world does not mention has an activity of 0, which is not an error.
        activityAnswer(w, "queryPlayerGroupActivity", std::move(completionHandler),
                       found == w.matchmaking.groupActivity.end() ? 0 : found->second);
    }

    void queryActivity(ActivityHandler completionHandler) override {
        World& w = world();
        activityAnswer(w, "queryActivity", std::move(completionHandler), w.matchmaking.activity);
    }

    uint64_t maxPlayersAllowedForMatchOfType(int64_t matchType) override {
        // The same limit serves every type from peer-to-peer to turn-based; a value outside that
        // range gives 0.
        return matchType >= kGKMatchTypePeerToPeer && matchType <= kGKMatchTypeTurnBased ? kMaxPlayersAllowedForMatch : 0;
    }

    MatchmakerViewControllerPtr newMatchmakerViewController(const MatchRequest& request) override {
        return newSimMatchmakerView(world(), request);
    }

  private:
    static void activityAnswer(World& w, const char* operation, ActivityHandler handler, int64_t activity) {
        ErrorPtr error = w.precheck(operation);
        // An error goes out with an activity of 0, so the game does not see the world's number
        // next to it.
        if (error) activity = 0;
        w.enqueue(operation, [handler = std::move(handler), activity, error] { handler(activity, error); });
    }
    static void answer(World& w, MatchHandler handler, ErrorPtr error) {
        answerAs(w, "findMatchForRequest", std::move(handler), std::move(error));
    }
    // The common way to refuse: the handler gets no match and the error, under the operation the
    // caller names, so the event is filed with the call it answers.
    static void answerAs(World& w, const char* operation, MatchHandler handler, ErrorPtr error) {
        w.enqueue(operation, [handler = std::move(handler), error] { handler(nullptr, error); });
    }
};

}  // namespace

// The best host once everyone is connected: the world's choice, or the local player.
void SimMatch::chooseBestHostingPlayer(HostingPlayerHandler completionHandler) {
    // The host is chosen when the event runs, not when the game asks, so state changes that
    // arrived in between count.
    auto self = std::static_pointer_cast<SimMatch>(shared_from_this());
    m_world->enqueue("chooseBestHostingPlayerWithCompletionHandler:", [self, handler = std::move(completionHandler)] {
        World& w = *self->m_world;
        PlayerPtr host;
        // The host stays null while a player has yet to answer, after a local disconnect, and when
        // the world's chosen host is not connected. The local player is the choice only if the
        // world names nobody.
        if (!self->m_disconnected && self->m_expected == 0) {
            const std::optional<std::string>& chosen = w.matchmaking.bestHost;
            if (!chosen) {
                host = w.localPlayer;
            } else if (const Slot* slot = self->slotOf(*chosen); slot && slot->state == kGKPlayerStateConnected) {
                host = slot->player;
            }
        }
        handler(host);
    });
}

// A new match with the players still connected whose opponents play again; they connect anew.
void SimMatch::rematch(MatchHandler completionHandler) {
    World& w = *m_world;
    std::shared_ptr<World> held = m_world;
    auto reply = [&w](MatchHandler handler, ErrorPtr error) {
        w.enqueue("rematchWithCompletionHandler:", [handler = std::move(handler), error] { handler(nullptr, error); });
    };
    if (ErrorPtr error = w.precheck("rematchWithCompletionHandler:")) return reply(std::move(completionHandler), error);
    std::vector<std::pair<std::string, Opponent>> chosen;
    // After a local disconnect the slots still say connected, so without this test an ended match
    // could be played again.
    if (!m_disconnected) {
        for (const Slot& slot : m_slots)
            if (slot.state == kGKPlayerStateConnected && slot.behaviour.rematch) chosen.emplace_back(slot.key, slot.behaviour);
    }
    if (chosen.empty()) return reply(std::move(completionHandler), notConnectedError());
    // Made as not invited, so the players accept without being asked, each after their own
    // connectAfter, and their scripts start over. The old match goes on until startMatch replaces
    // it.
    std::shared_ptr<SimMatch> match = makeMatch(w, chosen);
    w.enqueue("rematchWithCompletionHandler:", [held, match, handler = std::move(completionHandler)] {
        handler(match, nullptr);
        startMatch(*held, match, false);
    });
}

json requestSnapshot(const World& world, const MatchRequest& request) {
    // Null stands for a missing player as well as for one the world has no key for.
    auto keyOf = [&world](const PlayerPtr& player) {
        std::optional<std::string> key = player ? world.keyOfPlayer(player) : std::nullopt;
        return key ? json(*key) : json(nullptr);
    };
    json recipients = json::array();
    for (const PlayerPtr& player : request.recipients) recipients.push_back(keyOf(player));
    // Optional members that are not set appear as null rather than being left out, so the snapshot
    // has the same members for every request.
    json out{{"minPlayers", request.minPlayers},
             {"maxPlayers", request.maxPlayers},
             {"defaultNumberOfPlayers", request.defaultNumberOfPlayers},
             {"playerGroup", request.playerGroup},
             {"playerAttributes", request.playerAttributes},
             {"recipients", recipients},
             {"inviteMessage", request.inviteMessage ? json(*request.inviteMessage) : json(nullptr)},
             {"restrictToAutomatch", request.restrictToAutomatch},
             {"queueName", request.queueName ? json(*request.queueName) : json(nullptr)},
             {"properties", request.properties ? toJson(Value(*request.properties)) : json(nullptr)},
             {"recipientProperties", json::array()}};
    for (const auto& [player, properties] : request.recipientProperties)
        out["recipientProperties"].push_back({{"player", keyOf(player)}, {"properties", toJson(Value(properties))}});
    return out;
}

// Makes the match for the matchmaker view without starting it. On success start holds the function
// that does so, to be called once the game has the match; on failure the result is null and why
// says the reason. The other output is left untouched in each case.
MatchPtr matchForView(World& world, const MatchRequest& request, int64_t mode, std::string* why,
                      std::function<void()>* start) {
    if (ErrorPtr error = queueError(world, request)) {
        *why = "the request names a queue the game does not have";
        return nullptr;
    }
    // Automatch only (the mode, or the old flag) leaves the recipients out; invite only needs them.
    const bool automatchOnly = mode == kGKMatchmakingModeAutomatchOnly || request.restrictToAutomatch;
    const bool invited = !automatchOnly && !request.recipients.empty();
    std::vector<std::pair<std::string, Opponent>> chosen;
    if (invited) {
        for (const PlayerPtr& recipient : request.recipients) {
            std::optional<std::string> key = world.keyOfPlayer(recipient);
            // A recipient who cannot be invited is skipped here, where findMatchForRequest fails
            // the whole request.
            if (!key || *key == world.localPlayerKey()) continue;
            const Opponent* opponent = findOpponent(world, *key);
            Opponent behaviour = opponent ? *opponent : Opponent{};
            if (!opponent) behaviour.invitation = InvitationAnswer::Wait;
            chosen.emplace_back(*key, behaviour);
        }
    } else if (mode != kGKMatchmakingModeInviteOnly) {
        // The view starts from the request's default number of players.
        MatchRequest sized = request;
        // With a minimum of 2, a maximum of 4 and a default of 3, the view looks for at most two
        // opponents. A default of 0, below the minimum or not below the maximum leaves the maximum
        // as it is.
        if (request.defaultNumberOfPlayers >= request.minPlayers && request.defaultNumberOfPlayers != 0 &&
            request.defaultNumberOfPlayers < request.maxPlayers)
            sized.maxPlayers = request.defaultNumberOfPlayers;
        chosen = automatch(world, sized);
    }
    if (chosen.empty()) {
        *why = mode == kGKMatchmakingModeInviteOnly && request.recipients.empty()
                   ? "the view invites only, and the request has no recipients"
                   : "no opponent in the world can be matched with this request";
        return nullptr;
    }
    std::shared_ptr<SimMatch> match = makeMatch(world, chosen, invited);
    // Set before start can be called, so no invited player answers without the handler in place.
    if (invited) match->setResponses(request.recipientResponseHandler);
    std::shared_ptr<World> held = world.shared_from_this();
    *start = [held, match, invited] { startMatch(*held, match, invited); };
    return match;
}

namespace {

DataPtr readMessageBytes(const json& object, const std::string& path) {
    const bool hasText = object.contains("text"), hasData = object.contains("data");
    // The two flags are equal both when neither member is there and when both are, so this one
    // test refuses both mistakes.
    if (hasText == hasData) fail(path, "expected exactly one of \"text\" and \"data\"");
    if (hasText) {
        const std::string text = readText(object["text"], memberPath(path, "text"));
        return makeData(Bytes(text.begin(), text.end()));
    }
    return makeData(readBase64(object["data"], memberPath(path, "data")));
}

std::string readPlayerKey(const World& world, const json& value, const std::string& path) {
    const std::string id = readText(value, path);
    // The id becomes a player and then that player's key, so whatever form of id findPlayer
    // accepts, what gets stored is the key that slots and opponents are compared by.
    PlayerPtr player = world.findPlayer(id);
    std::optional<std::string> key = player ? world.keyOfPlayer(player) : std::nullopt;
    if (!key) fail(path, "no player \"" + id + "\" in the world");
    if (*key == world.localPlayerKey()) fail(path, "\"" + id + "\" is the local player");
    return *key;
}

bool readOptionalBoolMember(const json& object, const std::string& path, const char* name, bool fallback) {
    auto found = object.find(name);
    return found == object.end() ? fallback : readBool(*found, memberPath(path, name));
}

double readSeconds(const json& object, const std::string& path, const char* name, double fallback) {
    auto found = object.find(name);
    if (found == object.end()) return fallback;
    const double seconds = readNumber(*found, memberPath(path, name));
    // Written as a negated comparison so that a value that is not a number is refused along with
    // the negative ones.
    if (!(seconds >= 0)) fail(memberPath(path, name), "expected seconds, at least 0");
    return seconds;
}

Opponent readOpponent(const World& world, const json& value, const std::string& path) {
    expectObject(value, path);
    allowOnly(value, path, {"player", "connectAfter", "automatch", "echo", "script", "disconnectAfter", "invitation",
                            "queue", "rematch"});
    Opponent opponent;
    auto player = value.find("player");
    // The next line uses the iterator, so the reading code depends on fail not returning.
    if (player == value.end()) fail(memberPath(path, "player"), "missing");
    opponent.player = readPlayerKey(world, *player, memberPath(path, "player"));
    opponent.connectAfter = readSeconds(value, path, "connectAfter", 0);
    opponent.automatch = readOptionalBoolMember(value, path, "automatch", true);
    opponent.echo = readOptionalBoolMember(value, path, "echo", false);
    opponent.rematch = readOptionalBoolMember(value, path, "rematch", true);
    if (auto queue = value.find("queue"); queue != value.end()) opponent.queue = readText(*queue, memberPath(path, "queue"));
    // Left unset when absent, which means that the player stays. A value of 0 is different: the
    // player leaves as soon as the connection has reached the game.
    if (value.contains("disconnectAfter")) opponent.disconnectAfter = readSeconds(value, path, "disconnectAfter", 0);
    if (auto invitation = value.find("invitation"); invitation != value.end()) {
        const std::string answer = readText(*invitation, memberPath(path, "invitation"));
        if (answer == "accept") opponent.invitation = InvitationAnswer::Accept;
        else if (answer == "decline") opponent.invitation = InvitationAnswer::Decline;
        else if (answer == "wait") opponent.invitation = InvitationAnswer::Wait;
        else fail(memberPath(path, "invitation"), "expected \"accept\", \"decline\" or \"wait\"");
    }
    if (auto script = value.find("script"); script != value.end()) {
        const std::string scriptPath = memberPath(path, "script");
        expectArray(*script, scriptPath);
        // Messages with equal times go out in the order of this list, because addTimer numbers
        // them as scheduleBehaviour walks through it.
        for (size_t i = 0; i < script->size(); ++i) {
            const json& item = (*script)[i];
            const std::string itemPath = indexPath(scriptPath, i);
            expectObject(item, itemPath);
            allowOnly(item, itemPath, {"after", "text", "data", "reliable"});
            ScriptedMessage message;
            message.after = readSeconds(item, itemPath, "after", 0);
            message.data = readMessageBytes(item, itemPath);
            message.reliable = readOptionalBoolMember(item, itemPath, "reliable", true);
            opponent.script.push_back(std::move(message));
        }
    }
    return opponent;
}

// The reference is good while the world holds the match. A match that has ended stays in the world
// until it is replaced, so being there is not enough and disconnected is checked too.
SimMatch& matchInProgress(World& world) {
    const std::shared_ptr<SimMatch>& match = world.matchmaking.match;
    if (!match || match->disconnected()) fail("action", "no match is in progress");
    return *match;
}

// Locks the listeners into a list of its own, so a callback that adds or removes listeners does
// not disturb the loop calling them, and none is destroyed halfway.
std::vector<std::shared_ptr<LocalPlayerListener>> liveListeners(World& world) {
    std::vector<std::shared_ptr<LocalPlayerListener>> live;
    for (const auto& weak : world.iCloud.listeners)
        if (auto listener = weak.lock()) live.push_back(std::move(listener));
    return live;
}

json bytesSnapshot(const DataPtr& data) {
    const size_t length = data ? data->length() : 0;
    json out{{"length", length}};
    if (length > kSnapshotDataLimit) return out;
    const uint8_t* bytes = length ? data->bytes() : nullptr;
    // An empty or null message is shown as empty text, without touching its bytes.
    std::optional<std::string> text = length ? stringFromUTF8Bytes(bytes, length) : std::string();
    // Text with control characters, tabs and line breaks included, is shown as base64 instead: the
    // bytes of "hi" appear as text, but an "a" followed by a line feed appears as YQo=. The cast
    // keeps bytes above 127 from looking negative and being taken for control characters.
    if (text && std::any_of(text->begin(), text->end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
        text.reset();
    if (text) out["text"] = *text;
    else out["data"] = base64Encode(bytes, length);
    return out;
}

const char* stateName(int64_t state) {
    return state == kGKPlayerStateConnected ? "connected" : state == kGKPlayerStateDisconnected ? "disconnected" : "unknown";
}

}  // namespace

// The world's players must have been read before this, because opponents and the best host are
// looked up among them.
void readMatchmaking(World& world, const json& value) {
    const std::string path = "matchmaking";
    expectObject(value, path);
    allowOnly(value, path, {"opponents", "reliableLimit", "dropEvery", "reorder", "otherGames", "peerTimeout", "queues",
                            "activity", "bestHost", "restrictedModes"});
    Matchmaking& m = world.matchmaking;
    if (auto opponents = value.find("opponents"); opponents != value.end()) {
        const std::string listPath = memberPath(path, "opponents");
        expectArray(*opponents, listPath);
        for (size_t i = 0; i < opponents->size(); ++i) {
            Opponent opponent = readOpponent(world, (*opponents)[i], indexPath(listPath, i));
            // Checked before the opponent is added, so the list has one entry per player;
            // findOpponent would never get to a second one.
            if (findOpponent(world, opponent.player)) fail(indexPath(listPath, i), "the player is already an opponent");
            m.opponents.push_back(std::move(opponent));
        }
    }
    if (auto limit = value.find("reliableLimit"); limit != value.end())
        m.reliableLimit = readUnsigned(*limit, memberPath(path, "reliableLimit"));
    if (auto drop = value.find("dropEvery"); drop != value.end())
        m.dropEvery = readUnsigned(*drop, memberPath(path, "dropEvery"));
    m.reorder = readOptionalBoolMember(value, path, "reorder", false);
    if (auto other = value.find("otherGames"); other != value.end()) {
        const std::string otherPath = memberPath(path, "otherGames");
        // A plain false leaves otherGames unset, true sets it without naming a folder, and a
        // string has to name one.
        if (other->is_boolean()) {
            if (other->get<bool>()) m.otherGames = std::string();
        } else {
            if (!other->is_string() || other->get_ref<const std::string&>().empty())
                fail(otherPath, "expected true, false or a folder");
            const std::string folder = readText(*other, otherPath);
            m.otherGames = folder;
        }
    }
    m.peerTimeout = readSeconds(value, path, "peerTimeout", m.peerTimeout);
    // readSeconds lets 0 through, but a timeout needs some length, so 0 is refused here.
    if (!(m.peerTimeout > 0)) fail(memberPath(path, "peerTimeout"), "expected seconds, more than 0");
    if (auto queues = value.find("queues"); queues != value.end())
        m.queues = readTextList(*queues, memberPath(path, "queues"));
    if (auto activity = value.find("activity"); activity != value.end()) {
        const std::string activityPath = memberPath(path, "activity");
        expectObject(*activity, activityPath);
        allowOnly(*activity, activityPath, {"all", "groups"});
        if (auto all = activity->find("all"); all != activity->end())
            m.activity = static_cast<int64_t>(readUnsigned(*all, memberPath(activityPath, "all")));
        if (auto groups = activity->find("groups"); groups != activity->end()) {
            const std::string groupsPath = memberPath(activityPath, "groups");
            expectObject(*groups, groupsPath);
            for (const auto& [group, count] : groups->items()) {
                const std::string groupPath = memberPath(groupsPath, group);
                // At most 18 digits, so that stoull cannot overflow: the largest such number is
                // just under 10^18, and 64 bits hold more than 1.8 × 10^19. Testing for digits
                // also keeps out the signs and leading spaces that stoull would accept.
                const bool digits = !group.empty() && group.size() <= 18 &&
                                    std::all_of(group.begin(), group.end(), [](char c) { return c >= '0' && c <= '9'; });
                if (!digits) fail(groupPath, "expected a player group number as the name");
                m.groupActivity[std::stoull(group)] = static_cast<int64_t>(readUnsigned(count, groupPath));
            }
        }
    }
    if (auto host = value.find("bestHost"); host != value.end()) {
        const std::string key = readPlayerKey(world, *host, memberPath(path, "bestHost"));
        // The opponents have been read above, so this check does not depend on the order of
        // members in the world file.
        if (!findOpponent(world, key)) fail(memberPath(path, "bestHost"), "not one of the opponents");
        m.bestHost = key;
    }
    if (auto modes = value.find("restrictedModes"); modes != value.end()) {
        const std::string modesPath = memberPath(path, "restrictedModes");
        expectArray(*modes, modesPath);
        for (size_t i = 0; i < modes->size(); ++i) {
            const int64_t mode = readInteger((*modes)[i], indexPath(modesPath, i));
            if (mode < kGKMatchmakingModeDefault || mode > kGKMatchmakingModeInviteOnly)
                fail(indexPath(modesPath, i), "expected a matchmaking mode from 0 to 3");
            m.restrictedModes.push_back(mode);
        }
    }
}

// Carries out one action of the world on the match. The members are checked before anything
// changes, so a bad action leaves the match as it was. A name not known here goes to the
// matchmaker view, whose result is returned.
bool performMatchAction(World& world, const std::string& name, const json& action) {
    Matchmaking& m = world.matchmaking;
    if (name == "matchSend") {
        allowOnly(action, "", {"action", "player", "text", "data", "reliable"});
        // Has to come before the member is read: on a const JSON object, operator[] with a missing
        // name is undefined.
        if (!action.contains("player")) fail("player", "missing");
        const std::string key = readPlayerKey(world, action["player"], "player");
        SimMatch& match = matchInProgress(world);
        const SimMatch::Slot* slot = match.slotOf(key);
        if (!slot || slot->state != kGKPlayerStateConnected) fail("player", "not connected to the match");
        // Goes through deliver, as scripted messages do, so a message marked unreliable can be
        // dropped or held back by the loss settings.
        match.deliver(key, readMessageBytes(action, ""), readOptionalBoolMember(action, "", "reliable", true));
        return true;
    }
    if (name == "matchDisconnect") {
        allowOnly(action, "", {"action", "player"});
        if (!action.contains("player")) fail("player", "missing");
        const std::string key = readPlayerKey(world, action["player"], "player");
        SimMatch& match = matchInProgress(world);
        const SimMatch::Slot* slot = match.slotOf(key);
        // A player who has not answered yet may leave too. That counts as their first answer, so
        // an invited one is reported as having declined.
        if (!slot || slot->state == kGKPlayerStateDisconnected) fail("player", "not in the match");
        match.queueState(key, kGKPlayerStateDisconnected);
        return true;
    }
    if (name == "answerInvitation") {
        allowOnly(action, "", {"action", "player", "accept"});
        if (!action.contains("player")) fail("player", "missing");
        const std::string key = readPlayerKey(world, action["player"], "player");
        SimMatch& match = matchInProgress(world);
        const SimMatch::Slot* slot = match.slotOf(key);
        // Any slot without an answer will do, one that would have connected by timer included. If
        // it accepts early, the timer later finds it connected and changes nothing.
        if (!slot || slot->state != kGKPlayerStateUnknown) fail("player", "has no invitation to answer");
        const bool accept = readOptionalBoolMember(action, "", "accept", true);
        match.queueState(key, accept ? kGKPlayerStateConnected : kGKPlayerStateDisconnected);
        return true;
    }
    if (name == "inviteLocalPlayer" || name == "requestMatch") {
        const bool invite = name == "inviteLocalPlayer";
        allowOnly(action, "", {"action", invite ? "player" : "recipients"});
        const char* member = invite ? "player" : "recipients";
        if (!action.contains(member)) fail(member, "missing");
        std::vector<PlayerPtr> players;
        std::string key;
        if (invite) {
            key = readPlayerKey(world, action["player"], "player");
            players.push_back(world.findPlayer(key));
        } else {
            expectArray(action["recipients"], "recipients");
            for (size_t i = 0; i < action["recipients"].size(); ++i)
                players.push_back(world.findPlayer(readPlayerKey(world, action["recipients"][i], indexPath("recipients", i))));
        }
        std::shared_ptr<World> held = world.shared_from_this();
        world.enqueue(invite ? "player:didAcceptInvite:" : "player:didRequestMatchWithRecipients:", [held, invite, key, players] {
            PlayerPtr local = held->localPlayer;
            // The first player is read only for an invite, since a requestMatch may come with an
            // empty list. The invite has no link, so matchForInvite takes the sender from this
            // world.
            InvitePtr made = invite ? std::make_shared<SimInvite>(held, key, players.front()) : nullptr;
            for (const auto& listener : liveListeners(*held)) {
                if (invite) listener->playerDidAcceptInvite(local, made);
                else listener->playerDidRequestMatchWithRecipients(local, players);
            }
        });
        return true;
    }
    // Members left out keep their present value. The settings are read afresh for each message, so
    // a change reaches a match already being played.
    if (name == "setMatchmaking") {
        allowOnly(action, "", {"action", "reliableLimit", "dropEvery", "reorder"});
        if (action.contains("reliableLimit")) m.reliableLimit = readUnsigned(action["reliableLimit"], "reliableLimit");
        if (action.contains("dropEvery")) m.dropEvery = readUnsigned(action["dropEvery"], "dropEvery");
        m.reorder = readOptionalBoolMember(action, "", "reorder", m.reorder);
        return true;
    }
    return performMatchmakerViewAction(world, name, action);
}

void runDueMatchEvents(World& world) {
    Matchmaking& m = world.matchmaking;
    // Earlier times come first and equal times go by order number. With now at 5 and timers at 3
    // (order 9), 3 (order 4) and 7 (order 2), the second is queued, then the first, and the third
    // stays.
    std::stable_sort(m.timers.begin(), m.timers.end(), [](const TimedEvent& a, const TimedEvent& b) {
        return a.at != b.at ? a.at < b.at : a.order < b.order;
    });
    size_t due = 0;
    while (due < m.timers.size() && m.timers[due].at <= world.now) ++due;
    // The due events leave the timer list before the first is queued, so the loop below does not
    // walk a list that may change.
    std::vector<TimedEvent> run(std::make_move_iterator(m.timers.begin()),
                                std::make_move_iterator(m.timers.begin() + static_cast<std::ptrdiff_t>(due)));
    m.timers.erase(m.timers.begin(), m.timers.begin() + static_cast<std::ptrdiff_t>(due));
    for (TimedEvent& event : run) world.enqueue(event.operation, std::move(event.run));
}

// Ends what the signed-out player was doing. Waiting calls get the not-authenticated error instead
// of a cancellation.
void signedOutDuringMatch(World& world) {
    Matchmaking& m = world.matchmaking;
    if (m.pendingFind) {
        MatchHandler handler = std::exchange(m.pendingFind, nullptr);
        world.enqueue("findMatchForRequest", [handler] { handler(nullptr, notAuthenticatedError()); });
    }
    if (m.pendingAdd) {
        world.enqueue("addPlayersToMatch", [handler = std::exchange(m.pendingAdd, nullptr)] {
            handler(notAuthenticatedError());
        });
    }
    if (m.match && !m.match->disconnected()) {
        // The error is queued ahead of the state changes, so the delegate hears why before it sees
        // the players go. The match is not disconnected here, because these events would then be
        // ignored. Players who had not answered are reported as disconnected too.
        m.match->fail(notAuthenticatedError());
        for (const SimMatch::Slot& slot : m.match->slots())
            if (slot.state != kGKPlayerStateDisconnected) m.match->queueState(slot.key, kGKPlayerStateDisconnected);
    }
}

// Reads the world without changing it. The matchmaking member is true only while a find waits, and
// match stays null until the first match has started.
json matchmakingSnapshot(const World& world) {
    const Matchmaking& m = world.matchmaking;
    json out{{"opponents", json::array()}, {"matchmaking", static_cast<bool>(m.pendingFind)}, {"match", nullptr},
             {"sentCount", m.sentCount}, {"sent", json::array()}, {"lastRequest", m.lastRequest}};
    for (const Opponent& opponent : m.opponents) out["opponents"].push_back(opponent.player);
    if (m.match) {
        json players = json::array();
        for (const SimMatch::Slot& slot : m.match->slots())
            players.push_back({{"player", slot.key}, {"state", stateName(slot.state)}});
        out["match"] = {{"serial", m.match->serial()},
                        {"connected", !m.match->disconnected()},
                        {"expectedPlayerCount", m.match->expectedPlayerCount()},
                        {"finished", m.match->finished()},
                        {"players", players}};
    }
    for (const SentMessage& sent : m.sent) {
        json item{{"to", sent.to}, {"reliable", sent.reliable}};
        // Merges the length and the text or data into the entry beside its recipients.
        item.update(bytesSnapshot(sent.data));
        out["sent"].push_back(std::move(item));
    }
    return out;
}

std::shared_ptr<Matchmaker> simMatchmaker() {
    // One object for the whole run. It can outlast a world, since it stores nothing about one.
    static const std::shared_ptr<Matchmaker> matchmaker = std::make_shared<SimMatchmaker>();
    return matchmaker;
}

// Waiting handlers are dropped without being called. The match is disconnected before it is
// released, which closes its links, and the transport is closed after that. Letting go of the
// match here also breaks the ring in which world and match hold each other.
void teardownMatchmaking(World& world) {
    Matchmaking& m = world.matchmaking;
    if (m.match) m.match->disconnect();
    m.match.reset();
    m.pendingFind = nullptr;
    m.pendingAdd = nullptr;
    m.timers.clear();
    closeMatchTransport(world);
}

bool remoteMatchFound(World& world, const std::string& key, PlayerPtr player, std::shared_ptr<RemoteLink> link) {
    Matchmaking& m = world.matchmaking;
    // The find may have been cancelled or answered while the other game was being reached. False
    // tells the caller so, and no match is made.
    if (!m.pendingFind) return false;
    // Taken out before the match is made, so this find can be answered only once.
    MatchHandler handler = std::exchange(m.pendingFind, nullptr);
    std::shared_ptr<SimMatch> match = makeRemoteMatch(world, key, std::move(player), std::move(link));
    std::shared_ptr<World> held = world.shared_from_this();
    world.enqueue("findMatchForRequest", [held, match, handler = std::move(handler)] {
        handler(match, nullptr);
        startMatch(*held, match, false);
    });
    return true;
}

// Hands the game an invitation as if the local player had already accepted it. The sender need not
// be a player of this world; the link inside the invite is what matchForInvite connects through.
void remoteInvitationReceived(World& world, const std::string& key, PlayerPtr sender, std::shared_ptr<RemoteLink> link) {
    std::shared_ptr<World> held = world.shared_from_this();
    auto made = std::make_shared<SimInvite>(held, key, std::move(sender), std::move(link));
    world.enqueue("player:didAcceptInvite:", [held, made] {
        for (const auto& listener : liveListeners(*held)) listener->playerDidAcceptInvite(held->localPlayer, made);
    });
}

// Queued like the messages, so what a remote player does keeps its order. A missing match or one
// that has ended is ignored.
void remotePlayerState(const std::shared_ptr<SimMatch>& match, const std::string& key, int64_t state) {
    if (match && !match->disconnected()) match->queueState(key, state);
}

// Handed on early, the message would be lost: queueReceive drops whatever comes from a slot that
// is not yet connected.
void remotePlayerSent(const std::shared_ptr<SimMatch>& match, const std::string& key, DataPtr data, bool reliable) {
    if (!match) return;
    // One more turn of the queue: a message that came with the match's answer waits until the
    // player's connection, which that answer queues, has reached the game.
    world().enqueue(kReceiveOperation, [match, key, data = std::move(data), reliable]() mutable {
        match->deliver(key, std::move(data), reliable);
    });
}

std::shared_ptr<Matchmaker> SimPlatform::sharedMatchmaker() { return simMatchmaker(); }

}  // namespace platform::sim
