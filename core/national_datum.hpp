#pragma once
// The shift of a worldwide-datum (WGS-84) position into the national mapping datum that the map
// data use. It applies inside a box around China only. Positions are unsigned integers in units
// of 1/3686400 degree. The process-wide state is unguarded: main thread only (location updates).
#include <cstdint>
#include <functional>

inline constexpr double kNationalDatumUnitsPerDegree = 3686400.0;  // 3600 × 1024
inline constexpr int32_t kNationalDatumRejected = -27137;

// The shift's own sine: a range reduction and an odd polynomial, kept as it is so that shifted
// positions match the map data's to the unit.
double nationalDatumSin(double x);
// The offsets in metres before height, time and noise, for X = longitude − 105, Y = latitude − 35.
double nationalDatumLonOffset(double x, double y);
double nationalDatumLatOffset(double x, double y);

// The noise of the shift: a linear congruential sequence over doubles in [0, 1).
class NationalDatumRandom {
 public:
  void seed(uint32_t time);
  double next();
  double state() const { return state_; }

 private:
  double state_ = 0;
};

// One track's shift state. Tests build their own with a fixed noise source; the application uses
// the process-wide one behind wgs84ToNationalDatum.
class NationalDatumShift {
 public:
  using RandomSource = std::function<double()>;
  NationalDatumShift() = default;
  // `random` replaces the built-in sequence (one value in [0, 1) per call).
  explicit NationalDatumShift(RandomSource random) : injectedRandom_(std::move(random)) {}

  // flag 0 starts a track and returns the input; any other flag shifts. Outputs are written on
  // every return; a rejection gives 0 and 0 and kNationalDatumRejected.
  int32_t shift(int flag, uint32_t longitude, uint32_t latitude, int32_t heightMeters, uint32_t time,
                uint32_t& outLongitude, uint32_t& outLatitude);

  double stepCount() const { return stepCount_; }

 private:
  double nextRandom();

  RandomSource injectedRandom_;
  NationalDatumRandom random_;
  uint32_t referenceTime_ = 0;
  uint32_t currentTime_ = 0;
  double stepCount_ = 0;
  double referenceX_ = 0, referenceY_ = 0;
  double lastX_ = 0, lastY_ = 0;
};

// The flat interface the map view calls for every fix (flag 1, height 0, time 0); `week` is not
// used. Either output pointer may be null.
int32_t wgs84ToNationalDatum(int flag, uint32_t longitude, uint32_t latitude, int32_t heightMeters,
                             int32_t week, uint32_t time, uint32_t* outLongitude, uint32_t* outLatitude);
