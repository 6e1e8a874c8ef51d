/*
 * Spells out the reading combinations of each place into one shared string and sorts entries that
 * point into it, so typed letters are answered by a binary search and a short run. Places with too
 * many combinations are matched directly on each query instead. The result is a list of candidates
 * that the caller still has to rank.
 */
#include "service/place_reading_index.hpp"

#include <algorithm>

#include "core/chinese_to_pinyin.hpp"
#include "service/place_catalog.hpp"

namespace {

// Keeps empty parts: empty text gives one empty part, so a place without pinyin ends up with a
// single empty combination.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    const size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

bool hasLatinLetter(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
}

// Every concatenation of one reading per unit ("bao he|huo" → "baohe", "baohuo"), or nothing
// when there are more than `limit`. Units are blank-separated, readings "|"-separated, exactly
// as the matcher reads them, so a key begins some combination here exactly when the matcher
// says the pinyin has it as a prefix.
bool combinations(std::string_view pinyin, size_t limit, std::vector<std::string>& out) {
  out.assign(1, std::string());
  for (std::string_view unit : split(pinyin, ' ')) {
    const auto readings = split(unit, '|');
    // Checked before building, so the list never outgrows the limit: six units of two readings
    // make 64 and pass, a seventh would make 128.
    if (out.size() * readings.size() > limit) return false;
    std::vector<std::string> next;
    next.reserve(out.size() * readings.size());
    for (const std::string& start : out) {
      for (std::string_view reading : readings) next.push_back(start + std::string(reading));
    }
    out = std::move(next);
  }
  return true;
}

}  // namespace

PlaceReadingIndex::PlaceReadingIndex(const std::vector<CatalogPlace>& places) {
  std::vector<std::string> spelt;
  for (size_t i = 0; i < places.size(); ++i) {
    const CatalogPlace& place = places[i];
    if (hasLatinLetter(place.name)) latinNames_.push_back(i);
    std::vector<std::string> all;
    // Both pinyin and initials must fit the limit; if either does not, the place goes wholly to
    // the unlisted ones and nothing of it is indexed.
    bool listed = combinations(place.pinyin, kMaximumCombinations, spelt);
    if (listed) all = spelt;
    listed = listed && combinations(place.initials, kMaximumCombinations, spelt);
    if (!listed) {
      unlisted_.push_back({i, place.pinyin, place.initials});
      continue;
    }
    all.insert(all.end(), spelt.begin(), spelt.end());
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    for (const std::string& combination : all) {
      if (combination.empty()) continue;  // begins with no letters
      // Entries hold offsets, not views, because the shared string may move as it grows.
      entries_.push_back({uint32_t(spellings_.size()), uint32_t(combination.size()), uint32_t(i)});
      spellings_ += combination;
    }
  }
  std::sort(entries_.begin(), entries_.end(), [this](const Entry& a, const Entry& b) {
    const std::string_view sa = spelling(a), sb = spelling(b);
    return sa != sb ? sa < sb : a.place < b.place;
  });
}

std::vector<size_t> PlaceReadingIndex::candidatesForLetters(std::string_view letters) const {
  std::vector<size_t> found;
  if (letters.empty()) return found;
  // Spellings that begin with the letters lie together in sorted order, starting at the first one
  // not less than the letters.
  auto entry = std::lower_bound(entries_.begin(), entries_.end(), letters,
                                [this](const Entry& e, std::string_view key) { return spelling(e) < key; });
  for (; entry != entries_.end() && spelling(*entry).starts_with(letters); ++entry) found.push_back(entry->place);
  for (const Unlisted& place : unlisted_) {
    if (ChineseToPinyin::anyPermutationHasPrefix(place.pinyin, letters) ||
        ChineseToPinyin::anyPermutationHasPrefix(place.initials, letters)) {
      found.push_back(place.place);
    }
  }
  // Added whatever the letters are, so these places may not fit at all.
  found.insert(found.end(), latinNames_.begin(), latinNames_.end());
  // Restores catalogue order and drops places reached through several combinations.
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return found;
}
