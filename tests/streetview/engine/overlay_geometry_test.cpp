// Geometry of the overlays that needs no GL: the tile reply's slices, road strips with their
// corner smoothing, and the arrows a panorama's street information yields.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "streetview/engine/arrow_overlay.hpp"
#include "streetview/engine/road_overlay.hpp"
#include "streetview/engine/street_info.hpp"
#include "streetview/engine/street_info_parser.hpp"
#include "streetview/engine/tile_reply.hpp"
#include "streetview/engine/world.hpp"

namespace {

// Builds a tile reply: the header's integers as four bytes each, lowest byte first, then bodyBytes
// of filler. {3, 10, 20, 30} with 60 gives 16 + 60 = 76 bytes. The cast to unsigned comes before
// the shift so that negative counts and sizes keep their bit pattern: -4 becomes fc ff ff ff.
std::vector<uint8_t> reply(std::vector<int32_t> header, size_t bodyBytes) {
  std::vector<uint8_t> out;
  for (int32_t v : header) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
  }
  out.resize(out.size() + bodyBytes, 'x');
  return out;
}

TEST(TileReplyTest, SlicesOnlyWhatLiesInsideTheBody) {
  struct Case {
    const char* name;
    std::vector<int32_t> header;
    size_t body;
    int wanted;
    std::vector<int32_t> expected;  // slice lengths, -1 for none
  };
  // The header is a count followed by that many sizes, and the images lie back to back after it.
  // In "last image overruns" the first image takes 5 of the 10 bytes, and the second wants 6 where
  // 5 are left, so it gets no slice. After a negative size nothing more is sliced, even though the
  // third image's 2 bytes would fit. The result has one slice per wanted tile, whatever the count
  // says.
  const Case cases[] = {
      {"whole", {3, 10, 20, 30}, 60, 3, {10, 20, 30}},
      {"count above 32", {33}, 0, 2, {-1, -1}},
      {"fewer sizes than tiles", {3, 1, 1, 1}, 3, 4, {1, 1, 1, -1}},
      {"last image overruns", {2, 5, 6}, 10, 2, {5, -1}},
      {"more images than tiles", {3, 1, 1, 1}, 3, 2, {1, 1}},
      {"negative count", {-4, 1, 1}, 2, 2, {-1, -1}},
      {"negative size stops the walk", {3, 2, -2, 2}, 4, 3, {2, -1, -1}},
      {"header past the end", {5, 1}, 0, 5, {-1, -1, -1, -1, -1}},
      {"huge size", {2, 0x7fffffff, 1}, 1, 2, {-1, -1}},
      {"zero-size image", {1, 0}, 0, 1, {0}},
      {"no count", {}, 0, 1, {-1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto body = reply(c.header, c.body);
    // data() of an empty vector may or may not be null, so null is passed explicitly to pin down
    // that input.
    const auto slices = SVSplitTileReply(body.empty() ? nullptr : body.data(), static_cast<int32_t>(body.size()), c.wanted);
    ASSERT_EQ(slices.size(), c.expected.size());
    for (size_t i = 0; i < slices.size(); ++i) {
      // The pointer, not the length, tells a missing image from one of zero size, which has a
      // slice of length 0.
      EXPECT_EQ(slices[i].data ? slices[i].length : -1, c.expected[i]) << i;
      if (slices[i].data) {
        // Equality is allowed because the last image may end exactly where the body does.
        EXPECT_LE(slices[i].data + slices[i].length, body.data() + body.size());
      }
    }
  }
}

TEST(RoadStripTest, CornersAreSmoothedAndStripsTriangulated) {
  // Points are flat pairs, here (0, 0) and (0, -10). Each yields two vertices of three floats, one
  // on either side of the line.
  const SVRoadStrip straight = SVBuildStrip({0, 0, 0, -10}, 0.8f, 1, 1);
  EXPECT_EQ(straight.vertices.size(), 4u * 3);
  // Vertices 0 and 1 belong to the first point, 2 and 3 to the second; the two triangles share the
  // edge from 1 to 2.
  EXPECT_EQ(straight.indices, (std::vector<uint16_t>{2, 0, 1, 1, 3, 2}));
  // Each pair starts half the width to the right of the direction of travel (+x heading -z),
  // which the strips' clockwise front faces expect.
  EXPECT_FLOAT_EQ(straight.vertices[0], 0.4f);
  EXPECT_FLOAT_EQ(straight.vertices[3], -0.4f);

  // The corner at (10, 0) gives way to five points, from one unit before it to one unit after it,
  // while the end points stay: 3 - 1 + 5 = 7. The middle one equals half the corner plus a quarter
  // of each neighbour: x is 5 + 2.375 + 2.5 = 9.875.
  const std::vector<double> corner = SVSmoothCorners({0, 0, 10, 0, 10, 10});
  ASSERT_EQ(corner.size(), 7u * 2);
  const double expected[14] = {0, 0, 9, 0, 9.5, 0, 9.875, 0.125, 10, 0.5, 10, 1, 10, 10};
  for (int i = 0; i < 14; ++i) EXPECT_NEAR(corner[static_cast<size_t>(i)], expected[i], 1e-6) << i;
  const SVRoadStrip bent = SVBuildStrip({0, 0, 10, 0, 10, 10}, 0.8f, 1, 1);
  // The strip is smoothed while it is built: 7 points give 14 vertices, and 6 segments of two
  // triangles give 12 triangles.
  EXPECT_EQ(bent.vertices.size(), 14u * 3);
  EXPECT_EQ(bent.indices.size(), 12u * 3);
  EXPECT_FLOAT_EQ(bent.texCoords.back(), 1);

  EXPECT_EQ(SVSmoothCorners({3, 4}).size(), 4u) << "one point yields itself twice";
  EXPECT_TRUE(SVBuildStrip({}, 0.8f, 1, 1).vertices.empty());
}

TEST(ArrowTest, DirectionsPickTheirCompassSlot) {
  // The expected values fit eight slots of 45 degrees, numbered 4 to 11, with slot 4 centred on 0.
  // The first edge lies at 22.5, hence 22 and 23 differ. At the other end 338 is past 337.5 and
  // wraps to slot 4, while -30 counts as 330 and falls in slot 11.
  const std::pair<double, int> cases[] = {{0, 4}, {350, 4}, {22, 4}, {23, 5}, {90, 6}, {-30, 11}, {338, 4}, {315, 11}};
  for (const auto& [direction, slot] : cases) EXPECT_EQ(ArrowModel::SlotOf(direction), slot) << direction;
}

std::unique_ptr<StreetInfo> parse(const std::string& xml) {
  auto info = std::make_unique<StreetInfo>();
  // EXPECT lets the function still return its pointer after a failed parse, which a fatal
  // assertion could not do here.
  EXPECT_TRUE(StreetInfoParser().Parse(info.get(), xml.data(), xml.size()));
  return info;
}

TEST(ArrowTest, ArrowsLeadAlongRoadsAndToTheSvidsVpointLinks) {
  World world(false, false);
  // B stands at the origin, in the middle of road r and at the start of road s. The second vpoint
  // differs from B only in case, so its link to F must yield no arrow.
  const auto info = parse(
      "<kxsv><basic svid=\"B\" x=\"0\" y=\"0\"/><roads>"
      "<road id=\"r\" name=\"R\"><points><point order=\"0\" svid=\"A\" x=\"0\" y=\"-10\"/>"
      "<point order=\"1\" svid=\"B\" x=\"0\" y=\"0\"/><point order=\"2\" svid=\"C\" x=\"0\" y=\"10\"/></points></road>"
      "<road id=\"s\" name=\"S\"><points><point order=\"0\" svid=\"B\" x=\"0\" y=\"0\"/>"
      "<point order=\"1\" svid=\"D\" x=\"10\" y=\"0\"/></points></road></roads>"
      "<vpoints><vpoint svid=\"B\"><link svid=\"E\" x=\"-10\" y=\"0\"/></vpoint>"
      "<vpoint svid=\"b\"><link svid=\"F\" x=\"-10\" y=\"-10\"/></vpoint></vpoints></kxsv>");
  ArrowOverlay arrows(&world, info->svid, 1, info->roads, info->vpoints, 0, info->x, info->y);
  struct Expected {
    const char* svid;
    double direction;
  };
  // Back and on along R, only on along S (B is its first point), and the exact-case vpoint.
  const Expected expected[] = {{"A", 180}, {"C", 360}, {"D", 90}, {"E", 270}};
  ASSERT_EQ(arrows.ItemCount(), 4);
  for (int i = 0; i < 4; ++i) {
    const auto* arrow = static_cast<const ArrowModel*>(arrows.Item(i));
    EXPECT_STREQ(arrow->Target().svid, expected[i].svid);
    EXPECT_NEAR(arrow->Direction(), expected[i].direction, 1e-9);
  }
  EXPECT_EQ(info->roads[0]->points[2]->order, 2) << "the street information is left as it was";
}

TEST(RoadOverlayTest, NamesAreAskedForOnlyForNamedRoadsLeadingAway) {
  World world(false, false);
  // Unlike the arrows, matching here ignores case: vpoint b belongs to B, and its link's R finds
  // road r. That link points to (0, 10), which is why East Road is asked for a second time, at
  // 360.
  const auto info = parse(
      "<kxsv><basic svid=\"B\" x=\"0\" y=\"0\"/><roads>"
      "<road id=\"r\" name=\"East Road\"><points><point order=\"0\" svid=\"B\" x=\"0\" y=\"0\"/>"
      "<point order=\"1\" svid=\"C\" x=\"10\" y=\"0\"/></points></road>"
      "<road id=\"q\" name=\"NA\"><points><point order=\"0\" svid=\"A\" x=\"0\" y=\"-9\"/>"
      "<point order=\"1\" svid=\"B\" x=\"0\" y=\"0\"/></points></road>"
      "<road id=\"alone\" name=\"Alone\"><points><point order=\"0\" svid=\"B\" x=\"0\" y=\"0\"/></points></road>"
      "</roads><vpoints><vpoint svid=\"b\"><link rdid=\"R\" svid=\"D\" x=\"0\" y=\"10\"/>"
      "<link rdid=\"missing\" svid=\"E\" x=\"-10\" y=\"0\"/></vpoint></vpoints></kxsv>");
  RoadOverlay roads(&world, info.get());
  std::vector<std::pair<std::string, double>> asked;
  // Building the overlay queued the tasks. The whole queue is drained, and tasks with other codes
  // are popped without being recorded.
  while (_LibToAppTaskInfo* task = world.PeekTask()) {
    if (task->code == SVTaskRoadNameBitmap) {
      SVRoadNameRecord record;
      std::memcpy(&record, task->data, sizeof(record));
      EXPECT_EQ(record.nameLength, static_cast<int32_t>(std::strlen(record.name)));
      asked.emplace_back(record.name, record.bearing);
    }
    world.PopTask();
  }
  // "NA" and a link to no road ("na") are dropped; the road alone yields nothing.
  const std::vector<std::pair<std::string, double>> expected = {{"East Road", 90}, {"East Road", 360}};
  EXPECT_EQ(asked, expected);
  // One strip per road, and one per link at each end of a road whose svid matches the vpoint's
  // (case aside): B starts r, ends q, and both starts and ends the road alone.
  EXPECT_EQ(roads.ItemCount(), 3 + 2 * 4);
  // Four matching road ends times two links, plus three roads, made 11 items. The name added next
  // becomes the last one, which is how it is found below. Its 0.8 for 40 pixels works out at 0.02
  // a pixel.
  SVRoadNameRecord bitmap;
  std::strcpy(bitmap.name, "East Road");
  bitmap.bitmapHeight = 40;
  roads.AddRoadName(&bitmap);
  const auto* name = static_cast<const RoadName*>(roads.Item(roads.ItemCount() - 1));
  EXPECT_FLOAT_EQ(name->Quad()[2], -0.8f) << "40 pixels high: 0.8 long on a 1x screen";
}

TEST(OverlayItemTest, TheLastReleaseDeletes) {
  // Declared before the overlay so that it is destroyed after it, since the overlay is given its
  // address.
  World world(false, false);
  sv::Overlay overlay(&world);
  // Must come from new, because the last release deletes it. The count starts at 1 and Add leaves
  // it there, so Retain makes it 2.
  auto* item = new sv::OverlayItem(&world);
  overlay.Add(item);  // takes over the creator's reference
  item->Retain();
  EXPECT_EQ(item->References(), 2);
  item->Release();
  EXPECT_EQ(item->References(), 1);
  // Drops the last reference, so item must not be used from here on; the check asks the overlay
  // instead.
  overlay.RemoveItemAt(0);
  EXPECT_EQ(overlay.ItemCount(), 0);
}

}  // namespace
