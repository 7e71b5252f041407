// Naming a leaderboard by text: the leaderboard properties join, its split, the equality between a
// platform leaderboard and split fields, and the finds over the two leaderboard caches.

#include <cctype>
#include <cmath>
#include <limits>
#include <string_view>

#include "QZMacCore/CoreUtilities.h"
#include "QZMacCore/Format.h"
#include "QZMacCore/GameCenterLeaderboard.h"
#include "platform/Numbers.h"

namespace qz {

namespace {

// The number of pieces the split reads: up to the group identifier before macOS 11.0, up to the
// duration from 11.0 on.
constexpr size_t kPiecesBeforeMacOS11 = 4;
constexpr size_t kPiecesFromMacOS11 = 7;

// The platform's plain number text of a double (NSNumber's stringValue): 604800, 0.5, 1e+20. As
// printf's %.16g in the C locale: the host may have set one whose decimal separator is not a point.
std::string numberText(double value) {
    std::string text;
    platform::appendGeneral(text, value, 16);
    return text;
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// NSString integerValue: leading white space, an optional sign, then decimal digits; 0 when no digit
// follows; saturates on overflow.
int64_t integerValue(std::string_view text) {
    size_t at = 0;
    while (at < text.size() && isSpace(text[at])) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    // Accumulated negatively so that the minimum is reachable.
    int64_t value = 0;
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        const int digit = text[at] - '0';
        if (value < (kMin + digit) / 10) return negative ? kMin : std::numeric_limits<int64_t>::max();
        value = value * 10 - digit;
    }
    if (negative) return value;
    return value == kMin ? std::numeric_limits<int64_t>::max() : -value;
}

// NSString doubleValue: leading white space, then a decimal number with optional fraction and
// exponent; 0 when the text does not start with one; ±HUGE_VAL on overflow. Read without the locale.
double doubleValue(std::string_view text) {
    size_t at = 0;
    while (at < text.size() && isSpace(text[at])) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    const size_t start = at;
    size_t mantissaDigits = 0;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) ++at, ++mantissaDigits;
    if (at < text.size() && text[at] == '.') {
        ++at;
        while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) ++at, ++mantissaDigits;
    }
    if (mantissaDigits == 0) return 0;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        size_t exponent = at + 1;
        if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-')) ++exponent;
        if (exponent < text.size() && std::isdigit(static_cast<unsigned char>(text[exponent]))) {
            at = exponent;
            while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) ++at;
        }
    }
    // Out of range it is already what NSString gives: HUGE_VAL past the largest double, 0 below
    // the smallest.
    const double value = platform::parseNumber(text.substr(start, at - start)).value;
    return negative ? -value : value;
}

// d = the leaderboard's date minus the given one; a leaderboard without the date measures 0, an
// absent given date counts from the reference date. The window is one-sided because the join keeps
// whole seconds only; NaN fails.
bool isWithinDateWindow(platform::OptionalDate leaderboardDate, platform::OptionalDate dateToCompare) {
    const double d = leaderboardDate ? *leaderboardDate - dateToCompare.value_or(0.0) : 0.0;
    return d >= 0.0 && d < 1.0;
}

// What the format writes for an absent value, and so what the join holds for an absent title.
constexpr const char* kAbsentText = "(null)";

platform::LeaderboardPtr lookUp(const std::optional<LeaderboardCache>& cache,
                                const std::string& leaderboardID) {
    if (!cache) return nullptr;
    const auto found = cache->find(leaderboardID);
    return found == cache->end() ? nullptr : found->second;
}

}  // namespace

const platform::ISO8601DateFormatter& GameCenterLeaderboard::getDateFormatter() {
    if (!m_leaderboardDateFormatter) m_leaderboardDateFormatter.emplace();
    return *m_leaderboardDateFormatter;
}

std::optional<std::string> GameCenterLeaderboard::leaderboardID(const platform::LeaderboardPtr& leaderboard) {
    if (!leaderboard) return std::nullopt;
    return IsMacOS11OrLater() ? leaderboard->baseLeaderboardID() : leaderboard->identifier();
}

std::string GameCenterLeaderboard::leaderboardToPropertiesJoinToIdentifyLeaderboard(
    const platform::LeaderboardPtr& leaderboard) {
    if (!leaderboard) return {};
    const std::string groupIdentifier = leaderboard->groupIdentifier().value_or("");
    std::optional<std::string> leaderboardIDText;
    std::optional<std::string> typeText;
    std::optional<std::string> startDateText;
    std::optional<std::string> nextStartDateText;
    std::optional<std::string> durationText;
    if (IsMacOS11OrLater()) {
        const platform::ISO8601DateFormatter& formatter = getDateFormatter();
        startDateText = formatter.stringFromDate(leaderboard->startDate());
        nextStartDateText = formatter.stringFromDate(leaderboard->nextStartDate());
        durationText = numberText(leaderboard->duration());
        typeText = std::to_string(leaderboard->type());
        leaderboardIDText = leaderboard->baseLeaderboardID();
    } else {
        leaderboardIDText = leaderboard->identifier();
    }
    // An absent separator is written like any other absent value.
    const std::optional<std::string>& separator = m_gameCenterLeaderboardSeparator;
    return format("%@%@%@%@%@%@%@%@%@%@%@%@%@", leaderboardIDText, separator, leaderboard->title(), separator,
                  typeText, separator, groupIdentifier, separator, startDateText, separator,
                  nextStartDateText, separator, durationText);
}

void GameCenterLeaderboard::splitPropertiesJoinToIdentifyLeaderboard(
    const std::string& propertiesJoin, std::optional<std::string>& baseLeaderboardID,
    std::optional<std::string>& title, int64_t& type, std::optional<std::string>& groupIdentifier,
    platform::OptionalDate& startDate, platform::OptionalDate& nextStartDate, double& duration) {
    // Without a separator nothing is cut: the whole join is one piece.
    const std::vector<std::string> pieces =
        Split(propertiesJoin, m_gameCenterLeaderboardSeparator.value_or(""));
    const bool fromMacOS11 = IsMacOS11OrLater();
    if (pieces.size() < (fromMacOS11 ? kPiecesFromMacOS11 : kPiecesBeforeMacOS11)) {
        // Too few pieces name no leaderboard: without an ID and a title the equality never holds.
        baseLeaderboardID.reset();
        title.reset();
        return;
    }
    baseLeaderboardID = pieces[0];
    title = pieces[1];
    if (pieces[3].empty()) {
        groupIdentifier.reset();
    } else {
        groupIdentifier = pieces[3];
    }
    if (!fromMacOS11) return;
    type = integerValue(pieces[2]);
    const platform::ISO8601DateFormatter& formatter = getDateFormatter();
    startDate = formatter.dateFromString(pieces[4]);
    nextStartDate = formatter.dateFromString(pieces[5]);
    duration = doubleValue(pieces[6]);
}

bool GameCenterLeaderboard::isLeaderboardEqual(
    const platform::LeaderboardPtr& leaderboard, const std::optional<std::string>& baseLeaderboardIDToCompare,
    const std::optional<std::string>& titleToCompare, int64_t typeToCompare,
    const std::optional<std::string>& groupIdentifierToCompare, platform::OptionalDate startDateToCompare,
    platform::OptionalDate nextStartDateToCompare, double durationToCompare) {
    if (!leaderboard || !baseLeaderboardIDToCompare || !titleToCompare) return false;
    // The texts compare as the join writes them, so that every leaderboard a load reports is found
    // again through its own join: an absent title is written (null), an absent group identifier
    // and an empty one both as the empty field.
    const bool isTitleEqual = leaderboard->title().value_or(kAbsentText) == *titleToCompare;
    const bool isGroupEqual =
        leaderboard->groupIdentifier().value_or("") == groupIdentifierToCompare.value_or("");
    if (!isTitleEqual || !isGroupEqual) return false;
    if (!IsMacOS11OrLater()) {
        const std::optional<std::string> identifier = leaderboard->identifier();
        return identifier && *identifier == *baseLeaderboardIDToCompare;
    }
    // A date the formatter cannot write stands in the join as (null), like an absent one.
    const platform::ISO8601DateFormatter& formatter = getDateFormatter();
    const auto isDateEqual = [&formatter](platform::OptionalDate date, platform::OptionalDate dateToCompare) {
        if (!dateToCompare && date && !formatter.stringFromDate(date)) return true;
        return isWithinDateWindow(date, dateToCompare);
    };
    const std::optional<std::string> baseLeaderboardID = leaderboard->baseLeaderboardID();
    return baseLeaderboardID && *baseLeaderboardID == *baseLeaderboardIDToCompare &&
           leaderboard->type() == typeToCompare &&
           isDateEqual(leaderboard->startDate(), startDateToCompare) &&
           isDateEqual(leaderboard->nextStartDate(), nextStartDateToCompare) &&
           std::fabs(leaderboard->duration() - durationToCompare) < 1.0;
}

platform::LeaderboardPtr GameCenterLeaderboard::findLeaderboardEqual(
    bool& isPreviousOccurrence, const std::optional<std::string>& baseLeaderboardID,
    const std::optional<std::string>& titleToCompare, int64_t typeToCompare,
    const std::optional<std::string>& groupIdentifierToCompare, platform::OptionalDate startDateToCompare,
    platform::OptionalDate nextStartDateToCompare, double durationToCompare) {
    isPreviousOccurrence = false;
    if (!baseLeaderboardID) return nullptr;
    // The previous occurrence first: it shares its ID with the current leaderboard, and the dates decide.
    if (platform::LeaderboardPtr previous = lookUp(m_loadedPreviousOccurrence, *baseLeaderboardID);
        isLeaderboardEqual(previous, baseLeaderboardID, titleToCompare, typeToCompare,
                           groupIdentifierToCompare, startDateToCompare, nextStartDateToCompare,
                           durationToCompare)) {
        isPreviousOccurrence = true;
        return previous;
    }
    if (platform::LeaderboardPtr loaded = lookUp(m_loadedLeaderboards, *baseLeaderboardID);
        isLeaderboardEqual(loaded, baseLeaderboardID, titleToCompare, typeToCompare, groupIdentifierToCompare,
                           startDateToCompare, nextStartDateToCompare, durationToCompare)) {
        return loaded;
    }
    return nullptr;
}

platform::LeaderboardPtr GameCenterLeaderboard::findLeaderboardEqual(const std::string& propertiesJoin) {
    bool isPreviousOccurrence = false;
    return findLeaderboardEqual(isPreviousOccurrence, propertiesJoin);
}

platform::LeaderboardPtr GameCenterLeaderboard::findLeaderboardEqual(bool& isPreviousOccurrence,
                                                                     const std::string& propertiesJoin) {
    std::optional<std::string> baseLeaderboardID;
    std::optional<std::string> title;
    int64_t type = 0;
    std::optional<std::string> groupIdentifier;
    platform::OptionalDate startDate;
    platform::OptionalDate nextStartDate;
    double duration = 0;
    splitPropertiesJoinToIdentifyLeaderboard(propertiesJoin, baseLeaderboardID, title, type, groupIdentifier,
                                             startDate, nextStartDate, duration);
    return findLeaderboardEqual(isPreviousOccurrence, baseLeaderboardID, title, type, groupIdentifier,
                                startDate, nextStartDate, duration);
}

}  // namespace qz
