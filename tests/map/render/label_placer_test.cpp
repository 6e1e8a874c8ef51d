#include <gtest/gtest.h>

#include <vector>

#include "map/render/label_placer.hpp"
#include "map/render/style_records.hpp"

namespace {

// Map points are screen points here.
void identity(void*, const BlockMapPoint* map, CanvasPoint* screen, int) { *screen = {map->x, map->y}; }

LabelRecordRef poi(int x, int y, uint32_t priority, uint8_t length = 2, uint8_t fontSize = 10) {
  auto label = std::make_shared<LabelRecord>();
  label->kind = LabelRecord::KindPointOfInterest;
  label->position = {x, y};
  label->priority = priority;
  label->fontSize = fontSize;
  label->nameLength = length;
  label->lineBreak = length;
  label->name.assign(length, u'店');
  return label;
}

LabelRecordRef roadName(int x, int y, uint32_t priority, std::u16string name, uint8_t angle = 0) {
  auto label = std::make_shared<LabelRecord>();
  label->kind = LabelRecord::KindRoadName;
  label->position = {x, y};
  label->priority = priority;
  label->fontSize = 12;
  label->nameLength = static_cast<uint8_t>(name.size());
  label->name.assign(name.begin(), name.end());
  label->angleOrIcon = angle;
  return label;
}

struct Placement {
  CLabelPlacer placer;
  PtrList<LabelRecordRef> shown;

  std::vector<LabelRecord*> place(const std::vector<LabelRecordRef>& labels, int level = 15, int rotation = 0) {
    PtrList<LabelRecordRef> candidates;
    for (const auto& l : labels) candidates.append(l);
    placer.Place(candidates, level, rotation, {0, 0, 2000, 2000}, 1.0f, 2, &identity, nullptr, shown);
    std::vector<LabelRecord*> out;
    for (const auto& l : shown) out.push_back(l.get());
    return out;
  }
};

}  // namespace

TEST(LabelPlacerTest, Margins) {
  struct Case {
    int level;
    float density;
    int spacing;
    int roadName, other;
  };
  const Case cases[] = {{5, 1, 2, 0, 0}, {6, 1, 2, 4, 4}, {9, 2, 3, 8, 12}, {10, 1, 2, 12, 12}, {18, 2, 2, 24, 24}, {12, 1, 5, 12, 18}};
  for (const auto& c : cases) {
    const LabelMargins m = CLabelPlacer::Margins(c.level, c.density, c.spacing);
    EXPECT_EQ(m.roadName, c.roadName) << c.level;
    EXPECT_EQ(m.other, c.other) << c.level;
  }
}

TEST(LabelPlacerTest, PointBoxes) {
  struct Case {
    const char* name;
    uint8_t flags;
    uint16_t icon;
    uint8_t side;
    uint8_t lineBreak;
    bool iconOnly;
    LabelBox expected;
  };
  // Font 10, four units, at (100, 100): T = 40 (one line) or 20 (two lines of 2), pad = 3.
  const Case cases[] = {
      {"plate", kTextFlagPlate, LabelRecord::kNoIcon, 0, 4, false, {77, 92, 123, 108}},
      {"box", kTextFlagBox, LabelRecord::kNoIcon, 0, 4, false, {77, 92, 123, 108}},
      {"box, two lines", kTextFlagBox, LabelRecord::kNoIcon, 0, 2, false, {87, 87, 113, 113}},
      {"text only", 0, LabelRecord::kNoIcon, 0, 4, false, {80, 95, 120, 105}},
      {"icon only", 0, 3, 0, 4, true, {92, 92, 108, 108}},
      {"icon, text left", 0, 3, 0, 4, false, {52, 95, 108, 105}},
      {"icon, text right", 0, 3, 2, 4, false, {92, 95, 148, 105}},
      {"icon, text above", 0, 3, 1, 4, false, {0, 0, 0, 0}},
      {"icon, text below", 0, 3, 3, 4, false, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    auto label = poi(100, 100, 0, 4);
    label->textFlags = c.flags;
    label->angleOrIcon = c.icon;
    label->side = c.side;
    label->lineBreak = c.lineBreak;
    label->styleWord = c.iconOnly ? 1 : 0;
    const LabelBox box = CLabelPlacer::PointBox(*label, {100, 100});
    EXPECT_EQ(box.x0, c.expected.x0) << c.name;
    EXPECT_EQ(box.y0, c.expected.y0) << c.name;
    EXPECT_EQ(box.x1, c.expected.x1) << c.name;
    EXPECT_EQ(box.y1, c.expected.y1) << c.name;
  }
}

TEST(LabelPlacerTest, SignBoxAndRoadNameBoxes) {
  auto sign = poi(50, 50, 0, 3, 10);
  sign->kind = LabelRecord::KindRoadSign;
  const LabelBox s = CLabelPlacer::SignBox(*sign, {50, 50});  // D = 2 + 15, F = 2 + 5
  EXPECT_EQ(s.x0, 33);
  EXPECT_EQ(s.y0, 38);
  EXPECT_EQ(s.x1, 67);
  EXPECT_EQ(s.y1, 57);

  struct Case {
    uint8_t angle;
    int rotation;
    int direction;
    uint8_t side;
    size_t boxes;
  };
  const Case cases[] = {
      {0, 0, 0, 0, 1},       // horizontal: one box
      {64, 0, 90, 1, 1},     // vertical: one box, drawn down the road
      {32, 0, 45, 0, 3},     // diagonal: a box per character
      {0, 70, 70, 1, 3},     // the map's rotation turns the name
      {192, 200, 110, 1, 3}, // normalised: 200 + 270 = 470 -> 110
      {0, -10, 350, 0, 3},
  };
  for (const auto& c : cases) {
    auto road = roadName(100, 100, 0, u"长江路", c.angle);
    EXPECT_EQ(CLabelPlacer::RoadNameDirection(*road, c.rotation), c.direction);
    EXPECT_EQ(road->side, c.side);
    std::vector<LabelBox> boxes;
    CLabelPlacer::RoadNameBoxes(*road, {100, 100}, c.direction, boxes);
    EXPECT_EQ(boxes.size(), c.boxes) << int(c.angle) << " " << c.rotation;
  }
  // Horizontal: c = 12 * 362 / 512 = 8, the box spans 3 characters of 2c each and c more at each
  // end. Vertical: the same box turned.
  auto road = roadName(100, 100, 0, u"长江路");
  std::vector<LabelBox> boxes;
  CLabelPlacer::RoadNameBoxes(*road, {100, 100}, 0, boxes);
  EXPECT_EQ(boxes[0].x0, 100 - 8 - 24);
  EXPECT_EQ(boxes[0].x1, 100 + 8 + 24);
  EXPECT_EQ(boxes[0].y0, 92);
  EXPECT_EQ(boxes[0].y1, 108);
  CLabelPlacer::RoadNameBoxes(*road, {100, 100}, 90, boxes);
  EXPECT_NEAR(boxes[0].x0, 92, 1);
  EXPECT_NEAR(boxes[0].y0, 100 - 8 - 24, 1);
  EXPECT_NEAR(boxes[0].y1, 100 + 8 + 24, 1);
}

// On a screen of scale 2 the engine draws a label at twice its font size: every box is twice as
// large around its anchor, in the screen's pixels.
TEST(LabelPlacerTest, BoxesGrowWithTheScreenScale) {
  auto place = poi(100, 100, 0, 4, 10);
  place->angleOrIcon = 3;
  place->side = 2;
  auto sign = poi(100, 100, 0, 3, 10);
  sign->kind = LabelRecord::KindRoadSign;
  auto road = roadName(100, 100, 0, u"长江路");
  std::vector<LabelBox> one, two;
  CLabelPlacer::RoadNameBoxes(*road, {100, 100}, 0, one, 1);
  CLabelPlacer::RoadNameBoxes(*road, {100, 100}, 0, two, 2);
  const struct {
    const char* what;
    LabelBox atOne, atTwo;
  } cases[] = {
      {"place", CLabelPlacer::PointBox(*place, {100, 100}, 1), CLabelPlacer::PointBox(*place, {100, 100}, 2)},
      {"sign", CLabelPlacer::SignBox(*sign, {100, 100}, 1), CLabelPlacer::SignBox(*sign, {100, 100}, 2)},
      {"road", one.at(0), two.at(0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.atTwo.x0 - 100, 2 * (c.atOne.x0 - 100));
    EXPECT_EQ(c.atTwo.y0 - 100, 2 * (c.atOne.y0 - 100));
    EXPECT_EQ(c.atTwo.x1 - 100, 2 * (c.atOne.x1 - 100));
    EXPECT_EQ(c.atTwo.y1 - 100, 2 * (c.atOne.y1 - 100));
  }
}

TEST(LabelPlacerTest, SameRoadNameOnlyOncePerPass) {
  Placement p;
  auto first = roadName(100, 100, 5, u"长江路");
  auto second = roadName(800, 800, 4, u"长江路");  // better priority: placed first
  auto other = roadName(400, 400, 6, u"长江东路");
  const auto shown = p.place({first, second, other});
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0], second.get());
  EXPECT_EQ(shown[1], other.get());
}

TEST(LabelPlacerTest, LabelShownBeforeKeepsItsPlace) {
  Placement p;
  auto old = poi(100, 100, 500);
  EXPECT_EQ(p.place({old}).size(), 1u);
  auto better = poi(110, 100, 1);  // overlaps the old label, better priority
  const auto shown = p.place({better, old});
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], old.get());
  // Without the history the better one wins.
  Placement fresh;
  const auto again = fresh.place({better, old});
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0], better.get());
}

TEST(LabelPlacerTest, ShownLabelsKeepTheirOnePixelAllowanceFromPassToPass) {
  // Level 6: four pixels of spacing, three for labels shown last time. Boxes are 20 x 10.
  auto a = poi(100, 100, 1);  // 90..110
  auto b = poi(125, 100, 2);  // 115..135: five pixels clear
  Placement p;
  ASSERT_EQ(p.place({a, b}, 6).size(), 2u);

  b->position.x = 124;              // 114..134: four pixels, enough only with the allowance
  auto newcomer = poi(76, 100, 3);  // 66..86: four pixels left of a, never shown
  for (int pass = 2; pass <= 4; ++pass) {
    EXPECT_EQ(p.place({a, b, newcomer}, 6), (std::vector<LabelRecord*>{a.get(), b.get()})) << "pass " << pass;
  }
  Placement fresh;
  EXPECT_EQ(fresh.place({a, b}, 6).size(), 1u);
}

TEST(LabelPlacerTest, LabelsMayTouchAtLevelFiveButKeepSpacingAtLevelSix) {
  // Text-only boxes of 20 x 10: at x = 100 spans 90..110; at x = 121 spans 111..131.
  auto a = poi(100, 100, 1), b = poi(121, 100, 2);
  Placement level5;
  EXPECT_EQ(level5.place({a, b}, 5).size(), 2u);
  Placement level6;
  EXPECT_EQ(level6.place({a, b}, 6).size(), 1u);  // 2 x spacing x density = 4 pixels apart
  auto far = poi(125, 100, 2);                    // 115..135: five pixels clear
  Placement level6far;
  EXPECT_EQ(level6far.place({a, far}, 6).size(), 2u);
}

TEST(LabelPlacerTest, LabelsOffScreenOrWithNothingToShowAreRejected) {
  Placement p;
  auto outside = poi(-100, 50, 1);
  auto silent = poi(300, 300, 2, 2, 0);  // no font size and no icon
  auto edge = poi(1995, 50, 3);          // partly on screen
  const auto shown = p.place({outside, silent, edge});
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], edge.get());
}

TEST(LabelPlacerTest, BoxesBeyondTheLimitAreNotRecorded) {
  std::vector<LabelRecordRef> labels;
  // 1,025 separate small labels on a grid, then two overlapping the 1,024th and the 1,025th.
  for (int i = 0; i < 1025; ++i) labels.push_back(poi(20 + (i % 40) * 40, 20 + (i / 40) * 40, static_cast<uint32_t>(i), 1, 4));
  auto overLast = poi(labels[1024]->position.x + 1, labels[1024]->position.y, 5000, 1, 4);
  auto overRecorded = poi(labels[1023]->position.x + 1, labels[1023]->position.y, 5001, 1, 4);
  labels.push_back(overLast);
  labels.push_back(overRecorded);
  Placement p;
  const auto shown = p.place(labels, 5);
  EXPECT_EQ(shown.size(), 1026u);
  EXPECT_EQ(p.placer.occupiedCount(), CLabelPlacer::kMaxOccupied);
  EXPECT_EQ(shown.back(), overLast.get());
}

TEST(LabelPlacerTest, ShownListHoldsReferences) {
  Placement p;
  auto label = poi(100, 100, 1);
  p.place({label});
  EXPECT_EQ(label.use_count(), 2);
  p.shown.clear();
  EXPECT_EQ(label.use_count(), 1);
}
