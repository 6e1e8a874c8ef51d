// Once the taxi screens are plugged in, the requests that carry the client fields name the city
// at the centre of the main map, beside the device's own facts.
#include <gtest/gtest.h>

#include "taxi/protocol/taxi_protocol_engine.hpp"
#include "taxi/screens/taxi_screens.hpp"
#include "tests/taxi/screens/taxi_screen_fixture.hpp"

using namespace taxiscreentest;

class TaxiHeadFields : public TaxiScreenTest {
  void TearDown() override {
    TaxiProtocolEngine::setClientFieldsSource(nullptr);
    TaxiScreenTest::TearDown();
  }
};

TEST_F(TaxiHeadFields, TheHeadNamesTheCityAtTheMainMapsCentre) {
  map_->setDefaultMapView();
  plugTaxiScreens();
  const std::string city = map_->currentCity();
  ASSERT_FALSE(city.empty()) << "the sample map names its city";
  const PackageHead head =
      taxitest::headOf(taxitest::packageOf(*TaxiProtocolEngine::getTaxiUserLoginRequestData(std::string("138"))));
  EXPECT_EQ(head.strCity, city);
  EXPECT_FALSE(head.strDeviceId.empty());
  EXPECT_FALSE(head.strPlatform.empty());
}
