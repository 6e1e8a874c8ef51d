#pragma once
// An immutable bitmap image with a scale (pixels per point), as the screens hold them.
// An image may carry cap insets: drawn into a larger rectangle, its corners keep their size,
// its edges stretch or tile along one direction and its centre in both (a nine-part image).
// Any thread; images never change after creation and are shared as shared_ptr<const Image>.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/data.hpp"
#include "platform/graphics/color.hpp"
#include "platform/graphics/geometry.hpp"

namespace platform {

enum class ImageResizingMode { Tile, Stretch };

class Image {
 public:
  struct Private;  // restricts construction to the factories below
  // The decoded pixels in the drawing library's form, shared by an image and its copies with
  // other caps or scale (platform/graphics/backend/image_backend.hpp); opaque to everyone else.
  struct Backend;
  Image(const Private&, std::shared_ptr<const Backend> pixels, double scale);

  // Decodes PNG or JPEG bytes. Null (with the reason in *error when given) for bad data.
  static std::shared_ptr<const Image> fromData(ByteView data, double scale = 1.0,
                                               std::string* error = nullptr);
  // Reads a PNG or JPEG file; a file named "…@2x.ext" gets scale 2.
  static std::shared_ptr<const Image> fromFile(const std::filesystem::path& path,
                                               std::string* error = nullptr);
  // Packed rows of R, G, B, A bytes.
  static std::shared_ptr<const Image> fromRgba(int pixelWidth, int pixelHeight, ByteView rgba,
                                               bool premultiplied, double scale = 1.0);
  // An image filled with one colour; 1 × 1 point by default.
  static std::shared_ptr<const Image> withColor(const Color& color, Size size = {1, 1},
                                                double scale = 1.0);

  Size size() const { return {pixelWidth_ / scale_, pixelHeight_ / scale_}; }
  double scale() const { return scale_; }
  int pixelWidth() const { return pixelWidth_; }
  int pixelHeight() const { return pixelHeight_; }

  // Nine-part geometry, in points. No insets means the whole image scales.
  const EdgeInsets& capInsets() const { return capInsets_; }
  ImageResizingMode resizingMode() const { return resizingMode_; }
  bool isResizable() const { return capInsets_ != EdgeInsets{}; }
  // The caps of the older stretchable form: the middle column and row are one point wide.
  int leftCapWidth() const { return leftCapWidth_; }
  int topCapHeight() const { return topCapHeight_; }

  // Left and top caps; the right and bottom caps are what remains after one middle point.
  // A cap of 0 stretches the whole image in that direction.
  std::shared_ptr<const Image> stretchableImage(int leftCapWidth, int topCapHeight) const;
  std::shared_ptr<const Image> resizableImage(const EdgeInsets& capInsets,
                                              ImageResizingMode mode = ImageResizingMode::Tile) const;
  // The same pixels at another scale.
  std::shared_ptr<const Image> withScale(double scale) const;

  // True for the stand-in drawn for a resource that does not exist.
  bool isPlaceholder() const { return placeholder_; }
  std::shared_ptr<const Image> markedAsPlaceholder() const;

  std::optional<Data> pngData() const;
  // quality from 0 to 1, as the phone's JPEG encoder takes it.
  std::optional<Data> jpegData(double quality) const;

  // Straight (not premultiplied) components of one pixel; transparent outside the image.
  Rgba8 pixelAt(int x, int y) const;
  // Packed rows of R, G, B, A bytes.
  Data rgbaPixels(bool premultiplied) const;

  const Backend& backend() const { return *pixels_; }

 private:
  std::shared_ptr<Image> copy() const;

  std::shared_ptr<const Backend> pixels_;
  double scale_ = 1;
  int pixelWidth_ = 0;
  int pixelHeight_ = 0;
  EdgeInsets capInsets_;
  ImageResizingMode resizingMode_ = ImageResizingMode::Tile;
  int leftCapWidth_ = 0;
  int topCapHeight_ = 0;
  bool placeholder_ = false;
};

using ImageRef = std::shared_ptr<const Image>;

}  // namespace platform
