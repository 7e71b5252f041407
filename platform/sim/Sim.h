#pragma once
// The process-wide state of the simulated platform: the world in force, the completion queue, the
// platform-log sink and the last control error.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/sim/Queue.h"
#include "platform/sim/World.h"

namespace platform::sim {

class SimNotificationCenter;

struct Sim {
    std::shared_ptr<World> world;
    CompletionQueue queue;
    std::shared_ptr<SimNotificationCenter> center;
    void (*logSink)(const char* line) = nullptr;
    std::string lastError;
};

// The one simulator of the process (created on first use; released only when the library is unloaded).
Sim& sim();
// Releases the simulator and the platform object with all they hold; the next use starts afresh.
// Called when the library is unloaded while the process goes on (platform/sim/Unload.cpp).
void releaseSim();
void releasePlatform();
// The world in force.
World& world();

// Replaces the world in force: the queue is emptied and the notification centre forgets every
// observer (a new world is a freshly started process); the local-player listeners stay registered.
void installWorld(std::shared_ptr<World> world);

// Reads a world from JSON text; null with the reason (naming the field) in `error`.
std::shared_ptr<World> readWorld(const std::string& json, std::string& error);
// The members each object of a world file may have, by the object's path ("" the world itself,
// "system", "leaderboards[].entries[]", ...; "size" every width and height), in the reader's order.
std::vector<std::pair<std::string, std::vector<std::string>>> worldFileMembers();
// The built-in default world.
std::shared_ptr<World> defaultWorld();
// The world's state as JSON text.
std::string snapshot(const World& world, const CompletionQueue& queue);
// Performs one action on the world; false with the reason in `error`.
bool performAction(World& world, const std::string& json, std::string& error);

}  // namespace platform::sim
