// Photo requests: announced by their hash code, answered with the photo's PNG bytes as base64, the
// pixel size read back through the two getters; refusals, platform errors and late completions.

#include <gtest/gtest.h>

#include <climits>

#include "localplayer_fixture.h"

namespace qztest {
namespace {

using qz::GameCenterLocalPlayer;
using Strings = std::vector<std::string>;

// Each character adds six bits at the low end of the buffer, and a byte leaves from the top as
// soon as eight are waiting. For "TWFu", T is 19 and W is 22: the buffer is 1238 with 12 bits
// waiting, 1238 >> 4 gives 77 ('M'), and 4 bits stay for the next byte.
std::vector<uint8_t> base64Decode(const std::string& text) {
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<uint8_t> bytes;
    uint32_t buffer = 0;
    int bits = 0;
    for (char c : text) {
        // Padding ends the data. The 2 or 4 bits still waiting at that point are filler from the
        // encoder and are dropped.
        if (c == '=') break;
        size_t value = alphabet.find(c);
        EXPECT_NE(std::string::npos, value) << "not base64: " << text;
        buffer = (buffer << 6) | static_cast<uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            // The buffer is not masked: the cast keeps the low eight bits, so bits already
            // delivered may stay above them until they shift out of the 32.
            bytes.push_back(static_cast<uint8_t>(buffer >> bits));
        }
    }
    return bytes;
}

// Reads four bytes starting at `at` without a bounds check, so the caller must know that `at + 4`
// bytes exist. The bytes 00 00 00 40 give 64. Widening to uint32_t before the shift keeps a top
// byte of 0x80 or more out of the sign bit of an int.
uint32_t bigEndian(const std::vector<uint8_t>& bytes, size_t at) {
    return (uint32_t{bytes[at]} << 24) | (uint32_t{bytes[at + 1]} << 16) | (uint32_t{bytes[at + 2]} << 8) |
           uint32_t{bytes[at + 3]};
}

// "WIDTHxHEIGHT" of a base64 PNG payload, read from its IHDR chunk, or why it is not one.
std::string pngSize(const std::string& payload) {
    const std::vector<uint8_t> png = base64Decode(payload);
    static const uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // The 24 bytes are the signature (8), the first chunk's length (4) and type (4), then width
    // (4) and height (4). Testing the size first keeps the comparison and the reads up to offset
    // 23 inside the data.
    if (png.size() < 24 || !std::equal(std::begin(signature), std::end(signature), png.begin()))
        return "not a PNG";
    // The chunk type sits at offset 12, behind the 8 signature bytes and the 4 length bytes.
    if (std::string(png.begin() + 12, png.begin() + 16) != "IHDR") return "no IHDR";
    return std::to_string(bigEndian(png, 16)) + "x" + std::to_string(bigEndian(png, 20));
}

// Splits "lp LoadPhotoForSize(<payload>)" entries so that the payload can be checked on its own.
struct PhotoEvents {
    // The entries in their original order, with each photo payload replaced by "...".
    Strings events;
    // The payloads that were cut out, in the order of their entries; an empty payload still counts
    // as one.
    std::vector<std::string> payloads;
};
// Takes the entries by value because it rewrites them; the caller's list stays as it was.
PhotoEvents withPayloadsTaken(Strings entries) {
    PhotoEvents result;
    const std::string prefix = "lp LoadPhotoForSize(";
    for (std::string& entry : entries) {
        // The prefix ends in "(", so "lp LoadPhotoForSizeCompleted(true)" does not match and
        // passes through whole.
        if (entry.rfind(prefix, 0) == 0) {
            // The extra 1 is the closing parenthesis. "lp LoadPhotoForSize()" has 21 characters
            // and the prefix 20, so its payload has length 0.
            result.payloads.push_back(entry.substr(prefix.size(), entry.size() - prefix.size() - 1));
            entry = prefix + "...)";
        }
        result.events.push_back(entry);
    }
    return result;
}

class PhotoTest : public LocalPlayerTest {};

TEST_F(PhotoTest, ALoadedPhotoArrivesAsBase64PngAndSetsThePixelSize) {
    signedIn();
    Unity_LoadPhotoForSize(7, 1, "A:_ann");
    // The request announces its hash code before the platform has answered; the photo events need
    // a pump.
    EXPECT_EQ(Strings{"lp SetHashCode(7)"}, timeline());
    pump();
    PhotoEvents got = withPayloadsTaken(timeline());
    // The hash code comes a second time right before the result, so that the receiver knows which
    // request the photo belongs to.
    EXPECT_EQ(
        (Strings{"lp SetHashCode(7)", "lp LoadPhotoForSize(...)", "lp LoadPhotoForSizeCompleted(true)"}),
        got.events);
    ASSERT_EQ(1u, got.payloads.size());
    EXPECT_EQ("64x32", pngSize(got.payloads[0]));
    EXPECT_EQ(64, Unity_GetLastPhotoForSizeLoadedPixelWidth());
    EXPECT_EQ(32, Unity_GetLastPhotoForSizeLoadedPixelHeight());

    // Another registry player's photo replaces the last one.
    GameCenterLocalPlayer::addPlayer(worldPlayer("A:_bob"), "bob-entry");
    // Looked up by the key given to addPlayer, not by the player's own id. The timeline is not
    // read before the pump, so both announcements of -30 land in one list. Size code 0 turns Bob's
    // 16x8 photo into 8x4, while code 1 left Ann's at its full 64x32.
    Unity_LoadPhotoForSize(-30, 0, "bob-entry");
    pump();
    got = withPayloadsTaken(timeline());
    EXPECT_EQ((Strings{"lp SetHashCode(-30)", "lp SetHashCode(-30)", "lp LoadPhotoForSize(...)",
                       "lp LoadPhotoForSizeCompleted(true)"}),
              got.events);
    ASSERT_EQ(1u, got.payloads.size());
    EXPECT_EQ("8x4", pngSize(got.payloads[0]));  // the small photo
    EXPECT_EQ(8, Unity_GetLastPhotoForSizeLoadedPixelWidth());
    EXPECT_EQ(4, Unity_GetLastPhotoForSizeLoadedPixelHeight());
}

TEST_F(PhotoTest, ARequestThatCannotStartEndsAtOnceWithFalse) {
    signedIn();
    struct Case {
        const char* identifier;
        std::string line;
    };
    // Three ways to miss: no identifier, a player that exists in the world but was never added to
    // the registry, and a UTF-8 sequence cut short, which is looked up as the empty text and so
    // leaves nothing after "identifier:" in the line.
    const Case cases[] = {
        {nullptr, error("Unity_LoadPhotoForSize - identifier is nil.")},
        {"A:_bob", error("Unity_LoadPhotoForSize - Player not found with identifier:A:_bob.")},
        {"\xe2\x82", error("Unity_LoadPhotoForSize - Player not found with identifier:.")},
    };
    for (const Case& c : cases) {
        // The lowest 32-bit value shows that the hash code is passed on with its sign and full
        // range.
        Unity_LoadPhotoForSize(INT32_MIN, 1, c.identifier);
        // A refusal is answered within the call, so the hash code is announced once and not
        // repeated before the result.
        EXPECT_EQ((Strings{"lp SetHashCode(-2147483648)", c.line, "lp LoadPhotoForSizeCompleted(false)"}),
                  timeline());
    }
    // None of the refused requests reached the platform's queue.
    EXPECT_EQ(0, QZSim_PendingCount());
}

TEST_F(PhotoTest, NotInitialisedRequestsAnnounceOnlyWhenACallbackWasEverSet) {
    // Never initialised: no channel, only the line.
    Unity_LoadPhotoForSize(3, 1, "A:_ann");
    EXPECT_EQ(Strings{notInitialised("Unity_LoadPhotoForSize")}, timeline());

    // After a deinitialise the old callback still hears both events.
    signedIn();
    // Deinitialising ends the initialised state but keeps the callback pointer, which is why the
    // next request is still announced and answered.
    Unity_DeinitialiseGameCenterLocalPlayer();
    timeline();
    Unity_LoadPhotoForSize(4, 1, "A:_ann");
    EXPECT_EQ((Strings{"lp SetHashCode(4)", notInitialised("Unity_LoadPhotoForSize"),
                       "lp LoadPhotoForSizeCompleted(false)"}),
              timeline());
    EXPECT_EQ(0, QZSim_PendingCount());
}

TEST_F(PhotoTest, APlatformErrorIsLoggedAndKeepsTheLastPhoto) {
    signedIn();
    Unity_LoadPhotoForSize(1, 1, "A:_ann");
    pump();
    timeline();

    // Makes the next photo request fail; the successful one before it has left a 64x32 photo to
    // compare with.
    act(R"({"action": "failNext", "operation": "loadPhotoForSize",
            "error": {"domain": "GKErrorDomain", "code": 3, "description": "The network is down."}})");
    Unity_LoadPhotoForSize(2, 1, "A:_ann");
    pump();
    const auto failure =
        platform::makeError("GKErrorDomain", 3, {{"NSLocalizedDescription", "The network is down."}});
    EXPECT_EQ((Strings{"lp SetHashCode(2)", "lp SetHashCode(2)",
                       logErrorLine(tag("loadPhotoForSize - Operation finished with an error."), failure),
                       "lp LoadPhotoForSizeCompleted(false)"}),
              timeline());
    // A failed request does not touch the stored photo, so the getters still describe the result
    // of request 1.
    EXPECT_EQ(64, Unity_GetLastPhotoForSizeLoadedPixelWidth());
    EXPECT_EQ(32, Unity_GetLastPhotoForSizeLoadedPixelHeight());
}

TEST_F(PhotoTest, ACompletionWithNeitherImageNorErrorClearsTheLastPhoto) {
    signedIn();
    Unity_LoadPhotoForSize(1, 1, "A:_ann");
    pump();
    GameCenterLocalPlayer::addPlayer(worldPlayer("A:_cat"), "cat");  // cat has no photo
    timeline();

    Unity_LoadPhotoForSize(2, 1, "cat");
    pump();
    // Without an image there is no LoadPhotoForSize event, yet the request counts as completed:
    // true means no error, not that a photo arrived.
    EXPECT_EQ((Strings{"lp SetHashCode(2)", "lp SetHashCode(2)", "lp LoadPhotoForSizeCompleted(true)"}),
              timeline());
    // Height is read before width, and the two lines below follow that order. The height getter's
    // line names it without the word "Pixel".
    EXPECT_EQ(0, Unity_GetLastPhotoForSizeLoadedPixelHeight());
    EXPECT_EQ(0, Unity_GetLastPhotoForSizeLoadedPixelWidth());
    EXPECT_EQ(
        (Strings{error("Unity_GetLastPhotoForSizeLoadedHeight - m_lastLoadedPhotoForSize is nil."),
                 error("Unity_GetLastPhotoForSizeLoadedPixelWidth - m_lastLoadedPhotoForSize is nil.")}),
        timeline());
}

TEST_F(PhotoTest, ACompletionAfterDeinitialiseStillReachesTheOldCallback) {
    signedIn();
    // A photo loaded before deinitialising goes with it.
    Unity_LoadPhotoForSize(4, 1, "A:_ann");
    pump();
    ASSERT_EQ(64, Unity_GetLastPhotoForSizeLoadedPixelWidth());
    Unity_DeinitialiseGameCenterLocalPlayer();
    initialise();
    timeline();
    EXPECT_EQ(0, Unity_GetLastPhotoForSizeLoadedPixelWidth());
    EXPECT_EQ(0, Unity_GetLastPhotoForSizeLoadedPixelHeight());
    EXPECT_EQ((Strings{error("Unity_GetLastPhotoForSizeLoadedPixelWidth - m_lastLoadedPhotoForSize is nil."),
                       error("Unity_GetLastPhotoForSizeLoadedHeight - m_lastLoadedPhotoForSize is nil.")}),
              timeline());
    // The handler's next run registers the local player again.
    act(R"({"action": "signIn"})");
    // Deinitialising dropped the registry but left the authenticate handler installed, so this run
    // puts "A:_ann" back; without it the request below would end in "Player not found".
    pump();
    timeline();

    Unity_LoadPhotoForSize(5, 1, "A:_ann");
    // Deinitialises while request 5 is still queued; the pump below then completes it with no
    // registry left.
    Unity_DeinitialiseGameCenterLocalPlayer();
    timeline();
    pump();
    EXPECT_EQ(
        (Strings{"lp SetHashCode(5)", "lp LoadPhotoForSize(...)", "lp LoadPhotoForSizeCompleted(true)"}),
        withPayloadsTaken(timeline()).events);
    // The photo was stored, but the getters answer only once initialised again.
    EXPECT_EQ(0, Unity_GetLastPhotoForSizeLoadedPixelWidth());
    EXPECT_EQ(Strings{notInitialised("Unity_GetLastPhotoForSizeLoadedPixelWidth")}, timeline());
    initialise();
    // Initialising does not clear the stored photo, so the late completion's result becomes
    // readable here.
    EXPECT_EQ(64, Unity_GetLastPhotoForSizeLoadedPixelWidth());
}

TEST_F(PhotoTest, OutstandingRequestsEachReannounceTheirHashCode) {
    signedIn();
    GameCenterLocalPlayer::addPlayer(worldPlayer("A:_bob"), "bob");
    Unity_LoadPhotoForSize(10, 1, "A:_ann");
    Unity_LoadPhotoForSize(20, 0, "bob");
    EXPECT_EQ((Strings{"lp SetHashCode(10)", "lp SetHashCode(20)"}), timeline());
    ASSERT_EQ(2, QZSim_PendingCount());

    // Runs Bob's request, the second in the queue, before Ann's, which remains at index 0. The
    // hash codes therefore come back as 20, then 10.
    ASSERT_TRUE(QZSim_RunPending(1));
    ASSERT_TRUE(QZSim_RunPending(0));
    EXPECT_EQ(
        (Strings{"lp SetHashCode(20)", "lp LoadPhotoForSize(...)", "lp LoadPhotoForSizeCompleted(true)",
                 "lp SetHashCode(10)", "lp LoadPhotoForSize(...)", "lp LoadPhotoForSizeCompleted(true)"}),
        withPayloadsTaken(timeline()).events);
    // The last completion decides the last photo.
    EXPECT_EQ(64, Unity_GetLastPhotoForSizeLoadedPixelWidth());
}

// A player whose photo is an image the platform holds without any representation or PNG encoding.
class BarePhotoPlayer : public platform::Player {
  public:
    // An image object that exists but can give no pixels and no bytes, unlike a null image.
    class BareImage : public platform::Image {
      public:
        std::vector<platform::ImageRepresentation> representations() const override { return {}; }
        std::optional<platform::Bytes> TIFFRepresentation() const override { return std::nullopt; }
        std::optional<platform::Bytes> PNGRepresentation() const override { return std::nullopt; }
    };
    std::optional<std::string> gamePlayerID() const override { return "A:_bare"; }
    std::optional<std::string> teamPlayerID() const override { return "T:_bare"; }
    std::optional<std::string> playerID() const override { return "G:bare"; }
    std::optional<std::string> alias() const override { return "bare"; }
    std::optional<std::string> displayName() const override { return "Bare"; }
    // Keeps the handler instead of calling it, so the test itself decides when and with what the
    // request completes.
    void loadPhotoForSize(int64_t photoSize, platform::ImageHandler completionHandler) override {
        requestedSize = photoSize;
        pending = std::move(completionHandler);
    }
    // Starts at -1 so that a request with size code 0 can be told from no request at all.
    int64_t requestedSize = -1;
    platform::ImageHandler pending;
};

TEST_F(PhotoTest, AnImageWithoutRepresentationsGivesAnEmptyPayloadAndZeroPixels) {
    // No sign-in here: a photo request needs the initialised module and a registry entry, nothing
    // more.
    initialise();
    auto bare = std::make_shared<BarePhotoPlayer>();
    GameCenterLocalPlayer::addPlayer(bare, "bare");
    timeline();
    Unity_LoadPhotoForSize(9, 0, "bare");
    ASSERT_TRUE(bare->pending);
    EXPECT_EQ(0, bare->requestedSize);  // the size code passes unchanged
    // Completes the request directly with an image and no error, so no pump is involved.
    bare->pending(std::make_shared<BarePhotoPlayer::BareImage>(), nullptr);
    // The LoadPhotoForSize event is sent even with an empty payload; it is left out when there is
    // no image at all.
    EXPECT_EQ((Strings{"lp SetHashCode(9)", "lp SetHashCode(9)", "lp LoadPhotoForSize()",
                       "lp LoadPhotoForSizeCompleted(true)"}),
              timeline());
    EXPECT_EQ(0, Unity_GetLastPhotoForSizeLoadedPixelWidth());
    EXPECT_EQ(0, Unity_GetLastPhotoForSizeLoadedPixelHeight());
    // The zeros come from a stored image without representations, so the "is nil" lines do not
    // appear.
    EXPECT_EQ(Strings{}, timeline());
}

}  // namespace
}  // namespace qztest
