/*
 * Walks a view tree and paints it into a bitmap through cairo. TreePainter::paint places a layer,
 * groups its drawing when opacity or a shadow needs it, and goes through
 * paintContentWithTransition to paintContent, which calls paint again for the subviews. The
 * wrapped context and the raw cairo handle drive the same drawing state, so each save, group push
 * and pop must stay balanced across both. The Renderer functions prepare the bitmap, its
 * background and the origin, then start that walk.
 */
#include "platform/ui/renderer.hpp"

#include <cairo.h>

#include <cmath>
#include <numbers>

#include "platform/graphics/backend/bitmap_context_backend.hpp"
#include "platform/graphics/backend/shadow_blur.hpp"
#include "platform/graphics/image_library.hpp"
#include "platform/ui/content_mode.hpp"
#include "platform/ui/screen.hpp"
#include "platform/ui/view.hpp"
#include "platform/ui/window.hpp"

namespace platform {
namespace {

double effectiveScale(double scale) { return scale > 0 ? scale : Screen::mainScreen().scale(); }

// The anchor point goes to the origin, the transform is applied there, and the result moves to the
// position, so turning and scaling pivot on the anchor. With bounds of 100 by 40, the anchor at
// 0.5, 0.5, no transform and position 200, 100, the top left corner lands on 150, 80.
AffineTransform toSuperview(const Layer& layer, const Layer::Presentation& p) {
  Point anchor = layer.anchorPoint();
  const Rect& b = p.bounds;
  return AffineTransform::translation(-(b.origin.x + anchor.x * b.size.width), -(b.origin.y + anchor.y * b.size.height))
      .concat(p.transform)
      .concat(AffineTransform::translation(p.position.x, p.position.y));
}

void addOutline(BitmapContext& context, const Rect& rect, double radius) {
  if (radius > 0) {
    // The radius stops at half the shorter side: 30 on a 100 by 40 rectangle becomes 20.
    context.addRoundedRect(rect, std::min(radius, std::min(rect.width(), rect.height()) / 2));
  } else {
    context.addRect(rect);
  }
}

// A shadow alone: the alpha of `mask` (device pixels), blurred, offset and tinted.
void paintShadow(cairo_t* cr, cairo_surface_t* mask, const Layer& layer, double opacity, double scale) {
  Color c = layer.shadowColor();
  detail::SurfacePtr blurred = detail::blurredAlpha(mask, layer.shadowRadius() * scale);
  cairo_save(cr);
  // The mask is already in device pixels; under the current matrix it would be transformed a
  // second time.
  cairo_identity_matrix(cr);
  // The three alphas multiply: an opaque colour at shadow opacity 0.5 on a layer at 0.5 gives
  // 0.25.
  cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha * layer.shadowOpacity() * opacity);
  // Offsets are in points, independent of the layer's own transform.
  cairo_mask_surface(cr, blurred.get(), layer.shadowOffset().width * scale, layer.shadowOffset().height * scale);
  cairo_restore(cr);
}

// A transparent surface as large as the bitmap, for a shadow's mask.
detail::SurfacePtr maskSurfaceFor(const BitmapContext& context) {
  return detail::SurfacePtr(
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(1, context.pixelWidth()), std::max(1, context.pixelHeight())));
}

// Holds the state of one walk. It keeps a reference to the context and a plain pointer to its
// cairo handle, so the context must outlive it.
class TreePainter {
 public:
  explicit TreePainter(BitmapContext& context) : context_(context), cr_(context.backend().cr.get()) {}

  // The root is drawn whatever its hidden flag, opacity or transform; these count for the views
  // below it.
  void paint(const View& view, bool isRoot) {
    const Layer& layer = view.layer();
    if (!isRoot && layer.isHidden()) return;
    Layer::Presentation p = layer.presentation();
    double opacity = isRoot ? 1.0 : p.opacity;
    // A layer this faint is skipped together with its shadow and its whole subtree.
    if (opacity <= 0.001) return;
    context_.save();
    if (!isRoot) {
      context_.concat(toSuperview(layer, p));
    } else {
      // Takes a scrolled root back to the origin, so the part its bounds show fills the bitmap.
      context_.translate(-p.bounds.origin.x, -p.bounds.origin.y);
    }
    bool hasShadow = layer.shadowOpacity() > 0 && layer.shadowColor().alpha > 0;
    // A faded layer is painted whole and then faded once; fading its parts one by one would let
    // overlapping subviews show through each other. A shadow needs the group too, since its mask
    // can be the group's alpha.
    bool grouped = opacity < 1 || hasShadow;
    // Painted before the group opens, so it lies beneath the content and is not faded with it;
    // that is why it takes the opacity itself.
    if (hasShadow && layer.shadowPath()) paintPathShadow(layer, opacity);
    if (grouped) cairo_push_group(cr_);
    paintContentWithTransition(view, p);
    if (grouped) {
      cairo_pattern_t* group = cairo_pop_group(cr_);
      // This shadow needs the finished group for its shape, yet must reach the bitmap before the
      // group does to lie beneath it.
      if (hasShadow && !layer.shadowPath()) paintContentShadow(layer, group, opacity);
      cairo_set_source(cr_, group);
      cairo_paint_with_alpha(cr_, opacity);
      // cairo_pop_group hands over a reference, which must be released here.
      cairo_pattern_destroy(group);
    }
    context_.restore();
  }

 private:
  void paintContentWithTransition(const View& view, const Layer::Presentation& p) {
    const Layer& layer = view.layer();
    double progress = layer.transitionProgress();
    const ImageRef& before = layer.transitionSnapshot();
    // Without a snapshot, or once the transition is over, the view is painted directly.
    if (progress >= 1 || !before) {
      paintContent(view, p);
      return;
    }
    const Rect& b = p.bounds;
    switch (layer.transitionKind()) {
      case TransitionKind::CrossDissolve: {
        // The two pictures are weighted and added, so an opaque view stays opaque throughout.
        cairo_push_group(cr_);
        // The outer group keeps the adding away from what is already in the bitmap. At progress
        // 0.25 the weights 0.75 and 0.25 add up to 1, while painting one over the other would
        // leave an opaque view at about 0.81.
        cairo_push_group(cr_);
        context_.drawImage(*before, b);
        cairo_pop_group_to_source(cr_);
        cairo_paint_with_alpha(cr_, 1 - progress);
        cairo_push_group(cr_);
        paintContent(view, p);
        cairo_pop_group_to_source(cr_);
        cairo_set_operator(cr_, CAIRO_OPERATOR_ADD);
        cairo_paint_with_alpha(cr_, progress);
        cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
        cairo_pop_group_to_source(cr_);
        cairo_paint(cr_);
        break;
      }
      case TransitionKind::FlipFromLeft:
      case TransitionKind::FlipFromRight: {
        // The view turns about its vertical axis: the old face narrows away, the new one widens in.
        double squeeze = std::abs(std::cos(std::numbers::pi * progress));
        // The width factor is 1 at the start, 0.5 at a third of the way, 0 in the middle and 1
        // again at the end.
        context_.save();
        context_.translate(b.midX(), 0);
        // The floor of 0.001 keeps the matrix invertible; cairo goes into an error state on a
        // scale of zero.
        context_.scaleBy(std::max(squeeze, 0.001), 1);
        context_.translate(-b.midX(), 0);
        // The faces change places halfway, when the view is at its narrowest and the swap does not
        // show.
        if (progress < 0.5) {
          context_.drawImage(*before, b);
        } else {
          paintContent(view, p);
        }
        context_.restore();
        break;
      }
      case TransitionKind::None:
        paintContent(view, p);
        break;
    }
  }

  // Paints from back to front: background, contents image, the view's own drawing, subviews,
  // drawing over the subviews, border.
  void paintContent(const View& view, const Layer::Presentation& p) {
    const Layer& layer = view.layer();
    const Rect& b = p.bounds;
    double radius = layer.cornerRadius();
    if (p.backgroundColor && p.backgroundColor->alpha > 0) {
      context_.save();
      context_.setFillColor(*p.backgroundColor);
      context_.beginPath();
      addOutline(context_, b, radius);
      context_.fillPath();
      context_.restore();
    }
    // This save holds the clip for everything down to the subviews and the drawing over them. It
    // is restored before the border, which is therefore not clipped.
    context_.save();
    if (layer.masksToBounds()) {
      context_.beginPath();
      addOutline(context_, b, radius);
      context_.clip();
    }
    if (const ImageRef& contents = layer.contents()) {
      context_.drawImage(*contents, rectForContentMode(view.contentMode(), contents->size(), b));
    }
    context_.save();
    // The save and restore around it keep colours, clips or transforms set by custom drawing from
    // reaching the subviews. The cast is needed because the walk holds const views.
    const_cast<View&>(view).drawRect(context_, b);
    context_.restore();
    for (const auto& subview : view.subviews()) paint(*subview, false);
    context_.save();
    const_cast<View&>(view).drawOverSubviews(context_, b);
    context_.restore();
    context_.restore();
    if (layer.borderWidth() > 0 && layer.borderColor().alpha > 0) {
      context_.save();
      context_.setStrokeColor(layer.borderColor());
      context_.setLineWidth(layer.borderWidth());
      // A stroke is centred on its path, so moving the path in by half the width keeps the border
      // inside the bounds: width 4 insets by 2 and turns a radius of 10 into 8.
      double inset = layer.borderWidth() / 2;
      context_.beginPath();
      addOutline(context_, b.insetBy(inset, inset), std::max(0.0, radius - inset));
      context_.strokePath();
      context_.restore();
    }
  }

  void paintPathShadow(const Layer& layer, double opacity) {
    detail::SurfacePtr mask = maskSurfaceFor(context_);
    {
      detail::CairoPtr maskCr(cairo_create(mask.get()));
      cairo_matrix_t m;
      cairo_get_matrix(cr_, &m);
      // With the same matrix on a surface of the bitmap's size, the mask lines up with the bitmap
      // pixel for pixel.
      cairo_set_matrix(maskCr.get(), &m);
      // The outline is built in the main context, copied across and then cleared again, so that no
      // later fill or stroke picks it up.
      context_.beginPath();
      context_.addPath(*layer.shadowPath());
      cairo_path_t* path = cairo_copy_path(cr_);
      context_.beginPath();
      cairo_append_path(maskCr.get(), path);
      cairo_path_destroy(path);
      cairo_set_source_rgba(maskCr.get(), 0, 0, 0, 1);
      cairo_fill(maskCr.get());
    }
    paintShadow(cr_, mask.get(), layer, opacity, context_.scale());
  }

  void paintContentShadow(const Layer& layer, cairo_pattern_t* group, double opacity) {
    detail::SurfacePtr mask = maskSurfaceFor(context_);
    {
      detail::CairoPtr maskCr(cairo_create(mask.get()));
      cairo_matrix_t m;
      cairo_get_matrix(cr_, &m);
      cairo_set_matrix(maskCr.get(), &m);
      // The group goes in at full strength; the layer's opacity is applied once, in paintShadow.
      cairo_set_source(maskCr.get(), group);
      cairo_paint(maskCr.get());
    }
    paintShadow(cr_, mask.get(), layer, opacity, context_.scale());
  }

  BitmapContext& context_;
  cairo_t* cr_;
};

}  // namespace

void Renderer::renderView(const View& view, BitmapContext& context) {
  TreePainter(context).paint(view, true);
}

ImageRef Renderer::snapshot(const View& view, double scale, bool opaque) {
  Size size = view.bounds().size;
  if (size.width <= 0 || size.height <= 0) return nullptr;
  // An opaque picture has no alpha channel, so it is filled with black before the view is drawn.
  auto context = BitmapContext::create(size, effectiveScale(scale), opaque ? BitmapFormat::RGB : BitmapFormat::PremultipliedRGBA);
  if (!context) return nullptr;
  if (opaque) {
    context->setFillColor(Color::black());
    context->fillRect(Rect(Point{}, size));
  }
  renderView(view, *context);
  return context->makeImage();
}

ImageRef Renderer::renderWindow(Window& window, double scale) {
  // Layout runs before the size is read and the tree is drawn, so both reflect pending changes.
  window.layoutIfNeeded();
  Size size = window.bounds().size;
  auto context = BitmapContext::create(size, effectiveScale(scale));
  if (!context) return nullptr;
  context->setFillColor(Color::black());
  context->fillRect(Rect(Point{}, size));
  renderView(window, *context);
  return context->makeImage();
}

ImageRef Renderer::renderScreen(double scale) {
  Size size = Screen::mainScreen().bounds().size;
  auto context = BitmapContext::create(size, effectiveScale(scale));
  if (!context) return nullptr;
  context->setFillColor(Color::black());
  context->fillRect(Rect(Point{}, size));
  for (Window* window : Window::allWindows()) {
    // Needed here because paint() does not look at the hidden flag of a root.
    if (window->isHidden()) continue;
    window->layoutIfNeeded();
    context->save();
    Rect f = window->frame();
    // renderView puts a view's bounds at the origin, so the window's place on the screen has to be
    // added; the save and restore keep it from shifting the next window.
    context->translate(f.x(), f.y());
    renderView(*window, *context);
    context->restore();
  }
  return context->makeImage();
}

}  // namespace platform
