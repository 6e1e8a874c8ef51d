// The label bitmaps of the tile manager: sizes, margins, anchors, the text boxes handed to the
// draw-string callback and the images asked for, case by case, on a measure callback whose sizes
// are easy to follow (half the font size a unit wide, the font size + 2 tall).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "map/engine/gl_map_label_painter.hpp"

namespace {

struct PainterRun {
  int width, height, fontSize;
  float density;
  int units;
};

struct PainterRecorder {
  std::vector<PainterRun> runs;
  std::vector<std::string> images;
};

GLMapPlatformCallbacks painterCallbacks(PainterRecorder& recorder) {
  GLMapPlatformCallbacks callbacks;
  callbacks.context = &recorder;
  callbacks.measureText = [](void*, const uint16_t*, int count, int fontSize) -> ZGSize {
    if (count <= 0) return {};
    return {count * fontSize / 2, fontSize + 2};
  };
  callbacks.drawString = [](void* context, ZGTextBitmap* bitmap, const uint16_t*, int count, int fontSize,
                            float density) {
    static_cast<PainterRecorder*>(context)->runs.push_back({bitmap->width, bitmap->height, fontSize, density, count});
  };
  callbacks.loadImage = [](void* context, const char* name, int code) -> ZGBitmap* {
    static_cast<PainterRecorder*>(context)->images.push_back(std::string(name) + (code == 1 ? " (file)" : ""));
    // An atlas of four 16-pixel icons (32 on a 2x screen), or a small plate.
    const bool atlas = std::string(name).starts_with("poi_icon");
    auto bitmap = ZGBitmap::create(nullptr, ZGPixelType32, atlas ? 64 : 12, atlas ? 16 : 12);
    return bitmap.release();
  };
  return callbacks;
}

LabelRecord painterLabel(LabelRecord::Kind kind, std::u16string name, uint8_t fontSize) {
  LabelRecord l;
  l.kind = kind;
  l.name.assign(name.begin(), name.end());
  l.nameLength = static_cast<uint8_t>(name.size());
  l.lineBreak = l.nameLength;
  l.fontSize = fontSize;
  l.textColor = 0xFF000000;
  l.haloColor = 0xFFFFFFFF;
  l.styleWord = 153 << 4;
  return l;
}

struct PainterCase {
  const char* name;
  LabelRecord label;
  int density;
  bool satellite;
  bool navigation;
  GLMapLabelBitmap expected;
  std::vector<PainterRun> runs;         // width, height, font size, density, units of each text run
  std::vector<std::string> images;    // the images loaded, in order
};

LabelRecord painterWithIcon(LabelRecord l, uint8_t side) {
  l.angleOrIcon = 2;
  l.side = side;
  return l;
}

LabelRecord painterWithFlags(LabelRecord l, uint8_t flags) {
  l.textFlags = flags;
  return l;
}

LabelRecord painterTwoLines(LabelRecord l, uint8_t lineBreak) {
  l.lineBreak = lineBreak;
  return l;
}

LabelRecord painterSign(std::u16string name, uint8_t kind) {
  LabelRecord l = painterLabel(LabelRecord::KindRoadSign, std::move(name), 10);
  l.side = kind;
  return l;
}

TEST(GLMapLabelPainterTest, BitmapsFollowTheLabelsKindSideAndFlags) {
  const auto poi = painterLabel(LabelRecord::KindPointOfInterest, u"abcd", 10);  // 20 x 12 at F = 10
  auto iconOnly = painterWithIcon(poi, 0);
  iconOnly.styleWord |= 1;
  auto road = painterLabel(LabelRecord::KindRoadName, u"abc", 10);
  auto vertical = road;
  vertical.side = 1;
  const PainterCase cases[] = {
      {"text only", poi, 1, false, false, {20, 12, 10, 6}, {{20, 12, 10, 1, 4}}, {}},
      {"two lines", painterTwoLines(poi, 3), 1, false, false, {15, 24, 7, 12}, {{15, 24, 10, 1, 3}, {15, 12, 10, 1, 1}}, {}},
      // Text left of the icon: the text (12 tall) is centred on the 16-pixel icon.
      {"icon, text left", painterWithIcon(poi, 0), 1, false, false, {36, 16, 28, 8}, {{20, 12, 10, 1, 4}}, {"poi_icon.png"}},
      {"icon, text right", painterWithIcon(poi, 2), 1, false, false, {36, 16, 8, 8}, {{20, 12, 10, 1, 4}}, {"poi_icon.png"}},
      {"icon, text above", painterWithIcon(poi, 1), 1, false, false, {0, 0, 0, 0}, {}, {}},
      {"icon, text below", painterWithIcon(poi, 3), 1, false, false, {0, 0, 0, 0}, {}, {}},
      {"icon only", iconOnly, 1, false, false, {16, 16, 8, 8}, {}, {"poi_icon.png"}},
      {"icon in navigation", painterWithIcon(poi, 0), 1, false, true, {36, 16, 28, 8}, {{20, 12, 10, 1, 4}},
       {"poi_icon_navi.png"}},
      // Boxed: margins of 0.2 x 12 rounded (2) round the content; the icon column has none.
      {"box flag", painterWithFlags(painterWithIcon(poi, 0), 8), 1, false, false, {40, 16, 28, 8}, {{20, 12, 10, 1, 4}},
       {"poi_icon.png"}},
      // The plate shows line 1 alone, and no icon.
      {"plate flag", painterWithFlags(painterWithIcon(painterTwoLines(poi, 3), 2), 16), 1, false, false, {19, 16, 9, 8},
       {{15, 12, 10, 1, 3}}, {}},
      // On a 2x screen: F = 20, the icon 32 pixels, the runs drawn at 10 points and density 2.
      {"icon, text left, 2x", painterWithIcon(poi, 0), 2, false, false, {72, 32, 56, 16}, {{40, 22, 10, 2, 4}},
       {"poi_icon.png"}},
      {"road name", road, 1, false, false, {15, 12, 7, 6}, {{15, 12, 10, 1, 3}}, {}},
      // One character below the other, each in a column F wide, every h pixels.
      {"road name, vertical", vertical, 1, false, false, {10, 36, 5, 18},
       {{10, 12, 10, 1, 1}, {10, 12, 10, 1, 1}, {10, 12, 10, 1, 1}}, {}},
      // Signs: P = 4 + 12, m = 3; text from (m, m + 3) for kind 1, (m, m + 2) for the others.
      {"national highway", painterSign(u"G3", 1), 1, false, false, {16, 22, 8, 11}, {{10, 13, 10, 1, 2}},
       {"NationalHighway.png"}},
      {"provincial highway", painterSign(u"S3", 1), 1, false, false, {16, 22, 8, 11}, {{10, 13, 10, 1, 2}},
       {"ProvinceHighway.png"}},
      {"national road", painterSign(u"G3", 2), 1, false, false, {16, 22, 8, 11}, {{10, 14, 10, 1, 2}}, {"National.png"}},
      {"provincial road", painterSign(u"S3", 3), 1, true, false, {16, 22, 8, 11}, {{10, 14, 10, 1, 2}},
       {"Province_Satellite.png"}},
      {"national highway, satellite", painterSign(u"G3", 1), 1, true, false, {16, 22, 8, 11}, {{10, 13, 10, 1, 2}},
       {"NationalHighway_Satellite.png"}},
      {"sign without plate", painterSign(u"G3", 0), 1, false, false, {16, 22, 8, 11}, {{10, 14, 10, 1, 2}}, {}},
      // 2x: F = 20, h = 22, P = 8 + 22 = 30, m = 6, o = 6.
      {"national highway, 2x", painterSign(u"G3", 1), 2, false, false, {32, 42, 16, 21}, {{20, 24, 10, 2, 2}},
       {"NationalHighway.png"}},
  };
  for (const PainterCase& c : cases) {
    PainterRecorder recorder;
    const GLMapPlatformCallbacks callbacks = painterCallbacks(recorder);
    GLMapLabelPainter painter(c.density);
    std::vector<uint8_t> memory;
    const GLMapLabelBitmap bitmap = painter.draw(c.label, callbacks, c.satellite, c.navigation, memory);
    EXPECT_EQ(bitmap.width, c.expected.width) << c.name;
    EXPECT_EQ(bitmap.height, c.expected.height) << c.name;
    EXPECT_EQ(bitmap.anchorX, c.expected.anchorX) << c.name;
    EXPECT_EQ(bitmap.anchorY, c.expected.anchorY) << c.name;
    ASSERT_EQ(recorder.runs.size(), c.runs.size()) << c.name;
    for (size_t i = 0; i < c.runs.size(); ++i) {
      EXPECT_EQ(recorder.runs[i].width, c.runs[i].width) << c.name << " run " << i;
      EXPECT_EQ(recorder.runs[i].height, c.runs[i].height) << c.name << " run " << i;
      EXPECT_EQ(recorder.runs[i].fontSize, c.runs[i].fontSize) << c.name << " run " << i;
      EXPECT_EQ(recorder.runs[i].density, c.runs[i].density) << c.name << " run " << i;
      EXPECT_EQ(recorder.runs[i].units, c.runs[i].units) << c.name << " run " << i;
    }
    EXPECT_EQ(recorder.images, c.images) << c.name;
  }
}

TEST(GLMapLabelPainterTest, AFailedAtlasIsAskedForAgainOnlyWhenItsNameChanges) {
  PainterRecorder recorder;
  GLMapPlatformCallbacks callbacks = painterCallbacks(recorder);
  callbacks.loadImage = [](void* context, const char* name, int) -> ZGBitmap* {
    static_cast<PainterRecorder*>(context)->images.push_back(name);
    return nullptr;
  };
  GLMapLabelPainter painter(1);
  std::vector<uint8_t> memory;
  const auto poi = painterWithIcon(painterLabel(LabelRecord::KindPointOfInterest, u"ab", 10), 0);
  painter.draw(poi, callbacks, false, false, memory);
  painter.draw(poi, callbacks, false, false, memory);
  painter.draw(poi, callbacks, false, true, memory);
  painter.draw(poi, callbacks, false, true, memory);
  painter.draw(poi, callbacks, false, false, memory);
  EXPECT_EQ(recorder.images, (std::vector<std::string>{"poi_icon.png", "poi_icon_navi.png", "poi_icon.png"}));
}

}  // namespace
