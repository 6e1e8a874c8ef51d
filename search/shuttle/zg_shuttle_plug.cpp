/*
 * Fills the me page's shuttle hooks with small functions that forward to the shared shuttle
 * manager. Each hook looks the manager up when it is called, so plugging alone does not touch it.
 */
#include "search/shuttle/zg_shuttle_plug.hpp"

#include "account/screens/user_view_controller.hpp"
#include "search/shuttle/zg_shuttle_screens.hpp"

namespace {

// Holds the companies' answer for the me page, which it tells once.
struct CompaniesWaiter {
  std::function<void(bool arrived)> done;
};

}  // namespace

void plugShuttleScreens() {
  UserViewController::ShuttleHooks hooks;
  hooks.chosenLineName = [] {
    const auto& line = ZGShuttleMgr::sharedZGShuttleMgr()->shuttleLineInfo();
    return line ? line->name : std::string();
  };
  hooks.showRealTime = [] { return ZGShuttleMgr::sharedZGShuttleMgr()->showRealTimeShuttle(); };
  hooks.setShowRealTime = [](bool on) {
    // The line is saved along with the switch, so turning the display on or off also rewrites the
    // stored line.
    auto manager = ZGShuttleMgr::sharedZGShuttleMgr();
    manager->setShowRealTimeShuttle(on);
    manager->saveShuttleLineInfo();
  };
  hooks.requestCompanies = [](std::function<void(bool arrived)> done) {
    auto manager = ZGShuttleMgr::sharedZGShuttleMgr();
    manager->requestShuttleCity();
    auto waiter = std::make_shared<CompaniesWaiter>(CompaniesWaiter{std::move(done)});
    // The manager keeps only a weak hold on its target: the callback holds the waiter alive.
    manager->setEvent(waiter, [waiter](const std::any& result) {
      // A failure arrives as a platform::Error, so the cast gives null and the page hears false;
      // only the number 0 counts as arrived.
      const auto* number = std::any_cast<platform::Value>(&result);
      waiter->done(number && number->isNumber() && number->asInt() == 0);
    });
  };
  hooks.companyScreen = [] { return std::make_shared<ZGShuttleViewController>(); };
  hooks.exit = [] { ZGShuttleMgr::sharedZGShuttleMgr()->exitZGShuttle(); };
  hooks.resume = [] {
    auto manager = ZGShuttleMgr::sharedZGShuttleMgr();
    // The switch goes on before the forced update, the order the line screen keeps too.
    manager->setShowRealTimeShuttle(true);
    manager->forceUpdateRealTimeShuttleEvent();
  };
  UserViewController::setShuttleHooks(std::move(hooks));
}
