#pragma once
// The places' readings, indexed for searches by pinyin and by initials: every combination of a
// place's readings and of its initials is spelt out and sorted, so the places that some
// combination of which begins with the typed letters are one binary search and one run of
// entries away, however many places the city has. A place whose readings combine in more ways
// than kMaximumCombinations is kept aside and checked one by one
// (ChineseToPinyin::anyPermutationHasPrefix), which gives the same answer.
//
// Letters can also match a place by its name only when the name holds a Latin letter; those
// places are listed too, so a search by letters looks at the index's places and those alone.
//
// Read-only after construction; any thread.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct CatalogPlace;

class PlaceReadingIndex {
 public:
  static constexpr size_t kMaximumCombinations = 64;

  PlaceReadingIndex() = default;
  explicit PlaceReadingIndex(const std::vector<CatalogPlace>& places);

  // Ascending indices of the places that some combination of whose readings or initials begins
  // with `letters` (as ChineseToPinyin::anyPermutationHasPrefix tells), and of the places whose
  // name holds a Latin letter. Empty letters give no places.
  std::vector<size_t> candidatesForLetters(std::string_view letters) const;

 private:
  struct Entry {
    uint32_t offset = 0;  // into spellings_
    uint32_t length = 0;
    uint32_t place = 0;
  };
  struct Unlisted {
    size_t place = 0;
    std::string pinyin;
    std::string initials;
  };

  void add(size_t place, std::string_view pinyin, std::vector<std::string_view>& combinations);
  std::string_view spelling(const Entry& entry) const { return std::string_view(spellings_).substr(entry.offset, entry.length); }

  std::string spellings_;
  std::vector<Entry> entries_;  // by spelling, then place
  std::vector<Unlisted> unlisted_;
  std::vector<size_t> latinNames_;
};
