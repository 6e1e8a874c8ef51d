#pragma once
// The sample city's group-buy deals, made from its places: every restaurant, hotel, shop and
// sight of the place catalogue offers deals of its kind, and the chains with several branches
// offer one voucher valid at all of them. A deal lies in the district nearest to its shops and
// in the business areas named after their streets. Prices, sales and deadlines follow from the
// place's id alone, so every run answers alike.
//
// Read-only after construction; any thread.
#include <cstdint>
#include <string>
#include <vector>

#include "service/place_catalog.hpp"

struct GroupBuyShop {
  int id = 0;  // the business number
  std::string name;
  std::string branch;
  std::string address;
  ServerPoint point;
  std::string district;
  std::string area;  // business area: the street it lies on
};

struct GroupBuyDeal {
  std::string id;
  std::string title;
  std::string description;
  std::string category;     // level 1: "美食"
  std::string subCategory;  // level 2: "火锅"
  float listPrice = 0;
  float price = 0;
  int bought = 0;
  int64_t deadline = 0;  // seconds since 1970
  std::vector<size_t> shops;  // into GroupBuyDeals::shops()
};

struct GroupBuyDistrict {
  std::string name;
  std::vector<std::string> areas;
};

struct GroupBuyCategory {
  std::string name;
  std::vector<std::string> subCategories;
};

class GroupBuyDeals {
 public:
  // The offline city table's number of the sample city, as the app sends it.
  static constexpr std::string_view kSampleCityId = "5";

  explicit GroupBuyDeals(const PlaceCatalog& catalog);

  const std::vector<GroupBuyDeal>& deals() const { return deals_; }
  const std::vector<GroupBuyShop>& shops() const { return shops_; }
  const std::vector<GroupBuyDistrict>& districts() const { return districts_; }
  const std::vector<GroupBuyCategory>& categories() const { return categories_; }

  const GroupBuyDeal* dealWithId(std::string_view id) const;
  // The business areas of the deal's shops, each once.
  std::vector<std::string> areasOf(const GroupBuyDeal& deal) const;
  // Whether one of the deal's shops lies in the district or business area.
  bool lies(const GroupBuyDeal& deal, std::string_view region) const;
  // Metres from a position to the deal's nearest shop.
  double metresTo(const GroupBuyDeal& deal, double latitude, double longitude) const;

 private:
  std::vector<GroupBuyShop> shops_;
  std::vector<GroupBuyDeal> deals_;
  std::vector<GroupBuyDistrict> districts_;
  std::vector<GroupBuyCategory> categories_;
};
