/*
 * Keeps the one order that shared() hands out, created as a plain record on first use. setShared
 * replaces it for later callers, while whoever still holds the earlier pointer keeps the earlier
 * order. Passing null puts a fresh, empty record in place, so callers of shared() need no null
 * check.
 */
#include "taxi/forms/taxi_forms_order.hpp"

#include "platform/foundation/log.hpp"
#include "platform/foundation/never_destroyed.hpp"

namespace {

std::shared_ptr<TaxiFormsOrder>& sharedOrder() {
  static platform::NeverDestroyed<std::shared_ptr<TaxiFormsOrder>> order(std::make_shared<TaxiFormsOrderRecord>());
  return *order;
}

}  // namespace

std::shared_ptr<TaxiFormsOrder> TaxiFormsOrder::shared() { return sharedOrder(); }

void TaxiFormsOrder::setShared(std::shared_ptr<TaxiFormsOrder> order) {
  sharedOrder() = order ? std::move(order) : std::make_shared<TaxiFormsOrderRecord>();
}

void TaxiFormsOrderRecord::startRecordVoice() {
  platform::log(platform::LogLevel::Info, "TaxiForms", "voice orders are not in this build");
}

void TaxiFormsOrderRecord::showTaxiScreenAfterRouteOrder(platform::NavigationController*) {
  platform::log(platform::LogLevel::Info, "TaxiForms", "the taxi screen over the map is not in this build");
}
