/*
 * Checks how style records are looked up by key and level after a configuration file has been
 * loaded. Each test shapes a plan, encodes it into a file and loads that file into a StyleManager,
 * then compares the records it returns. The cases cover the defaults used when no record fits, the
 * choice of table by mode, scaling by density, and loads that fail after an earlier one succeeded.
 */
#include "map/render/style_manager.hpp"

#include <gtest/gtest.h>

#include "map/render/map_result.hpp"
#include "tests/map/render/map_data_fixture.hpp"

namespace {

// Gives each test its own folder and its own copy of the small city's plan, so a test may change
// the styles without touching another's.
class StyleManagerTest : public ::testing::Test {
 protected:
  // Encodes the plan as it stands at the time of the call, so changes to it must come first.
  // Repeated calls replace the same file.
  std::string write(const mapdata::MapDataPlan& plan) {
    const auto path = folder.path() / "mapconfig.dat";
    mapdata::writeFileAtomically(path, mapdata::encodeMapConfig(plan));
    return path.string();
  }
  TemporaryFolder folder;
  mapdata::MapDataPlan plan = fixture::smallCity();
};

TEST_F(StyleManagerTest, LevelDependentLineStylesFallBackToTheDefault) {
  StyleManager styles;
  ASSERT_EQ(styles.Load(write(plan), 0), MapRenderOK);
  struct Case {
    int level;
    uint8_t width;
    uint32_t fill, casing;
  };
  // One key has different records for different levels. Levels 4 and 12 find the narrow one and 16
  // and 20 the wide one; 15 falls between them and 3 below them, so both get the default of width
  // 1 without a casing.
  for (const Case c : {Case{4, 3, 0xFFA8E9FF, 0xFF70C1E2}, Case{12, 3, 0xFFA8E9FF, 0xFF70C1E2},
                       Case{15, 1, 0xFFFCEF96, 0}, Case{16, 7, 0xFFA8E9FF, 0xFF70C1E2}, Case{20, 7, 0xFFA8E9FF, 0xFF70C1E2},
                       Case{3, 1, 0xFFFCEF96, 0}}) {
    const StyleRecord* line = styles.Get(styleKey(StyleKindLine, 8), c.level);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->width, c.width) << c.level;
    EXPECT_EQ(line->fillColor, c.fill) << c.level;
    EXPECT_EQ(line->casingColor, c.casing) << c.level;
  }
}

TEST_F(StyleManagerTest, EveryKindHasADefault) {
  StyleManager styles;
  ASSERT_EQ(styles.Load(write(plan), 0), MapRenderOK);
  const StyleRecord* point = styles.Get(styleKey(StyleKindPoint, 999), 10);
  EXPECT_EQ(point->textStyleId, 1);
  EXPECT_EQ(point->iconIndex, -1);
  EXPECT_EQ(styles.Get(styleKey(StyleKindColor, 77), 10)->color, 0xFFFCEF96u);
  const StyleRecord* text = styles.Get(styleKey(StyleKindText, 99), 10);
  EXPECT_EQ(text->fontSize, 12);
  EXPECT_EQ(text->flags, kTextFlagHalo);
  EXPECT_EQ(text->textColor, 0xFF000000u);
  EXPECT_EQ(text->haloColor, 0xFFFFFFFFu);
  // A kind without a default gives null, unlike an unknown id of the kinds above, so a caller with
  // an unchecked kind must test the pointer.
  EXPECT_EQ(styles.Get(styleKey(5, 1), 10), nullptr);
  // Found records.
  EXPECT_EQ(styles.Color(255), 0xFFEEF3F5u);
  EXPECT_EQ(styles.Get(styleKey(StyleKindPoint, 153), 17)->iconIndex, 10);
  EXPECT_EQ(styles.Get(styleKey(StyleKindText, 30), 17)->textColor, 0xFF333333u);
}

TEST_F(StyleManagerTest, ModesWithoutATableUseModeZero) {
  auto night = fixture::standardStyles();
  night.colors[2].color = 0xFF302218;
  plan.styles[3] = night;
  StyleManager styles;
  const std::string path = write(plan);
  struct Case {
    int mode;
    uint32_t background;
  };
  // Mode 0 has to come first: it alone passes the path, and the later modes work from what the
  // same manager kept of that load. Mode 3 has its own table; 2, 7 and -1 have none and show the
  // background of mode 0.
  for (const Case c : {Case{0, 0xFFEEF3F5}, Case{2, 0xFFEEF3F5}, Case{3, 0xFF302218}, Case{7, 0xFFEEF3F5},
                       Case{-1, 0xFFEEF3F5}}) {
    ASSERT_EQ(styles.Load(c.mode == 0 ? path : std::string(), c.mode), MapRenderOK) << c.mode;
    EXPECT_EQ(styles.Color(kStyleColorBackground), c.background) << c.mode;
  }
}

TEST_F(StyleManagerTest, LabelSpacing) {
  struct Case {
    std::optional<uint32_t> written;
    uint32_t expected;
  };
  // A spacing that is absent and one written as 0 both read back as 2.
  for (const Case c : {Case{std::nullopt, 2}, Case{0, 2}, Case{5, 5}}) {
    plan.styles[0]->labelSpacing = c.written;
    StyleManager styles;
    ASSERT_EQ(styles.Load(write(plan), 0), MapRenderOK);
    EXPECT_EQ(styles.LabelSpacing(), c.expected);
  }
}

TEST_F(StyleManagerTest, FontSizesScaleWithDensity) {
  StyleManager styles(2.0f);
  ASSERT_EQ(styles.Load(write(plan), 0), MapRenderOK);
  // The density given to the constructor doubles the table's 12.
  EXPECT_EQ(styles.Get(styleKey(StyleKindText, 30), 0)->fontSize, 24);
}

TEST_F(StyleManagerTest, UnreadableFileKeepsThePreviousStyles) {
  StyleManager styles;
  const std::string path = write(plan);
  ASSERT_EQ(styles.Load(path, 0), MapRenderOK);
  std::filesystem::remove(path);
  EXPECT_EQ(styles.Load(path, 0), MapRenderNoConfig);
  EXPECT_EQ(styles.Color(255), 0xFFEEF3F5u);
  // A table whose sections run past its length is refused the same way.
  auto bytes = mapdata::encodeMapConfig(plan);
  // The file still exists at its full size, so this load gets past opening it and fails on the
  // contents.
  storeU32(&bytes[36], 10);
  writeBytes(path, bytes);
  EXPECT_EQ(styles.Load(path, 0), MapRenderNoConfig);
  EXPECT_EQ(styles.Color(255), 0xFFEEF3F5u);
}

TEST_F(StyleManagerTest, MemosFollowTheLevel) {
  auto& points = plan.styles[0]->pointStyles;
  StyleRecord far = points[0];
  // Two records now share the key: this one with icon 3 for levels 0 to 12, and the first with
  // icon 10 from level 13 on.
  far.minLevel = 0;
  far.maxLevel = 12;
  far.iconIndex = 3;
  points[0].minLevel = 13;
  points.push_back(far);
  StyleManager styles;
  ASSERT_EQ(styles.Load(write(plan), 0), MapRenderOK);
  EXPECT_EQ(styles.Get(styleKey(StyleKindPoint, 153), 17)->iconIndex, 10);
  // Asking again at level 17 allows a remembered answer. The next lookup has the same key at level
  // 9, where an answer remembered by key alone would wrongly give 10 instead of 3.
  EXPECT_EQ(styles.Get(styleKey(StyleKindPoint, 153), 17)->iconIndex, 10);
  EXPECT_EQ(styles.Get(styleKey(StyleKindPoint, 153), 9)->iconIndex, 3);
  EXPECT_EQ(styles.Get(styleKey(StyleKindPoint, 153), 13)->iconIndex, 10);
}

}  // namespace
