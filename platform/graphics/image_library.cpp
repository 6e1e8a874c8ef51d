/*
 * Turns resource names into shared images and makes up for the ones that are missing. lookUp
 * normalises the name and checks the cache under the lock, releases it to load through the
 * locator, falls back to a variant derived from the base image and then to a placeholder, and
 * takes the lock again to record the outcome. The shared state is one Library behind its mutex,
 * plus the screen scale, which is a separate atomic.
 */
#include "platform/graphics/image_library.hpp"

#include <atomic>
#include <map>
#include <mutex>
#include <set>

#include "platform/foundation/bundle.hpp"
#include "platform/foundation/log.hpp"
#include "platform/graphics/backend/bitmap_context_backend.hpp"

namespace platform {
namespace {

constexpr Size kPlaceholderSize{32, 32};

struct NameParts {
  std::string base;  // without "@2x" and extension
  std::string type;  // "png" when the name has none
};

NameParts splitName(std::string_view name) {
  NameParts parts;
  std::string_view base = name;
  size_t dot = name.rfind('.');
  size_t slash = name.rfind('/');
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
    base = name.substr(0, dot);
    parts.type = std::string(name.substr(dot + 1));
  } else {
    parts.type = "png";
  }
  if (base.ends_with("@2x")) base.remove_suffix(3);
  parts.base = std::string(base);
  return parts;
}

std::string insertSuffix(std::string_view name, std::string_view suffix) {
  size_t dot = name.rfind('.');
  size_t slash = name.rfind('/');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
    return std::string(name) + std::string(suffix);
  }
  std::string_view stem = name.substr(0, dot);
  std::string_view scaleTag;
  if (stem.ends_with("@2x")) {
    scaleTag = "@2x";
    stem.remove_suffix(3);
  }
  return std::string(stem) + std::string(suffix) + std::string(scaleTag) + std::string(name.substr(dot));
}

std::optional<std::filesystem::path> findInResources(std::string_view name, std::string_view type) {
  return Bundle::main().pathForResource(name, type);
}

struct Library {
  std::mutex mutex;
  ImageResourceLocator locator = findInResources;
  // Keyed by "base.type" and the screen scale, so a scale change does not return images chosen for
  // the old one. Placeholders are stored here too.
  std::map<std::pair<std::string, double>, std::shared_ptr<const Image>> cache;
  // Not emptied with the cache, so a purge does not make the same missing names be logged again.
  std::set<std::string> reportedMissing;
};

Library& library() {
  static Library* instance = new Library;  // never destroyed: images may be asked for at exit
  return *instance;
}

std::atomic<double>& screenScale() {
  static std::atomic<double> scale{2.0};
  return scale;
}

std::shared_ptr<const Image> load(const ImageResourceLocator& locator, const NameParts& parts,
                                  double scale) {
  std::string candidates[2] = {parts.base + "@2x", parts.base};
  // Both files are tried whatever the scale; only the order changes. A scale of 1.5 counts as
  // below 2 and tries the plain name first.
  if (scale < 2) std::swap(candidates[0], candidates[1]);
  for (const std::string& candidate : candidates) {
    if (auto path = locator(candidate, parts.type)) {
      std::string error;
      if (auto image = Image::fromFile(*path, &error)) return image;
      // An unreadable file does not end the search: the loop goes on to the other candidate.
      logf(LogLevel::Warning, "graphics", "image resource %s unreadable: %s", path->c_str(), error.c_str());
    }
  }
  return nullptr;
}

// A pressed look darkens the base image; a disabled look fades it.
std::shared_ptr<const Image> derivedVariant(const Image& base, bool pressed) {
  auto context = BitmapContext::create(base.size(), base.scale());
  if (!context) return nullptr;
  if (pressed) {
    context->drawImage(base, Point{});
    cairo_t* cr = context->backend().cr.get();
    cairo_save(cr);
    // ATOP paints only where the image already has coverage, so transparent areas stay
    // transparent. Black at 0.3 leaves 70% of the colour: an opaque 200 becomes 140.
    cairo_set_operator(cr, CAIRO_OPERATOR_ATOP);
    cairo_rectangle(cr, 0, 0, base.size().width, base.size().height);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.3);
    cairo_fill(cr);
    cairo_restore(cr);
  } else {
    // The alpha must be set before the draw, since it applies to what is drawn afterwards.
    context->setAlpha(0.45);
    context->drawImage(base, Point{});
  }
  auto image = context->makeImage();
  // The caps and resizing mode are carried over to the new bitmap so that the variant stretches
  // just as its base does.
  if (image && base.isResizable()) image = image->resizableImage(base.capInsets(), base.resizingMode());
  return image;
}

std::shared_ptr<const Image> lookUp(std::string_view name, bool placeholderWhenMissing) {
  // An empty name is answered here, without a cache entry or a log line.
  if (name.empty()) return placeholderWhenMissing ? placeholderImage(kPlaceholderSize) : nullptr;
  double scale = mainScreenScale();
  NameParts parts = splitName(name);
  Library& lib = library();
  std::unique_lock lock(lib.mutex);
  auto key = std::make_pair(parts.base + "." + parts.type, scale);
  if (auto it = lib.cache.find(key); it != lib.cache.end()) {
    // A cached placeholder records that the resource is missing, which this kind of caller must
    // see as null.
    if (!placeholderWhenMissing && it->second->isPlaceholder()) return nullptr;
    return it->second;
  }
  // The locator is copied so that finding and decoding files happens without the lock. Two threads
  // may therefore load the same name at the same time.
  ImageResourceLocator locator = lib.locator;
  lock.unlock();

  std::shared_ptr<const Image> image = load(locator, parts, scale);
  if (!image) {
    // For "tab_press" without a file, "tab" is loaded and darkened. The base comes straight from
    // load, so it is neither cached nor reported missing on its own account.
    for (auto [suffix, pressed] : {std::pair{std::string_view("_press"), true},
                                   std::pair{std::string_view("_disable"), false}}) {
      if (!parts.base.ends_with(suffix)) continue;
      NameParts baseParts{parts.base.substr(0, parts.base.size() - suffix.size()), parts.type};
      if (auto base = load(locator, baseParts, scale)) image = derivedVariant(*base, pressed);
    }
  }
  lock.lock();
  if (!image) {
    // insert reports true only for a name not yet in the set, which limits the warning to once per
    // name.
    if (lib.reportedMissing.insert(key.first).second) {
      logf(LogLevel::Warning, "graphics", "no image resource named \"%s\"", key.first.c_str());
    }
    // This return comes before the cache is filled, so a missing name asked for this way searches
    // the files again next time.
    if (!placeholderWhenMissing) return nullptr;
    image = placeholderImage(kPlaceholderSize);
  }
  // If another thread stored the key meanwhile, emplace keeps that entry; this caller still gets
  // the image it loaded itself.
  lib.cache.emplace(key, image);
  return image;
}

}  // namespace

double mainScreenScale() { return screenScale().load(); }

void setMainScreenScale(double scale) {
  // Zero, negative and NaN values fail the test and leave the current scale in place.
  if (scale > 0) screenScale().store(scale);
}

void setImageResourceLocator(ImageResourceLocator locator) {
  Library& lib = library();
  std::lock_guard lock(lib.mutex);
  // An empty locator selects the bundle search, which is how the reset works. The cache is cleared
  // because its images came from the previous locator; callers that still hold one keep it alive.
  lib.locator = locator ? std::move(locator) : ImageResourceLocator(findInResources);
  lib.cache.clear();
}

void resetImageResourceLocator() { setImageResourceLocator(nullptr); }

std::shared_ptr<const Image> pressedLookOfImage(const Image& image) { return derivedVariant(image, true); }
std::shared_ptr<const Image> disabledLookOfImage(const Image& image) { return derivedVariant(image, false); }

std::shared_ptr<const Image> imageNamed(std::string_view name) { return lookUp(name, true); }

std::shared_ptr<const Image> imageNamedIfPresent(std::string_view name) { return lookUp(name, false); }

std::string pressedImageName(std::string_view name) { return insertSuffix(name, "_press"); }
std::string disabledImageName(std::string_view name) { return insertSuffix(name, "_disable"); }

std::shared_ptr<const Image> placeholderImage(Size size) {
  double scale = mainScreenScale();
  auto context = BitmapContext::create(size, scale);
  if (!context) return nullptr;
  // A pale magenta tile with a dashed frame and a cross: plainly "picture missing", never
  // mistaken for a finished control.
  Rect bounds(0, 0, size.width, size.height);
  context->setFillColor(Color::rgb255(250, 222, 246));
  context->fillRoundedRect(bounds, std::min(size.width, size.height) / 8);
  context->setStrokeColor(Color::rgb255(200, 40, 160));
  context->setLineWidth(1);
  const double dash[] = {3, 2};
  context->setLineDash(0, dash);
  // The half-point inset keeps the one-point stroke inside the bitmap: centred on 0.5, it covers 0
  // to 1.
  context->strokeRoundedRect(bounds.insetBy(0.5, 0.5), std::min(size.width, size.height) / 8);
  // Ends the dashing so that the cross is drawn with solid lines.
  context->setLineDash(0, {});
  context->setLineCap(LineCap::Round);
  // A quarter is taken off each side, so at 32 by 32 the cross runs from 8 to 24.
  Rect inner = bounds.insetBy(size.width / 4, size.height / 4);
  if (!inner.isNull()) {
    context->strokeLine({inner.minX(), inner.minY()}, {inner.maxX(), inner.maxY()});
    context->strokeLine({inner.maxX(), inner.minY()}, {inner.minX(), inner.maxY()});
  }
  auto image = context->makeImage();
  // The mark is what lets lookUp tell a cached placeholder from a real image.
  return image ? image->markedAsPlaceholder() : nullptr;
}

void purgeNamedImageCache() {
  Library& lib = library();
  std::lock_guard lock(lib.mutex);
  lib.cache.clear();
}

}  // namespace platform
