/*
 * Turns group-buy queries into ready POST bodies and the server's replies back into model objects.
 * A builder fills a wire record, gives it the common head and hands it to buildRequest, which
 * wraps it in a packet under a command name. The parser goes the other way: it checks the packet
 * strictly, picks a branch by the command name, decodes the body and copies the record into the
 * GVTuan models. A packet or body that does not decode ends as iErrNo -1 alone. No state outlives
 * a call, so the calls need no order.
 */
#include "deals/protocol/gv_tuan_protocol_engine.hpp"

#include <span>

#include "core/serialization/package_exchange.hpp"
#include "deals/protocol/tuan_records.hpp"
#include "platform/foundation/clock.hpp"
#include "platform/foundation/text.hpp"

namespace {

using platform::Data;

// The common head of the six requests; sParam0 is set, the other two fields keep the record's
// declared defaults.
tuan::RequestHead requestHead() {
  tuan::RequestHead head;
  head.sParam0 = "0";
  return head;
}

// Encodes the request, wraps it with a head stamped with the current time and encodes the
// packet. Failures are caught: a part that cannot be encoded stays empty.
template <class Request>
Data buildRequest(const char* command, const Request& request, std::string_view source) {
  // The time is read anew on each call, so two requests with equal arguments can differ in their
  // bytes.
  PackageHead head;
  head.lTime = packageTimeFromSeconds(platform::Clock::current()->wallTime());
  // The parser tells replies apart by the same tuan::CMD names, so a new kind of request needs a
  // branch there too.
  const PackageRequestFields fields{PackageProtocolGroupBuy, command, std::string(source), "0"};
  const std::vector<char> bytes = encodePackageRequest(fields, head, request, rul::VsxErrorPolicy::Catch);
  return Data(bytes.begin(), bytes.end());
}

// Bad UTF-8 makes this one text absent and does not fail the reply. An empty string is valid and
// stays a present, empty text.
OptionalText textOf(const std::string& bytes) {
  if (!platform::isValidUTF8(bytes)) return std::nullopt;
  return bytes;
}

// An unreadable entry keeps its place as an absent text, so count and positions match the server's
// list: three names with a bad second one give three entries, the second absent.
std::vector<OptionalText> textsOf(const std::vector<std::string>& list) {
  std::vector<OptionalText> texts;
  texts.reserve(list.size());
  for (const auto& bytes : list) texts.push_back(textOf(bytes));
  return texts;
}

// The full copy used for the business search, in contrast to the name-only businesses dealOf
// makes. Numbers are taken over without range checks.
std::shared_ptr<GVTuanBusinessInfo> businessOf(const tuan::BusinessInfo& record) {
  auto business = std::make_shared<GVTuanBusinessInfo>();
  business->iBusiness_id = record.iBusiness_id;
  business->sName = textOf(record.sName);
  business->sBranch_name = textOf(record.sBranch_name);
  business->sAddress = textOf(record.sAddress);
  business->sTelephone = textOf(record.sTelephone);
  business->sCity = textOf(record.sCity);
  business->fLatitude = record.fLatitude;
  business->fLongitude = record.fLongitude;
  business->iDistance = record.iDistance;
  business->sPhotoBig_url = textOf(record.sPhotoBig_url);
  business->sPhotoSmall_url = textOf(record.sPhotoSmall_url);
  // The short deal entries are carried over, so that a business answers what the server sent.
  business->vDeals.emplace();
  // The list was set just above, so a business without deals has an empty list, not an absent one.
  for (const auto& entry : record.vDeals) {
    auto simple = std::make_shared<GVTuanSimpleDealInfo>();
    simple->sDeal_id = textOf(entry.sDeal_id);
    simple->sDescription = textOf(entry.sDescription);
    simple->sUrl = textOf(entry.sUrl);
    business->vDeals->push_back(std::move(simple));
  }
  return business;
}

// The flag separates the two deal replies: the deal search passes true, the deals of one business
// false. With false, vRegions and vCategories stay absent, which a reader can tell from a list the
// server sent empty.
std::shared_ptr<GVTuanDealDetailInfo> dealOf(const tuan::DealInfo& record, bool withRegionsAndCategories) {
  auto deal = std::make_shared<GVTuanDealDetailInfo>();
  deal->sDeal_id = textOf(record.sDeal_id);
  deal->iProviderType = record.iProviderType;
  deal->sDescription = textOf(record.sDescription);
  deal->sTitle = textOf(record.sTitle);
  deal->iList_price = record.iList_price;
  deal->iCurrent_price = record.iCurrent_price;
  deal->iPurchase_count = record.iPurchase_count;
  // Going through uint32_t cuts the value modulo 2^32: 4294967301, which is 2^32 + 5, becomes 5,
  // while 1700000000 passes unchanged. Remainders from 2147483648 upwards come out negative.
  deal->lPurchase_deadline = static_cast<int32_t>(static_cast<uint32_t>(record.lPurchase_deadline));
  deal->sImageBig_url = textOf(record.sImageBig_url);
  deal->sImagSmall_url = textOf(record.sImagSmall_url);
  deal->iRefundable = record.iRefundable;
  deal->sDetails = textOf(record.sDetails);
  deal->sTips = textOf(record.sTips);
  deal->sNotice = textOf(record.sNotice);
  deal->sDeal_h5_url = textOf(record.sDeal_h5_url);
  deal->iCanbuy = record.iCanbuy;
  deal->iDistance = record.iDistance;
  deal->vBuzinfos.emplace();
  // These businesses get a name and nothing else: their numbers stay 0, their other texts absent
  // and their own vDeals unset.
  for (const auto& shop : record.vBuzinfos) {
    auto business = std::make_shared<GVTuanBusinessInfo>();
    business->sName = textOf(shop.sName);
    deal->vBuzinfos->push_back(std::move(business));
  }
  if (withRegionsAndCategories) {
    deal->vRegions = textsOf(record.vRegions);
    deal->vCategories = textsOf(record.vCategories);
  }
  return deal;
}

// Keeps the server's order and its duplicates.
GVTuanDealList dealsOf(const std::vector<tuan::DealInfo>& records, bool withRegionsAndCategories) {
  GVTuanDealList deals;
  for (const auto& record : records) deals.push_back(dealOf(record, withRegionsAndCategories));
  return deals;
}

// Copies the two fields all replies share. An unreadable message becomes an empty string, so
// strErrMsg is a text after any decoded reply. A non-zero iErrNo does not stop the parser: the
// lists are filled beside it, so readers should look at the number first.
template <class Reply>
void takeResult(GVTuanResult& result, const Reply& reply) {
  result.values.set("iErrNo", reply.iErrNo);
  result.values.set("strErrMsg", textOf(reply.strErrMsg).value_or(std::string()));
}

// A body cut short or damaged is no answer: reading on would pass part of a page off as the
// whole of it. An empty body is the server's plain "nothing", read with the defaults.
template <class Reply>
std::optional<Reply> decodeBody(const std::vector<char>& body) {
  // Starts fresh for each body, because the records leave a list untouched when it is absent; a
  // reused record could show entries of an earlier reply.
  Reply reply;
  // This has to come before the decode: ReplyBase reads iErrNo as a required field, which zero
  // bytes cannot supply.
  if (body.empty()) return reply;
  try {
    rul::bytesToStruct(reply, body, rul::VsxErrorPolicy::Raise);
  } catch (const rul::VsxException&) {
    return std::nullopt;
  }
  return reply;
}

// Decodes the packet once more just to learn whether a strict read gets through. The Package made
// here is thrown away; the parser works on with the one from acceptGroupBuyReply.
bool packetDecodes(std::span<const char> bytes) {
  Package package;
  try {
    rul::bytesToStruct(package, bytes, rul::VsxErrorPolicy::Raise);
  } catch (const rul::VsxException&) {
    return false;
  }
  return true;
}

}  // namespace

// ---- builders ----

std::optional<Data> GVTuanProtocolEngine::getSearchDealsRequestData(std::string_view cityId,
                                                                    _ZGLocationCoordinate2D location, int radius,
                                                                    std::string_view region,
                                                                    std::string_view category, int sort, int limit,
                                                                    int page) {
  // Without a city nothing is encoded at all, so callers must test the optional before sending.
  // The other arguments go out unchecked.
  if (cityId.empty()) return std::nullopt;
  tuan::SearchDealsRequest request;
  request.stHead = requestHead();
  request.sCityId = std::string(cityId);
  // Narrowing to float costs little: near longitude 116 neighbouring floats lie 2^-17, about
  // 0.0000076 degrees, apart, which is under one metre on the ground.
  request.fLatitude = static_cast<float>(location.latitude);
  request.fLongitude = static_cast<float>(location.longitude);
  request.iRadius = radius;
  request.sRegion = std::string(region);
  request.sCategory = std::string(category);
  request.iSortId = sort;
  request.iLimit = limit;
  request.iPage = page;
  return buildRequest(tuan::CMD_SEARCH_DEALS, request, PackageSourceVurn);
}

std::optional<Data> GVTuanProtocolEngine::getRegionByCityRequestData(std::string_view cityId) {
  if (cityId.empty()) return std::nullopt;
  tuan::GetRegionByCityRequest request;
  request.stHead = requestHead();
  request.sCityId = std::string(cityId);
  return buildRequest(tuan::CMD_GET_REGION_BY_CITY, request, PackageSourceVurn);
}

// There is no argument that could be missing, so the result is a plain Data and not an optional.
Data GVTuanProtocolEngine::getSortInfoRequestData() {
  tuan::GetSortInfosRequest request;
  request.stHead = requestHead();
  return buildRequest(tuan::CMD_GET_SORTINFOS, request, PackageSourceVurn);
}

Data GVTuanProtocolEngine::getCategoryInfoRequestData() {
  tuan::GetCategorysRequest request;
  request.stHead = requestHead();
  return buildRequest(tuan::CMD_GET_CATEGORYS, request, PackageSourceVurn);
}

// Longitude comes first here, latitude first in the record. Both are float, so the compiler does
// not notice swapped arguments.
Data GVTuanProtocolEngine::getSearchBuzRequestData(float longitude, float latitude) {
  tuan::SearchBuzRequest request;
  request.stHead = requestHead();
  request.fLongitude = longitude;
  request.fLatitude = latitude;
  // This request alone goes without the source word.
  return buildRequest(tuan::CMD_SEARCH_BUZ, request, "");
}

Data GVTuanProtocolEngine::getDealsByBuzRequestData(int businessId) {
  tuan::GetDealsByBuzRequest request;
  request.stHead = requestHead();
  request.iBusinessId = businessId;
  return buildRequest(tuan::CMD_GET_DEALS_BY_BUZ, request, PackageSourceVurn);
}

// ---- the parser ----

GVTuanResult GVTuanProtocolEngine::parseTuanResponsePackage(platform::ByteView bytes) {
  GVTuanResult result;
  // A view, not a copy: the caller's bytes must stay alive until the call returns. The result
  // holds copies only and may outlive them.
  const std::span<const char> chars(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // Gives the status and the unpacked packet. The strict decode below runs only when the status is
  // accepted, since || stops at the first true side.
  const PackageReply reply = acceptGroupBuyReply(chars);
  // A packet cut short is refused like any other broken packet.
  if (reply.iErrNo != PackageReplyAccepted || !packetDecodes(chars)) {
    result.values.set("iErrNo", -1);
    return result;
  }
  // The branches set iCmd before they decode, so a refusal has to start from a new result;
  // otherwise a -1 would still carry the reply's kind.
  const auto refuse = [&result] {
    result = GVTuanResult();
    result.values.set("iErrNo", -1);
    return result;
  };
  const std::string& command = reply.package.strCmd;
  const std::vector<char>& body = reply.package.vBody;
  // The command name decides the kind, the record type and the list that is filled. A name that
  // matches no branch falls through to the end with nothing set, not even iErrNo.
  if (command == tuan::CMD_SEARCH_BUZ) {
    result.values.set("iCmd", int{GVTuanReplySearchBuz});
    const auto decoded = decodeBody<tuan::SearchBuzResponse>(body);
    if (!decoded) return refuse();
    const auto& record = *decoded;
    takeResult(result, record);
    // The server's own count, not the size of the list taken in; only the two searches carry one.
    result.values.set("iTotal_count", record.iTotal_count);
    // Marks the list as received even when it stays empty; the lists of the other kinds remain
    // absent.
    result.vBuzArray.emplace();
    for (const auto& business : record.vBuzArray) result.vBuzArray->push_back(businessOf(business));
  } else if (command == tuan::CMD_GET_DEALS_BY_BUZ) {
    result.values.set("iCmd", int{GVTuanReplyDealsByBuz});
    const auto decoded = decodeBody<tuan::GetDealsByBuzResponse>(body);
    if (!decoded) return refuse();
    const auto& record = *decoded;
    takeResult(result, record);
    result.vDeals = dealsOf(record.vDeals, false);
  } else if (command == tuan::CMD_GET_REGION_BY_CITY) {
    result.values.set("iCmd", int{GVTuanReplyRegions});
    const auto decoded = decodeBody<tuan::GetRegionByCityResponse>(body);
    if (!decoded) return refuse();
    const auto& record = *decoded;
    takeResult(result, record);
    result.vRegions.emplace();
    for (const auto& entry : record.vRegions) {
      auto region = std::make_shared<GVTuanRegionInfo>();
      region->sDistrict_name = textOf(entry.sDistrict_name);
      region->vBuzArea = textsOf(entry.vBuzArea);
      result.vRegions->push_back(std::move(region));
    }
  } else if (command == tuan::CMD_GET_CATEGORYS) {
    result.values.set("iCmd", int{GVTuanReplyCategorys});
    const auto decoded = decodeBody<tuan::GetCategorysResponse>(body);
    if (!decoded) return refuse();
    const auto& record = *decoded;
    takeResult(result, record);
    result.vCategorys.emplace();
    for (const auto& entry : record.vCategorys) {
      auto category = std::make_shared<GVTuanCategoryInfo>();
      category->sCategory_l1 = textOf(entry.sCategory_l1);
      // textsOf gives a list even for no entries, so a category without a second level has an
      // empty list here, not an absent one.
      category->vCategory_l2 = textsOf(entry.vCategory_l2);
      result.vCategorys->push_back(std::move(category));
    }
  } else if (command == tuan::CMD_SEARCH_DEALS) {
    result.values.set("iCmd", int{GVTuanReplySearchDeals});
    const auto decoded = decodeBody<tuan::SearchDealsResponse>(body);
    if (!decoded) return refuse();
    const auto& record = *decoded;
    takeResult(result, record);
    result.values.set("iTotal_count", record.iTotal_count);
    result.vDeals = dealsOf(record.vDeals, true);
  } else if (command == tuan::CMD_GET_SORTINFOS) {
    result.values.set("iCmd", int{GVTuanReplySortInfos});
    const auto decoded = decodeBody<tuan::GetSortInfosResponse>(body);
    if (!decoded) return refuse();
    const auto& record = *decoded;
    takeResult(result, record);
    result.vSortInfos.emplace();
    for (const auto& entry : record.vSortInfos) {
      result.vSortInfos->push_back(std::make_shared<GVTuanSortInfo>(entry.iId, textOf(entry.sDisplay)));
    }
  }
  return result;
}

// For a parser result, true means an unknown command name: a refused reply holds iErrNo and a
// decoded one at least iCmd. A list that is present but empty counts as content.
bool GVTuanResult::empty() const {
  return values.size() == 0 && !vBuzArray && !vDeals && !vRegions && !vCategorys && !vSortInfos;
}
