/*
 * Checks the conversions between degrees, client map units and server units, the distance between
 * two client points, and the national datum shift. Fixed edge values and round trips come first.
 * The last test then reads rows from a Python script, each naming an operation, its argument and
 * the expected result, and sends each row to the matching function. Integer results may differ by
 * one unit, which allows for rounding.
 */
#include "core/coordinate_transformer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>

#include "core/national_datum.hpp"
#include "test_support.hpp"
#include "tests/support/required_tool.hpp"

using namespace core_test;
using CT = CoordinateTransformer;

TEST(CoordinateTransformer, EdgeValues) {
  // The client grid spans 360 degrees in 2^28 units, so longitude 0 falls on 2^27. Server units
  // are Mercator metres with 0 at the centre, and 20037508 is half the equator's length, pi times
  // 6378137.
  EXPECT_EQ(CT::longitudeToClientX(180), 1 << 28);
  EXPECT_EQ(CT::longitudeToClientX(-180), 0);
  EXPECT_EQ(CT::longitudeToClientX(0), 1 << 27);
  EXPECT_EQ(CT::latitudeToClientY(0), 1 << 27);
  EXPECT_EQ(CT::longitudeToServerX(180), 20037508);
  EXPECT_EQ(CT::latitudeToServerY(0), 0);
  EXPECT_NEAR(CT::clientXToLongitude(1 << 27), 0.0, 1e-12);
  EXPECT_NEAR(CT::clientYToLatitude(1 << 27), 0.0, 1e-9);
  // The poles have no finite Mercator ordinate: results saturate rather than being undefined.
  EXPECT_EQ(CT::latitudeToClientY(-90), INT32_MAX);
  // The same pole saturates at opposite ends because the two y axes run in opposite directions.
  EXPECT_EQ(CT::latitudeToServerY(-90), INT32_MIN);
  // Converting NaN to an integer is undefined in C++, so it has to be caught before the cast.
  EXPECT_EQ(CT::latitudeToClientY(NAN), 0);
  // Client y grows southward, server y northward.
  EXPECT_LT(CT::latitudeToClientY(40), CT::latitudeToClientY(30));
  EXPECT_GT(CT::latitudeToServerY(40), CT::latitudeToServerY(30));
}

TEST(CoordinateTransformer, ServerClientRoundTripsWithinOneUnit) {
  // The trip starts from server units because they are the coarser ones: a client unit is 40075016
  // / 2^28, about 0.15 m, so a metre survives the detour. Starting from client units could lose
  // several of them.
  for (int32_t x : {-20037508, -5000001, -1, 0, 1, 777777, 12957123, 13520000, 20037508}) {
    EXPECT_LE(std::abs(CT::clientToServerX(CT::serverToClientX(x)) - x), 1) << x;
  }
  for (int32_t y : {-15000000, -3, 0, 2, 2500000, 4852834, 15000000}) {
    EXPECT_LE(std::abs(CT::clientToServerY(CT::serverToClientY(y)) - y), 1) << y;
  }
  const _ZGMapPoint beijing = CT::coordinateToClientPoint({116.397128, 39.916527});
  const _ZGLocationCoordinate2D back = CT::clientPointToCoordinate(beijing);
  // One client unit is 360 / 2^28, about 0.0000013 degrees, so the tolerance covers some seven
  // units of longitude.
  EXPECT_NEAR(back.longitude, 116.397128, 1e-5);
  EXPECT_NEAR(back.latitude, 39.916527, 1e-5);
}

TEST(CoordinateTransformer, DistanceBetweenClientPoints) {
  // One degree of longitude on the equator of the WGS-84 ellipsoid, and Beijing to Shanghai.
  const _ZGMapPoint a = CT::coordinateToClientPoint({0, 0});
  const _ZGMapPoint b = CT::coordinateToClientPoint({1, 0});
  // pi / 180 times 6378137 is 111319.49 m; the one-metre tolerance leaves room for rounding both
  // points to the client grid.
  EXPECT_NEAR(CT::distanceBetweenClientPoint1(a, b), 111319.49, 1.0);
  EXPECT_EQ(CT::distanceBetweenClientPoint1(a, a), 0.0);
  const _ZGMapPoint beijing = CT::coordinateToClientPoint({116.4074, 39.9042});
  const _ZGMapPoint shanghai = CT::coordinateToClientPoint({121.4737, 31.2304});
  EXPECT_NEAR(CT::distanceBetweenClientPoint1(beijing, shanghai), 1067000, 3000);
  // Nearly antipodal points still give a finite distance close to half the circumference.
  const _ZGMapPoint east = CT::coordinateToClientPoint({0.0, 0.5});
  const _ZGMapPoint west = CT::coordinateToClientPoint({179.7, -0.5});
  const double far = CT::distanceBetweenClientPoint1(east, west);
  // Iterative ellipsoid formulas are known to fail to settle near opposite points of the globe, so
  // a finite result is checked on its own.
  EXPECT_TRUE(std::isfinite(far));
  EXPECT_NEAR(far, 20000000, 100000);
}

// Every conversion and the datum shift agree with a Python computation of the published formulas.
TEST(CoordinateTransformer, AgreesWithIndependentComputation) {
  VURN_REQUIRE_TOOL(hasTool("python3"), "python3");
  const auto output = runCommand("python3 " + shellQuote((sourceDir() / "tests/core/python/coordinates.py").string()));
  ASSERT_TRUE(output);
  std::istringstream lines(*output);
  std::string operation, argument, expected;
  int checked = 0;
  // Fields are split at white space, so an argument with several values joins them with commas to
  // stay one word.
  while (lines >> operation >> argument >> expected) {
    SCOPED_TRACE(operation + " " + argument);
    // A double holds each 32-bit integer exactly, so the casts to int32_t below lose nothing. For
    // a comma-joined argument this is only the first number, and that branch parses the text
    // again.
    const double arg = std::atof(argument.c_str());
    // Differences are taken in 64 bits, so values at opposite ends of the int32 range cannot
    // overflow.
    const auto expectInt = [&](int64_t actual) { EXPECT_LE(std::llabs(actual - std::atoll(expected.c_str())), 1); };
    const auto expectReal = [&](double actual) { EXPECT_NEAR(actual, std::atof(expected.c_str()), 1e-9); };
    if (operation == "longitudeToClientX") expectInt(CT::longitudeToClientX(arg));
    else if (operation == "longitudeToServerX") expectInt(CT::longitudeToServerX(arg));
    else if (operation == "latitudeToClientY") expectInt(CT::latitudeToClientY(arg));
    else if (operation == "latitudeToServerY") expectInt(CT::latitudeToServerY(arg));
    else if (operation == "clientXToLongitude") expectReal(CT::clientXToLongitude(int32_t(arg)));
    else if (operation == "clientToServerX") expectInt(CT::clientToServerX(int32_t(arg)));
    else if (operation == "clientYToLatitude") expectReal(CT::clientYToLatitude(int32_t(arg)));
    else if (operation == "clientToServerY") expectInt(CT::clientToServerY(int32_t(arg)));
    else if (operation == "serverXToLongitude") expectReal(CT::serverXToLongitude(int32_t(arg)));
    else if (operation == "serverToClientX") expectInt(CT::serverToClientX(int32_t(arg)));
    else if (operation == "serverYToLatitude") expectReal(CT::serverYToLatitude(int32_t(arg)));
    else if (operation == "serverToClientY") expectInt(CT::serverToClientY(int32_t(arg)));
    else if (operation == "nationalDatumSin") expectReal(nationalDatumSin(arg));
    else if (operation == "wgs84ToNationalDatum") {
      uint32_t longitude = 0, latitude = 0;
      int32_t height = 0;
      uint32_t time = 0;
      // ASSERT on the field count, since a row that parsed only partly would leave zeros to be
      // compared as if they were data.
      ASSERT_EQ(std::sscanf(argument.c_str(), "%u,%u,%d,%u", &longitude, &latitude, &height, &time), 4);
      int32_t wantResult = 0;
      uint32_t wantLongitude = 0, wantLatitude = 0;
      ASSERT_EQ(std::sscanf(expected.c_str(), "%d,%u,%u", &wantResult, &wantLongitude, &wantLatitude), 3);
      // A new object for each row keeps state from carrying over, and the constant function makes
      // that input the same on each run.
      NationalDatumShift shift([] { return 0.0; });
      uint32_t outLongitude = 1, outLatitude = 1;
      EXPECT_EQ(shift.shift(1, longitude, latitude, height, time, outLongitude, outLatitude), wantResult);
      // Widened before subtracting: in unsigned arithmetic 5 - 6 would be 4294967295 instead of
      // -1.
      EXPECT_LE(std::llabs(int64_t(outLongitude) - wantLongitude), 1);
      EXPECT_LE(std::llabs(int64_t(outLatitude) - wantLatitude), 1);
    } else {
      ADD_FAILURE() << "unknown operation";
    }
    ++checked;
  }
  // Without this, a script that printed nothing would pass, as the loop would never run.
  EXPECT_GT(checked, 50);
}
