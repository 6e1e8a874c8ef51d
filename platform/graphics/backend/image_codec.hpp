#pragma once
// PNG and JPEG reading and writing for Image. Decoded pixels are Cairo ARGB32 surfaces
// (premultiplied alpha, native byte order). Every failure is a null result with a reason;
// malformed or hostile files never crash and never allocate beyond kMaxImagePixels.
#include <optional>
#include <string>

#include "platform/foundation/data.hpp"
#include "platform/graphics/backend/cairo_handles.hpp"

namespace platform::detail {

inline constexpr int kMaxImageSide = 16384;
inline constexpr long long kMaxImagePixels = 64LL * 1024 * 1024;

bool isPng(ByteView bytes);
bool isJpeg(ByteView bytes);

SurfacePtr decodePng(ByteView bytes, std::string& error);
SurfacePtr decodeJpeg(ByteView bytes, std::string& error);
// Chooses the decoder by the file's signature.
SurfacePtr decodeImage(ByteView bytes, std::string& error);

// The encoders read the surface's memory as it is: flush it after drawing, before encoding.
std::optional<Data> encodePng(cairo_surface_t* surface);
// quality from 0 (smallest) to 1 (best). JPEG keeps no alpha: transparent parts come out black.
std::optional<Data> encodeJpeg(cairo_surface_t* surface, double quality);

// A new ARGB32 surface of the given pixel size, or null when the size is out of range.
SurfacePtr makeArgbSurface(int width, int height);

}  // namespace platform::detail
