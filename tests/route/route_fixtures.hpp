/*
 * Reads stored route answers as raw bytes and turns server coordinates into the engine's units.
 */
#pragma once
#include <fstream>
#include <sstream>
#include <string>

#include "core/coordinate_transformer.hpp"
#include "route/model/route_segments.hpp"

// A file that cannot be opened gives an empty text, so the failure shows up later in the parse.
inline std::string readRouteFixture(const std::string& name) {
  std::ifstream in(std::string(VURN_SOURCE_DIR) + "/tests/fixtures/route/answers/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline RoutePoint engine(int32_t serverX, int32_t serverY) {
  return {CoordinateTransformer::serverToClientX(serverX), CoordinateTransformer::serverToClientY(serverY)};
}
