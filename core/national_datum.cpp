/*
 * Shifts a longitude and latitude, given in whole units, by offsets that depend on position,
 * height and time, plus a small random part. shift() checks the ranges, updates the state it keeps
 * between calls, sums the offsets, turns them into degrees and converts back to units. A call with
 * flag 0 starts a run: it seeds the random sequence and returns the point unshifted.
 */
#include "core/national_datum.hpp"

#include <cmath>

#include "platform/foundation/never_destroyed.hpp"

namespace {

// Longitude 105 is 105 × 3686400 = 387072000 units, well within 32 bits.
constexpr double kDegreesPerUnit = 2.712673611111111e-7;  // 1 / 3686400
constexpr double kMinLongitude = 72.004, kMaxLongitude = 137.8347;
constexpr double kMinLatitude = 0.8293, kMaxLatitude = 55.8271;
constexpr int32_t kMaxHeightMeters = 5000;
constexpr double kMaxElapsedSeconds = 120;
constexpr double kMaxJumpRatio = 3185;
constexpr double kRadiansPerDegree = 0.0174532925199433;

constexpr double k6Pi = 18.84955592153876;
constexpr double k2Pi = 6.283185307179588;
constexpr double kPi = 3.141592653589794;
constexpr double kPiOver3 = 1.047197551196598;
constexpr double kPiOver12 = 0.2617993877991495;
constexpr double kPiOver30 = 0.1047197551196598;

// The sequence's constants and seeding period; any that keep the values spread over [0, 1) do.
constexpr double kRandomMultiplier = 69069.0;
constexpr double kRandomIncrement = 0.7071067811865476;
constexpr uint32_t kRandomSeedPeriod = 1000003;
constexpr double kRandomDefaultSeed = 0.314159;

}  // namespace

double nationalDatumSin(double x) {
  double a = std::fabs(x);
  bool negative = x < 0;
  // Whole turns are taken off first, then half a turn with a change of sign, so the series sees 0
  // to π: for 4 it computes 0.8584 and negates the result, about -0.7568. The series stops at the
  // 11th power and is off by about 0.0004 near π, so std::sin would give other results.
  a -= std::trunc(a * 0.1591549430918953) * 6.28318530717959;
  if (a > 3.141592653589793) {
    a -= 3.141592653589793;
    negative = !negative;
  }
  const double a2 = a * a;
  const double a3 = a2 * a, a5 = a3 * a2, a7 = a5 * a2, a9 = a7 * a2, a11 = a9 * a2;
  const double s = a - a3 * 0.166666666666667 + a5 * 0.00833333333333333 - a7 * 0.000198412698412698 +
                   a9 * 2.75573192239859e-6 - a11 * 2.50521083854417e-8;
  return negative ? -s : s;
}

// x and y are degrees from longitude 105 and latitude 35, as shift() passes them. At that point
// the other terms vanish and 300 is left.
double nationalDatumLonOffset(double x, double y) {
  return 300 + x + 2 * y + 0.1 * x * x + 0.1 * x * y + 0.1 * std::sqrt(std::fabs(x)) +
         0.6667 * (20 * nationalDatumSin(k6Pi * x) + 20 * nationalDatumSin(k2Pi * x)) +
         0.6667 * (20 * nationalDatumSin(kPi * x) + 40 * nationalDatumSin(kPiOver3 * x)) +
         0.6667 * (150 * nationalDatumSin(kPiOver12 * x) + 300 * nationalDatumSin(kPiOver30 * x));
}

double nationalDatumLatOffset(double x, double y) {
  return -100 + 2 * x + 3 * y + 0.2 * y * y + 0.1 * x * y + 0.2 * std::sqrt(std::fabs(x)) +
         0.6667 * (20 * nationalDatumSin(k6Pi * x) + 20 * nationalDatumSin(k2Pi * x)) +
         0.6667 * (20 * nationalDatumSin(kPi * y) + 40 * nationalDatumSin(kPiOver3 * y)) +
         0.6667 * (160 * nationalDatumSin(kPiOver12 * y) + 320 * nationalDatumSin(kPiOver30 * y));
}

void NationalDatumRandom::seed(uint32_t time) {
  // Times 1 and 1000004 give the same seed, 1 / 1000003.
  state_ = time == 0 ? kRandomDefaultSeed : double(time % kRandomSeedPeriod) / kRandomSeedPeriod;
}

double NationalDatumRandom::next() {
  double value = state_ * kRandomMultiplier + kRandomIncrement;
  // Takes the value modulo 2; half of that lies in [0, 1). From state 0 the value is 0.7071 and
  // the result 0.3536.
  value -= 2 * std::trunc(value / 2);
  state_ = value / 2;
  return state_;
}

double NationalDatumShift::nextRandom() { return injectedRandom_ ? injectedRandom_() : random_.next(); }

int32_t NationalDatumShift::shift(int flag, uint32_t longitude, uint32_t latitude, int32_t heightMeters,
                                  uint32_t time, uint32_t& outLongitude, uint32_t& outLatitude) {
  // Cleared first, so a rejected point leaves zeros in both outputs.
  outLongitude = 0;
  outLatitude = 0;
  if (heightMeters > kMaxHeightMeters) return kNationalDatumRejected;
  const double lambda = longitude * kDegreesPerUnit;
  const double phi = latitude * kDegreesPerUnit;
  if (lambda < kMinLongitude || lambda > kMaxLongitude || phi < kMinLatitude || phi > kMaxLatitude) {
    return kNationalDatumRejected;
  }

  if (flag == 0) {
    referenceTime_ = currentTime_ = time;
    random_.seed(time);
    stepCount_ = 3;
    referenceX_ = lastX_ = longitude;
    referenceY_ = lastY_ = latitude;
    outLongitude = longitude;
    outLatitude = latitude;
    return 0;
  }

  currentTime_ = time;
  // The unsigned difference survives a wrap of the clock: from 4294967000 to 704 is 1000 ticks, or
  // 1 second.
  const double elapsedSeconds = uint32_t(currentTime_ - referenceTime_) * 0.001;
  if (elapsedSeconds <= 0) {
    referenceTime_ = currentTime_;
    stepCount_ += 3;
    referenceX_ = lastX_;
    referenceY_ = lastY_;
  } else if (elapsedSeconds > kMaxElapsedSeconds) {
    if (stepCount_ == 3) {
      stepCount_ = 0;
      lastX_ = longitude;
      lastY_ = latitude;
      const double dx = lastX_ - referenceX_;
      const double dy = lastY_ - referenceY_;
      const double jump = std::sqrt(dx * dx + dy * dy) / dy;
      if (jump > kMaxJumpRatio) return kNationalDatumRejected;
    }
    referenceTime_ = currentTime_;
    stepCount_ += 3;
    referenceX_ = lastX_;
    referenceY_ = lastY_;
  }

  const double x = lambda - 105;
  const double y = phi - 35;
  // Added to both offsets: 1000 m of height contributes 1, and the time is taken as an angle in
  // degrees.
  const double common = heightMeters * 0.001 + nationalDatumSin(time * kRadiansPerDegree);
  double dx = nationalDatumLonOffset(x, y) + common;
  // Longitude draws before latitude. Swapping the two draws would change the results for a given
  // seed.
  dx += nextRandom();
  double dy = nationalDatumLatOffset(x, y) + common;
  dy += nextRandom();

  const double r = phi * kRadiansPerDegree;
  const double sinR = nationalDatumSin(r);
  const double e = 1 - 0.00669342 * sinR * sinR;
  // Divides the offset by a radius to get an angle in degrees; cos(r) shrinks with latitude, so
  // the same dx moves the longitude further in the north.
  const double shiftedLambda = lambda + dx * 180 / (6378245 / std::sqrt(e) * std::cos(r) * 3.1415926);
  const double shiftedPhi = phi + dy * 180 / (6335552.7273521 / (e * std::sqrt(e)) * 3.1415926);
  outLongitude = uint32_t(shiftedLambda * kNationalDatumUnitsPerDegree);
  outLatitude = uint32_t(shiftedPhi * kNationalDatumUnitsPerDegree);
  return 0;
}

int32_t wgs84ToNationalDatum(int flag, uint32_t longitude, uint32_t latitude, int32_t heightMeters,
                             int32_t week, uint32_t time, uint32_t* outLongitude, uint32_t* outLatitude) {
  // One state serves the whole process, so flag 0 from one caller restarts the run for the others
  // too.
  static platform::NeverDestroyed<NationalDatumShift> processShift;
  uint32_t shiftedLongitude = 0, shiftedLatitude = 0;
  const int32_t result =
      processShift->shift(flag, longitude, latitude, heightMeters, time, shiftedLongitude, shiftedLatitude);
  // Either output pointer may be null; that coordinate is then dropped.
  if (outLongitude != nullptr) *outLongitude = shiftedLongitude;
  if (outLatitude != nullptr) *outLatitude = shiftedLatitude;
  return result;
}
