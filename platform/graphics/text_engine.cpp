#include "platform/graphics/backend/text_engine.hpp"

#include "platform/foundation/never_destroyed.hpp"

namespace platform::detail {

TextEngine& TextEngine::shared() {
  static NeverDestroyed<TextEngine> engine;
  return *engine;
}

TextEngine::TextEngine() {
  // No hinting and no hinted metrics: glyph advances are the font's own, so a text measures the
  // same at every size, transform and scale, and the same on every run of a given machine image.
  options_ = cairo_font_options_create();
  cairo_font_options_set_hint_style(options_, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options_, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_antialias(options_, CAIRO_ANTIALIAS_GRAY);
  fontMap_ = pango_cairo_font_map_new();
  pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(fontMap_), 72.0);
  measureContext_ = pango_font_map_create_context(fontMap_);
  configure(measureContext_);
}

void TextEngine::configure(PangoContext* context) const {
  pango_cairo_context_set_font_options(context, options_);
  pango_cairo_context_set_resolution(context, 72.0);
  pango_context_set_round_glyph_positions(context, FALSE);
  pango_context_set_language(context, pango_language_from_string("zh-cn"));
  pango_context_set_base_dir(context, PANGO_DIRECTION_LTR);
}

GObjectPtr<PangoContext> TextEngine::newDrawingContext(cairo_t* cr) const {
  GObjectPtr<PangoContext> context(pango_font_map_create_context(fontMap_));
  configure(context.get());
  pango_cairo_update_context(cr, context.get());
  return context;
}

}  // namespace platform::detail
