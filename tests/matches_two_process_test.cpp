// Matches between two processes on one machine: this test process is one game (Ann) and a forked
// child is the other (Bob), each with its own world, meeting in a rendezvous folder made for the test
// alone. Automatch and invitation, ordered reliable data both ways, unreliable data, a disconnect, a
// killed process, a burst of 10,000 reliable messages, and peers that break the rules.

#ifndef _WIN32

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "QZMacCore.h"
#include "QZMacCoreSim.h"
#include "QZMacCore/ModuleState.h"
#include "platform/Error.h"
#include "platform/sim/Files.h"
#include "support/Timeline.h"

namespace {

using Strings = std::vector<std::string>;
using Clock = std::chrono::steady_clock;

// What this process hears: events, data and platform-log lines, in order.
Strings& heard() {
    // Kept inside the function, so the list exists from the first use on. After the fork each
    // process has its own copy, and nothing is shared between the two games.
    static Strings lines;
    return lines;
}
// Set by onEvent and polled by pumpUntil. take() leaves them alone; begin() is what resets them.
bool g_connected = false, g_disconnected = false, g_invited = false;

void onEvent(const char* name, const char* payload) {
    const std::string n = name, p = payload;
    if (n == "MatchPlayerStateChanged") {
        // The payload is player|state|expected, so the state is the part with a bar on both sides.
        // A:_bob|2|1 does not match "|1|", because nothing follows the expected count.
        if (p.find("|1|") != std::string::npos) g_connected = true;
        if (p.find("|2|") != std::string::npos) g_disconnected = true;
    }
    if (n == "InvitationAccepted") g_invited = true;
    heard().push_back("m " + n + "(" + p + ")");
}
void onData(const char* player, const uint8_t* data, int64_t length) {
    heard().push_back(std::string("data ") + player + ": " + std::string(reinterpret_cast<const char*>(data), length));
}
void onLog(const char* line) { heard().push_back(std::string("log ") + line); }
void onLocalPlayer(const char*, const char*) {}

// Set before the fork, so Bob inherits the same path, and that is how the two games find each
// other.
std::string g_folder;  // the test's rendezvous folder

// Log lines name the folder and the port: the same text every run once those are replaced.
Strings take() {
    // Returns the lines heard so far and empties the list, so that each comparison starts from the
    // last one.
    Strings out;
    for (std::string line : heard()) {
        line = std::regex_replace(line, std::regex("port [0-9]+"), "port N");
        // Replaces every occurrence in the line. The check for an empty folder is needed because
        // an empty search text is found in any string, and the loop would not end.
        for (size_t at; !g_folder.empty() && (at = line.find(g_folder)) != std::string::npos;)
            line.replace(at, g_folder.size(), "F");
        out.push_back(line);
    }
    heard().clear();
    return out;
}

// Pumps until the condition holds, and returns false if the given real time runs out first. The
// condition is tested before the first pump, so one that already holds costs nothing and delivers
// nothing further.
bool pumpUntil(const std::function<bool()>& done, double seconds = 10) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (Clock::now() > end) return false;
        QZSim_Pump();
        // Gives the other process time to run without keeping this one busy.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Each game gets the mirror image of the other's world: itself as local player, the other as its
// one known player and friend. Both name the same folder under otherGames. The reliable limit is 1
// << 20 bytes, so a message of one mebibyte is just allowed.
std::string world(const std::string& me, const std::string& other, double peerTimeout = 10) {
    const nlohmann::json w = {
        {"now", "2024-03-06T12:00:00Z"},
        {"localPlayer", {{"gamePlayerID", "A:_" + me}}},
        {"players", {{{"gamePlayerID", "A:_" + other}, {"displayName", other == "bob" ? "Bob" : "Ann"}}}},
        {"friends", {"A:_" + other}},
        {"friendsAuthorization", {{"status", "authorized"}}},
        {"matchmaking", {{"otherGames", g_folder}, {"peerTimeout", peerTimeout}, {"reliableLimit", 1 << 20}}}};
    return w.dump();
}

// True means the message was accepted, not that it arrived. With no recipients listed it goes to
// the match's connected players.
bool send(const std::string& text, bool reliable = true) {
    return Unity_SendMatchData(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int64_t>(text.size()),
                               reliable ? 1 : 0, nullptr, 0) == 1;
}

void begin(const std::string& me, const std::string& other, double peerTimeout = 10) {
    // Needed for more than a fresh start: the forked child begins as a copy of Ann's running game,
    // and two tests call begin() again for another timeout. Whatever the modules held before must
    // go first.
    qz::ResetAllModules();
    QZSim_LoadWorld(world(me, other, peerTimeout).c_str());
    QZSim_SetLogSink(&onLog);
    SetDevelopmentBuild(1);
    Unity_InitialiseGameCenterMatches(&onEvent, &onData, "|");
    // Comes after initialisation, so the lines that setting up writes do not count as heard.
    heard().clear();
    g_connected = g_disconnected = g_invited = false;
}

// Bob, the other game: waits for a match (an automatch, or Ann's invitation), greets, then echoes
// every message reliably. "quit" makes him leave; "hang" makes him stop pumping (to be killed).
// What he heard is left in the folder for the test to read.
[[noreturn]] void bob(bool invited) {
    begin("bob", "ann");
    // Becomes the exit code the test reads: 0 for a normal end, 3 when no invitation came, 4 when
    // no connection came, 5 when 20 seconds passed without a new line.
    int status = 0;
    if (invited) {
        if (!pumpUntil([] { return g_invited; })) status = 3;
        Unity_MatchForInvite(2);
    } else {
        Unity_FindMatch(1, 2, 2, 0, 0, nullptr, 0, nullptr, nullptr);
    }
    if (status == 0 && !pumpUntil([] { return g_connected; })) status = 4;
    if (status == 0) {
        // The order of the two greetings matters, because the tests expect the reliable one first
        // and the unreliable one second.
        send("hi from bob");
        send("u from bob", false);
    }
    // An index and not an iterator, since pumping adds to the list. It starts at 0, so messages
    // that came in while Bob was connecting are answered too.
    size_t seen = 0;
    bool quit = false;
    while (status == 0 && !quit && !g_disconnected) {
        if (!pumpUntil([&] { return heard().size() > seen || g_disconnected; }, 20)) status = 5;
        for (; seen < heard().size(); ++seen) {
            const std::string line = heard()[seen];
            const std::string prefix = "data A:_ann: ";
            // rfind from position 0 tests for a prefix. Events and log lines are passed over, so
            // data from Ann is all that gets an echo.
            if (line.rfind(prefix, 0) != 0) continue;
            const std::string text = line.substr(prefix.size());
            // Sleeps until a signal comes. The sockets stay open but nothing is pumped, so to Ann
            // the game looks silent and not closed.
            if (text == "hang") pause();
            if (text == "quit") {
                Unity_DisconnectMatch();
                quit = true;
                break;
            }
            send(text);
        }
    }
    // Written after the loop has ended, so a Bob who was killed leaves no such file. take() has
    // already replaced port and folder, which lets the test compare fixed text.
    std::ofstream out(g_folder + "/bob.heard");
    for (const std::string& line : take()) out << line << "\n";
    // Closing explicitly writes out the buffer; _Exit below runs no destructors that would do it.
    out.close();
    // Leaves without returning into the test that was copied by the fork. Otherwise the child
    // would go on through the test's remaining steps and its TearDown, which removes the folder.
    std::_Exit(status);
}

// The child stays in bob() until it exits; the parent gets its process id and must pass it to
// waitBob.
pid_t startBob(bool invited) {
    const pid_t pid = fork();
    if (pid == 0) bob(invited);
    return pid;
}

// Returns the exit code, or 128 plus the signal for a killed process: SIGKILL is 9, which gives
// 137. It blocks until the child has ended.
int waitBob(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Call it after waitBob, since the file is complete only when Bob's process has ended.
Strings bobHeard() {
    std::ifstream in(g_folder + "/bob.heard");
    Strings lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

const std::string kM = "log [GameCenterMatches] [Native] ";
// The text always says 0 players expected, because these matches have a single opponent: once he
// connects or leaves, nobody is waited for.
std::string stateLog(const std::string& id, int state) {
    return kM + "match:player:didChangeConnectionState: - " + id + " is now " + std::to_string(state) + "; 0 players expected.";
}

class TwoProcessMatches : public qztest::PluginTest {
  protected:
    void SetUp() override {
        qztest::PluginTest::SetUp();
        // An array and not a pointer to a literal, because mkdtemp writes the chosen name over the
        // X characters.
        char name[] = "/tmp/qz-matches-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(name));
        // Has to come before begin(), which puts the folder into the world it loads.
        g_folder = name;
        begin("ann", "bob");
    }
    void TearDown() override {
        // The base fixture is torn down while the folder still exists; the folder goes afterwards.
        qztest::PluginTest::TearDown();
        platform::sim::files::removeFolder(g_folder);
        g_folder.clear();
    }
    // Both games search; the match comes with Bob connected and his greeting.
    pid_t automatch() {
        // Ann is already searching when the process is forked, so the child starts as a copy of a
        // searching game and relies on begin() to drop that.
        Unity_FindMatch(1, 2, 2, 0, 0, nullptr, 0, nullptr, nullptr);
        const pid_t pid = startBob(false);
        // Ten is the length of the list below. Waiting for the connection alone could stop before
        // the greetings are in.
        EXPECT_TRUE(pumpUntil([] { return heard().size() >= 10; }));
        EXPECT_EQ((Strings{"m SetHashCode(1)", "log [SimMatches] other games can find this one in F (port N).",
                           "m SetHashCode(1)", kM + "findMatchForRequest - Match found; 1 players expected.",
                           "m FindMatch(1)", "m FindMatchCompleted(true)", stateLog("A:_bob", 1),
                           "m MatchPlayerStateChanged(A:_bob|1|0)", "data A:_bob: hi from bob", "data A:_bob: u from bob"}),
                  take());
        return pid;
    }
};

TEST_F(TwoProcessMatches, AutomatchCarriesReliableMessagesInOrderBothWaysAndUnreliableOnes) {
    const pid_t pid = automatch();
    EXPECT_EQ("A:_bob", qztest::own(Unity_GetMatchPlayers()));
    ASSERT_TRUE(send("one"));
    ASSERT_TRUE(send("two"));
    ASSERT_TRUE(send("three", false));
    ASSERT_TRUE(send("four"));
    // Bob echoes everything reliably, including the message that was sent unreliably, so all four
    // come back in the order sent.
    EXPECT_TRUE(pumpUntil([] { return heard().size() >= 4; }));
    EXPECT_EQ((Strings{"data A:_bob: one", "data A:_bob: two", "data A:_bob: three", "data A:_bob: four"}), take());
    // Ann leaves: Bob hears it, and his game ends.
    Unity_DisconnectMatch();
    // Leaving on her own account gives Ann no state change for Bob; that event is for the side
    // that is left behind.
    EXPECT_EQ(Strings{kM + "Unity_DisconnectMatch - Disconnected."}, take());
    // Bob ends with 0 because the disconnect finishes his loop. Waiting here also guarantees that
    // his file can be read.
    EXPECT_EQ(0, waitBob(pid));
    EXPECT_EQ((Strings{"m SetHashCode(1)", "log [SimMatches] other games can find this one in F (port N).",
                       "m SetHashCode(1)", kM + "findMatchForRequest - Match found; 1 players expected.",
                       "m FindMatch(1)", "m FindMatchCompleted(true)", stateLog("A:_ann", 1),
                       "m MatchPlayerStateChanged(A:_ann|1|0)", "data A:_ann: one", "data A:_ann: two",
                       "data A:_ann: three", "data A:_ann: four",
                       "log [SimMatches] the other game's player A:_ann left: it disconnected.", stateLog("A:_ann", 2),
                       "m MatchPlayerStateChanged(A:_ann|2|0)"}),
              bobHeard());
}

// Ann invites before Bob's game runs, and searches for longer than her world's peer timeout: the
// connection's clocks start when it does.
TEST_F(TwoProcessMatches, AnInvitationReachesTheOtherGameWhichAcceptsAndLeaves) {
    // Replaces the world from SetUp with one whose peer timeout is 0.3 seconds, short enough for
    // the wait below to exceed it.
    begin("ann", "bob", 0.3);
    Unity_InitialiseGameCenterLocalPlayer(&onLocalPlayer, "|");
    Unity_LoadFriends(3);
    // Ann's friends, Bob among them, are loaded completely before he is named as a recipient.
    ASSERT_TRUE(pumpUntil([] { return QZSim_PendingCount() == 0; }));
    heard().clear();
    const char* const bobId[] = {"A:_bob"};
    Unity_FindMatch(4, 2, 2, 0, 0, bobId, 1, "play?", nullptr);
    // The condition can never hold, so this simply pumps for half a second, and false is the
    // result wanted. That is longer than the 0.3 second timeout, which must not run against a
    // player who has not connected.
    EXPECT_FALSE(pumpUntil([] { return false; }, 0.5));
    const pid_t pid = startBob(true);
    // The match is Ann's at once; Bob connects once his game takes the invitation.
    EXPECT_TRUE(pumpUntil([] { return g_connected; }));
    // The connection comes before the greetings, so the test also waits for the last of the eleven
    // lines.
    EXPECT_TRUE(pumpUntil([] { return heard().size() >= 11; }));
    // (Ann's game opened its entry at the first pump, while her friends loaded.) Bob's taking the
    // invitation is his answer to it, before he connects.
    EXPECT_EQ((Strings{"m SetHashCode(4)", "m SetHashCode(4)", kM + "findMatchForRequest - Match found; 1 players expected.",
                       "m FindMatch(1)", "m FindMatchCompleted(true)", kM + "recipientResponseHandler - A:_bob answered 0.",
                       "m MatchRecipientResponse(A:_bob|0)", stateLog("A:_bob", 1),
                       "m MatchPlayerStateChanged(A:_bob|1|0)", "data A:_bob: hi from bob", "data A:_bob: u from bob"}),
              take());
    // This time Bob leaves and Ann is the one who hears of it, the reverse of the automatch test.
    ASSERT_TRUE(send("quit"));
    EXPECT_TRUE(pumpUntil([] { return g_disconnected; }));
    EXPECT_EQ((Strings{"log [SimMatches] the other game's player A:_bob left: it disconnected.",
                       stateLog("A:_bob", 2), "m MatchPlayerStateChanged(A:_bob|2|0)"}),
              take());
    EXPECT_EQ(0, waitBob(pid));
    // Bob's own record ends with his disconnect line and has no state change for Ann, as he was
    // the one to leave. Hash code 2 is that of his MatchForInvite call.
    EXPECT_EQ((Strings{"log [SimMatches] other games can find this one in F (port N).",
                       kM + "player:didAcceptInvite: - The invitation of A:_ann was accepted.",
                       "m InvitationAccepted(A:_ann|Ann)", "m SetHashCode(2)", "m SetHashCode(2)",
                       kM + "matchForInvite - Match found; 1 players expected.", "m MatchForInvite(1)",
                       "m MatchForInviteCompleted(true)", stateLog("A:_ann", 1), "m MatchPlayerStateChanged(A:_ann|1|0)",
                       "data A:_ann: quit", kM + "Unity_DisconnectMatch - Disconnected."}),
              bobHeard());
}

TEST_F(TwoProcessMatches, AKilledProcessIsADisconnectedPlayerAtTheNextPump) {
    const pid_t pid = automatch();
    ASSERT_TRUE(send("hang"));
    // Bob stops pumping; then his process is killed, and its sockets close with it.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    kill(pid, SIGKILL);
    EXPECT_EQ(128 + SIGKILL, waitBob(pid));
    // One second is far below the peer timeout of 10 that this world uses, so it must be the
    // closed connection that gives Bob away and not his silence.
    EXPECT_TRUE(pumpUntil([] { return g_disconnected; }, 1));
    EXPECT_EQ((Strings{"log [SimMatches] the other game's player A:_bob left: its connection closed.",
                       stateLog("A:_bob", 2), "m MatchPlayerStateChanged(A:_bob|2|0)"}),
              take());
    EXPECT_EQ("", qztest::own(Unity_GetMatchPlayers()));
    // The match has no connected player left, so a send is refused.
    EXPECT_FALSE(send("anyone?"));
}

TEST_F(TwoProcessMatches, AProcessThatStopsPumpingIsADisconnectedPlayerAfterThePeerTimeout) {
    // Half a second for Ann alone; Bob's world keeps its 10 seconds.
    begin("ann", "bob", 0.5);
    const pid_t pid = automatch();
    ASSERT_TRUE(send("hang"));
    // What waits to go to Bob is bounded: once 64 MiB wait, a reliable send fails, an unreliable one
    // is lost.
    const std::string mebibyte(1 << 20, 'x');
    // Counts the accepted messages of one mebibyte each. The cap of 200 ends the loop even if
    // sends were never refused, and the check below would then fail.
    int sent = 0;
    while (sent < 200 && send(mebibyte)) ++sent;
    EXPECT_LT(sent, 200);
    // A 64 MiB bound holds about 64 such messages. The test asks for at least 60, so it does not
    // depend on the exact count.
    EXPECT_GE(sent, 60);
    // Losing an unreliable message is not an error: the send reports success and adds no line, so
    // the list below has just the refused reliable one.
    EXPECT_TRUE(send(mebibyte, false));
    const platform::ErrorPtr failure = platform::makeError(
        "GKErrorDomain", 3,
        {{platform::kLocalizedDescriptionKey,
          std::string("The requested operation could not be completed due to an error communicating with the server.")}});
    EXPECT_EQ((Strings{qztest::logErrorLine("[GameCenterMatches] [Native] Unity_SendMatchData - The data could not be sent.",
                                            failure)}),
              take());
    // Bob's process is alive and his sockets are open, so silence is the only sign, and the reason
    // in the log names the 0.5 seconds.
    EXPECT_TRUE(pumpUntil([] { return g_disconnected; }, 5));
    EXPECT_EQ((Strings{"log [SimMatches] the other game's player A:_bob left: nothing was heard from it for 0.5 s.",
                       stateLog("A:_bob", 2), "m MatchPlayerStateChanged(A:_bob|2|0)"}),
              take());
    // Bob is still asleep in pause() and would not end by himself, so waitBob would block without
    // this.
    kill(pid, SIGKILL);
    EXPECT_EQ(128 + SIGKILL, waitBob(pid));
}

TEST_F(TwoProcessMatches, TenThousandReliableMessagesInABurstArriveAllInOrderAndComeBack) {
    const pid_t pid = automatch();
    Strings expected;
    for (int i = 0; i < 10000; ++i) {
        const std::string text = "message " + std::to_string(i);
        // No pump runs during the burst, so everything is queued first. At about a dozen bytes
        // each the messages stay far below the bound on waiting data.
        ASSERT_TRUE(send(text)) << i;
        expected.push_back("data A:_bob: " + text);
    }
    EXPECT_TRUE(pumpUntil([] { return heard().size() >= 10000; }, 60));
    EXPECT_EQ(expected, take());
    // Sent only after all echoes are in, since Bob stops echoing as soon as he reads it.
    ASSERT_TRUE(send("quit"));
    EXPECT_EQ(0, waitBob(pid));
    Strings bobs = bobHeard();
    // Eight lines from his search to the connection, then the 10,000 messages and "quit", then the
    // line of his disconnect. The messages therefore start at index 8.
    ASSERT_EQ(8u + 10001u + 1u, bobs.size());
    for (int i = 0; i < 10000; ++i) ASSERT_EQ("data A:_ann: message " + std::to_string(i), bobs[8 + i]);
}

// A peer on the port that does not follow the rules is cut off, and the game hears nothing of it.
TEST_F(TwoProcessMatches, APeerWithoutTheTokenOrWithBadFramesIsCutOff) {
    // Starts a search with no second game running, so this game is listening and the test itself
    // can act as the peer.
    Unity_FindMatch(1, 2, 2, 0, 0, nullptr, 0, nullptr, nullptr);
    take();
    // The entry this game left: its port.
    std::string entry;
    // Asks the shell for the entry file in the test's own folder, with a second try if the first
    // finds none. fgets keeps the line end, so the path is cut at it.
    for (int i = 0; i < 2 && entry.empty(); ++i) {
        FILE* list = popen(("ls " + g_folder + "/*.entry").c_str(), "r");
        char path[512] = {0};
        if (list && fgets(path, sizeof path, list)) entry = std::string(path, strcspn(path, "\n"));
        if (list) pclose(list);
    }
    std::ifstream in(entry);
    const nlohmann::json advertised = nlohmann::json::parse(in);
    EXPECT_EQ(32u, advertised["token"].get<std::string>().size());
    // The two zeros passed to the find are advertised differently: the group stays 0, while the
    // attributes become 4294967295, all 32 bits set.
    EXPECT_EQ(nlohmann::json({{"group", 0}, {"attributes", 4294967295u}, {"min", 2}, {"max", 2}}), advertised["seek"]);
    const uint16_t port = advertised["port"].get<uint16_t>();

    // Builds a frame: four length bytes, highest first, then the type, then the payload. The
    // length counts the type byte too, so type 5 with "boo" starts with 0 0 0 4 5.
    auto frame = [](uint8_t type, const std::string& payload) {
        const uint32_t length = static_cast<uint32_t>(payload.size() + 1);
        std::string out{char(length >> 24), char(length >> 16), char(length >> 8), char(length), char(type)};
        return out + payload;
    };
    // Valid JSON in a greeting frame, but the token is not the one read from the entry, so the
    // refusal has to come from comparing tokens.
    const std::string wrongToken = frame(1, R"({"token":"00000000000000000000000000000000","entry":"1-ab","kind":"automatch","player":{}})");
    struct Case {
        const char* name;
        std::string bytes;
    };
    // The raw cases give their length explicitly because they contain zero bytes. Their headers
    // announce 4294967295, 0 and 0x1388, which is 5000 bytes; the other three are framed correctly
    // and fail on what they say or when they say it.
    const std::vector<Case> cases = {
        {"a length past the bound", std::string("\xff\xff\xff\xff\x01", 5)},
        {"a zero length", std::string("\0\0\0\0", 4)},
        {"a greeting past a greeting's room", std::string("\0\0\x13\x88\x01", 5) + std::string(5000, ' ')},
        {"a message before greeting", frame(5, "boo")},
        {"a greeting that is not JSON", frame(1, "{{{")},
        {"a greeting with the wrong token", wrongToken},
    };
    for (const Case& c : cases) {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Succeeds without a pump, because the system completes the connection for a listening
        // socket.
        ASSERT_EQ(0, ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address)) << c.name;
        ASSERT_EQ(static_cast<ssize_t>(c.bytes.size()), ::send(s, c.bytes.data(), c.bytes.size(), 0)) << c.name;
        // The game closes the connection without an answer.
        char answer[16];
        // Starts at -1, which is also what recv returns while nothing has come. The call must not
        // block: the game that has to close the connection runs in this same thread and needs the
        // pumps in between.
        ssize_t got = -1;
        ASSERT_TRUE(pumpUntil([&] {
            got = ::recv(s, answer, sizeof answer, MSG_DONTWAIT);
            return got >= 0;
        }, 5)) << c.name;
        // recv returns 0 when the other side has closed; a positive number would mean the game had
        // sent an answer.
        EXPECT_EQ(0, got) << c.name;
        ::close(s);
    }
    // No event, data or log line came from any of the six peers.
    EXPECT_EQ(Strings{}, take());
    char* snapshot = QZSim_Snapshot();
    const nlohmann::json state = nlohmann::json::parse(snapshot);
    std::free(snapshot);
    // The search is still running and no match was made, so a rejected peer does not cost the game
    // its place.
    EXPECT_EQ(true, state["matchmaking"]["matchmaking"]);
    EXPECT_EQ(nullptr, state["matchmaking"]["match"]);
}

}  // namespace

#endif
