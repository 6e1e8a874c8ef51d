/*
 * Chooses which labels appear in a single greedy pass. Place puts the candidates in order,
 * projects each to the screen, turns it into one or more boxes by kind and accepts it if those
 * boxes meet nothing already occupied; an accepted label is not withdrawn later in the pass.
 * Occupied boxes sit in one list and the grid stores indices into it, so both are reset together
 * at the start of a placement. Boxes are estimated from font size and name length, with no text
 * measured.
 */
#include "map/render/label_placer.hpp"

#include <algorithm>
#include <cstdlib>

#include "map/render/fixed_trig.hpp"
#include "map/render/style_records.hpp"

// Products are cut to whole pixels: level 12, density 2 and spacing 4 give 24 for road names and
// 32 for the rest; level 8 gives 8 and 16. With zero margins, boxes that share an edge still
// collide.
LabelMargins CLabelPlacer::Margins(int level, float density, int spacing) {
  if (level >= 10) return {static_cast<int32_t>(density * 12), static_cast<int32_t>(density * (2 * spacing + 8))};
  if (level >= 6) return {static_cast<int32_t>(density * 4), static_cast<int32_t>(density * 2 * spacing)};
  return {0, 0};
}

LabelBox CLabelPlacer::PointBox(const LabelRecord& label, CanvasPoint at, int scale) {
  // Each unit counts as a square of the font size: size 12, seven units and a break at 4 give
  // lines of 48 and 36, so a text 48 wide that reaches 12 up and down from its centre.
  const int32_t size = label.fontSize * scale;
  const int32_t length = label.nameLength, lineBreak = std::min<int32_t>(label.lineBreak, length);
  const bool twoLines = lineBreak < length;
  const int32_t w1 = size * lineBreak, w2 = twoLines ? size * (length - lineBreak) : 0;
  const int32_t textWidth = std::max(w1, w2), halfHeight = twoLines ? size : size / 2;
  const int32_t pad = size * 3 / 10;
  const int32_t x = at.x, y = at.y;
  const bool hasIcon = label.angleOrIcon != LabelRecord::kNoIcon;
  const bool hasText = size > 0 && !label.iconOnly() && length > 0;
  if (label.textFlags & kTextFlagPlate) {
    return {x - pad - w1 / 2, y - pad - size / 2, x + pad + w1 / 2, y + pad + size / 2};
  }
  if (label.textFlags & kTextFlagBox) {
    return {x - pad - textWidth / 2, y - pad - halfHeight, x + pad + textWidth / 2, y + pad + halfHeight};
  }
  if (!hasIcon) return {x - textWidth / 2, y - halfHeight, x + textWidth / 2, y + halfHeight};
  const int32_t half = kIconSide * scale / 2;
  if (!hasText) return {x - half, y - half, x + half, y + half};
  // One box covers icon and text: side 2 at x 100, scale 1 and a text width of 48 spans 92 to 156.
  switch (label.side) {
    case 0: return {x - half - textWidth, y - halfHeight, x + half, y + halfHeight};
    case 2: return {x - half, y - halfHeight, x + half + textWidth, y + halfHeight};
    // Text above or below the icon: the engine draws such a label as nothing, so it takes no room
    // and keeps no other label away.
    default: return {};
  }
}

LabelBox CLabelPlacer::SignBox(const LabelRecord& label, CanvasPoint at, int scale) {
  const int32_t size = label.fontSize * scale;
  // Size 15 with four units gives d = 33 and f = 10, so at scale 1 the box runs from 15 above the
  // point to 10 below.
  const int32_t d = size / 5 + size * label.nameLength / 2, f = size / 5 + size / 2;
  return {at.x - d, at.y - f - 5 * scale, at.x + d, at.y + f};
}

int CLabelPlacer::RoadNameDirection(LabelRecord& label, int rotationDegrees) {
  int direction = (rotationDegrees + label.angleOrIcon * 360 / 256) % 360;
  // The remainder keeps the sign of a negative rotation: -100 plus 45 gives -55, then 305.
  if (direction < 0) direction += 360;
  // Steep directions get side 1, which the drawer writes as a column. The record is changed in
  // place, even when the name is then rejected.
  label.side = ((direction >= 61 && direction <= 119) || (direction >= 241 && direction <= 299)) ? 1 : 0;
  return direction;
}

void CLabelPlacer::RoadNameBoxes(const LabelRecord& label, CanvasPoint at, int direction, std::vector<LabelBox>& out,
                                 int scale) {
  out.clear();
  // Half a character cell (the diagonal's half, so a turned character stays inside its box), at
  // the screen's scale.
  const int64_t c = int64_t{label.fontSize} * scale * 362 / 512;
  const int angle = direction * kAngleSteps / 360;
  const int64_t cosine = fixedCos(angle), sine = fixedSin(angle);
  const int64_t n = label.nameLength;
  // Near these axes the characters' boxes line up, so one box does for them; directions around 180
  // go character by character.
  const bool oneBox = direction < 6 || direction > 354 || (direction >= 85 && direction <= 95) ||
                      (direction >= 265 && direction <= 275);
  if (oneBox) {
    // For size 20, c is 14; three characters at direction 0 reach 14 + 42 = 56 to either side.
    const int64_t ex = std::llabs(n * c * cosine >> 16), ey = std::llabs(n * c * sine >> 16);
    out.push_back({static_cast<int32_t>(at.x - c - ex), static_cast<int32_t>(at.y - c - ey),
                   static_cast<int32_t>(at.x + c + ex), static_cast<int32_t>(at.y + c + ey)});
    return;
  }
  for (int64_t k = 0; k < n; ++k) {
    const int64_t cx = at.x + ((2 * k - n + 1) * c * cosine >> 16);
    const int64_t cy = at.y + ((2 * k - n + 1) * c * sine >> 16);
    out.push_back({static_cast<int32_t>(cx - c), static_cast<int32_t>(cy - c), static_cast<int32_t>(cx + c),
                   static_cast<int32_t>(cy + c)});
  }
}

void CLabelPlacer::resetGrid(const LabelBox& screen) {
  gridX0_ = screen.x0 - kGridBorder;
  gridY0_ = screen.y0 - kGridBorder;
  const int64_t width = int64_t{screen.x1} - screen.x0 + 2 * kGridBorder;
  const int64_t height = int64_t{screen.y1} - screen.y0 + 2 * kGridBorder;
  gridColumns_ = static_cast<int>(std::clamp<int64_t>((width >> kCellShift) + 1, 1, 256));
  gridRows_ = static_cast<int>(std::clamp<int64_t>((height >> kCellShift) + 1, 1, 256));
  const size_t cells = static_cast<size_t>(gridColumns_) * gridRows_;
  if (grid_.size() < cells) grid_.resize(cells);
  // All cells are emptied, also those beyond the present size, as their indices refer to the
  // previous occupied_ list.
  for (auto& cell : grid_) cell.clear();
}

// Cells are clamped to the grid: boxes beyond it share the border cells, so overlapping boxes
// always share a cell.
void CLabelPlacer::cellRange(const LabelBox& box, int32_t margin, int& x0, int& y0, int& x1, int& y1) const {
  auto column = [&](int64_t x) {
    return static_cast<int>(std::clamp<int64_t>((x - gridX0_) >> kCellShift, 0, gridColumns_ - 1));
  };
  auto row = [&](int64_t y) { return static_cast<int>(std::clamp<int64_t>((y - gridY0_) >> kCellShift, 0, gridRows_ - 1)); };
  x0 = column(int64_t{box.x0} - margin);
  x1 = column(int64_t{box.x1} + margin);
  y0 = row(int64_t{box.y0} - margin);
  y1 = row(int64_t{box.y1} + margin);
}

bool CLabelPlacer::collides(const LabelBox& box, int32_t margin) const {
  int x0, y0, x1, y1;
  // occupy registers boxes without a margin, so the search range has to be the widened one, or a
  // neighbour within the margin but in the next cell would be missed.
  cellRange(box, margin, x0, y0, x1, y1);
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      for (const uint16_t index : grid_[static_cast<size_t>(y) * gridColumns_ + x]) {
        if (box.collides(occupied_[index], margin)) return true;
      }
    }
  }
  return false;
}

void CLabelPlacer::occupy(const LabelBox& box) {
  // Beyond the limit a box is not recorded; its label is still shown.
  if (occupied_.size() >= kMaxOccupied) return;
  const auto index = static_cast<uint16_t>(occupied_.size());
  occupied_.push_back(box);
  int x0, y0, x1, y1;
  cellRange(box, 0, x0, y0, x1, y1);
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) grid_[static_cast<size_t>(y) * gridColumns_ + x].push_back(index);
  }
}

void CLabelPlacer::Place(PtrList<LabelRecordRef>& candidates, int level, int rotationDegrees, const LabelBox& screen,
                         float density, int spacing, MapRenderProjection projection, void* context,
                         PtrList<LabelRecordRef>& shown, int scale) {
  occupied_.clear();
  resetGrid(screen);
  acceptedRoadNames_.clear();
  if (occupied_.capacity() < kMaxOccupied) occupied_.reserve(kMaxOccupied);

  // Labels shown last time that are candidates again go first, in their old order; the rest
  // follow by priority. Candidates are looked up by address in a sorted copy.
  lookup_.clear();
  for (size_t i = 0; i < candidates.count(); ++i) lookup_.push_back({candidates[i].get(), i});
  std::sort(lookup_.begin(), lookup_.end());
  taken_.assign(candidates.count(), false);
  previous_.clear();
  for (const auto& label : shown) {
    // Index 0 sorts before other pairs of the same address, so this finds the label's first entry.
    // A label listed twice in shown is taken once.
    const auto found = std::lower_bound(lookup_.begin(), lookup_.end(), std::pair<const LabelRecord*, size_t>(label.get(), 0));
    if (found == lookup_.end() || found->first != label.get() || taken_[found->second]) continue;
    taken_[found->second] = true;
    previous_.push_back(label);
  }
  shown.clear();
  remaining_.clear();
  for (size_t i = 0; i < candidates.count(); ++i) {
    if (!taken_[i]) remaining_.push_back(std::move(candidates[i]));
  }
  // The sort is not stable, so labels of equal priority, such as road names, come in no fixed
  // order.
  std::sort(remaining_.begin(), remaining_.end(),
            [](const LabelRecordRef& a, const LabelRecordRef& b) { return a->priority < b->priority; });
  candidates.clear();
  for (auto& label : previous_) candidates.append(std::move(label));
  for (auto& label : remaining_) candidates.append(std::move(label));
  // Moving the references out left the vector's size intact; indices below this count are labels
  // shown last time.
  const size_t previousCount = previous_.size();
  previous_.clear();
  remaining_.clear();

  const LabelMargins margins = Margins(level, density, spacing);
  for (size_t index = 0; index < candidates.count(); ++index) {
    const LabelRecordRef& label = candidates[index];
    CanvasPoint at{};
    if (projection) projection(context, &label->position, &at, static_cast<int>(index));
    const bool wasShown = index < previousCount;
    // With a margin of 24, a gap of exactly 24 pixels is a collision for a new label but not for
    // one already shown, which uses 23. A zero margin is not lowered.
    const int32_t m = wasShown && margins.roadName > 0 ? margins.roadName - 1 : margins.roadName;
    const int32_t n = wasShown && margins.other > 0 ? margins.other - 1 : margins.other;
    bool accepted = false;
    switch (label->kind) {
      case LabelRecord::KindRoadSign: {
        if (label->fontSize == 0) break;
        const LabelBox box = SignBox(*label, at, scale);
        if (box.outside(screen) || collides(box, n)) break;
        occupy(box);
        accepted = true;
        break;
      }
      case LabelRecord::KindRoadName: {
        if (label->fontSize == 0) break;
        // One look-up per name, whatever the number of names accepted, so placement stays linear.
        if (acceptedRoadNames_.contains(nameKey(*label))) break;
        const int direction = RoadNameDirection(*label, rotationDegrees);
        RoadNameBoxes(*label, at, direction, characterBoxes_, scale);
        // One character on the screen is enough to show a name, and one hit is enough to drop it.
        const bool onScreen = std::any_of(characterBoxes_.begin(), characterBoxes_.end(),
                                          [&](const LabelBox& b) { return !b.outside(screen); });
        // All the boxes are tested before any is occupied, otherwise neighbouring characters of
        // the same name would collide with each other.
        const bool hit = std::any_of(characterBoxes_.begin(), characterBoxes_.end(),
                                     [&](const LabelBox& b) { return collides(b, m); });
        if (!onScreen || hit) break;
        for (const auto& b : characterBoxes_) {
          if (!b.isEmpty()) occupy(b);
        }
        // Entered only on acceptance, so a rejected name leaves the chance to another label with
        // the same text.
        acceptedRoadNames_.insert(nameKey(*label));
        accepted = true;
        break;
      }
      default: {
        const bool hasText = label->fontSize > 0 && label->nameLength > 0 && !label->iconOnly();
        if (!hasText && label->angleOrIcon == LabelRecord::kNoIcon) break;
        const LabelBox box = PointBox(*label, at, scale);
        if (box.outside(screen) || collides(box, n)) break;
        if (!box.isEmpty()) occupy(box);
        accepted = true;
        break;
      }
    }
    if (accepted) shown.append(label);
  }
}
