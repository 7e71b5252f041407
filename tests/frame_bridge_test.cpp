// The host bridge: string arguments and results, the two message channels with their registration,
// sends on an event channel, and the hash-code text that opens every request.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#ifdef __APPLE__
#include <malloc/malloc.h>
#else
#include <malloc.h>
#endif

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "QZMacCore.h"
#include "QZMacCore/CoreUtilities.h"
#include "support/ParamName.h"
#include "support/Timeline.h"

#if defined(__SANITIZE_ADDRESS__)
// GCC announces AddressSanitizer through the macro tested above, while Clang answers through
// __has_feature. Either way this flag makes resultBytes expect an exact allocation size rather
// than a lower bound.
#define QZ_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The __has_feature call sits in its own nested #if because a preprocessor without it cannot parse
// the call, even behind a defined() test on the same line.
#define QZ_TEST_ASAN 1
#endif
#endif

namespace {

using qztest::Timeline;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Second callbacks, to tell a replaced registration from the one that replaced it.
void otherCloudMessage(const char* objectName, const char* methodName, const char* message) {
    // The text is built before the frees below, since it reads both heap copies. The method name
    // is left alone because sendCloud passes the exported constant there, which is not a heap
    // block.
    Timeline::get().add(std::string("cloud2 ") + objectName + "." + methodName + "(" + message + ")");
    std::free(const_cast<char*>(objectName));
    std::free(const_cast<char*>(message));
}

// Unlike the cloud callback this one frees nothing: sendAccount passes the stored name's own
// buffer and string literals, so the pointers are only borrowed for the call.
void otherAccountMessage(const char* objectName, const char* methodName, const char* message) {
    Timeline::get().add(std::string("account2 ") + objectName + "." + methodName + "(" + message + ")");
}

// Cloud messages carry two heap copies that the receiver owns, as the cloud bridge sends them.
void sendCloud(const std::string& object, const std::string& message) {
    // Ownership passes to the registered callback, so use this helper only while one is
    // registered. With none, the copies would leak, which is why the dropped-message tests send by
    // hand and free the copies themselves.
    qz::UnitySendMessage(qz::MarshallString(object), QZCloud_CloudDidChange, qz::MarshallString(message));
}

void sendAccount(const char* message) {
    // The object name is read from the plug-in's stored registration at each send, so the recorded
    // line shows which name the last QZLoginCallback left there.
    qz::UnitySendAccountMessage(qz::login::s_gameObjectName.c_str(), "OnLoadAccountPlayerNames", message);
}

// Reading timeline() also empties it, so an expectation covers only what was recorded since the
// previous reading. That is how IsEmpty can follow a list of lines within one test.
class HostBridge : public qztest::PluginTest {};

TEST_F(HostBridge, ExportedConstantsNameTheCloudMessageAndTheLoginErrorDomain) {
    EXPECT_STREQ(QZCloud_CloudDidChange, "Native_CloudDidChange");
    EXPECT_STREQ(ERROR_DOMAIN_QZLOGIN, "QZLoginErrorDomain");
}

TEST_F(HostBridge, CloudMessagesGoToTheLatestRegistrationAndAreDroppedWithoutOne) {
    // Before any registration the message is lost; the two copies are freed here since nobody took them.
    char* object = qz::MarshallString(std::string_view("Cloud"));
    char* message = qz::MarshallString(std::string_view("{}"));
    qz::UnitySendMessage(object, QZCloud_CloudDidChange, message);
    std::free(object);
    std::free(message);
    EXPECT_THAT(timeline(), IsEmpty());

    ConnectCallback(&Timeline::cloudMessage);
    sendCloud("Cloud", "one");
    ConnectCallback(&otherCloudMessage);
    sendCloud("Cloud", "two");
    // Going back to the first callback shows that a registration replaces the earlier one and does
    // not add to it: "three" appears once, and only under "cloud".
    ConnectCallback(&Timeline::cloudMessage);
    sendCloud("Cloud", "three");
    EXPECT_THAT(timeline(), ElementsAre("cloud Cloud.Native_CloudDidChange(one)",
                                        "cloud2 Cloud.Native_CloudDidChange(two)",
                                        "cloud Cloud.Native_CloudDidChange(three)"));

    // Null unregisters. No receiver takes the next two copies, so they still belong to the test
    // after the send.
    ConnectCallback(nullptr);
    object = qz::MarshallString(std::string_view("Cloud"));
    message = qz::MarshallString(std::string_view("dropped"));
    qz::UnitySendMessage(object, QZCloud_CloudDidChange, message);
    std::free(object);
    std::free(message);
    EXPECT_THAT(timeline(), IsEmpty());
}

TEST_F(HostBridge, MessageChannelsForwardThePointersUnchanged) {
    // Static because a lambda that converts to a plain function pointer cannot capture locals.
    static const char* seen[3];
    ConnectCallback([](const char* o, const char* m, const char* s) {
        seen[0] = o;
        seen[1] = m;
        seen[2] = s;
    });
    // Local arrays have addresses of their own, and EXPECT_EQ on char pointers compares addresses,
    // not text, so a copy with equal content would fail. The callbacks must not free these
    // pointers, as they are not heap blocks.
    const char object[] = "o", method[] = "m", message[] = "s";
    qz::UnitySendMessage(object, method, message);
    EXPECT_EQ(seen[0], object);
    EXPECT_EQ(seen[1], method);
    EXPECT_EQ(seen[2], message);

    QZLoginCallback("Login", [](const char* o, const char* m, const char* s) {
        seen[0] = o;
        seen[1] = m;
        seen[2] = s;
    });
    // The null method name must arrive as null. The slot still holds the cloud call's pointer, so
    // finding null there also proves that the account callback ran.
    qz::UnitySendAccountMessage(object, nullptr, message);
    EXPECT_EQ(seen[0], object);
    EXPECT_EQ(seen[1], nullptr);
    EXPECT_EQ(seen[2], message);
}

TEST_F(HostBridge, TheCloudAndAccountChannelsAreSeparate) {
    ConnectCallback(&Timeline::cloudMessage);
    // Lost although a cloud callback is registered: an account message does not fall back to the
    // other channel.
    sendAccount("lost");
    QZLoginCallback("Login", &Timeline::accountMessage);
    // Clearing the cloud callback must leave the login registration in place, so "heard" still
    // arrives while the cloud message after it is dropped.
    ConnectCallback(nullptr);
    sendAccount("heard");
    char* object = qz::MarshallString(std::string_view("Cloud"));
    char* message = qz::MarshallString(std::string_view("lost"));
    qz::UnitySendMessage(object, QZCloud_CloudDidChange, message);
    std::free(object);
    std::free(message);
    EXPECT_THAT(timeline(), ElementsAre("account Login.OnLoadAccountPlayerNames(heard)"));
}

TEST_F(HostBridge, ASecondLoginRegistrationReplacesBothNameAndCallback) {
    sendAccount("before any registration");
    QZLoginCallback("FirstObject", &Timeline::accountMessage);
    sendAccount("one");
    QZLoginCallback("SecondObject", &otherAccountMessage);
    sendAccount("two");
    EXPECT_THAT(timeline(), ElementsAre("account FirstObject.OnLoadAccountPlayerNames(one)",
                                        "account2 SecondObject.OnLoadAccountPlayerNames(two)"));

    // Null drops the messages again; the name is kept as given.
    QZLoginCallback("ThirdObject", nullptr);
    sendAccount("dropped");
    EXPECT_THAT(timeline(), IsEmpty());
    EXPECT_EQ(qz::login::s_gameObjectName, "ThirdObject");
}

TEST_F(HostBridge, ALoginRegistrationWithANullOrInvalidNameUsesTheEmptyName) {
    QZLoginCallback(nullptr, &Timeline::accountMessage);
    sendAccount("null name");
    // The byte 0xff never occurs in valid UTF-8. It voids the whole name, so the line starts with
    // an empty object name and not with "Bad".
    QZLoginCallback("Bad\xff", &Timeline::accountMessage);
    sendAccount("invalid name");
    EXPECT_THAT(timeline(), ElementsAre("account .OnLoadAccountPlayerNames(null name)",
                                        "account .OnLoadAccountPlayerNames(invalid name)"));
}

TEST_F(HostBridge, EventsOnAChannelNeverInitialisedAreDroppedWithoutACall) {
    HostEventCallback empty = nullptr;
    qz::SendEvent(empty, "SetHashCode", "1");
    EXPECT_THAT(timeline(), IsEmpty());
}

TEST_F(HostBridge, EventsReachTheSlotsCallbackWithNameAndPayload) {
    HostEventCallback slot = &Timeline::leaderboardEvent;
    qz::SendEvent(slot, "SetHashCode", qz::HashCodeText(-30));
    qz::SendEvent(slot, "LoadLeaderboardsStarted", "");
    // The slot is read when sending: a later value is the one used.
    slot = &Timeline::localPlayerEvent;
    qz::SendEvent(slot, "AuthenticateHandler", "true");
    slot = nullptr;
    qz::SendEvent(slot, "AuthenticateHandler", "false");
    EXPECT_THAT(timeline(), ElementsAre("lb SetHashCode(-30)", "lb LoadLeaderboardsStarted()",
                                        "lp AuthenticateHandler(true)"));
}

TEST_F(HostBridge, EventPayloadsAreNeverNull) {
    // Static for the captureless lambda, and null at first so that a callback that never ran fails
    // too. The pointer may refer to a temporary that is gone after the send, so it is only
    // compared with null, never read.
    static const char* payload = nullptr;
    qz::SendEvent([](const char*, const char* p) { payload = p; }, "LoadLeaderboardsStarted", std::string());
    ASSERT_NE(payload, nullptr);
}

TEST(HashCodeText, IsSignedDecimalWithoutLeadingZeros) {
    EXPECT_EQ(qz::HashCodeText(-1), "-1");
    EXPECT_EQ(qz::HashCodeText(0), "0");
    EXPECT_EQ(qz::HashCodeText(-30), "-30");
    EXPECT_EQ(qz::HashCodeText(7), "7");
    // The minimum has no positive counterpart in 32 bits, so a conversion that negates first and
    // then prints digits would overflow here.
    EXPECT_EQ(qz::HashCodeText(std::numeric_limits<int32_t>::min()), "-2147483648");
    EXPECT_EQ(qz::HashCodeText(std::numeric_limits<int32_t>::max()), "2147483647");
}

// One row of the conversion table: a label for the output, the raw C string as the host would pass
// it (possibly null), and the text expected from it.
struct Argument {
    const char* what;
    const char* bytes;
    std::string text;
};

// GoogleTest finds this overload through the argument's namespace and prints the label in place of
// the struct's contents.
void PrintTo(const Argument& c, std::ostream* os) {
    *os << c.what;
}

class StringArgument : public ::testing::TestWithParam<Argument> {};

TEST_P(StringArgument, BecomesThePluginsOwnText) {
    EXPECT_EQ(qz::NSStringFromUnityString(GetParam().bytes), GetParam().text);
}

// Null and empty both give an empty text. The multi-byte row mixes sequences of two, three and
// four bytes. One bad sequence empties the whole result: "abc" followed by 0xff gives "", not
// "abc".
INSTANTIATE_TEST_SUITE_P(
    Table, StringArgument,
    ::testing::Values(Argument{"null", nullptr, ""}, Argument{"empty", "", ""},
                      Argument{"ASCII", "abc", "abc"},
                      Argument{"multi-byte", "\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8f\x86",
                               "\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8f\x86"},
                      Argument{"stops at the NUL", "ab\0cd", "ab"}, Argument{"invalid byte", "abc\xff", ""},
                      Argument{"truncated sequence", "caf\xc3", ""}, Argument{"overlong", "\xc0\xaf", ""},
                      Argument{"surrogate", "\xed\xa0\x80", ""},
                      // Invalid bytes after the NUL are never read.
                      Argument{"invalid after the NUL", "ok\0\xff", "ok"}),
    qztest::PrintedName{});

// The bytes of a string result, NUL included, after checking the allocation is exactly that size
// where the allocator can tell (under AddressSanitizer and on Windows it reports the requested size).
std::string resultBytes(char* result, size_t expectedSize) {
    // Building a std::string from a null pointer is undefined, so null becomes a marker that no
    // expected value equals.
    if (result == nullptr) return "<NULL>";
#ifdef _WIN32
    // The Windows C runtime's heap keeps the requested size.
    const size_t usable = _msize(result);
#elif defined(__APPLE__)
    const size_t usable = malloc_size(result);
#else
    const size_t usable = malloc_usable_size(result);
#endif
#if defined(QZ_TEST_ASAN) || defined(_WIN32)
    EXPECT_EQ(usable, expectedSize);
#else
    // Ordinary allocators round requests up, so a 3-byte request may report more usable bytes.
    // Only a result that is too small can be detected here.
    EXPECT_GE(usable, expectedSize);
#endif
    // The explicit length keeps the final NUL in the comparison; the one-argument constructor
    // would stop before it. The buffer is freed next, so callers must not touch the pointer again.
    std::string bytes(result, expectedSize);
    std::free(result);
    return bytes;
}

TEST(MarshallString, CopiesTheBytesAndTheNULIntoAFreshBufferOfExactlyThatSize) {
    EXPECT_EQ(resultBytes(qz::MarshallString(std::string_view("")), 1), std::string("\0", 1));
    EXPECT_EQ(resultBytes(qz::MarshallString(std::string_view("ab")), 3), std::string("ab\0", 3));
    // Sizes count bytes, not characters: this single character takes three bytes, and the NUL
    // makes four.
    EXPECT_EQ(resultBytes(qz::MarshallString(std::string_view("\xe2\x82\xac")), 4),
              std::string("\xe2\x82\xac\0", 4));
    EXPECT_EQ(resultBytes(qz::MarshallString(std::optional<std::string>("ab")), 3), std::string("ab\0", 3));
}

TEST(MarshallString, StopsAtAnEmbeddedNUL) {
    // The view is five bytes long, yet the copy ends at the first NUL: two letters and a
    // terminator make 3. In the next line the NUL comes first, which leaves just the terminator.
    EXPECT_EQ(resultBytes(qz::MarshallString(std::string_view("ab\0cd", 5)), 3), std::string("ab\0", 3));
    EXPECT_EQ(resultBytes(qz::MarshallString(std::string_view("\0x", 2)), 1), std::string("\0", 1));
}

TEST(MarshallString, TakesStdStringsAndCStringsAlike) {
    EXPECT_EQ(resultBytes(qz::MarshallString(std::string("ab")), 3), std::string("ab\0", 3));
    EXPECT_EQ(resultBytes(qz::MarshallString(std::string("ab\0cd", 5)), 3), std::string("ab\0", 3));
    EXPECT_EQ(resultBytes(qz::MarshallString("ab"), 3), std::string("ab\0", 3));
    // The variable gives the null the type const char*, so the C string form is the one tested.
    const char* nothing = nullptr;
    EXPECT_EQ(qz::MarshallString(nothing), nullptr);
}

TEST(MarshallString, GivesNullForAnAbsentTextAndAFreshCopyOnEveryCall) {
    // An absent text gives null, whereas an empty one gives a one-byte buffer holding the NUL, so
    // the receiver can tell them apart.
    EXPECT_EQ(qz::MarshallString(std::optional<std::string>()), nullptr);
    const std::string text = "same";
    char* first = qz::MarshallString(text);
    // Both copies stay allocated until they have been compared. If the first were freed earlier,
    // the allocator could hand out the same address again.
    char* second = qz::MarshallString(text);
    EXPECT_NE(first, second);
    EXPECT_NE(first, text.c_str());
    EXPECT_STREQ(first, "same");
    EXPECT_STREQ(second, "same");
    std::free(first);
    std::free(second);
}

TEST_F(HostBridge, TheSystemVersionIsAskedAfreshAtEveryCall) {
    struct Step {
        const char* version;
        bool at10146, at1015, at10155, at11;
    };
    // Parts compare as numbers, so 10.9.9 is below 10.14.6 although "9" sorts after "1" as text. A
    // missing part counts as zero, as "10.15" passes for 10.15.0. The low version follows 14.4.0
    // so that an answer kept from an earlier step would fail.
    for (const Step& step :
         {Step{"10.14.5", false, false, false, false}, Step{"10.14.6", true, false, false, false},
          Step{"10.15", true, true, false, false}, Step{"10.15.4", true, true, false, false},
          Step{"10.15.5", true, true, true, false}, Step{"10.16", true, true, true, false},
          Step{"11.0.0", true, true, true, true}, Step{"14.4.0", true, true, true, true},
          Step{"10.9.9", false, false, false, false}}) {
        act(std::string(R"({"action": "setSystemVersion", "version": ")") + step.version + "\"}");
        EXPECT_EQ(qz::IsSystemAtLeast(10, 14, 6), step.at10146) << step.version;
        EXPECT_EQ(qz::IsSystemAtLeast(10, 15, 0), step.at1015) << step.version;
        EXPECT_EQ(qz::IsSystemAtLeast(10, 15, 5), step.at10155) << step.version;
        EXPECT_EQ(qz::IsMacOS11OrLater(), step.at11) << step.version;
    }
    EXPECT_THAT(timeline(), IsEmpty());
}

TEST(Split, CutsAtEverySeparatorAndKeepsEmptyPieces) {
    EXPECT_EQ(qz::Split("a,,b", ","), (std::vector<std::string>{"a", "", "b"}));
    // The number of pieces is one more than the number of separators found, so an empty text still
    // yields one empty piece.
    EXPECT_EQ(qz::Split("", ","), (std::vector<std::string>{""}));
    EXPECT_EQ(qz::Split(",", ","), (std::vector<std::string>{"", ""}));
    // A longer separator matches only as a whole: the single colon stays inside "b:c", and the
    // trailing "::" leaves an empty last piece.
    EXPECT_EQ(qz::Split("a::b:c::", "::"), (std::vector<std::string>{"a", "b:c", ""}));
    // An empty separator cuts nothing and returns the text as one piece.
    EXPECT_EQ(qz::Split("a,b", ""), (std::vector<std::string>{"a,b"}));
    EXPECT_EQ(qz::Split("abab", "ab"), (std::vector<std::string>{"", "", ""}));
}

}  // namespace
