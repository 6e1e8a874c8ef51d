/*
 * Shows a scrolling column of help texts ending in a button that runs a sample search on the main
 * map. loadView lays the column out from kHelpText and viewDidLoad adds the navigation bar, the
 * handlers and the scroll range. The sample tap first brings the map forward, then starts the
 * search, and leaves the page last.
 */
#include "streetview/screens/street_view_helper_controller.hpp"

#include "account/favorites/screens/favorite_view_controller.hpp"
#include "map/view/gv_map_view.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/graphics/font.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "platform/ui/screen.hpp"
#include "search/bar/history_data_manager.hpp"
#include "search/bar/poi_search_controller.hpp"
#include "search/main_screen_notifications.hpp"
#include "search/poi_detail.hpp"
#include "search/poi_search_data_manager.hpp"
#include "widgets/gv_color.hpp"
#include "widgets/gv_user_action_statistics.hpp"

using namespace platform;

namespace {

// Has to stay equal to StreetViewDetailController::kTablebarIdMap, as both are sent with the same
// notification.
constexpr int kTablebarIdMap = 100;
constexpr int kBaseViewUIModeMain = 1;

// Entries alternate: even indexes are headings, odd ones the text below. Add or remove them in
// pairs, or the styles swap for the rest.
constexpr const char* kHelpText[] = {
    "街景是什么",
    "街景让你在手机上看到街道两旁360度的实景照片，就像站在那里一样。",
    "怎样看街景",
    "在地图上长按选点，或在地点的详情里点街景图片，即可进入街景。在街景推荐里，选一个城市的景点即可打开。",
    "环视与前进",
    "用手指拖动画面可环视四周；双指张开可拉近；点击地面上的箭头可沿街前进；点击景区入口可进入景区，在底部选择景点。",
    "分享街景",
    "点击右上角的“分享”，把你看到的画面和链接发给朋友，朋友打开链接即可看到同一个角度。",
};

}  // namespace

void StreetViewHelperController::loadView() {
  auto root = std::make_shared<View>(Rect(Point(), Screen::mainScreen().bounds().size));
  root->setBackgroundColor(Color::whiteColor());
  root->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  const double width = root->bounds().width();
  const double top = statusBarOffset() + GVNavigationBar::kHeight;
  scrollView_ = std::make_shared<ScrollView>(Rect(0, top, width, root->bounds().height() - top));
  scrollView_->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  // Four pairs of 30 + 100 take y from 16 to 536, so the button covers 546 to 586. Heights are
  // fixed and not measured, so a longer text needs a larger row here.
  double y = 16;
  for (size_t i = 0; i < std::size(kHelpText); ++i) {
    const bool heading = i % 2 == 0;
    auto label = std::make_shared<Label>(Rect(16, y, width - 32, heading ? 24 : 88));
    label->setFont(heading ? Font::boldSystemFont(17) : Font::systemFont(14));
    label->setTextColor(heading ? GVColor::blackTextColor() : GVColor::darkTextColor());
    label->setNumberOfLines(0);
    label->setText(kHelpText[i]);
    label->setBackgroundColor(std::nullopt);
    scrollView_->addSubview(label);
    y += heading ? 30 : 100;
  }
  exampleButton_ = std::make_shared<Button>(Rect(40, y + 10, width - 80, 40));
  exampleButton_->setTitle(std::string("试一试：看看北京大学"), ControlStateNormal);
  exampleButton_->setTitleColor(Color::whiteColor(), ControlStateNormal);
  exampleButton_->setBackgroundColor(Color::rgb255(52, 120, 200));
  scrollView_->addSubview(exampleButton_);
  root->addSubview(scrollView_);
  setView(root);
}

void StreetViewHelperController::viewDidLoad() {
  navigationBar_ = GVNavigationBar::navigationBarWithView(*view());
  navigationBar_->setTitle("街景帮助");
  // The handlers are kept by controls this controller owns, so a strong capture would form a
  // cycle. Locking the weak pointer also keeps the controller alive until the handler returns,
  // even if the pop drops the last other reference.
  std::weak_ptr<ViewController> weakSelf = weak_from_this();
  auto me = [weakSelf] { return std::static_pointer_cast<StreetViewHelperController>(weakSelf.lock()); };
  navigationBar_->setBackBarButtonItem("返回", this, [me](Control&, const Event*) {
    if (auto self = me()) self->handleBackButton();
  });
  exampleButton_->addTarget(this, ControlEventTouchUpInside, [me](Control&, const Event*) {
    if (auto self = me()) self->handleShowExample();
  });
  // The width equals the frame's, so the page scrolls only vertically. kContentHeight is a
  // constant: added help rows need it raised once the button passes 769.
  scrollView_->setContentSize({scrollView_->frame().size.width, kContentHeight});
}

void StreetViewHelperController::handleBackButton() {
  GVUserActionStatistics::accumulate("I_SVR_H_C");
  if (NavigationController* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

// The map is prepared before the search starts: its tab is chosen, location tracking is stopped
// and the main mode is set.
void StreetViewHelperController::handleShowExample() {
  GVUserActionStatistics::accumulate("I_SVR_H_TRY");
  NotificationCenter& center = NotificationCenter::defaultCenter();
  center.post(GVSwitchTablebarNotification, Value(kTablebarIdMap));
  center.post(kGVStopTrackingLocationNotification);
  center.post(GVSetBaseViewModeNotification, Value(kBaseViewUIModeMain));
  POISearchController* main = POISearchController::mainPOISearchController();
  // Stays empty when there is no main search controller or it is not a search delegate; the search
  // is still issued.
  std::weak_ptr<POISearchDataManagerDelegate> delegate;
  if (main) delegate = std::dynamic_pointer_cast<POISearchDataManagerDelegate>(main->shared_from_this());
  POISearchDataManager::defaultManager()->poiSearch(kExampleKeyword, nullptr, 0, true, delegate);
  center.post(GVSetMainPOISearchControllerTextNoitification, Value(kExampleKeyword));
  HistoryDataManager::defaultManager()->addKeyword(kExampleKeyword);
  // Popping to the root, not one level, uncovers the map from however deep the help page was
  // opened.
  if (NavigationController* navigation = navigationController()) navigation->popToRootViewControllerAnimated(true);
}
