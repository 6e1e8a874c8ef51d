#pragma once
// Owning handles for the Cairo and Pango objects the graphics layer keeps. Internal to
// platform/graphics; callers see only our own types.
#include <cairo.h>
#include <glib-object.h>

#include <memory>

namespace platform::detail {

struct CairoSurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct CairoDeleter {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};
struct CairoPatternDeleter {
  void operator()(cairo_pattern_t* p) const { cairo_pattern_destroy(p); }
};
struct GObjectDeleter {
  void operator()(void* o) const { g_object_unref(o); }
};

using SurfacePtr = std::unique_ptr<cairo_surface_t, CairoSurfaceDeleter>;
using CairoPtr = std::unique_ptr<cairo_t, CairoDeleter>;
using PatternPtr = std::unique_ptr<cairo_pattern_t, CairoPatternDeleter>;
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectDeleter>;

// A new reference to a surface that is shared between owners.
inline SurfacePtr retain(cairo_surface_t* s) { return SurfacePtr(cairo_surface_reference(s)); }

}  // namespace platform::detail
