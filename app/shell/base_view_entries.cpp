// The main screen's entries into other features: the me page, the offline city list, the
// street-view recommendations and street view itself, the favourites and route search. The
// screens are the features'; they plug their builders in, and the main screen presents them.
#include <map>

#include "app/shell/badge_chain_manager.hpp"
#include "app/shell/base_view_controller.hpp"
#include "app/shell/base_view_parts.hpp"
#include "app/shell/kx_frame_ui_navigation_controller.hpp"
#include "core/ui/gv_compatibility.hpp"
#include "platform/foundation/log.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "route/route_result_manager.hpp"
#include "stats/user_op_data_manager.hpp"
#include "widgets/gv_new_content_mark.hpp"

using namespace platform;

namespace {

// Holds one builder per entry for the whole process, shared by every BaseViewController. As a
// function-local static it is created on first use, so features may register in any order, even
// during static initialisation, and NeverDestroyed keeps it usable during shutdown.
std::map<BaseViewController::EntryScreen, BaseViewController::EntryScreenBuilder>& entryScreenBuilders() {
  static NeverDestroyed<std::map<BaseViewController::EntryScreen, BaseViewController::EntryScreenBuilder>> builders;
  return *builders;
}

// Empty until setStreetViewStarter runs, so callers test it before calling it.
BaseViewController::StreetViewStarter& streetViewStarter() {
  static NeverDestroyed<BaseViewController::StreetViewStarter> starter;
  return *starter;
}

// The text is dropped into the start of a sentence, so pass a noun phrase such as "the me page".
void logMissing(const char* what) {
  logf(LogLevel::Info, "BaseViewController", "%s is not available in this build", what);
}

}  // namespace

// Registering an entry again replaces its earlier builder, and an empty builder makes the entry
// unavailable.
void BaseViewController::setEntryScreenBuilder(EntryScreen entry, EntryScreenBuilder builder) {
  entryScreenBuilders()[entry] = std::move(builder);
}

void BaseViewController::setStreetViewStarter(StreetViewStarter starter) { streetViewStarter() = std::move(starter); }

// Modal entries come up in a navigation controller of their own, sliding up from the bottom.
void BaseViewController::presentEntryScreen(EntryScreen entry, const char* what) {
  // Uses find rather than operator[], so a tap on an unregistered entry does not add an empty
  // builder to the map. A missing builder, an empty one and one that returns null all end the same
  // way: a log line and no presentation. The builder runs on each call, and nothing here caches
  // the screen.
  const auto found = entryScreenBuilders().find(entry);
  auto screen = found != entryScreenBuilders().end() && found->second ? found->second() : nullptr;
  if (!screen) {
    logMissing(what);
    return;
  }
  auto navigation = std::make_shared<KXFrameUINavigationController>(std::move(screen));
  navigation->setModalTransitionStyle(ModalTransitionStyle::CoverVertical);
  GVCompatibility::presentViewControllerGVCompatibly(*this, std::move(navigation), true);
}

namespace {

constexpr double kEntryButtonSize = 40;
constexpr double kEntryButtonSpacing = 8;

struct EntryButtonFacts {
  BaseViewController::EntryButton entry;
  const char* title;
  int badge;  // -1: no mark
};

// Row order is the top-to-bottom order on screen, and the bar's height follows the row count. A
// row with a new EntryButton value also needs a case in the switch in buildEntryButtons, or its
// tap does nothing.
constexpr EntryButtonFacts kEntryButtons[] = {
    {BaseViewController::EntryButton::OfflineCities, "离线", BaseViewController::kBadgeCity},
    {BaseViewController::EntryButton::StreetView, "街景", BaseViewController::kBadgeStreetView},
    {BaseViewController::EntryButton::Favorites, "收藏", -1},
    {BaseViewController::EntryButton::FindTA, "共享", BaseViewController::kBadgeFindTA},
};

}  // namespace

void BaseViewController::buildEntryButtons(View& view) {
  // The more button's container and the pop-up settings button with its container must already
  // exist and be laid out, because their frames are read here without null checks.
  const Rect more = moreButtonContaner_->frame();
  const double count = static_cast<double>(std::size(kEntryButtons));
  // The bar sits 8 in from the right edge and 8 below the more button. The last button has no gap
  // after it, so four buttons give a height of 4 * 48 - 8 = 184; in a view 320 wide, x is 320 - 40
  // - 8 = 272.
  entryBar_ = std::make_shared<View>(Rect(view.bounds().width() - kEntryButtonSize - kEntryButtonSpacing,
                                          more.maxY() + kEntryButtonSpacing, kEntryButtonSize,
                                          count * (kEntryButtonSize + kEntryButtonSpacing) - kEntryButtonSpacing));
  double y = 0;
  for (const EntryButtonFacts& facts : kEntryButtons) {
    auto button = base_view_parts::makeButton(Rect(0, y, kEntryButtonSize, kEntryButtonSize), facts.title, 0);
    const EntryButton entry = facts.entry;
    // The handler captures a raw this, so the buttons must not fire after the controller is gone.
    // The entry is copied out of the table row, so each button keeps its own.
    button->addTarget(this, ControlEventTouchUpInside, [this, entry](Control&, const Event*) {
      switch (entry) {
        case EntryButton::OfflineCities: handleCityButton(); break;
        case EntryButton::StreetView: handleStreetButton(); break;
        case EntryButton::Favorites: collectButtonEvent(); break;
        case EntryButton::FindTA: handleFindTAButton(); break;
      }
    });
    entryBar_->addSubview(button);
    entryButtons_[entry] = button;
    if (facts.badge >= 0) {
      // The mark lines up with the button's top right corner. It is a child of the bar, not of the
      // button, hence the bar-relative y.
      auto mark = GVNewContentMark::markAt(Point{kEntryButtonSize - GVNewContentMark::kSize, y});
      entryBar_->addSubview(mark);
      entryMarks_[entry] = mark;
    }
    // Buttons start at y = 0, 48, 96 and 144.
    y += kEntryButtonSize + kEntryButtonSpacing;
  }
  view.addSubview(entryBar_);
  // The settings entry's mark rides on the pop-up settings button.
  const Rect setting = popSettingButton_->frame();
  // The position comes from the button's frame, so the mark is added to the container rather than
  // to the button itself.
  indicatorNewAtSetting_ = GVNewContentMark::markAt(Point{setting.maxX() - GVNewContentMark::kSize, setting.y()});
  popSettingButtonContainer_->addSubview(indicatorNewAtSetting_);
}

// Returns a non-owning pointer, null until buildEntryButtons has created the button.
Button* BaseViewController::entryButton(EntryButton entry) const {
  const auto found = entryButtons_.find(entry);
  return found == entryButtons_.end() ? nullptr : found->second.get();
}

// Also null for an entry whose badge is -1, since buildEntryButtons makes no mark for it.
View* BaseViewController::entryMark(EntryButton entry) const {
  const auto found = entryMarks_.find(entry);
  return found == entryMarks_.end() ? nullptr : found->second.get();
}

void BaseViewController::updateEntryMarks() {
  auto badges = BadgeChainManager::defaultManager();
  for (const EntryButtonFacts& facts : kEntryButtons) {
    // The null check keeps a badge of -1 from ever reaching hiddenForBadge, and makes the call
    // harmless before the buttons are built.
    if (View* mark = entryMark(facts.entry)) mark->setHidden(badges->hiddenForBadge(facts.badge));
  }
  if (indicatorNewAtSetting_) indicatorNewAtSetting_->setHidden(badges->hiddenForBadge(kBadgeSetting));
}

void BaseViewController::handleOptionButton() { UserOpDataManager::accumulate("I_M_OPT"); }

void BaseViewController::handlePopSettingButton() {
  UserOpDataManager::accumulate("I_M_MORE_SET");
  presentEntryScreen(EntryScreen::UserPage, "the me page");
}

void BaseViewController::handleCityButton() {
  UserOpDataManager::accumulate("I_M_DOWN");
  presentEntryScreen(EntryScreen::OfflineCityList, "the offline city list");
  // Runs even when no city list was presented, because presentEntryScreen only logs a missing
  // screen and returns normally.
  BadgeChainManager::defaultManager()->tapOnBadge(kBadgeCity);
}

void BaseViewController::handleStreetButton() {
  BadgeChainManager::defaultManager()->tapOnBadge(kBadgeStreetView);
  presentEntryScreen(EntryScreen::StreetviewRecommend, "the street-view recommendations");
}

// The favourites are pushed, not presented: they dismiss themselves back to the map.
void BaseViewController::collectButtonEvent() {
  UserOpDataManager::accumulate("I_FM_CNT");
  const auto found = entryScreenBuilders().find(EntryScreen::Favorites);
  // The builder runs before the navigation controller is checked, so without one a freshly built
  // screen is dropped. Both failures log the same message, which therefore does not tell a missing
  // builder from a missing navigation controller.
  auto screen = found != entryScreenBuilders().end() && found->second ? found->second() : nullptr;
  NavigationController* navigation = navigationController();
  if (!screen || !navigation) {
    logMissing("the favourites");
    return;
  }
  navigation->pushViewController(std::move(screen), true);
}

void BaseViewController::handleRouteButton() {
  if (routeResultManager_) routeResultManager_->handleRouteButton();
}

// An empty place means the recommendations ended without a choice, so they are dismissed.
// Otherwise the recommendations controller is handed to the starter and stays up as far as this
// method is concerned. The place is passed on unopened, so its sender and the starter must agree
// on the type inside the std::any.
void BaseViewController::streetviewRecommendControllerDidFinish(ViewController& controller, const std::any& place) {
  if (!place.has_value()) {
    GVCompatibility::dismissViewControllerAnimatedGVCompatibly(*this, true);
    return;
  }
  if (const auto& starter = streetViewStarter()) {
    starter(controller, place);
  } else {
    logMissing("street view");
  }
}

// Starts from the main screen itself, so it passes *this as the controller, and an empty place is
// ignored because there is no recommendations screen to dismiss.
void BaseViewController::handleStartStreetviewFromPOIAnnotation(const std::any& place) {
  if (!place.has_value()) return;
  if (const auto& starter = streetViewStarter()) {
    starter(*this, place);
  } else {
    logMissing("street view");
  }
}
