// Feeds arbitrary bytes to the renderer's own readers: the traffic city table, traffic replies
// and the icon atlas; and draws the bytes as polygon and line coordinates.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "map/render/poi_icon_atlas.hpp"
#include "map/render/raster_canvas.hpp"
#include "map/render/traffic_store.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  CTrafficStore store;
  store.ParseCityTable(bytes);
  const char name[] = {static_cast<char>(0xBA), static_cast<char>(0xCF), static_cast<char>(0xB7),
                       static_cast<char>(0xCA), static_cast<char>(0xCA), static_cast<char>(0xD0)};
  // A second store gets a fixed table of 72 bytes, so whether it has a city does not depend on the
  // input, and only the traffic reply varies.
  CTrafficStore withCity;
  std::vector<uint8_t> table(48, 0);
  table[4] = 1;
  table[46] = 1;
  table.insert(table.end(), {0, 0, 0, 2, 0x08, 0x54, 0xA5, 0x80});
  table.resize(table.size() + 16, 0);
  withCity.ParseCityTable(table);
  // The name array has no terminating zero, so its length is passed along. The input's size picks
  // the last argument, as it picks the pixel type and pen below.
  withCity.SetTrafficData(bytes, 1, std::string_view(name, sizeof name), size % 2);
  decodePoiIconAtlas(bytes);

  auto canvas = RasterCanvas::create(nullptr, size % 3 == 0 ? ZGPixelType32 : ZGPixelType565, 64, 48);
  std::vector<CanvasPoint> points;
  for (size_t i = 0; i + 8 <= size && points.size() < 64; i += 8) {
    int32_t x, y;
    // Copying avoids an unaligned read. The remainder keeps its sign, so coordinates run from
    // -99999 to 99999, mostly far outside the 64 by 48 canvas.
    std::memcpy(&x, data + i, 4);
    std::memcpy(&y, data + i + 4, 4);
    points.push_back({x % 100000, y % 100000});
  }
  canvas->fillPolygon(points);
  canvas->setPen(0xFF00FF00, size % 17);
  if (size % 5 == 0) {
    // The first run is 1 to 7, never 0: a size of 10 gives 10 % 7 + 1 = 4.
    const uint8_t runs[] = {static_cast<uint8_t>(size % 7 + 1), 3};
    canvas->setLineMode(CanvasLineDashed, runs);
  }
  canvas->drawPolyline(points);
  canvas->drawPolylineWithEndFlags(points);
  canvas->drawPolylineWithoutStartCaps(points);
  return 0;
}
