#pragma once
// The Pango side of a Font. Internal to platform/graphics; the caller holds the text engine's
// lock while using it.
#include <pango/pangocairo.h>

#include "platform/graphics/font.hpp"

namespace platform {

struct Font::Backend {
  explicit Backend(const Font& font);
  ~Backend();
  Backend(const Backend&) = delete;
  Backend& operator=(const Backend&) = delete;

  // The face the font's name stands for, loaded on first use; fallback faces are Pango's choice.
  PangoFont* primaryFace() const;

  PangoFontDescription* description = nullptr;

 private:
  mutable PangoFont* primary_ = nullptr;
};

}  // namespace platform
