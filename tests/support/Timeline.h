#pragma once
// One ordered record of everything that crosses the plug-in's boundary towards the game: events on
// the two event channels, messages on the two message channels, platform-log lines and log-listener
// calls. Tests assert whole timelines exactly.
//
// Entry forms:
//   "lb NAME(PAYLOAD)"                 leaderboard channel event
//   "lp NAME(PAYLOAD)"                 local-player channel event
//   "cloud OBJECT.METHOD(MESSAGE)"     cloud channel message (the recorder frees the two heap copies)
//   "account OBJECT.METHOD(MESSAGE)"   account channel message
//   "log LINE"                         platform-log line
//   "listener NAME: MESSAGE [ERROR]"   a log listener's LogError call; ERROR is the error's
//                                      GetErrorString text
// A null pointer where the plug-in promised a text is recorded as <NULL>.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "QZMacCore/QZOutput.h"

namespace qztest {

class Timeline {
  public:
    static Timeline& get();

    void add(std::string entry);
    // The entries recorded since the last take, which are then forgotten.
    std::vector<std::string> take();
    void clear();

    // C callbacks to register with the plug-in.
    static void leaderboardEvent(const char* eventName, const char* payload);
    static void localPlayerEvent(const char* eventName, const char* payload);
    static void cloudMessage(const char* objectName, const char* methodName, const char* message);
    static void accountMessage(const char* objectName, const char* methodName, const char* message);
    static void logLine(const char* line);

    // A log listener that records its calls under that name.
    static std::shared_ptr<qz::LogListener> listener(const std::string& name);

  private:
    std::vector<std::string> m_entries;
};

// The platform-log line that QZOutput LogError: writes for a message in a development build, with the
// error it builds: code -1, the bundle identifier as domain, "Error reason" = the message.
std::string logErrorLine(const std::string& message,
                         const std::string& bundleIdentifier = "com.example.game");

// The platform-log line of LogError:errorParam: with a platform error.
std::string logErrorLine(const std::string& message, const platform::ErrorPtr& error);

// Every test starts as if the library had just been loaded: all modules at their load-time values,
// the given world (the built-in default world unless the fixture says otherwise), an empty timeline
// and the recorder as the platform-log sink.
class PluginTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // The world JSON this fixture starts from; null for the built-in default world.
    virtual const char* initialWorld() const { return nullptr; }

    // Replaces the world; fails the test when the world is refused.
    void loadWorld(const std::string& json);
    // An action on the world; fails the test when it is refused.
    void act(const std::string& json);
    // Runs every queued completion.
    int pump();

    std::vector<std::string> timeline() { return Timeline::get().take(); }
};

// Takes ownership of a string result: its text, or "<NULL>" for null.
std::string own(char* result);

}  // namespace qztest
