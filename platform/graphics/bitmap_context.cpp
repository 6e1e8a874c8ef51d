/*
 * A drawing context over a Cairo image surface. Transform, clip and path live in the Cairo
 * context, while colours, line settings, blending and shadow live in a stack of State values that
 * is pushed and popped in step with Cairo's own. Path drawing, images and text go through
 * Backend::render, which passes a callback either the bitmap's Cairo context or, when a shadow is
 * on, a recorder whose result is composited with its blurred shadow. The callback sets its own
 * source from the current State, so a setter affects later drawing only.
 */
#include "platform/graphics/bitmap_context.hpp"

#include <cmath>

#include "platform/graphics/backend/bitmap_context_backend.hpp"
#include "platform/graphics/backend/image_codec.hpp"
#include "platform/graphics/backend/image_drawing.hpp"
#include "platform/graphics/backend/shadow_blur.hpp"

namespace platform {

// The settings that are handed to Cairo only at drawing time. save() copies the whole value, so a
// change made after it is undone by restore().
struct BitmapContext::State {
  Color fillColor = Color::black();
  std::shared_ptr<const Image> fillPattern;
  Color strokeColor = Color::black();
  double alpha = 1;
  double lineWidth = 1;
  LineCap cap = LineCap::Butt;
  LineJoin join = LineJoin::Miter;
  double miterLimit = 10;
  double dashPhase = 0;
  std::vector<double> dashes;
  BlendMode blend = BlendMode::Normal;
  bool antialias = true;
  Size shadowOffset;
  double shadowBlur = 0;
  Color shadowColor = Color::clear();
  TextDrawingMode textMode = TextDrawingMode::Fill;
};

namespace {

cairo_format_t cairoFormat(BitmapFormat format) {
  switch (format) {
    case BitmapFormat::PremultipliedRGBA: return CAIRO_FORMAT_ARGB32;
    case BitmapFormat::RGB: return CAIRO_FORMAT_RGB24;
    // Grey is drawn in colour and read back as luminance, so coloured drawing gives the grey
    // level it would have on a grey device.
    case BitmapFormat::Gray: return CAIRO_FORMAT_RGB24;
    case BitmapFormat::AlphaOnly: return CAIRO_FORMAT_A8;
  }
  // Reached only by a value outside the enumerators.
  return CAIRO_FORMAT_ARGB32;
}

cairo_operator_t cairoOperator(BlendMode mode) {
  switch (mode) {
    case BlendMode::Normal: return CAIRO_OPERATOR_OVER;
    case BlendMode::Copy: return CAIRO_OPERATOR_SOURCE;
    case BlendMode::Clear: return CAIRO_OPERATOR_CLEAR;
    case BlendMode::Multiply: return CAIRO_OPERATOR_MULTIPLY;
  }
  return CAIRO_OPERATOR_OVER;
}


}  // namespace

std::unique_ptr<BitmapContext> BitmapContext::create(Size size, double scale, BitmapFormat format) {
  // Written as negated comparisons so that NaN is refused as well.
  if (!(scale > 0) || !(size.width > 0) || !(size.height > 0)) return nullptr;
  // Part pixels round up: 10.2 points at scale 2 need 21 pixels. The small subtraction absorbs
  // floating-point error: 100 points at 0.07 multiply to 7.000000000000001, which must stay 7 and
  // not become 8.
  double w = std::ceil(size.width * scale - 1e-9), h = std::ceil(size.height * scale - 1e-9);
  // Checked before the casts, because converting an infinite or huge double to int is undefined.
  if (w > detail::kMaxImageSide || h > detail::kMaxImageSide) return nullptr;
  auto context = createWithPixels(static_cast<int>(w), static_cast<int>(h), format);
  if (!context) return nullptr;
  context->scale_ = scale;
  // From here on user space is in points. This scale is the base of every later transform.
  cairo_scale(context->backend_->cr.get(), scale, scale);
  return context;
}

// Leaves the scale at 1, so one unit of user space is one pixel. The area is limited as well as
// the sides: 16384 by 4096 is just allowed, 16384 by 16384 is not.
std::unique_ptr<BitmapContext> BitmapContext::createWithPixels(int pixelWidth, int pixelHeight,
                                                               BitmapFormat format) {
  if (pixelWidth <= 0 || pixelHeight <= 0 || pixelWidth > detail::kMaxImageSide ||
      pixelHeight > detail::kMaxImageSide ||
      static_cast<long long>(pixelWidth) * pixelHeight > detail::kMaxImagePixels) {
    return nullptr;
  }
  detail::SurfacePtr surface(cairo_image_surface_create(cairoFormat(format), pixelWidth, pixelHeight));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  auto context = std::unique_ptr<BitmapContext>(new BitmapContext(format, pixelWidth, pixelHeight));
  // The backend keeps a reference to the context, so the context must stay at this address for as
  // long as it lives.
  context->backend_ = std::make_unique<Backend>(*context, std::move(surface));
  return context;
}

BitmapContext::BitmapContext(BitmapFormat format, int pixelWidth, int pixelHeight)
    : format_(format), scale_(1.0), pixelWidth_(pixelWidth), pixelHeight_(pixelHeight) {
  // The bottom entry of the stack. state() reads the last entry unchecked, and restore() never
  // removes this one.
  states_.emplace_back();
}

// The parameter hides the member and has been moved from, hence this->surface. It relies on the
// surface being declared before cr in the struct.
BitmapContext::Backend::Backend(BitmapContext& owner, detail::SurfacePtr surface)
    : owner(owner), surface(std::move(surface)), cr(cairo_create(this->surface.get())) {
  cairo_set_fill_rule(cr.get(), CAIRO_FILL_RULE_WINDING);
}

// Defined here, where State and Backend are complete types, as destroying them requires.
BitmapContext::~BitmapContext() = default;

BitmapContext::State& BitmapContext::state() { return states_.back(); }
const BitmapContext::State& BitmapContext::state() const { return states_.back(); }

// Cairo saves the transform and the clip but not the path, so a path under construction carries on
// through save and restore.
void BitmapContext::save() {
  cairo_save(backend_->cr.get());
  states_.push_back(states_.back());
}

void BitmapContext::restore() {
  if (states_.size() <= 1) return;  // unbalanced restore: ignored, as the phone's contexts do
  states_.pop_back();
  cairo_restore(backend_->cr.get());
}

void BitmapContext::translate(double x, double y) { cairo_translate(backend_->cr.get(), x, y); }
void BitmapContext::scaleBy(double sx, double sy) {
  // A zero factor cannot be inverted and would put the Cairo context into an error state that
  // makes it ignore all later drawing. Such a call is dropped, as it is in concat().
  if (sx != 0 && sy != 0) cairo_scale(backend_->cr.get(), sx, sy);
}
void BitmapContext::rotate(double radians) { cairo_rotate(backend_->cr.get(), radians); }

// The new transform applies to coordinates before the current one does. A matrix with determinant
// 0 is skipped.
void BitmapContext::concat(const AffineTransform& t) {
  cairo_matrix_t m{t.a, t.b, t.c, t.d, t.tx, t.ty};
  if (t.a * t.d - t.b * t.c == 0) return;
  cairo_transform(backend_->cr.get(), &m);
}

// Moves the origin to the bottom edge, then mirrors, so y becomes height - y: with a height of
// 100, y = 10 lands at 90. The order matters, as the move must happen in unflipped units.
void BitmapContext::flipVertically() {
  translate(0, size().height);
  scaleBy(1, -1);
}

// Includes the base scale: a fresh context made by create() at scale 2 reports a = d = 2.
AffineTransform BitmapContext::currentTransform() const {
  cairo_matrix_t m;
  cairo_get_matrix(backend_->cr.get(), &m);
  return {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
}

// Narrows the current clip to its overlap with the rectangle, and discards any path under
// construction.
void BitmapContext::clipToRect(const Rect& rect) {
  cairo_new_path(backend_->cr.get());
  Rect r = rect.standardized();
  if (r.isNull()) r = Rect();
  cairo_rectangle(backend_->cr.get(), r.x(), r.y(), r.width(), r.height());
  cairo_clip(backend_->cr.get());
}

// Cairo uses up the current path here, so a caller that also wants to fill it must add it again.
void BitmapContext::clip(FillRule rule) {
  cairo_set_fill_rule(backend_->cr.get(), rule == FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD
                                                           : CAIRO_FILL_RULE_WINDING);
  cairo_clip(backend_->cr.get());
}

void BitmapContext::setFillColor(const Color& color) {
  state().fillColor = color;
  // applyFill() prefers a pattern to a colour, so the new colour would not show while one is set.
  state().fillPattern.reset();
}
void BitmapContext::setFillPattern(std::shared_ptr<const Image> image) { state().fillPattern = std::move(image); }
void BitmapContext::setStrokeColor(const Color& color) { state().strokeColor = color; }
void BitmapContext::setAlpha(double alpha) { state().alpha = std::clamp(alpha, 0.0, 1.0); }
void BitmapContext::setLineWidth(double width) { state().lineWidth = std::max(0.0, width); }
void BitmapContext::setLineCap(LineCap cap) { state().cap = cap; }
void BitmapContext::setLineJoin(LineJoin join) { state().join = join; }
void BitmapContext::setMiterLimit(double limit) { state().miterLimit = limit; }
// Cairo treats a negative length, or lengths that are all zero, as an error that stops later
// drawing. Both become a solid line instead: {4, -1} and {0, 0} are cleared, {4, 0} is kept.
void BitmapContext::setLineDash(double phase, std::span<const double> lengths) {
  state().dashPhase = phase;
  state().dashes.assign(lengths.begin(), lengths.end());
  bool anyPositive = false;
  for (double d : state().dashes) {
    if (d < 0) return state().dashes.clear();  // invalid pattern: solid line
    anyPositive |= d > 0;
  }
  if (!anyPositive) state().dashes.clear();
}
void BitmapContext::setBlendMode(BlendMode mode) { state().blend = mode; }
void BitmapContext::setShouldAntialias(bool antialias) { state().antialias = antialias; }
void BitmapContext::setShadow(Size offset, double blur, const Color& color) {
  state().shadowOffset = offset;
  state().shadowBlur = std::max(0.0, blur);
  state().shadowColor = color;
}
// A shadow is on exactly while its colour has some alpha, so the offset and blur can stay as they
// are.
void BitmapContext::clearShadow() { state().shadowColor = Color::clear(); }
void BitmapContext::setTextDrawingMode(TextDrawingMode mode) { state().textMode = mode; }

const Color& BitmapContext::fillColor() const { return state().fillColor; }
const Color& BitmapContext::strokeColor() const { return state().strokeColor; }
double BitmapContext::lineWidth() const { return state().lineWidth; }
TextDrawingMode BitmapContext::textDrawingMode() const { return state().textMode; }

void BitmapContext::Backend::applyFill(cairo_t* cr) const {
  const State& s = owner.state();
  if (s.fillPattern) {
    // The handle may let go of the pattern on return, because Cairo keeps a reference to its
    // source.
    detail::PatternPtr pattern = detail::makeImagePattern(*s.fillPattern);
    cairo_set_source(cr, pattern.get());
    return;
  }
  const Color& c = s.fillColor;
  cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha * s.alpha);
}

void BitmapContext::Backend::applyStroke(cairo_t* cr) const {
  const State& s = owner.state();
  const Color& c = s.strokeColor;
  cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha * s.alpha);
  applyLineSettings(cr);
}

void BitmapContext::Backend::applyLineSettings(cairo_t* cr) const {
  const State& s = owner.state();
  cairo_set_line_width(cr, s.lineWidth);
  cairo_set_line_cap(cr, s.cap == LineCap::Round    ? CAIRO_LINE_CAP_ROUND
                         : s.cap == LineCap::Square ? CAIRO_LINE_CAP_SQUARE
                                                    : CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(cr, s.join == LineJoin::Round   ? CAIRO_LINE_JOIN_ROUND
                          : s.join == LineJoin::Bevel ? CAIRO_LINE_JOIN_BEVEL
                                                      : CAIRO_LINE_JOIN_MITER);
  cairo_set_miter_limit(cr, s.miterLimit);
  // An empty list has a count of 0, which switches dashing off and so removes the dashes of an
  // earlier stroke.
  cairo_set_dash(cr, s.dashes.data(), static_cast<int>(s.dashes.size()), s.dashPhase);
}

// Callbacks must draw only on the context they are given, as it is the recorder when a shadow is
// on. The bitmap's current path is used up either way, so callers start a new one for the next
// drawing.
void BitmapContext::Backend::render(const std::function<void(cairo_t*)>& paint) {
  const State& s = owner.state();
  cairo_t* cr = this->cr.get();
  cairo_set_antialias(cr, s.antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
  cairo_set_operator(cr, cairoOperator(s.blend));
  bool shadow = s.shadowColor.alpha > 0;
  if (!shadow) {
    paint(cr);
    cairo_new_path(cr);
    return;
  }
  // The drawing is recorded first to learn where its ink is. Only that area, widened by the
  // blur, is rendered into a layer; the layer's blurred alpha, offset and tinted, is the shadow,
  // composited under the layer with the context's clip.
  detail::SurfacePtr recording(cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr));
  {
    // The matrix is set before the path is appended, because Cairo copies a path in user space and
    // would otherwise place it wrongly. With the same matrix the recorded ink is in the bitmap's
    // pixels. The clip is not copied; it takes effect in the final compositing.
    detail::CairoPtr recorder(cairo_create(recording.get()));
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    cairo_set_matrix(recorder.get(), &m);
    cairo_path_t* path = cairo_copy_path(cr);
    cairo_append_path(recorder.get(), path);
    cairo_path_destroy(path);
    cairo_set_antialias(recorder.get(), cairo_get_antialias(cr));
    cairo_set_fill_rule(recorder.get(), cairo_get_fill_rule(cr));
    paint(recorder.get());
  }
  cairo_new_path(cr);
  double inkX, inkY, inkWidth, inkHeight;
  cairo_recording_surface_ink_extents(recording.get(), &inkX, &inkY, &inkWidth, &inkHeight);
  if (inkWidth <= 0 || inkHeight <= 0) return;
  // Blur and offset are scaled by the bitmap's scale alone, so rotating or scaling user space does
  // not turn or stretch the shadow.
  double blurPixels = s.shadowBlur * owner.scale_;
  double offsetX = s.shadowOffset.width * owner.scale_, offsetY = s.shadowOffset.height * owner.scale_;
  // Room for three passes of half the blur each, and two pixels more. A blur of 10 points at scale
  // 2 is 20 pixels, giving 3 * 10 + 2 = 32.
  int margin = 3 * static_cast<int>(std::lround(blurPixels / 2)) + 2;
  // Ink that can reach the bitmap, itself or through its offset shadow.
  int x0 = static_cast<int>(std::floor(std::max(inkX, std::min(0.0, -offsetX) - margin))) - margin;
  int y0 = static_cast<int>(std::floor(std::max(inkY, std::min(0.0, -offsetY) - margin))) - margin;
  // Caps the layer however far the ink runs. With a bitmap 100 wide, an offset of -10 and a margin
  // of 32, ink up to 100 + 10 + 32 = 142 is kept, and the layer ends at 174.
  int x1 = static_cast<int>(std::ceil(std::min(inkX + inkWidth, std::max<double>(owner.pixelWidth_, owner.pixelWidth_ - offsetX) + margin))) + margin;
  int y1 = static_cast<int>(std::ceil(std::min(inkY + inkHeight, std::max<double>(owner.pixelHeight_, owner.pixelHeight_ - offsetY) + margin))) + margin;
  detail::SurfacePtr layer = detail::makeArgbSurface(x1 - x0, y1 - y0);
  // Ink wholly outside gives a negative size and so no layer: at 500 to 520 beside a bitmap 100
  // wide, with no offset and a margin of 32, x0 is 468 and x1 is 164.
  if (!layer) return;
  {
    detail::CairoPtr layerCr(cairo_create(layer.get()));
    cairo_set_source_surface(layerCr.get(), recording.get(), -x0, -y0);
    cairo_paint(layerCr.get());
  }
  // Drawing still pending in Cairo must reach the layer's memory before the blur works from it.
  cairo_surface_flush(layer.get());
  detail::SurfacePtr mask = detail::blurredAlpha(layer.get(), blurPixels);
  cairo_save(cr);
  // The layer and mask are already in pixels, so the user transform must not apply a second time.
  // The clip stays in force, since Cairo holds it independently of the matrix.
  cairo_identity_matrix(cr);
  // Unbounded operators would wipe what lies around the layer, so copy and clear composite the
  // shadowed drawing normally.
  if (s.blend == BlendMode::Copy || s.blend == BlendMode::Clear) cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  const Color& c = s.shadowColor;
  // The state's alpha is not multiplied in here: a fainter drawing leaves a fainter mask, and its
  // shadow fades with it.
  cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha);
  cairo_mask_surface(cr, mask.get(), x0 + offsetX, y0 + offsetY);
  cairo_set_source_surface(cr, layer.get(), x0, y0);
  cairo_paint(cr);
  cairo_restore(cr);
}

void BitmapContext::beginPath() { cairo_new_path(backend_->cr.get()); }
void BitmapContext::moveTo(Point p) { cairo_move_to(backend_->cr.get(), p.x, p.y); }
void BitmapContext::lineTo(Point p) { cairo_line_to(backend_->cr.get(), p.x, p.y); }
void BitmapContext::curveTo(Point c1, Point c2, Point p) {
  cairo_curve_to(backend_->cr.get(), c1.x, c1.y, c2.x, c2.y, p.x, p.y);
}
void BitmapContext::addArc(Point center, double radius, double start, double end, bool clockwise) {
  // y grows downwards, so increasing angles run clockwise on screen.
  if (clockwise) {
    // Cairo raises the end angle by full turns until it is past the start, so 0 to -90 degrees
    // clockwise sweeps 270 degrees. An existing current point is joined to the start of the arc by
    // a line.
    cairo_arc(backend_->cr.get(), center.x, center.y, radius, start, end);
  } else {
    cairo_arc_negative(backend_->cr.get(), center.x, center.y, radius, start, end);
  }
}
void BitmapContext::closePath() { cairo_close_path(backend_->cr.get()); }
void BitmapContext::addRect(const Rect& rect) { addPath(Path::rect(rect)); }
void BitmapContext::addEllipse(const Rect& rect) { addPath(Path::ellipse(rect)); }
void BitmapContext::addRoundedRect(const Rect& rect, double radius) {
  addPath(Path::roundedRect(rect, radius));
}

// Appends to the current path. Points are transformed as they are added, so changing the transform
// afterwards does not move them. The last branch takes whatever is not matched above as a close,
// so a new kind of element needs its own branch.
void BitmapContext::addPath(const Path& path) {
  cairo_t* cr = backend_->cr.get();
  for (const Path::Element& e : path.elements()) {
    if (auto* m = std::get_if<Path::MoveTo>(&e)) {
      cairo_move_to(cr, m->p.x, m->p.y);
    } else if (auto* l = std::get_if<Path::LineTo>(&e)) {
      cairo_line_to(cr, l->p.x, l->p.y);
    } else if (auto* c = std::get_if<Path::CurveTo>(&e)) {
      cairo_curve_to(cr, c->c1.x, c->c1.y, c->c2.x, c->c2.y, c->p.x, c->p.y);
    } else if (auto* a = std::get_if<Path::Arc>(&e)) {
      addArc(a->center, a->radius, a->startRadians, a->endRadians, a->clockwise);
    } else {
      cairo_close_path(cr);
    }
  }
}

void BitmapContext::fillPath(FillRule rule) {
  // Set on the bitmap's context before render(), which copies the rule to the recorder when there
  // is a shadow.
  cairo_set_fill_rule(backend_->cr.get(), rule == FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD
                                                           : CAIRO_FILL_RULE_WINDING);
  backend_->render([this](cairo_t* cr) {
    backend_->applyFill(cr);
    cairo_fill(cr);
  });
}

void BitmapContext::strokePath() {
  backend_->render([this](cairo_t* cr) {
    backend_->applyStroke(cr);
    cairo_stroke(cr);
  });
}

// Both steps share one render() call, so they cast a single shadow. Two calls would drop the
// stroke's shadow onto the fill.
void BitmapContext::fillAndStrokePath(FillRule rule) {
  cairo_set_fill_rule(backend_->cr.get(), rule == FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD
                                                           : CAIRO_FILL_RULE_WINDING);
  backend_->render([this](cairo_t* cr) {
    backend_->applyFill(cr);
    cairo_fill_preserve(cr);
    backend_->applyStroke(cr);
    cairo_stroke(cr);
  });
}

// Like the other shape helpers below, this discards a path the caller has under construction.
void BitmapContext::fillRect(const Rect& rect) {
  beginPath();
  addRect(rect);
  fillPath();
}

void BitmapContext::strokeRect(const Rect& rect) {
  beginPath();
  addRect(rect);
  strokePath();
}

// Bypasses render(), so neither shadow, blend mode nor alpha affects it, while the transform and
// clip do. Formats with alpha become transparent; RGB and grey have none to clear and are painted
// black.
void BitmapContext::clearRect(const Rect& rect) {
  cairo_t* cr = backend_->cr.get();
  cairo_save(cr);
  cairo_new_path(cr);
  Rect r = rect.standardized();
  cairo_rectangle(cr, r.x(), r.y(), r.width(), r.height());
  if (format_ == BitmapFormat::PremultipliedRGBA || format_ == BitmapFormat::AlphaOnly) {
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  } else {
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgb(cr, 0, 0, 0);
  }
  cairo_fill(cr);
  cairo_restore(cr);
}

void BitmapContext::fillEllipse(const Rect& rect) {
  beginPath();
  addEllipse(rect);
  fillPath();
}

void BitmapContext::strokeEllipse(const Rect& rect) {
  beginPath();
  addEllipse(rect);
  strokePath();
}

void BitmapContext::fillRoundedRect(const Rect& rect, double radius) {
  beginPath();
  addRoundedRect(rect, radius);
  fillPath();
}

void BitmapContext::strokeRoundedRect(const Rect& rect, double radius) {
  beginPath();
  addRoundedRect(rect, radius);
  strokePath();
}

void BitmapContext::strokeLine(Point from, Point to) {
  beginPath();
  moveTo(from);
  lineTo(to);
  strokePath();
}

void BitmapContext::drawImage(const Image& image, const Rect& rect) {
  // render() would otherwise copy a leftover path into the shadow's recorder, where it could mix
  // with the image's drawing.
  beginPath();
  double alpha = state().alpha;
  backend_->render([&image, &rect, alpha](cairo_t* cr) { detail::paintImage(cr, image, rect, alpha); });
}

void BitmapContext::drawImage(const Image& image, Point at) {
  drawImage(image, Rect(at, image.size()));
}

void BitmapContext::drawTiledImage(const Image& image, const Rect& rect) {
  beginPath();
  double alpha = state().alpha;
  backend_->render([&image, &rect, alpha](cairo_t* cr) {
    detail::PatternPtr pattern = detail::makeImagePattern(image);
    cairo_matrix_t m;
    cairo_pattern_get_matrix(pattern.get(), &m);
    // A pattern matrix maps user space to the pattern, hence the minus signs: with the rectangle
    // at (30, 20), that point reads the image's origin, so tiling starts at the rectangle's
    // corner.
    cairo_matrix_translate(&m, -rect.x(), -rect.y());
    cairo_pattern_set_matrix(pattern.get(), &m);
    cairo_set_source(cr, pattern.get());
    cairo_rectangle(cr, rect.x(), rect.y(), rect.width(), rect.height());
    cairo_clip(cr);
    cairo_paint_with_alpha(cr, alpha);
    cairo_reset_clip(cr);
  });
}

}  // namespace platform
