/*
 * Hands out the taxi pages and sets their delegates before they are used. The verification and
 * settings pages are made on first use and shared by later calls, so what is set on them lasts
 * from one opening to the next. Order forms and input panels are new on each call, and it is up to
 * the caller to present them.
 */
#include "taxi/forms/taxi_form_pages.hpp"

#include "core/place/gv_point_info.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "taxi/forms/taxi_forms_environment.hpp"
#include "taxi/forms/taxi_login_view_controller.hpp"
#include "taxi/forms/taxi_settings2_view_controller.hpp"
#include "taxi/forms/taxi_settings_manager.hpp"

std::shared_ptr<TaxiLoginViewController> TaxiFormPages::loginViewController() {
  static platform::NeverDestroyed<std::shared_ptr<TaxiLoginViewController>> page(
      std::make_shared<TaxiLoginViewController>());
  return *page;
}

std::shared_ptr<TaxiSettings2ViewController> TaxiFormPages::settingsViewController() {
  static platform::NeverDestroyed<std::shared_ptr<TaxiSettings2ViewController>> page(
      std::make_shared<TaxiSettings2ViewController>());
  return *page;
}

void TaxiFormPages::openVerification(platform::NavigationController& navigation,
                                       std::weak_ptr<GVTaxiLoginDelegate> loginDelegate) {
  auto page = loginViewController();
  // The page is shared, so the delegate is set on each opening, before the push; otherwise the
  // previous opener would be told the number.
  page->setTaxiLoginDelegate(std::move(loginDelegate));
  navigation.pushViewController(page, true);
}

void TaxiFormPages::openSettings(platform::NavigationController& navigation,
                                   std::weak_ptr<GVTaxiLoginDelegate> loginDelegate) {
  // Without a verified number the verification page opens instead and the call ends there; going
  // on to the settings afterwards is left to the delegate. With a verified number loginDelegate
  // isn't used.
  if (!TaxiFormsEnvironment::current().settings().bIsVerified()) {
    openVerification(navigation, std::move(loginDelegate));
    return;
  }
  auto page = settingsViewController();
  navigation.pushViewController(page, true);
  // The page is reused, so the history is requested on each opening and not just when the page is
  // made.
  page->reqHistoryRecFromServer();
}

std::shared_ptr<TaxiOrderViewController> TaxiFormPages::makeOrderForm(
    std::weak_ptr<TaxiOrderViewControllerDelegate> delegate, std::shared_ptr<GVPointInfo> start,
    std::shared_ptr<GVPointInfo> end) {
  auto form = std::make_shared<TaxiOrderViewController>();
  form->setDelegate(std::move(delegate));
  form->setStartPoint(std::move(start));
  form->setEndPoint(std::move(end));
  return form;
}

std::shared_ptr<GVTaxiToastView> TaxiFormPages::makeInputPanel(std::weak_ptr<GVTaxiToastViewDelegate> delegate) {
  // An empty frame is enough, because the panel's constructor sizes itself to the screen.
  auto panel = std::make_shared<GVTaxiToastView>(platform::Rect());
  panel->setDelegate(std::move(delegate));
  // Replaces the mask set in the panel's constructor, which has the flexible width but not the top
  // margin.
  panel->setAutoresizingMask(platform::ViewAutoresizingFlexibleWidth | platform::ViewAutoresizingFlexibleTopMargin);
  return panel;
}
