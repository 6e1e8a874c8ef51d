#pragma once
// CairoCanvasReplay: plays a CanvasRecording with Cairo into an image surface of the canvas's size
// and pixel kind (RGB565 or 32-bit), drawing each call the way Cairo itself draws it: polygons
// filled even-odd, polylines stroked as one path with the call's caps and joins (round caps and
// joins; road casings and fills with butt ends), dashes as Cairo's dashes, icons composited over.
// It is the yardstick of the tile canvas: the same geometry, drawn by another rasteriser.
// One thread at a time.
#include <cairo.h>

#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "map/render/canvas_recording.hpp"

class CairoCanvasReplay {
 public:
  // fastAntialias picks Cairo's faster, coarser coverage (CAIRO_ANTIALIAS_FAST); otherwise its default.
  CairoCanvasReplay(int width, int height, bool is16Bit, bool fastAntialias = false);
  ~CairoCanvasReplay();
  CairoCanvasReplay(const CairoCanvasReplay&) = delete;
  CairoCanvasReplay& operator=(const CairoCanvasReplay&) = delete;

  void replay(const CanvasRecording& recording);
  // Waits for Cairo to finish drawing into the surface.
  void flush();
  // The pixel as 0xAABBGGRR, opaque for RGB565 (as RasterCanvas::colorAt reads it).
  uint32_t colorAt(int x, int y);

 private:
  struct State {
    uint32_t penColor = 0xFF000000;
    int penWidth = 1;
    uint32_t fillColor = 0xFF000000;
    bool dashed = false;
    std::vector<double> dashes;
  };
  void setColor(uint32_t color);
  void setDashes(std::span<const uint8_t> runs);
  void stroke(std::span<const CanvasPoint> points, cairo_line_cap_t cap);
  void icon(const ZGBitmap& atlas, int x, int y, int index);
  cairo_surface_t* atlasSurface(const ZGBitmap& atlas);

  int width_;
  int height_;
  bool is16Bit_;
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  State state_;
  std::map<const ZGBitmap*, cairo_surface_t*> atlases_;  // premultiplied copies, made once
};
