#pragma once
// Label placement on the screen (CLabelPlacer) and the projection it asks of the engine. Used
// under the engine data lock.
#include <array>
#include <cstdint>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "map/render/label_record.hpp"
#include "map/render/ptr_list.hpp"
#include "map/render/raster_canvas.hpp"

// Converts a map point into a screen point with the engine's camera; labelIndex is the
// candidate's position in the placement order.
using MapRenderProjection = void (*)(void* context, const BlockMapPoint* mapPoint, CanvasPoint* screenPoint,
                                     int labelIndex);

struct LabelBox {
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool isEmpty() const { return x0 == 0 && y0 == 0 && x1 == 0 && y1 == 0; }
  bool outside(const LabelBox& screen) const {
    return x1 < screen.x0 || x0 > screen.x1 || y1 < screen.y0 || y0 > screen.y1;
  }
  // Collision with margin g, all sides inclusive.
  bool collides(const LabelBox& other, int32_t g) const {
    return x1 + g >= other.x0 && other.y1 >= y0 - g && y1 + g >= other.y0 && other.x1 >= x0 - g;
  }
};

struct LabelMargins {
  int32_t roadName = 0;  // m
  int32_t other = 0;     // n: points of interest and road signs
};

// Places label candidates on the screen so that none overlaps another: labels shown last time
// first (with one pixel less margin, so they hold their place as the map moves), then the rest
// by priority. Keeps its buffers between passes. Used under the engine data lock.
class CLabelPlacer {
 public:
  static constexpr size_t kMaxOccupied = 1024;
  static constexpr int kIconSide = 16;

  static LabelMargins Margins(int level, float density, int spacing);
  // A box spans what the engine draws on a screen of the given scale (1 or 2): the font sizes
  // and the icon are in points, the projection and the margins in the screen's pixels.
  static LabelBox PointBox(const LabelRecord& label, CanvasPoint at, int scale = 1);
  static LabelBox SignBox(const LabelRecord& label, CanvasPoint at, int scale = 1);
  // The road name's direction (0..359) for a map rotation; sets the label's vertical side.
  static int RoadNameDirection(LabelRecord& label, int rotationDegrees);
  // One box for the whole name or one per character.
  static void RoadNameBoxes(const LabelRecord& label, CanvasPoint at, int direction, std::vector<LabelBox>& out,
                            int scale = 1);

  // candidates are reordered; shown holds the labels shown last time and receives the labels to
  // show, each with a reference, in placement order. scale is the screen's (1 or 2).
  void Place(PtrList<LabelRecordRef>& candidates, int level, int rotationDegrees, const LabelBox& screen,
             float density, int spacing, MapRenderProjection projection, void* context,
             PtrList<LabelRecordRef>& shown, int scale = 1);

  size_t occupiedCount() const { return occupied_.size(); }

 private:
  bool collides(const LabelBox& box, int32_t margin) const;
  void occupy(const LabelBox& box);
  void resetGrid(const LabelBox& screen);
  void cellRange(const LabelBox& box, int32_t margin, int& x0, int& y0, int& x1, int& y1) const;

  // Occupied boxes, and a grid of 64-pixel cells over the screen listing the boxes each cell
  // meets, so that a collision test looks only at its neighbourhood.
  static constexpr int kCellShift = 6;
  static constexpr int kGridBorder = 256;
  std::vector<LabelBox> occupied_;
  std::vector<std::vector<uint16_t>> grid_;
  int gridX0_ = 0, gridY0_ = 0, gridColumns_ = 0, gridRows_ = 0;
  std::vector<LabelBox> characterBoxes_;
  // Names of the road labels accepted in this placement, viewing the candidates' own units.
  static std::u16string_view nameKey(const LabelRecord& label) {
    return {reinterpret_cast<const char16_t*>(label.name.data()), label.name.size()};
  }
  std::unordered_set<std::u16string_view> acceptedRoadNames_;
  std::vector<LabelRecordRef> previous_;
  std::vector<LabelRecordRef> remaining_;
  std::vector<std::pair<const LabelRecord*, size_t>> lookup_;
  std::vector<bool> taken_;
};
