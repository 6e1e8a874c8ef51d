#pragma once
// Small pieces the main screen's files share (internal to app/shell).
#include <any>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/button.hpp"

namespace base_view_parts {

// A number carried by a notification: an int or a Value.
std::optional<int64_t> numberIn(const std::any& object);

// The plain button of the main screen's controls: dark title, blue when selected, light backing.
std::shared_ptr<platform::Button> makeButton(const platform::Rect& frame, const std::string& title, int tag);

}  // namespace base_view_parts
