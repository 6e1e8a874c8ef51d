/*
 * Turns the text typed so far into a short ranked list of places, as JSON. The request's text is
 * trimmed and, if it consists of letters, reduced to lower-case letters that pick candidates from
 * the catalogue's reading index; other text is tried against every name. Each candidate gets a
 * rank, and the best few are sorted out by rank, name length, distance and catalogue order. The
 * service keeps a reference to the catalogue, which must outlive it, and changes nothing while
 * answering.
 */
#include "service/place_suggestion_handler.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "core/chinese_to_pinyin.hpp"
#include "core/coordinate_transformer.hpp"
#include "platform/foundation/json.hpp"
#include "platform/foundation/text.hpp"

namespace {

// The values are the sort order: a smaller one comes first in the list, so a new kind of match
// must be numbered by how good it is.
enum SuggestionRank : int { kSuggestWholeName = 0, kSuggestNameStart = 1, kSuggestPinyin = 2, kSuggestInitials = 3 };

// The typed letters in lower case without blanks; empty when the text holds anything else.
std::string typedLetters(std::string_view text) {
  // "Kx D" gives "kxd", while "kx1" or any Chinese text gives an empty string, which callers take
  // as "not a reading". Setting bit 0x20 lowers an ASCII capital and leaves a small letter as it
  // is.
  std::string letters;
  for (char c : text) {
    if (c == ' ') continue;
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return {};
    letters += char(c | 0x20);
  }
  return letters;
}

// The tests run from best to worst, so a place that fits in several ways gets its best rank.
// Without letters the readings are not tried at all.
std::optional<SuggestionRank> rankOf(const CatalogPlace& place, std::string_view keyword, std::string_view letters) {
  if (place.name == keyword) return kSuggestWholeName;
  if (place.name.starts_with(keyword)) return kSuggestNameStart;
  if (letters.empty()) return std::nullopt;
  if (ChineseToPinyin::anyPermutationHasPrefix(place.pinyin, letters)) return kSuggestPinyin;
  if (ChineseToPinyin::anyPermutationHasPrefix(place.initials, letters)) return kSuggestInitials;
  return std::nullopt;
}

// The middle of "x0,y0,x1,y1", when it reads as four numbers.
std::optional<ServerPoint> middleOf(const std::string* bounds) {
  // The first three numbers end at a comma and the fourth takes the rest of the text. The sums are
  // made in 64 bits, so two large 32-bit coordinates cannot overflow; "100,200,300,600" gives
  // (200, 400).
  if (!bounds) return std::nullopt;
  int64_t v[4];
  size_t start = 0;
  for (int i = 0; i < 4; ++i) {
    const size_t end = i < 3 ? bounds->find(',', start) : bounds->size();
    if (end == std::string::npos) return std::nullopt;
    const auto number = parseDecimal(std::string_view(*bounds).substr(start, end - start),
                                     std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
    if (!number) return std::nullopt;
    v[i] = *number;
    start = end + 1;
  }
  return ServerPoint{static_cast<int32_t>((v[0] + v[2]) / 2), static_cast<int32_t>((v[1] + v[3]) / 2)};
}

ServiceAnswer suggestionAnswer(const platform::Value& root) {
  const auto text = platform::writeJSON(root);
  if (!text.ok()) return ServiceAnswer::dataError("the answer has no JSON form");
  const std::string& json = text.value();
  return ServiceAnswer::ok("application/json; charset=utf-8", std::vector<uint8_t>(json.begin(), json.end()));
}

platform::Value answerWith(platform::Value detail) {
  return platform::Value::dictionary(
      {{"info", platform::Value::dictionary({{"error", 0}, {"type", 5}})}, {"detail", std::move(detail)}});
}

}  // namespace

ServiceAnswer PlaceSuggestionService::answer(const ServiceRequest& request) const {
  const std::string* keyword = request.value("wd");
  const std::string* city = request.value("c");
  if (!keyword || !city) return ServiceAnswer::badRequest("a suggestion needs wd and c");
  const std::string text = platform::trimWhitespaceAndNewlines(*keyword);
  // An empty text has to leave here, since every name starts with it and the whole catalogue would
  // match.
  if (text.empty() || !catalog_.isSampleCity(*city)) return suggestionAnswer(answerWith(platform::Value::array()));

  const std::string letters = typedLetters(text);
  const std::optional<ServerPoint> middle = middleOf(request.value("b"));
  // One match, kept as an index so that the place itself is not copied. The name length counts
  // bytes, not characters.
  struct Found {
    size_t index;
    SuggestionRank rank;
    size_t nameLength;
    double metres;
  };
  std::vector<Found> found;
  const auto& places = catalog_.places();
  // Letters fit only the places the reading index gives; other text is looked for in every name.
  const std::vector<size_t> candidates = letters.empty() ? std::vector<size_t>() : catalog_.readingIndex().candidatesForLetters(letters);
  const size_t count = letters.empty() ? places.size() : candidates.size();
  for (size_t k = 0; k < count; ++k) {
    // With letters, k walks the candidate list and has to be translated into a place index;
    // without them k is the place index itself.
    const size_t i = letters.empty() ? k : candidates[k];
    const auto rank = rankOf(places[i], text, letters);
    if (!rank) continue;
    // A plain straight line in server units, without the latitude scale, because it serves only to
    // order places. Without a rectangle it is 0 for all, and the catalogue order decides.
    const double metres = middle ? std::hypot(double(places[i].point.x - middle->x), double(places[i].point.y - middle->y)) : 0;
    found.push_back({i, *rank, places[i].name.size(), metres});
  }
  // Only the entries that are shown get sorted; those behind them stay in no particular order and
  // are not read.
  const size_t shown = std::min(found.size(), kMaximumEntries);
  std::partial_sort(found.begin(), found.begin() + static_cast<ptrdiff_t>(shown), found.end(),
                    [](const Found& a, const Found& b) {
                      if (a.rank != b.rank) return a.rank < b.rank;
                      if (a.nameLength != b.nameLength) return a.nameLength < b.nameLength;
                      if (a.metres != b.metres) return a.metres < b.metres;
                      // The index is unique, so no two entries compare equal and the same request
                      // gives the same order, though partial_sort is not stable.
                      return a.index < b.index;
                    });
  platform::Value detail = platform::Value::array();
  for (size_t i = 0; i < shown; ++i) {
    const CatalogPlace& place = places[found[i].index];
    // A nonzero poitype marks a transit stop, which changes both the type number and the key that
    // holds the address.
    const bool stop = place.poitype != 0;
    platform::Value entry = platform::Value::dictionary(
        {{"uid", place.uid},
         {"name", place.name},
         {"type", stop ? 4 : 0},
         {stop ? "place" : "addr", place.addr},
         {"city", platform::Value::dictionary({{"cname", catalog_.city().name}})},
         {"pointx", CoordinateTransformer::serverXToLongitude(place.point.x)},
         {"pointy", CoordinateTransformer::serverYToLatitude(place.point.y)}});
    detail.push(std::move(entry));
  }
  return suggestionAnswer(answerWith(std::move(detail)));
}
