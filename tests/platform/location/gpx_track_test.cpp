// GPX tracks: what a file's points become, and every way a hostile or broken file is refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/location/track.hpp"
#include "platform/location/xml_reader.hpp"
#include "tests/platform/location/track_refusal.hpp"
#include "tests/platform/location/track_text.hpp"

namespace platform {
namespace {

using testsupport::gpx;
using testsupport::RefusedTrack;
using testsupport::TrackRefusal;

constexpr double k2014May13At8 = 1399968000;  // 2014-05-13 08:00:00 UTC

TEST(GPXTrack, ReadsPointsAcrossSegmentsWithTimesZonesAndExtensions) {
  // The path is built from the source folder given at compile time, so the test does not depend on
  // the folder it is run from.
  auto track = readTrackFile(std::filesystem::path(VURN_SOURCE_DIR) / "tests/fixtures/location/walk.gpx");
  ASSERT_TRUE(track.ok()) << track.error().description;
  ASSERT_EQ(track->size(), 4u);
  const auto& t = *track;
  EXPECT_DOUBLE_EQ(t[0].coordinate.latitude, 31.86);
  EXPECT_DOUBLE_EQ(t[0].coordinate.longitude, 117.27);
  EXPECT_DOUBLE_EQ(t[0].timeSeconds, k2014May13At8);
  EXPECT_DOUBLE_EQ(t[0].altitudeMeters.value_or(0), 31.5);
  EXPECT_DOUBLE_EQ(t[0].horizontalAccuracyMeters, 10);  // HDOP 2
  EXPECT_EQ(t[0].courseDegrees, -1);                    // nothing before it to move from
  // A point that states no accuracy gets -1, the mark for unknown, and not the value of the point
  // before it.
  EXPECT_EQ(t[1].horizontalAccuracyMeters, -1);
  // Derived from the move north: about 11.1 m in 10 s.
  EXPECT_NEAR(t[1].courseDegrees, 0, 1e-6);
  EXPECT_NEAR(t[1].speedMetersPerSecond, 1.112, 0.01);
  // Given by an extension, under any prefix: kept as written.
  EXPECT_DOUBLE_EQ(t[2].timeSeconds, k2014May13At8 + 20.5);
  EXPECT_DOUBLE_EQ(t[2].courseDegrees, 88.5);
  EXPECT_DOUBLE_EQ(t[2].speedMetersPerSecond, 1.5);
  // "16:00:40+08:00" is 08:00:40 UTC; the second segment goes on the same track.
  EXPECT_DOUBLE_EQ(t[3].timeSeconds, k2014May13At8 + 40);
  EXPECT_FALSE(t[3].altitudeMeters.has_value());
}

TEST(GPXTrack, PlaysATrackWithoutTimesOnePointASecond) {
  auto track = parseTrack(gpx(R"(<trkpt lat="1" lon="2"/><trkpt lat="1.001" lon="2"/><trkpt lat="1.002" lon="2"></trkpt>)"));
  ASSERT_TRUE(track.ok()) << track.error().description;
  ASSERT_EQ(track->size(), 3u);
  // Without any times the points are numbered from zero, one second apart, so the third stands at
  // 2.
  EXPECT_EQ((*track)[2].timeSeconds, 2);
}

TEST(GPXTrack, ReadsEntitiesCommentsAndCDATAAsXMLSays) {
  XMLReader xml("<?xml version='1.0'?><!-- c --><a b='&lt;&#x4e2d;&#65;'>x&amp;<![CDATA[<y>]]></a>");
  // The XML declaration and the comment bring no event of their own; the first thing a caller sees
  // is the element.
  ASSERT_EQ(xml.next(), XMLReader::Event::StartElement);
  ASSERT_NE(xml.attribute("b"), nullptr);
  // &#x4e2d; becomes the three UTF-8 bytes E4 B8 AD and &#65; becomes A. The literal is split
  // because A is a hex digit too: written together, the escape would run on as \xADA.
  EXPECT_EQ(*xml.attribute("b"), "<\xE4\xB8\xAD" "A");
  ASSERT_EQ(xml.next(), XMLReader::Event::Text);
  EXPECT_EQ(xml.text(), "x&");
  // CDATA comes as a separate Text event, with its angle brackets kept as plain characters. A
  // caller that wants the whole text of an element has to join the pieces.
  ASSERT_EQ(xml.next(), XMLReader::Event::Text);
  EXPECT_EQ(xml.text(), "<y>");
  EXPECT_EQ(xml.next(), XMLReader::Event::EndElement);
  EXPECT_EQ(xml.next(), XMLReader::Event::EndOfDocument);
}

// A complete, timed point on a single line. The cases below put it first when they need a good
// point before the bad one, and its 08:00 is the time that 07:00 goes back from.
const char* kPoint = R"(<trkpt lat="31.86" lon="117.27"><time>2014-05-13T08:00:00Z</time></trkpt>)";

// Keeps the text up to the marker. If the marker is not found, find gives npos and the whole text
// comes back uncut, so a case that relies on the cut needs a marker that is there.
std::string cutBefore(const std::string& text, const std::string& marker) { return text.substr(0, text.find(marker)); }

std::string deeplyNested() {
  std::string open, close;
  for (int i = 0; i < 40; ++i) {
    open += "<e>";
    close = "</e>" + close;
  }
  return gpx(std::string(kPoint) + open + close);
}

INSTANTIATE_TEST_SUITE_P(
    GPX, TrackRefusal,
    testing::Values(
        // gpx() puts the points on line 4.
        RefusedTrack{"Truncated", cutBefore(gpx(kPoint), "<time>"), 0, "the file ends inside <trkpt> (opened on line 4)"},
        RefusedTrack{"NaNLatitude", gpx(R"(<trkpt lat="NaN" lon="117.27"/>)"), 4, "lat \"NaN\" is not a number"},
        RefusedTrack{"HugeLatitude", gpx(R"(<trkpt lat="1e400" lon="117.27"/>)"), 4, "lat \"1e400\""},
        RefusedTrack{"LongitudeOutOfRange", gpx(R"(<trkpt lat="31" lon="-180.5"/>)"), 4, "lon \"-180.5\""},
        RefusedTrack{"MissingLongitude", gpx(R"(<trkpt lat="31"/>)"), 4, "needs lat and lon"},
        RefusedTrack{"HugeElevation", gpx(R"(<trkpt lat="31" lon="117"><ele>99999999999</ele></trkpt>)"), 4, "<ele>"},
        RefusedTrack{"InfiniteSpeed", gpx(R"(<trkpt lat="31" lon="117"><extensions><speed>inf</speed></extensions></trkpt>)"), 4, "<speed> \"inf\""},
        RefusedTrack{"ThirtiethFebruary", gpx(R"(<trkpt lat="31" lon="117"><time>2014-02-30T00:00:00Z</time></trkpt>)"), 4, "<time>"},
        RefusedTrack{"TimeGoesBack", gpx(std::string(kPoint) + "\n" + R"(<trkpt lat="31" lon="117"><time>2014-05-13T07:00:00Z</time></trkpt>)"), 5, "<time> goes back"},
        RefusedTrack{"MixedTimes", gpx(std::string(kPoint) + "\n" + R"(<trkpt lat="31" lon="117"/>)"), 5, "has no <time>"},
        RefusedTrack{"DocumentType", "<?xml version=\"1.0\"?>\n<!DOCTYPE gpx [<!ENTITY a \"aaaa\">]>\n<gpx version=\"1.1\"/>", 2, "document type declarations"},
        RefusedTrack{"UnknownEntity", gpx(R"(<trkpt lat="31" lon="117"><name>&a;</name></trkpt>)"), 4, "unknown entity &a;"},
        RefusedTrack{"DeepNesting", deeplyNested(), 4, "nest deeper than"},
        RefusedTrack{"MismatchedEnd", gpx("<trkpt lat=\"31\" lon=\"117\">\n</trkseg>"), 5, "</trkseg> closes <trkpt>"},
        RefusedTrack{"NotGPX", "<kml><Placemark/></kml>", 1, "not <gpx>"},
        RefusedTrack{"FutureVersion", "<gpx version=\"2.0\"></gpx>", 1, "not 1.1 or 1.0"},
        RefusedTrack{"DuplicateAttribute", gpx(R"(<trkpt lat="31" lat="32" lon="117"/>)"), 4, "appears twice"},
        RefusedTrack{"TextOutsideRoot", "<gpx version=\"1.1\"></gpx>\ntrailing", 2, "text outside the root"},
        RefusedTrack{"NoPoints", gpx(""), 0, "holds no fix"},
        RefusedTrack{"NeitherFormat", "PK\x03\x04", 0, "not a GPX, NMEA or fix-lines track"}),
    [](const testing::TestParamInfo<RefusedTrack>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace platform
