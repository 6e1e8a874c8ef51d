#pragma once
// The Cairo side of a BitmapContext, for the graphics layer's drawing code (text, images, the
// view renderer). Internal to platform/; screens use BitmapContext's own methods.
#include <functional>

#include "platform/graphics/backend/cairo_handles.hpp"
#include "platform/graphics/bitmap_context.hpp"

namespace platform {

struct BitmapContext::Backend {
  Backend(BitmapContext& owner, detail::SurfacePtr surface);

  // Runs a drawing operation with the owner's current shadow, blend mode and alpha applied.
  // The callback draws on the Cairo context it is given (the bitmap's or a shadow layer's), in
  // user space; the current path of the bitmap's context is already on it.
  void render(const std::function<void(cairo_t*)>& paint);
  // Sets the fill source (colour or pattern, with the global alpha) on a Cairo context.
  void applyFill(cairo_t* cr) const;
  // Sets the stroke colour and the line settings on a Cairo context.
  void applyStroke(cairo_t* cr) const;

  BitmapContext& owner;
  detail::SurfacePtr surface;
  detail::CairoPtr cr;

 private:
  void applyLineSettings(cairo_t* cr) const;
};

}  // namespace platform
