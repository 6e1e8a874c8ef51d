/*
 * Turns a fixed set of font names into fonts backed by installed families, and measures single
 * characters with them. Lookups by name and the system fonts go through makeFont, which takes
 * families, weight, slant and line metrics from the face table; withSize copies them from an
 * existing font instead. The constructor only builds a Pango description, and the face itself is
 * loaded at the first measurement and then kept. Measuring and destroying a font both take the
 * text engine's lock, because they touch Pango objects.
 */
#include "platform/graphics/font.hpp"

#include <hb.h>
#include <pango/pangocairo.h>

#include <array>
#include <cmath>
#include <mutex>
#include <set>

#include "platform/foundation/log.hpp"
#include "platform/graphics/backend/font_backend.hpp"
#include "platform/graphics/backend/text_engine.hpp"

namespace platform {

// std::make_shared needs a constructor it can reach, so the constructor asks for this tag, which
// is complete only in this source file.
struct Font::Private {};

namespace {

// Line metrics in ems. The installed faces have the right advances but line boxes of their
// own; lines are laid out with these instead, so a label is as tall as the screens expect
// whichever script it holds. The line heights are those of the faces the names stand for; the
// baseline sits where a Chinese ideograph (0.88 em above the baseline) is centred in the line.
struct FaceMetrics {
  double ascender;
  // Negative, as it lies below the baseline; ascender minus descender equals the line height in
  // both sets of metrics.
  double descender;
  double lineHeight;
};
constexpr FaceMetrics kHelveticaMetrics{0.955, -0.195, 1.15};
constexpr FaceMetrics kHeitiMetrics{0.98, -0.22, 1.2};

// Pango tries the families in order, so text the first one lacks can fall through to the second.
constexpr const char* kLatinFamilies = "Nimbus Sans,Noto Sans CJK SC";
constexpr const char* kChineseFamilies = "Noto Sans CJK SC";
constexpr double kFontDefaultPointSize = 12;

struct FontFace {
  std::string_view name;
  const char* families;
  int weight;
  bool italic;
  const FaceMetrics* metrics;
};

// The phone's font names and the installed faces that stand in for them.
constexpr std::array kFaces = {
    FontFace{"Helvetica", kLatinFamilies, 400, false, &kHelveticaMetrics},
    FontFace{"Helvetica-Bold", kLatinFamilies, 700, false, &kHelveticaMetrics},
    FontFace{"Helvetica-Oblique", kLatinFamilies, 400, true, &kHelveticaMetrics},
    FontFace{"Helvetica-BoldOblique", kLatinFamilies, 700, true, &kHelveticaMetrics},
    FontFace{"HelveticaNeue", kLatinFamilies, 400, false, &kHelveticaMetrics},
    FontFace{"HelveticaNeue-Medium", kLatinFamilies, 500, false, &kHelveticaMetrics},
    FontFace{"HelveticaNeue-Bold", kLatinFamilies, 700, false, &kHelveticaMetrics},
    FontFace{"HelveticaNeue-Light", kLatinFamilies, 300, false, &kHelveticaMetrics},
    FontFace{"ArialMT", kLatinFamilies, 400, false, &kHelveticaMetrics},
    FontFace{"Arial-BoldMT", kLatinFamilies, 700, false, &kHelveticaMetrics},
    FontFace{"STHeitiSC-Light", kChineseFamilies, 300, false, &kHeitiMetrics},
    FontFace{"STHeitiSC-Medium", kChineseFamilies, 500, false, &kHeitiMetrics},
    FontFace{"STHeitiTC-Light", kChineseFamilies, 300, false, &kHeitiMetrics},
    FontFace{"STHeitiTC-Medium", kChineseFamilies, 500, false, &kHeitiMetrics},
};

// NaN, infinite, zero and negative sizes all become 12, so no such size reaches Pango or the key.
double sanePointSize(double size) {
  return std::isfinite(size) && size > 0 ? size : kFontDefaultPointSize;
}

std::shared_ptr<const Font> makeFont(const FontFace& face, double pointSize) {
  const FaceMetrics& m = *face.metrics;
  return std::make_shared<const Font>(Font::Private{}, std::string(face.name), sanePointSize(pointSize),
                                      face.families, face.weight, face.italic,
                                      Font::LineMetrics{m.ascender, m.descender, m.lineHeight});
}

}  // namespace

Font::Font(const Private&, std::string name, double pointSize, std::string families, int weight,
           bool italic, LineMetrics metrics)
    : name_(std::move(name)),
      pointSize_(pointSize),
      families_(std::move(families)),
      weight_(weight),
      italic_(italic),
      metrics_(metrics) {
  key_ = name_ + "@" + std::to_string(pointSize_);
  // Has to come after the members above, since the backend reads the families, weight, slant and
  // size from this font.
  backend_ = std::make_unique<Backend>(*this);
}

Font::~Font() = default;

Font::Backend::Backend(const Font& font) {
  description = pango_font_description_new();
  pango_font_description_set_family(description, font.families_.c_str());
  pango_font_description_set_weight(description, static_cast<PangoWeight>(font.weight_));
  pango_font_description_set_style(description, font.italic_ ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  // An absolute size is in device units, so the resolution doesn't scale it: 12 points become 12 *
  // 1024 = 12288 Pango units.
  pango_font_description_set_absolute_size(description, font.pointSize_ * PANGO_SCALE);
}

Font::Backend::~Backend() {
  auto lock = detail::TextEngine::shared().lock();
  if (primary_) g_object_unref(primary_);
  pango_font_description_free(description);
}

// Call with the text engine's lock held, as advanceOfCharacter does. The backend keeps the
// reference, so callers must not release the result. A failed load returns null and is tried again
// on the next call.
PangoFont* Font::Backend::primaryFace() const {
  if (!primary_) {
    auto& engine = detail::TextEngine::shared();
    primary_ = pango_font_map_load_font(engine.fontMap(), engine.measureContext(), description);
  }
  return primary_;
}

// Relies on the table's order: entry 0 is the regular face and entry 1 the bold one.
std::shared_ptr<const Font> Font::systemFont(double pointSize) { return makeFont(kFaces[0], pointSize); }

std::shared_ptr<const Font> Font::boldSystemFont(double pointSize) {
  return makeFont(kFaces[1], pointSize);
}

// The match is exact and case-sensitive; an unknown name gives null, not a substitute.
std::shared_ptr<const Font> Font::named(std::string_view name, double pointSize) {
  for (const FontFace& face : kFaces) {
    if (face.name == name) return makeFont(face, pointSize);
  }
  static std::mutex mutex;
  static std::set<std::string, std::less<>> reported;
  std::lock_guard lock(mutex);
  // insert reports whether the name is new, so each missing name is logged once per process
  // however often it is asked for.
  if (reported.insert(std::string(name)).second) {
    logf(LogLevel::Warning, "graphics", "no installed font stands in for \"%.*s\"",
         static_cast<int>(name.size()), name.data());
  }
  return nullptr;
}

// Needs no table lookup, so it can't fail on the name; the new font gets its own backend and loads
// its own face.
std::shared_ptr<const Font> Font::withSize(double pointSize) const {
  return std::make_shared<const Font>(Private{}, name_, sanePointSize(pointSize), families_, weight_,
                                      italic_, metrics_);
}

double Font::advanceOfCharacter(char32_t character) const {
  auto lock = detail::TextEngine::shared().lock();
  PangoFont* face = backend_->primaryFace();
  if (!face) return 0;
  hb_font_t* hb = pango_font_get_hb_font(face);
  hb_codepoint_t glyph = 0;
  // Looks in the primary face alone, without shaping or family fallback, so a character that face
  // lacks measures 0.
  if (!hb || !hb_font_get_nominal_glyph(hb, character, &glyph)) return 0;
  PangoRectangle logical{};
  pango_font_get_glyph_extents(face, glyph, nullptr, &logical);
  // Pango units back to points: 6144 / 1024 = 6.
  return static_cast<double>(logical.width) / PANGO_SCALE;
}

// Gives one entry per character in the same order, with 0 for those that can't be measured;
// kerning between neighbours isn't counted.
std::vector<double> Font::advancesOfCharacters(std::span<const char32_t> characters) const {
  std::vector<double> out;
  out.reserve(characters.size());
  for (char32_t c : characters) out.push_back(advanceOfCharacter(c));
  return out;
}

}  // namespace platform
