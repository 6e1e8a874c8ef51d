// The order the overlays draw their markers in: overlay by overlay, each item in order, and the
// selected item last of all, above every other marker, unless its overlay is hidden.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "map/engine/gl_map_overlay_manager.hpp"
#include "tests/map/engine/world_test_support.hpp"

namespace {

using Log = std::vector<std::string>;

// A marker that notes its drawing instead of drawing.
class RecordingItem : public GLMapOverlayItem {
 public:
  RecordingItem(GLMapWorld& world, std::string name, Log& log)
      : GLMapOverlayItem(world, world.center(), "pin.png", 10, 20, true, false, kUpright),
        name_(std::move(name)),
        log_(log) {}
  void draw() override { log_.push_back(name_); }

 private:
  std::string name_;
  Log& log_;
};

TEST(OverlayDrawOrder, TheSelectedItemIsDrawnLastAndOnlyWhenItsOverlayShows) {
  struct Case {
    const char* name;
    const char* selected;  // nullptr: none
    bool firstHidden;
    Log drawn;
  };
  const Case cases[] = {
      {"nothing selected", nullptr, false, {"a", "b", "c", "d"}},
      {"first of the first overlay", "a", false, {"b", "c", "d", "a"}},
      {"inside the first overlay", "b", false, {"a", "c", "d", "b"}},
      {"last of the last overlay", "d", false, {"a", "b", "c", "d"}},
      {"in a hidden overlay", "a", true, {"c", "d"}},
      {"beside a hidden overlay", "c", true, {"d", "c"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    worldtest::TestWorld world(1.0f, 320, 480);
    GLMapOverlayManager manager(*world);
    Log log;
    // Types 4 and 5 draw item by item (types 1 and 2 draw as one batch).
    manager.addOverlay(4, nullptr, 0);
    manager.addOverlay(5, nullptr, 0);
    std::vector<GLMapOverlayItem*> items;
    for (const auto& [type, name] : {std::pair{4, "a"}, std::pair{4, "b"}, std::pair{5, "c"}, std::pair{5, "d"}}) {
      auto item = GLMapMake<RecordingItem>(*world, name, log);
      items.push_back(item.get());
      manager.overlayOfType(type)->items().push_back(std::move(item));
    }
    if (c.selected) manager.selectItem(items[static_cast<size_t>(c.selected[0] - 'a')]);
    manager.setHidden(4, c.firstHidden);
    manager.drawOverlays();
    EXPECT_EQ(log, c.drawn);
  }
}

}  // namespace
