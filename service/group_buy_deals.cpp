/*
 * Builds an in-memory set of group-buy shops and deals from the place catalogue, then answers
 * lookups over it. The constructor does all the generating, in an order its steps depend on: first
 * a shop and its offers for each place of a selling category, then the vouchers shared by chain
 * branches, and last the district and category lists, which are tallied from the finished shops
 * and deals. Deals refer to shops by index into the shop list, and the query methods follow those
 * indexes. Figures come from a hash of catalogue text instead of a random source, so the same
 * catalogue gives the same deals.
 */
#include "service/group_buy_deals.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "core/coordinate_transformer.hpp"
#include "core/geodesic_distance.hpp"

namespace {

// The categories that sell deals, in the order the lists show them.
constexpr std::string_view kDealCategories[] = {"美食", "酒店", "购物", "景点"};
// About 2015-06-30, the deadline every deal counts from.
constexpr int64_t kDeadlineBase = 1435622400;

// The 32-bit FNV-1a hash: xor each byte in, then multiply, with unsigned arithmetic wrapping on
// overflow. It is written out here since std::hash promises no particular values, while the deals'
// figures must not change between runs or builds.
uint32_t fnv1a(std::string_view text) {
  uint32_t hash = 2166136261u;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 16777619u;
  }
  return hash;
}

// One generated deal before it gets an id, shops and sales figures. An empty description is
// allowed.
struct Offer {
  std::string title;
  std::string description;
  float listPrice;
  float price;
};

// The offers of one place of its category; each place's own figures come from its hash.
std::vector<Offer> offersOf(const CatalogPlace& place, uint32_t hash) {
  // The base lies between 40 and 199. Only the restaurant branch reads it; the other categories
  // take their figures from the hash directly.
  const float base = float(40 + hash % 160);
  std::vector<Offer> offers;
  if (place.category == "美食") {
    const float pair = std::round(base * 1.2f);
    offers.push_back({place.name + "双人套餐", "仅售" + std::to_string(int(pair * 0.6f)) + "元，价值" +
                                                  std::to_string(int(pair)) + "元双人套餐，节假日通用",
                      pair, std::round(pair * 0.6f)});
    // Doubling before rounding and halving after gives steps of half a yuan. With base 42 the list
    // price is 105, 105 × 0.68 is 71.4, doubled and rounded 143, so the price is 71.5.
    const float four = std::round(base * 2.5f);
    offers.push_back({place.name + "四人套餐", "四人聚餐，免费WiFi", four, std::round(four * 0.68f * 2) / 2});
    if (hash % 3 == 0) offers.push_back({place.name + "50元代金券", "", 50, 45.5f});
  } else if (place.category == "酒店") {
    // A night lists at 180 to 479. At 180 the room sells for 130 (129.6 rounded), and the
    // three-hour stay lists at 60 and sells for 45.25.
    const float night = 180 + float(hash % 300);
    offers.push_back({place.name + "标准间一晚", "含双早，可开发票", night, std::round(night * 0.72f)});
    offers.push_back({place.name + "钟点房3小时", "", std::round(night / 3), std::round(night / 4) + 0.25f});
  } else if (place.category == "购物") {
    offers.push_back({place.name + "100元代金券", "全场通用，不与其他优惠同享", 100, 88 + float(hash % 10)});
  } else if (place.category == "景点") {
    const float ticket = 20 + float(hash % 60);
    // Rounded to a tenth of a yuan: a ticket of 23 sells for 18.4.
    offers.push_back({place.name + "门票", "", ticket, std::round(ticket * 0.8f * 10) / 10});
  }
  return offers;
}

// The brands with branches across the city; a branch is named by its place and the brand
// ("包河麦当劳").
constexpr std::string_view kChains[] = {"肯德基", "麦当劳", "必胜客", "老乡鸡", "星巴克"};

// A place's chain, or nothing.
std::string chainOf(const CatalogPlace& place) {
  // Only the end of the name counts, so a place that merely begins with a brand or holds it in the
  // middle is treated as an independent shop.
  for (std::string_view brand : kChains) {
    if (place.name.ends_with(brand)) return std::string(brand);
  }
  return {};
}

}  // namespace

GroupBuyDeals::GroupBuyDeals(const PlaceCatalog& catalog) {
  const auto& districtAreas = catalog.districts();
  // On equal distances the district listed first wins, because only a strictly smaller distance
  // replaces it. A catalogue without districts yields an empty name.
  auto nearestDistrict = [&](ServerPoint point) {
    double best = std::numeric_limits<double>::max();
    std::string name;
    for (const CatalogArea& district : districtAreas) {
      const double metres = groundMetres(point, district.point);
      if (metres < best) {
        best = metres;
        name = district.name;
      }
    }
    return name;
  };

  std::map<std::string, std::vector<size_t>> chains;  // chain name → shops
  for (const CatalogPlace& place : catalog.places()) {
    if (std::find(std::begin(kDealCategories), std::end(kDealCategories), place.category) == std::end(kDealCategories)) {
      continue;
    }
    GroupBuyShop shop;
    // Ids start at 1 and are always the shop's index plus one. Deals store the index, while
    // clients see the id, so the two must not be mixed up.
    shop.id = int(shops_.size() + 1);
    shop.name = place.name;
    const std::string chain = chainOf(place);
    if (!chain.empty()) {
      shop.name = chain;
      // The brand is cut off by its byte length, which is exact because the name is known to end
      // with it: "包河麦当劳" leaves "包河" and the branch "(包河店)". A place named just like the brand
      // gets no branch.
      const std::string where = place.name.substr(0, place.name.size() - chain.size());
      if (!where.empty()) shop.branch = "(" + where + "店)";
    }
    shop.address = place.addr;
    shop.point = place.point;
    shop.district = nearestDistrict(place.point);
    shop.area = place.addr;
    shops_.push_back(shop);
    const size_t shopIndex = shops_.size() - 1;
    if (!chain.empty()) chains[chain].push_back(shopIndex);

    const uint32_t hash = fnv1a(place.uid + place.name);
    // Counts the place's offers from 1. It ends the deal id ("<uid>-1", "<uid>-2") and picks the
    // hash bits for the sales figure, so reordering the offers in offersOf changes which deal an
    // id names.
    int n = 0;
    for (Offer& offer : offersOf(place, hash)) {
      GroupBuyDeal deal;
      deal.id = place.uid + "-" + std::to_string(++n);
      deal.title = std::move(offer.title);
      deal.description = std::move(offer.description);
      deal.category = place.category;
      deal.subCategory = place.subCategory;
      deal.listPrice = offer.listPrice;
      deal.price = offer.price;
      deal.bought = int((hash >> (4 * n)) % 3000);
      // Between 0 and 179 whole days after the base, the same for all offers of one place.
      deal.deadline = kDeadlineBase + int64_t((hash >> 8) % 180) * 86400;
      deal.shops = {shopIndex};
      deals_.push_back(std::move(deal));
    }
  }
  // A voucher of each chain with several branches, valid at every one.
  for (const auto& [chain, branches] : chains) {
    // A chain with a single shop gets no voucher, so a voucher always has at least two shops.
    if (branches.size() < 2) continue;
    const GroupBuyShop& first = shops_[branches.front()];
    const uint32_t hash = fnv1a(chain);
    GroupBuyDeal deal;
    deal.id = "chain-" + std::to_string(hash % 100000);
    deal.title = chain + "全城通用100元代金券";
    deal.description = std::to_string(branches.size()) + "家门店通用";
    // Shops keep no category, so the voucher takes both levels from the first catalogue place at
    // the first branch's exact point.
    for (const CatalogPlace& place : catalog.places()) {
      if (place.point == first.point) {
        deal.category = place.category;
        deal.subCategory = place.subCategory;
        break;
      }
    }
    deal.listPrice = 100;
    deal.price = 85;
    deal.bought = int(3000 + hash % 5000);
    deal.deadline = kDeadlineBase + 90 * 86400;
    deal.shops = branches;
    deals_.push_back(std::move(deal));
  }

  // Districts with the business areas of their shops, busiest first, at most ten.
  for (const CatalogArea& district : districtAreas) {
    // The map orders areas by name and the stable sort keeps that order among equal counts, so
    // ties are cut at ten the same way on every run.
    std::map<std::string, int> counts;
    for (const GroupBuyShop& shop : shops_) {
      if (shop.district == district.name && !shop.area.empty()) ++counts[shop.area];
    }
    std::vector<std::pair<std::string, int>> ordered(counts.begin(), counts.end());
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    GroupBuyDistrict entry{district.name, {}};
    for (size_t i = 0; i < ordered.size() && i < 10; ++i) entry.areas.push_back(ordered[i].first);
    districts_.push_back(std::move(entry));
  }
  for (std::string_view name : kDealCategories) {
    GroupBuyCategory category{std::string(name), {}};
    for (const GroupBuyDeal& deal : deals_) {
      // A subcategory that only repeats its category is left out. The rest appear in the order the
      // deals first use them; a category without deals still gets an entry, with an empty list.
      if (deal.category != name || deal.subCategory.empty() || deal.subCategory == name) continue;
      if (std::find(category.subCategories.begin(), category.subCategories.end(), deal.subCategory) ==
          category.subCategories.end()) {
        category.subCategories.push_back(deal.subCategory);
      }
    }
    categories_.push_back(std::move(category));
  }
}

// A linear search over the deals. The pointer refers into this object's own list and must not
// outlive it; an unknown id gives null.
const GroupBuyDeal* GroupBuyDeals::dealWithId(std::string_view id) const {
  for (const GroupBuyDeal& deal : deals_) {
    if (deal.id == id) return &deal;
  }
  return nullptr;
}

// Areas come in the order of the deal's shops, not sorted by name.
std::vector<std::string> GroupBuyDeals::areasOf(const GroupBuyDeal& deal) const {
  std::vector<std::string> areas;
  for (size_t shop : deal.shops) {
    const std::string& name = shops_[shop].area;
    if (!name.empty() && std::find(areas.begin(), areas.end(), name) == areas.end()) areas.push_back(name);
  }
  return areas;
}

// The region is compared with both names exactly, so a caller need not say whether it means a
// district or a business area.
bool GroupBuyDeals::lies(const GroupBuyDeal& deal, std::string_view region) const {
  for (size_t shop : deal.shops) {
    if (shops_[shop].district == region || shops_[shop].area == region) return true;
  }
  return false;
}

// Shop points are in server coordinates and are converted to degrees before measuring. A deal
// without shops yields the largest double, so callers must pass at least one shop. The deal need
// not be a listed one: only its shop indexes are read.
double GroupBuyDeals::metresTo(const GroupBuyDeal& deal, double latitude, double longitude) const {
  double best = std::numeric_limits<double>::max();
  for (size_t index : deal.shops) {
    const GroupBuyShop& shop = shops_[index];
    const double metres = geodesicDistanceMeters(latitude, longitude, CoordinateTransformer::serverYToLatitude(shop.point.y),
                                                 CoordinateTransformer::serverXToLongitude(shop.point.x));
    best = std::min(best, metres);
  }
  return best;
}
