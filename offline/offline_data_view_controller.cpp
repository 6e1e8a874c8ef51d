/*
 * Drives the offline map screen: a list of the cities by province, a list of the downloaded or
 * downloading ones, and a small block for the current city, all over the manager's shared records.
 * recordAt turns a table and a row into a record for drawing, taps and refreshes, so it has to
 * agree with the row counts. User actions go to the manager, after which loadFromManager rebuilds
 * the downloaded list before the tables reload. The manager's reports come back through the
 * delegate methods and repaint the visible cells. While filteredCityList_ holds a value, even an
 * empty list, search results replace the province sections.
 */
#include "offline/offline_data_view_controller.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "core/gv_nsstring.hpp"
#include "core/ui/gv_compatibility.hpp"
#include "core/ui/orientation_policy.hpp"
#include "offline/offline_map_data_manager.hpp"
#include "offline/offline_section_header_controller.hpp"
#include "platform/foundation/main_thread.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/graphics/font.hpp"
#include "platform/graphics/image_library.hpp"
#include "platform/ui/activity_indicator_view.hpp"
#include "platform/ui/image_view.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/layout_registry.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "platform/ui/progress_view.hpp"
#include "platform/ui/table_view_cell.hpp"
#include "widgets/gv_color.hpp"
#include "widgets/gv_table_view.hpp"
#include "widgets/gv_toast_view.hpp"
#include "widgets/gv_user_action_statistics.hpp"

using namespace platform;

namespace {


// One set of hooks shared by the screens. Its functions may be empty, so each use tests them
// first.
OfflineDataViewController::Environment& environment() {
  static NeverDestroyed<OfflineDataViewController::Environment> value;
  return *value;
}

void count(std::string_view key) { GVUserActionStatistics::accumulate(key); }

// The first element is the province entry itself, so a list of one has no cities beneath it and is
// shown as a plain row instead of a section with a header.
bool isProvinceWithCities(const ProvinceData& province) { return province.cityList().size() > 1; }

// Width of a row's button that has no image.
constexpr double kPlainButtonWidth = 36;

// A button's look for a state: its images when they exist (the pressed image also when
// selected), as wide as the image at the right of its place; without them 36 wide with the
// state's word, so the action stays visible.
void configButton(Button& button, std::string_view prefix, const char* fallbackTitle) {
  // An empty prefix asks for the look without images; the null images set below also clear those
  // left on a reused cell's button.
  const auto image = prefix.empty() ? nullptr : imageNamedIfPresent(std::string(prefix) + ".png");
  const auto pressed = image ? imageNamedIfPresent(std::string(prefix) + "_press.png") : nullptr;
  button.setBackgroundImage(image, ControlStateNormal);
  button.setBackgroundImage(image, ControlStateHighlighted | ControlStateDisabled);
  button.setBackgroundImage(pressed, ControlStateHighlighted);
  button.setBackgroundImage(pressed, ControlStateSelected);
  const double width = image ? image->size().width : kPlainButtonWidth;
  const Rect frame = button.frame();
  // Keeps the right edge fixed. With the place (240, 12, 64, 36) that edge is 304, so a button
  // without an image, 36 wide, starts at x = 268.
  button.setFrame(Rect(frame.maxX() - width, frame.y(), width, frame.height()));
  if (!image && fallbackTitle) button.setTitle(std::string(fallbackTitle), ControlStateNormal);
  button.titleLabel().setFont(Font::boldSystemFont(12));
}

// The province of a record: the top-level entry whose ID is the record's provinceID.
std::shared_ptr<ProvinceData> provinceOf(const ProvinceList& provinces, const CityData& city) {
  for (const auto& province : provinces) {
    // ID() is that of the list's first element, so the province entry has to stay in front for
    // this match to work.
    if (province->ID() == city.provinceID()) return province;
  }
  return nullptr;
}

}  // namespace

void OfflineDataViewController::setEnvironment(Environment value) { environment() = std::move(value); }

OfflineDataViewController::OfflineDataViewController()
    : OfflineDataViewController(OfflineMapDataManager::defaultManager()) {}

OfflineDataViewController::OfflineDataViewController(std::shared_ptr<OfflineMapDataManager> manager)
    : ViewController(std::string(kViewLayout)), manager_(std::move(manager)) {
  registerOfflineListLayouts();
  loadFromManager();
}

// The manager holds the screen weakly, so its registration ends with the screen (clearing it here
// would also drop a newer screen's).
OfflineDataViewController::~OfflineDataViewController() {
  // A sheet or alert may still be on show when the screen goes; without a delegate it cannot call
  // back into it.
  if (currentActionSheet_) currentActionSheet_->setDelegate({});
  if (errorMessageAlertView_) errorMessageAlertView_->setDelegate({});
}

std::string OfflineDataViewController::formatCityDataSize(const CityData* city) {
  if (!city || city->displaySize() <= 0) return {};
  char text[32];
  // The size is in KiB and switches to M from 0.1 up: 102 / 1024 is just below and gives "102K",
  // 103 gives "0.1M" and 1536 gives "1.5M". An unknown size gives an empty text.
  if (city->displaySize() / 1024.0 < 0.1) {
    std::snprintf(text, sizeof text, "%dK", int(city->displaySize()));
  } else {
    std::snprintf(text, sizeof text, "%1.1fM", city->displaySize() / 1024.0);
  }
  return text;
}

bool OfflineDataViewController::cityMatches(const CityData& city, const std::string& text) {
  std::string key;
  for (char c : text) {
    // Only the typed text is lower-cased and freed of spaces, so the stored spellings have to be
    // in lower case to match. The name is compared with the text exactly as typed.
    if (c != ' ') key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  if (city.name().find(text) != std::string::npos) return true;
  std::string spelling;
  for (char c : city.spelling()) {
    // The digits 1 to 4 are left out of the stored spelling: "bei3jing1" is searched as "beijing".
    if (c < '1' || c > '4') spelling += c;
  }
  // Text made of spaces alone leaves an empty key, which find would report in every spelling; the
  // test keeps it from matching the whole table.
  return (!key.empty() && spelling.find(key) != std::string::npos) ||
         (!key.empty() && city.spellingForShort().find(key) != std::string::npos);
}

void OfflineDataViewController::loadFromManager() {
  downloadedCityList_.clear();
  if (!manager_) return;
  for (const auto& province : manager_->provinceList()) {
    for (const auto& city : province->cityList()) {
      const int state = city->curState();
      // A city with usable data is listed whatever its state, which covers state 1 with an update
      // waiting. A city in state 1 without data is left out.
      if (city->isDataReadyForUse() || state == OfflineCityStateDownloading || state == OfflineCityStatePaused) {
        downloadedCityList_.push_back(city);
      }
    }
  }
}

// ---- Views.

std::shared_ptr<TableViewCell> OfflineDataViewController::makeCell() {
  auto cell = std::dynamic_pointer_cast<TableViewCell>(LayoutRegistry::shared().instantiate(kCellLayout, nullptr));
  // The plain substitute has none of the tagged views, so configCell leaves it blank instead of
  // failing.
  if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyleDefault, std::string(kCellLayout));
  if (auto* button = dynamic_cast<Button*>(cell->viewWithTag(kButtonTag))) {
    // Wired once, when the cell is made. Cells are reused for other rows, so the handler works out
    // the row at the time of the tap.
    button->addTarget(this, ControlEventTouchUpInside,
                      [this](Control& sender, const Event*) { clickDownload(static_cast<Button&>(sender)); });
  }
  return cell;
}

void OfflineDataViewController::configCell(TableViewCell& cell, const CityData& city) {
  auto* name = dynamic_cast<Label*>(cell.viewWithTag(kNameTag));
  auto* size = dynamic_cast<Label*>(cell.viewWithTag(kSizeTag));
  auto* progress = dynamic_cast<ProgressView*>(cell.viewWithTag(kProgressTag));
  auto* percent = dynamic_cast<Label*>(cell.viewWithTag(kPercentTag));
  auto* button = dynamic_cast<Button*>(cell.viewWithTag(kButtonTag));
  auto* indicator = dynamic_cast<ActivityIndicatorView*>(cell.viewWithTag(kIndicatorTag));
  // The layout has to supply all six views with these tags and types; if one is missing the cell
  // is left untouched.
  if (!name || !size || !progress || !percent || !button || !indicator) return;
  name->setText(city.name());
  name->setFrame(Rect(15, 12, 206, 18));
  size->setText(formatCityDataSize(&city));
  // The total is 0 until the server has reported it, and progress then counts as 0. Otherwise
  // 512000 of 2048000 bytes give 0.25, shown as "25.0%".
  const double p = city.totalSize() != 0 ? double(city.downloadedSize()) / city.totalSize() : 0.0;
  const int state = city.curState();
  const bool showsProgress = state == OfflineCityStateDownloading || state == OfflineCityStatePaused;
  progress->setProgress(p);
  progress->setHidden(!showsProgress);
  if (showsProgress) {
    // While the progress bar shows, the size moves up beside the name: a name 80 wide puts it at x
    // = 98, and the cap of 200 keeps it from starting beyond 218.
    const double nameWidth = std::min(200.0, GVNSString::sizeWithFont(*Font::boldSystemFont(15), city.name()).width);
    size->setFrame(Rect(15 + nameWidth + 3, 11, 206, 18));
  } else {
    // With the bar hidden, the size takes the bar's place under the name.
    size->setFrame(Rect(progress->frame().x(), progress->frame().y(), 206, 12));
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1lf%%", p * 100);
  percent->setText(text);
  percent->setHidden(!showsProgress);

  // Undoes what an earlier use of the cell left behind: configButton narrows the frame from its
  // right edge, and it sets a word only when there is no image, so an old title would stay.
  button->setFrame(Rect(240, 12, 64, 36));
  button->setTitle(std::nullopt, ControlStateNormal);
  button->setEnabled(true);
  const Color grey = Color::rgba(0.4, 0.4, 0.4);
  switch (state) {
    case OfflineCityStateNotDownloaded:
      button->setTitleColor(grey, ControlStateNormal);
      // State 1 with usable data means that a newer package can be fetched while the old one still
      // serves. The word is set after configButton so that it appears over the image too.
      if (city.isDataReadyForUse()) {
        configButton(*button, "list_button_download_upload", nullptr);
        button->setTitle(std::string("更新"), ControlStateNormal);
      } else {
        configButton(*button, "list_button_download", "下载");
      }
      break;
    case OfflineCityStateDownloading:
      button->setTitleColor(Color::black(), ControlStateNormal);
      configButton(*button, "list_button_pause", "暂停");
      break;
    case OfflineCityStatePaused:
      button->setTitleColor(Color::black(), ControlStateNormal);
      configButton(*button, "list_button_goon", "继续");
      break;
    case OfflineCityStateInstalled:
      configButton(*button, "", nullptr);
      // An installed city has nothing to start here, so the button serves as a label; its word and
      // colour are therefore set for the disabled state.
      button->setEnabled(false);
      button->setTitle(std::string("已安装"), ControlStateNormal);
      button->setTitle(std::string("已安装"), ControlStateDisabled);
      button->setTitleColor(Color::rgb255(170, 172, 174), ControlStateDisabled);
      break;
    // A state outside 1 to 4, as a saved record could hold, is drawn like a download button that
    // cannot be pressed.
    default:
      configButton(*button, "list_button_download", "下载");
      button->setEnabled(false);
  }
  if (state == OfflineCityStateDownloading) {
    indicator->startAnimating();
  } else {
    // The stop matters for reused cells, whose spinner may still be turning for another city.
    indicator->stopAnimating();
  }
}

void OfflineDataViewController::viewDidLoad() {
  // shared_from_this needs an owning shared_ptr, which does not exist yet during construction;
  // that is why the registrations are made here and not in the constructor.
  const auto self = std::static_pointer_cast<OfflineDataViewController>(shared_from_this());
  if (manager_) manager_->setViewDelegate(std::weak_ptr<IViewNotification>(self));
  if (manager_) manager_->setDelegate(std::weak_ptr<OfflineDownloadDelegate>(self));
  for (const auto& table : {cityListView_, downloadedListView_, cityListHeaderView_}) {
    table->setDataSource(std::weak_ptr<TableViewDataSource>(self));
    table->setDelegate(std::weak_ptr<TableViewDelegate>(self));
  }
  searchBar_->setDelegate(std::weak_ptr<TextFieldDelegate>(self));
  // The last argument limits the observer to this search field, so typing in other text fields
  // does not start a search.
  searchObserver_ = NotificationCenter::defaultCenter().addMainThreadObserver(
      TextFieldTextDidChangeNotification, [this](const Notification&) { searchBarTextDidChange(searchBar_->text()); },
      searchBar_.get());

  navigationBar_ = GVNavigationBar::navigationBarWithView(*view());
  navigationBar_->setBackBarButtonItem("我", this, [this](Control&, const Event*) { handleBackButton(); });
  navigationBar_->setTitle("下载");
  segmented_ = std::make_shared<GVSegmentedControl>(std::vector<GVSegmentedControl::Item>{"全部城市", "下载管理"});
  segmented_->setFrame(Rect((kWidth - 140) / 2, 6, 140, 36));
  segmented_->setSelectedSegmentIndex(0, false);
  segmented_->addTarget(this, ControlEventValueChanged,
                        [this](Control&, const Event*) { clickSegment(segmented_->selectedSegmentIndex()); });
  navigationBar_->setTitleView(segmented_);

  const auto& provider = environment().currentCityName;
  const std::optional<std::string> name = provider ? provider() : std::nullopt;
  // Stays null when there is no provider, no name, no manager or no matching record. The
  // current-city block is then left out and the header is the search bar alone.
  currentCity_ = name && manager_ ? manager_->findCityByName(*name) : nullptr;
  if (currentCity_) {
    auto header = std::make_shared<View>(Rect(0, 0, kWidth, kSearchHeight + kCurrentCityBlockHeight));
    header->addSubview(searchBarContainer_);
    header->addSubview(cityListHeaderView_);
    cityListView_->setTableHeaderView(header);
  } else {
    cityListView_->setTableHeaderView(searchBarContainer_);
  }

  UserDefaults& defaults = UserDefaults::standard();
  // A one-time request to open on the download list: the key is removed once used, so the next
  // visit starts with the full city list.
  if (defaults.stringForKey(kHaveUpdateOfCityKey).value_or("") == "YES") {
    segmented_->setSelectedSegmentIndex(1, false);
    // Shows the list that belongs to the segment; the jump is also counted like a user's switch.
    clickSegment(1);
    defaults.removeObject(kHaveUpdateOfCityKey);
    defaults.synchronize();
  }
}

void OfflineDataViewController::viewWillAppear(bool) {
  // The manager refreshes its records first, since the downloaded list is picked from them and the
  // tables draw from both.
  if (manager_) manager_->reloadCityData();
  loadFromManager();
  reloadTables();
}

void OfflineDataViewController::reloadTables() {
  // The manager may report before the view is loaded, when the tables do not exist yet.
  if (!isViewLoaded()) return;
  cityListHeaderView_->reloadData();
  cityListView_->reloadData();
  downloadedListView_->reloadData();
}

void OfflineDataViewController::handleBackButton() {
  NavigationController* navigation = navigationController();
  // As the first controller of a navigation stack, or outside one, the screen has nothing to go
  // back to and is dismissed instead of popped.
  if (!navigation || navigation->viewControllers().empty() || navigation->viewControllers().front().get() == this) {
    GVCompatibility::dismissViewControllerAnimatedGVCompatibly(*this, true);
  } else {
    navigation->popViewControllerAnimated(true);
  }
}

void OfflineDataViewController::clickSegment(int index) {
  count("I_OL_SE_CH");
  const bool manager = index == 1;
  downloadedListView_->setHidden(!manager);
  cityListView_->setHidden(manager);
  // The search field sits in the header of the list being hidden, so its keyboard has to go with
  // it.
  if (manager) searchBar_->resignFirstResponder();
}

// ---- Tables.

int OfflineDataViewController::numberOfSectionsInTableView(TableView& tableView) {
  // The second section never has rows; its title "全国" serves as the caption of the province list
  // that follows below the block.
  if (&tableView == cityListHeaderView_.get()) return 2;
  if (&tableView == downloadedListView_.get()) return 1;
  if (filteredCityList_) return 1;
  return manager_ ? static_cast<int>(manager_->provinceList().size()) : 0;
}

int OfflineDataViewController::tableViewNumberOfRowsInSection(TableView& tableView, int section) {
  if (&tableView == cityListHeaderView_.get()) return section == 0 && currentCity_ ? 1 : 0;
  if (&tableView == downloadedListView_.get()) return static_cast<int>(downloadedCityList_.size());
  if (filteredCityList_) return static_cast<int>(filteredCityList_->size());
  const auto provinces = manager_->provinceList();
  if (section < 0 || section >= static_cast<int>(provinces.size())) return 0;
  const auto& list = provinces[section]->cityList();
  // An open section lists the whole province, with the province entry as its first row.
  if (section == expandedSection_) return static_cast<int>(list.size());
  // A closed section has no rows, except that an entry without cities keeps its single one, since
  // it has no header to tap. A list of 12 gives 0 rows closed and 12 open; a list of 1 gives 1
  // either way.
  return list.size() == 1 ? 1 : 0;
}

// Takes the same branches in the same order as tableViewNumberOfRowsInSection; change the two
// together. Rows are checked against the current list because a path may date from before
// loadFromManager rebuilt it.
std::shared_ptr<CityData> OfflineDataViewController::recordAt(TableView& tableView, const IndexPath& indexPath) const {
  if (&tableView == cityListHeaderView_.get()) return currentCity_;
  if (&tableView == downloadedListView_.get()) {
    return indexPath.row >= 0 && indexPath.row < static_cast<int>(downloadedCityList_.size())
               ? downloadedCityList_[indexPath.row]
               : nullptr;
  }
  if (filteredCityList_) {
    return indexPath.row >= 0 && indexPath.row < static_cast<int>(filteredCityList_->size())
               ? (*filteredCityList_)[indexPath.row]
               : nullptr;
  }
  const auto provinces = manager_->provinceList();
  if (indexPath.section < 0 || indexPath.section >= static_cast<int>(provinces.size())) return nullptr;
  const auto& list = provinces[indexPath.section]->cityList();
  return indexPath.row >= 0 && indexPath.row < static_cast<int>(list.size()) ? list[indexPath.row] : nullptr;
}

std::shared_ptr<TableViewCell> OfflineDataViewController::tableViewCellForRowAtIndexPath(TableView& tableView,
                                                                                         const IndexPath& indexPath) {
  auto cell = tableView.dequeueReusableCellWithIdentifier(std::string(kCellLayout));
  if (!cell) cell = makeCell();
  const auto city = recordAt(tableView, indexPath);
  if (!city) return cell;
  if (&tableView == cityListView_.get() && city->displaySize() == 0) {
    // A province entry shows what its cities weigh together.
    if (const auto province = provinceOf(manager_->provinceList(), *city)) {
      int64_t sum = 0;
      for (const auto& other : province->cityList()) sum += other->displaySize();
      // Written into the shared record, so the other tables show the total as well. Once it is
      // above 0 it is not summed again; while the city sizes are unknown it stays 0 and is tried
      // at the next drawing.
      city->setDisplaySize(static_cast<int32_t>(sum));
    }
  }
  configCell(*cell, *city);
  GVTableView::formatCell60Background(*cell);
  // The search must be ruled out first: its only section is 0, which says nothing about a
  // province. The index is in range because recordAt has just found a record with it.
  if (&tableView == cityListView_.get() && !filteredCityList_ &&
      isProvinceWithCities(*manager_->provinceList()[indexPath.section])) {
    GVTableView::formatCell60SubBackground(*cell);
  }
  return cell;
}

std::optional<double> OfflineDataViewController::tableViewHeightForHeaderInSection(TableView& tableView, int section) {
  if (&tableView == cityListHeaderView_.get()) return 20.0;
  if (&tableView == downloadedListView_.get() || filteredCityList_) return 0.0;
  const auto provinces = manager_->provinceList();
  if (section < 0 || section >= static_cast<int>(provinces.size())) return 0.0;
  // Has to follow the same condition as tableViewViewForHeaderInSection, or a header would get no
  // room or leave an empty gap.
  return isProvinceWithCities(*provinces[section]) ? 60.0 : 0.0;
}

std::shared_ptr<View> OfflineDataViewController::tableViewViewForHeaderInSection(TableView& tableView, int section) {
  if (&tableView == cityListHeaderView_.get()) {
    auto header = std::make_shared<ImageView>(Rect(0, 0, tableView.bounds().width(), 20));
    header->setImage(imageNamedIfPresent("list_title.png"));
    auto label = std::make_shared<Label>(Rect(12, 0, 200, 20));
    label->setBackgroundColor(std::nullopt);
    label->setTextColor(Color::whiteColor());
    label->setFont(Font::named("Helvetica-Bold", 12));
    label->setShadowColor(Color::black());
    label->setShadowOffset(Size{0, -1});
    label->setText(section == 0 ? "当前城市" : "全国");
    header->addSubview(label);
    return header;
  }
  if (&tableView == downloadedListView_.get() || filteredCityList_) return nullptr;
  const auto provinces = manager_->provinceList();
  if (section < 0 || section >= static_cast<int>(provinces.size()) || !isProvinceWithCities(*provinces[section])) {
    return nullptr;
  }
  const bool open = section == expandedSection_;
  auto controller = std::make_shared<OfflineSectionHeaderController>();
  const std::shared_ptr<View> header = controller->view();
  if (!header) return nullptr;
  // The table receives only the view, so the controller is kept alive here; the next header built
  // for the section replaces it.
  sectionHeaders_[section] = controller;
  header->setFrame(Rect(0, 0, tableView.bounds().width(), OfflineSectionHeaderController::kHeight));
  header->setBackgroundColor(open ? Color::rgb255(226, 232, 240) : Color::rgb255(246, 246, 248));
  if (auto background = imageNamedIfPresent(open ? "list60_unfold.png" : "list60.png")) {
    controller->backgroundImageView->setImage(background);
    controller->backgroundImageView->setFrame(Rect(0, 0, header->bounds().width(), background->size().height));
  }
  controller->labelTitle->setText(provinces[section]->name().value_or(""));
  if (auto arrow = imageNamedIfPresent(open ? "list_down.png" : "list_up.png")) {
    const Size size = arrow->size();
    controller->imageViewCollapse->setImage(arrow);
    // Places the arrow 20 from the right edge and centres it vertically: in a header 320 wide, an
    // arrow 10 wide starts at x = 290.
    controller->imageViewCollapse->setFrame(Rect(header->bounds().width() - 20 - size.width,
                                                 (OfflineSectionHeaderController::kHeight - size.height) / 2,
                                                 size.width, size.height));
  }
  auto button = std::make_shared<Button>(header->bounds());
  // The tag carries the section to the handler, which reads it back from the sender.
  button->setTag(section);
  button->addTarget(this, ControlEventTouchUpInside,
                    [this](Control& sender, const Event*) { handleTapSectionHeader(sender.tag()); });
  // Added last so that it covers the labels and images and the whole header reacts to a tap.
  header->addSubview(button);
  return header;
}

void OfflineDataViewController::handleTapSectionHeader(int section) {
  // At most one section is open, and -1 means none: with 3 open, a tap on 5 closes 3 and opens 5,
  // and another tap on 5 gives -1.
  expandedSection_ = section == expandedSection_ ? -1 : section;
  // Must come before the scroll, because the newly opened section has no row 0 until the table has
  // counted its rows again.
  cityListView_->reloadData();
  if (expandedSection_ >= 0) {
    cityListView_->scrollToRowAtIndexPath(IndexPath{expandedSection_, 0}, TableViewScrollPositionTop, false);
  }
}

void OfflineDataViewController::scrollViewWillBeginDragging(ScrollView&) { searchBar_->resignFirstResponder(); }

bool OfflineDataViewController::textFieldShouldBeginEditing(TextField&) {
  count("I_OL_ST_SE");
  return true;
}

void OfflineDataViewController::searchBarTextDidChange(const std::string& text) {
  if (text.empty()) {
    showCurrentCityBlock(true);
    // Reset, not emptied: an empty list would still count as a search and show no rows instead of
    // the provinces.
    filteredCityList_.reset();
    cityListView_->reloadData();
    return;
  }
  std::vector<std::shared_ptr<CityData>> result;
  for (const auto& province : manager_->provinceList()) {
    for (const auto& city : province->cityList()) {
      // Province entries are searched too, since they are the first elements of these lists.
      if (cityMatches(*city, text)) result.push_back(city);
    }
  }
  filteredCityList_ = std::move(result);
  showCurrentCityBlock(false);
  cityListView_->reloadData();
}

void OfflineDataViewController::showCurrentCityBlock(bool shown) {
  // Without a current city the table header is the search bar itself and has no block to fold
  // away.
  if (!currentCity_) return;
  const std::shared_ptr<View> header = cityListView_->tableHeaderView();
  if (!header) return;
  const double block = shown ? kCurrentCityBlockHeight : 0;
  cityListHeaderView_->setFrame(Rect(0, kSearchHeight, kWidth, block));
  cityListHeaderView_->setHidden(!shown);
  header->setFrame(Rect(0, 0, kWidth, kSearchHeight + block));
  // The header is handed to the table again after its frame has changed, so that the rows below
  // follow the new height.
  cityListView_->setTableHeaderView(header);
}

TableViewCell* OfflineDataViewController::visibleCellOf(TableView& table, const CityData& city) const {
  for (const auto& cell : table.visibleCells()) {
    const auto path = table.indexPathForCell(*cell);
    if (!path) continue;
    if (recordAt(table, *path).get() == &city) return cell.get();
  }
  return nullptr;
}

void OfflineDataViewController::updateCityCell(const std::shared_ptr<CityData>& city) {
  if (!city || !isViewLoaded()) return;
  for (const auto& table : {downloadedListView_, cityListView_, cityListHeaderView_}) {
    for (const auto& cell : table->visibleCells()) {
      const auto path = table->indexPathForCell(*cell);
      // Records are shared, so comparing pointers is enough, and one city may be on view in
      // several tables at once. Rows out of sight need nothing, as they are configured when they
      // appear.
      if (path && recordAt(*table, *path) == city) configCell(*cell, *city);
    }
  }
}

void OfflineDataViewController::afterAction(const std::shared_ptr<CityData>& city) {
  // The action may have moved the city into or out of the downloaded list, so that list is rebuilt
  // and reloaded. The other tables keep their rows and need just the cell repainted.
  loadFromManager();
  if (isViewLoaded()) downloadedListView_->reloadData();
  updateCityCell(city);
}

void OfflineDataViewController::clickDownload(Button& button) {
  assertMainThread("OfflineDataViewController::clickDownload");
  TableViewCell* cell = GVTableView::getRelatedTableViewCell(button);
  TableView* table = GVTableView::getRelatedTableView(button);
  if (!cell || !table) return;
  const auto path = table->indexPathForCell(*cell);
  if (!path) return;
  const auto city = recordAt(*table, *path);
  if (!city) return;
  switch (city->curState()) {
    case OfflineCityStateNotDownloaded:
    case OfflineCityStatePaused:
      count("I_OL_CL_DO");
      // Serves a first download, an update and the resumption of a paused one; the manager is
      // given only the record.
      manager_->startTask(city);
      break;
    case OfflineCityStateDownloading:
      count("I_OL_CL_PA");
      manager_->pauseTask(city);
      break;
    // An installed city or an unknown state has no action here, so nothing is refreshed either.
    default: return;
  }
  afterAction(city);
}

void OfflineDataViewController::tableViewDidSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
  // One sheet at a time: activeCity_ holds a single record, and a second sheet would redirect the
  // answer to the first.
  if (currentActionSheet_) return;
  tableView.deselectRowAtIndexPath(indexPath, true);
  const auto city = recordAt(tableView, indexPath);
  if (city && city->curState() >= 1 && city->curState() <= 4) showActionSheetFor(city);
}

void OfflineDataViewController::showActionSheetFor(const std::shared_ptr<CityData>& city) {
  std::vector<std::string> buttons;
  int tag = 0;
  const int state = city->curState();
  // The tag tells the answer handler which sheet it was: 4 offers a download, 3 only opening the
  // map, 2 and 1 cancelling a running or a paused download. In 4, 2 and 1 the first button is the
  // download action and the second opens the map, an order the handler relies on.
  if (state == OfflineCityStateNotDownloaded && !city->isDataReadyForUse()) {
    buttons = {"下载离线地图", "打开城市地图"};
    tag = 4;
  } else if (state == OfflineCityStateNotDownloaded || state == OfflineCityStateInstalled) {
    buttons = {"打开城市地图"};
    tag = 3;
  } else if (state == OfflineCityStateDownloading || state == OfflineCityStatePaused) {
    buttons = {city->isDataReadyForUse() ? "取消更新" : "取消下载", "打开城市地图"};
    tag = state == OfflineCityStateDownloading ? 2 : 1;
  }
  currentActionSheet_ = std::make_shared<ActionSheet>(
      "", std::static_pointer_cast<OfflineDataViewController>(shared_from_this()), std::string("返回"), std::nullopt,
      buttons);
  currentActionSheet_->setTag(tag);
  activeCity_ = city;
  currentActionSheet_->showInView(*view());
}

void OfflineDataViewController::actionSheetClickedButtonAtIndex(ActionSheet& actionSheet, int buttonIndex) {
  const int tag = actionSheet.tag();
  const bool cancel = buttonIndex == actionSheet.cancelButtonIndex();
  const bool first = buttonIndex == actionSheet.firstOtherButtonIndex();
  // The city is copied and the members cleared before acting, so that a new sheet can open. The
  // sheet's tag and indices are read above because the reset may release the last reference to it.
  const auto city = activeCity_;
  activeCity_.reset();
  currentActionSheet_.reset();
  if (tag == 3) {
    // Any answer to an installed city's sheet, 返回 too.
    if (const auto& status = environment().accumulateStatus) status("I_OL_DN_CL", true);
  }
  if (!city || cancel) return;
  if (tag == 3) {
    openCityOnMap(city);
    return;
  }
  if (tag != 1 && tag != 2 && tag != 4) return;
  if (!first) {
    openCityOnMap(city);
    return;
  }
  // Goes by the state at the time of the answer, not by the tag: a download that failed while its
  // sheet was open is in state 3 by now and is cancelled without a pause.
  if (city->curState() == OfflineCityStateDownloading) {
    count("I_OL_AS_CA");
    // A running download is paused before it is cancelled; deleteActiveCity keeps the same order.
    manager_->pauseTask(city);
    manager_->cancelTask(city);
  } else if (city->curState() == OfflineCityStatePaused) {
    count("I_OL_AS_CA");
    manager_->cancelTask(city);
  } else {
    count("I_OL_AS_DO");
    manager_->startTask(city);
  }
  afterAction(city);
}

void OfflineDataViewController::openCityOnMap(const std::shared_ptr<CityData>& city) {
  count("I_OL_AS_OP");
  if (const auto& open = environment().openCityOnMap) open(city->name());
  NavigationController* navigation = navigationController();
  // Pops only when this screen is on top with another beneath it; in any other arrangement it is
  // dismissed.
  if (navigation && navigation->viewControllers().size() > 1 && navigation->topViewController() == this) {
    navigation->popViewControllerAnimated(true);
  } else {
    GVCompatibility::dismissViewControllerAnimatedGVCompatibly(*this, true);
  }
}

bool OfflineDataViewController::tableViewCanEditRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
  if (&tableView != downloadedListView_.get()) return false;
  const auto city = recordAt(tableView, indexPath);
  // Usable data that is not being updated can be deleted by editing the row. A running or paused
  // download is ended through its action sheet instead.
  return city && (city->curState() == OfflineCityStateInstalled ||
                  (city->curState() == OfflineCityStateNotDownloaded && city->isDataReadyForUse()));
}

void OfflineDataViewController::tableViewCommitEditingStyle(TableView& tableView, TableViewCellEditingStyle style,
                                                            const IndexPath& indexPath) {
  // Asked again at the commit, since the city's state may have changed after the row was offered
  // for deletion.
  if (style != TableViewCellEditingStyleDelete || !tableViewCanEditRowAtIndexPath(tableView, indexPath)) return;
  deleteRow(indexPath.row);
}

void OfflineDataViewController::deleteRow(int row) {
  if (row < 0 || row >= static_cast<int>(downloadedCityList_.size())) return;
  // deleteActiveCity takes its city from this member, so it has to be set first.
  activeCity_ = downloadedCityList_[row];
  deleteActiveCity();
}

void OfflineDataViewController::deleteActiveCity() {
  // The local copy keeps the record alive through the manager's calls and the clearing of the
  // member.
  const auto city = activeCity_;
  if (!city) return;
  // Any transfer is ended before the data is deleted.
  if (city->curState() == OfflineCityStateDownloading) {
    manager_->pauseTask(city);
    manager_->cancelTask(city);
  } else if (city->curState() == OfflineCityStatePaused) {
    manager_->cancelTask(city);
  }
  count("I_OL_FL_DE");
  manager_->deleteCityData(city);
  activeCity_.reset();
  // The deleted city leaves the downloaded list and changes its look in the others, so the list is
  // rebuilt first and then every table reloads.
  loadFromManager();
  reloadTables();
}

void OfflineDataViewController::alertViewClickedButtonAtIndex(AlertView& alertView, int) {
  // Allows the next failure to raise an alert again; see onReceiveError.
  if (alertView.tag() == kErrorAlertTag) alertViewIsShowed_ = false;
}

// ---- The manager's reports.

void OfflineDataViewController::onStartReceive(const std::shared_ptr<CityData>& city) { updateCityCell(city); }

void OfflineDataViewController::onReceiveData(const std::shared_ptr<CityData>& city, ByteView) {
  // Data that still arrives after a pause or a cancel does not repaint the row.
  if (city && city->curState() == OfflineCityStateDownloading) updateCityCell(city);
}

void OfflineDataViewController::onFinishedReceive(const OfflineFinishedSender& sender, int32_t) {
  // The sender may hold something other than a city, which has no cell of its own; the lists are
  // rebuilt in either case.
  if (const auto* city = std::get_if<std::shared_ptr<CityData>>(&sender)) updateCityCell(*city);
  loadFromManager();
  reloadTables();
}

void OfflineDataViewController::onReceiveError(const std::shared_ptr<CityData>& city, const std::optional<Error>&) {
  count("I_OL_DW_ER");
  // Several downloads can fail together; while one alert is up, further failures are counted and
  // paused but raise no second one.
  if (!alertViewIsShowed_) {
    const bool unreachable = manager_ && manager_->isNotReachable();
    errorMessageAlertView_ = std::make_shared<AlertView>(
        "城市地图下载", unreachable ? "您的网络不可用，请检查网络设置!" : "网络故障，请稍后重试！",
        std::static_pointer_cast<OfflineDataViewController>(shared_from_this()), std::string("我知道了"));
    errorMessageAlertView_->setTag(kErrorAlertTag);
    errorMessageAlertView_->show();
    alertViewIsShowed_ = true;
  }
  // Set before the repaint, so that the cell offers to continue. The downloaded list need not be
  // rebuilt, since it holds paused cities as well as downloading ones.
  if (city) city->setCurState(OfflineCityStatePaused);
  updateCityCell(city);
  if (isViewLoaded()) downloadedListView_->reloadData();
}

void OfflineDataViewController::refreshUI(const std::shared_ptr<CityData>& city) {
  // The list is rebuilt before its table reloads, because the row count is taken from it.
  loadFromManager();
  if (isViewLoaded()) downloadedListView_->reloadData();
  updateCityCell(city);
}

void OfflineDataViewController::onWarningNetSpeedIsSlowly() {
  // Dropped when the view is not loaded, as the toast needs a view to appear in.
  if (isViewLoaded()) GVToastView::toastViewWithText("您的网络不给力，建议您稍后下载!")->showInView(*view(), 1.0);
}
