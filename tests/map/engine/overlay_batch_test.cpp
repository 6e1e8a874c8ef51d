// Which markers the batch of overlay types 1 and 2 draws: those near the view on the map and on
// the screen, never the selected one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "map/engine/gl_map_annotation_item.hpp"
#include "map/engine/gl_map_overlay_manager.hpp"
#include "tests/map/engine/world_test_support.hpp"

namespace {

GLMapAnnotationItem batchMarker(_ZGMapPoint point) {
  GLMapAnnotationItem item;
  std::strncpy(item.imageName, "dot.png", sizeof(item.imageName) - 1);
  item.point = point;
  return item;
}

TEST(OverlayBatch, DrawsTheItemsNearTheViewOnTheMapAndOnTheScreenButNotTheSelectedOne) {
  struct Case {
    const char* what;
    float tilt;
    float sx, sy;  // where the item is put, in view points (320 × 480; the icon is 40 × 40)
    bool selected;
    bool drawn;
  };
  const Case cases[] = {
      {"the view's centre", 0, 160, 240, false, true},
      {"the view's centre, selected", 0, 160, 240, true, false},
      {"half an icon beyond the left edge", 0, -20, 240, false, true},
      {"two icons beyond the bottom edge", 0, 160, 560, false, false},
      {"near the bottom edge of a tilted view", 45, 160, 470, false, true},
      // Half an icon above the far edge on the screen is more than an icon's worth of map units
      // away from the map under the view: left out.
      {"half an icon beyond the far edge of a tilted view", 45, 160, -20, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    worldtest::TestWorld world{1.0f, 320, 480};
    world.images.sizes["dot.png"] = {40, 40};
    world->setValueForKey("skew", GLMapValue::ofFloat(c.tilt));
    GLMapAnnotationItem items[2] = {batchMarker(world->geometry().screenToMap(160, 240)),
                                    batchMarker(world->geometry().screenToMap(c.sx, c.sy))};
    world->overlays().addOverlay(1, items, 2);
    GLMapOverlay* overlay = world->overlays().overlayOfType(1);
    ASSERT_NE(overlay, nullptr);
    ASSERT_EQ(overlay->items().size(), 2u);
    GLMapOverlayItem* item = overlay->items()[1].get();
    const auto shown = overlay->batchVisibleItems(c.selected ? item : nullptr);
    const bool drawn = std::find(shown.begin(), shown.end(), item) != shown.end();
    EXPECT_EQ(drawn, c.drawn);
    EXPECT_EQ(shown.front(), overlay->items()[0].get()) << "the first item, at the centre, always";
  }
}

}  // namespace
