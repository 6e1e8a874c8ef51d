/*
 * Turns a parsed block into text by walking its layers in order and picking the format from the
 * first class each layer can be cast to. A layer that matches none of the classes still gives a
 * line with its type and mask, so its presence counts in a comparison.
 */
#pragma once

#include <sstream>
#include <string>

#include "map/render/area_layers.hpp"
#include "map/render/block_record.hpp"
#include "map/render/building_layer.hpp"
#include "map/render/label_layers.hpp"
#include "map/render/road_layers.hpp"

// A readable account of a parsed block: every layer with its records and map positions, so two
// blocks compare equal exactly when they hold the same features.
inline std::string summarize(const BlockRecord& block) {
  std::ostringstream out;
  auto points = [&](std::span<const BlockMapPoint> run) {
    for (const auto& p : run) out << " (" << p.x << "," << p.y << ")";
  };
  for (const auto& layer : block.layers) {
    // The casts make the values print as numbers, since a byte-sized value would be streamed as a
    // character.
    out << "layer " << int(layer->type()) << " mask " << int(layer->subLevelMask()) << ":";
    if (auto* region = dynamic_cast<const CRegionLayer*>(layer.get())) {
      out << " style " << region->styleId();
      for (size_t i = 0; i < region->polygons().count(); ++i) points(region->polygons().run(i));
    } else if (auto* line = dynamic_cast<const CLineLayer*>(layer.get())) {
      out << " style " << line->styleId();
      // The comma keeps the bar inside the loop, so it ends each polyline: two lines of two points
      // read differently from one line of four.
      for (size_t i = 0; i < line->polylines().count(); ++i) points(line->polylines().run(i)), out << " |";
    } else if (auto* labels = dynamic_cast<const CLabelRecordLayer*>(layer.get())) {
      for (const auto& label : labels->labels()) {
        out << " [" << int(label->kind) << " style " << label->styleId() << " at " << label->position.x << ","
            << label->position.y << " priority " << label->priority << " angle/icon " << label->angleOrIcon << " name";
        // Names are written as decimal UTF-16 units, which avoids any text conversion.
        for (const uint16_t unit : label->name) out << " " << unit;
        out << "]";
      }
    } else if (auto* buildings = dynamic_cast<const CAreaBuildingLayer*>(layer.get())) {
      for (const auto& building : buildings->buildings()) {
        out << " [id " << building->buildingId << " height " << building->height;
        points(building->points);
        out << "]";
      }
    }
    out << "\n";
  }
  return out.str();
}
