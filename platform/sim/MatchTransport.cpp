// The link between two games on one machine (MatchTransport.h). One connection carries one match:
// the game that starts it presents the token of the other's entry, the other answers with the
// starter's token, and only then does either take a message. Frames are a 4-byte big-endian length,
// a type byte and the payload; no frame exceeds kMaxFrameBytes.

#include "platform/sim/MatchTransport.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <utility>
#include <vector>

#include "platform/Numbers.h"
#include "platform/Platform.h"
#include "platform/sim/Objects.h"
#include "platform/sim/Sim.h"
#include "platform/sim/World.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <process.h>
#else
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform::sim {

using json = nlohmann::json;

namespace {

// ---- Sockets: POSIX and Winsock behind the same few calls -------------------------------------

#ifdef _WIN32
using Socket = SOCKET;
const Socket kNoSocket = INVALID_SOCKET;
// Winsock must be started before the first socket call. The static makes that happen once per
// process and remembers the outcome, so after a failure later calls answer false without another
// attempt.
bool startSockets() {
    static bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}
void closeSocket(Socket s) { closesocket(s); }
bool setNonBlocking(Socket s) {
    u_long on = 1;
    return ioctlsocket(s, FIONBIO, &on) == 0;
}
bool wouldBlock() {
    const int error = WSAGetLastError();
    return error == WSAEWOULDBLOCK || error == WSAEINPROGRESS;
}
// A timeout of 0 makes this a glance that does not hold up the game; 0 stands both for nothing
// ready and for a failed poll.
int pollOne(Socket s, short events) {
    WSAPOLLFD item{s, events, 0};
    return WSAPoll(&item, 1, 0) > 0 ? item.revents : 0;
}
long processId() { return static_cast<long>(_getpid()); }
bool processAlive(long) { return true; }  // a dead game's port refuses: that is enough here
#else
using Socket = int;
const Socket kNoSocket = -1;
bool startSockets() { return true; }
void closeSocket(Socket s) { ::close(s); }
// A peer that vanishes mid-write must not end the game with SIGPIPE: each send says so on Linux, each
// socket on macOS (which has no MSG_NOSIGNAL). The game's own signal handling is left alone.
#ifdef MSG_NOSIGNAL
constexpr int kSendFlags = MSG_NOSIGNAL;
#else
constexpr int kSendFlags = 0;
#endif
bool setNonBlocking(Socket s) {
#ifdef SO_NOSIGPIPE
    int on = 1;
    if (setsockopt(s, SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof on) != 0) return false;
#endif
    // The present flags are read first so that setting O_NONBLOCK keeps the others. FD_CLOEXEC
    // keeps the socket out of programs the game starts.
    const int flags = fcntl(s, F_GETFL, 0);
    return flags >= 0 && fcntl(s, F_SETFL, flags | O_NONBLOCK) == 0 && fcntl(s, F_SETFD, FD_CLOEXEC) == 0;
}
// Reads errno, so call it straight after the failed socket call. An interrupted call counts as not
// ready and is tried again at a later pump.
bool wouldBlock() { return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINPROGRESS || errno == EINTR; }
int pollOne(Socket s, short events) {
    pollfd item{s, events, 0};
    return ::poll(&item, 1, 0) > 0 ? item.revents : 0;
}
long processId() { return static_cast<long>(::getpid()); }
// Signal 0 delivers nothing and only asks whether the process exists; EPERM means it does but
// belongs to someone else. Zero and negative ids are refused first because kill takes them as
// process groups.
bool processAlive(long pid) { return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM); }
#endif

sockaddr_in loopback(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    // Binding to the loopback address keeps the port out of reach of other machines; port 0, as
    // open passes it, lets the system choose a free one.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Small frames go out at once instead of being gathered into larger packets. The result is
// ignored, since a failure costs only delay.
void noDelay(Socket s) {
    int on = 1;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
}

// ---- Files of the rendezvous folder ------------------------------------------------------------

#ifdef _WIN32
std::wstring wide(const std::string& text) {
    // MultiByteToWideChar fails for a length of 0, so empty text is answered here. Otherwise the
    // first call gives the size and the second fills the buffer.
    if (text.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}
std::string narrow(const std::wstring& text) {
    if (text.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}
const char kSeparator = '\\';
// The folder, made if need be; on Windows a folder under the user's own profile is the user's.
bool privateFolder(const std::string& path, std::string& why) {
    const std::wstring w = wide(path);
    // The result is not looked at because an existing folder fails here too; the attributes read
    // next decide.
    CreateDirectoryW(w.c_str(), nullptr);
    const DWORD attributes = GetFileAttributesW(w.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        why = "it cannot be made";
        return false;
    }
    return true;
}
bool writeEntry(const std::string& path, const std::string& text) {
    // Written beside the entry and then moved over it, so a reader finds either the old text or
    // the new, not half of one. The ".new" ending also keeps the unfinished file out of
    // entryNames.
    const std::string temporary = path + ".new";
    HANDLE file = CreateFileW(wide(temporary).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) && written == text.size();
    CloseHandle(file);
    return ok && MoveFileExW(wide(temporary).c_str(), wide(path).c_str(), MOVEFILE_REPLACE_EXISTING);
}
std::optional<std::string> readEntry(const std::string& path) {
    // Sharing deletion lets the owner remove or replace its entry while another game has it open.
    HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    std::string text(4096, '\0');
    DWORD read = 0;
    const bool ok = ReadFile(file, text.data(), static_cast<DWORD>(text.size()), &read, nullptr);
    CloseHandle(file);
    if (!ok) return std::nullopt;
    text.resize(read);
    return text;
}
void removeEntry(const std::string& path) { DeleteFileW(wide(path).c_str()); }
std::vector<std::string> entryNames(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(wide(folder + "\\*.entry").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do names.push_back(narrow(found.cFileName));
    while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}
#else
const char kSeparator = '/';
// The folder, made private to the user if need be; refused when it is not a folder of the user's own
// that only the user can enter (someone else's folder in /tmp must not see or feed the game).
bool privateFolder(const std::string& path, std::string& why) {
    // A folder that already exists is no failure at this point; the checks below decide whether it
    // may be used.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        why = std::string("it cannot be made (") + std::strerror(errno) + ")";
        return false;
    }
    struct stat info{};
    // lstat looks at the link itself, so a symbolic link to a folder is refused as not being a
    // folder.
    if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        why = "it is not a folder";
        return false;
    }
    // The mask picks the rights of group and others: mode 0755 leaves 055 and is refused, mode
    // 0700 leaves 0.
    if (info.st_uid != ::getuid() || (info.st_mode & 077) != 0) {
        why = "it is not private to this user (owner and mode 0700 expected)";
        return false;
    }
    return true;
}
bool writeEntry(const std::string& path, const std::string& text) {
    const std::string temporary = path + ".new";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    // A short write counts as a failure, and the rename is then not run, so an earlier entry stays
    // as it was.
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok && ::rename(temporary.c_str(), path.c_str()) == 0;
}
std::optional<std::string> readEntry(const std::string& path) {
    // O_NOFOLLOW refuses a symbolic link with an entry's name, and O_NONBLOCK keeps the open from
    // waiting if the name belongs to a pipe.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    // An entry is read up to 4096 bytes. A longer one is cut there, and its incomplete JSON is
    // then refused by the caller's parse.
    std::string text(4096, '\0');
    const ssize_t n = ::read(fd, text.data(), text.size());
    ::close(fd);
    if (n < 0) return std::nullopt;
    text.resize(static_cast<size_t>(n));
    return text;
}
void removeEntry(const std::string& path) { ::unlink(path.c_str()); }
std::vector<std::string> entryNames(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return names;
    while (dirent* item = ::readdir(dir)) {
        const std::string name = item->d_name;
        // More than 6 characters, so that something is left once scan takes the ".entry" ending
        // off. A temporary "x.entry.new" does not match.
        if (name.size() > 6 && name.compare(name.size() - 6, 6, ".entry") == 0) names.push_back(name);
    }
    ::closedir(dir);
    return names;
}
#endif

// Entry ids are made here (digits, '-', lower-case hex) and checked when read: a name from the folder
// never becomes a path it did not come from.
bool goodEntryId(const std::string& id) {
    // An id made by open is the process number, a dash and 8 hex digits, such as "4321-0a1b2c3d",
    // well within 40. Neither a dot nor a separator passes, so the id cannot lead out of the
    // folder.
    if (id.empty() || id.size() > 40) return false;
    return std::all_of(id.begin(), id.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == '-'; });
}

std::string randomHex(size_t bytes) {
    std::random_device random;
    static const char* kDigits = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < bytes; ++i) {
        // The low 8 bits of each draw become two digits, 0xA7 giving "a7"; randomHex(16) is
        // therefore 32 characters long.
        const unsigned value = random() & 0xFFu;
        out += kDigits[value >> 4];
        out += kDigits[value & 0xFu];
    }
    return out;
}

// Compares secrets without stopping at the first difference.
bool sameSecret(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    // Each differing bit is gathered in diff, so the loop runs the same length wherever the texts
    // differ, and only equal texts leave 0.
    for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

std::string seconds(double value) {
    std::string text;
    appendShortest(text, value);  // the same in every locale
    return text + " s";
}

// The steady clock does not jump when the computer's time is set. Its zero point means nothing, so
// use only differences between two readings.
double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void log(const std::string& line) { platform::current().log("[SimMatches] " + line); }

constexpr uint32_t kMaxGreetingBytes = 4096;
constexpr size_t kMaxGreeting = 64;  // connections not yet greeted, at most

// These numbers travel on the wire, so both games must agree on them. HELLO and WELCOME carry
// JSON, the reliable and unreliable frames carry the game's own bytes, and the others are sent
// with an empty payload.
enum Frame : uint8_t { kHello = 1, kWelcome = 2, kRefuse = 3, kAccept = 4, kReliable = 5, kUnreliable = 6, kPing = 7, kBye = 8 };

json playerJson(const PlayerPtr& player) {
    json out = json::object();
    if (!player) return out;
    auto put = [&](const char* name, const std::optional<std::string>& value) {
        // An absent id is left out instead of written as null, and a null player gives an empty
        // object, which still passes the greeting's check for an object.
        if (value) out[name] = *value;
    };
    put("gamePlayerID", player->gamePlayerID());
    put("teamPlayerID", player->teamPlayerID());
    put("playerID", player->playerID());
    put("alias", player->alias());
    put("displayName", player->displayName());
    return out;
}

std::optional<std::string> textMember(const json& object, const char* name) {
    auto found = object.find(name);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    const std::string& text = found->get_ref<const std::string&>();
    // Text over 256 bytes is treated as absent, not shortened, so a cut id cannot match something
    // else.
    if (text.size() > 256) return std::nullopt;
    return text;
}

// The request an automatch advertises and compares.
struct Seek {
    uint64_t group = 0;
    uint32_t attributes = 0xFFFFFFFFu;
    uint64_t minPlayers = 2, maxPlayers = 2;
};

json seekJson(const Seek& seek) {
    return {{"group", seek.group}, {"attributes", seek.attributes}, {"min", seek.minPlayers}, {"max", seek.maxPlayers}};
}

// All four members must be present as unsigned integers, checked before any is read; a negative or
// fractional number makes the whole request absent.
std::optional<Seek> readSeek(const json& value) {
    if (!value.is_object()) return std::nullopt;
    Seek seek;
    for (const char* name : {"group", "attributes", "min", "max"}) {
        auto found = value.find(name);
        if (found == value.end() || !found->is_number_unsigned()) return std::nullopt;
    }
    seek.group = value["group"].get<uint64_t>();
    const uint64_t attributes = value["attributes"].get<uint64_t>();
    // Checked at 64 bits, since the narrowing cast below would silently drop the upper bits.
    if (attributes > 0xFFFFFFFFu) return std::nullopt;
    seek.attributes = static_cast<uint32_t>(attributes);
    seek.minPlayers = value["min"].get<uint64_t>();
    seek.maxPlayers = value["max"].get<uint64_t>();
    return seek;
}

// Two searches meet when they are of one player group, both take a match of two, and their player
// attributes (where either names any) are complementary.
bool compatible(const Seek& a, const Seek& b) {
    if (a.group != b.group) return false;
    if (a.minPlayers > 2 || b.minPlayers > 2 || a.maxPlayers < 2 || b.maxPlayers < 2) return false;
    // 0 and all bits set both count as naming nothing and meet any attributes. Otherwise no bit
    // may be shared: 0x0000FFFF meets 0xFFFF0000, while 0x0F and 0x1F do not meet.
    const auto named = [](uint32_t attributes) { return attributes != 0 && attributes != 0xFFFFFFFFu; };
    if (named(a.attributes) && named(b.attributes)) return (a.attributes & b.attributes) == 0;
    return true;
}

class Transport;

// ---- One connection, one remote player --------------------------------------------------------

class Link final : public RemoteLink, public std::enable_shared_from_this<Link> {
  public:
    enum class Role { Starter, Answerer };
    enum class Kind { Automatch, Invite };
    // An automatch starter goes from Connecting through Greeting to Open. An inviter begins at
    // Searching and passes Waiting between Greeting and Open. An answerer begins at Greeting and
    // goes to Open for an automatch, or through Waiting for an invitation. Closed is final.
    enum class Phase { Searching, Connecting, Greeting, Waiting, Open, Closed };

    Link(Transport& transport, Role role, Kind kind) : m_transport(&transport), m_role(role), m_kind(kind) {
        m_heard = m_said = steadySeconds();
    }
    ~Link() override { drop(); }

    void attach(const std::shared_ptr<SimMatch>& match, const std::string& key) override {
        // Held weakly, so a link does not keep a finished match alive. Until attach has run there
        // is no match to which onFrame or lost could report.
        m_match = match;
        m_key = key;
        // The invitee's game took the invitation: the inviter's match hears that the player came.
        if (m_role == Role::Answerer && m_kind == Kind::Invite && m_phase == Phase::Waiting) {
            frame(kAccept, {});
            m_phase = Phase::Open;
            flush();
        }
    }

    bool canQueue(size_t bytes) const override {
        // Counts the unsent bytes plus the new frame with its 5-byte header. A link that is not
        // open answers true although send will refuse, so true alone does not promise that a
        // message goes.
        return m_phase != Phase::Open || m_out.size() - m_outAt + bytes + 5 <= kMaxQueuedBytes;
    }

    bool send(const DataPtr& data, bool reliable) override {
        if (m_phase != Phase::Open || !canQueue(data ? data->length() : 0)) return false;
        const size_t length = data ? data->length() : 0;
        // The type byte is part of a frame's length, hence the extra 1.
        if (length + 1 > kMaxFrameBytes) return false;
        std::string payload(length, '\0');
        if (length) std::memcpy(payload.data(), data->bytes(), length);
        // Both kinds travel over the same TCP stream; the type only tells the receiver which kind
        // to report.
        frame(reliable ? kReliable : kUnreliable, payload);
        flush();
        // True means queued. Delivery is not confirmed, and the flush just made may even have
        // found the connection broken.
        return true;
    }

    // For a forked child: a BYE written to the shared connection would end the parent's match, so
    // the child closes its own copy of the socket without a word.
    void abandon() {
        m_match.reset();
        drop();
    }

    void close() override {
        if (m_phase == Phase::Closed) return;
        if (m_socket != kNoSocket) {
            // BYE gets one attempt. What the socket does not take at once is thrown away by drop,
            // and the other game then sees the connection close instead.
            frame(kBye, {});
            flush();
        }
        m_match.reset();
        drop();
    }

    // ---- Driven by the transport -------------------------------------------------------------
    Phase phase() const { return m_phase; }
    Kind kind() const { return m_kind; }
    Role role() const { return m_role; }
    const std::string& targetEntry() const { return m_targetEntry; }

    // The inviter's search for the game of this player.
    void lookFor(std::vector<std::string> ids, std::optional<std::string> message) {
        m_lookFor = std::move(ids);
        m_message = std::move(message);
        // No socket exists yet. The transport's scan calls start when an entry names one of these
        // ids.
        m_phase = Phase::Searching;
    }
    bool wants(const json& player) const {
        // Any one shared id is enough, whichever of the three members holds it.
        for (const char* name : {"gamePlayerID", "teamPlayerID", "playerID"})
            if (auto id = textMember(player, name); id && std::find(m_lookFor.begin(), m_lookFor.end(), *id) != m_lookFor.end())
                return true;
        return false;
    }

    // A connection to another game's entry; HELLO is queued at once and goes when the socket is up.
    bool start(uint16_t port, const std::string& entry, const std::string& token, const json& hello) {
        Socket s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        if (s == kNoSocket) return false;
        if (!setNonBlocking(s)) {
            closeSocket(s);
            return false;
        }
        const sockaddr_in address = loopback(port);
        // A non-blocking connect usually reports that it is in progress, which is no failure; poll
        // learns the outcome later. On an earlier return the phase is unchanged, so an inviter
        // goes on searching.
        if (::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 && !wouldBlock()) {
            closeSocket(s);
            return false;
        }
        noDelay(s);
        m_socket = s;
        // An inviter may have searched for long: the connection's clocks start now.
        m_started = m_heard = m_said = steadySeconds();
        m_targetEntry = entry;
        m_targetToken = token;
        m_phase = Phase::Connecting;
        frame(kHello, hello.dump());
        return true;
    }

    void accepted(Socket s) {
        m_socket = s;
        m_started = m_heard = m_said = steadySeconds();
        m_phase = Phase::Greeting;
        noDelay(s);
    }

    void poll(double now);

  private:
    void frame(uint8_t type, const std::string& payload) {
        // The length covers the type byte and the payload, not itself: a payload of 300 bytes
        // gives 301, sent as 00 00 01 2D and followed by the type.
        const uint32_t length = static_cast<uint32_t>(payload.size() + 1);
        const char header[5] = {static_cast<char>(length >> 24), static_cast<char>(length >> 16),
                                static_cast<char>(length >> 8), static_cast<char>(length), static_cast<char>(type)};
        m_out.append(header, 5);
        m_out += payload;
        // Any queued frame counts as having spoken, so a busy link needs no pings.
        m_said = steadySeconds();
    }

    void flush() {
        // While the connection is being made the queue is only kept; HELLO goes out at the first
        // flush after poll has moved on to Greeting.
        if (m_socket == kNoSocket || m_phase == Phase::Connecting) return;
        while (m_outAt < m_out.size()) {
            const size_t left = m_out.size() - m_outAt;
            // Pieces of at most 1 MiB keep the count within the int that Winsock's send takes.
            const auto chunk = static_cast<int>(std::min<size_t>(left, 1u << 20));
#ifdef _WIN32
            const int n = ::send(m_socket, m_out.data() + m_outAt, chunk, 0);
#else
            const ssize_t n = ::send(m_socket, m_out.data() + m_outAt, static_cast<size_t>(chunk), kSendFlags);
#endif
            if (n > 0) {
                m_outAt += static_cast<size_t>(n);
                continue;
            }
            // A full socket leaves the rest for a later pump. Any other failure ends the link
            // here, so a caller that goes on using the socket must look at the phase first.
            if (n < 0 && wouldBlock()) break;
            lost("the connection broke while sending");
            return;
        }
        if (m_outAt == m_out.size()) {
            m_out.clear();
            m_outAt = 0;
        } else if (m_outAt > (1u << 20)) {
            // Sent bytes are only stepped over until more than 1 MiB of them has gathered, which
            // saves moving the rest of the queue after each partial send.
            m_out.erase(0, m_outAt);
            m_outAt = 0;
        }
    }

    // Can be called repeatedly. It tells neither the other game nor the match: close says BYE
    // first, and lost reports to the match.
    void drop() {
        if (m_socket != kNoSocket) closeSocket(m_socket);
        m_socket = kNoSocket;
        m_phase = Phase::Closed;
        m_out.clear();
        m_outAt = 0;
        m_in.clear();
    }

    // The other game is gone or broke the rules: its player leaves the match, if it was in one.
    void lost(const std::string& why);
    void receive();
    bool onFrame(uint8_t type, const std::string& payload);
    bool onHello(const std::string& payload);
    bool onWelcome(const std::string& payload);

    // Not owned. Shutdown closes the transport's links, and a closed link no longer reaches for
    // this pointer.
    Transport* m_transport;
    Role m_role;
    Kind m_kind;
    Phase m_phase = Phase::Searching;
    Socket m_socket = kNoSocket;
    std::string m_out;
    // Bytes of m_out before this offset have been sent already; only those from it onward wait.
    size_t m_outAt = 0;
    // Received bytes that do not yet make a whole frame stay here between pumps.
    std::string m_in;
    // Steady-clock times of the last bytes received, the last frame queued and the start of the
    // connection. The limits in poll are measured from them.
    double m_heard = 0, m_said = 0, m_started = steadySeconds();
    std::string m_targetEntry, m_targetToken;
    std::vector<std::string> m_lookFor;
    std::optional<std::string> m_message;
    std::weak_ptr<SimMatch> m_match;
    std::string m_key;
    bool m_joined = false;  // the remote player reached the match
};

// ---- The transport of one world ---------------------------------------------------------------

class Transport {
  public:
    Transport(World& world, std::string folder) : m_world(&world), m_folder(std::move(folder)) {}
    ~Transport() { shutdown(); }

    World& world() { return *m_world; }
    const std::string& token() const { return m_token; }
    const std::string& entryId() const { return m_entryId; }
    const std::string& folder() const { return m_folder; }
    std::optional<Seek>& seek() { return m_seek; }
    bool broken() const { return m_broken; }
    // A starter waiting for an answer: while it waits, this game takes no other automatch.
    bool startingAutomatch() const {
        return std::any_of(m_links.begin(), m_links.end(), [](const std::shared_ptr<Link>& link) {
            return link->role() == Link::Role::Starter && link->kind() == Link::Kind::Automatch &&
                   (link->phase() == Link::Phase::Connecting || link->phase() == Link::Phase::Greeting);
        });
    }

    bool open() {
        // Opened on first use and then kept. A failure is remembered as well, so the folder and
        // the port are tried once and the log gets one line instead of one per pump.
        if (m_listener != kNoSocket || m_broken) return !m_broken;
        std::string why;
        if (!startSockets()) why = "the system's sockets cannot be started";
        else if (!privateFolder(m_folder, why)) why = "the rendezvous folder " + m_folder + " is refused: " + why;
        Socket s = why.empty() ? ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP) : kNoSocket;
        sockaddr_in address = loopback(0);
        socklen_t size = sizeof address;
        // Binding to port 0 lets the system choose, and getsockname writes the choice back into
        // the same address, from which m_port is read below. A reason found earlier skips the
        // whole chain.
        if (why.empty() && (s == kNoSocket || !setNonBlocking(s) ||
                            ::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
                            ::listen(s, 16) != 0 || ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) != 0)) {
            why = "no loopback port can be opened";
        }
        if (!why.empty()) {
            if (s != kNoSocket) closeSocket(s);
            log("other games cannot be reached: " + why + ".");
            m_broken = true;
            return false;
        }
        m_listener = s;
        m_port = ntohs(address.sin_port);
        m_token = randomHex(16);
        // The random part keeps two worlds in one process from sharing an entry name.
        m_entryId = std::to_string(processId()) + "-" + randomHex(4);
        m_entryPath = m_folder + kSeparator + m_entryId + ".entry";
        writeOwnEntry();
        log("other games can find this one in " + m_folder + " (port " + std::to_string(m_port) + ").");
        return true;
    }

    void writeOwnEntry() {
        json entry{{"port", m_port}, {"token", m_token}, {"pid", processId()},
                   {"player", playerJson(m_world->localPlayer)}};
        // The member's presence is the advertisement: scan in another game starts an automatch
        // only with an entry that has it.
        if (m_seek) entry["seek"] = seekJson(*m_seek);
        if (!writeEntry(m_entryPath, entry.dump())) log("the entry " + m_entryPath + " cannot be written.");
    }

    void setSeek(std::optional<Seek> seek) {
        const bool had = m_seek.has_value();
        m_seek = seek;
        // With no search before and none now the entry's text would be the same, so the file is
        // left alone.
        if (had || seek) writeOwnEntry();
    }

    void add(std::shared_ptr<Link> link) { m_links.push_back(std::move(link)); }

    void shutdown() {
        // A forked copy of the game lets go of its parent's sockets without a word: the links and
        // the entry are the parent's.
        const bool mine = processId() == m_owner;
        for (const auto& link : m_links) {
            if (mine) link->close();
            else link->abandon();
        }
        m_links.clear();
        if (m_listener != kNoSocket) {
            closeSocket(m_listener);
            // Only the process that made the entry removes it; a forked child doing so would hide
            // the running parent from other games.
            if (mine) removeEntry(m_entryPath);
        }
        m_listener = kNoSocket;
    }

    void poll() {
        if (!open()) return;
        const double now = steadySeconds();
        // A search the game ended (cancel, a second find, sign-out) no longer draws other games.
        if (m_seek && !m_world->matchmaking.pendingFind) setSeek(std::nullopt);
        acceptAll();
        // The folder is read only while there is something to find: an automatch search without a
        // connection under way, or an invitation still looking for its player.
        const bool searching = (m_seek && !startingAutomatch()) ||
                               std::any_of(m_links.begin(), m_links.end(), [](const std::shared_ptr<Link>& link) {
                                   return link->phase() == Link::Phase::Searching;
                               });
        // At most one scan per 0.05 s, about 20 a second, however often the game pumps.
        if (searching && now - m_scanned >= 0.05) {
            m_scanned = now;
            scan(now);
        }
        // Copied: a link's doings may reach the matchmaker, which may add links.
        std::vector<std::shared_ptr<Link>> links = m_links;
        for (const auto& link : links) link->poll(now);
        m_links.erase(std::remove_if(m_links.begin(), m_links.end(),
                                     [](const std::shared_ptr<Link>& link) {
                                         return link->phase() == Link::Phase::Closed && link.use_count() == 1;
                                     }),
                      m_links.end());
    }

    // The other entry's token, read from the folder (the answerer checks the starter with it).
    std::optional<std::string> tokenOf(const std::string& entry) {
        // The name comes from the other game's HELLO, so it must have an id's form before it
        // becomes part of a path.
        if (!goodEntryId(entry)) return std::nullopt;
        std::optional<std::string> text = readEntry(m_folder + kSeparator + entry + ".entry");
        if (!text) return std::nullopt;
        // With false as the last argument a malformed text does not throw; it gives a discarded
        // value, which the object check refuses.
        json parsed = json::parse(*text, nullptr, false);
        if (!parsed.is_object()) return std::nullopt;
        return textMember(parsed, "token");
    }

    // Scan passes over this entry for one second, so a game that refuses or cannot be reached is
    // not called at each scan.
    void refused(const std::string& entry, double now) { m_tried[entry] = now; }

  private:
    void acceptAll() {
        // No more than 16 connections are taken per pump, so a rush of them cannot hold up the
        // game.
        for (int i = 0; i < 16; ++i) {
            Socket s = ::accept(m_listener, nullptr, nullptr);
            if (s == kNoSocket) return;
            // Counted anew for each connection, since those accepted a moment ago are in the list
            // too.
            const size_t greeting = static_cast<size_t>(std::count_if(m_links.begin(), m_links.end(), [](const std::shared_ptr<Link>& link) {
                return link->role() == Link::Role::Answerer && link->phase() == Link::Phase::Greeting;
            }));
            if (greeting >= kMaxGreeting || !setNonBlocking(s)) {
                closeSocket(s);
                continue;
            }
            // The kind is provisional: onHello sets the real one from the greeting.
            auto link = std::make_shared<Link>(*this, Link::Role::Answerer, Link::Kind::Automatch);
            link->accepted(s);
            m_links.push_back(std::move(link));
        }
    }

    void scan(double now) {
        for (const std::string& name : entryNames(m_folder)) {
            const std::string id = name.substr(0, name.size() - 6);
            // The game's own entry lies in the same folder and would otherwise be found as another
            // game.
            if (id == m_entryId || !goodEntryId(id)) continue;
            if (auto tried = m_tried.find(id); tried != m_tried.end() && now - tried->second < 1.0) continue;
            const std::string path = m_folder + kSeparator + name;
            std::optional<std::string> text = readEntry(path);
            // An entry can vanish between listing and reading when its game ends; that is no
            // error.
            if (!text) continue;
            json entry = json::parse(*text, nullptr, false);
            if (!entry.is_object() || !entry.contains("port") || !entry["port"].is_number_unsigned()) continue;
            const uint64_t port = entry["port"].get<uint64_t>();
            std::optional<std::string> token = textMember(entry, "token");
            // An entry without a player still serves for an automatch; the empty object matches no
            // invitation, as it has no ids.
            const json player = entry.contains("player") && entry["player"].is_object() ? entry["player"] : json::object();
            if (port == 0 || port > 65535 || !token) continue;
            if (entry.contains("pid") && entry["pid"].is_number_integer() && !processAlive(entry["pid"].get<long>())) {
                removeEntry(path);  // a game that ended without taking its entry away
                continue;
            }
            // An invitation first: the inviter names the player.
            for (const auto& link : std::vector<std::shared_ptr<Link>>(m_links)) {
                if (link->phase() != Link::Phase::Searching || !link->wants(player)) continue;
                // The token was read from the other game's entry, so presenting it shows that this
                // game can read the folder.
                json hello{{"token", *token}, {"entry", m_entryId}, {"kind", "invite"},
                           {"player", playerJson(m_world->localPlayer)}};
                // A successful start takes the link out of Searching, so later entries in this
                // scan do not start it again.
                if (!link->start(static_cast<uint16_t>(port), id, *token, hello)) refused(id, now);
            }
            // Automatch: the game of the smaller entry starts, so two searches start one connection.
            if (m_seek && !startingAutomatch() && id > m_entryId && entry.contains("seek")) {
                // Reached only in the game whose id sorts first as text, where "1034-" comes
                // before "912-". Any order would do as long as both games compare the same way.
                std::optional<Seek> theirs = readSeek(entry["seek"]);
                if (!theirs || !compatible(*m_seek, *theirs)) continue;
                auto link = std::make_shared<Link>(*this, Link::Role::Starter, Link::Kind::Automatch);
                json hello{{"token", *token}, {"entry", m_entryId}, {"kind", "automatch"}, {"seek", seekJson(*m_seek)},
                           {"player", playerJson(m_world->localPlayer)}};
                // The link joins the list only once started, after which startingAutomatch stops
                // further starts. The advertised search stays until WELCOME, so a refusal simply
                // lets it go on.
                if (link->start(static_cast<uint16_t>(port), id, *token, hello)) m_links.push_back(std::move(link));
                else refused(id, now);
            }
        }
    }

    World* m_world;
    // Taken at construction; after a fork the child's process number differs, which is how
    // shutdown tells the two apart.
    long m_owner = processId();
    std::string m_folder;
    std::string m_entryPath, m_entryId, m_token;
    Socket m_listener = kNoSocket;
    uint16_t m_port = 0;
    bool m_broken = false;
    std::optional<Seek> m_seek;
    std::vector<std::shared_ptr<Link>> m_links;
    // Entry id to the time of its last failure or refusal.
    std::map<std::string, double> m_tried;
    // Far enough in the past that the first scan is due at once.
    double m_scanned = -1e9;
};

// The remote player as this world's object: the world's own player with that id, else one made for
// the match.
std::pair<std::string, PlayerPtr> remotePlayer(World& world, const json& info) {
    PlayerInfo facts;
    facts.gamePlayerID = textMember(info, "gamePlayerID");
    facts.teamPlayerID = textMember(info, "teamPlayerID");
    facts.playerID = textMember(info, "playerID");
    facts.alias = textMember(info, "alias");
    facts.displayName = textMember(info, "displayName");
    for (const auto& id : {facts.gamePlayerID, facts.teamPlayerID, facts.playerID}) {
        if (!id) continue;
        // An id that leads to this world's own local player is passed over. Two games with the
        // same local player would otherwise each find themselves as their opponent.
        if (PlayerPtr known = world.findPlayer(*id)) {
            if (std::optional<std::string> key = world.keyOfPlayer(known); key && *key != world.localPlayerKey())
                return {*key, known};
        }
    }
    // The key falls back from gamePlayerID to alias to the fixed "remote", so a player without any
    // id still has one.
    const std::string key = facts.gamePlayerID.value_or(facts.alias.value_or("remote"));
    return {key, std::make_shared<SimPlayer>(world.shared_from_this(), key, facts)};
}

void Link::lost(const std::string& why) {
    const bool wasInMatch = m_joined;
    // The lock keeps the match alive through the report below. The link is dropped before that
    // report, so whatever the match does in response finds it closed already.
    auto match = m_match.lock();
    const std::string key = m_key;
    drop();
    // A link that fails while greeting ends without a report or a log line, as no player had
    // joined through it.
    if (wasInMatch && match) {
        log("the other game's player " + key + " left: " + why + ".");
        remotePlayerState(match, key, kGKPlayerStateDisconnected);
    }
    m_match.reset();
}

void Link::poll(double now) {
    if (m_phase == Phase::Closed || m_phase == Phase::Searching) return;
    if (m_phase == Phase::Connecting) {
        const int events = pollOne(m_socket, POLLOUT);
        // A port where nobody listens shows up here as an error or hang-up, not as a failed
        // connect in start.
        const bool failed = (events & (POLLERR | POLLHUP)) != 0;
        if (failed || (!(events & POLLOUT) && now - m_started > 5)) {
            m_transport->refused(m_targetEntry, now);
            if (m_kind == Kind::Invite) {
                // The invited game is not there after all: look for it again.
                if (m_socket != kNoSocket) closeSocket(m_socket);
                // Reset by hand because drop would set Closed and end the invitation. The queued
                // HELLO is cleared as well: it holds the token of the entry that failed, and start
                // queues a new one.
                m_socket = kNoSocket;
                m_out.clear();
                m_outAt = 0;
                m_phase = Phase::Searching;
                return;
            }
            return drop();
        }
        if (!(events & POLLOUT)) return;
        // No return here, so the waiting HELLO goes out in this same pump.
        m_phase = Phase::Greeting;
    }
    flush();
    // Flush may have lost the connection, and receive must not read from a socket that is gone;
    // the same check follows receive.
    if (m_phase == Phase::Closed) return;
    receive();
    if (m_phase == Phase::Closed) return;
    // Nobody gets to hang a connection before it has greeted.
    // A killed process is seen at once (its sockets close); a hung one after the world's peerTimeout.
    const double limit = m_transport->world().matchmaking.peerTimeout;
    // With a peerTimeout of 3 the greeting gets 3 seconds, with 30 it gets 5. The time counts from
    // the start of the connection, so connecting uses up part of it.
    if (m_phase == Phase::Greeting && now - m_started > std::min(5.0, limit)) return lost("it did not greet in time");
    if (now - m_heard > limit) return lost("nothing was heard from it for " + seconds(limit));
    // A limit of 1.5 s gives a ping after 0.5 s of silence, a limit of 30 s one after 1 s. Several
    // pings thus fit into the limit, and a game that is merely quiet is not taken for dead.
    if (now - m_said > std::min(1.0, limit / 3)) {
        frame(kPing, {});
        flush();
    }
}

void Link::receive() {
    char buffer[65536];
    // Bounded work per pump: a flood waits for the next one.
    for (int round = 0; round < 64; ++round) {
#ifdef _WIN32
        const int n = ::recv(m_socket, buffer, sizeof buffer, 0);
#else
        const ssize_t n = ::recv(m_socket, buffer, sizeof buffer, 0);
#endif
        // A read of 0 bytes is the other side's orderly close, also when its process was ended.
        if (n == 0) return lost("its connection closed");
        if (n < 0) {
            if (wouldBlock()) break;
            return lost("its connection broke");
        }
        m_heard = steadySeconds();
        m_in.append(buffer, static_cast<size_t>(n));
        size_t at = 0;
        while (m_in.size() - at >= 4) {
            const auto* p = reinterpret_cast<const unsigned char*>(m_in.data() + at);
            // The bytes are read as unsigned; a signed char of 0x80 or more would spread its sign
            // over the upper bits of the length.
            const uint32_t length = (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
            // Before it has greeted, a peer gets no more than a greeting's room.
            const uint32_t bound = m_phase == Phase::Greeting ? kMaxGreetingBytes : kMaxFrameBytes + 1;
            // The length is judged before the body arrives, so an announced giant frame is not
            // gathered first. A length of 0 would leave no room for the type byte.
            if (length == 0 || length > bound) {
                m_in.clear();
                return lost("it sent a frame of " + std::to_string(length) + " bytes");
            }
            // The frame is not complete yet; its beginning stays in m_in until more bytes come.
            if (m_in.size() - at - 4 < length) break;
            const uint8_t type = p[4];
            const std::string payload = m_in.substr(at + 5, length - 1);
            // For a length of 301 the payload is the 300 bytes from at + 5, and at moves on by 305
            // to the next header.
            at += 4 + length;
            if (!onFrame(type, payload)) {
                m_in.clear();
                return;
            }
            // Handling a frame can reach the match, which may close this link. Drop has then
            // emptied m_in, and at would point past its end.
            if (m_phase == Phase::Closed) return;
        }
        // Handled frames are removed together once the loop ends, which moves the remaining bytes
        // only once per read.
        m_in.erase(0, at);
    }
}

// False means the link has ended and receive must stop. A frame that its phase and role do not
// allow falls through to the bottom and ends the link as well.
bool Link::onFrame(uint8_t type, const std::string& payload) {
    switch (m_phase) {
        case Phase::Greeting:
            if (m_role == Role::Answerer && type == kHello) return onHello(payload);
            if (m_role == Role::Starter && type == kWelcome) return onWelcome(payload);
            if (m_role == Role::Starter && type == kRefuse) {
                // The search is still advertised after a refusal; noting the time only keeps scan
                // off this entry for a second.
                m_transport->refused(m_targetEntry, steadySeconds());
                drop();
                return false;
            }
            break;
        case Phase::Waiting:
            if (type == kPing) return true;
            if (type == kBye) {
                lost("it turned the invitation down");
                return false;
            }
            // Only the inviter may be told this; an ACCEPT sent to the invited side breaks the
            // rules.
            if (m_role == Role::Starter && type == kAccept) {
                m_phase = Phase::Open;
                m_joined = true;
                if (auto match = m_match.lock()) remotePlayerState(match, m_key, kGKPlayerStateConnected);
                return true;
            }
            break;
        case Phase::Open:
            if (type == kPing) return true;
            if (type == kReliable || type == kUnreliable) {
                // If the match is already gone the message is discarded, but the connection stays
                // up.
                if (auto match = m_match.lock()) {
                    const std::string& bytes = payload;
                    remotePlayerSent(match, m_key, makeData(Bytes(bytes.begin(), bytes.end())), type == kReliable);
                }
                return true;
            }
            if (type == kBye) {
                lost("it disconnected");
                return false;
            }
            break;
        default:
            break;
    }
    lost("it broke the rules (frame " + std::to_string(type) + ")");
    return false;
}

bool Link::onHello(const std::string& payload) {
    json hello = json::parse(payload, nullptr, false);
    std::optional<std::string> token = hello.is_object() ? textMember(hello, "token") : std::nullopt;
    std::optional<std::string> entry = hello.is_object() ? textMember(hello, "entry") : std::nullopt;
    std::optional<std::string> kind = hello.is_object() ? textMember(hello, "kind") : std::nullopt;
    // Knowing this game's token shows that the starter has read its entry in the folder.
    if (!token || !sameSecret(*token, m_transport->token()) || !entry || !kind ||
        !hello.contains("player") || !hello["player"].is_object()) {
        lost("it did not present this game's token");
        return false;
    }
    // The answer carries the token from the starter's own entry file, not from its HELLO, so the
    // starter can tell in turn that this side reads the same folder.
    std::optional<std::string> theirToken = m_transport->tokenOf(*entry);
    if (!theirToken) {
        lost("its entry is not in the rendezvous folder");
        return false;
    }
    World& world = m_transport->world();
    json welcome{{"token", *theirToken}, {"player", playerJson(world.localPlayer)}};
    auto [key, player] = remotePlayer(world, hello["player"]);
    auto self = shared_from_this();
    if (*kind == "automatch") {
        std::optional<Seek> theirs = hello.contains("seek") ? readSeek(hello["seek"]) : std::nullopt;
        std::optional<Seek>& mine = m_transport->seek();
        // The starter acted on an entry that may be out of date, so this game must still be
        // searching, must not be calling another game, and must find the two requests compatible.
        if (!theirs || !mine || !world.matchmaking.pendingFind || m_transport->startingAutomatch() ||
            !compatible(*mine, *theirs)) {
            frame(kRefuse, {});
            // Sent before drop, which empties the queue.
            flush();
            drop();
            return false;
        }
        frame(kWelcome, welcome.dump());
        m_kind = Kind::Automatch;
        // Open is set before the matchmaker hears of the match, because send refuses in any other
        // phase.
        m_phase = Phase::Open;
        m_joined = true;
        flush();
        // Withdrawn before the match is handed over, so no third game is drawn by a search that
        // has ended.
        m_transport->setSeek(std::nullopt);
        // When the match is not taken, close says BYE and the starter sees its player disconnect.
        if (!remoteMatchFound(world, key, player, self)) close();
        return true;
    }
    if (*kind == "invite") {
        frame(kWelcome, welcome.dump());
        m_kind = Kind::Invite;
        // Must be set before the invitation is handed over: attach sends ACCEPT only from Waiting.
        m_phase = Phase::Waiting;
        m_joined = true;
        flush();
        remoteInvitationReceived(world, key, player, self);
        return true;
    }
    lost("it asked for something unknown");
    return false;
}

bool Link::onWelcome(const std::string& payload) {
    json welcome = json::parse(payload, nullptr, false);
    std::optional<std::string> token = welcome.is_object() ? textMember(welcome, "token") : std::nullopt;
    // The answerer found this token by reading this game's entry; without it the answer is not
    // believed.
    if (!token || !sameSecret(*token, m_transport->token()) || !welcome.contains("player") ||
        !welcome["player"].is_object()) {
        lost("it did not answer with this game's token");
        return false;
    }
    World& world = m_transport->world();
    if (m_kind == Kind::Automatch) {
        m_phase = Phase::Open;
        m_joined = true;
        auto [key, player] = remotePlayer(world, welcome["player"]);
        // The other game has accepted, so the advertised search ends here, before the matchmaker
        // is told.
        m_transport->setSeek(std::nullopt);
        if (!remoteMatchFound(world, key, player, shared_from_this())) close();
        return true;
    }
    m_phase = Phase::Waiting;  // the invited game shows the invitation; ACCEPT follows if taken
    // Set before the invitation is taken, so that a BYE or a broken connection while it waits
    // reaches the inviter's match as a disconnect.
    m_joined = true;
    return true;
}

Transport* transportOf(World& world) {
    Matchmaking& m = world.matchmaking;
    if (!m.otherGames) return nullptr;
    // Made on first use and kept by the world without its type; the cast below relies on nothing
    // else being stored there.
    if (!m.transport) m.transport = std::make_shared<Transport>(world, rendezvousFolder(m.otherGames));
    return static_cast<Transport*>(m.transport.get());
}

}  // namespace

std::string rendezvousFolder(const std::optional<std::string>& worldFolder) {
    // Two games meet only in the same folder. The world's own choice wins, then the environment
    // variable, then a default for this user.
    if (worldFolder && !worldFolder->empty()) return *worldFolder;
    if (const char* chosen = std::getenv("QZMACCORE_MATCH_RENDEZVOUS"); chosen && *chosen) return chosen;
#ifdef _WIN32
    const char* base = std::getenv("LOCALAPPDATA");
    std::string folder = base && *base ? std::string(base) + "\\QZMacCore" : std::string(".\\QZMacCore");
    // CreateDirectoryW makes only the last level of a path, so the parent is made here and
    // privateFolder later makes "matches" inside it.
    CreateDirectoryW(wide(folder).c_str(), nullptr);
    return folder + "\\matches";
#else
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        return std::string(runtime) + "/qzmacore-matches";
    const char* tmp = std::getenv("TMPDIR");
    std::string base = tmp && *tmp ? tmp : "/tmp";
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    // The temporary folder may be shared between users, so the user's number gives each one a
    // folder of their own; privateFolder refuses it if someone else holds that name.
    return base + "/qzmacore-matches-" + std::to_string(::getuid());
#endif
}

void remoteSeek(World& world, const MatchRequest& request) {
    Transport* transport = transportOf(world);
    if (!transport || !transport->open()) return;
    // This only advertises the request; connections come about in later calls of
    // pollMatchTransport.
    transport->setSeek(Seek{request.playerGroup, request.playerAttributes, request.minPlayers, request.maxPlayers});
}

std::shared_ptr<RemoteLink> remoteInvitee(World& world, const PlayerPtr& recipient, const std::optional<std::string>& message) {
    Transport* transport = transportOf(world);
    // Null tells the caller that no other game can be asked: the world allows none, there is no
    // recipient, or the transport could not be opened.
    if (!transport || !recipient || !transport->open()) return nullptr;
    std::vector<std::string> ids;
    for (const auto& id : {recipient->gamePlayerID(), recipient->teamPlayerID(), recipient->playerID()})
        if (id) ids.push_back(*id);
    auto link = std::make_shared<Link>(*transport, Link::Role::Starter, Link::Kind::Invite);
    link->lookFor(std::move(ids), message);
    transport->add(link);
    // Returned while still searching. The transport keeps a share and goes on looking at each pump
    // until the link is connected or closed.
    return link;
}

void pollMatchTransport(World& world) {
    if (!world.matchmaking.otherGames) return;
    if (Transport* transport = transportOf(world)) transport->poll();
}

void closeMatchTransport(World& world) {
    // Taken out of the world first, so while the links close the world has no transport, and the
    // local share keeps it alive until shutdown is done. A later pump makes a new one if the world
    // still allows other games.
    std::shared_ptr<void> transport = std::move(world.matchmaking.transport);
    world.matchmaking.transport.reset();
    if (transport) static_cast<Transport*>(transport.get())->shutdown();
}

}  // namespace platform::sim
