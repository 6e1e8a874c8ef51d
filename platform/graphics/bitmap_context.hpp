#pragma once
// An offscreen bitmap to draw into: the drawing the screens, the map's label and icon textures
// and the snapshots do. Coordinates are points with the origin at the top left and y
// growing downwards; the context's scale maps points to pixels. One thread at a time.
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/foundation/data.hpp"
#include "platform/graphics/color.hpp"
#include "platform/graphics/geometry.hpp"
#include "platform/graphics/image.hpp"
#include "platform/graphics/path.hpp"

namespace platform {

enum class BitmapFormat {
  PremultipliedRGBA,  // 32 bits a pixel, premultiplied alpha
  RGB,                // 32 bits a pixel, no alpha (always opaque)
  Gray,               // 8-bit grey, no alpha
  AlphaOnly,          // 8-bit coverage, no colour
};

enum class LineCap { Butt, Round, Square };
enum class LineJoin { Miter, Round, Bevel };
enum class BlendMode { Normal, Copy, Clear, Multiply };
enum class FillRule { Winding, EvenOdd };
enum class TextDrawingMode { Fill, Stroke, FillStroke };

class BitmapContext {
 public:
  // size in points; the bitmap has size × scale pixels (rounded up). Null for an empty or
  // oversized bitmap.
  static std::unique_ptr<BitmapContext> create(Size size, double scale = 1.0,
                                               BitmapFormat format = BitmapFormat::PremultipliedRGBA);
  static std::unique_ptr<BitmapContext> createWithPixels(int pixelWidth, int pixelHeight,
                                                         BitmapFormat format);
  ~BitmapContext();
  BitmapContext(const BitmapContext&) = delete;
  BitmapContext& operator=(const BitmapContext&) = delete;

  BitmapFormat format() const { return format_; }
  int pixelWidth() const { return pixelWidth_; }
  int pixelHeight() const { return pixelHeight_; }
  double scale() const { return scale_; }
  Size size() const { return {pixelWidth_ / scale_, pixelHeight_ / scale_}; }

  // Graphics state: transform, clip, colours, line and shadow settings, blend mode.
  void save();
  void restore();

  void translate(double x, double y);
  void scaleBy(double sx, double sy);
  void rotate(double radians);
  void concat(const AffineTransform& transform);
  // Turns the y axis upwards over the whole height, as bottom-left-origin drawing expects.
  void flipVertically();
  AffineTransform currentTransform() const;  // user space to pixels

  void clipToRect(const Rect& rect);
  // Clips to the current path and clears it.
  void clip(FillRule rule = FillRule::Winding);

  void setFillColor(const Color& color);
  // A pattern colour: the image repeated from the user-space origin.
  void setFillPattern(std::shared_ptr<const Image> image);
  void setStrokeColor(const Color& color);
  void setAlpha(double alpha);
  void setLineWidth(double width);
  void setLineCap(LineCap cap);
  void setLineJoin(LineJoin join);
  void setMiterLimit(double limit);
  // Dash lengths in points; empty for a solid line.
  void setLineDash(double phase, std::span<const double> lengths);
  void setBlendMode(BlendMode mode);
  void setShouldAntialias(bool antialias);
  // offset in points (y down), blur radius in points; a clear colour removes the shadow.
  void setShadow(Size offset, double blur, const Color& color = Color::black().withAlpha(1.0 / 3));
  void clearShadow();
  void setTextDrawingMode(TextDrawingMode mode);

  const Color& fillColor() const;
  const Color& strokeColor() const;
  double lineWidth() const;
  TextDrawingMode textDrawingMode() const;

  // The current path.
  void beginPath();
  void moveTo(Point p);
  void lineTo(Point p);
  void curveTo(Point c1, Point c2, Point p);
  void addArc(Point center, double radius, double startRadians, double endRadians, bool clockwise);
  void closePath();
  void addRect(const Rect& rect);
  void addEllipse(const Rect& rect);
  void addRoundedRect(const Rect& rect, double cornerRadius);
  void addPath(const Path& path);
  void fillPath(FillRule rule = FillRule::Winding);
  void strokePath();
  void fillAndStrokePath(FillRule rule = FillRule::Winding);

  void fillRect(const Rect& rect);
  void strokeRect(const Rect& rect);
  // Makes the rectangle transparent (black for bitmaps without alpha).
  void clearRect(const Rect& rect);
  void fillEllipse(const Rect& rect);
  void strokeEllipse(const Rect& rect);
  void fillRoundedRect(const Rect& rect, double cornerRadius);
  void strokeRoundedRect(const Rect& rect, double cornerRadius);
  void strokeLine(Point from, Point to);

  // Scales the image into the rectangle; resizable images draw as nine parts.
  void drawImage(const Image& image, const Rect& rect);
  void drawImage(const Image& image, Point at);
  // Draws the image repeated over the rectangle at its own size.
  void drawTiledImage(const Image& image, const Rect& rect);

  // Reading back. Straight components; grey and alpha-only bitmaps report r = g = b.
  Rgba8 pixelAt(int x, int y) const;
  // Packed rows: RGBA premultiplied (4 bytes), RGB as R, G, B, 255 (4 bytes), grey and alpha
  // one byte a pixel.
  Data packedPixels() const;
  int bytesPerPixel() const;
  // Copies packed rows into a caller's buffer of the given stride (bytes per row).
  bool copyPixels(std::span<uint8_t> out, int stride) const;
  // A snapshot of the bitmap as an image with the context's scale.
  std::shared_ptr<const Image> makeImage() const;

  // The drawing library's side of the context, for the graphics layer's own code
  // (platform/graphics/backend/bitmap_context_backend.hpp); opaque to everyone else.
  struct Backend;
  Backend& backend() const { return *backend_; }

 private:
  struct State;
  BitmapContext(BitmapFormat format, int pixelWidth, int pixelHeight);
  State& state();
  const State& state() const;
  uint8_t grayAt(int x, int y) const;

  std::unique_ptr<Backend> backend_;
  BitmapFormat format_;
  double scale_;
  int pixelWidth_;
  int pixelHeight_;
  std::vector<State> states_;
};

}  // namespace platform
