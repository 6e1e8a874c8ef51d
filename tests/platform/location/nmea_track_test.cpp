// NMEA logs: what a receiver's sentences become, and every way a hostile or broken log is refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/location/track.hpp"
#include "tests/platform/location/track_refusal.hpp"
#include "tests/platform/location/track_text.hpp"

namespace platform {
namespace {

using testsupport::nmea;
using testsupport::RefusedTrack;
using testsupport::TrackRefusal;

// The base time for the expected values below: fix i of the drive is due i seconds after it, and
// the midnight test counts on from it.
constexpr double kNmea2014May13At8 = 1399968000;  // 2014-05-13 08:00:00 UTC
// Metres per second in one knot, about 0.5144, since a knot is 1852 metres an hour. The 9.7 knots
// of the second fix become about 4.99 m/s.
constexpr double kNmeaKnots = 1852.0 / 3600.0;

// Reads a whole log from disk and checks that the sentences of one epoch merge into one fix, with
// five epochs a second apart giving five fixes.
TEST(NMEATrack, ReadsTheFixesOfADriveWithTheirTimesSpeedsCoursesAndHeading) {
  auto track = readTrackFile(std::filesystem::path(VURN_SOURCE_DIR) / "tests/fixtures/location/drive.nmea");
  ASSERT_TRUE(track.ok()) << track.error().description;
  struct Expected {
    double latitude, longitude, knots, course;
  };
  // Row i is the fix at second i. Positions are in degrees, speed is in knots as the log gives it,
  // and the course is in degrees.
  const Expected expected[] = {{31.8600, 117.2700, 0.0, 90.0},
                               {31.8600, 117.2705, 9.7, 90.0},
                               {31.8602, 117.2710, 10.7, 63.5},
                               {31.8606, 117.2713, 14.1, 33.2},
                               {31.8611, 117.2714, 15.6, 9.8}};
  ASSERT_EQ(track->size(), std::size(expected));
  for (size_t i = 0; i < track->size(); ++i) {
    const TrackFix& fix = (*track)[i];
    SCOPED_TRACE(i);
    // NMEA writes degrees and decimal minutes, so the conversion may round. The tolerance of 1e-7
    // degrees is about a centimetre of latitude.
    EXPECT_NEAR(fix.coordinate.latitude, expected[i].latitude, 1e-7);
    EXPECT_NEAR(fix.coordinate.longitude, expected[i].longitude, 1e-7);
    EXPECT_DOUBLE_EQ(fix.timeSeconds, kNmea2014May13At8 + static_cast<double>(i));
    EXPECT_NEAR(fix.speedMetersPerSecond, expected[i].knots * kNmeaKnots, 1e-9);
    EXPECT_DOUBLE_EQ(fix.courseDegrees, expected[i].course);
    // The accuracy is the HDOP times five metres: 0.9 * 5 = 4.5.
    EXPECT_DOUBLE_EQ(fix.horizontalAccuracyMeters, 4.5);  // HDOP 0.9
    // An absent altitude turns into -1 and fails the comparison, so an empty optional is never
    // dereferenced. The altitude rises a metre with each fix, which shows that it comes from the
    // same epoch as the position.
    EXPECT_DOUBLE_EQ(fix.altitudeMeters.value_or(-1), 30.0 + static_cast<double>(i));
    // Only the third epoch carries an HDT sentence.
    EXPECT_EQ(fix.trueHeadingDegrees.has_value(), i == 2);
  }
  EXPECT_DOUBLE_EQ((*track)[2].magneticHeadingDegrees.value_or(-1), 61.0);
}

TEST(NMEATrack, PassesMidnightWithAndWithoutADate) {
  // Two fixes at 23:59:59 on 13 May and 00:00:01 on 14 May, each with its own date. The position
  // 3151.6 means 31 degrees and 51.6 minutes, which is 31.86 degrees.
  const std::string dated = nmea("GPRMC,235959,A,3151.6,N,11716.2,E,1.0,10.0,130514,,") + nmea("GPRMC,000001,A,3151.7,N,11716.2,E,1.0,10.0,140514,,");
  auto track = parseTrack(dated);
  ASSERT_TRUE(track.ok()) << track.error().description;
  ASSERT_EQ(track->size(), 2u);
  // Sixteen hours after 08:00 is midnight, and one second less is 23:59:59.
  EXPECT_DOUBLE_EQ((*track)[0].timeSeconds, kNmea2014May13At8 + 16 * 3600 - 1);
  EXPECT_DOUBLE_EQ((*track)[1].timeSeconds - (*track)[0].timeSeconds, 2);

  // GGA carries a time of day but no date, so the fall from 23:59:59 to 00:00:01 has to be taken
  // as the next day. Without that the difference would be -86398 seconds, not 2. A dated step back
  // of one second is still refused, as the TimeGoesBack case shows.
  const std::string undated = nmea("GPGGA,235959,3151.6,N,11716.2,E,1,08,1.0,20,M,,,,") + nmea("GPGGA,000001,3151.7,N,11716.2,E,1,08,1.0,20,M,,,,");
  auto relative = parseTrack(undated);
  ASSERT_TRUE(relative.ok()) << relative.error().description;
  EXPECT_DOUBLE_EQ((*relative)[1].timeSeconds - (*relative)[0].timeSeconds, 2);
  // No course or speed in GGA: taken from the move between the fixes.
  EXPECT_NEAR((*relative)[1].courseDegrees, 0, 1e-6);
  // The move is 0.1 minute of latitude, 1/600 of a degree or about 185.3 metres, in two seconds:
  // some 92.65 m/s due north. The tolerance of 1 m/s leaves room for the earth radius the reader
  // uses.
  EXPECT_NEAR((*relative)[1].speedMetersPerSecond, 185.3 / 2, 1.0);
}

TEST(NMEATrack, SkipsEpochsWithoutAFixAndSentencesItDoesNotUse) {
  // Only the last sentence gives a fix. The comment and the blank line are passed over, status V
  // and fix quality 0 mean no position, and the GSV and PGRME sentences are well formed but not
  // used. None of them may count as a problem, or the whole log would be refused.
  const std::string log = "# comment\n\n" + nmea("GPRMC,080000,V,,,,,,,130514,,") + nmea("GPGGA,080001,,,,,0,00,,,M,,,,") +
                          nmea("GPGSV,1,1,01,04,40,083,46") + nmea("PGRME,15.0,M,45.0,M,25.0,M") +
                          nmea("GPRMC,080002,A,3151.6,N,11716.2,W,,,130514,,");
  auto track = parseTrack(log);
  ASSERT_TRUE(track.ok()) << track.error().description;
  ASSERT_EQ(track->size(), 1u);
  // The W hemisphere makes the longitude negative.
  EXPECT_LT((*track)[0].coordinate.longitude, 0);
  // Course and speed are empty in the sentence and there is no second fix to work them out from,
  // so both stay at -1, the mark for unknown.
  EXPECT_EQ((*track)[0].courseDegrees, -1);
  EXPECT_EQ((*track)[0].speedMetersPerSecond, -1);
}

const std::string kGood = nmea("GPRMC,080000,A,3151.6,N,11716.2,E,1.0,10.0,130514,,");

INSTANTIATE_TEST_SUITE_P(
    NMEA, TrackRefusal,
    testing::Values(
        RefusedTrack{"BadChecksum", kGood + "$GPRMC,080001,A,3151.6,N,11716.2,E,1.0,10.0,130514,,*00\n", 2, "bad checksum (*00"},
        RefusedTrack{"NoChecksum", kGood + "$GPRMC,080001,A,3151.6,N,11716.2,E,1.0,10.0,130514,,\n", 2, "without a checksum"},
        RefusedTrack{"Truncated", kGood + "$GPRMC,0800", 2, "without a checksum"},
        RefusedTrack{"NotASentence", kGood + "GPRMC,080000,A\n", 2, "starts with '$'"},
        RefusedTrack{"ControlBytes", kGood + "$GP\x01\x02*03\n", 2, "printable ASCII"},
        RefusedTrack{"NaNLatitude", nmea("GPRMC,080000,A,nan,N,11716.2,E,1.0,10.0,130514,,"), 1, "latitude \"nan,N\""},
        RefusedTrack{"ExponentSpeed", nmea("GPRMC,080000,A,3151.6,N,11716.2,E,1e308,10.0,130514,,"), 1, "RMC speed"},
        RefusedTrack{"HugeSpeed", nmea("GPRMC,080000,A,3151.6,N,11716.2,E,99999999999999999999,10.0,130514,,"), 1, "RMC speed"},
        RefusedTrack{"LatitudeOver90", nmea("GPRMC,080000,A,9100.0,N,11716.2,E,1.0,10.0,130514,,"), 1, "latitude"},
        RefusedTrack{"SixtyMinutes", nmea("GPRMC,080000,A,3160.0,N,11716.2,E,1.0,10.0,130514,,"), 1, "latitude"},
        RefusedTrack{"BadHemisphere", nmea("GPRMC,080000,A,3151.6,N,11716.2,X,1.0,10.0,130514,,"), 1, "longitude"},
        RefusedTrack{"MissingFields", nmea("GPRMC,080000,A,3151.6,N"), 1, "RMC has 4 fields; it needs 9"},
        RefusedTrack{"BadStatus", nmea("GPRMC,080000,Q,3151.6,N,11716.2,E,1.0,10.0,130514,,"), 1, "status"},
        RefusedTrack{"ThirtyFirstFebruary", nmea("GPRMC,080000,A,3151.6,N,11716.2,E,1.0,10.0,310214,,"), 1, "RMC date"},
        RefusedTrack{"HourTwentyFive", nmea("GPGGA,250000,3151.6,N,11716.2,E,1,08,1.0,20,M,,,,"), 1, "GGA time"},
        RefusedTrack{"CourseOver360", nmea("GPRMC,080000,A,3151.6,N,11716.2,E,1.0,361,130514,,"), 1, "RMC course"},
        RefusedTrack{"TimeGoesBack", kGood + nmea("GPRMC,075959,A,3151.6,N,11716.2,E,1.0,10.0,130514,,"), 2, "the time goes back"},
        RefusedTrack{"LongLine", "$GP" + std::string(300, 'A') + "*00\n", 1, "longer than"},
        RefusedTrack{"NoFixAtAll", nmea("GPRMC,080000,V,,,,,,,130514,,"), 0, "holds no fix"}),
    [](const testing::TestParamInfo<RefusedTrack>& info) { return std::string(info.param.name); });

TEST(NMEATrack, NamesEveryRefusedLineNotOnlyTheFirst) {
  const std::string log = kGood + "$GPRMC,1*00\n" + kGood + "garbage\n";
  auto track = parseTrack(log);
  ASSERT_FALSE(track.ok());
  EXPECT_NE(track.error().description.find("line 2: "), std::string::npos) << track.error().description;
  EXPECT_NE(track.error().description.find("line 4: "), std::string::npos) << track.error().description;
  EXPECT_EQ(readNMEATrack(log).problems.size(), 2u);
}

}  // namespace
}  // namespace platform
