// A match between two processes over the simulated transport: the round trip of a 64-byte reliable
// message (median and 99th percentile) and messages per second one way, this process being one game
// and a forked child the other, both pumping without pause as a game's busy frame loop would. The
// baseline is the same in the same run without the plug-in: two processes, a loopback TCP connection
// with the same framing, non-blocking and polled the same way. The plug-in's own cost per message is
// the difference.

#ifndef _WIN32

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "QZMacCore.h"
#include "QZMacCoreSim.h"
#include "platform/sim/Files.h"

namespace {

using Clock = std::chrono::steady_clock;

// Counts the kind byte too, so message() adds 63 bytes of filler.
constexpr size_t kMessageBytes = 64;
constexpr int kRoundTrips = 2000;
constexpr int kOneWay = 20000;

// The first byte says what the other side does: 'e' send it back, 'c' count it, 'l' count it and
// answer with the count.
std::string message(char kind) { return std::string(1, kind) + std::string(kMessageBytes - 1, 'x'); }

double seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// Takes a copy, so the caller's order survives the sort. The index is p times the size, capped at
// the last element: for 2000 values, 0.5 reads index 1000 and 0.99 reads index 1980. There must be
// at least one value.
double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size())))];
}

// ---- Through the plug-in ---------------------------------------------------------------------

std::string g_folder;
// After the fork each process has its own copy of these globals. g_received rises in both,
// g_counted only in the peer.
int g_received = 0, g_counted = 0;
bool g_connected = false, g_left = false;
bool g_peer = false;  // the forked game, which answers
std::string g_last;

void quiet(const char*) {}
// A payload containing "|1|" marks the connection; every other state change of a player counts as
// having left.
void onEvent(const char* name, const char* payload) {
    const std::string n = name, p = payload;
    if (n == "MatchPlayerStateChanged") (p.find("|1|") != std::string::npos ? g_connected : g_left) = true;
}
void send(const uint8_t* bytes, int64_t length) { Unity_SendMatchData(bytes, length, 1, nullptr, 0); }
// Counting comes before the length check, so even an empty message ends a wait on g_received. Only
// the peer goes on to answer: an echo comes back still starting with 'e', and without the g_peer
// test the two games would bounce it for ever.
void onData(const char*, const uint8_t* data, int64_t length) {
    ++g_received;
    if (length < 1) return;
    if (data[0] == 'n') g_last.assign(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
    if (!g_peer) return;
    if (data[0] == 'e') send(data, length);
    if (data[0] == 'c' || data[0] == 'l') ++g_counted;
    // The 'l' itself was counted just above, so 19999 'c' messages and one 'l' answer "n20000".
    // The reset lets the next run start from zero.
    if (data[0] == 'l') {
        const std::string count = "n" + std::to_string(g_counted);
        send(reinterpret_cast<const uint8_t*>(count.data()), static_cast<int64_t>(count.size()));
        g_counted = 0;
    }
}

// Both processes pass the same g_folder and differ only in the player's name. The flags are
// cleared before the search starts, so an event from the new match cannot be wiped out.
void startGame(const std::string& me) {
    const nlohmann::json world = {{"localPlayer", {{"gamePlayerID", "A:_" + me}}},
                                  {"matchmaking", {{"otherGames", g_folder}, {"reliableLimit", 1 << 20}}}};
    QZSim_ResetPlugin();
    QZSim_LoadWorld(world.dump().c_str());
    QZSim_SetLogSink(&quiet);
    Unity_InitialiseGameCenterMatches(&onEvent, &onData, "|");
    g_connected = g_left = false;
    Unity_FindMatch(1, 2, 2, 0, 0, nullptr, 0, nullptr, nullptr);
}

// Tests the condition before pumping, so one that already holds returns at once. The limit is in
// seconds and is checked after each pump; there is no sleep between rounds.
template <class Done>
bool pumpUntil(Done done, double limit = 30) {
    const auto start = Clock::now();
    while (!done()) {
        QZSim_Pump();
        if (seconds(start) > limit) return false;
    }
    return true;
}

// The other game: echoes and counts until this one leaves.
pid_t startPeer() {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    g_peer = true;
    // The child inherits the parent's already started game, which startGame resets before bringing
    // up its own.
    startGame("bob");
    pumpUntil([] { return g_left; }, 120);
    // Leaves without running exit handlers or flushing stdio buffers copied from the parent, which
    // could otherwise print the benchmark's output twice.
    std::_Exit(0);
}

bool matchWithPeer(benchmark::State& state, pid_t& pid) {
    // mkdtemp writes the unique name over the X's, so this has to be a writable array.
    char name[] = "/tmp/qz-matches-bench-XXXXXX";
    if (!mkdtemp(name)) {
        state.SkipWithError("no rendezvous folder");
        return false;
    }
    // Must be set before startGame, which reads it, and before the fork, which hands it to the
    // child.
    g_folder = name;
    startGame("ann");
    pid = startPeer();
    if (!pumpUntil([] { return g_connected; })) {
        state.SkipWithError("no match with the other process");
        return false;
    }
    return true;
}

// Leaving the match comes first because the child runs until it sees this player go or its 120
// seconds pass, and waitpid blocks until then. The folder is removed once the child has ended.
void endMatch(pid_t pid) {
    Unity_DisconnectMatch();
    int status = 0;
    waitpid(pid, &status, 0);
    QZSim_ResetPlugin();
    QZSim_LoadWorld(nullptr);
    platform::sim::files::removeFolder(g_folder);
}

void BM_MatchRoundTrip64(benchmark::State& state) {
    pid_t pid = 0;
    if (!matchWithPeer(state, pid)) return;
    const std::string bytes = message('e');
    std::vector<double> trips;
    for (auto _ : state) {
        trips.clear();
        const auto all = Clock::now();
        for (int i = 0; i < kRoundTrips; ++i) {
            // Taken before the send, so a reply handled by the very first pump is still noticed.
            const int before = g_received;
            const auto start = Clock::now();
            send(reinterpret_cast<const uint8_t*>(bytes.data()), kMessageBytes);
            if (!pumpUntil([&] { return g_received > before; })) return state.SkipWithError("a message was lost");
            trips.push_back(seconds(start) * 1e9);
        }
        // Reports the mean of one trip: 2000 trips in 40 ms show as 20 microseconds.
        state.SetIterationTime(seconds(all) / kRoundTrips);
    }
    state.counters["ns_median"] = percentile(trips, 0.5);
    state.counters["ns_p99"] = percentile(trips, 0.99);
    endMatch(pid);
}
// One iteration already holds all the trips. With more, the percentiles would cover only the last,
// since trips is cleared each time.
BENCHMARK(BM_MatchRoundTrip64)->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);

void BM_MatchOneWay64(benchmark::State& state) {
    pid_t pid = 0;
    if (!matchWithPeer(state, pid)) return;
    const std::string counted = message('c'), last = message('l');
    for (auto _ : state) {
        g_last.clear();
        const auto start = Clock::now();
        // Sends 19999 counted messages; the 'l' after the loop makes 20000 and asks for the total.
        // The measured time therefore includes that answer's way back.
        for (int i = 0; i + 1 < kOneWay; ++i) {
            send(reinterpret_cast<const uint8_t*>(counted.data()), kMessageBytes);
            QZSim_Pump();
        }
        send(reinterpret_cast<const uint8_t*>(last.data()), kMessageBytes);
        if (!pumpUntil([] { return !g_last.empty(); })) return state.SkipWithError("no count came back");
        if (g_last != "n" + std::to_string(kOneWay)) return state.SkipWithError(("lost messages: " + g_last).c_str());
        state.SetIterationTime(seconds(start));
    }
    // A rate is divided by the manual time, so 20000 messages in 0.1 s give 200000 per second. The
    // figure covers one pass, which is why the iterations stay at 1.
    state.counters["messages_per_s"] = benchmark::Counter(kOneWay, benchmark::Counter::kIsRate);
    state.SetItemsProcessed(kOneWay);
    endMatch(pid);
}
BENCHMARK(BM_MatchOneWay64)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- The baseline: the same sockets without the plug-in ----------------------------------------

struct Wire {
    int fd = -1;
    // in keeps received bytes that do not yet make a whole frame; out keeps bytes the socket has
    // not yet taken.
    std::string in, out;

    void frame(const std::string& payload) {
        // The length covers the byte after it plus the payload, most significant byte first: 64
        // bytes of payload give 65, and 69 bytes on the wire.
        const uint32_t length = static_cast<uint32_t>(payload.size() + 1);
        const char header[5] = {char(length >> 24), char(length >> 16), char(length >> 8), char(length), 5};
        out.append(header, 5);
        out += payload;
        flush();
    }
    void flush() {
        while (!out.empty()) {
            // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a
            // fatal SIGPIPE. Whatever is not accepted stays in out for the next flush.
            const ssize_t n = ::send(fd, out.data(), out.size(), MSG_NOSIGNAL);
            if (n <= 0) break;
            out.erase(0, static_cast<size_t>(n));
        }
    }
    // Every whole frame that has arrived; false once the other side has closed.
    template <class Each>
    bool poll(Each each) {
        // Moves leftovers of earlier frames even when the caller is only waiting for an answer.
        flush();
        char buffer[65536];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n == 0) return false;
        // On a non-blocking socket this is the usual result when nothing has arrived yet, so the
        // caller simply polls again.
        if (n < 0) return true;
        in.append(buffer, static_cast<size_t>(n));
        size_t at = 0;
        while (in.size() - at >= 4) {
            const auto* p = reinterpret_cast<const unsigned char*>(in.data() + at);
            const uint32_t length = (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
            // With 100 bytes buffered, the first 69 make a frame; the remaining 31 hold a length
            // of 65 but only 27 bytes after it, so they wait for more.
            if (in.size() - at - 4 < length) break;
            // Skips the four length bytes and the one after them. The callback may call frame() on
            // this same wire, since that changes out and leaves in alone.
            each(in.substr(at + 5, length - 1));
            at += 4 + length;
        }
        in.erase(0, at);
        return true;
    }
};

void nonBlocking(int fd) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL, 0) | O_NONBLOCK);
    int on = 1;
    // Without this, TCP may hold a small frame back until earlier data is acknowledged, which
    // would distort the round trip.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// A connected pair across a fork: the child echoes and counts as the plug-in's peer does.
bool loopbackPeer(Wire& wire, pid_t& pid) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // The port is left at zero, so the system picks a free one and getsockname writes it into
    // address for the connect below. Listening before the fork lets that connect succeed even if
    // the child has not reached accept.
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 1) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        return false;
    pid = fork();
    if (pid == 0) {
        Wire peer;
        peer.fd = ::accept(listener, nullptr, nullptr);
        nonBlocking(peer.fd);
        int counted = 0;
        // All the work happens in the callback; the loop ends when the parent closes its socket.
        while (peer.poll([&](const std::string& m) {
            if (m[0] == 'e') peer.frame(m);
            if (m[0] == 'c' || m[0] == 'l') ++counted;
            if (m[0] == 'l') {
                peer.frame("n" + std::to_string(counted));
                counted = 0;
            }
        })) {
        }
        std::_Exit(0);
    }
    ::close(listener);
    // Created after the fork, so the child holds no copy that would keep the connection open once
    // the parent closes it.
    wire.fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (::connect(wire.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return false;
    // Only after connect, which on a non-blocking socket could return before the connection is
    // made.
    nonBlocking(wire.fd);
    return true;
}

// Closing must precede waitpid: the close is what ends the child's poll loop.
void endLoopback(Wire& wire, pid_t pid) {
    ::close(wire.fd);
    int status = 0;
    waitpid(pid, &status, 0);
}

void BM_LoopbackRoundTrip64(benchmark::State& state) {
    Wire wire;
    pid_t pid = 0;
    if (!loopbackPeer(wire, pid)) return state.SkipWithError("no loopback connection");
    const std::string bytes = message('e');
    std::vector<double> trips;
    for (auto _ : state) {
        trips.clear();
        const auto all = Clock::now();
        for (int i = 0; i < kRoundTrips; ++i) {
            const auto start = Clock::now();
            wire.frame(bytes);
            // One message is in flight at a time, so any frame that arrives is its echo.
            bool back = false;
            while (!back) wire.poll([&](const std::string&) { back = true; });
            trips.push_back(seconds(start) * 1e9);
        }
        state.SetIterationTime(seconds(all) / kRoundTrips);
    }
    state.counters["ns_median"] = percentile(trips, 0.5);
    state.counters["ns_p99"] = percentile(trips, 0.99);
    endLoopback(wire, pid);
}
BENCHMARK(BM_LoopbackRoundTrip64)->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);

void BM_LoopbackOneWay64(benchmark::State& state) {
    Wire wire;
    pid_t pid = 0;
    if (!loopbackPeer(wire, pid)) return state.SkipWithError("no loopback connection");
    const std::string counted = message('c'), last = message('l');
    for (auto _ : state) {
        const auto start = Clock::now();
        std::string answer;
        for (int i = 0; i + 1 < kOneWay; ++i) {
            wire.frame(counted);
            // Plays the part of QZSim_Pump in the plug-in's run. The child answers only 'l', so
            // answer stays empty until the last message is counted.
            wire.poll([&](const std::string& m) { answer = m; });
        }
        wire.frame(last);
        while (answer.empty()) wire.poll([&](const std::string& m) { answer = m; });
        if (answer != "n" + std::to_string(kOneWay)) return state.SkipWithError("lost messages");
        state.SetIterationTime(seconds(start));
    }
    state.counters["messages_per_s"] = benchmark::Counter(kOneWay, benchmark::Counter::kIsRate);
    state.SetItemsProcessed(kOneWay);
    endLoopback(wire, pid);
}
BENCHMARK(BM_LoopbackOneWay64)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

#endif
