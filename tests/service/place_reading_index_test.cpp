// The reading index gives, for any letters, exactly the places whose readings or initials begin
// with them (as the one-by-one matcher decides) and the places with Latin names: on the sample
// city's catalogue and on places with many polyphones, empty readings and Latin names.
#include <gtest/gtest.h>

#include <set>

#include "core/chinese_to_pinyin.hpp"
#include "service/place_catalog.hpp"
#include "service/place_reading_index.hpp"
#include "tests/service/service_test_support.hpp"

namespace {

std::vector<size_t> oneByOne(const std::vector<CatalogPlace>& places, std::string_view letters) {
  std::vector<size_t> found;
  for (size_t i = 0; i < places.size(); ++i) {
    const bool latin = places[i].name.find_first_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ") != std::string::npos;
    if (latin || ChineseToPinyin::anyPermutationHasPrefix(places[i].pinyin, letters) ||
        ChineseToPinyin::anyPermutationHasPrefix(places[i].initials, letters)) {
      found.push_back(i);
    }
  }
  return found;
}

CatalogPlace place(std::string name, std::string pinyin, std::string initials) {
  CatalogPlace p;
  p.name = std::move(name);
  p.pinyin = std::move(pinyin);
  p.initials = std::move(initials);
  return p;
}

TEST(PlaceReadingIndex, SampleCatalogueAsTheMatcher) {
  const MapService& service = sampleService();
  ASSERT_TRUE(service.placeSearch());
  const PlaceCatalog& catalog = service.placeSearch()->catalog();
  for (const char* letters : {"b", "bao", "baoh", "baohegongyuan", "bh", "bhgy", "h", "hf", "hefei", "z", "zh", "zhong",
                              "zgyh", "x", "xin", "q", "ydlz", "zzz", "baohegongyuanx"}) {
    EXPECT_EQ(catalog.readingIndex().candidatesForLetters(letters), oneByOne(catalog.places(), letters)) << letters;
  }
  EXPECT_TRUE(catalog.readingIndex().candidatesForLetters("").empty());
}

TEST(PlaceReadingIndex, PolyphonesLatinNamesAndTooManyCombinations) {
  const std::vector<CatalogPlace> places = {
      place("长安", "chang|zhang an", "c|z a"),
      place("KFC长江", "KFC chang|zhang jiang", "KFC c|z j"),
      // Seven characters of two readings each: 128 combinations, more than the index spells out.
      place("行行行行行行行", "xing|hang xing|hang xing|hang xing|hang xing|hang xing|hang xing|hang",
            "x|h x|h x|h x|h x|h x|h x|h"),
      place("", "", ""),
      place("一 二", "yi  er", "y  e"),  // a blank in the name: an empty unit between
      place("重庆", "zhong|chong qing", "z|c q"),
  };
  const PlaceReadingIndex index(places);
  for (const char* letters : {"c", "ch", "chang", "changa", "zhangan", "za", "ca", "cq", "kfc", "k", "changj", "xing",
                              "hangxingh", "hhhhhhh", "xhxhxhx", "xhxhxhxh", "yier", "ye", "y", "chongq", "zq", "q"}) {
    EXPECT_EQ(index.candidatesForLetters(letters), oneByOne(places, letters)) << letters;
  }
}

}  // namespace
