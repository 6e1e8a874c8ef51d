/*
 * Builds suggestion rows in two steps. filter() compares the new text with the last one, replaces
 * match_ with local rows at once and may send an online request; when the answer arrives, its rows
 * are added behind the local ones and the delegate is told. keyword_ holds the current text and
 * requestedKeyword_ the one being asked for, and an answer counts only while both agree with it.
 * Resetting keyword_ after a failure is what lets the same text be asked again.
 */
#include "search/bar/suggest_data_source.hpp"

#include "core/chinese_to_pinyin.hpp"
#include "core/coordinate_transformer.hpp"
#include "core/gv_connection_pool.hpp"
#include "core/gv_json_serialization.hpp"
#include "core/server_addresses.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/foundation/percent_escape.hpp"
#include "platform/foundation/string_format.hpp"
#include "search/bar/history_data_manager.hpp"

namespace {

// U+2006, which some input methods put between pinyin syllables.
constexpr std::string_view kSixPerEmSpace = "\xE2\x80\x86";

// Compares bytes, which is enough because a UTF-8 sequence can't begin in the middle of another
// character. For example, "ni", U+2006, "hao" takes 8 bytes and comes out as the 5 bytes of
// "nihao".
std::string withoutSixPerEmSpaces(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (text.substr(i, kSixPerEmSpace.size()) == kSixPerEmSpace) {
      i += kSixPerEmSpace.size();
    } else {
      out.push_back(text[i++]);
    }
  }
  return out;
}

// Application-wide defaults that the constructor copies. An unset function gives no rows, and an
// unset environment falls back to the standard one.
struct SharedSources {
  SuggestDataSource::PlaceSource favorites;
  SuggestDataSource::PointSource routeHistory;
  SuggestDataSource::HistorySource circumHistory;
  std::optional<POISearchEnvironment> environment;
};

SharedSources& shared() {
  static platform::NeverDestroyed<SharedSources> sources;
  return *sources;
}

// Text that can't be escaped becomes an empty parameter instead of stopping the request.
std::string escaped(std::string_view text) {
  return platform::addingPercentEscapes(text, platform::TextEncoding::UTF8, {}, platform::kURLArgumentCharactersToEscape)
      .value_or(std::string());
}

}  // namespace

std::string SuggestItem::city() const {
  if (!point) return {};
  return point->userObjectForKey("city").asString();
}

// These setters reach only data sources created afterwards; an existing one keeps the copies it
// took and has to be changed through its own setters.
void SuggestDataSource::setSharedFavoriteSource(PlaceSource source) { shared().favorites = std::move(source); }
void SuggestDataSource::setSharedRouteHistorySource(PointSource source) { shared().routeHistory = std::move(source); }
void SuggestDataSource::setSharedCircumHistorySource(HistorySource source) { shared().circumHistory = std::move(source); }
void SuggestDataSource::setSharedEnvironment(POISearchEnvironment environment) {
  shared().environment = std::move(environment);
}

// The history function asks searchHistory() on each call instead of storing a manager, so the
// default manager isn't fetched until rows are first needed.
SuggestDataSource::SuggestDataSource()
    : favorites_(shared().favorites),
      history_([this] { return searchHistory().keywords(); }),
      routeHistory_(shared().routeHistory),
      circumHistory_(shared().circumHistory),
      environment_(shared().environment ? *shared().environment : POISearchEnvironment::standard()) {}

// Also replaces a function given earlier to setSearchHistorySource, so a caller using both must
// set the custom source last.
void SuggestDataSource::setSearchHistory(std::shared_ptr<HistoryDataManager> history) {
  historyManager_ = std::move(history);
  history_ = [this] { return searchHistory().keywords(); };
}

HistoryDataManager& SuggestDataSource::searchHistory() {
  if (!historyManager_) historyManager_ = HistoryDataManager::defaultManager();
  return *historyManager_;
}

// The constructor is private, which rules out make_shared. The history is set before filter()
// runs, so the first rows already come from the right manager.
std::shared_ptr<SuggestDataSource> SuggestDataSource::create(std::shared_ptr<HistoryDataManager> history) {
  auto source = std::shared_ptr<SuggestDataSource>(new SuggestDataSource());
  if (history) source->setSearchHistory(std::move(history));
  source->filter(std::nullopt);
  return source;
}

SuggestDataSource::~SuggestDataSource() { GVConnectionPool::defaultConnectionPool().removeTask(this); }

// Collects rows in the fixed order favourites, route history, then search or nearby history. An
// empty keyword skips the favourites but still goes through the histories.
std::vector<SuggestItem> SuggestDataSource::localRows(std::string_view keyword, bool* historyMatched) const {
  std::vector<SuggestItem> rows;
  const auto nameOf = [](const auto& item) -> std::string_view { return item->name(); };
  if (addFavoriteToSource_ && !keyword.empty() && favorites_) {
    const auto favorites = favorites_();
    const auto found = ChineseToPinyin::pinyinMatchWord(keyword, favorites, [](const auto& p) { return p->name(); });
    // Walks the matches backwards: found as A, B, C, they are listed as C, B, A.
    for (auto it = found.rbegin(); it != found.rend(); ++it) rows.push_back(SuggestItem::favorite(*it));
  }
  // Counts history rows only. Two matching favourites and no history entry still report
  // historyMatched as false.
  size_t historyRows = 0;
  if (showRouteSearchHistory_ && routeHistory_) {
    for (auto& point : ChineseToPinyin::pinyinMatchWord(keyword, routeHistory_(), nameOf)) {
      rows.push_back(SuggestItem::of(SuggestItemKind::RouteHistory, point));
      ++historyRows;
    }
  }
  // The nearby history takes the place of the search history, so with both flags on only the
  // nearby entries are listed.
  const HistorySource& history = showCircumSearchHistory_ ? circumHistory_ : history_;
  if ((showPOISearchHistory_ || showCircumSearchHistory_) && history) {
    for (auto& entry : ChineseToPinyin::pinyinMatchWord(keyword, history(), nameOf)) {
      rows.push_back(SuggestItem::of(SuggestItemKind::History, entry));
      ++historyRows;
    }
  }
  if (historyMatched) *historyMatched = historyRows > 0;
  return rows;
}

// An absent text and an empty one are treated alike. For a non-empty text that hasn't changed the
// method returns before rebuilding anything, so calling filter() again doesn't pick up a changed
// history; for an empty text the rows are rebuilt each time.
void SuggestDataSource::filter(const std::optional<std::string>& keyword) {
  const std::string previous = withoutSixPerEmSpaces(keyword_.value_or(std::string()));
  const std::string compared = withoutSixPerEmSpaces(keyword.value_or(std::string()));
  keyword_ = keyword;
  if (!compared.empty()) {
    if (previous == compared) return;
    // Without a delegate nobody would hear of the answer, so no request is sent, and one still
    // running for an older text is cancelled.
    if (delegate() && enableCloudSuggest_) {
      sendCloudRequest(*keyword);
    } else {
      cancelCloudRequest();
    }
    hasEmptyPromptCell_ = false;
  } else {
    // Nothing is asked for an empty text; an answer still on its way belongs to an older text.
    cancelCloudRequest();
    hasEmptyPromptCell_ = true;
  }
  // Replaces the whole list, so online rows of the previous text disappear now and not when the
  // next answer comes.
  match_ = localRows(keyword.value_or(std::string()), &isHistoryMatched_);
}

// The rectangle is sent as two opposite corners in server coordinates. With origin x 100 and width
// 50, the x values converted are 100 and 150. Unset environment functions give a zero rectangle or
// empty parameters.
std::string SuggestDataSource::buildQuery(const std::string& keyword) const {
  const GVRect r = environment_.visibleMapRect ? environment_.visibleMapRect() : GVRect{};
  const std::string bounds = platform::stringWithFormat(
      "%d,%d,%d,%d", {CoordinateTransformer::clientToServerX(r.origin.x), CoordinateTransformer::clientToServerY(r.origin.y),
                      CoordinateTransformer::clientToServerX(r.origin.x + r.size.width),
                      CoordinateTransformer::clientToServerY(r.origin.y + r.size.height)});
  const std::string query = platform::stringWithFormat(
      "%@&c=%@&wd=%@&b=%@%@",
      {"?qt=sg&s=2&fm=0&tp=0", escaped(environment_.currentCity ? environment_.currentCity() : std::string()),
       escaped(withoutSixPerEmSpaces(keyword)), bounds,
       environment_.commonQueryParameters ? environment_.commonQueryParameters() : std::string()});
  return serverURL(kRouteServiceServerSetting, query);
}

void SuggestDataSource::sendCloudRequest(const std::string& keyword) {
  std::string url = buildQuery(keyword);
  if (url.empty()) return;  // no server configured
  // Set before the task is added, so the answer finds it whenever it comes. The same text travels
  // as the item's context for the later comparison.
  requestedKeyword_ = keyword;
  GVConnectionPool::defaultConnectionPool().addTask(
      GVConnectionItem::itemWithCmd(kCommandSuggest, std::move(url), shared_from_this(), std::any(keyword)));
}

void SuggestDataSource::cancelCloudRequest() {
  // Forgetting the text means that an answer still delivered after the removal fails the
  // comparison and is ignored.
  requestedKeyword_.reset();
  GVConnectionPool::defaultConnectionPool().removeTask(this);
}

// suggests_ is emptied first, so a false return leaves no rows of an earlier answer. The default
// of -1 makes a missing "error" or "type" count as a failure. An empty "detail" array is a valid
// answer with no rows.
bool SuggestDataSource::parseSuggestResult(std::string_view text) {
  suggests_.clear();
  const auto root = GVJSONSerialization::objectWithString(text);
  if (!root || !root->isDictionary()) return false;
  const platform::Value& info = (*root)["info"];
  if (!info.isDictionary() || info["error"].asInt(-1) != 0 || info["type"].asInt(-1) != kOnlineAnswerType) return false;
  const platform::Value& detail = (*root)["detail"];
  if (!detail.isArray()) return false;
  for (size_t i = 0; i < detail.size(); ++i) {
    const platform::Value& entry = detail[i];
    // A broken entry is skipped and the rest are kept: five entries with one that isn't a
    // dictionary give four rows.
    if (!entry.isDictionary()) continue;
    auto point = std::make_shared<GVPointInfo>();
    if (entry["uid"].isString()) point->setUid(entry["uid"].asString());
    point->setName(entry["name"].asString());
    // Entries of type 4 carry their address line under "place", the others under "addr".
    point->setAddr(entry[entry["type"].asInt() == 4 ? "place" : "addr"].asString());
    const std::string city = entry["city"]["cname"].asString();
    // Stored only when known; SuggestItem::city() reads it back under the same key.
    if (!city.empty()) point->setUserObject("city", platform::Value(city));
    point->setMapPoint({CoordinateTransformer::longitudeToClientX(entry["pointx"].asDouble()),
                        CoordinateTransformer::latitudeToClientY(entry["pointy"].asDouble())});
    suggests_.push_back(SuggestItem::of(SuggestItemKind::Online, std::move(point)));
  }
  return true;
}

void SuggestDataSource::connectionItemDidFinish(const std::shared_ptr<GVConnectionItem>& item) {
  if (item->cmd() != kCommandSuggest) return;
  const std::string* askedFor = std::any_cast<std::string>(&item->context());
  // Only the answer for the text as it stands now is shown.
  if (!askedFor || !requestedKeyword_ || *askedFor != *requestedKeyword_ || keyword_ != requestedKeyword_) return;
  requestedKeyword_.reset();
  const auto text = item->responseString(false);
  const bool usable = item->statusCode() == 200 && text && parseSuggestResult(*text);
  if (!usable) {
    suggests_.clear();
    // The local rows in match_ stay. With keyword_ empty, the next filter() sees the same text as
    // a change and asks again.
    keyword_.reset();
  } else {
    std::vector<SuggestItem> rows = match_;
    rows.insert(rows.end(), suggests_.begin(), suggests_.end());
    match_ = std::move(rows);
  }
  // Reached for an unusable answer too, so a listener must not take the call as proof that rows
  // were added.
  if (auto listener = delegate()) listener->suggestCloudDataDidFinishLoading(*this);
}

// A failure of an older request is ignored, so it can't reset the state of the current one. The
// delegate isn't called, and the local rows stay as they are.
void SuggestDataSource::connectionItemDidFailWithError(const std::shared_ptr<GVConnectionItem>& item,
                                                       const platform::Error&) {
  if (item->cmd() != kCommandSuggest) return;
  const std::string* askedFor = std::any_cast<std::string>(&item->context());
  if (!askedFor || !requestedKeyword_ || *askedFor != *requestedKeyword_) return;
  requestedKeyword_.reset();
  suggests_.clear();
  keyword_.reset();
}
