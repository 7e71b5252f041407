// The C control interface of the simulated platform (include/QZMacCoreSim.h).

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

#include "QZMacCoreSim.h"
#include "platform/Threads.h"
#include "platform/sim/Identity.h"
#include "platform/sim/MatchTransport.h"
#include "platform/sim/NotificationCenter.h"
#include "platform/sim/Sim.h"

namespace platform {

namespace {
// Calls of the game made from inside a pump, a picked completion or a world action run on the thread
// the host chose for them: the plug-in admits them there. The simulated platform serves one thread at
// a time, so one marker does.
std::atomic<std::uint64_t> s_deliveringThread{0};
int s_deliveryDepth = 0;

struct Delivering {
    Delivering() : m_outer(s_deliveringThread.exchange(currentThreadId())) { ++s_deliveryDepth; }
    ~Delivering() {
        --s_deliveryDepth;
        s_deliveringThread.store(m_outer);
    }
    Delivering(const Delivering&) = delete;
    Delivering& operator=(const Delivering&) = delete;

  private:
    std::uint64_t m_outer;
};
}  // namespace

bool deliveringOnThisThread() {
    return s_deliveryDepth > 0 && s_deliveringThread.load() == currentThreadId();
}

}  // namespace platform

namespace platform::sim {

extern const char kDefaultWorldJson[];

namespace {
Sim* s_sim = nullptr;
}

Sim& sim() {
    if (s_sim == nullptr) {
        s_sim = new Sim();
        s_sim->center = std::make_shared<SimNotificationCenter>();
    }
    return *s_sim;
}

void releaseSim() {
    if (s_sim == nullptr) return;
    installWorld(nullptr);
    delete s_sim;
    s_sim = nullptr;
    releasePlatform();
}

World& world() {
    Sim& s = sim();
    if (!s.world) installWorld(defaultWorld());
    return *s.world;
}

void installWorld(std::shared_ptr<World> next) {
    Sim& s = sim();
    // Pending completions and observers belong to the world that goes; they are dropped before its
    // objects let go of each other. Identity-verification requests end instead, with an error, once
    // the next world is in: a game waits for their answer and has no other way to learn of it.
    CompletionQueue pending = std::move(s.queue);
    s.queue.clear();
    s.center->clear();
    std::shared_ptr<World> old = std::move(s.world);
    s.world = std::move(next);
    if (s.world) {
        platform::Delivering delivering;
        for (size_t i = 0; i < pending.size();) {
            if (isIdentityVerification(pending.names()[i])) {
                pending.runAt(i);
            } else {
                ++i;
            }
        }
    }
    pending.clear();
    // The local-player listeners stay registered: a Mac has one local player for the process, and a
    // listener registered with it hears it until it is unregistered, so the next world's invitations
    // and other devices' saves reach them.
    if (old && s.world) {
        for (std::weak_ptr<LocalPlayerListener>& listener : old->iCloud.listeners) {
            if (!listener.expired()) s.world->iCloud.listeners.push_back(std::move(listener));
        }
        old->iCloud.listeners.clear();
    }
    if (old) old->teardown();
}

std::shared_ptr<World> defaultWorld() {
    std::string error;
    if (auto loaded = readWorld(kDefaultWorldJson, error)) return loaded;
    // The built-in world is checked by the tests; should it ever be refused, the field defaults serve.
    return readWorld("{}", error);
}

}  // namespace platform::sim


using platform::sim::sim;

namespace {

// Starts a control call: the previous call's error text is no longer valid.
platform::sim::Sim& begin() {
    platform::sim::Sim& s = sim();
    s.lastError.clear();
    return s;
}

}  // namespace

extern "C" {

uint8_t QZSim_LoadWorld(const char* json) {
    platform::sim::Sim& s = begin();
    std::shared_ptr<platform::sim::World> next;
    if (json == nullptr) {
        next = platform::sim::defaultWorld();
    } else {
        next = platform::sim::readWorld(json, s.lastError);
        if (!next) return 0;
    }
    platform::sim::installWorld(std::move(next));
    return 1;
}

const char* QZSim_LastError(void) { return sim().lastError.c_str(); }

char* QZSim_Snapshot(void) {
    platform::sim::Sim& s = begin();
    const std::string text = platform::sim::snapshot(platform::sim::world(), s.queue);
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy) std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

void QZSim_SetLogSink(void (*sink)(const char* line)) { begin().logSink = sink; }

int32_t QZSim_PendingCount(void) { return static_cast<int32_t>(begin().queue.size()); }

int32_t QZSim_Pump(void) {
    platform::sim::Sim& s = begin();
    platform::sim::World& world = platform::sim::world();
    platform::Delivering delivering;
    // What other games on this machine sent since the last pump joins the queue first.
    platform::sim::pollMatchTransport(world);
    return s.queue.pump();
}

uint8_t QZSim_RunPending(int32_t index) {
    platform::sim::Sim& s = begin();
    if (index < 0 || static_cast<size_t>(index) >= s.queue.size()) {
        s.lastError = "QZSim_RunPending: no pending completion at index " + std::to_string(index) + " (" +
                      std::to_string(s.queue.size()) + " pending)";
        return 0;
    }
    platform::Delivering delivering;
    return s.queue.runAt(static_cast<size_t>(index)) ? 1 : 0;
}

uint8_t QZSim_Act(const char* json) {
    platform::sim::Sim& s = begin();
    if (json == nullptr) {
        s.lastError = "QZSim_Act: no action given";
        return 0;
    }
    std::string error;
    platform::Delivering delivering;
    const bool done = platform::sim::performAction(platform::sim::world(), json, error);
    // The action may have run code that called back into the control interface; its reason wins.
    if (!done) sim().lastError = error;
    return done ? 1 : 0;
}

}  // extern "C"
