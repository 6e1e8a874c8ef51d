/*
 * Writes dates as text and reads them back, both by a pattern of repeated letters and literal
 * text. The two directions share one tokenizer: formatting prints each token from the local time's
 * fields, while parsing consumes the text token by token, collects the fields and builds the date
 * only after everything has matched. Month and weekday names are English, but the parser also
 * takes the Chinese morning and afternoon markers. Conversions through the local zone share a lock
 * with the override that changes that zone.
 */
#include "platform/foundation/date_format.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <vector>

#include "platform/foundation/never_destroyed.hpp"

namespace platform {
namespace {

constexpr const char* kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                       "July",    "August",   "September", "October", "November", "December"};
constexpr const char* kWeekdayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

struct Token {
  char letter = 0;  // 0 for literal text
  // The length of the letter's run, which selects width or form: for July, M gives 7, MM gives 07,
  // MMM gives Jul and MMMM gives July.
  int count = 0;
  std::string literal;
};

bool isPatternLetter(char c) { return std::string_view("yYMdHhkKmsSaEZ").find(c) != std::string_view::npos; }
// parseDate uses this to see where digit fields touch, as in yyyyMMdd, and so must be cut by their
// counts.
bool isNumericLetter(char c) { return std::string_view("yYMdHhkKmsS").find(c) != std::string_view::npos; }

// Splits a pattern into letter runs and literals. "hh 'o''clock'" becomes the field h with count 2
// and the single literal " o'clock": quotes are dropped, and a doubled quote stands for one
// apostrophe.
std::vector<Token> tokenize(std::string_view pattern) {
  std::vector<Token> tokens;
  auto appendLiteral = [&tokens](std::string_view text) {
    // Neighbouring literal pieces join into one token.
    if (tokens.empty() || tokens.back().letter != 0) tokens.push_back(Token{});
    tokens.back().literal.append(text);
  };
  for (size_t i = 0; i < pattern.size();) {
    char c = pattern[i];
    if (c == '\'') {
      if (i + 1 < pattern.size() && pattern[i + 1] == '\'') {
        appendLiteral("'");
        i += 2;
        continue;
      }
      size_t end = i + 1;
      std::string quoted;
      while (end < pattern.size()) {
        if (pattern[end] == '\'') {
          if (end + 1 < pattern.size() && pattern[end + 1] == '\'') {
            quoted += '\'';
            end += 2;
            continue;
          }
          break;
        }
        quoted += pattern[end++];
      }
      appendLiteral(quoted);
      // Steps over the closing quote. Without one, the quoted text runs to the end of the pattern
      // and this index, one past the end, stops the loop.
      i = end + 1;
    } else if (isPatternLetter(c)) {
      size_t end = i;
      while (end < pattern.size() && pattern[end] == c) ++end;
      tokens.push_back(Token{c, static_cast<int>(end - i), {}});
      i = end;
    } else {
      // Goes byte by byte; the bytes of a multi-byte character come together again because
      // neighbouring literals are joined.
      appendLiteral(pattern.substr(i, 1));
      ++i;
    }
  }
  return tokens;
}

// Local time goes through the C library, whose zone comes from TZ; the override changes TZ, so
// conversions and the override share one lock.
struct ZoneState {
  std::mutex mutex;
  // Needed beside originalTZ, whose empty state after saving means that TZ was not set at all.
  bool savedOriginal = false;
  std::optional<std::string> originalTZ;
};

ZoneState& zoneState() {
  static NeverDestroyed<ZoneState> state;
  return state.get();
}

std::tm localTime(std::time_t seconds) {
  std::lock_guard lock(zoneState().mutex);
  std::tm fields{};
  localtime_r(&seconds, &fields);
  return fields;
}

std::time_t fromLocalTime(std::tm fields) {
  std::lock_guard lock(zoneState().mutex);
  // Lets mktime decide whether daylight saving time applies to this local time.
  fields.tm_isdst = -1;
  return std::mktime(&fields);
}

// The digits are a minimum without the sign, and nothing is cut off: 7 with 2 gives 07, 2024 with
// 1 gives 2024, -5 with 2 gives -05.
std::string zeroPadded(long long number, int digits) {
  bool negative = number < 0;
  std::string text = std::to_string(negative ? -number : number);
  if (static_cast<int>(text.size()) < digits) text.insert(0, static_cast<size_t>(digits) - text.size(), '0');
  return negative ? "-" + text : text;
}

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month must be 1 to 12, as it indexes the table; parseDate tests that first.
int daysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

// The year that owns the Sunday-based week holding this day: the week of 1 January is week 1.
int weekYear(const std::tm& fields) {
  int year = fields.tm_year + 1900;
  int daysInYear = isLeapYear(year) ? 366 : 365;
  // The left side is the day number of the Saturday ending this week; past the year's end, the
  // week holds the next 1 January. In a leap year whose 31 December is a Tuesday, 365 + 4 = 369
  // reaches 366, so that day belongs to the next year.
  return fields.tm_yday + (6 - fields.tm_wday) >= daysInYear ? year + 1 : year;
}

// Works in whole minutes: -12600 seconds are 210 minutes, written -0330 or -03:30.
std::string zoneOffset(long offsetSeconds, bool withColon) {
  char sign = offsetSeconds < 0 ? '-' : '+';
  long magnitude = std::labs(offsetSeconds) / 60;
  return std::string(1, sign) + zeroPadded(magnitude / 60, 2) + (withColon ? ":" : "") + zeroPadded(magnitude % 60, 2);
}

std::string formatField(const Token& token, const std::tm& fields, double fraction) {
  int hour = fields.tm_hour;
  switch (token.letter) {
    case 'y': {
      int year = fields.tm_year + 1900;
      // Two letters give the last two digits; other counts give the full year, padded to at least
      // that width.
      return token.count == 2 ? zeroPadded(year % 100, 2) : zeroPadded(year, token.count);
    }
    case 'Y': {
      int year = weekYear(fields);
      return token.count == 2 ? zeroPadded(year % 100, 2) : zeroPadded(year, token.count);
    }
    case 'M':
      if (token.count >= 4) return kMonthNames[fields.tm_mon];
      if (token.count == 3) return std::string(kMonthNames[fields.tm_mon], 3);
      return zeroPadded(fields.tm_mon + 1, token.count);
    case 'd': return zeroPadded(fields.tm_mday, token.count);
    case 'H': return zeroPadded(hour, token.count);
    // The four hour letters differ in range: midnight is 0 for H, 24 for k, 12 for h and 0 for K,
    // and 13 o'clock is 13, 13, 1 and 1.
    case 'k': return zeroPadded(hour == 0 ? 24 : hour, token.count);
    case 'h': return zeroPadded(hour % 12 == 0 ? 12 : hour % 12, token.count);
    case 'K': return zeroPadded(hour % 12, token.count);
    case 'm': return zeroPadded(fields.tm_min, token.count);
    case 's': return zeroPadded(fields.tm_sec, token.count);
    case 'S': {
      // Cuts instead of rounding, so 0.9996 with SSS gives 999 and never has to carry into the
      // seconds. Beyond nine digits the text is filled with zeros.
      double scaled = std::floor(fraction * std::pow(10.0, std::min(token.count, 9)));
      std::string digits = zeroPadded(static_cast<long long>(scaled), std::min(token.count, 9));
      return digits + std::string(static_cast<size_t>(std::max(token.count - 9, 0)), '0');
    }
    case 'a': return hour < 12 ? "AM" : "PM";
    case 'E':
      return token.count >= 4 ? kWeekdayNames[fields.tm_wday] : std::string(kWeekdayNames[fields.tm_wday], 3);
    case 'Z': return zoneOffset(fields.tm_gmtoff, token.count == 5);
    default: return std::string(static_cast<size_t>(token.count), token.letter);
  }
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    // The casts matter because tolower is undefined for negative values, which bytes outside ASCII
    // have where char is signed.
    if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i]))) {
      return false;
    }
  }
  return true;
}

// Matches one of the names (full or three-letter) at the start of text; returns its index.
std::optional<int> matchName(std::string_view text, const char* const* names, int count, size_t& consumed) {
  for (int i = 0; i < count; ++i) {
    std::string_view full(names[i]);
    // The full name goes first: for "March" the short form would match too, but leave "ch" behind
    // to fail against the next token.
    for (std::string_view candidate : {full, full.substr(0, 3)}) {
      if (startsWithIgnoringCase(text, candidate)) {
        consumed = candidate.size();
        return i;
      }
    }
  }
  return std::nullopt;
}

}  // namespace

std::string formatDate(Date date, std::string_view pattern) {
  // Rounding down keeps the fraction from being negative before 1970: -0.25 splits into -1 and
  // 0.75.
  double whole = std::floor(date.secondsSince1970);
  std::tm fields = localTime(static_cast<std::time_t>(whole));
  double fraction = date.secondsSince1970 - whole;
  std::string out;
  for (const Token& token : tokenize(pattern)) {
    out += token.letter == 0 ? token.literal : formatField(token, fields, fraction);
  }
  return out;
}

// Returns nothing at the first mismatch. Fields missing from the pattern keep their starting
// values, midnight on 1 January 1970, and a field given twice takes its last value.
std::optional<Date> parseDate(std::string_view text, std::string_view pattern) {
  std::vector<Token> tokens = tokenize(pattern);
  int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  // Kept apart until the end, because the morning or afternoon marker may stand before or after
  // the hour.
  std::optional<int> hour12;
  std::optional<bool> afternoon;
  std::optional<long> offsetSeconds;
  double fraction = 0;
  size_t at = 0;
  for (size_t k = 0; k < tokens.size(); ++k) {
    const Token& token = tokens[k];
    std::string_view rest = text.substr(at);
    if (token.letter == 0) {
      if (!rest.starts_with(token.literal)) return std::nullopt;
      at += token.literal.size();
      continue;
    }
    if (token.letter == 'a') {
      if (startsWithIgnoringCase(rest, "AM") || startsWithIgnoringCase(rest, "PM")) {
        afternoon = std::tolower(static_cast<unsigned char>(rest[0])) == 'p';
        at += 2;
      } else if (rest.starts_with("上午") || rest.starts_with("下午")) {
        afternoon = rest.starts_with("下午");
        // Both Chinese markers have the same length in bytes, so one size serves for either.
        at += std::string_view("上午").size();
      } else {
        return std::nullopt;
      }
      continue;
    }
    if ((token.letter == 'M' && token.count >= 3) || token.letter == 'E') {
      size_t consumed = 0;
      // A weekday name must be present and is consumed, but has no influence on the resulting
      // date.
      auto index = token.letter == 'M' ? matchName(rest, kMonthNames, 12, consumed)
                                       : matchName(rest, kWeekdayNames, 7, consumed);
      if (!index) return std::nullopt;
      if (token.letter == 'M') month = *index + 1;
      at += consumed;
      continue;
    }
    if (token.letter == 'Z') {
      if (rest.size() < 5 || (rest[0] != '+' && rest[0] != '-')) return std::nullopt;
      // Both +hhmm and +hh:mm are accepted, whatever the letter count in the pattern.
      bool colon = rest.size() >= 6 && rest[3] == ':';
      std::string_view hh = rest.substr(1, 2);
      std::string_view mm = rest.substr(colon ? 4 : 3, 2);
      if (mm.size() < 2) return std::nullopt;
      for (char c : std::string(hh) + std::string(mm)) {
        if (c < '0' || c > '9') return std::nullopt;
      }
      long minutes = ((hh[0] - '0') * 10 + (hh[1] - '0')) * 60 + (mm[0] - '0') * 10 + (mm[1] - '0');
      // For -03:30, 210 minutes times -60 gives -12600 seconds.
      offsetSeconds = (rest[0] == '-' ? -60 : 60) * minutes;
      at += colon ? 6 : 5;
      continue;
    }
    // A numeric field: exactly its count of digits when it abuts another numeric field.
    bool adjacent = (k + 1 < tokens.size() && isNumericLetter(tokens[k + 1].letter)) ||
                    (k > 0 && isNumericLetter(tokens[k - 1].letter));
    // For yyyyMMdd and "20240309" the counts cut 2024, 03 and 09; otherwise the year would swallow
    // all eight digits. A field standing alone takes what digits there are, so H reads 9 and 09
    // alike, and the limit of nine keeps the value within an int.
    size_t maximum = adjacent ? static_cast<size_t>(token.count) : 9;
    size_t digits = 0;
    long value = 0;
    while (digits < maximum && digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') {
      value = value * 10 + (rest[digits] - '0');
      ++digits;
    }
    if (digits == 0 || (adjacent && digits != maximum)) return std::nullopt;
    at += digits;
    switch (token.letter) {
      case 'y':
      // A two-letter year with exactly two digits falls in 2000 to 2099; otherwise the number is
      // taken as written.
      case 'Y': year = token.count == 2 && digits == 2 ? 2000 + static_cast<int>(value) : static_cast<int>(value); break;
      case 'M': month = static_cast<int>(value); break;
      case 'd': day = static_cast<int>(value); break;
      case 'H': hour = static_cast<int>(value); break;
      case 'k': hour = value == 24 ? 0 : static_cast<int>(value); if (value < 1 || value > 24) return std::nullopt; break;
      case 'h': hour12 = static_cast<int>(value); if (value < 1 || value > 12) return std::nullopt; break;
      case 'K': hour12 = static_cast<int>(value); if (value > 11) return std::nullopt; break;
      case 'm': minute = static_cast<int>(value); break;
      case 's': second = static_cast<int>(value); break;
      // The number of digits sets the scale: "5" is 0.5 and "050" is 0.05.
      case 'S': fraction = static_cast<double>(value) / std::pow(10.0, static_cast<double>(digits)); break;
      default: break;
    }
  }
  // Text left over after the last token is a mismatch too.
  if (at != text.size()) return std::nullopt;
  // A 12-hour value overrides a 24-hour one. The remainder turns 12 AM into 0 and 12 PM into 12;
  // without a marker the morning is assumed. A 24-hour value below 12 is also moved by an
  // afternoon marker, so 3 becomes 15.
  if (hour12) hour = *hour12 % 12 + (afternoon.value_or(false) ? 12 : 0);
  else if (afternoon && *afternoon && hour < 12) hour += 12;
  // The month is tested before daysInMonth uses it as an index.
  if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59 || second > 59) {
    return std::nullopt;
  }
  std::tm fields{};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  // With an offset in the text, the fields are read as UTC and the offset is taken off: 08:00
  // +0800 on 1 January 1970 is 28800 - 28800 = 0. Without one, they are local time.
  std::time_t seconds = offsetSeconds ? timegm(&fields) - *offsetSeconds : fromLocalTime(fields);
  return Date(static_cast<double>(seconds) + fraction);
}

void setTimeZoneOverrideForTesting(std::optional<std::string> zoneName) {
  ZoneState& state = zoneState();
  std::lock_guard lock(state.mutex);
  // Only the first call saves TZ, since later it may hold an override. The value is copied because
  // setenv can invalidate what getenv returned.
  if (!state.savedOriginal) {
    if (const char* original = std::getenv("TZ")) state.originalTZ = original;
    state.savedOriginal = true;
  }
  // No name means going back to the saved zone, or to no TZ if there was none.
  const std::optional<std::string>& wanted = zoneName ? zoneName : state.originalTZ;
  if (wanted) {
    setenv("TZ", wanted->c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  // Makes the C library take up the new TZ now, as localtime_r need not read it again by itself.
  tzset();
}

}  // namespace platform
