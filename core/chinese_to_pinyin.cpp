/*
 * Converts UTF-8 text to pinyin by table lookup and matches typed words against names through it.
 * Conversion writes "|" between readings and, with the separator on, blanks around units; the
 * static helpers split that form back apart. Matcher turns the typed word into one search key in
 * its constructor, then converts each name with all its readings and asks whether some choice of
 * them begins with the key. Both conversions need the blank separator, since units that run
 * together could not be split again.
 */
#include "core/chinese_to_pinyin.hpp"

#include "core/pinyin_reading_table.hpp"

namespace {

// Length of a UTF-8 character from its lead byte; 0 for a byte that cannot begin one.
size_t sequenceLength(uint8_t lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC0 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF7) return 4;
  // Longer forms are only measured so that they can be copied whole; pinyinForChinese looks up
  // three-byte characters alone.
  if (lead >= 0xF8 && lead <= 0xFB) return 5;
  if (lead == 0xFC || lead == 0xFD) return 6;
  return 0;
}

bool isContinuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }

// Yields at least one part: empty text gives one empty part, and "a||b" gives "a", "" and "b". The
// parts are views into `text` and must not outlive it.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    const size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return parts;
}

// Keeps the bars, so "hang|xing" becomes "h|x" and pinyinForChinese can still cut after the first
// reading.
std::string firstLetters(std::string_view entry) {
  std::string letters;
  for (std::string_view reading : split(entry, '|')) {
    if (!letters.empty()) letters += '|';
    if (!reading.empty()) letters += reading.front();
  }
  return letters;
}

std::string cleanTypedWord(std::string_view word) {
  // The system's pinyin keyboard puts U+2006 between syllables.
  static constexpr std::string_view kSixPerEmSpace = "\xE2\x80\x86";
  std::string cleaned;
  for (size_t i = 0; i < word.size();) {
    // Near the end substr returns fewer than three bytes, which compare unequal, so no separate
    // bounds check is needed.
    if (word.substr(i, kSixPerEmSpace.size()) == kSixPerEmSpace) {
      cleaned += ' ';
      i += kSixPerEmSpace.size();
    } else {
      cleaned += word[i++];
    }
  }
  const size_t first = cleaned.find_first_not_of(' ');
  // A word of blanks alone becomes empty, and Matcher::matches then accepts every name.
  if (first == std::string::npos) return {};
  const size_t last = cleaned.find_last_not_of(' ');
  return cleaned.substr(first, last - first + 1);
}

}  // namespace

std::string ChineseToPinyin::pinyinForChinese(std::string_view text) const {
  if (text.empty()) return std::string(text);
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<uint8_t>(text[i]);
    const size_t length = sequenceLength(lead);
    // The length check must come before the continuation bytes are read. What was converted up to
    // here is still returned.
    if (length == 0 || i + length > text.size()) break;
    bool complete = true;
    for (size_t k = 1; k < length; ++k) complete = complete && isContinuation(static_cast<uint8_t>(text[i + k]));
    if (!complete) break;
    std::string_view entry;
    if (length == 3) {
      // E4 B8 AD gives 0x4000 | 0xE00 | 0x2D = U+4E2D. The masks also remove the sign extension of
      // bytes above 0x7F where char is signed.
      const char32_t point = (char32_t(lead & 0x0F) << 12) | (char32_t(text[i + 1] & 0x3F) << 6) |
                             char32_t(text[i + 2] & 0x3F);
      entry = pinyinReadingTableEntry(point);
    }
    if (entry.empty()) {
      out.append(text.substr(i, length));
      i += length;
      continue;
    }
    // A blank goes in front only after copied text that lacks one; between two converted
    // characters the blank written after the first already serves. A converted character between
    // "a" and "b" thus gives "a", blank, pinyin, blank, "b".
    if (blankSeparator_ && !out.empty()) {
      const char last = out.back();
      if (last != '\t' && last != '\n' && last != '\r' && last != ' ') out += ' ';
    }
    std::string written = firstLetterOnly_ ? firstLetters(entry) : std::string(entry);
    if (!polyphone_) written = written.substr(0, written.find('|'));
    out += written;
    if (blankSeparator_) out += ' ';
    i += length;
  }
  // Drops the blank added after a final converted character, but keeps one that the text itself
  // ends with.
  if (out.size() >= 2 && out.back() == ' ' && text.back() != ' ') out.pop_back();
  return out;
}

bool ChineseToPinyin::isPinyinUnitPolyphoneEqualToUnit(std::string_view a, std::string_view b) {
  if (a.data() == b.data() && a.size() == b.size()) return true;
  for (std::string_view readingA : split(a, '|')) {
    for (std::string_view readingB : split(b, '|')) {
      if (readingA == readingB) return true;
    }
  }
  return false;
}

// The test runs one way: "zh" is a prefix of "chong|zhong", not the reverse. An empty `a` has one
// empty reading, which begins everything.
bool ChineseToPinyin::isPinyinUnitPolyphonePrefixOfUnit(std::string_view a, std::string_view b) {
  if (a.data() == b.data() && a.size() == b.size()) return true;
  for (std::string_view readingA : split(a, '|')) {
    for (std::string_view readingB : split(b, '|')) {
      if (readingB.starts_with(readingA)) return true;
    }
  }
  return false;
}

// "a|b c|d" gives "ac", "ad", "bc", "bd". The limit is applied after each unit, so the list never
// grows beyond it, and a limit of 1 joins the first reading of every unit.
std::vector<std::string> ChineseToPinyin::permutationOfPolyphone(std::string_view pinyin, size_t limit) {
  std::vector<std::string> list;
  bool first = true;
  for (std::string_view unit : split(pinyin, ' ')) {
    const auto readings = split(unit, '|');
    if (first) {
      for (std::string_view reading : readings) {
        if (list.size() < limit) list.emplace_back(reading);
      }
      first = false;
      continue;
    }
    std::vector<std::string> next;
    for (const std::string& prefix : list) {
      for (std::string_view reading : readings) {
        if (next.size() >= limit) break;
        next.push_back(prefix + std::string(reading));
      }
    }
    list = std::move(next);
  }
  return list;
}

bool ChineseToPinyin::anyPermutationHasPrefix(std::string_view pinyin, std::string_view key) {
  if (key.empty()) return true;
  const auto units = split(pinyin, ' ');
  // reachable[k]: some combination of the units so far spells key[0, k) (k < key.size()), or
  // already covers the whole key (k == key.size()). At most units × key length steps.
  std::vector<char> reachable(key.size() + 1, 0);
  reachable[0] = 1;
  for (std::string_view unit : units) {
    std::vector<char> next(key.size() + 1, 0);
    // A covered key stays covered, as further units only lengthen the combination.
    next[key.size()] = reachable[key.size()];
    for (size_t k = 0; k < key.size(); ++k) {
      if (!reachable[k]) continue;
      const std::string_view rest = key.substr(k);
      for (std::string_view reading : split(unit, '|')) {
        if (reading.size() >= rest.size()) {
          if (reading.starts_with(rest)) next[key.size()] = 1;
        } else if (rest.starts_with(reading)) {
          // For key "xia" and units "xi an", "xi" marks position 2, then "an" begins with the
          // remaining "a" and covers the key. An empty reading leaves the position where it was.
          next[k + reading.size()] = 1;
        }
      }
    }
    reachable = std::move(next);
  }
  return reachable[key.size()] != 0;
}

// Polyphone stays off here, so a typed Chinese character contributes only its first reading.
// Combinations drop blanks, so "bei jing" and "beijing" give the same key.
ChineseToPinyin::Matcher::Matcher(std::string_view word) : cleanedWord_(cleanTypedWord(word)) {
  ChineseToPinyin converter;
  converter.setBlankSeparator(true);
  // The key is the first combination of the word's readings: a typed "|" separates readings, so
  // "bei|x" looks for "bei".
  const auto first = permutationOfPolyphone(converter.pinyinForChinese(cleanedWord_), 1);
  searchKey_ = first.empty() ? std::string() : first.front();
}

bool ChineseToPinyin::Matcher::matches(std::string_view name) const {
  // Accepts text typed just as the name is written, without converting the name.
  if (name.starts_with(cleanedWord_)) return true;
  ChineseToPinyin converter;
  converter.setBlankSeparator(true);
  converter.setPolyphone(true);
  return anyPermutationHasPrefix(converter.pinyinForChinese(name), searchKey_);
}
