/*
 * Answers group-buy requests from the generated deals, by two separate routes. A posted packet is
 * checked by handles(), decoded by answer(), passed by its command string to one of the private
 * methods, and their encoded record is wrapped in a reply packet. A GET-style path goes to
 * answerPath(), which draws a deal's icon or composes its page. The routes are joined by the links
 * the first writes into its replies: they start with the base address and must keep the path
 * shapes the second parses. Failures show at three levels: an HTTP error for bytes that are no
 * such packet, a code in the packet head for an unknown command, and an error number in the reply
 * record for a bad command body.
 */
#include "service/group_buy_handler.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <span>

#include "core/serialization/package_exchange.hpp"
#include "deals/protocol/tuan_records.hpp"
#include "platform/graphics/bitmap_context.hpp"
#include "platform/graphics/font.hpp"
#include "platform/graphics/image.hpp"
#include "platform/graphics/text.hpp"
#include "core/html_escape.hpp"

namespace {

// The width; the height is three quarters of it, so icons are 80 by 60.
constexpr double kIconSize = 80;

// Only a view of the same bytes, so the body must stay alive while the span is used.
std::span<const char> asChars(platform::ByteView bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::vector<uint8_t> asBytes(const std::vector<char>& chars) { return std::vector<uint8_t>(chars.begin(), chars.end()); }

// Turns the exception that the Raise policy throws on malformed bytes into a false result, so
// input from the network cannot unwind through the service. Callers drop the record when this
// returns false.
template <class Record>
bool decode(Record& record, const std::vector<char>& bytes) {
  try {
    rul::bytesToStruct(record, bytes, rul::VsxErrorPolicy::Raise);
    return true;
  } catch (const rul::VsxException&) {
    return false;
  }
}

template <class Record>
std::vector<char> encode(const Record& record) {
  std::vector<char> bytes;
  rul::structToBytes(record, bytes, rul::VsxErrorPolicy::Catch);
  return bytes;
}

// Encodes a reply that carries only an error. It works for any reply record with iErrNo and
// strErrMsg. answer() wraps it like a normal result, so the client gets HTTP status 200 and must
// look inside the record.
template <class Reply>
std::vector<char> refusal(std::string message) {
  Reply reply;
  reply.iErrNo = 1;
  reply.strErrMsg = std::move(message);
  return encode(reply);
}

// The icon's colour by category.
platform::Color colourOf(std::string_view category) {
  if (category == "美食") return platform::Color::rgb255(240, 120, 60);
  if (category == "酒店") return platform::Color::rgb255(70, 130, 220);
  if (category == "购物") return platform::Color::rgb255(220, 70, 120);
  return platform::Color::rgb255(60, 170, 110);
}

// The first character of a UTF-8 text.
std::string firstCharacter(std::string_view text) {
  if (text.empty()) return {};
  const unsigned char lead = static_cast<unsigned char>(text[0]);
  // The lead byte tells the length: below 0x80 one byte, below 0xE0 two, below 0xF0 three,
  // otherwise four. "火锅" starts with 0xE7, so its first three bytes, "火", are taken. The minimum
  // keeps the length within a text that ends early.
  const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  return std::string(text.substr(0, std::min(length, text.size())));
}

}  // namespace

GroupBuyService::GroupBuyService(const PlaceCatalog& catalog) : deals_(catalog) {}

// Looks only at the protocol number, to route the body. The size is checked first so that
// oversized bodies are never parsed. answer() repeats the size check and decodes again under the
// Raise policy.
bool GroupBuyService::handles(platform::ByteView body) {
  if (body.empty() || body.size() > kMaximumBodyBytes) return false;
  Package package;
  rul::bytesToStruct(package, asChars(body));
  return package.iProtocol == PackageProtocolGroupBuy;
}

ServiceAnswer GroupBuyService::answer(platform::ByteView body, int64_t unixSeconds) const {
  if (body.size() > kMaximumBodyBytes) return ServiceAnswer::badRequest("the group-buy request is too long");
  Package package;
  // asChars is called twice, but both spans view the same bytes, so the two iterators form one
  // range.
  if (!decode(package, std::vector<char>(asChars(body).begin(), asChars(body).end())) ||
      package.iProtocol != PackageProtocolGroupBuy) {
    return ServiceAnswer::badRequest("not a group-buy packet");
  }
  // The head is decoded only to check that it is well formed; none of its fields influence the
  // answer.
  PackageHead requestHead;
  if (!decode(requestHead, package.vHead)) return ServiceAnswer::badRequest("the packet head does not decode");

  std::vector<char> reply;
  const std::string& command = package.strCmd;
  PackageHead head;
  head.lTime = unixSeconds;
  // The category and sort commands take no arguments, so their bodies are not even decoded.
  if (command == tuan::CMD_SEARCH_DEALS) reply = searchDeals(package.vBody);
  else if (command == tuan::CMD_GET_REGION_BY_CITY) reply = regions(package.vBody);
  else if (command == tuan::CMD_GET_CATEGORYS) reply = categories();
  else if (command == tuan::CMD_GET_SORTINFOS) reply = sortInfos();
  else if (command == tuan::CMD_SEARCH_BUZ) reply = searchBusinesses(package.vBody);
  else if (command == tuan::CMD_GET_DEALS_BY_BUZ) reply = dealsOfBusiness(package.vBody);
  else {
    // The reply is still a complete packet with status 200. Its body is empty and the failure is
    // told by the head's result code.
    head.stResult.iCode = 1;
    head.stResult.strMessage = "unknown command";
  }
  // The reply repeats the request's command.
  const PackageRequestFields fields{PackageProtocolGroupBuy, command, std::string(PackageSourceVurn), "0"};
  return ServiceAnswer::ok("application/octet-stream",
                           asBytes(encodePackage(fields, head, std::move(reply), rul::VsxErrorPolicy::Catch)));
}

// Filters all deals into matches, sorts those, then encodes just the requested page. The matches
// hold pointers into deals_, which does not change after construction.
std::vector<char> GroupBuyService::searchDeals(const std::vector<char>& body) const {
  tuan::SearchDealsRequest request;
  if (!decode(request, body)) return refusal<tuan::SearchDealsResponse>("请求无法解析");
  if (request.iLimit < 1 || request.iPage < 1) return refusal<tuan::SearchDealsResponse>("页码无效");
  tuan::SearchDealsResponse response;
  // Another city is a valid question with no deals, so it gets an empty success instead of a
  // refusal.
  if (request.sCityId != GroupBuyDeals::kSampleCityId) return encode(response);

  struct Match {
    const GroupBuyDeal* deal;
    double metres;
    size_t order;
  };
  std::vector<Match> matches;
  const auto& all = deals_.deals();
  for (size_t i = 0; i < all.size(); ++i) {
    const GroupBuyDeal& deal = all[i];
    // Measured even when a region is named, since the distance sort and the reply need it too.
    const double metres = deals_.metresTo(deal, request.fLatitude, request.fLongitude);
    // A named region replaces the radius test altogether. With no region and a radius of 2000, a
    // deal at 2100 metres is dropped; a radius of zero or less sets no limit.
    if (request.sRegion.empty()) {
      if (request.iRadius > 0 && metres > request.iRadius) continue;
    } else if (!deals_.lies(deal, request.sRegion)) {
      continue;
    }
    // One request field serves both levels, so "美食" finds every restaurant deal and "火锅" only that
    // subcategory.
    if (!request.sCategory.empty() && deal.category != request.sCategory && deal.subCategory != request.sCategory) {
      continue;
    }
    matches.push_back({&deal, metres, i});
  }
  // The sort is stable, so deals with equal keys keep the order of the deal list and pages do not
  // shift between requests. Keys sort ascending; descending options negate them.
  auto by = [&](auto key) {
    std::stable_sort(matches.begin(), matches.end(), [&](const Match& a, const Match& b) { return key(a) < key(b); });
  };
  // These numbers must agree with the list sortInfos() sends. Option 1 and unknown numbers leave
  // the list as it is.
  switch (request.iSortId) {
    case 2: by([](const Match& m) { return m.metres; }); break;
    case 3: by([](const Match& m) { return -m.deal->bought; }); break;
    case 4: by([](const Match& m) { return m.deal->price; }); break;
    case 5: by([](const Match& m) { return -m.deal->price; }); break;
    default: break;  // the catalogue's own order
  }
  // The check at the top guarantees that limit and page are at least 1, so neither the cast nor
  // the subtraction below goes negative. A limit of 100 is cut to 50, and page 2 then covers
  // indexes 50 to 99.
  const size_t limit = static_cast<size_t>(std::min(request.iLimit, kMaximumLimit));
  // Counts all matches, not just this page, so the client can tell how many pages there are. A
  // page past the end returns this total with no deals.
  response.iTotal_count = static_cast<int>(matches.size());
  const size_t first = (static_cast<size_t>(request.iPage) - 1) * limit;
  for (size_t i = first; i < matches.size() && i < first + limit; ++i) {
    const GroupBuyDeal& deal = *matches[i].deal;
    tuan::DealInfo info;
    info.sDeal_id = deal.id;
    info.iProviderType = 1;
    info.sDescription = deal.description;
    info.sTitle = deal.title;
    info.iList_price = deal.listPrice;
    info.iCurrent_price = deal.price;
    info.iPurchase_count = deal.bought;
    info.lPurchase_deadline = deal.deadline;
    // Both sizes point to the same image. The path must keep the prefix and suffix that
    // answerPath() strips.
    info.sImageBig_url = baseAddress_ + "tuan/icon/" + deal.id + ".png";
    info.sImagSmall_url = baseAddress_ + "tuan/icon/" + deal.id + ".png";
    info.iRefundable = 1;
    info.sDeal_h5_url = baseAddress_ + "tuan/deal/" + deal.id + ".html";
    info.iCanbuy = 1;
    // Every listed deal has at least one shop, so this is a real distance and never the huge value
    // metresTo gives for none, which would not fit an int.
    info.iDistance = static_cast<int>(std::lround(matches[i].metres));
    for (size_t shop : deal.shops) {
      tuan::BusinessInfo business;
      business.iBusiness_id = deals_.shops()[shop].id;
      business.sName = deals_.shops()[shop].name;
      info.vBuzinfos.push_back(std::move(business));
    }
    info.vRegions = deals_.areasOf(deal);
    info.vCategories = {deal.category};
    // The first entry is always the top level; the second is added only if it says something new.
    if (!deal.subCategory.empty() && deal.subCategory != deal.category) info.vCategories.push_back(deal.subCategory);
    response.vDeals.push_back(std::move(info));
  }
  return encode(response);
}

std::vector<char> GroupBuyService::regions(const std::vector<char>& body) const {
  tuan::GetRegionByCityRequest request;
  if (!decode(request, body)) return refusal<tuan::GetRegionByCityResponse>("请求无法解析");
  tuan::GetRegionByCityResponse response;
  if (request.sCityId != GroupBuyDeals::kSampleCityId) return encode(response);
  for (const GroupBuyDistrict& district : deals_.districts()) {
    tuan::RegionInfo info;
    info.sDistrict_name = district.name;
    info.vBuzArea = district.areas;
    response.vRegions.push_back(std::move(info));
  }
  return encode(response);
}

std::vector<char> GroupBuyService::categories() const {
  tuan::GetCategorysResponse response;
  for (const GroupBuyCategory& category : deals_.categories()) {
    tuan::CategoryInfo info;
    info.sCategory_l1 = category.name;
    info.vCategory_l2 = category.subCategories;
    response.vCategorys.push_back(std::move(info));
  }
  return encode(response);
}

// The menu of sort options. A number added here needs a case in searchDeals(), or choosing it
// changes nothing.
std::vector<char> GroupBuyService::sortInfos() const {
  tuan::GetSortInfosResponse response;
  const std::pair<int, const char*> options[] = {{1, "默认排序"}, {2, "离我最近"}, {3, "人气最高"}, {4, "价格最低"}, {5, "价格最高"}};
  for (const auto& [id, text] : options) {
    tuan::SortInfo info;
    info.iId = id;
    info.sDisplay = text;
    response.vSortInfos.push_back(std::move(info));
  }
  return encode(response);
}

// Lists the shops nearest to the request's point, each with the deals valid there. No radius
// applies, so a distant point still gets shops.
std::vector<char> GroupBuyService::searchBusinesses(const std::vector<char>& body) const {
  tuan::SearchBuzRequest request;
  if (!decode(request, body)) return refusal<tuan::SearchBuzResponse>("请求无法解析");
  tuan::SearchBuzResponse response;
  struct Near {
    size_t shop;
    double metres;
  };
  std::vector<Near> near;
  for (size_t i = 0; i < deals_.shops().size(); ++i) {
    // A throwaway deal with this one shop lets metresTo() measure the distance to a single shop.
    GroupBuyDeal probe;
    probe.shops = {i};
    near.push_back({i, deals_.metresTo(probe, request.fLatitude, request.fLongitude)});
  }
  std::stable_sort(near.begin(), near.end(), [](const Near& a, const Near& b) { return a.metres < b.metres; });
  // Here an odd limit is corrected instead of refused: 0 becomes 1 and 200 becomes 50. The total
  // below still counts all shops.
  const size_t limit = static_cast<size_t>(std::clamp(request.iParam8, 1, kMaximumLimit));
  response.iTotal_count = static_cast<int>(near.size());
  for (size_t i = 0; i < near.size() && i < limit; ++i) {
    const GroupBuyShop& shop = deals_.shops()[near[i].shop];
    tuan::BusinessInfo info;
    info.iBusiness_id = shop.id;
    info.sName = shop.name;
    info.sBranch_name = shop.branch;
    info.sAddress = shop.address;
    info.sCity = "合肥市";
    info.iDistance = static_cast<int>(std::lround(near[i].metres));
    for (const GroupBuyDeal& deal : deals_.deals()) {
      // Deals hold shop indexes, so the comparison uses the index, not the business id. A chain
      // voucher appears under each of its branches.
      if (std::find(deal.shops.begin(), deal.shops.end(), near[i].shop) == deal.shops.end()) continue;
      tuan::SimpleDealInfo entry;
      entry.sDeal_id = deal.id;
      entry.sDescription = deal.title;
      entry.sUrl = baseAddress_ + "tuan/deal/" + deal.id + ".html";
      info.vDeals.push_back(std::move(entry));
    }
    response.vBuzArray.push_back(std::move(info));
  }
  return encode(response);
}

// Finds deals by the shop id that clients were sent. An unknown id gives an empty list without an
// error. Distance, regions and the shop list are left at their defaults.
std::vector<char> GroupBuyService::dealsOfBusiness(const std::vector<char>& body) const {
  tuan::GetDealsByBuzRequest request;
  if (!decode(request, body)) return refusal<tuan::GetDealsByBuzResponse>("请求无法解析");
  tuan::GetDealsByBuzResponse response;
  for (const GroupBuyDeal& deal : deals_.deals()) {
    for (size_t shop : deal.shops) {
      if (deals_.shops()[shop].id != request.iBusinessId) continue;
      tuan::DealInfo info;
      info.sDeal_id = deal.id;
      info.sTitle = deal.title;
      info.sDescription = deal.description;
      info.iList_price = deal.listPrice;
      info.iCurrent_price = deal.price;
      info.iPurchase_count = deal.bought;
      info.sImagSmall_url = baseAddress_ + "tuan/icon/" + deal.id + ".png";
      info.sDeal_h5_url = baseAddress_ + "tuan/deal/" + deal.id + ".html";
      response.vDeals.push_back(std::move(info));
      // One matching shop is enough; going on could add the same deal twice.
      break;
    }
  }
  return encode(response);
}

ServiceAnswer GroupBuyService::answerPath(const ServiceRequest& request) const {
  const std::string& path = request.path;
  // Cuts the deal id out of a path. The path must be longer than prefix and suffix together, so
  // the id is never empty and the subtraction cannot wrap: "tuan/icon/abc-1.png" has 19
  // characters, less 10 and 4 leaves the 5 of "abc-1". A wrong shape and an unknown id both give
  // null and end in the 404 below.
  auto idOf = [&](std::string_view prefix, std::string_view suffix) -> const GroupBuyDeal* {
    if (!path.starts_with(prefix) || !path.ends_with(suffix) || path.size() <= prefix.size() + suffix.size()) {
      return nullptr;
    }
    return deals_.dealWithId(std::string_view(path).substr(prefix.size(), path.size() - prefix.size() - suffix.size()));
  };
  if (const GroupBuyDeal* deal = idOf("tuan/icon/", ".png")) {
    auto context = platform::BitmapContext::create({kIconSize, kIconSize * 0.75});
    context->setFillColor(colourOf(deal->category));
    context->fillRect({0, 0, kIconSize, kIconSize * 0.75});
    context->setFillColor(platform::Color::whiteColor());
    const auto font = platform::Font::boldSystemFont(30);
    // The subcategory's first character tells icons of one colour apart; the category stands in
    // when there is none.
    platform::drawText(*context, firstCharacter(deal->subCategory.empty() ? deal->category : deal->subCategory),
                       {25, 14}, *font);
    const auto png = context->makeImage()->pngData();
    if (!png) return ServiceAnswer::dataError("the icon cannot be encoded");
    return ServiceAnswer::ok("image/png", *png);
  }
  if (const GroupBuyDeal* deal = idOf("tuan/deal/", ".html")) {
    std::string shops;
    for (size_t shop : deal->shops) {
      const GroupBuyShop& s = deals_.shops()[shop];
      // Catalogue text is escaped piece by piece before it joins the markup, since a name with "&"
      // or "<" would otherwise break the page.
      shops += "<li>" + escapeHTML(s.name + s.branch) + "：" + escapeHTML(s.address) + "</li>";
    }
    const std::string html = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + escapeHTML(deal->title) +
                             "</title></head><body><h1>" + escapeHTML(deal->title) + "</h1><p>" +
                             escapeHTML(deal->description) + "</p><ul>" + shops + "</ul></body></html>";
    return ServiceAnswer::ok("text/html; charset=utf-8", std::vector<uint8_t>(html.begin(), html.end()));
  }
  return ServiceAnswer::notFound("no such deal");
}
