// The main screen's answers to GVShowTaxiNotification by its object: the taxi screens leave with
// {"showtaxi": NO} and the mode the taxi mode covered comes back; other objects change nothing.
#include <gtest/gtest.h>

#include "app/shell/base_view_ui_mode.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/value.hpp"
#include "taxi/order/gv_taxi_data_mgr.hpp"
#include "taxi/screens/taxi_notifications.hpp"
#include "tests/app/shell/main_screen_without_map.hpp"

namespace {

using TaxiEntry = shelltest::MainScreenWithoutMap;

TEST_F(TaxiEntry, TheTaxiScreensLeavingRestoresTheModeTheyCovered) {
  auto& center = platform::NotificationCenter::defaultCenter();
  screen->setUiMode(BaseViewUIModeSearchAround);
  center.post(GVShowTaxiNotification, platform::Value(true));
  ASSERT_EQ(screen->uiMode(), BaseViewUIModeTaxi);

  // Objects of another kind are ignored.
  center.post(GVShowTaxiNotification, platform::Value::dictionary({{"showtaxi", platform::Value(false)}}));
  center.post(GVShowTaxiNotification, std::string("showtaxi"));
  center.post(GVShowTaxiNotification);
  EXPECT_EQ(screen->uiMode(), BaseViewUIModeTaxi);

  center.post(GVShowTaxiNotification, GVShowTaxiRequest::leaving());
  EXPECT_EQ(screen->uiMode(), BaseViewUIModeSearchAround);
}

}  // namespace
