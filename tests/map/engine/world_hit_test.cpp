/*
 * Checks what a tap at a screen point finds: the compass, a marker of an overlay or a label, with
 * markers winning over labels. Each test places things at map points, taps at nearby screen points
 * and compares the element that hitTest fills in. A tap on stacked markers also changes the
 * selection, so the order of taps matters. Overlays are kept by type, and adding a type again
 * replaces its items. addOverlay writes the handle of each new item back into the caller's array,
 * and the tests use it to recognise or move the item.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "map/engine/gl_map_annotation_item.hpp"
#include "map/engine/gl_map_overlay_manager.hpp"
#include "tests/map/engine/world_test_support.hpp"

namespace {

// The anchor stays at (0, 0), which puts the image's centre on the point. Copying at most size - 1
// characters leaves the last byte alone, as strncpy adds no terminator to a name that fills its
// room.
GLMapAnnotationItem marker(_ZGMapPoint point, const char* image = "pin.png", bool interactive = true) {
  GLMapAnnotationItem item;
  std::strncpy(item.imageName, image, sizeof(item.imageName) - 1);
  item.point = point;
  item.userInteractionEnabled = interactive;
  return item;
}

// With offsets of half the size, the box is centred on the point and reaches 30 to either side and
// 10 up and down. The text must be plain ASCII and fit the name array, since each character
// becomes one 16-bit unit without a check.
GLMapLabel label(_ZGMapPoint at, const char* text) {
  GLMapLabel l;
  l.kind = 1;
  l.texture = 7;
  l.width = 60, l.height = 20, l.offsetX = 30, l.offsetY = 10;
  l.visible = 1;
  l.x = at.x, l.y = at.y;
  l.nameLength = static_cast<int32_t>(std::strlen(text));
  for (int i = 0; i < l.nameLength; ++i) l.name[i] = static_cast<uint16_t>(text[i]);
  return l;
}

class WorldHitTest : public ::testing::Test {
 protected:
  // The view's centre is at (160, 240), the base of the marker taps below.
  worldtest::TestWorld world{1.0f, 320, 480};
  _ZGMapPoint centre() { return world->center(); }
  // Starts from a fresh element each time, so nothing from an earlier tap can show up in the
  // result.
  GLMapTappedElement tap(float x, float y) {
    GLMapTappedElement element;
    world->hitTest(x, y, element);
    return element;
  }
};

TEST_F(WorldHitTest, CompassOnlyWhileTurnedOrTilted) {
  // The label's box ends at (74, 83), so the tap at (64, 93) misses it and finds nothing until the
  // compass appears.
  world->labels()[0] = label(world->geometry().screenToMap(44, 73), "X");
  world->setLabelCount(1);
  // compass.png is 40 × 40 at density 1: its centre is (24 + 40, 53 + 40).
  EXPECT_EQ(tap(64, 93).type, GLMapTappedElement::None);
  world->setValueForKey("rotate", GLMapValue::ofFloat(10.0f));
  EXPECT_EQ(tap(64, 93).type, GLMapTappedElement::Compass);
  // The area is a square: a tap 33 points off on both axes is about 47 from the centre and still
  // hits.
  EXPECT_EQ(tap(64 + 33, 93 - 33).type, GLMapTappedElement::Compass);
  EXPECT_NE(tap(64 + 34, 93).type, GLMapTappedElement::Compass);
}

TEST_F(WorldHitTest, LabelsAreHitInsideTheirBoxWithTheirName) {
  const _ZGMapPoint at = world->geometry().screenToMap(100, 100);
  // At the starting scale 100000 units are about 390 points, so these labels lie far from the tap
  // and only number 120 can answer it.
  for (int i = 0; i < 150; ++i) world->labels()[i] = label({at.x + 100000, at.y}, "far");
  world->labels()[120] = label(at, "Beyond the hundredth");
  world->setLabelCount(150);
  const GLMapTappedElement hit = tap(100, 100);
  ASSERT_EQ(hit.type, GLMapTappedElement::Label);
  EXPECT_EQ(hit.x, at.x);
  // The name is cut at 31 units and ends with 0.
  EXPECT_EQ(hit.name[0], 'B');
  // The text has 20 units, so index 19 holds its last letter and index 20 the closing 0.
  EXPECT_EQ(hit.name[19], 'h');
  EXPECT_EQ(hit.name[20], 0);
  // The box spans offset − size to offset around the anchor: 30 left, 10 up of it... strictly.
  EXPECT_EQ(tap(100 + 29, 100).type, GLMapTappedElement::Label);
  EXPECT_EQ(tap(100 + 31, 100).type, GLMapTappedElement::None);
  world->labels()[120].visible = 0;
  EXPECT_EQ(tap(100, 100).type, GLMapTappedElement::None);
}

TEST_F(WorldHitTest, StackedMarkersAreSelectedInTurn) {
  GLMapAnnotationItem items[3] = {marker(centre()), marker(centre()), marker(centre())};
  world->overlays().addOverlay(5, items, 3);
  const void* order[4];
  // Four taps for three markers, so the last one shows the round starting again. Each hit selects
  // its marker, and the next tap continues from that selection.
  for (auto& handle : order) {
    const GLMapTappedElement hit = tap(161, 241);
    ASSERT_EQ(hit.type, GLMapTappedElement::OverlayItem);
    handle = hit.item;
  }
  // The topmost (last added) first, then the others, then the first again.
  EXPECT_EQ(order[0], items[2].item);
  EXPECT_EQ(order[1], items[1].item);
  EXPECT_EQ(order[2], items[0].item);
  EXPECT_EQ(order[3], items[2].item);
  // Markers beat labels; a marker that ignores taps does not.
  world->labels()[0] = label(centre(), "L");
  world->setLabelCount(1);
  EXPECT_EQ(tap(161, 241).type, GLMapTappedElement::OverlayItem);
  GLMapAnnotationItem passive = marker(centre(), "pin.png", false);
  // Replaces the three markers of type 5, leaving only the passive one above the label.
  world->overlays().addOverlay(5, &passive, 1);
  EXPECT_EQ(tap(161, 241).type, GLMapTappedElement::Label);
}

TEST_F(WorldHitTest, MarkerBoxIsStrictAndAnchored) {
  world.images.sizes["flag.png"] = {20, 30};
  GLMapAnnotationItem flag = marker(centre(), "flag.png");
  // The 20 × 30 image then reaches from 5 left to 15 right of the point and from 30 above it down
  // to the point. The edges do not count: 4 left hits and 5 left misses.
  flag.anchorX = 5, flag.anchorY = 30;  // the foot of the pole
  world->overlays().addOverlay(4, &flag, 1);
  EXPECT_EQ(tap(160 - 4, 240 - 1).type, GLMapTappedElement::OverlayItem);
  EXPECT_EQ(tap(160 - 5, 240 - 1).type, GLMapTappedElement::None);
  EXPECT_EQ(tap(160 + 14, 240 - 29).type, GLMapTappedElement::OverlayItem);
  EXPECT_EQ(tap(160 + 15, 240 - 29).type, GLMapTappedElement::None);
  EXPECT_EQ(tap(160, 240 + 1).type, GLMapTappedElement::None);
  // Anchor (0, 0) takes the image's centre; an image that cannot load is never hit.
  GLMapAnnotationItem centred = marker(centre(), "flag.png");
  GLMapAnnotationItem missing = marker(centre(), "missing.png");
  world->overlays().addOverlay(4, &centred, 1);
  // Centred, the image reaches 10 sideways and 15 up and down, so 9 and 14 are just inside.
  EXPECT_EQ(tap(160 + 9, 240 + 14).type, GLMapTappedElement::OverlayItem);
  world->overlays().addOverlay(4, &missing, 1);
  EXPECT_EQ(tap(160, 240).type, GLMapTappedElement::None);
}

TEST_F(WorldHitTest, ReplacingKeepsTheOverlayAndDropsTheSelection) {
  GLMapAnnotationItem a = marker(centre()), b = marker(centre());
  world->overlays().addOverlay(5, &a, 1);
  world->overlays().addOverlay(6, &b, 1);
  world->overlays().setHidden(5, true);
  world->overlays().selectItem(static_cast<GLMapOverlayItem*>(a.item));
  EXPECT_EQ(world->overlays().selectedItem(), a.item);
  GLMapAnnotationItem c = marker(centre());
  world->overlays().addOverlay(5, &c, 1);
  // The selected item belonged to the replaced set, so the selection must not outlive it.
  EXPECT_EQ(world->overlays().selectedItem(), nullptr);
  // The new items take over the old place in the list and the hidden flag; a remove and add would
  // have moved type 5 behind type 6.
  ASSERT_EQ(world->overlays().overlays().size(), 2u);
  EXPECT_EQ(world->overlays().overlays()[0]->type(), 5);
  EXPECT_TRUE(world->overlays().overlays()[0]->hidden());
  // A hidden overlay is not hit.
  EXPECT_EQ(tap(161, 241).item, b.item);
}

// While all are hidden, setHidden only records a type's own flag, and showAllOverlays brings that
// flag back into force. Type 6 therefore still reads hidden right after being set to shown.
TEST_F(WorldHitTest, HideAllRestoresEachTypesOwnFlag) {
  GLMapAnnotationItem a = marker(centre()), b = marker(centre());
  auto& overlays = world->overlays();
  overlays.addOverlay(5, &a, 1);
  overlays.addOverlay(6, &b, 1);
  overlays.setHidden(6, true);
  overlays.hideAllOverlays();
  overlays.setHidden(5, true);   // hidden meanwhile: stays hidden
  overlays.setHidden(6, false);  // shown meanwhile: shown
  EXPECT_TRUE(overlays.overlayOfType(6)->hidden());
  overlays.showAllOverlays();
  EXPECT_TRUE(overlays.overlayOfType(5)->hidden());
  EXPECT_FALSE(overlays.overlayOfType(6)->hidden());
  // A type created while all are hidden starts hidden.
  overlays.hideAllOverlays();
  GLMapAnnotationItem c = marker(centre());
  overlays.addOverlay(7, &c, 1);
  EXPECT_TRUE(overlays.overlayOfType(7)->hidden());
}

TEST_F(WorldHitTest, TypeThreeKeepsItsAngleButIsScreenFixed) {
  GLMapAnnotationItem turned = marker(centre());
  turned.angle = 30.0f;
  GLMapAnnotationItem plain = marker(centre());
  plain.angle = 30.0f;
  world->overlays().addOverlay(3, &turned, 1);
  world->overlays().addOverlay(9, &plain, 1);
  auto* three = static_cast<GLMapOverlayItem*>(turned.item);
  auto* nine = static_cast<GLMapOverlayItem*>(plain.item);
  EXPECT_FLOAT_EQ(three->angle(), 30.0f);
  EXPECT_TRUE(three->screenFixed());
  // The 30 degrees given for type 9 are dropped in favour of the upright value.
  EXPECT_FLOAT_EQ(nine->angle(), GLMapOverlayItem::kUpright);
  EXPECT_FALSE(nine->screenFixed());
}

TEST_F(WorldHitTest, ItemMovesReportEventOne) {
  struct Seen {
    int moves = 0;
  } seen;
  world->setEventCallback(
      [](void* c, int event, int, int) {
        if (event == 1) ++static_cast<Seen*>(c)->moves;
        return 0;
      },
      &seen);
  GLMapAnnotationItem a = marker(centre());
  world->overlays().addOverlay(5, &a, 1);
  static_cast<GLMapOverlayItem*>(a.item)->moveTo(centre().x + 10, centre().y);
  // Counting began before addOverlay, so exactly 1 also means that adding an item reports no move.
  EXPECT_EQ(seen.moves, 1);
  EXPECT_EQ(static_cast<GLMapOverlayItem*>(a.item)->position().x, centre().x + 10);
}

}  // namespace
