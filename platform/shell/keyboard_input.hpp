#pragma once
// Typed text on its way to the first responder. Main thread only.
#include <string_view>

namespace platform {

// Sends the text to the first responder when it takes text; false when nothing took it.
bool sendTextToFirstResponder(std::string_view text);
// The backspace key: deletes before the caret of the first responder.
bool sendDeleteBackwardToFirstResponder();

}  // namespace platform
