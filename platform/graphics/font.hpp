#pragma once
// Fonts by the names the screens use, at a size in points. The names map to installed fonts:
// "Helvetica" and the system font to Nimbus Sans (Helvetica's metrics), "Helvetica-Bold" and the
// bold system font to Nimbus Sans Bold, "STHeitiSC-*" to Noto Sans CJK SC; Chinese text in a
// Latin font falls back to Noto Sans CJK SC. Any thread; fonts are immutable.
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Font {
 public:
  struct Private;
  // Line metrics in ems.
  struct LineMetrics {
    double ascender;
    double descender;
    double lineHeight;
  };
  Font(const Private&, std::string name, double pointSize, std::string families, int weight, bool italic,
       LineMetrics metrics);
  ~Font();

  static std::shared_ptr<const Font> systemFont(double pointSize);
  static std::shared_ptr<const Font> boldSystemFont(double pointSize);
  // Null for a name that no installed font stands in for.
  static std::shared_ptr<const Font> named(std::string_view name, double pointSize);
  std::shared_ptr<const Font> withSize(double pointSize) const;

  const std::string& fontName() const { return name_; }
  double pointSize() const { return pointSize_; }
  bool isBold() const { return weight_ >= 600; }

  // Line metrics in points (those of the face the name stands for); descender is negative.
  // Every line of text in this font is lineHeight() tall.
  double ascender() const { return metrics_.ascender * pointSize_; }
  double descender() const { return metrics_.descender * pointSize_; }
  double lineHeight() const { return metrics_.lineHeight * pointSize_; }

  // Advance of the character in the primary face, in points; 0 when the face has no glyph.
  double advanceOfCharacter(char32_t character) const;
  std::vector<double> advancesOfCharacters(std::span<const char32_t> characters) const;

  // A key that identifies the face and size, for caches.
  const std::string& cacheKey() const { return key_; }
  // The text engine's objects for this font (platform/graphics/backend/font_backend.hpp);
  // opaque to everyone else.
  struct Backend;
  const Backend& backend() const { return *backend_; }

 private:
  std::string name_;
  double pointSize_;
  std::string families_;
  int weight_;
  bool italic_;
  std::string key_;
  LineMetrics metrics_;
  std::unique_ptr<Backend> backend_;
};

using FontRef = std::shared_ptr<const Font>;

}  // namespace platform
