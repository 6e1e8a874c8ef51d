/*
 * Keeps an in-memory list of recent searches, with up to two often-used ones leading it at
 * creation, and passes new searches on to the stored history. The constructor picks the leading
 * words and then fills the list from the history. After that addData is the common entry: it turns
 * its item into a point or a text, records it in the history and then brings it to the front of
 * the list. Some entries are objects shared with the history, so counting has to tell these from
 * the list's own.
 */
#include "search/bar/gv_common_data_source.hpp"

#include <algorithm>

#include "map/view/gv_map_view.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "search/point_info_from_json_poi_info.hpp"

const std::vector<std::string>& GVCommonDataSource::commonCategoryWords() {
  static platform::NeverDestroyed<std::vector<std::string>> words(std::vector<std::string>{
      "美食", "快餐", "中餐", "西餐", "川菜", "火锅", "甜点饮品", "茶餐厅", "肯德基", "酒店", "快捷酒店", "星级酒店", "旅馆",
      "青年旅舍", "公寓式酒店", "KTV", "电影院", "咖啡店", "购物", "健身", "酒吧", "网吧", "景点", "洗浴足疗", "公交站",
      "地铁站", "加油站", "停车场", "火车票代售点", "长途车站", "ATM", "公厕", "药店", "便利店", "超市", "银行", "医院",
      "美容美发", "宠物服务"});
  return *words;
}

// Both callbacks look up the map view at each call, so one created later is still found. Without a
// map view cityAt gives an empty string, which turns off the city test in getCommonWords.
GVCommonDataSource::Environment GVCommonDataSource::Environment::standard() {
  Environment environment;
  environment.userMapPoint = []() -> std::optional<_ZGMapPoint> {
    GVMapView* view = GVMapView::defaultMapView();
    if (!view || !view->userLocation()) return std::nullopt;
    return view->userLocation()->coordinate();
  };
  environment.cityAt = [](_ZGMapPoint point) {
    GVMapView* view = GVMapView::defaultMapView();
    return view ? view->mapGetCityByPos(point) : std::string();
  };
  return environment;
}

// The first call also chooses the frequent words, so what the map view knows at that moment
// decides them.
std::shared_ptr<GVCommonDataSource> GVCommonDataSource::defaultDataSource() {
  static platform::NeverDestroyed<std::shared_ptr<GVCommonDataSource>> instance(
      std::make_shared<GVCommonDataSource>(HistoryDataManager::defaultManager(), Environment::standard()));
  return *instance;
}

GVCommonDataSource::GVCommonDataSource(std::shared_ptr<HistoryDataManager> history, Environment environment)
    : history_(std::move(history)), environment_(std::move(environment)) {
  commonDataArray_ = getCommonWords();
  commonDataList_ = commonDataArray_;
  // The chosen words already stand at the front, so they are skipped here to keep them from
  // appearing twice.
  for (const auto& entry : history_->keywords()) {
    if (commonDataList_.size() >= kMaximumEntries) break;
    if (!isFrequentWord(*entry)) commonDataList_.push_back(entry);
  }
}

bool GVCommonDataSource::isFrequentWord(const HistoryKeyword& entry) const {
  return std::any_of(commonDataArray_.begin(), commonDataArray_.end(),
                     [&](const auto& word) { return word->isEqual(entry); });
}

// One pass over the history keeps the two highest counts in slots[0] and slots[1]. With counts 3,
// 5, 5, newest first, the first 5 pushes the 3 down to slots[1], and the second 5 then replaces it
// there.
std::vector<std::shared_ptr<HistoryKeyword>> GVCommonDataSource::getCommonWords() const {
  const auto userPoint = environment_.userMapPoint ? environment_.userMapPoint() : std::nullopt;
  const std::string userCity = environment_.cityAt ? environment_.cityAt(userPoint.value_or(_ZGMapPoint{0, 0})) : "";
  const auto& categories = commonCategoryWords();
  std::shared_ptr<HistoryKeyword> slots[kFrequentWords];
  for (const auto& entry : history_->keywords()) {
    if (std::find(categories.begin(), categories.end(), entry->name()) != categories.end()) continue;
    // An entry whose x is 0 counts as having no place and passes, as does every entry when the
    // user's city is unknown.
    if (entry->mapPoint().x != 0 && !userCity.empty() && environment_.cityAt &&
        environment_.cityAt(entry->mapPoint()) != userCity) {
      continue;
    }
    // The strict comparison lets the entry met first, the newer one, keep its slot on a tie.
    if (!slots[0] || entry->frequency() > slots[0]->frequency()) {
      slots[1] = slots[0];
      slots[0] = entry;
    } else if (!slots[1] || entry->frequency() > slots[1]->frequency()) {
      slots[1] = entry;
    }
  }
  std::vector<std::shared_ptr<HistoryKeyword>> words;
  for (auto& slot : slots) {
    if (slot) words.push_back(slot);
  }
  return words;
}

void GVCommonDataSource::addData(const CommonItem& item) {
  std::shared_ptr<GVPointInfo> point;
  if (const auto* place = std::get_if<std::shared_ptr<JsonPOIInfo>>(&item)) {
    if (!*place) return;
    point = pointInfoFromJsonPOIInfo(*place);
  } else if (const auto* given = std::get_if<std::shared_ptr<GVPointInfo>>(&item)) {
    if (!*given) return;
    point = *given;
  }
  if (point) {
    history_->addPointInfo(point);
    if (auto entry = std::dynamic_pointer_cast<HistoryKeyword>(point)) {
      // Searching a history entry again ends its time as a frequent word: isFrequentWord is false
      // for it from here on, though it stays in the list.
      std::erase_if(commonDataArray_, [&](const auto& word) { return word->isEqual(*entry); });
    }
    addPOIInfo(point);
  } else {
    const std::string& text = std::get<std::string>(item);
    history_->addKeyword(text);
    addKeyWord(text);
  }
}

// An entry the list shares with the search history was counted there already.
bool GVCommonDataSource::isHistoryEntry(const HistoryKeyword& entry) const {
  const auto& history = history_->keywords();
  // Compares addresses, not names: the list can hold its own entry with the same name as one in
  // the history, and that one still needs its own count.
  return std::any_of(history.begin(), history.end(), [&](const auto& kept) { return kept.get() == &entry; });
}

size_t GVCommonDataSource::indexOfKeyword(std::string_view text) const {
  for (size_t i = 0; i < commonDataList_.size(); ++i) {
    if (commonDataList_[i]->name() == text) return i;
  }
  return HistoryDataManager::kNotFound;
}

// At 50 entries the last one is dropped first, so the new one makes 50 again. The history is not
// touched.
void GVCommonDataSource::putInFront(std::shared_ptr<HistoryKeyword> entry) {
  while (commonDataList_.size() >= kMaximumEntries) commonDataList_.pop_back();
  commonDataList_.insert(commonDataList_.begin(), std::move(entry));
}

void GVCommonDataSource::addKeyWord(const std::string& text) {
  // Names are stored in their fitted form, so the lookup needs the same form, or a text that
  // fitting changes would miss its own entry.
  const std::string name = historyTextThatFits(text);
  if (const size_t index = indexOfKeyword(name); index != HistoryDataManager::kNotFound) {
    auto entry = commonDataList_[index];
    // A shared entry that went from 4 to 5 in the history already shows 5 here; adding one more
    // would count the search twice.
    if (!isHistoryEntry(*entry)) entry->setFrequency(entry->frequency() + 1);
    commonDataList_.erase(commonDataList_.begin() + static_cast<ptrdiff_t>(index));
    commonDataList_.insert(commonDataList_.begin(), std::move(entry));
    return;
  }
  putInFront(std::make_shared<HistoryKeyword>(name, 1));
}

// Entries are matched by name alone. A second point with a known name moves the old entry to the
// front, and that entry keeps its map point and any address it already has.
void GVCommonDataSource::addPOIInfo(const std::shared_ptr<GVPointInfo>& point) {
  if (!point) return;
  const std::string name = historyTextThatFits(point->name());
  if (const size_t index = indexOfKeyword(name); index != HistoryDataManager::kNotFound) {
    auto entry = commonDataList_[index];
    if (!isHistoryEntry(*entry)) entry->setFrequency(entry->frequency() + 1);
    if (entry->addr().empty()) entry->setAddr(point->addr());
    commonDataList_.erase(commonDataList_.begin() + static_cast<ptrdiff_t>(index));
    commonDataList_.insert(commonDataList_.begin(), std::move(entry));
    return;
  }
  auto entry = std::make_shared<HistoryKeyword>(name, 1);
  entry->setAddr(point->addr());
  entry->setMapPoint(point->mapPoint());
  putInFront(std::move(entry));
}

void GVCommonDataSource::clear() {
  // Emptied before the history, whose clear() posts a notification, so an observer reading this
  // list then finds it empty.
  commonDataList_.clear();
  history_->clear();
}
