/*
 * Lists the recommended spots by city under a header with the advertising words, the slogan and
 * the first topic. It holds no data of its own: cells, counts and header read the configuration
 * manager's current source each time, and change notifications tell it which part to read again. A
 * chosen spot is stored in the manager and handed to the delegate, while leaving by the back
 * button hands over null. The scroll offset is remembered before the screen moves or is covered,
 * and put back when it appears again.
 */
#include "streetview/screens/streetview_recommend_view_controller.hpp"

#include "core/gv_image_manager.hpp"
#include "core/ui/orientation_policy.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/graphics/font.hpp"
#include "platform/graphics/image_library.hpp"
#include "platform/ui/application.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "platform/ui/screen.hpp"
#include "platform/ui/table_view_cell.hpp"
#include "streetview/screens/street_view_helper_controller.hpp"
#include "streetview/screens/streetview_config_data_manager.hpp"
#include "streetview/screens/topic_view_controller.hpp"
#include "widgets/gv_color.hpp"
#include "widgets/gv_user_action_statistics.hpp"

using namespace platform;

namespace {

constexpr double kHeaderHeight = 150;

// Looked up afresh on every call because an answer from the server can replace the source. A
// reference kept across such a change could outlive its object, and the manager must hold a source
// whenever this is called.
StreetviewRecommendSource& source() { return *StreetviewConfigDataManager::defaultManager()->recommendSource(); }
GVImageManager& images() { return StreetviewConfigDataManager::defaultManager()->images(); }

std::shared_ptr<Label> makeLabel(const Rect& frame, double size, const Color& colour, int tag = 0) {
  auto label = std::make_shared<Label>(frame);
  label->setFont(Font::systemFont(size));
  label->setTextColor(colour);
  label->setBackgroundColor(std::nullopt);
  // Tag 0 means none: the header's labels are reached through members, and only the cell's labels
  // need to be found by tag.
  if (tag) label->setTag(tag);
  return label;
}

// The row's views as the cell layout has them, found again by tag when the cell is reused.
std::shared_ptr<TableViewCell> makeCell() {
  auto cell = std::make_shared<TableViewCell>(TableViewCellStyleDefault, StreetviewRecommendViewController::kCellIdentifier);
  View& content = cell->contentView();
  auto frame = std::make_shared<ImageView>(Rect(6, 4, 308, 80));
  frame->setTag(StreetviewRecommendViewController::kFrameTag);
  frame->setBackgroundColor(Color::whiteColor());
  if (auto normal = imageNamedIfPresent("sv_block_city.png")) frame->setImage(normal->stretchableImage(25, 0));
  if (auto pressed = imageNamedIfPresent("sv_block_city_pressdown.png")) frame->setHighlightedImage(pressed->stretchableImage(25, 0));
  frame->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  content.addSubview(frame);
  auto picture = std::make_shared<Button>(Rect(14, 10, 96, 68));
  picture->setTag(StreetviewRecommendViewController::kPictureTag);
  // With touches off, a tap on the picture selects the row like a tap anywhere else on it.
  picture->setUserInteractionEnabled(false);
  picture->setBackgroundColor(Color::rgb255(220, 222, 224));
  content.addSubview(picture);
  content.addSubview(makeLabel(Rect(122, 16, 180, 22), 17, GVColor::blackTextColor(), StreetviewRecommendViewController::kNameTag));
  content.addSubview(makeLabel(Rect(122, 46, 180, 18), 13, GVColor::darkTextColor(), StreetviewRecommendViewController::kCityTag));
  auto badge = makeLabel(Rect(270, 10, 34, 16), 11, Color::whiteColor(), StreetviewRecommendViewController::kNewBadgeTag);
  badge->setText("NEW");
  badge->setTextAlignment(TextAlignment::Center);
  badge->setBackgroundColor(Color::rgb255(230, 60, 50));
  content.addSubview(badge);
  // The clear background keeps the usual selection colour away, so the pressed picture of the
  // frame is what shows the selection.
  cell->setSelectedBackgroundView(std::make_shared<View>(Rect(0, 0, 320, StreetviewRecommendViewController::kRowHeight)));
  cell->selectedBackgroundView()->setBackgroundColor(std::nullopt);
  return cell;
}

}  // namespace

StreetviewRecommendViewController::~StreetviewRecommendViewController() = default;

// Builds the views only; texts, handlers and data come in viewDidLoad, which relies on every
// member set here.
void StreetviewRecommendViewController::loadView() {
  auto root = std::make_shared<View>(Rect(Point(), Screen::mainScreen().bounds().size));
  root->setBackgroundColor(Color::rgb255(238, 240, 242));
  root->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  const double width = root->bounds().width();
  // The table begins below the status bar and the navigation bar, and its height is cut by the
  // same amount so that it ends at the bottom edge.
  const double top = statusBarOffset() + GVNavigationBar::kHeight;
  tableView_ = std::make_shared<TableView>(Rect(0, top, width, root->bounds().height() - top));
  tableView_->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  tableView_->setRowHeight(kRowHeight);
  root->addSubview(tableView_);

  headerView_ = std::make_shared<View>(Rect(0, 0, width, kHeaderHeight));
  adBannerView_ = std::make_shared<ImageView>(Rect(0, 0, width, 40));
  adBannerView_->setBackgroundColor(Color::rgb255(52, 120, 200));
  headerView_->addSubview(adBannerView_);
  adWordsLabel_ = makeLabel(Rect(10, 0, width - 20, 22), 14, Color::whiteColor());
  headerView_->addSubview(adWordsLabel_);
  sloganLabel_ = makeLabel(Rect(10, 20, width - 20, 18), 12, Color::whiteColor());
  headerView_->addSubview(sloganLabel_);
  // The 150-point header splits into 40 for the words and 110 for the topic. In the topic part the
  // picture button is 98 high from 6 down, so 6 points stay free below it, and the title covers 74
  // to 98, across the picture's lower part.
  topicView_ = std::make_shared<View>(Rect(0, 40, width, kHeaderHeight - 40));
  topicImageView_ = std::make_shared<Button>(Rect(6, 6, width - 12, kHeaderHeight - 52));
  topicImageView_->setBackgroundColor(Color::rgb255(200, 204, 208));
  topicView_->addSubview(topicImageView_);
  topicTitle_ = makeLabel(Rect(14, kHeaderHeight - 76, width - 28, 24), 16, Color::whiteColor());
  topicTitle_->setBackgroundColor(Color::black().withAlpha(0.45));
  topicView_->addSubview(topicTitle_);
  headerView_->addSubview(topicView_);
  tableView_->setTableHeaderView(headerView_);
  setView(root);
}

void StreetviewRecommendViewController::viewDidLoad() {
  navigationBar_ = GVNavigationBar::navigationBarWithView(*view());
  navigationBar_->setTitle("街景推荐");
  // The button handlers hold the screen weakly, so a stored handler neither keeps it alive nor
  // runs on it once it is gone.
  std::weak_ptr<ViewController> weakSelf = weak_from_this();
  auto me = [weakSelf] { return std::static_pointer_cast<StreetviewRecommendViewController>(weakSelf.lock()); };
  navigationBar_->setBackBarButtonItem("返回", this, [me](Control&, const Event*) {
    if (auto self = me()) self->handleBackButton();
  });
  navigationBar_->setRightBarButtonItem("帮助", this, [me](Control&, const Event*) {
    if (auto self = me()) self->handleHelpButton();
  });
  // The bar gives a plain pointer, turned here into an owning one; helpButton_ stays null when
  // there is no right view or it is not a Button.
  helpButton_ = std::dynamic_pointer_cast<Button>(navigationBar_->rightBarView() ? navigationBar_->rightBarView()->shared_from_this() : nullptr);
  topicImageView_->addTarget(this, ControlEventTouchUpInside, [me](Control&, const Event*) {
    if (auto self = me()) self->handleTopicButton();
  });
  const auto self = me();
  // The table gets weak references to the screen that owns it, which avoids a cycle of ownership.
  tableView_->setDataSource(std::weak_ptr<TableViewDataSource>(self));
  tableView_->setDelegate(std::weak_ptr<TableViewDelegate>(self));
  configChanged_ = NotificationCenter::defaultCenter().addMainThreadObserver(
      GVStreetviewRecommendSourceChanged, [this](const Notification& n) { handleConfigChanged(n.object); });
  refreshWords();
  // While the image manager is already pulling, no further round is started from here.
  if (!images().isPulling()) source().pullImagesIfNeeds();
  configTopic();
  // Taken last, after configTopic may have removed the header, so that the first viewWillAppear
  // sets an offset that fits the table as it now is.
  contentOffsetOld_ = tableView_->contentOffset();
}

// Undoes the scroll made on selection: the offset was remembered before the table moved to the
// chosen city.
void StreetviewRecommendViewController::viewWillAppear(bool) { tableView_->setContentOffset(contentOffsetOld_); }

bool StreetviewRecommendViewController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) {
  return isInterfaceOrientationAllowed(static_cast<int>(orientation));
}

void StreetviewRecommendViewController::refreshWords() {
  adWordsLabel_->setText(source().adWords());
  sloganLabel_->setText(source().slogan());
}

void StreetviewRecommendViewController::rememberOffset() { contentOffsetOld_ = tableView_->contentOffset(); }

int StreetviewRecommendViewController::numberOfSectionsInTableView(TableView&) { return source().numberOfRecommendedCity(); }

int StreetviewRecommendViewController::tableViewNumberOfRowsInSection(TableView&, int section) {
  const int rows = source().numberOfPOIAtCityIndex(section);
  // kNotFound is 0x7fffffff, and passed on as it is the table would take it for more than two
  // billion rows.
  return rows == StreetviewRecommendSource::kNotFound ? 0 : rows;
}

std::optional<std::string> StreetviewRecommendViewController::tableViewTitleForHeaderInSection(TableView&, int section) {
  return source().cityAtIndex(section);
}

std::shared_ptr<TableViewCell> StreetviewRecommendViewController::tableViewCellForRowAtIndexPath(TableView& tableView,
                                                                                                 const IndexPath& indexPath) {
  auto cell = tableView.dequeueReusableCellWithIdentifier(kCellIdentifier);
  if (!cell) cell = makeCell();
  const auto spot = source().poiAtIndex(indexPath);
  // An index with no spot still has to give the table a cell, so the cell goes back without new
  // contents.
  if (!spot) return cell;
  View& content = cell->contentView();
  if (auto* name = dynamic_cast<Label*>(content.viewWithTag(kNameTag))) name->setText(spot->name());
  if (auto* city = dynamic_cast<Label*>(content.viewWithTag(kCityTag))) city->setText(source().cityAtIndex(indexPath.section));
  if (auto* picture = dynamic_cast<Button*>(content.viewWithTag(kPictureTag))) {
    // A spot without a picture sets null, which removes the picture a reused cell had from its
    // former row.
    picture->setBackgroundImage(spot->pic().empty() ? nullptr : images().imageCachedFor(spot->pic()), ControlStateNormal);
  }
  if (View* badge = content.viewWithTag(kNewBadgeTag)) {
    // The mark is read at each display, so a spot chosen earlier comes back without its badge.
    badge->setHidden(!UserDefaults::standard().boolForKey(newRecommendedPOIKey(spot->svid().value_or(std::string()))));
  }
  return cell;
}

// Stores the choice, remembers the scroll position, clears the spot's new mark and only then tells
// the delegate, which may close the screen. An index with no spot is merely deselected: no report
// and no count.
void StreetviewRecommendViewController::tableViewDidSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
  tableView.deselectRowAtIndexPath(indexPath, false);
  auto manager = StreetviewConfigDataManager::defaultManager();
  auto spot = source().poiAtIndex(indexPath);
  if (!spot) return;
  // Observers are told within this call, so the map layer can already be showing the spot before
  // the delegate hears of it.
  manager->setSelectedPOI(spot);
  // Has to come before setContentOffset below, or the way back would lead to the moved position
  // instead of the user's own.
  rememberOffset();
  // The offset counts sections, not the row: section 3 gives two row heights, less 44 points when
  // the application frame is taller than 480.
  double y = (indexPath.section - 1) * kRowHeight;
  if (Screen::mainScreen().applicationFrame().size.height > 480) y -= 44;
  tableView.setContentOffset(Point{0, y});
  // The list is not reloaded here, so the badge of a visible cell is hidden by hand; the stored
  // mark below covers later displays.
  if (auto cell = tableView.cellForRowAtIndexPath(indexPath)) {
    if (View* badge = cell->contentView().viewWithTag(kNewBadgeTag)) badge->setHidden(true);
  }
  UserDefaults::standard().setBool(newRecommendedPOIKey(spot->svid().value_or(std::string())), false);
  // Read back from the manager rather than taken from spot, so the delegate gets what is selected
  // after the observers have run, and null if that is no street-view spot.
  auto selected = std::dynamic_pointer_cast<JsonStreetviewPOIInfo>(manager->selectedPOI());
  if (auto delegate = delegate_.lock()) delegate->streetviewRecommendControllerDidFinishWithPOI(*this, selected);
  // Counted per city by its position: the third city gives "I_SVRC_2".
  GVUserActionStatistics::accumulate("I_SVRC_" + std::to_string(indexPath.section));
}

void StreetviewRecommendViewController::handleBackButton() {
  GVUserActionStatistics::accumulate("I_SVR_CLZ");
  // Null tells the delegate that the list was left without a choice.
  if (auto delegate = delegate_.lock()) delegate->streetviewRecommendControllerDidFinishWithPOI(*this, nullptr);
}

void StreetviewRecommendViewController::handleHelpButton() {
  rememberOffset();
  GVUserActionStatistics::accumulate("I_SVR_H");
  if (NavigationController* navigation = navigationController()) {
    navigation->pushViewController(std::make_shared<StreetViewHelperController>(), true);
  }
}

void StreetviewRecommendViewController::handleTopicButton() {
  rememberOffset();
  // Topics can vanish with a new configuration, so the count is tested at the tap. The page opened
  // is the first content of the first topic, the same one whose picture the header shows.
  if (source().numberOfTopics() == 0) return;
  auto page = std::make_shared<TopicViewController>();
  page->setWeburl(source().urlAtContentIndex(0, 0));
  page->setTopicTitle(source().subtitleAtContentIndex(0, 0));
  if (NavigationController* navigation = navigationController()) navigation->pushViewController(std::move(page), true);
}

void StreetviewRecommendViewController::configTopic() {
  // Without topics the whole header leaves the table, and the advertising words and the slogan go
  // with it. headerView_ keeps the views alive, so a later configuration with topics can put them
  // back.
  if (source().numberOfTopics() > 0) {
    topicView_->setHidden(false);
    topicTitle_->setText(source().topicAtIndex(0));
    const std::string image = source().imageAtContentIndex(0, 0);
    topicImageView_->setImage(image.empty() ? nullptr : images().imageCachedFor(image), ControlStateNormal);
    if (!tableView_->tableHeaderView()) tableView_->setTableHeaderView(headerView_);
  } else {
    topicView_->setHidden(true);
    tableView_->setTableHeaderView(nullptr);
  }
}

void StreetviewRecommendViewController::handleConfigChanged(const std::any& object) {
  ++reloads_;
  // Gives null when the notification carries no object or one of another type, and both cases fall
  // through to the full reload.
  const Value* value = std::any_cast<Value>(&object);
  // A payload with a section concerns that city alone, so the words and the topic are left as they
  // are.
  if (value && (*value)["section"].isNumber()) {
    tableView_->reloadSections({static_cast<int>((*value)["section"].asInt())}, TableViewRowAnimationNone);
    return;
  }
  if (value && (*value)["indexPath"].isDictionary()) {
    const Value& path = (*value)["indexPath"];
    const IndexPath indexPath = IndexPath::forRow(static_cast<int>(path["row"].asInt()), static_cast<int>(path["section"].asInt()));
    // The path is checked against the source held now, because reloading a row the table does not
    // have is an error. If five rows are held, row 5 fails the test and the whole table is
    // reloaded instead.
    if (indexPath.section < source().numberOfRecommendedCity() && indexPath.row < tableViewNumberOfRowsInSection(*tableView_, indexPath.section)) {
      tableView_->reloadRowsAtIndexPaths({indexPath}, TableViewRowAnimationNone);
    } else {
      tableView_->reloadData();
    }
  } else {
    tableView_->reloadData();
  }
  refreshWords();
  // Runs after the reload and sets the topic's title and picture again, which is how a topic
  // picture that has just arrived gets into the header.
  configTopic();
}
