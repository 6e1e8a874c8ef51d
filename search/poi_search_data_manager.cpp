/*
 * Runs the main place search: it builds the request, sends it through the connection pool and
 * merges the answers page by page into resultPager_. A user query starts a transaction, which
 * resets the keyword, centre, radius, filters and sub-categories; later pages and refinements
 * reuse that state. connectionItemDidFinish() stores an answer with savePOISearchResult(), posts
 * the result change, and finishSearch() then picks list or map and tells the delegate. A separate
 * command only counts coupons near the user and leaves the pager's results alone.
 */
#include "search/poi_search_data_manager.hpp"

#include <algorithm>

#include "core/coordinate_transformer.hpp"
#include "core/gv_connection_pool.hpp"
#include "core/server_addresses.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/percent_escape.hpp"
#include "platform/foundation/string_format.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "search/city_data_manager.hpp"
#include "search/main_screen_notifications.hpp"
#include "search/poi_detail.hpp"
#include "search/poi_search_parser.hpp"

namespace {

// The badge chain that a coupon count turns on (the badge manager lives with the app shell).
constexpr std::string_view kDiscountNewChain = "GVBadgeChainDiscountNew";
constexpr std::string_view kNoResultMessage = "抱歉，没有找到结果";
constexpr std::string_view kNotReachableMessage = "您的网络不可用，请检查网络设置!";
constexpr std::string_view kNetworkFailureMessage = "网络故障，请稍后重试！";
constexpr std::string_view kNoResultStatisticsKey = "I_P_NORESULT";
// Fold types 1 and 4 both cut the answer's places to the parser's foldNum; with other values the
// places are all kept.
constexpr int32_t kFoldTypeFolded = 1;
constexpr int32_t kFoldTypeFoldedToo = 4;

_ZGMapPoint coordinateOf(const std::shared_ptr<JsonPOIInfo>& place) {
  return place ? place->coordinate() : _ZGMapPoint{0, 0};
}

// A hint of another type or an empty array counts as no hint.
bool isNonEmptyArray(const platform::Value& value) { return value.isArray() && value.size() > 0; }

}  // namespace

std::shared_ptr<POISearchDataManager> POISearchDataManager::defaultManager() {
  static platform::NeverDestroyed<std::shared_ptr<POISearchDataManager>> instance(create());
  return *instance;
}

std::shared_ptr<POISearchDataManager> POISearchDataManager::create() {
  std::shared_ptr<POISearchDataManager> manager(new POISearchDataManager());
  // The pager's delegate is set here because the constructor has no shared_ptr to the manager yet.
  // Without it the pager could not ask for the next page through resultPagerRequestNextQuery().
  manager->resultPager_.setDelegate(manager);
  return manager;
}

POISearchDataManager::POISearchDataManager() : environment_(POISearchEnvironment::standard()) {
  resultPager_.setCountPerPage(kPageSize);
}

POISearchDataManager::~POISearchDataManager() { GVConnectionPool::defaultConnectionPool().removeTask(this); }

void POISearchDataManager::setEnvironment(POISearchEnvironment environment) { environment_ = std::move(environment); }

void POISearchDataManager::postWithoutObject(std::string_view name) {
  platform::NotificationCenter::defaultCenter().post(name);
}

std::string POISearchDataManager::escaped(std::string_view text) const {
  // This search sends its text in UTF-8, while the dot requests use GB 18030. Text that cannot be
  // converted becomes an empty value.
  return platform::addingPercentEscapes(text, platform::TextEncoding::UTF8, {}, platform::kURLArgumentCharactersToEscape)
      .value_or(std::string());
}

// Starting searches.

void POISearchDataManager::poiSearch(const std::string& keyword, std::shared_ptr<JsonPOIInfo> centrePOI,
                                     uint32_t options, bool newQuery,
                                     std::weak_ptr<POISearchDataManagerDelegate> delegate) {
  delegate_ = std::move(delegate);
  // A further page passes newQuery as false and skips this block, so keyword options, city, centre
  // and map rectangle stay those of the first page.
  if (newQuery) {
    // Observers of the wipe may change the flag; the search keeps the caller's.
    const bool fromCircum = isFromCircum_;
    platform::NotificationCenter::defaultCenter().post(
        GVWipeUpSearchResultNotification, platform::Value::dictionary({{"searchType", "Busls"}}));
    isFromCircum_ = fromCircum;
    // The reset has to come before the assignments below, since it clears the keyword, the centre
    // and the fold and coupon flags.
    userQueryWillStartNewTransaction();
    userQueryKeyword_ = keyword;
    disableFold_ = (options & kOptionDisableFold) != 0;
    useQCHint_ = (options & kOptionUseQCHint) != 0;
    couponOnly_ = (options & kOptionCouponOnly) != 0;
    city_ = environment_.currentCity ? environment_.currentCity() : std::string();
    centrePOI_ = std::move(centrePOI);
    mapRect_ = environment_.visibleMapRect ? environment_.visibleMapRect() : GVRect{};
  }
  searchPOI(keyword, std::nullopt);
}

// Searches in a named city. The map's rectangle and current city play no part, and unlike
// poiSearch() it posts no wipe notification.
void POISearchDataManager::poiSearchInCity(const std::string& keyword, std::shared_ptr<JsonPOIInfo> centrePOI,
                                           const std::string& city,
                                           std::weak_ptr<POISearchDataManagerDelegate> delegate) {
  delegate_ = std::move(delegate);
  userQueryWillStartNewTransaction();
  userQueryKeyword_ = keyword;
  city_ = city;
  centrePOI_ = std::move(centrePOI);
  // Set after the reset, which clears it. buildSearchQuery() sends it as nj=1 and clears it again.
  disableCityJump_ = true;
  mapRect_ = GVRect{};
  searchPOI(keyword, std::nullopt);
}

// Refines the running transaction: city, centre, sort key and coupon filter stay, and only the
// results start again. A radius of 0 or less keeps the current radius and sub-categories; a
// positive one also lets the next answer replace the sub-categories.
void POISearchDataManager::poiInTransactionSearch(const std::string& keyword, int32_t radius,
                                                  std::weak_ptr<POISearchDataManagerDelegate> delegate) {
  delegate_ = std::move(delegate);
  resetSearchResults();
  if (radius > 0) {
    circumRadius_ = radius;
    needsUpdateSubcategory_ = true;
  }
  searchPOI(keyword, std::nullopt);
}

void POISearchDataManager::resultPagerRequestNextQuery(POIResultPager&) {
  // The null centre and the zero options are not read when newQuery is false, so a search around a
  // place keeps its centre on later pages.
  poiSearch(searchKeyword_.value_or(std::string()), nullptr, 0, false, delegate_);
}

void POISearchDataManager::searchPOI(const std::string& keyword, const std::optional<std::string>& categoryContext) {
  // The centre alone decides the kind of request: with one the search goes by radius, without one
  // by city and map rectangle.
  std::string url = centrePOI_ ? buildAroundSearchQuery(keyword, categoryContext) : buildSearchQuery(keyword, categoryContext);
  url = urlStringByAppendingParams(std::move(url));
  GVConnectionPool::defaultConnectionPool().addTask(
      GVConnectionItem::itemWithCmd(kCommandSearch, std::move(url), shared_from_this(), {}));
}

void POISearchDataManager::queryNewIncrease(const std::string& keyword) {
  centrePOI_ = environment_.userLocation ? environment_.userLocation() : nullptr;
  const std::string url = urlStringByAppendingParams(buildDiscountNewSearchQuery(keyword, std::nullopt));
  // The command of its own sends the answer to takeNewIncrease() instead of the result list.
  GVConnectionPool::defaultConnectionPool().addTask(
      GVConnectionItem::itemWithCmd(kCommandNewIncrease, url, shared_from_this(), {}));
}

void POISearchDataManager::clear() {
  userQueryWillStartNewTransaction();
  allCategorySelectedIndex_ = -1;
  // Posted after the reset, so observers that read the manager find it empty.
  postWithoutObject(GVPOIResultChangedNotification);
  postWithoutObject(GVHandleBaseViewUIUpdateNotification);
}

// Withdraws the manager's requests but leaves the results and the transaction's state as they are.
void POISearchDataManager::cancel() { GVConnectionPool::defaultConnectionPool().removeTask(this); }

void POISearchDataManager::userQueryWillStartNewTransaction() {
  searchKeyword_.reset();
  centrePOI_.reset();
  circumRadius_ = kInitialCircumRadius;
  coverRadius_ = 0;
  coverRadiusToken_.reset();
  parentCategoryOfSelectedWord_.reset();
  subCategoryContent_.reset();
  sortOptions_ = platform::Value();
  sortKey_.reset();
  needsRemoveRecommendRankOption_ = false;
  firstSortRank_.reset();
  isSubCategoryAlwaysOrphan_ = true;
  needsUpdateSubcategory_ = true;
  userQueryKeyword_.reset();
  // −1 stands for no radius noted yet; savePOISearchResult() fills it in when the service had to
  // search wider for the user's own keyword.
  initialCoverRadius_ = -1;
  categoryOfUserQueryKeyword_.reset();
  const auto location = environment_.userLocation ? environment_.userLocation() : nullptr;
  // A copy, so that later pages send the position where the query began even if the user has moved
  // on.
  userInitialLocation_ = location ? location->copy() : nullptr;
  disableFold_ = false;
  couponOnly_ = false;
  disableCityJump_ = false;
  resetSearchResults();
}

void POISearchDataManager::resetSearchResults() {
  resultPager_.resetResult();
  // With the total at 0, savePOISearchResult() takes the bus lines of the next answer; otherwise
  // the old ones would stay.
  lineTotal_ = 0;
  linesOfFirstPage_ = platform::Value();
  searchResultSetInOtherCity_.clear();
  qcHint_ = platform::Value();
}

// Requests.

std::string POISearchDataManager::buildSearchQuery(const std::string& keyword, const std::optional<std::string>&) {
  // Kept because resultPagerRequestNextQuery() sends the same keyword again for the following
  // page.
  searchKeyword_ = keyword;
  const _ZGMapPoint position = coordinateOf(userInitialLocation_);
  const GVRect& r = mapRect_;
  // pn asks for the page after the current one: at current page 2 the request says pn=3, and the
  // pager moves to 3 only when the answer has been stored. Without a user location cpos is a plain
  // 0,0 rather than the converted zero point. nf is the reverse of disableFold_.
  const std::string query = platform::stringWithFormat(
      "%@&rn=%d&pn=%d&c=%@&wd=%@&rl=10&b=%d,%d,%d,%d&cpos=%d,%d&nf=%d&nj=%d%@",
      {"?qt=mpoi&s=2&fm=1&enable_xp=1", resultPager_.countPerPage(), resultPager_.currentPage() + 1,
       escaped(city_.value_or(std::string())), escaped(keyword), CoordinateTransformer::clientToServerX(r.origin.x),
       CoordinateTransformer::clientToServerY(r.origin.y), CoordinateTransformer::clientToServerX(r.origin.x + r.size.width),
       CoordinateTransformer::clientToServerY(r.origin.y + r.size.height),
       userInitialLocation_ ? CoordinateTransformer::clientToServerX(position.x) : 0,
       userInitialLocation_ ? CoordinateTransformer::clientToServerY(position.y) : 0, disableFold_ ? 0 : 1,
       disableCityJump_ ? 1 : 0, environment_.commonQueryParameters ? environment_.commonQueryParameters() : ""});
  // Holds for one request only; the next page of the same transaction goes out with nj=0.
  disableCityJump_ = false;
  return serverURL(kRouteServiceServerSetting, query);
}

std::string POISearchDataManager::buildAroundSearchQuery(const std::string& keyword,
                                                         const std::optional<std::string>& categoryContext) {
  // Stored as in buildSearchQuery(), so that paging works the same way around a place.
  searchKeyword_ = keyword;
  const _ZGMapPoint centre = coordinateOf(centrePOI_);
  std::string query = platform::stringWithFormat(
      "%@&r=%d&rn=%d&pn=%d&c=%@&wd=%@&px=%d&py=%d&nf=%d%@",
      {"?qt=rn&s=2&fm=1&st=0&enable_xp=1", circumRadius_, resultPager_.countPerPage(), resultPager_.currentPage() + 1,
       escaped(city_.value_or(std::string())), escaped(keyword), CoordinateTransformer::clientToServerX(centre.x),
       CoordinateTransformer::clientToServerY(centre.y), disableFold_ ? 0 : 1,
       environment_.commonQueryParameters ? environment_.commonQueryParameters() : ""});
  if (categoryContext) query += "&uwd=" + escaped(*categoryContext);
  return serverURL(kRouteServiceServerSetting, query);
}

std::string POISearchDataManager::buildDiscountNewSearchQuery(const std::string& keyword,
                                                              const std::optional<std::string>& categoryContext) {
  // The request around the user for one place: only the total counts.
  const int32_t pageSize = resultPager_.countPerPage();
  // buildAroundSearchQuery() reads the page size from the pager, so it is lent the value 1 for
  // this one URL. The old size has to go back afterwards, or later searches would fetch one place
  // per page.
  resultPager_.setCountPerPage(1);
  std::string url = buildAroundSearchQuery(keyword, categoryContext);
  resultPager_.setCountPerPage(pageSize);
  return url;
}

std::string POISearchDataManager::urlStringByAppendingParams(std::string url) {
  // The earlier keyword goes out with one request and is then forgotten, so further pages do not
  // repeat it.
  if (searchKeywordBeforeQC_) {
    url += "&owd=" + escaped(*searchKeywordBeforeQC_);
    searchKeywordBeforeQC_.reset();
  }
  // The sort key goes back exactly as the service named it.
  if (sortKey_ && !sortKey_->empty()) url += "&ext=" + *sortKey_;
  if (couponOnly_) url += "&dc=1";
  return url;
}

// Answers.

void POISearchDataManager::connectionItemDidFinish(const std::shared_ptr<GVConnectionItem>& item) {
  if (item->cmd() == kCommandNewIncrease) {
    takeNewIncrease(item);
    return;
  }
  if (item->cmd() != kCommandSearch) return;
  // A body that does not inflate or decode is an answer without places.
  const std::string text = item->responseString(true).value_or(std::string());
  // Storing comes first, so the bus line callback and the observers of the post below see the new
  // state. The result is false only when the answer named a city; an answer that cannot be parsed
  // returns true and goes on to finishSearch().
  const bool usable = savePOISearchResult(text);
  if (environment_.setBusLinesFirstPage) {
    environment_.setBusLinesFirstPage(linesOfFirstPage_, lineTotal_, city_.value_or(std::string()));
  }
  postWithoutObject(GVPOIResultChangedNotification);
  if (!usable) {
    // The map has already been told to move to the city. The delegate gets a failure without an
    // error object, because there is no result list to show.
    if (auto delegate = delegate_.lock()) delegate->dataManagerDidFailWithError(*this, std::nullopt);
    return;
  }
  finishSearch(usable);
}

void POISearchDataManager::finishSearch(bool) {
  const bool noResults = resultPager_.results().empty();
  // Places, places in other cities, bus lines and hints must all be missing before the user is
  // told that nothing was found. The statistic counts only searches without a centre.
  if (noResults && searchResultSetInOtherCity_.empty() && lineTotal_ == 0 && !isNonEmptyArray(qcHint_)) {
    if (environment_.showAlert) environment_.showAlert(std::string(kNoResultMessage));
    if (!centrePOI_ && environment_.accumulate) environment_.accumulate(kNoResultStatisticsKey);
    postWithoutObject(GVSetMainPOISearchControllerTextNoitification);
    if (auto delegate = delegate_.lock()) delegate->dataManagerDidFinishResult(*this, {});
    return;
  }
  bool showList;
  // Bus lines force the list on the first page only. With two lines the first page opens as a list
  // even if the service prefers the map; on the second canPrevious() is true, and without other
  // cities' results isShowMap_ decides.
  if (lineTotal_ >= 1 && !resultPager_.canPrevious()) {
    showList = true;
  } else if (!searchResultSetInOtherCity_.empty()) {
    showList = true;
  } else if (isNonEmptyArray(qcHint_) && noResults) {
    showList = true;
  } else {
    showList = !isShowMap_;
  }
  isShowList_ = showList;
  if (auto delegate = delegate_.lock()) delegate->dataManagerDidFinishResult(*this, {});
  platform::NotificationCenter::defaultCenter().post(
      GVAnimateSearchResultNotification, platform::Value::dictionary({{"showList", showList}, {"selected", 0}}));
  postWithoutObject(GVHandleBaseViewUIUpdateNotification);
  // Later pages ask with the radius the service really covered: if r=1000 was asked and 2000
  // covered, the next page says r=2000. It comes last, so the delegate and observers above still
  // see the radius that was asked.
  if (coverRadius_ != 0) circumRadius_ = coverRadius_;
}

bool POISearchDataManager::savePOISearchResult(std::string_view text) {
  // Cleared before parsing, so an answer that cannot be parsed does not leave the marks or the map
  // choice of the previous one.
  hasMarks_ = false;
  isShowMap_ = false;
  POISearchParser parser;
  // Nothing is stored and the pager stays where it is. True sends the caller on to finishSearch(),
  // which shows the no-result message if nothing else is there to show.
  if (parser.parseSearchResult(text) != 0) return true;

  hasMarks_ = parser.hasMarks();
  // Once an answer has brought lines, later pages do not replace them; resetSearchResults() opens
  // the way again.
  if (lineTotal_ == 0) {
    lineTotal_ = parser.lineTotal();
    linesOfFirstPage_ = parser.linesOfFirstPage();
  }
  searchResultSetInOtherCity_ = parser.resultInOtherCity();
  qcHint_ = parser.qcHint();
  isShowMap_ = parser.isShowMap();
  // The service's word replaces the caller's choice, so the next page carries dc=1 only if this
  // answer was a coupon search.
  couponOnly_ = parser.discount_search();
  catalogName_ = parser.catalog_name();

  if (parser.city()) {
    takeCityAnswer(parser.cityPointX().value_or(""), parser.cityPointY().value_or(""), *parser.city());
    postWithoutObject(GVSetMainPOISearchControllerTextNoitification);
    // Returns before the pager is touched, so a city answer neither adds places nor uses up a
    // page.
    return false;
  }

  resultPager_.setCurrentPage(resultPager_.currentPage() + 1);
  resultPager_.setTotalCount(std::min(parser.totalNumber(), kMaximumTotal));
  const auto& records = parser.resultTable();
  size_t taken = records.size();
  isFoldOn_ = false;
  if (parser.foldType() == kFoldTypeFolded || parser.foldType() == kFoldTypeFoldedToo) {
    // With 10 records, a foldNum of 3 keeps 3, 20 keeps 10 and −1 keeps none. The negative case is
    // raised to 0 before the cast, because as a size_t it would be huge and keep all ten.
    taken = std::min(taken, size_t(std::max(parser.foldNum(), 0)));
    isFoldOn_ = true;
  }
  auto& results = resultPager_.results();
  // The records are appended, so the pager gathers the places of the pages fetched so far.
  results.insert(results.end(), records.begin(), records.begin() + std::ptrdiff_t(taken));

  // Sub-categories are taken once and then stay while the user pages. The always-orphan flag only
  // goes from true to false here; a new transaction sets it back.
  if (needsUpdateSubcategory_) {
    processSubCategory(parser.subCategory());
    needsUpdateSubcategory_ = false;
    if (!isSubCategoryOrphan()) isSubCategoryAlwaysOrphan_ = false;
  }
  sortOptions_ = parser.sortOptions();
  needsRemoveRecommendRankOption_ = parser.needsRemoveRecommendRankOption();
  firstSortRank_ = parser.firstSortRank();
  coverRadius_ = parser.actualRadius();
  enlargeType_ = parser.enlargeType();
  // The service had to search wider than asked, for example 2000 covered against 1000 asked. The
  // keyword is noted with it, and the radius counts as the initial one only for the user's own
  // keyword, not for a word chosen while refining.
  if (circumRadius_ < coverRadius_) {
    coverRadiusToken_ = searchKeyword_;
    if (userQueryKeyword_ == searchKeyword_) initialCoverRadius_ = coverRadius_;
  }
  return true;
}

void POISearchDataManager::takeCityAnswer(const std::string& pointX, const std::string& pointY, const std::string& city) {
  const _ZGMapPoint centre{CoordinateTransformer::serverToClientX(int32_t(platform::Value(pointX).asInt())),
                           CoordinateTransformer::serverToClientY(int32_t(platform::Value(pointY).asInt()))};
  const auto entry = CityDataManager::defaultManager().cityForKey(city);
  // A city missing from the city data gets its scale from its name instead, so the map can still
  // move there.
  const int32_t scale = entry ? entry->scale() : CityDataManager::scaleForOtherCity(city);
  if (environment_.moveMap) environment_.moveMap(centre, scale);
}

void POISearchDataManager::takeNewIncrease(const std::shared_ptr<GVConnectionItem>& item) {
  POISearchParser parser;
  // An answer that cannot be parsed leaves the stored place and count as they were.
  if (parser.parseSearchResult(item->responseString(true).value_or(std::string())) != 0) return;
  const _ZGMapPoint user = coordinateOf(environment_.userLocation ? environment_.userLocation() : nullptr);
  auto& defaults = platform::UserDefaults::standard();
  const platform::Value stored = defaults.objectForKey(KKeyDiscountDic);
  const _ZGMapPoint last{int32_t(stored["locationX"].asInt()), int32_t(stored["locationY"].asInt())};
  int64_t increase = parser.totalNumber();
  // The stored count is subtracted only near the place it was stored for; farther away than
  // kSameCouponPlaceMetres the whole total counts as new.
  if (CoordinateTransformer::distanceBetweenClientPoint1(user, last) <= kSameCouponPlaceMetres) {
    increase -= stored["increase"].asInt();
  }
  if (increase >= 1 && environment_.turnOnBadgeChain) environment_.turnOnBadgeChain(kDiscountNewChain);
  defaults.setObject(KKeyDiscountDic, platform::Value::dictionary({{"locationX", user.x},
                                                                   {"locationY", user.y},
                                                                   {"increase", std::max<int64_t>(increase, 0)}}));
}

void POISearchDataManager::connectionItemDidFailWithError(const std::shared_ptr<GVConnectionItem>&,
                                                          const platform::Error&) {
  needsUpdateSubcategory_ = false;
  // The pager is not touched, so the pages already fetched stay and the next request asks for the
  // same page again.
  if (auto delegate = delegate_.lock()) delegate->dataManagerDidFailWithError(*this, std::nullopt);
  postWithoutObject(GVPOIResultChangedNotification);
  postWithoutObject(GVSetMainPOISearchControllerTextNoitification);
  // Without a reachability callback the failure is reported as a network fault, not as a missing
  // connection.
  const bool unreachable = environment_.isNetworkUnreachable && environment_.isNetworkUnreachable();
  if (environment_.showAlert) {
    environment_.showAlert(std::string(unreachable ? kNotReachableMessage : kNetworkFailureMessage));
  }
}

// Sub-categories and sorts.

std::optional<std::vector<std::string>> POISearchDataManager::safeParseArrayInLayer(const platform::Value& array) {
  // Something other than an array gives nullopt, while an empty array gives an empty list.
  if (!array.isArray()) return std::nullopt;
  std::vector<std::string> names;
  for (const platform::Value& entry : array.asArray()) {
    if (entry.isString()) {
      names.push_back(entry.asString());
    } else if (entry.isDictionary() && entry.size() > 0) {
      const auto& dictionary = entry.asDictionary();
      // A dictionary entry stands for the name of its last key: one with the keys "a" and "b"
      // gives "b". The size check above keeps size() − 1 from wrapping round, and entries of other
      // types are skipped.
      names.push_back(dictionary.entryAt(dictionary.size() - 1).first);
    }
  }
  return names;
}

bool POISearchDataManager::processSubCategory(const platform::Value& subCategory) {
  // Exactly one category with an array is accepted; anything else returns false and leaves the
  // stored sub-categories untouched.
  if (!subCategory.isDictionary() || subCategory.size() != 1) return false;
  const auto& [key, value] = subCategory.asDictionary().entryAt(0);
  if (!value.isArray()) return false;
  categoryOfUserQueryKeyword_ = key;
  // The category itself is known even though it has no sub-categories, so its name is kept and
  // only the content is cleared.
  if (value.size() == 0) {
    subCategoryContent_.reset();
    return true;
  }
  auto layer = safeParseArrayInLayer(value);
  if (!layer) {
    subCategoryContent_.reset();
    return true;
  }
  // The first name stands for the whole category: the key 美食 with 中餐 and 西餐 gives 全部美食, 中餐, 西餐.
  layer->insert(layer->begin(), platform::stringWithFormat("%@%@", {"全部", key}));
  subCategoryContent_ = std::vector<std::vector<std::string>>{std::move(*layer)};
  return true;
}

// True when there is nothing to choose from. A single layer needs at least two names, since
// processSubCategory() puts the whole-category name first; a lone 全部美食 is therefore an orphan, and
// so are two layers of one name each.
bool POISearchDataManager::isSubCategoryOrphan() const {
  if (!subCategoryContent_ || subCategoryContent_->empty()) return true;
  const auto& layers = *subCategoryContent_;
  if (layers.size() == 1 && layers[0].size() < 2) return true;
  if (layers.size() == 2 && layers[0].size() == 1 && layers[1].size() == 1) return true;
  return false;
}

std::optional<std::string> POISearchDataManager::descriptionForSortKey(std::string_view key) const {
  for (const platform::Value& option : sortOptions_.asArray()) {
    // The first option with this key settles the result, even when its description is no string
    // and the answer is nullopt.
    if (option["stype"].isString() && option["stype"].asStringView() == key) {
      const platform::Value& description = option["desc"];
      return description.isString() ? std::optional<std::string>(description.asString()) : std::nullopt;
    }
  }
  return std::nullopt;
}

std::optional<std::string> POISearchDataManager::sortKeyDescription() const {
  // Without a chosen sort key there is nothing to describe, so the result is nullopt.
  return sortKey_ ? descriptionForSortKey(*sortKey_) : std::nullopt;
}
