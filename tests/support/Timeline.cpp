/*
 * Turns calls that leave the library into text entries in one process-wide list, so a test can
 * compare their exact content and order. The C callbacks receive no context argument, so they
 * format what they are given and reach the list through get(). The fixture resets the modules,
 * loads a world and registers the log sink before the test body; the channel callbacks are left
 * for the test to register. A test then acts on the world, pumps the queued completions and takes
 * the entries, which empties the list for the next comparison.
 */
#include "support/Timeline.h"

#include <cstdlib>

#include "QZMacCore/ModuleState.h"
#include "QZMacCoreSim.h"

namespace qztest {

namespace {

// Building a std::string from a null pointer is undefined, so null gets a marker of its own, which
// also keeps "lb X()" apart from "lb X(<NULL>)".
std::string text(const char* s) {
    return s ? std::string(s) : std::string("<NULL>");
}

class RecordingListener : public qz::LogListener {
  public:
    explicit RecordingListener(std::string name) : m_name(std::move(name)) {}
    void LogError(const std::string& message, const platform::ErrorPtr& error) override {
        Timeline::get().add("listener " + m_name + ": " + message + " [" +
                            qz::QZOutput::GetErrorString(error) + "]");
    }

  private:
    std::string m_name;
};

}  // namespace

Timeline& Timeline::get() {
    static Timeline timeline;
    return timeline;
}

void Timeline::add(std::string entry) {
    m_entries.push_back(std::move(entry));
}

std::vector<std::string> Timeline::take() {
    std::vector<std::string> entries;
    entries.swap(m_entries);
    return entries;
}

void Timeline::clear() {
    m_entries.clear();
}

void Timeline::leaderboardEvent(const char* eventName, const char* payload) {
    get().add("lb " + text(eventName) + "(" + text(payload) + ")");
}

void Timeline::localPlayerEvent(const char* eventName, const char* payload) {
    get().add("lp " + text(eventName) + "(" + text(payload) + ")");
}

void Timeline::cloudMessage(const char* objectName, const char* methodName, const char* message) {
    get().add("cloud " + text(objectName) + "." + text(methodName) + "(" + text(message) + ")");
    // The two heap copies belong to the receiver.
    std::free(const_cast<char*>(objectName));
    // Freed only after add() has stored its own copy of the text; methodName is not freed.
    std::free(const_cast<char*>(message));
}

void Timeline::accountMessage(const char* objectName, const char* methodName, const char* message) {
    get().add("account " + text(objectName) + "." + text(methodName) + "(" + text(message) + ")");
}

void Timeline::logLine(const char* line) {
    get().add("log " + text(line));
}

std::shared_ptr<qz::LogListener> Timeline::listener(const std::string& name) {
    return std::make_shared<RecordingListener>(name);
}

std::string logErrorLine(const std::string& message, const std::string& bundleIdentifier) {
    return logErrorLine(message, platform::makeError(bundleIdentifier, -1, {{"Error reason", message}}));
}

std::string logErrorLine(const std::string& message, const platform::ErrorPtr& error) {
    // Starts with the prefix logLine() writes, so the result compares directly with a recorded
    // entry.
    return "log " + message + " " + qz::QZOutput::GetErrorString(error);
}

void PluginTest::SetUp() {
    qz::ResetAllModules();
    const char* world = initialWorld();
    // A refused world ends SetUp here: the test body is skipped, but TearDown still runs.
    ASSERT_TRUE(QZSim_LoadWorld(world)) << QZSim_LastError();
    QZSim_SetLogSink(&Timeline::logLine);
    Timeline::get().clear();
}

void PluginTest::TearDown() {
    // Leave nothing behind for the next test in this process.
    qz::ResetAllModules();
    QZSim_LoadWorld(nullptr);
    QZSim_SetLogSink(nullptr);
    // Comes last because the sink is still registered while the modules and the world are
    // replaced.
    Timeline::get().clear();
}

void PluginTest::loadWorld(const std::string& json) {
    ASSERT_TRUE(QZSim_LoadWorld(json.c_str())) << QZSim_LastError();
}

void PluginTest::act(const std::string& json) {
    ASSERT_TRUE(QZSim_Act(json.c_str())) << QZSim_LastError();
}

int PluginTest::pump() {
    return QZSim_Pump();
}

std::string own(char* result) {
    if (result == nullptr) return "<NULL>";
    std::string value(result);
    std::free(result);
    return value;
}

}  // namespace qztest
