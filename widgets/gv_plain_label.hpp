#pragma once
// A label of one font and colour over what lies behind it: the shape the screens' layouts make
// their texts in (a label draws no background and takes no touches of its own).
#include <memory>

#include "platform/graphics/color.hpp"
#include "platform/graphics/font.hpp"
#include "platform/ui/label.hpp"

inline std::shared_ptr<platform::Label> gvPlainLabel(const platform::Rect& frame, platform::FontRef font,
                                                     const platform::Color& color) {
  auto label = std::make_shared<platform::Label>(frame);
  label->setFont(std::move(font));
  label->setTextColor(color);
  return label;
}
