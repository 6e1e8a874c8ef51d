/*
 * Checks the conversion of WGS-84 coordinates to the shifted national datum at three levels: the
 * sine and random helpers, the stateful shift object, and the flat function with output pointers.
 * The shift tests go through shiftOnce, which turns degrees into fixed-point units and gathers the
 * result code with both outputs. A shift object carries its track and step count from call to
 * call, so the order of calls matters and independent cases need a new object. A constant lambda
 * as noise source makes results repeatable.
 */
#include "core/national_datum.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The cast drops the fraction, so a position can lose just under one unit, 1/3686400 degree.
// Degrees must not be negative, because converting a negative double to uint32_t is undefined.
uint32_t units(double degrees) { return uint32_t(degrees * kNationalDatumUnitsPerDegree); }

struct Fix {
  int32_t result;
  uint32_t longitude;
  uint32_t latitude;
};

Fix shiftOnce(NationalDatumShift& shift, int flag, double longitude, double latitude, int32_t height = 0,
              uint32_t time = 0) {
  // Both outputs start at 7, so a rejection that writes 0 can be told from a call that wrote
  // nothing.
  Fix fix{0, 7, 7};
  fix.result = shift.shift(flag, units(longitude), units(latitude), height, time, fix.longitude, fix.latitude);
  return fix;
}

}  // namespace

TEST(NationalDatumSin, KnownValues) {
  EXPECT_NEAR(nationalDatumSin(-M_PI / 2), -1.0, 1e-6);
  EXPECT_NEAR(nationalDatumSin(3 * M_PI / 2), -1.0, 1e-6);
  EXPECT_EQ(nationalDatumSin(0), 0.0);
  // 9.0 and -40.0 lie more than a full turn from zero, so angles outside one period are covered
  // too.
  for (double x : {0.1, 1.0, 2.5, -2.5, 9.0, -40.0}) EXPECT_NEAR(nationalDatumSin(x), std::sin(x), 1e-4) << x;
}

TEST(NationalDatumShift, BoxHeightAndFlag) {
  struct Case {
    const char* what;
    int flag;
    double longitude, latitude;
    int32_t height;
    bool rejected;
  };
  const Case cases[] = {
      {"west of the box", 1, 72.0, 30.0, 0, true},
      {"just inside the west edge", 1, 72.01, 30.0, 0, false},
      {"east of the box", 1, 137.9, 30.0, 0, true},
      {"south of the box", 1, 100.0, 0.8, 0, true},
      {"north of the box", 1, 100.0, 55.9, 0, true},
      {"5000 m is allowed", 1, 100.0, 30.0, 5000, false},
      {"above 5000 m", 1, 100.0, 30.0, 5001, true},
      {"flag 0 outside the box", 0, 10.0, 30.0, 0, true},
  };
  for (const Case& c : cases) {
    // A new object for each case keeps one case's track from affecting the next.
    NationalDatumShift shift([] { return 0.5; });
    const Fix fix = shiftOnce(shift, c.flag, c.longitude, c.latitude, c.height);
    EXPECT_EQ(fix.result, c.rejected ? kNationalDatumRejected : 0) << c.what;
    if (c.rejected) {
      EXPECT_EQ(fix.longitude, 0u) << c.what;
      EXPECT_EQ(fix.latitude, 0u) << c.what;
    }
  }
}

TEST(NationalDatumShift, FlagZeroStartsATrackAndReturnsTheInput) {
  NationalDatumShift shift;
  const Fix fix = shiftOnce(shift, 0, 116.4, 39.9, 0, 1234);
  EXPECT_EQ(fix.result, 0);
  EXPECT_EQ(fix.longitude, units(116.4));
  EXPECT_EQ(fix.latitude, units(39.9));
  EXPECT_EQ(shift.stepCount(), 3);
}

TEST(NationalDatumShift, ShiftsBeijingByAFewHundredMetres) {
  NationalDatumShift shift([] { return 0.0; });
  const Fix fix = shiftOnce(shift, 1, 116.397128, 39.916527);
  ASSERT_EQ(fix.result, 0);
  const double dLongitude = fix.longitude / kNationalDatumUnitsPerDegree - 116.397128;
  const double dLatitude = fix.latitude / kNationalDatumUnitsPerDegree - 39.916527;
  // At this latitude the expected offsets are roughly 530 m east and 155 m north.
  EXPECT_NEAR(dLongitude, 0.00624, 0.0002);
  EXPECT_NEAR(dLatitude, 0.00140, 0.0002);
}

TEST(NationalDatumShift, NoiseMovesTheResultByUnderAMetre) {
  NationalDatumShift quiet([] { return 0.0; });
  NationalDatumShift noisy([] { return 0.999; });
  const Fix a = shiftOnce(quiet, 1, 121.4737, 31.2304);
  const Fix b = shiftOnce(noisy, 1, 121.4737, 31.2304);
  EXPECT_GT(b.longitude, a.longitude);
  // The subtraction is unsigned: if b were smaller, it would wrap to a huge number and fail here
  // as well.
  EXPECT_LT(b.longitude - a.longitude, 40u);  // about 1 m in 1/3686400 degree
  EXPECT_GT(b.latitude, a.latitude);
  EXPECT_LT(b.latitude - a.latitude, 40u);
}

TEST(NationalDatumShift, TimeZeroNeverRunsTheJumpCheck) {
  // With the map view's constant time 0 every call takes the first branch: far jumps pass.
  NationalDatumShift shift([] { return 0.0; });
  EXPECT_EQ(shiftOnce(shift, 0, 100.0, 30.0).result, 0);
  EXPECT_EQ(shiftOnce(shift, 1, 130.0, 50.0).result, 0);
  EXPECT_EQ(shiftOnce(shift, 1, 75.0, 2.0).result, 0);
  // Three accepted calls at 3 steps each give 9.
  EXPECT_EQ(shift.stepCount(), 9);
}

TEST(NationalDatumShift, LongGapChecksTheJump) {
  // Start at t = 0, then a fix more than 120 s later moving due east: the ratio's divisor is 0.
  NationalDatumShift shift([] { return 0.0; });
  ASSERT_EQ(shiftOnce(shift, 0, 100.0, 30.0, 0, 0).result, 0);
  // Times are in milliseconds: 121000 is 121 s after the start, just past the 120 s limit.
  EXPECT_EQ(shiftOnce(shift, 1, 100.5, 30.0, 0, 121000).result, kNationalDatumRejected);
  // The rejection kept the changed step count (0): the next long gap is not checked again.
  EXPECT_EQ(shift.stepCount(), 0);
  // 250000 is more than 120 s after both earlier calls, so the gap is long whichever time was
  // kept. The same position that was rejected before now passes, and the count starts again at 3.
  EXPECT_EQ(shiftOnce(shift, 1, 100.5, 30.0, 0, 250000).result, 0);
  EXPECT_EQ(shift.stepCount(), 3);

  // Moving north: the ratio is 1 and the fix passes.
  NationalDatumShift north([] { return 0.0; });
  ASSERT_EQ(shiftOnce(north, 0, 100.0, 30.0, 0, 0).result, 0);
  EXPECT_EQ(shiftOnce(north, 1, 100.0, 30.5, 0, 121000).result, 0);
}

TEST(NationalDatumRandom, ValuesStayInTheUnitInterval) {
  for (uint32_t seed : {0u, 1u, 37u, 4000000000u}) {
    NationalDatumRandom random;
    random.seed(seed);
    // -1 lies outside the interval, so the first value cannot equal it; from then on, two equal
    // values in a row fail.
    double previous = -1;
    for (int i = 0; i < 1000; ++i) {
      const double value = random.next();
      ASSERT_GE(value, 0.0);
      ASSERT_LT(value, 1.0);
      EXPECT_NE(value, previous);
      previous = value;
    }
  }
  NationalDatumRandom a, b;
  a.seed(99);
  b.seed(99);
  EXPECT_EQ(a.next(), b.next());
}

TEST(Wgs84ToNationalDatum, FlatFunctionWritesBothOutputs) {
  uint32_t longitude = 5, latitude = 5;
  EXPECT_EQ(wgs84ToNationalDatum(1, units(10.0), units(30.0), 0, 0, 0, &longitude, &latitude), kNationalDatumRejected);
  EXPECT_EQ(longitude, 0u);
  EXPECT_EQ(latitude, 0u);
  EXPECT_EQ(wgs84ToNationalDatum(1, units(116.4), units(39.9), 0, 0, 0, &longitude, &latitude), 0);
  EXPECT_NEAR(longitude / kNationalDatumUnitsPerDegree, 116.4062, 0.001);
  // Null output pointers are accepted, and the result code is still returned.
  EXPECT_EQ(wgs84ToNationalDatum(1, units(116.4), units(39.9), 0, 0, 0, nullptr, nullptr), 0);
}
