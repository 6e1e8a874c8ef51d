#pragma once
// Chinese text to toneless pinyin, and matching of what a user types (characters or pinyin
// letters) against the names of local items. Characters with several readings match by any of
// them. Readings come from the built-in table (pinyin_reading_table.hpp).
//
// A pinyin unit is what one character becomes: one reading or, with polyphone on, all readings
// joined by "|". A pinyin string is units separated by single blanks.
//
// Any thread; one converter object per thread.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class ChineseToPinyin {
 public:
  // Most combinations permutationOfPolyphone produces; a name with many polyphones stops there.
  static constexpr size_t kMaximumPermutations = 4096;

  // Only the initial letter of each reading.
  bool firstLetterOnly() const { return firstLetterOnly_; }
  void setFirstLetterOnly(bool on) { firstLetterOnly_ = on; }
  // A blank between a character's pinyin and its neighbours.
  bool blankSeparator() const { return blankSeparator_; }
  void setBlankSeparator(bool on) { blankSeparator_ = on; }
  // All readings of a character, joined by "|"; otherwise only the first.
  bool polyphone() const { return polyphone_; }
  void setPolyphone(bool on) { polyphone_ = on; }

  // Characters from U+4E00 to U+9FA5 become pinyin; everything else is copied. Conversion stops
  // at bytes that are not UTF-8 (a cut or invalid character).
  std::string pinyinForChinese(std::string_view text) const;

  // Whether some reading of `a` equals some reading of `b`.
  static bool isPinyinUnitPolyphoneEqualToUnit(std::string_view a, std::string_view b);
  // Whether some reading of `b` begins with some reading of `a`.
  static bool isPinyinUnitPolyphonePrefixOfUnit(std::string_view a, std::string_view b);

  // Every combination of readings, without blanks, first unit's readings varying slowest; at most
  // `limit` of them.
  static std::vector<std::string> permutationOfPolyphone(std::string_view pinyin,
                                                         size_t limit = kMaximumPermutations);
  // Whether some combination of readings of `pinyin` begins with `key`, found without listing
  // the combinations.
  static bool anyPermutationHasPrefix(std::string_view pinyin, std::string_view key);

  // The items whose name begins with the word, or any of whose pinyin readings begins with the
  // word's pinyin, in the order given. An empty word matches every item. `name` gives an item's
  // display name.
  template <typename Item, typename NameOf>
  static std::vector<Item> pinyinMatchWord(std::string_view word, const std::vector<Item>& items, NameOf name) {
    if (word.empty()) return items;
    const Matcher matcher(word);
    std::vector<Item> matches;
    for (const Item& item : items) {
      if (matcher.matches(name(item))) matches.push_back(item);
    }
    return matches;
  }

  // The prepared form of one typed word.
  class Matcher {
   public:
    explicit Matcher(std::string_view word);
    bool matches(std::string_view name) const;

   private:
    std::string cleanedWord_;
    std::string searchKey_;
  };

 private:
  bool firstLetterOnly_ = false;
  bool blankSeparator_ = false;
  bool polyphone_ = false;
};
