#pragma once
// The one Pango font map and measuring context of the process. Pango objects are not safe to
// share between threads, so every use of them (measuring, drawing, font loading) holds lock().
#include <pango/pangocairo.h>

#include <mutex>

#include "platform/graphics/backend/cairo_handles.hpp"

namespace platform::detail {

class TextEngine {
 public:
  static TextEngine& shared();

  std::unique_lock<std::mutex> lock() { return std::unique_lock(mutex_); }

  PangoFontMap* fontMap() const { return fontMap_; }
  // Identity transform: measurements in points.
  PangoContext* measureContext() const { return measureContext_; }
  // A fresh context of the same font map with the same options, for drawing onto a Cairo
  // context (caller holds the lock and unrefs it).
  GObjectPtr<PangoContext> newDrawingContext(cairo_t* cr) const;

 TextEngine();  // use shared()
  TextEngine(const TextEngine&) = delete;
  TextEngine& operator=(const TextEngine&) = delete;

 private:
  void configure(PangoContext* context) const;

  std::mutex mutex_;
  PangoFontMap* fontMap_ = nullptr;
  PangoContext* measureContext_ = nullptr;
  cairo_font_options_t* options_ = nullptr;
};

}  // namespace platform::detail
